/*
 * Builds a small tool window of command buttons from two tables and passes each click to the view
 * held in DesignView. The arrows call MoveField with their index, while the other buttons go
 * through Forward, which finds the command from the button's tag. DesignView is read at the time
 * of the click, so the palette can serve one view after another, and without a view a click does
 * nothing. Showing the window moves it to the sheet's corner, and closing it releases the view's
 * tool box button.
 */
#include "designer/gui/design_toolbox.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "designer/gui/design_viewer_form.h"
#include "lib/gui/window_place.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {

namespace {

// Three buttons of 35 and the two margins of 2 make 109, which fits the window width of 110.
constexpr int kToolSize = 35;

// Tag has two uses: it is the text number of the hint and the value by which Forward recognises
// the command. Renumbering a hint therefore changes the dispatch.
struct TToolButton {
  const char* Name;
  std::int32_t Tag;  // the number of its hint
  const char* Glyph;
};

// In their order on the palette: the four arrows, then three a row.
const TToolButton kMoveButtons[] = {
    {"btMoveLeft", Msg::MoveFieldLeftHint, "\u2190"},
    {"btMoveUp", Msg::MoveFieldUpHint, "\u2191"},
    {"btMoveRight", Msg::MoveFieldRightHint, "\u2192"},
    {"btMoveDown", Msg::MoveFieldDownHint, "\u2193"},
};
// The position in the table gives the place in the grid, so an entry put in the middle shifts the
// ones after it. Within a group the tags must rise by one in the order of the command kinds.
const TToolButton kToolButtons[] = {
    {"btCreateBlock", Msg::ToolCreateBlockHint, "\u25ad"},
    {"btCreateField", Msg::ToolCreateFieldHint, "ab"},
    {"btCreateTotals", Msg::ToolCreateTotalsHint, "\u03a3"},
    {"btNestLeft", Msg::ToolNestLeftHint, "\u21e4"},
    {"btNestMiddle", Msg::ToolNestLeftHint + 1, "\u21d4"},
    {"btNestRight", Msg::ToolNestLeftHint + 2, "\u21e5"},
    {"btAlignLeft", Msg::ToolAlignLeftHint, "\u258f"},
    {"btAlignHorzMiddle", Msg::ToolAlignLeftHint + 1, "\u2503"},
    {"btAlignRight", Msg::ToolAlignLeftHint + 2, "\u2595"},
    {"btAlignTop", Msg::ToolAlignLeftHint + 3, "\u2594"},
    {"btAlignVertMiddle", Msg::ToolAlignLeftHint + 4, "\u2501"},
    {"btAlignBottom", Msg::ToolAlignLeftHint + 5, "\u2581"},
    {"btEqualizeWidths", Msg::ToolEqualizeWidthsHint, "\u2194"},
    {"btEqualizeHeights", Msg::ToolEqualizeWidthsHint + 1, "\u2195"},
    {"btEqualizeBounds", Msg::ToolEqualizeWidthsHint + 2, "\u2922"},
    {"btAdjustWidths", Msg::ToolAdjustWidthHint, "\u21a6"},
    {"btAdjustHeights", Msg::ToolAdjustWidthHint + 1, "\u21a7"},
    {"btAdjustBounds", Msg::ToolAdjustWidthHint + 2, "\u21f2"},
};

// The parent owns the button. Its object name is what Button() looks for.
QToolButton* MakeButton(const TToolButton& def, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(def.Name);
  button->setText(QString::fromUtf8(def.Glyph));
  button->setToolTip(QString::fromStdString(LangStr(std::uint16_t(def.Tag))));
  button->setProperty("tag", def.Tag);
  button->setAutoRaise(true);
  button->setFixedSize(kToolSize, kToolSize);
  return button;
}

}  // namespace

TDesignToolBoxForm::TDesignToolBoxForm(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("DesignToolBoxForm");
  setWindowTitle(QString::fromStdString(LangStr(Msg::ToolBoxCaption)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  pnMove = new QWidget(this);
  pnMove->setObjectName("pnMove");
  pnMove->setFixedHeight(55);
  auto* arrows = new QGridLayout(pnMove);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  // The arrows as a cross: up above, left and right beside, down below.
  const int places[4][2] = {{1, 0}, {0, 1}, {1, 2}, {2, 1}};
  // The index is also the direction given to MoveField: 0 left, 1 up, 2 right, 3 down.
  for (int i = 0; i < 4; ++i) {
    QToolButton* b = MakeButton(kMoveButtons[i], pnMove);
    // Overrides the square size from MakeButton: three rows of 18 make 54, within the fixed height
    // of 55.
    b->setFixedSize(kToolSize, 18);
    arrows->addWidget(b, places[i][0], places[i][1]);
    const int direction = i;
    connect(b, &QToolButton::clicked, this, [this, direction] {
      if (DesignView) ShowingErrors([&] { DesignView->MoveField(direction); });
    });
  }
  layout->addWidget(pnMove);
  tbToolBox = new QWidget(this);
  tbToolBox->setObjectName("tbToolBox");
  auto* grid = new QGridLayout(tbToolBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  int n = 0;
  for (const TToolButton& button : kToolButtons) {
    QToolButton* b = MakeButton(button, tbToolBox);
    // Three a row: n = 7, btAlignHorzMiddle, goes to row 2, column 1, both counted from 0.
    grid->addWidget(b, n / 3, n % 3);
    ++n;
    const int tag = button.Tag;
    connect(b, &QToolButton::clicked, this, [this, tag] { Forward(tag); });
  }
  layout->addWidget(tbToolBox);
  layout->addStretch();
  resize(110, 268);
}

// Searches the nested panels too; an unknown name gives null.
QToolButton* TDesignToolBoxForm::Button(const char* name) const {
  return findChild<QToolButton*>(name);
}

// The buttons of a group share their handling: the clicked button's tag
// less the group's first tag is the command's kind.
void TDesignToolBoxForm::Forward(int tag) {
  if (!DesignView) return;
  TDesignViewerForm& view = *DesignView;
  ShowingErrors([&] {
    // For example btAlignTop has the tag ToolAlignLeftHint + 3 and calls AlignSelection(3). A tag
    // outside these groups does nothing.
    if (tag == Msg::ToolCreateBlockHint) view.CreateBlock();
    else if (tag == Msg::ToolCreateFieldHint) view.BeginFieldInsertion(design::fkField);
    else if (tag == Msg::ToolCreateTotalsHint) view.CreateTotalsForSelection();
    else if (tag >= Msg::ToolNestLeftHint && tag < Msg::ToolNestLeftHint + 3)
      view.NestSelection(TNestMode(nsLeft + tag - Msg::ToolNestLeftHint));
    else if (tag >= Msg::ToolAlignLeftHint && tag < Msg::ToolAlignLeftHint + 6)
      view.AlignSelection(tag - Msg::ToolAlignLeftHint);
    else if (tag >= Msg::ToolEqualizeWidthsHint && tag < Msg::ToolEqualizeWidthsHint + 3)
      view.EqualizeSelection(tag - Msg::ToolEqualizeWidthsHint);
    else if (tag >= Msg::ToolAdjustWidthHint && tag < Msg::ToolAdjustWidthHint + 3)
      view.AdjustSelection(tag - Msg::ToolAdjustWidthHint);
  });
}

QPoint TDesignToolBoxForm::Place() const {
  const QWidget* sheet =
      DesignView && DesignView->sbDesign ? DesignView->sbDesign->viewport() : nullptr;
  // Without a visible sheet there is nothing to align to, so the window keeps its position.
  if (!sheet || !sheet->isVisible()) return pos();
  // move() places the window with its frame, so the frame is counted in the size as well.
  const QMargins m = FrameMarginsOf(*this, sheet->window());
  const QSize frame(width() + m.left() + m.right(), height() + m.top() + m.bottom());
  // right() is the last pixel, hence the + 1 below. For an area from x 100, 800 wide, right() is
  // 899, and a frame of 120 starts at 900 - 20 - 120 = 760.
  const QRect area(sheet->mapToGlobal(QPoint(0, 0)), sheet->size());
  // The area's bottom right corner, 20 pixels in; its left edge for an area
  // narrower than the palette.
  const QPoint corner(std::max(area.left(), area.right() + 1 - 20 - frame.width()),
                      std::max(area.top(), area.bottom() + 1 - 20 - frame.height()));
  return PlaceInScreen(QRect(corner, frame), ScreenAreaOf(sheet, this), frame).topLeft();
}

void TDesignToolBoxForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs at each show, so while the sheet is visible a place the user dragged the palette to does
  // not outlast hiding it.
  move(Place());
}

void TDesignToolBoxForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!DesignView || !DesignView->btToolBox) return;
  // The button is released without its toggled signal; the change is announced once, through
  // ToolBoxShown.
  const QSignalBlocker blocker(DesignView->btToolBox);
  DesignView->btToolBox->setChecked(false);
  if (DesignView->ToolBoxShown) DesignView->ToolBoxShown(false);
}

}  // namespace qy
