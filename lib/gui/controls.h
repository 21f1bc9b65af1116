// Small routines for radio buttons, check-style tool buttons and containers
// of controls, shared by every form of the suite. Interface thread only.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QRadioButton;
class QToolButton;
class QWidget;

namespace qy {

// A click handler; `sender` is the button clicked, or nullptr when code runs
// the handler itself (CheckToolButton, CheckRadioButtonsWithEvent), so that a
// handler can tell a click from a state set by program.
using TNotifyEvent = std::function<void(QObject* sender)>;

// Gives the button its click handler (replacing any previous one); an empty
// handler removes it.
void SetOnClick(QAbstractButton* button, TNotifyEvent handler);
// Runs the button's click handler with no sender; nothing when it has none.
void CallOnClick(QAbstractButton* button);

// Sets the checked state without any handler of the button running.
void CheckRadioButtonWithoutEvent(QRadioButton* button, bool checked);
// Checks the button at `index` and unchecks every other one (nullptr entries
// skipped; -1 unchecks them all), without any handler running.
void CheckRadioButtons(const std::vector<QRadioButton*>& buttons, int index);
// As CheckRadioButtons, then runs the click handler of the checked button.
void CheckRadioButtonsWithEvent(const std::vector<QRadioButton*>& buttons, int index);
// Index of the first checked button, -1 when none.
int RadioButtonIndex(const std::vector<QRadioButton*>& buttons);

// The integer property "tag" of a check-style tool button mirrors its state:
// 1 down (checked), 0 up.
inline constexpr const char* kTagProperty = "tag";
int TagOf(const QObject* object);

// Puts a check-style tool button down or up. With `fire`, its click handler
// runs (with no sender) when the state differs from its tag. A button of a
// group that goes down updates the tags of every tool button beside it; the
// menu item, when given, takes the button's state as its check mark.
void CheckToolButton(QToolButton* button, bool down, bool fire, QAction* menuItem);
// Shared start of the click handlers of check-style tool buttons: lets the
// screen catch up, then toggles the button from its tag.
void DoOnCheckButtonClick(QObject* sender, QAction* menuItem);

// Enables or disables the container and every control inside it, except
// labels and pictures (plain QLabels), which keep their own state.
void EnableAllControls(QWidget* container, bool enabled);

// True when the application is closing down or has no title.
bool ApplicationTerminated();

}  // namespace qy
