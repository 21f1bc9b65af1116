// The rules of the block dialogs of the design view: which blocks a report
// may still receive and how a new one is made, and which blocks of another
// report may be imported, which of them clash with the current report and
// how the checked ones are copied in. The windows live in designer/gui.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TDeviceReport;
class TReportBlock;

namespace design {

// A block the creation dialog offers: its name and its display text.
struct TBlockChoice {
  std::string Name, Text;
  bool operator==(const TBlockChoice&) const = default;
};

// The display text of a block name ("Début de groupe 1", "Bloc graphique").
std::string BlockDisplayText(const std::string& name);

// The blocks the report has not got, sorted by name: the standard ones
// (group headers and footers up to the device's group levels) and the
// first free "UserBlock" and "Graphic" numbers.
std::vector<TBlockChoice> CreatableBlocks(const TDeviceReport& report);

// Makes the block of a name the creation dialog offered, with the initial
// geometry and placement of its kind: 1 cm high (a graphic block 10 cm),
// as wide as the page; group, column header and page skip blocks slave,
// a background filling the page, page headers and footers on the top and
// bottom edges at the page's width.
TReportBlock& CreateChosenBlock(TDeviceReport& report, const std::string& name);

// The blocks of a loaded report the import dialog lists: every block after
// the first one that does not come from its model.
std::vector<const TReportBlock*> ImportableBlocks(const TDeviceReport& source);

// Of the checked blocks, the fixed ones whose namesake in the current
// report comes from its model: they cannot be imported.
std::vector<std::string> ModelFixedClashes(const TDeviceReport& target,
                                           const std::vector<const TReportBlock*>& checked);
// Of the checked blocks, those that will replace a block of the current
// report.
std::vector<std::string> OverwrittenBlocks(const TDeviceReport& target,
                                           const std::vector<const TReportBlock*>& checked);

// Copies the checked blocks with their fields into the current report: the
// first checked Detail only (one report has one), then every other block;
// a block of an existing name replaces it.
void ImportChosenBlocks(TDeviceReport& target, const std::vector<const TReportBlock*>& checked);

// The multi-line messages of the import dialog's refusals and question:
// the lead text, the names indented, and the closing text.
std::string ModelClashMessage(const std::string& modelName, const std::vector<std::string>& names);
std::string OverwriteQuestion(const std::vector<std::string>& names);

}  // namespace design
}  // namespace qy
