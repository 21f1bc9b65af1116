/*
 * Computes window places on the whole frame, title bar and borders included, and converts to the
 * client size when applying them. PlaceAboveOwner and KeepInsideScreen share one path:
 * ScreenAreaOf gives the usable area, FrameMarginsOf the frame's thickness, PlaceInScreen picks
 * the rectangle and SetFrame applies it. DialogOwner and StayAboveOwner stand apart: they settle
 * which window a dialog belongs to and whether it floats with it.
 */
#include "lib/gui/window_place.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qy {

// On a 1920 by 1080 screen at (0, 0), a frame of 800 by 600 over an owner of 400 by 300 at (1500,
// 100) is centred at (1300, -50), then clamped to (1120, 0). Cutting the size to the screen first
// keeps the upper clamp limit from falling below the lower one.
QRect PlaceInScreen(const QRect& owner, const QRect& screen, const QSize& frame) {
  const int width = std::min(frame.width(), screen.width());
  const int height = std::min(frame.height(), screen.height());
  const QRect over = owner.isEmpty() ? screen : owner;
  const int left = over.left() + (over.width() - width) / 2;
  const int top = over.top() + (over.height() - height) / 2;
  return {std::clamp(left, screen.left(), screen.left() + screen.width() - width),
          std::clamp(top, screen.top(), screen.top() + screen.height() - height), width, height};
}

QRect ScreenAreaOf(const QWidget* owner, const QWidget* window) {
  const QScreen* screen = owner ? owner->window()->screen() : nullptr;
  if (!screen && window) screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameMarginsOf(const QWidget& window, const QWidget* owner) {
  const auto margins = [](const QWidget& w) {
    const QRect frame = w.frameGeometry(), client = w.geometry();
    return QMargins(client.x() - frame.x(), client.y() - frame.y(),
                    frame.x() + frame.width() - client.x() - client.width(),
                    frame.y() + frame.height() - client.y() - client.height());
  };
  // Qt knows a frame once the window has been on screen.
  if (window.isVisible()) return margins(window);
  if (owner && owner->window()->isVisible()) return margins(*owner->window());
  return {};
}

namespace {

QSize Grown(const QSize& size, const QMargins& m) {
  return {size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom()};
}

// Gives the window's frame the place `frame`, its client what is inside.
void SetFrame(QWidget& window, const QRect& frame, const QMargins& m) {
  // In Qt resize() takes the client size but move() takes the frame's corner, so the margins come
  // off the size alone.
  window.resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
  window.move(frame.topLeft());
}

}  // namespace

void PlaceAboveOwner(QWidget& window, const QWidget* owner) {
  const QWidget* over = owner ? owner->window() : nullptr;
  const QRect area = ScreenAreaOf(over, &window);
  const QMargins frame = FrameMarginsOf(window, over);
  QSize size = window.sizeHint();
  // A size set explicitly counts only where it exceeds the hint. The maximum is applied last and
  // so wins over the minimum.
  if (window.testAttribute(Qt::WA_Resized)) size = size.expandedTo(window.size());
  size = size.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
  const QRect ownerFrame = over && over->isVisible() ? over->frameGeometry() : QRect();
  SetFrame(window, PlaceInScreen(ownerFrame, area, Grown(size, frame)), frame);
}

void KeepInsideScreen(QWidget& window) {
  const QRect area = ScreenAreaOf(nullptr, &window);
  const QMargins frame = FrameMarginsOf(window, window.parentWidget());
  const QRect now(window.frameGeometry().topLeft(), Grown(window.size(), frame));
  if (area.contains(now)) return;
  // Passing the window's own frame as the owner makes the centring change nothing while the size
  // fits, so only the clamp moves it.
  SetFrame(window, PlaceInScreen(now, area, now.size()), frame);
}

namespace {
bool StaysOnTop(const QWidget& window) {
  return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}
}  // namespace

QWidget* DialogOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && StaysOnTop(*window)) return window;
  return nullptr;
}

void StayAboveOwner(QWidget& dialog, const QWidget* owner) {
  // Changing this flag hides a window that is already showing, so call this before the dialog is
  // shown.
  if (owner && StaysOnTop(*owner->window())) dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace qy
