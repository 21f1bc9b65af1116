// Where the suite's windows open: inside the screen their owner is on (its
// available geometry, without the desktop's panels), at a size that fits
// their content, dialogs centred above their owner.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace qy {

// The frame of a window whose frame is `frame` large: centred over `owner`
// (the owner's frame; an empty one centres it on the screen), then moved
// inside `screen`; where the window is larger than the screen it takes the
// screen's width or height.
QRect PlaceInScreen(const QRect& owner, const QRect& screen, const QSize& frame);

// The area a window opens in: the available geometry of the screen of
// `owner`, else of `window`, else of the primary screen.
QRect ScreenAreaOf(const QWidget* owner, const QWidget* window = nullptr);

// The window manager's frame around a top-level window: its own once it has
// been shown, before that the frame of its owner's window (the same manager
// draws both), none without either.
QMargins FrameMarginsOf(const QWidget& window, const QWidget* owner = nullptr);

// For a top-level window about to be shown: at least the size its content
// asks for (its size hint, or the size it was given when larger), no larger
// than its screen, centred over its owner's window (none: the screen), all
// of its frame inside the owner's screen.
void PlaceAboveOwner(QWidget& window, const QWidget* owner);

// A window that grew or was moved past its screen's edges goes back inside,
// smaller where it is larger than the screen; its size is kept otherwise.
void KeepInsideScreen(QWidget& window);

// The window a box opened now belongs to: the active modal dialog, else the
// active window, else a visible window of the program that stays on top of
// the others (a box under it would look like a frozen program); none else.
QWidget* DialogOwner();

// A dialog of an owner that stays on top of other windows stays on top too,
// so that the window manager keeps it above its owner.
void StayAboveOwner(QWidget& dialog, const QWidget* owner);

}  // namespace qy
