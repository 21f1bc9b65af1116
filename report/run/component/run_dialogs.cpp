// The dialogs a run may show first: print settings, text export options,
// and the export choice of the preview. The forms themselves belong to the
// program (PrintDialog, ExportDialog, VisualExportDialog); a program that
// gives none cancels, so a server or a library never waits on a dialog.
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "lib/files.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

void SetDialogOption(std::vector<std::string>& options, const std::string& name,
                     const std::string& value) {
  const int i = IndexOfName(options, name);
  if (i >= 0) options[std::size_t(i)] = name + "=" + value;
  else options.push_back(name + "=" + value);
}

}  // namespace

bool TQuillory::EnterPrintParams(bool a, bool b) {
  // The flags are off for a paged archive, which has no document to lay out.
  if (a || b) LaidOutReport();
  const bool ok = PrintDialog && PrintDialog(*this, a, b);
  UI().ProcessPendingMessages();
  return ok;
}

bool TQuillory::EnterExportParams(bool documentAllowed) {
  if (ValueOf(ChannelParams, "FileName").empty())
    SetDialogOption(
        ChannelParams, "FileName",
        std::filesystem::path(QualifiedReportName()).replace_extension(".txt").string());
  std::vector<std::string> edited = ChannelParams;
  if (!ExportDialog || !ExportDialog(edited, documentAllowed)) return false;
  ChannelParams = std::move(edited);
  return true;
}

bool TQuillory::EnterVisualExportParams(bool send, TOutputChannel& channel) {
  TVisualExportChoice choice;
  const TDataEngine* engine = ReportEngine();
  choice.HtmlAllowed = !engine || engine->CrosstabMode() == 0;
  choice.ReportName = QualifiedReportName();
  choice.Send = send;
  choice.PreviewPage = GetPreviewPageNumber();
  const std::string defaultDir = ValueOf(ChannelParams, "DefaultDir");
  choice.DefaultDir = defaultDir.empty() ? defaultDir : WithEndSlash(defaultDir);
  if (!VisualExportDialog || !VisualExportDialog(choice)) return false;
  UI().ProcessPendingMessages();
  const std::string extension = std::filesystem::path(choice.FileName).extension().string();
  channel = FormatToChannel(extension);
  ChannelParams.clear();
  ChannelParams.push_back("FileName=" + choice.FileName);
  if (channel == chArchive) {
    if (nocase::Equal(extension, ".exe")) ChannelParams.push_back("Standalone=1");
    ChannelParams.push_back("Index=1");
    ChannelParams.push_back("Compress=1");
  }
  ChannelParams.push_back(std::string("Zip=") + (choice.Compress ? "TRUE" : "FALSE"));
  SetStartPage(choice.StartPage);
  SetEndPage(choice.EndPage);
  return true;
}

}  // namespace qy
