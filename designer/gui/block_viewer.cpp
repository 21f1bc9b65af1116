/*
 * Shows one report block as a band of the design view: a panel with a title, a close button, a
 * painted surface and, for some kinds, a ruler at the left, with a splitter below. The small
 * widgets pass mouse and key events to the form, which does the editing. PaintSurface renders the
 * block into an image when the last one is stale, then draws that image with the selection marks
 * and feedback frames on top. A change in the block therefore shows only after Invalidate. The
 * band is as high as the block requires or as the user dragged it, whichever is more.
 */
#include "designer/gui/block_viewer.h"

#include <cairo.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <algorithm>
#include <utility>

#include "designer/band_layout.h"
#include "designer/block_render.h"
#include "designer/gui/design_viewer_form.h"
#include "output/page/cairo_render.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"
#include "viewer/gui/preview_form.h"

namespace qy {

namespace {

// Red sits in the lowest byte, so 0x0000FF is pure red, not blue as it would be in Qt's own packed
// order.
QColor QtColor(unsigned c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Both flags are passed as false, so the answer depends on the block's kind alone.
bool IsFixedBlock(const TReportBlock& block) {
  return !design::ShownByDefault(block.Kind, false, false);
}

// The paint box of a band: paints through the band and forwards the mouse.
class TBandSurface : public QWidget {
 public:
  TBandSurface(TBlockViewer& band, QWidget* parent) : QWidget(parent), band_(band) {
    // Qt then skips erasing the background, which avoids flicker but leaves it to PaintSurface to
    // fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button held too, so that the form can follow the pointer.
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override { band_.PaintSurface(*this); }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      ShowingErrors([&] { band_.Form().SurfaceMouseDown(band_, *e); });
    else if (e->button() == Qt::RightButton)
      ShowingErrors([&] { band_.Form().SurfaceContextMenu(band_, *e); });
  }
  // Qt sends the second press of a double click as this event alone; without forwarding it, a
  // quick second click would be lost.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseMoveEvent(QMouseEvent* e) override {
    ShowingErrors([&] { band_.Form().SurfaceMouseMove(band_, *e); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      ShowingErrors([&] { band_.Form().SurfaceMouseUp(band_, *e); });
  }

 private:
  TBlockViewer& band_;
};

// The band panel: a click outside the surface (the title area) selects the
// block, a double click all its fields; it never gets lower than its block.
class TBandPanel : public QFrame {
 public:
  TBandPanel(TBlockViewer& band, QWidget* parent) : QFrame(parent), band_(band) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      ShowingErrors([&] { band_.Form().PanelMouseDown(band_, false); });
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton)
      ShowingErrors([&] { band_.Form().PanelMouseDown(band_, true); });
  }
  void resizeEvent(QResizeEvent*) override { band_.PanelResized(); }
  // Outside the surface the guides go.
  void mouseMoveEvent(QMouseEvent*) override { band_.Form().ClearGuides(); }

 private:
  TBlockViewer& band_;
};

// The splitter below a band: dragging it changes only the panel's height.
class TBandSplitter : public QFrame {
 public:
  TBandSplitter(TBlockViewer& band, QWidget* parent) : QFrame(parent), band_(band) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Raised);
    setCursor(Qt::SplitVCursor);
  }

 protected:
  // Global coordinates are used because the splitter moves under the pointer while it is dragged,
  // which would upset local ones.
  void mousePressEvent(QMouseEvent* e) override { start_ = e->globalPosition().toPoint().y(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int y = e->globalPosition().toPoint().y();
    // Adds the distance moved since the last event: a panel 100 high dragged down by 10 asks for
    // 110. Dragging up stops at the height the block requires.
    band_.SetUserHeight(std::max(band_.RequiredHeight(), band_.Panel()->height() + y - start_));
    start_ = y;
    band_.Form().PlaceBlockViewers();
  }

 private:
  TBlockViewer& band_;
  int start_ = 0;
};

// The side bar of a fixed block: whole units of the document down the band.
class TSideBar : public QFrame {
 public:
  TSideBar(TBlockViewer& band, QWidget* parent) : QFrame(parent), band_(band) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    TReportBlock* block = band_.Block();
    if (!block || !band_.Form().Cycle().EventsEnabled()) return;
    QPainter p(this);
    p.setPen(Qt::black);
    const TModelDevice& device = *block->Device();
    const long double top = block->GetY(), height = block->GetHeight();
    const long double zoom = band_.Form().ZoomFactor();
    // Takes a position in document units, measures it from the block's top, turns it into device
    // pixels and then applies the zoom.
    const auto yOf = [&](long double units) {
      return design::Zoomed(device.YToPy(units - top), zoom);
    };
    // Starts one unit early because the small ticks of a unit lie below it. With top 2.5 and
    // height 3 the loop runs from 1 to 6; what falls outside the bar is clipped.
    const int first = std::max(0, int(top) - 1), last = int(top + height) + 1;
    for (int n = first; n <= last; ++n) {
      const int y = yOf(n);
      // At half size or less only even numbers are written, to keep them from running together;
      // the lines are still drawn for each unit.
      if (zoom > 0.5L || n % 2 == 0)
        p.drawText(1, y + p.fontMetrics().height() / 4, QString::number(n));
      p.drawLine(25 - 10, y, 25, y);
      for (int t = 1; t <= 9; ++t) {
        // Marks end at the right edge, x = 25: 10 long for a whole unit, 8 for the half and 6 for
        // the other tenths.
        const int len = t == 5 ? 8 : 6;
        const int ty = yOf(n + t / 10.0L);
        p.drawLine(25 - len, ty, 25, ty);
      }
    }
    if (band_.SideBarGuide() >= 0)
      p.drawLine(0, band_.SideBarGuide(), width(), band_.SideBarGuide());
  }

 private:
  TBlockViewer& band_;
};

}  // namespace

// ----- Focus control ------------------------------------------------------------------

TFocusControl::TFocusControl(TBlockViewer& band, QWidget* parent)
    : QLineEdit(parent), band_(band) {}

bool TFocusControl::event(QEvent* event) {
  // The control holds no text of its own to undo: the undo and redo keys go
  // to the window's shortcuts (the design view's undo and redo) instead of
  // being kept by the line edit.
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
      event->ignore();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TFocusControl::keyPressEvent(QKeyEvent* event) {
  // Starts as true so that a handler failing before it answers counts as having used the key, and
  // the line edit does not act on it as well.
  bool used = true;
  ShowingErrors([&] { used = band_.Form().BandKeyDown(band_, event->key(), event->modifiers()); });
  if (!used) QLineEdit::keyPressEvent(event);
}

void TFocusControl::keyReleaseEvent(QKeyEvent* event) {
  bool used = true;
  ShowingErrors([&] { used = band_.Form().BandKeyUp(band_, event->key(), event->modifiers()); });
  if (!used) QLineEdit::keyReleaseEvent(event);
}

void TFocusControl::focusInEvent(QFocusEvent* event) {
  // The base class goes first; the title is then refreshed because its bold face follows the
  // focus.
  QLineEdit::focusInEvent(event);
  band_.UpdateTitleColor();
}

void TFocusControl::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  band_.UpdateTitleColor();
}

// ----- Band ----------------------------------------------------------------------------

TBlockViewer::TBlockViewer(TReportBlock& block, QTreeWidgetItem* node, TDesignViewerForm& form)
    : block_(&block), name_(block.Name()), node_(node), form_(form) {
  // The panel and the splitter are siblings in this container, so neither deletes the other and
  // the destructor deletes both.
  QWidget* container = form.pnViewerContainer;
  panel_ = new TBandPanel(*this, container);
  panel_->setFrameShape(QFrame::NoFrame);
  panel_->setMouseTracking(true);
  focus_ = new TFocusControl(*this, panel_);
  // Placed above the panel's visible area: it can hold the keyboard focus for the band without
  // being seen.
  focus_->setGeometry(0, -100, 20, 20);
  close_ = new QToolButton(panel_);
  close_->setText("X");
  QFont bold = close_->font();
  bold.setBold(true);
  close_->setFont(bold);
  close_->setGeometry(0, 0, 18, 25);
  close_->setCursor(Qt::ArrowCursor);
  // The lambda keeps `this`, which is sound because the button is a child of the panel and dies
  // with it in the destructor.
  QObject::connect(close_, &QToolButton::clicked, [this] {
    Show(false);
    // A hidden block should not stay selected, so the selection moves to the document.
    if (form_.NodeOf(block_) && form_.NodeOf(block_)->isSelected()) form_.SelectDocument();
  });
  // Other kinds have no side bar and sideBar_ stays null, so its users test it first.
  if (IsFixedBlock(block)) {
    sideBar_ = new TSideBar(*this, panel_);
    sideBar_->setGeometry(0, design::kTitleHeight, 25, 0);
  }
  surface_ = new TBandSurface(*this, panel_);
  surface_->move(design::kBandLeft, 0);
  title_ = new QLabel(panel_);
  title_->move(design::kBandLeft, 1);
  // The label lies over the surface; clicks on it pass through to the widget underneath.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  splitter_ = new TBandSplitter(*this, container);
  UpdateTitle();
  UpdateTitleColor();
}

TBlockViewer::~TBlockViewer() {
  // The handles go back to the form before the panel goes.
  for (QWidget* handle : form_.Handles)
    if (handle && handle->parentWidget() == panel_) {
      handle->hide();
      // Deleting the panel deletes its children, so a handle still inside would be destroyed with
      // it.
      handle->setParent(form_.pnViewerContainer);
    }
  delete splitter_;
  delete panel_;
}

// With a null block the last name is kept in name_, so the band can still be told by name. The
// drawing and the title are not refreshed here; that takes Invalidate and UpdateTitle.
void TBlockViewer::SetBlock(TReportBlock* block, QTreeWidgetItem* node) {
  block_ = block;
  node_ = node;
  if (block) name_ = block->Name();
}

// Only marks the drawing stale and asks for a paint; the rendering waits for PaintSurface, so
// several calls in a row cost one rendering.
void TBlockViewer::Invalidate() {
  drawingValid_ = false;
  surface_->update();
  if (sideBar_) sideBar_->update();
}

// Tests the panel's own hidden state: isVisible() would also be false while a parent window is
// hidden.
bool TBlockViewer::IsShown() const { return !panel_->isHidden(); }

// Changes visibility and tree icons but moves nothing; Show adds the new placement of the bands.
void TBlockViewer::SetShown(bool shown) {
  panel_->setVisible(shown);
  splitter_->setVisible(shown);
  if (!node_) return;
  node_->setData(0, Qt::UserRole + 1, shown ? 2 : 1);  // image 2 shown, 1 collapsed
  // The child nodes use other image numbers: 4 when shown, 3 when collapsed.
  for (int i = 0; i < node_->childCount(); ++i)
    node_->child(i)->setData(0, Qt::UserRole + 1, shown ? 4 : 3);
}

void TBlockViewer::Show(bool shown) {
  if (IsShown() == shown) return;
  SetShown(shown);
  form_.PlaceBlockViewers();
}

std::int32_t TBlockViewer::RequiredHeight() const {
  return design::RequiredBandHeight(block_ ? block_->GetPHeight() : 0, form_.ZoomFactor());
}

// A dragged height below the required one is overruled but not lost: with 90 dragged and 120
// required the panel gets 120, and 90 counts again once the block needs less.
std::int32_t TBlockViewer::PanelHeight() const { return std::max(RequiredHeight(), userHeight_); }

// A negative value means no guide, as the bar draws one from 0 up. Equal values return early to
// spare repaints while the mouse moves.
void TBlockViewer::SetSideBarGuide(int y) {
  if (y == sideBarGuide_) return;
  sideBarGuide_ = y;
  if (sideBar_) sideBar_->update();
}

void TBlockViewer::PanelResized() {
  // Resizing here can bring control back into this method; the second time the height suffices,
  // which ends the recursion.
  if (panel_->height() < RequiredHeight()) {
    const QSignalBlocker blocker(panel_);
    panel_->resize(panel_->width(), RequiredHeight());
  }
  // The surface follows the panel's height alone; its width is left as it is.
  surface_->resize(surface_->width(), panel_->height());
  if (sideBar_)
    sideBar_->setGeometry(0, design::kTitleHeight, 25, panel_->height() - design::kTitleHeight);
}

void TBlockViewer::FocusSurface() {
  // Lets pending events finish first, so a panel just shown counts as visible in the test below.
  // Other handlers may run inside this call, and callers must expect that.
  QApplication::processEvents();
  if (focus_->isEnabled() && panel_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
}

void TBlockViewer::UpdateTitle() {
  if (!block_) return;
  std::string text = block_->Name() + "  (" + block_->GetDescription() + ")";
  title_->setText(QString::fromStdString(text));
  title_->adjustSize();
}

void TBlockViewer::UpdateTitleColor() {
  // Colour and weight tell two things apart: red means the block is selected, bold that this band
  // has the keyboard focus.
  const bool selected = block_ && form_.Selection().SelectedBlock() == block_;
  QPalette palette = title_->palette();
  palette.setColor(QPalette::WindowText, selected
                                             ? QColor(Qt::red)
                                             : QApplication::palette().color(QPalette::WindowText));
  title_->setPalette(palette);
  QFont font = title_->font();
  font.setBold(focus_->hasFocus());
  title_->setFont(font);
  title_->adjustSize();
}

// A field lying outside its block gets image 14 on its tree node, others 0. Elements that are not
// fields, or have no node, are skipped. PaintSurface calls this after rendering, when the
// positions are up to date.
void TBlockViewer::UpdateFieldIcons() {
  if (!block_) return;
  for (int i = 0; i < block_->FieldCount(); ++i) {
    TReportField* field = block_->Fields(i).AsField();
    QTreeWidgetItem* node = field ? form_.NodeOf(field) : nullptr;
    if (node) node->setData(0, Qt::UserRole + 2, field->OutsideOfBlock() ? 14 : 0);
  }
}

// Later tests override earlier ones: the default gives way to the mouse mode, and in move mode an
// anchoring target overrides what the field allows.
void TBlockViewer::UpdateCursor() {
  const TMouseMode mode = form_.MouseMode();
  int cursor = 5;                                                   // QYRETOUCH
  if (mode == mmInsertField || mode == mmInsertArray) cursor = 11;  // QYNEWFIELD
  if (mode == mmMove) {
    cursor = 12;  // QYNOMOVE
    // In translation mode, or for a field that belongs to the model, the no-move cursor stays.
    if (TReportField* f = form_.Selection().AnchorField();
        f && !form_.InTranslationMode() && !f->BelongsToModel()) {
      const bool anchored = f->PosMode == pmAnchored;
      const bool h = f->CanMoveHorizontally() || anchored;
      const bool v = f->CanMoveVertically() || anchored;
      // Both directions give 10, horizontal alone 8, vertical alone 9, neither 12. An anchored
      // field counts as movable both ways, so it gets 10.
      cursor = h && v ? 10 : h ? 8 : v ? 9 : 12;
    }
    if (form_.Anchoring().Target()) cursor = 13 + form_.Anchoring().Side();
  }
  const QCursor shape = TPreviewForm::SuiteCursor(cursor);
  panel_->setCursor(shape);
  surface_->setCursor(shape);
}

// Needs a block, which PaintSurface has checked before it calls. It does not set drawingValid_:
// the caller does so once this has returned without an error.
void TBlockViewer::RenderDrawing() {
  TDesignOptions options = DesignBit(dsPosition) | DesignBit(dsLook);
  if (form_.InConstantValuesMode()) options |= DesignBit(dsConstValues);
  if (form_.InTranslationMode()) options |= DesignBit(dsTranslation);
  drawing_ = design::RenderBlock(form_.Report().Device(), *block_, options, &form_.ChartSample);
  const long double zoom = form_.ZoomFactor();
  // An empty block still gets one pixel, because a QImage of zero size has no memory for cairo to
  // draw into.
  const int w = std::max(1, form_.Zoomed(drawing_.Width));
  const int h = std::max(1, form_.Zoomed(drawing_.Height));
  // This format has the memory layout of cairo's ARGB32, so cairo can draw straight into the image
  // without a conversion.
  image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::transparent);
  // The cairo surface borrows the image's memory, so image_ must not be replaced or resized until
  // the surface is destroyed below.
  cairo_surface_t* cs = cairo_image_surface_create_for_data(image_.bits(), CAIRO_FORMAT_ARGB32, w,
                                                            h, int(image_.bytesPerLine()));
  cairo_t* cr = cairo_create(cs);
  page::RenderPage(drawing_, cr, double(zoom));
  cairo_destroy(cr);
  cairo_surface_destroy(cs);
  // Rendering can change the block's height, so the panel grows if it has become too low; it is
  // not shrunk here.
  if (panel_->height() < RequiredHeight()) panel_->resize(panel_->width(), RequiredHeight());
}

void TBlockViewer::PaintSurface(QWidget& surface) {
  const QColor ground = QtColor(form_.BandColor());
  // While events are off or the block is gone, the band shows plain ground and the block is not
  // touched.
  if (!form_.Cycle().EventsEnabled() || !block_) {
    QPainter p(&surface);
    p.fillRect(surface.rect(), ground);
    return;
  }
  // A paint of this surface while its drawing is being made (the drawing
  // let the events in): it is painted again once the drawing is done.
  if (painting_) {
    repaintPending_ = true;
    return;
  }
  // The drawings are made before the painter opens: nothing they do may
  // end the window's paint under an active painter.
  {
    painting_ = true;
    // Clears the flag also when rendering throws; left set, it would make each later paint return
    // without drawing.
    struct Painting {
      bool& on;
      ~Painting() { on = false; }
    } painting{painting_};
    TBlockViewer* detail = form_.DetailBand();
    if (detail && detail != this && !detail->DrawingValid() && detail->Block()) {
      // The Detail block's layout feeds the other blocks.
      detail->RenderDrawing();
      detail->drawingValid_ = true;
    }
    if (!drawingValid_) {
      RenderDrawing();
      UpdateFieldIcons();
      // Reached only when rendering succeeded, so after an error the next paint tries again.
      drawingValid_ = true;
    }
  }
  QPainter p(&surface);
  p.fillRect(surface.rect(), ground);
  if (form_.InTranslationMode())
    p.fillRect(surface.rect(), QBrush(QColor(150, 150, 150), Qt::DiagCrossPattern));
  // The image starts below the title strip; the marks drawn further down add the same offset to
  // their y.
  p.drawImage(0, design::kTitleHeight, image_);
  // The other selected fields: four squares inside their corners.
  const auto& selected = form_.Selection().Elements();
  // Starts at 1 because the first selected element gets no squares. Fields of other blocks are
  // left to their own bands.
  for (std::size_t i = 1; i < selected.size(); ++i) {
    TReportField* f = selected[i]->AsField();
    if (!f || &f->Block() != block_) continue;
    const int x = form_.Zoomed(f->CanvasPX()), y = form_.Zoomed(f->PY()) + design::kTitleHeight;
    // Squares are 5 wide and keep one pixel from the edge: a field at x = 10, 40 wide, has r = 50
    // and squares over 11 to 15 and 44 to 48.
    const int r = x + form_.Zoomed(f->GetPWidth()), b = y + form_.Zoomed(f->GetPHeight());
    for (QPoint c :
         {QPoint(x + 1, y + 1), QPoint(r - 6, y + 1), QPoint(r - 6, b - 6), QPoint(x + 1, b - 6)})
      p.fillRect(QRect(c, QSize(5, 5)), Qt::black);
  }
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  for (const QRect& r : form_.Feedback(*this)) p.drawRect(r);
  ++paints_;
  // The flag is cleared as it is read, so paints put off during the rendering lead to one more
  // paint, not to an endless series.
  if (std::exchange(repaintPending_, false)) surface.update();
}

}  // namespace qy
