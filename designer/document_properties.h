// What the document and block pages of the design view write, without a
// window: the unit (after a question), the paper size chosen or typed and
// the new dimensions applied, a group level added with its header and
// footer blocks, and a block's name. Each change records one undo state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "designer/edit_cycle.h"
#include "designer/field_properties.h"
#include "report/model/document.h"

namespace qy {
class TDeviceReport;
}

namespace qy::design {

// The caption of a radio group ("caption;;item;item..."), or the hint of a
// button (";hint"): the part the undo list shows.
std::string CaptionPart(const std::string& text);

struct TSampleSize {
  std::int32_t Width, Height;
  bool operator==(const TSampleSize&) const = default;
};
// The layout page's sample: 145 pixels along the page's longer side, the
// other side in proportion.
TSampleSize LayoutSampleSize(long double pageWidth, long double pageHeight);

// What the printer page shows for the report's printer among the installed
// ones: the fixed printer and its place in the list; a printer that is not
// installed is reported (Missing), the page then shows the default printer
// under "Imprimante courante" while the report keeps its printer's name.
struct TPrinterPage {
  bool Fixed = false;
  int ListIndex = -1;
  bool Missing = false;
  bool operator==(const TPrinterPage&) const = default;
};
TPrinterPage PrinterPageOf(const std::string& reportPrinter,
                           const std::vector<std::string>& installed, int defaultIndex);

class TDocumentProperties {
 public:
  TDocumentProperties(std::function<TDeviceReport&()> report, TEditCycle& cycle)
      : report_(std::move(report)), cycle_(cycle) {}
  TPropertyHooks Hooks;
  // After blocks were added: the band panels again.
  std::function<void()> RebuildBands;

  // Asks first; false when the user keeps the unit (nothing recorded).
  bool ChangeUnit(TLengthUnit unit);
  // A standard size, or the custom size (kCustomPaper) keeping the current
  // width and height; the new dimensions are applied at once.
  void ChoosePaperSize(std::int32_t code);
  // The custom width or height typed (document units): recorded once the
  // typing stops; PaperChange applies it when the field is left.
  void TypePaperWidth(long double units);
  void TypePaperHeight(long double units);
  void PaperChange();
  // A new last level with its "GroupHeader" and "GroupFooter" blocks.
  void AddGroupLevel();

  // The report's printer: empty for the current printer; committed under
  // "Imprimante courante" or "Imprimante imposée".
  void SetPrinterName(const std::string& name);

  // A user block takes the name; a name with one of ".;:@\/+" is refused.
  void RenameBlock(TReportBlock& block, const std::string& name);

 private:
  TDeviceReport& Report() const { return report_(); }
  void TypePaper(bool width, long double units);

  std::function<TDeviceReport&()> report_;
  TEditCycle& cycle_;
};

}  // namespace qy::design
