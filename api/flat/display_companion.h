// The flat library's windows: the display companion (Quillcore41Ui.so,
// the only part that links Qt), loaded once when the process has a display
// (DISPLAY set) and a preview needs it. Through it a preview shows in a
// window of its own or inside a window of the calling program, and a
// preview in box mode paints its page into a drawable of the program.
// Without a display the preview runs without a window: page 1 is drawn and
// the run ends.
#pragma once

#include <cstdint>
#include <memory>

#include "api/flat/preview_ui_abi.h"

namespace qy {
class TQuillory;
class TReportDevice;
class TPreviewDevice;
}  // namespace qy

namespace qy::flat {

// The companion's table; none without a display or without the companion
// (the reason goes to the working log once).
const QyPreviewUi* DisplayCompanion() noexcept;

// The device of a component's runs to the preview, with the companion's
// window when there is a display.
std::unique_ptr<TReportDevice> MakePreviewDevice(TQuillory& component);

// Lets the windows answer what waits (paints, clicks) and fires the timers
// that are due (the end of a preview whose window closed). Nested calls do
// nothing. Nothing happens without the companion.
void PumpDisplay();

// The print dialog before a print run, shown by the companion with the
// suite's rules: true when the companion has one (there is a display).
bool HasCompanionPrintDialog() noexcept;
// Shows it for the component: true on OK, its print settings (printer,
// mode, pages, parity, copies, language) then written back; Cancel (or no
// companion) changes nothing and answers false.
bool ShowCompanionPrintDialog(TQuillory& report, bool showModeChoice, bool showOptions);

// The preview's window fills the program's window again.
void FitPreviewWindow(TPreviewDevice& device);

// Paints the page a box-mode preview shows into the program's drawable,
// within the device's box: 1266 when there is no display or the id names
// no drawable.
void PaintPreviewBox(TPreviewDevice& device, std::uint64_t drawable);

// Runs one preview tool on the device, as the user's click on it would:
// the page tools, the language (the document's default), the zoom, the
// hand and split toggles (of the window; a box has none), printing, the
// export and send tools (through the report's visual export dialog), and
// closing.
void RunPreviewTool(TPreviewDevice& device, std::int32_t tool);

}  // namespace qy::flat
