// Balloon tips: one borderless, always-on-top window at a time, a rounded
// body with a tail that points at a spot of the screen. A list balloon shows
// name/value rows; a custom balloon borrows a panel of the caller's and
// gives it back when it closes. Interface thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "lib/conversions.h"
#include "lib/gui/bubble_layout.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTextBrowser;

namespace qy {

class THelp;

class TBubbleForm : public QWidget {
 public:
  TBubbleForm();
  ~TBubbleForm() override;

  // Calling order: Init, one kind of content (SetGrid then the cells,
  // SetExtPanel or SetHelpPanel), SetPosition, Show.
  void Init(const std::string& title, int width, TColor colour = 0);
  void SetGrid(int columns, int rows, bool fixedRow);
  void SetExtPanel(QWidget* panel);
  void SetHelpPanel();
  // The tail points at the rectangle (in the control's coordinates, or the
  // screen's without a control); an empty rectangle with a control means the
  // whole control, one with only a top-left corner a point.
  void SetPosition(QWidget* control, QRect rect);
  // Shows the balloon; it closes itself after `seconds` when not 0.
  void Show(int seconds);

  // A link cell is drawn underlined, blue, or red once clicked.
  void SetLinkCell(int column, int row, bool link = true);
  bool IsLinkCell(int column, int row) const;
  // A click on a cell: it becomes the clicked link, the balloon closes 5
  // seconds later, and a text that is an e-mail address or an internet link
  // is opened (BubbleLinkOf) through LinkOpener.
  void ClickCell(int column, int row);
  // Opens a link; ConnectToInternet unless a test sets another.
  std::function<void(const std::string&)> LinkOpener;
  int ClickedColumn() const { return clickedColumn_; }
  int ClickedRow() const { return clickedRow_; }
  const QTimer& LinkTimer() const { return linkTimer_; }

  // The help balloon's link to more help: shown with `caption` before the
  // help panel is set; a click closes the balloon and opens `topic`.
  void SetMoreLink(const std::string& caption, int topic, THelp* help);
  QLabel* MoreLink() const { return more_; }
  QTextBrowser* HelpText() const { return helpText_; }
  void ClickMoreLink();

  QTableWidget* Grid() const { return grid_; }
  QWidget* HelpPanel() const { return help_; }
  const TBubbleLayout& Layout() const { return layout_; }
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void GiveBackPanel();
  void ShowClickedLink();
  bool eventFilter(QObject* watched, QEvent* event) override;

  TBubbleLayout layout_;
  QColor colour_;
  QWidget* bubble_;  // the content panel
  QWidget* title_;
  QLabel* titleText_;
  QPushButton* close_;
  QTableWidget* grid_ = nullptr;
  QWidget* help_ = nullptr;
  QPointer<QWidget> borrowed_;
  QPointer<QWidget> borrowedParent_;
  QTimer closeTimer_;
  QTimer linkTimer_;
  int clickedColumn_ = -1, clickedRow_ = -1;
  QLabel* more_ = nullptr;
  QLabel* moreImage_ = nullptr;
  QTextBrowser* helpText_ = nullptr;
  int moreTopic_ = 0;
  THelp* helpSystem_ = nullptr;
};

// The open balloon, or nullptr. The application object holds it, so there is
// one per program and none once it has closed.
TBubbleForm* OpenBubble();
bool ShowingBubble();
// Closes the open balloon and lets it go before the caller goes on.
void CloseBubble();

// Name/value rows (message 2 when the lists differ in count, and the open
// balloon stays); closes after 5 seconds.
void DisplayListBubble(const std::string& title, const std::vector<std::string>& names,
                       const std::vector<std::string>& values, QWidget* control, QRect rect);
// The caller's panel, until the balloon is closed.
void DisplayCustomBubble(const std::string& title, QWidget* panel, QWidget* control, QRect rect);
// The page of `helpTopic` of `help` beside the point (x, y) of the control
// (of the screen without one), with a link to `moreTopic` when it is another
// topic (13000 for the topics 13001 and 13002); closes after 10 seconds. A
// page that cannot be shown leaves the panel empty.
void DisplayHelpBubble(QWidget* control, int x, int y, int helpTopic, int moreTopic, THelp& help);

}  // namespace qy
