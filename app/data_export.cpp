/*
 * Saves a report's data to a file and tells the user where it went. The item overload of
 * ExportData unpacks a menu item for the longer one, which settles the file name first and then
 * has the data written, through preview::SaveShownData when the report's current device is a
 * preview and through the report's own SaveData otherwise. Both ways end in a list of written
 * files, whose first name goes to ReportSavedFile.
 */
#include "app/data_export.h"

#include <filesystem>

#include "app/main_rules.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/spawn.h"
#include "platform/ui_service.h"
#include "report/run/quillory.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {

const std::vector<TDataExportItem>& DataExportItems() {
  static const std::vector<TDataExportItem> items = {
      {"popSaveData_TextFile", Msg::SaveDataTextItem, Msg::TextFilesFilter, ".txt", false},
      {"popSaveData_Excel", Msg::SaveDataExcelItem, Msg::ExcelFilesFilter, ".xls", false},
      {"popSaveData_Word", Msg::SaveDataWordItem, Msg::WordFilesFilter, ".doc", false},
      {"popSaveData_XML", Msg::SaveDataXmlItem, Msg::XmlFilesFilter, ".xml", false},
      {"popSaveData_Special", Msg::SaveDataSpecialItem, 0, "", true}};
  return items;
}

void ExportData(TQuillory& report, const std::string& filter, bool askToOpen, bool special,
                const std::string& extension, const std::function<bool(const std::string&)>& open) {
  // Stays empty for a special export, which skips the dialog and the overwrite question.
  std::string file;
  if (!special) {
    OpenFileBox box;
    box.caption = LangStr(Msg::SaveReportDataTitle);
    box.filter = filter;
    // The report's extension is swapped, not added to: sales.abc proposed for ".xls" becomes
    // sales.xls.
    box.fileName =
        std::filesystem::path(report.QualifiedReportName()).replace_extension(extension).string();
    box.save = true;
    const auto chosen = UI().SelectFile(box);
    if (!chosen) return;
    file = mainwin::WithDefaultExtension(*chosen, extension);
    // Asked about the completed name, since that is the file about to be replaced.
    if (FileExists(file) && !MsgConfirmation(Msg::OverwriteFile, file)) return;
  }
  std::vector<std::string> files;
  if (auto* preview = dynamic_cast<TPreviewDevice*>(report.CurrentDevice())) {
    files = preview::SaveShownData(report, *preview, file, special);
  } else {
    // Emptied first, so that a file left from an earlier export is not reported as written by this
    // one.
    report.ExportedFiles.clear();
    report.SaveData(file, "", coPrompt, special);
    files = report.ExportedFiles;
  }
  // With nothing written there is no name to report, and the export ends silently.
  if (files.empty()) return;
  ReportSavedFile(files.front(), askToOpen, open);
}

void ReportSavedFile(const std::string& written, bool askToOpen,
                     const std::function<bool(const std::string&)>& open) {
  if (!askToOpen) return MsgInformation(Msg::DataSavedInFile, written);
  MsgMultiReset();
  MsgMultiAdd(LangStr(Msg::DataSavedInFile));
  MsgMultiAdd(written);
  MsgMultiAdd("");
  MsgMultiAdd(LangStr(Msg::SeeTheFileQuestion));
  if (MsgMultiConfirmation()) open ? open(written) : OpenDocument(written);
}

void ExportData(TQuillory& report, const TDataExportItem& item,
                const std::function<bool(const std::string&)>& open) {
  ExportData(report, item.filter ? LangStr(item.filter) : std::string(), true, item.special,
             item.extension, open);
}

}  // namespace qy
