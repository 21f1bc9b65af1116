// Drags that carry a picture of the dragged control, as the query editor's
// table panels do: the picture follows the cursor, held where the mouse
// took hold of the control. Interface thread only.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QDrag;
class QMimeData;

namespace qy {

// Marks the control and every widget inside it as showing drag images while
// a drag passes over them. Qt draws a drag's picture over every window, so
// the mark only records the form's choice (DisplaysDragImage).
void EnableDragImage(QWidget* control);
bool DisplaysDragImage(const QWidget* control);

class TDragImageObject {
 public:
  // A drag of the control; records where the mouse is, in the control's own
  // coordinates (the hot spot, which the drop reads to place the control).
  explicit TDragImageObject(QWidget* control);

  QWidget* Control() const { return control_; }
  QPoint HotSpot() const { return hotSpot_; }

  // Paints the control into a picture of its width and height; pixels of the
  // button-face colour are transparent. Empty when the control has gone.
  const QPixmap& GetDragImages();

  // A drag with the picture and hot spot, whose data marks it as a drag of
  // this kind (IsDragImageDrag); the caller runs it with QDrag::exec.
  QDrag* NewDrag();
  static bool IsDragImageDrag(const QMimeData* data);

 private:
  QPointer<QWidget> control_;
  QPoint hotSpot_;
  QPixmap image_;
};

}  // namespace qy
