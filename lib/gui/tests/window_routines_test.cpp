/*
 * Exercises helpers that act on arbitrary widgets: nested redraw locks, clipboard commands and
 * drag pictures. The tests use real widgets, and a small painting widget supplies both a paint
 * count and known pixel colours. Events are processed by hand after showing a form, so that first
 * paints are over before anything is counted or grabbed. Each group also covers its do-nothing
 * cases, such as a null control.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSpinBox>
#include <QWidget>

#include "lib/gui/control_routines.h"
#include "lib/gui/drag_image.h"

namespace qy {
namespace {

// Counts its paints; paints its left half in the button-face colour and its
// right half red, so a drag image shows which pixels became transparent.
class PaintCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter p(this);
    p.fillRect(0, 0, width() / 2, height(), palette().color(QPalette::Button));
    // Taking the rest of the width, rather than half again, leaves no unpainted column when the
    // width is odd.
    p.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::red);
  }
};

TEST(UpdateControlTest, NestedLocksResumeRedrawingAtTheOutermostEnd) {
  QWidget form;
  auto* child = new PaintCounter(&form);
  form.resize(200, 100);
  child->setGeometry(0, 0, 100, 50);
  form.show();
  QApplication::processEvents();

  BeginUpdateControl(&form);
  BeginUpdateControl(&form);
  EXPECT_EQ(UpdateLockDepth(&form), 2);
  EXPECT_FALSE(form.updatesEnabled());
  EXPECT_FALSE(child->updatesEnabled()) << "a locked control's children do not redraw either";

  EndUpdateControl(&form, true);
  EXPECT_FALSE(form.updatesEnabled()) << "the inner end must not unlock the caller's lock";
  // The count is taken while the outer lock still holds. The update() that follows must not raise
  // it, even after events are processed.
  const int before = child->paints;
  child->update();
  QApplication::processEvents();
  EXPECT_EQ(child->paints, before);

  EndUpdateControl(&form, true);
  EXPECT_TRUE(form.updatesEnabled());
  EXPECT_EQ(UpdateLockDepth(&form), 0);
  // No events are processed between the last EndUpdateControl and this line, so the paint must
  // have happened inside that call.
  EXPECT_GT(child->paints, before) << "refresh repaints at once";

  // An end without a begin, and no control at all, change nothing.
  EndUpdateControl(&form, false);
  EXPECT_TRUE(form.updatesEnabled());
  // The surplus end must not push the depth below zero, or the next begin would fail to lock.
  EXPECT_EQ(UpdateLockDepth(&form), 0);
  BeginUpdateControl(nullptr);
  EndUpdateControl(nullptr, true);
}

TEST(ClipboardControlTest, CopyCutAndPasteActOnTheSelectionOfEditLikeControls) {
  QClipboard* clipboard = QApplication::clipboard();
  QLineEdit edit;
  edit.setText("Chiffre d'affaires");
  edit.setSelection(0, 7);  // "Chiffre"

  CopyControlToClipboard(&edit);
  EXPECT_EQ(clipboard->text(), "Chiffre");
  EXPECT_EQ(edit.text(), "Chiffre d'affaires");

  // Position 7 is just after "Chiffre", and three characters cover the space, the "d" and the
  // apostrophe. Pasting at 7 afterwards restores the original text.
  edit.setSelection(7, 3);  // " d'"
  CutControlToClipboard(&edit);
  EXPECT_EQ(clipboard->text(), " d'");
  EXPECT_EQ(edit.text(), "Chiffreaffaires");

  edit.setCursorPosition(7);
  PasteControlFromClipboard(&edit);
  EXPECT_EQ(edit.text(), "Chiffre d'affaires");

  // The inner editors of combo and spin boxes take the command.
  QComboBox combo;
  combo.setEditable(true);
  combo.setEditText("Ventes");
  combo.lineEdit()->selectAll();
  CutControlToClipboard(&combo);
  EXPECT_EQ(clipboard->text(), "Ventes");
  EXPECT_EQ(combo.currentText(), "");
  QSpinBox spin;
  // The default maximum of 99 would refuse "1234", so the range is widened before pasting.
  spin.setRange(0, 9999);
  clipboard->setText("1234");
  // Selecting all makes the paste replace the initial "0" instead of being inserted beside it.
  spin.selectAll();
  PasteControlFromClipboard(&spin);
  EXPECT_EQ(spin.text(), "1234");

  // A control with no clipboard command, and no control, leave all as it is.
  QLabel label("Total");
  // A known text makes any unwanted write visible: cutting from a label must leave both the
  // clipboard and the label alone.
  clipboard->setText("kept");
  CutControlToClipboard(&label);
  CopyControlToClipboard(nullptr);
  PasteControlFromClipboard(nullptr);
  EXPECT_EQ(clipboard->text(), "kept");
  EXPECT_EQ(label.text(), "Total");
}

TEST(DragImageTest, ThePictureHasTheControlsSizeAndTheHotSpotIsWhereTheMouseTookHold) {
  QWidget form;
  form.setGeometry(100, 80, 300, 200);
  auto* panel = new PaintCounter(&form);
  panel->setGeometry(20, 30, 80, 40);
  form.show();
  QApplication::processEvents();
  // The hot spot is measured from the mouse, so the cursor is put at (10, 7) inside the panel
  // before the drag object is made.
  QCursor::setPos(panel->mapToGlobal(QPoint(10, 7)));

  TDragImageObject drag(panel);
  EXPECT_EQ(drag.HotSpot(), QPoint(10, 7));
  const QImage image = drag.GetDragImages().toImage();
  ASSERT_EQ(image.size(), QSize(80, 40));
  // The panel is 80 wide, so the button-face half covers columns 0 to 39 and the red half 40 to
  // 79. Pixel (5, 5) lies in the first and (60, 20) in the second.
  EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0) << "button-face pixels are transparent";
  EXPECT_EQ(image.pixel(60, 20), qRgb(255, 0, 0));
  EXPECT_EQ(drag.GetDragImages().size(), QSize(80, 40))
      << "asking again gives one picture, not two";

  QDrag* started = drag.NewDrag();
  EXPECT_EQ(started->pixmap().size(), QSize(80, 40));
  EXPECT_EQ(started->hotSpot(), QPoint(10, 7));
  EXPECT_TRUE(TDragImageObject::IsDragImageDrag(started->mimeData()));
  // The drag is never executed, so the test deletes it itself. Its mime data belongs to it and
  // goes too.
  delete started;

  QMimeData other;
  other.setText("x");
  EXPECT_FALSE(TDragImageObject::IsDragImageDrag(&other));
  EXPECT_FALSE(TDragImageObject::IsDragImageDrag(nullptr));

  // Deleting the panel also takes it out of the form's children, so the form will not delete it
  // again. The drag object outlives its control here on purpose.
  delete panel;
  EXPECT_TRUE(drag.GetDragImages().isNull()) << "a control that has gone gives no picture";
}

TEST(DragImageTest, EnableDragImageMarksTheControlAndEveryWidgetInside) {
  QWidget form;
  auto* box = new QWidget(&form);
  // The edit sits two levels below the form, so marking only direct children would not pass.
  auto* inner = new QLineEdit(box);
  QWidget outside;
  EnableDragImage(&form);
  EnableDragImage(nullptr);
  EXPECT_TRUE(DisplaysDragImage(&form));
  EXPECT_TRUE(DisplaysDragImage(box));
  EXPECT_TRUE(DisplaysDragImage(inner));
  EXPECT_FALSE(DisplaysDragImage(&outside));
}

}  // namespace
}  // namespace qy
