#include "lib/gui/control_routines.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include "lib/messages.h"

namespace qy {

namespace {

// The lock depth lives on the control itself, so it goes with the control
// and two forms never share it.
constexpr const char* kUpdateLockProperty = "qyUpdateLock";

void SetUpdateLockDepth(QWidget* control, int depth) {
  control->setProperty(kUpdateLockProperty, depth > 0 ? QVariant(depth) : QVariant());
}

// The object that carries the clipboard commands of a control: the control
// itself for editors, the inner line edit of combo and spin boxes.
QObject* ClipboardTargetOf(QWidget* control) {
  if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->lineEdit();
  if (qobject_cast<QAbstractSpinBox*>(control)) return control->findChild<QLineEdit*>();
  return control;
}

void RunClipboardCommand(QWidget* control, const char* command) {
  if (!control) return;
  QObject* target = ClipboardTargetOf(control);
  if (!target) return;
  const QMetaObject* meta = target->metaObject();
  if (meta->indexOfMethod(QMetaObject::normalizedSignature(QByteArray(command) + "()")) < 0) return;
  QMetaObject::invokeMethod(target, command, Qt::DirectConnection);
}

}  // namespace

int UpdateLockDepth(const QWidget* control) {
  return control ? control->property(kUpdateLockProperty).toInt() : 0;
}

void BeginUpdateControl(QWidget* control) {
  if (!control) return;
  const int depth = UpdateLockDepth(control);
  if (depth == 0) control->setUpdatesEnabled(false);
  SetUpdateLockDepth(control, depth + 1);
}

void EndUpdateControl(QWidget* control, bool refresh) {
  if (!control) return;
  const int depth = UpdateLockDepth(control);
  if (depth > 1) {
    SetUpdateLockDepth(control, depth - 1);
    return;
  }
  SetUpdateLockDepth(control, 0);
  control->setUpdatesEnabled(true);
  if (refresh) control->repaint();
}

void CopyControlToClipboard(QWidget* control) { RunClipboardCommand(control, "copy"); }
void CutControlToClipboard(QWidget* control) { RunClipboardCommand(control, "cut"); }
void PasteControlFromClipboard(QWidget* control) { RunClipboardCommand(control, "paste"); }

QPoint GetMousePos() {
  if (!QGuiApplication::primaryScreen()) RaiseError(Msg::InternalError, "GetMousePos");
  return QCursor::pos();
}

}  // namespace qy
