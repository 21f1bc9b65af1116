// Balloon tips: one borderless, always-on-top window at a time, a rounded
// body with a tail that points at a spot of the screen. A list balloon shows
// name/value rows; a custom balloon borrows a panel of the caller's and
// gives it back when it closes. Interface thread only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "lib/conversions.h"
#include "lib/gui/bubble_layout.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace qy {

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

  QTableWidget* Grid() const { return grid_; }
  QWidget* HelpPanel() const { return help_; }
  const TBubbleLayout& Layout() const { return layout_; }
  QColor Colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void GiveBackPanel();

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

}  // namespace qy
