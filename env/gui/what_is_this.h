// The environment's what-is-this help mode on the program's windows. A
// control carries its help context as the integer property "helpContext".
// Once the mode is started, the next left click in the program clears it
// and, when it lands on a form, panel, group box, tab page, scroll box or
// tool bar, shows the help of what was clicked; the click itself goes on as
// usual.
#pragma once

class QWidget;

namespace qy {

void SetHelpContext(QWidget* control, int context);
int HelpContextOf(const QWidget* control);

// Closes any balloon, gives `control` (when there is one) the help cursor
// and sets the environment's WhatIsThisMode.
void StartWhatIsThisMode(QWidget* control);

// The help of a control: a control without a positive help context passes
// the click to its parent. A control whose window has another help context
// gets a help balloon beside it (its left and top plus one pixel, in its
// parent) for its own context, with the window's as the link to more help;
// otherwise (a window, or a control sharing its window's context) the help
// page of the context opens 100 ms later.
void WhatIsThisClick(QWidget* control);

// A form's context help: its help context, and the title bar's help button
// (or Shift+F1, for window managers that show no such button) starting the
// what-is-this mode in place of Qt's own.
void InstallContextHelp(QWidget* form, int context);

}  // namespace qy
