/*
 * Decides which wizard page comes next, which buttons are live and whether the pages' answers
 * hold, and computes the places of the sheet thumbnail and the training frame. TWizardSequence
 * joins the built pages with the report's own permission, and its moves go through that joint
 * test. It reports the page to show through an output argument and leaves the current page alone,
 * so the frame has to set it afterwards. The thumbnail functions chain: LayoutSheet gives size and
 * scale, and PrintableArea turns margins into pixels with them.
 */
#include "datatools/wizard_rules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lib/messages.h"
#include "lib/msgbox.h"
#include "platform/printers/print_system.h"
#include "report/model/document.h"

namespace qy {

// Getting the same page back means there is none after it; Buttons and ValidatePages rely on this.
// The starting page itself is not tested.
TWizardPage NextWizardPage(TWizardPage page, const TPageAllowed& allowed) {
  for (int p = page + 1; p <= pgAssembly; ++p)
    if (allowed(TWizardPage(p))) return TWizardPage(p);
  return page;
}

TWizardPage PrevWizardPage(TWizardPage page, const TPageAllowed& allowed) {
  for (int p = int(page) - 1; p >= 0; --p)
    if (allowed(TWizardPage(p))) return TWizardPage(p);
  return page;
}

TWizardSequence::TWizardSequence(TWizardHost& host, TPageAllowed reportAllows)
    : host_(host), reportAllows_(std::move(reportAllows)) {}

bool TWizardSequence::Allowed(TWizardPage page) const {
  // The pointer is tested first, so the report is not asked about a page that was not built.
  return pages_[page] != nullptr && reportAllows_(page);
}

TWizardPage TWizardSequence::Next(TWizardPage page) const {
  return NextWizardPage(page, [this](TWizardPage p) { return Allowed(p); });
}

TWizardPage TWizardSequence::Prev(TWizardPage page) const {
  return PrevWizardPage(page, [this](TWizardPage p) { return Allowed(p); });
}

TWizardButtons TWizardSequence::Buttons(const TWizardFacts& facts) const {
  TWizardButtons b;
  // The current page must be built, since it is dereferenced without a test.
  const TWizardPageRules& page = *pages_[current_];
  b.okEnabled = page.CanFinish();
  // The data and chart viewers are kept for the later pages during training.
  const bool viewersLocked = current_ <= pgProcess && facts.training;
  // Uses okEnabled while it still means CanFinish; on the last page it is replaced below, so this
  // line must stay ahead of that.
  b.showDataVisible = b.okEnabled && facts.hasDocument && facts.sourceType != dsAssembly &&
                      facts.sourceType != dsNone;
  b.showDataEnabled = !viewersLocked;
  b.showChartVisible = b.showDataVisible;
  b.showChartEnabled = facts.canShowChart && !viewersLocked;
  b.prevEnabled = current_ != pgFolder;
  // No page follows, so OK takes over the condition Next would have had.
  if (Next(current_) == current_) {
    b.nextEnabled = false;
    b.okEnabled = page.CanGoNext();
  } else {
    b.nextEnabled = page.CanGoNext();
  }
  return b;
}

bool TWizardSequence::CheckPage(TWizardPage number, bool reportToTraining) {
  if (!pages_[number]) return true;  // a page not built has nothing to check
  TWizardPageRules& page = *pages_[number];
  try {
    // Inside the try, so an ECorvalenError raised while initialising counts as a refusal too.
    if (!page.Initialized()) page.Init();
    page.Validate(reportToTraining);
  } catch (const ECorvalenError& e) {
    // Number 0 refuses without a message. Exceptions of other types are not caught and reach the
    // caller.
    if (e.Number() != 0) MsgError(e.Number(), e.Detail());
    return false;
  }
  return true;
}

bool TWizardSequence::ValidatePages(bool reportToTraining, TWizardPage& show) {
  TWizardPage page = pgFolder;
  for (;;) {
    if (!CheckPage(page, reportToTraining)) {
      // Never sends the user forward: page 2 refusing shows page 2 from page 4, but page 0 from
      // page 0. On success show is left untouched.
      show = std::min(page, current_);
      return false;
    }
    // Asked anew after each check, so a change the page made to the report counts in the choice.
    // Each step goes to a higher page, so the loop ends.
    const TWizardPage next = Next(page);
    if (next == page) return true;
    page = next;
  }
}

bool TWizardSequence::NextPressed(const TWizardFacts& facts, TWizardPage& show) {
  if (!Buttons(facts).nextEnabled) return false;
  // The training program is asked before the page is checked; if it declines, the page is not
  // validated.
  if (host_.TrainingActive() && !host_.SendTrainingEvent(9, {})) return false;
  if (!CheckPage(current_, true)) return false;
  show = Next(current_);
  return true;
}

TSheetLayout LayoutSheet(int clientWidth, int clientHeight, double paperWidth, double paperHeight) {
  TSheetLayout l;
  const int w = clientWidth - 20;
  const int h = clientHeight - 20;
  // Returns the default layout, which also keeps the divisions below away from zero.
  if (paperWidth <= 0 || paperHeight <= 0 || w <= 0 || h <= 0) return l;
  // The tighter side sets the scale. For A4 upright in 200 x 250, 230 / 29.7 = 7.74 is below 180 /
  // 21 = 8.57, so the height fills 230 and the width becomes 163.
  if (h / paperHeight >= w / paperWidth) {
    l.sheetWidth = w;
    l.scale = w / paperWidth;
    l.sheetHeight = int(std::lround(paperHeight * l.scale));
  } else {
    l.sheetHeight = h;
    l.scale = h / paperHeight;
    l.sheetWidth = int(std::lround(paperWidth * l.scale));
  }
  // The box extends 2 pixels beyond the sheet on each side: (200 - 163) / 2 rounds to 19, less 2
  // is 17.
  l.boxLeft = int(std::lround((clientWidth - l.sheetWidth) / 2.0)) - 2;
  l.boxTop = int(std::lround((clientHeight - l.sheetHeight) / 2.0)) - 2;
  l.boxWidth = l.sheetWidth + 4;
  l.boxHeight = l.sheetHeight + 4;
  return l;
}

TThumbRect PrintableArea(int width, int height, double scale, double left, double top, double right,
                         double bottom) {
  // Edges are shifted by 1: at width 163 and scale 7.74, side margins of 0.5 give 5 and 160. The
  // clamp stops oversized margins from going negative.
  return {int(std::lround(left * scale)) + 1, int(std::lround(top * scale)) + 1,
          std::max(0, width - int(std::lround(right * scale)) + 1),
          std::max(0, height - int(std::lround(bottom * scale)) + 1)};
}

bool WholeSheetPrintable(const TThumbRect& area, int width, int height) {
  // These limits are the sums PrintableArea gives for four zero margins: 1 + 1, and width + 1 plus
  // height + 1.
  return area.left + area.top <= 2 && area.right + area.bottom >= width + height + 2;
}

int ColumnLineX(int width, int i, int columns) {
  // The double avoids integer division: 163 * 2 / 3 rounds to 109, where integers would give 108.
  return int(std::lround(double(width) * i / columns));
}

TFramePlace TrainingFramePlace(int screenWidth, int mainTop, int mainHeight, int frameHeight) {
  const int top =
      screenWidth >= 1280 ? mainTop + int(std::lround((mainHeight - frameHeight) / 2.0)) : 180;
  // The left edge goes negative on screens narrower than 750: a width of 700 gives -50.
  return {std::min(screenWidth - 750, 630), top};
}

std::array<double, 4> ReadWizardPrinterMargins(TPrintSystem& system, const TDocument& document) {
  std::int32_t defaultIndex = -1;
  const std::vector<std::string> printers = system.Destinations(defaultIndex);
  TPrintMedia media;
  if (defaultIndex < 0 || std::size_t(defaultIndex) >= printers.size() ||
      !system.DefaultMedia(printers[std::size_t(defaultIndex)], media))
    return {};
  // Hundredths of a millimetre to document units.
  auto unit = [&](std::int32_t v) { return double(document.CmToUnit(v / 1000.0L)); };
  // 400 hundredths of a millimetre are 0.4 cm, or about 0.157 in a document measured in inches.
  const double left = unit(media.Left), top = unit(media.Top), right = unit(media.Right),
               bottom = unit(media.Bottom);
  // Turned a quarter as the printer turns a landscape page.
  if (document.Orientation() == poLandscape) return {bottom, left, top, right};
  // The order is the one PrintableArea takes its margins in.
  return {left, top, right, bottom};
}

}  // namespace qy
