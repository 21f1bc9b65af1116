// The report wizard's frame without a window: which pages take part and in
// what order, the state of the frame's buttons, the checking of pages before
// a move or a close, and the arithmetic of the sheet thumbnail. The Qt frame
// (datatools/gui) forwards its events here and applies the results.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dataengine/engine/engine_types.h"
#include "report/run/quillory.h"

namespace qy {

class TCustomFormula;
class TDesignReport;
class TDocument;
class TPrintSystem;

// A live favourites folder as the wizard's folder tree shows it, in tree
// order: the root first (level 0), each folder before its sub-folders.
struct TWizardFolder {
  std::string caption;
  std::string path;
  std::string connection;  // connector ":" database; "" for none
  int level = 0;
};

// The main window's services the wizard uses; the main window, the demo and
// the tests each give their own.
class TWizardHost {
 public:
  virtual ~TWizardHost() = default;
  virtual bool TrainingActive() const { return false; }
  // Sends a training event with its "name=value" lines; the answer of
  // events 3 and 9 decides whether the wizard goes on.
  virtual bool SendTrainingEvent(int /*event*/, const std::vector<std::string>& /*lines*/) {
    return true;
  }
  // Unlinks the training program (the wizard closed with Cancel).
  virtual void StopTraining() {}
  virtual std::vector<TWizardFolder> FavoriteFolders() const { return {}; }
  // The connection text of the favourites folder at `path`; "" for none.
  virtual std::string FindFavoriteByPath(const std::string& path) const {
    for (const TWizardFolder& folder : FavoriteFolders())
      if (folder.path == path) return folder.connection;
    return {};
  }
  // The chart viewer on the report, without its wizard and query buttons.
  virtual void ShowChart(TDesignReport& /*report*/) {}
  // The formula editor on a calculated column's formula (`expected`: the
  // column's type): the type of the formula once edited, dtUnknown for none.
  // Without an editor the formula stays as it is.
  virtual TDataType EditFormula(TCustomFormula& /*formula*/, TDataType /*expected*/) {
    return dtUnknown;
  }
};

// One page of the wizard as the frame's rules see it.
class TWizardPageRules {
 public:
  virtual ~TWizardPageRules() = default;
  virtual bool CanGoNext() const = 0;
  virtual bool CanFinish() const = 0;
  virtual bool Initialized() const = 0;
  virtual void Init() = 0;
  // Checks the page before the user leaves it; raises ECorvalenError to
  // refuse (number 0: refused without a message).
  virtual void Validate(bool reportToTraining) = 0;
};

using TPageAllowed = std::function<bool(TWizardPage)>;

// The next allowed page after `page`, or `page` itself when none follows.
TWizardPage NextWizardPage(TWizardPage page, const TPageAllowed& allowed);
// The previous allowed page before `page`, or `page` itself.
TWizardPage PrevWizardPage(TWizardPage page, const TPageAllowed& allowed);

// What the buttons need to know besides the current page.
struct TWizardFacts {
  bool hasDocument = false;
  TDataSourceType sourceType = dsNone;
  bool canShowChart = false;
  bool training = false;
};

struct TWizardButtons {
  bool okEnabled = false;
  bool showDataVisible = false;
  bool showDataEnabled = false;
  bool showChartVisible = false;
  bool showChartEnabled = false;
  bool prevEnabled = false;
  bool nextEnabled = false;
};

// The six pages in page order (a page not built yet is null and never
// allowed), the current page and the rules that move between them.
class TWizardSequence {
 public:
  TWizardSequence(TWizardHost& host, TPageAllowed reportAllows);

  void SetPage(TWizardPage number, TWizardPageRules* page) { pages_[number] = page; }
  TWizardPageRules* Page(TWizardPage number) const { return pages_[number]; }
  TWizardPage Current() const { return current_; }
  void SetCurrent(TWizardPage page) { current_ = page; }

  // Allowed by the report and built. The sequence is asked again at every
  // move: the data-source type changes while the user works.
  bool Allowed(TWizardPage page) const;
  TWizardPage Next(TWizardPage page) const;
  TWizardPage Prev(TWizardPage page) const;

  TWizardButtons Buttons(const TWizardFacts& facts) const;

  // Initialises the page when needed and validates it; a refusal is shown
  // (unless its number is 0) and gives false. Other exceptions pass.
  bool CheckPage(TWizardPage page, bool reportToTraining);
  // Validates every page of the sequence from page 0 (always checked).
  // On a failure gives false and sets `show` to the page to show: the
  // earlier of the failing page and the current one.
  bool ValidatePages(bool reportToTraining, TWizardPage& show);
  // Next pressed: gives the page to show, or none when the move is refused.
  bool NextPressed(const TWizardFacts& facts, TWizardPage& show);

 private:
  TWizardHost& host_;
  TPageAllowed reportAllows_;
  std::array<TWizardPageRules*, 6> pages_{};
  TWizardPage current_ = pgFolder;
};

// The sheet on the thumbnail: its size in pixels, the scale (pixels per
// document unit) and the paint box's place and size in the image panel.
struct TSheetLayout {
  int sheetWidth = 0;
  int sheetHeight = 0;
  double scale = 0;
  int boxLeft = 0;
  int boxTop = 0;
  int boxWidth = 0;
  int boxHeight = 0;
};

// Lays a sheet of `paperWidth` x `paperHeight` document units into an image
// panel of `clientWidth` x `clientHeight` pixels, with a 10-pixel border.
TSheetLayout LayoutSheet(int clientWidth, int clientHeight, double paperWidth, double paperHeight);

struct TThumbRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TThumbRect&) const = default;
};

// The printable area on a paint box of `width` x `height` pixels (its size
// less 4) for the printer's unprintable margins in document units.
TThumbRect PrintableArea(int width, int height, double scale, double left, double top, double right,
                         double bottom);
// True when the printer has no unprintable margin at all (the area is then
// outlined in black, in red otherwise).
bool WholeSheetPrintable(const TThumbRect& area, int width, int height);
// The x of the dotted line between columns i and i+1 of `columns`.
int ColumnLineX(int width, int i, int columns);

// The frame's fixed place while a training program is linked (the program's
// own window stands beside it): left of the right 750 pixels of the screen,
// at most 630; 180 from the top, or, on a screen at least 1280 wide, centred
// on the main window's height. Outer frame positions and heights.
struct TFramePlace {
  int left = 0;
  int top = 0;
  bool operator==(const TFramePlace&) const = default;
};
TFramePlace TrainingFramePlace(int screenWidth, int mainTop, int mainHeight, int frameHeight);

// The default printer's unprintable margins for the document's sheet, in
// document units: left, top, right, bottom (a landscape sheet turns the
// printer's portrait margins). All zero when the print system has no
// default printer or cannot say.
std::array<double, 4> ReadWizardPrinterMargins(TPrintSystem& system, const TDocument& document);

}  // namespace qy
