// Saving a report's data to a file from the designer: the preview's
// save-data items (and the Data menu's) each give a file filter and a
// default extension; the save dialog proposes the report's name with that
// extension, asks before replacing a file, the data are written by the
// component's SaveData, and the file is offered for opening.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qy {

class TQuillory;

struct TDataExportItem {
  const char* name;       // the preview's pop-up item
  std::int32_t caption;   // text number of its caption
  std::int32_t filter;    // text number of the dialog's filter; 0: none
  const char* extension;  // default extension ("" for none)
  bool special;           // the report's own export asks what it needs
};

// TextFile, Excel, Word, XML, Special, in the pop-up's order.
const std::vector<TDataExportItem>& DataExportItems();

// Saves the report's data (ExportData). `special`: no save dialog. With
// `askToOpen` the user may open the file written (through `open`).
void ExportData(TQuillory& report, const std::string& filter, bool askToOpen, bool special,
                const std::string& extension,
                const std::function<bool(const std::string&)>& open = nullptr);
void ExportData(TQuillory& report, const TDataExportItem& item,
                const std::function<bool(const std::string&)>& open = nullptr);
// Reports the file written; with `askToOpen` the user may open it (through
// `open`, else the desktop's opener).
void ReportSavedFile(const std::string& written, bool askToOpen,
                     const std::function<bool(const std::string&)>& open = nullptr);

}  // namespace qy
