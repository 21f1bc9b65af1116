/*
 * Builds a QDrag whose picture is the dragged control itself, painted when the drag is made. The
 * constructor fixes the hot spot, NewDrag paints the picture and attaches data under a MIME type
 * of its own, and a drop recognises the drag by that type, not by its content. Apart from the drag
 * object, a dynamic property on each marked widget records whether it displays drag images.
 */
#include "lib/gui/drag_image.h"

#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPalette>

#include "lib/gui/control_routines.h"

namespace qy {

namespace {

constexpr const char* kDisplayDragImageProperty = "qyDisplayDragImage";
constexpr const char* kDragImageMimeType = "application/x-lumidesk-drag-image";

// The picture with every pixel of the given colour made transparent.
QImage WithTransparentColour(QImage image, QRgb transparent) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  // Alpha is masked off here and in the comparison, so 0xFFF0F0F0 and 0x00F0F0F0 count as the same
  // colour.
  transparent &= RGB_MASK;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & RGB_MASK) == transparent) line[x] = 0;
  }
  return image;
}

}  // namespace

void EnableDragImage(QWidget* control) {
  if (!control) return;
  control->setProperty(kDisplayDragImageProperty, true);
  // findChildren reaches nested widgets too, but those added to the control later carry no mark.
  for (QWidget* child : control->findChildren<QWidget*>())
    child->setProperty(kDisplayDragImageProperty, true);
}

bool DisplaysDragImage(const QWidget* control) {
  return control && control->property(kDisplayDragImageProperty).toBool();
}

TDragImageObject::TDragImageObject(QWidget* control) : control_(control) {
  if (control) hotSpot_ = control->mapFromGlobal(GetMousePos());
}

const QPixmap& TDragImageObject::GetDragImages() {
  image_ = QPixmap();
  if (!control_) return image_;
  const QPixmap painted = control_->grab(QRect(QPoint(0, 0), control_->size()));
  const QRgb buttonFace = control_->palette().color(QPalette::Button).rgb();
  image_ = QPixmap::fromImage(WithTransparentColour(painted.toImage(), buttonFace));
  return image_;
}

QDrag* TDragImageObject::NewDrag() {
  auto* drag = new QDrag(control_.data());
  auto* data = new QMimeData;
  data->setData(kDragImageMimeType, QByteArray());
  drag->setMimeData(data);
  drag->setPixmap(GetDragImages());
  drag->setHotSpot(hotSpot_);
  return drag;
}

bool TDragImageObject::IsDragImageDrag(const QMimeData* data) {
  return data && data->hasFormat(kDragImageMimeType);
}

}  // namespace qy
