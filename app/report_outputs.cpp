/*
 * Runs the report behind a preview a second time, to HTML or to an archive. Both functions fetch
 * the preview's device, replace the report's channel parameters with those of the output, and only
 * then call RunToChannel, which takes its target file from there. The small helpers in the outputs
 * namespace build these parameters and paths without touching a window.
 */
#include "app/report_outputs.h"

#include <QApplication>
#include <QDateTime>
#include <filesystem>

#include "app/favorites_tree.h"
#include "app/main_form.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/spawn.h"
#include "platform/ui_service.h"
#include "report/run/quillory.h"
#include "viewer/gui/preview_form.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {

namespace fs = std::filesystem;

namespace outputs {

std::function<void(const std::string& file)> OpenPage = [](const std::string& file) {
  OpenDocument(file);
};

std::vector<std::string> HtmlPreviewParams(const std::string& file) {
  return {"FileName=" + file, "BmpAsJpg=1"};
}

std::vector<std::string> ArchiveParams(const std::string& file) {
  return {"FileName=" + file, "Index=1", "Compress=1"};
}

// Only the last part of the report's name counts, and its extension is replaced: "sub/orders.abc"
// in "fav/Archives/" gives "fav/Archives/orders.rsl".
std::string ProposedArchive(const std::string& folder, const std::string& reportName) {
  return (fs::path(folder) / fs::path(reportName).filename().replace_extension(".rsl")).string();
}

void CopyReportIcon(const std::string& qualifiedReportName, const std::string& archive) {
  const fs::path icon = fs::path(qualifiedReportName).replace_extension(".ico");
  std::error_code ec;
  if (!fs::is_regular_file(icon, ec)) return;
  // The error code keeps a failed copy from raising: the archive is already written and stands
  // without its icon.
  fs::copy_file(icon, fs::path(archive).replace_extension(".ico"),
                fs::copy_options::overwrite_existing, ec);
}

}  // namespace outputs

namespace {

TPreviewDevice& DeviceOf(TPreviewForm& preview) {
  TPreviewDevice* device = preview.Source().PreviewDevice();
  if (!device) RaiseError(Msg::InternalError, "TMainForm.PreviewDevice");
  return *device;
}

}  // namespace

std::string HtmlPreview(TMainForm& main, TPreviewForm& preview) {
  TPreviewDevice& device = DeviceOf(preview);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The time down to the millisecond gives each preview a file of its own, so a page still open in
  // the browser is not overwritten by the next.
  const std::string stamp =
      QDateTime::currentDateTime().toString("yyyyMMddhhmmsszzz").toStdString();
  const std::string file = (fs::path(main.EnsureTempDir()) / ("__" + stamp + ".htm")).string();
  TQuillory& report = device.Report();
  report.ChannelParams = outputs::HtmlPreviewParams(file);
  try {
    preview::RunToChannel(report, device, chHTML);
  } catch (...) {
    // Override cursors are stacked, so the failing path must also take off the one set above.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (fs::exists(file) && outputs::OpenPage) outputs::OpenPage(file);
  return file;
}

std::optional<std::string> ArchiveReport(TMainForm& main, TPreviewForm& preview) {
  main.CloseWelcomePage();
  TPreviewDevice& device = DeviceOf(preview);
  TQuillory& report = device.Report();
  const std::string folder = main.Env().LocalFavoritePath() + "Archives/";
  OpenFileBox box;
  box.caption = LangStr(Msg::ArchiveReportTitle);
  box.filter = LangStr(Msg::ArchiveFilter);
  box.fileName = outputs::ProposedArchive(folder, report.ReportName());
  box.save = true;
  const std::optional<std::string> chosen = UI().SelectFile(box);
  if (!chosen || chosen->empty()) return std::nullopt;
  std::string file = *chosen;
  // Done before the overwrite question, so that it asks about the file really written: "orders"
  // becomes "orders.rsl", while "orders.v2" stays as typed.
  if (fs::path(file).extension().empty()) file += ".rsl";
  if (FileExists(file) && !MsgConfirmation(Msg::OverwriteFile, file)) return std::nullopt;
  report.ChannelParams = outputs::ArchiveParams(file);
  // The preview goes on using this same report, so the flag is put back on success and on failure
  // alike.
  const bool printDialog = report.WantPrintDialog;
  report.WantPrintDialog = false;
  try {
    preview::RunToChannel(report, device, chArchive);
  } catch (...) {
    report.WantPrintDialog = printDialog;
    throw;
  }
  report.WantPrintDialog = printDialog;
  outputs::CopyReportIcon(report.QualifiedReportName(), file);
  // The favourites, at the archive's folder.
  main.pnFavorites->show();
  if (main.Favorites) {
    std::error_code ec;
    const fs::path relative =
        fs::path(fs::path(file).parent_path()).lexically_relative(main.Env().LocalFavoritePath());
    // "fav/Archives/x.rsl" under "fav/" loads "Archives"; a folder outside the favourites starts
    // with ".." and loads the empty path instead.
    main.Favorites->LoadFavorites(
        relative.empty() || *relative.begin() == ".." ? std::string() : relative.string());
  }
  return file;
}

}  // namespace qy
