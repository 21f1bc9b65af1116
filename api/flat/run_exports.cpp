// The exports that run the component's report (print, preview, display),
// stop it, chain reports in a batch, host the preview in the calling
// program's window and start the designer program.
#include <sys/stat.h>

#include <string>

#include "api/flat/display_companion.h"
#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "env/data_params.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/worklog.h"
#include "platform/spawn.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/run/preview_control.h"
#include "report/run/report_device.h"
#include "viewer/preview_device.h"

using namespace qy;
using namespace qy::flat;

namespace {

// Names the report when a name is given, then runs `operation` as one
// operation of the component (which may be freed meanwhile).
template <typename F>
std::int32_t RunNamed(QyHandle component, QyText reportName, F&& operation) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const std::string name = ShortText(reportName);
    if (!name.empty()) c.SetReportName(name);
    RunOperation(c, [&] { operation(c); });
    return 0;
  });
}

// The preview the component runs to, when it runs to one.
TPreviewControl* RunningPreview(TDllQuillory& c) {
  if (!c.Running()) return nullptr;
  return dynamic_cast<TPreviewControl*>(c.CurrentDevice());
}

TPreviewTool ToolOf(std::int32_t tool) {
  if (tool < 0 || tool >= kPreviewToolCount)
    RaiseError(Msg::BadPropertyValue, std::to_string(tool));
  return static_cast<TPreviewTool>(tool);
}

}  // namespace

// ----- Running -----------------------------------------------------------------

std::int32_t QyPrint(QyHandle component, QyText reportName) {
  return RunNamed(component, reportName, [](TDllQuillory& c) { c.Print(); });
}

// With a display the preview shows in its window (of its own, or inside the
// program's) and the run goes on until the window closes; without one page
// 1 is drawn and the run ends.
std::int32_t QyPreview(QyHandle component, QyText reportName) {
  DisplayCompanion();
  const std::int32_t status = RunNamed(component, reportName, [](TDllQuillory& c) { c.Preview(); });
  PumpDisplay();
  return status;
}

// Runs to the current channel, then opens the first written file.
std::int32_t QyDisplay(QyHandle component, QyText reportName) {
  return RunNamed(component, reportName, [](TDllQuillory& c) {
    c.Run();
    c.DisplayExportedFile(false);
  });
}

// Retouching a run's pages needs the retouch editor, which this library
// does not carry.
std::int32_t QyRetouch(QyHandle component, QyText reportName) {
  return RunNamed(component, reportName,
                  [](TDllQuillory&) { RaiseError(Msg::FeatureNotSupported, "Retouch"); });
}

std::int32_t QyStop(QyHandle component) {
  return Guard([&] {
    Component(component).Stop();
    return 0;
  });
}

std::int32_t QyAbort(QyHandle component) {
  return Guard([&] {
    Component(component).Abort();
    return 0;
  });
}

std::int32_t QyCancel(QyHandle block) {
  return Guard([&] {
    ObjectOf<TReportBlock>(block).Cancel();
    return 0;
  });
}

std::int32_t QySelectPrinter(QyHandle component, QyText printer) {
  return Guard([&] {
    Component(component).SelectPrinter(ShortText(printer));
    return 0;
  });
}

std::int32_t QySetOrientation(QyHandle component, std::int32_t orientation) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    if (orientation != poPortrait && orientation != poLandscape)
      RaiseError(Msg::BadPropertyValue, std::to_string(orientation));
    c.LoadedDocument().SetOrientation(static_cast<TPaperOrientation>(orientation));
    return 0;
  });
}

std::int32_t QyFitToLabel(QyHandle block, QyText label) {
  return Guard([&] {
    ObjectOf<TFloatBlock>(block).FitToLabel(ShortText(label));
    return 0;
  });
}

std::int32_t QyConfigureForLabel(QyHandle block, QyText label) {
  return QyFitToLabel(block, label);
}

// Starts the designer on the report: the report name is one argument of
// its own, whatever quotes or blanks it holds.
std::int32_t QyDesign(QyText reportName) {
  return Guard([&] {
    EnsureEnvironment();
    std::string program = Process().Env->BinPath() + "quillory";
    if (program.size() > 255) program.resize(255);
    struct stat info {};
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      RaiseError(Msg::FileNotFound, program);
    if (!StartDetached({program, ShortText(reportName), "Command=Design"}))
      RaiseError(Msg::InternalError, program);
    LogInfo("Flat library: designer started on " + ShortText(reportName));
    return 0;
  });
}

// ----- Batches -------------------------------------------------------------------

std::int32_t QyBeginBatch(QyHandle component, QyText title) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    c.BeginBatch(ShortText(title));
    c.ReportChanged();
    return 0;
  });
}

std::int32_t QyAddBatch(QyHandle component, QyText reportName, std::int32_t newPage,
                        std::int32_t resetPageNumber, std::int32_t copies) {
  return Guard([&] {
    Component(component).AddBatch(ShortText(reportName), newPage != 0, copies,
                                  resetPageNumber != 0);
    return 0;
  });
}

std::int32_t QyEndBatch(QyHandle component) {
  return Guard([&] {
    Component(component).EndBatch();
    return 0;
  });
}

std::int32_t QyBatchActive(QyHandle component) {
  return Guard([&] { return Component(component).BatchActive() ? 1 : 0; });
}

std::int32_t QySetBatchFilter(QyHandle component, QyText filter) {
  return Guard([&] {
    Component(component).SetBatchFilter(Text(filter));
    return 0;
  });
}

std::int32_t QyFindBatchParam(QyHandle component, QyText name) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandleOf(c, &c.BatchParamByName(ShortText(name)));
  });
}

// ----- The preview in a window of the calling program ------------------------------
// The preview's window answers the user (paints, clicks) while these
// exports run: a program with its own event loop calls one of them (for
// instance QyPaintPreviewBox) when its window needs painting.

std::int32_t QySetPreviewWindow(QyHandle component, std::int32_t window, std::int32_t showTools) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    c.SetPreviewWindow(static_cast<std::uint32_t>(window), showTools != 0);
    DisplayCompanion();
    return 0;
  });
}

// Only while the component runs to the preview (from one of its events):
// the preview then draws into the program's drawable within that box,
// rather than in a window.
std::int32_t QySetPreviewBox(QyHandle component, std::int32_t drawable, std::int32_t width,
                             std::int32_t height, std::int32_t left, std::int32_t top) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    auto* preview = dynamic_cast<TPreviewDevice*>(RunningPreview(c));
    if (!preview) return 0;
    preview->SetPreviewBox(width, top, left, height);
    preview->SetPreviewBoxMode(true);
    c.SetPreviewDrawable(static_cast<std::uint32_t>(drawable));
    preview->BoxCanvasGiven = drawable != 0 && DisplayCompanion() != nullptr;
    return 0;
  });
}

// Box mode: the page shown is painted again into the program's drawable;
// window mode: the window shows it again.
std::int32_t QyPaintPreviewBox(QyHandle component) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    if (auto* preview = dynamic_cast<TPreviewDevice*>(RunningPreview(c))) {
      if (preview->BoxMode()) PaintPreviewBox(*preview, c.PreviewDrawable());
      else preview->RefreshPreviewWindow();
    }
    PumpDisplay();
    return 0;
  });
}

// The window fills the program's window again, and shows its page anew.
std::int32_t QyResizePreviewWindow(QyHandle component) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    if (auto* preview = dynamic_cast<TPreviewDevice*>(RunningPreview(c));
        preview && !preview->BoxMode()) {
      FitPreviewWindow(*preview);
      PumpDisplay();
      preview->RefreshPreviewWindow();
    }
    PumpDisplay();
    return 0;
  });
}

std::int32_t QyShowPreviewTool(QyHandle component, std::int32_t tool, std::int32_t visible) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    c.ShowPreviewTool(ToolOf(tool), visible != 0);
    if (TPreviewControl* preview = RunningPreview(c); preview && !preview->BoxMode())
      preview->RefreshPreviewWindow();
    PumpDisplay();
    return 0;
  });
}

// Any tool of the preview, as if the user clicked it (RunPreviewTool).
std::int32_t QyClickPreviewTool(QyHandle component, std::int32_t tool) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const TPreviewTool t = ToolOf(tool);
    if (auto* preview = dynamic_cast<TPreviewDevice*>(RunningPreview(c)))
      RunPreviewTool(*preview, t);
    PumpDisplay();
    return 0;
  });
}

std::int32_t QyClosePreview(QyHandle component) {
  return Guard([&] {
    Component(component).ClosePreview();
    PumpDisplay();
    return 0;
  });
}
