#include "lib/gui/controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

// Owns a button's click handler; a child of the button, so it goes with it,
// and the context of the connection, so replacing it disconnects the old one.
class ClickHandlerHolder : public QObject {
 public:
  ClickHandlerHolder(QAbstractButton* button, TNotifyEvent handler)
      : QObject(button), handler_(std::move(handler)) {
    connect(button, &QAbstractButton::clicked, this, [this, button] { Run(button); });
  }
  // Runs a copy: a handler may give the button another handler, which
  // deletes this holder while the handler still runs.
  void Run(QObject* sender) const {
    const TNotifyEvent handler = handler_;
    handler(sender);
  }

 private:
  TNotifyEvent handler_;
};

ClickHandlerHolder* HolderOf(const QAbstractButton* button) {
  for (QObject* child : button->children())
    if (auto* holder = dynamic_cast<ClickHandlerHolder*>(child)) return holder;
  return nullptr;
}

// Sets the state the program wants even where Qt's exclusive groups refuse
// to uncheck their checked button (a radio button may be unchecked from code,
// leaving none checked). Signals are left to the caller.
void ForceChecked(QAbstractButton* button, bool checked) {
  if (button->isChecked() == checked) return;
  if (checked) {
    button->setChecked(true);
    return;
  }
  QButtonGroup* group = button->group();
  const bool groupExclusive = group && group->exclusive();
  const bool autoExclusive = button->autoExclusive();
  if (groupExclusive) group->setExclusive(false);
  if (autoExclusive) button->setAutoExclusive(false);
  button->setChecked(false);
  if (autoExclusive) button->setAutoExclusive(true);
  if (groupExclusive) group->setExclusive(true);
}

}  // namespace

void SetOnClick(QAbstractButton* button, TNotifyEvent handler) {
  delete HolderOf(button);
  if (handler) new ClickHandlerHolder(button, std::move(handler));
}

void CallOnClick(QAbstractButton* button) {
  if (const auto* holder = HolderOf(button)) holder->Run(nullptr);
}

void CheckRadioButtonWithoutEvent(QRadioButton* button, bool checked) {
  const QSignalBlocker blocker(button);
  ForceChecked(button, checked);
}

void CheckRadioButtons(const std::vector<QRadioButton*>& buttons, int index) {
  // Checking one button of an exclusive set unchecks another, which signals
  // too: every button stays quiet until all are set.
  std::vector<std::optional<QSignalBlocker>> blockers(buttons.size());
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]) blockers[i].emplace(buttons[i]);
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]) ForceChecked(buttons[i], static_cast<int>(i) == index);
}

void CheckRadioButtonsWithEvent(const std::vector<QRadioButton*>& buttons, int index) {
  CheckRadioButtons(buttons, index);
  for (QRadioButton* button : buttons)
    if (button && button->isChecked()) CallOnClick(button);
}

int RadioButtonIndex(const std::vector<QRadioButton*>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i] && buttons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

int TagOf(const QObject* object) { return object->property(kTagProperty).toInt(); }

void CheckToolButton(QToolButton* button, bool down, bool fire, QAction* menuItem) {
  const int previousTag = TagOf(button);
  button->setCheckable(true);
  button->setChecked(down);
  // An exclusive group keeps its down button down: the tag follows what the
  // screen shows.
  const bool isDown = button->isChecked();
  button->setProperty(kTagProperty, isDown ? 1 : 0);
  UI().ProcessPendingMessages();
  if (fire && (isDown ? 1 : 0) != previousTag) CallOnClick(button);
  if (isDown && (button->group() || button->autoExclusive()) && button->parentWidget()) {
    // The buttons the group released read 0 again.
    for (auto* other :
         button->parentWidget()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      other->setProperty(kTagProperty, other->isChecked() ? 1 : 0);
  }
  if (menuItem) {
    menuItem->setCheckable(true);
    menuItem->setChecked(isDown);
  }
}

void DoOnCheckButtonClick(QObject* sender, QAction* menuItem) {
  UI().ProcessPendingMessages();
  if (auto* button = qobject_cast<QToolButton*>(sender))
    CheckToolButton(button, TagOf(button) != 1, false, menuItem);
}

void EnableAllControls(QWidget* container, bool enabled) {
  container->setEnabled(enabled);
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Windows of their own (dialogs the form owns) are not inside it.
    if (child->isWindow() || qobject_cast<QLabel*>(child)) continue;
    EnableAllControls(child, enabled);
  }
}

bool ApplicationTerminated() {
  return !QCoreApplication::instance() || QCoreApplication::closingDown() ||
         ApplicationTitle().empty();
}

}  // namespace qy
