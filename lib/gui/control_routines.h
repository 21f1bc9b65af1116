// Routines that act on any control of a form: redraw locking, the clipboard
// commands of edit-like controls, and the mouse position. Interface thread
// only.
#pragma once

#include <QPoint>

class QWidget;

namespace qy {

// Stops the control (and its children) from redrawing while a form changes
// many things in it. Calls nest: redrawing resumes at the EndUpdateControl
// that matches the first BeginUpdateControl, so a routine that locks a
// control its caller has locked already does not unlock it early.
void BeginUpdateControl(QWidget* control);
// Resumes redrawing; with `refresh`, the control is repainted at once (when
// this call ends the outermost lock).
void EndUpdateControl(QWidget* control, bool refresh = false);
// Depth of the control's redraw lock (0 when it redraws).
int UpdateLockDepth(const QWidget* control);

// The clipboard commands of the control's selection, as the control itself
// handles them (line and text editors, editable combo boxes, spin boxes).
// Nothing for nullptr or a control that has no such command.
void CopyControlToClipboard(QWidget* control);
void CutControlToClipboard(QWidget* control);
void PasteControlFromClipboard(QWidget* control);

// The cursor position on the screen; message 2 when there is no screen.
QPoint GetMousePos();

}  // namespace qy
