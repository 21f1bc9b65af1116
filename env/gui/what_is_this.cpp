#include "env/gui/what_is_this.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>
#include <QWidget>

#include "env/environment.h"
#include "lib/gui/bubble_form.h"
#include "lib/process_state.h"

namespace qy {

namespace {

constexpr const char* kHelpContext = "helpContext";
constexpr int kHelpDelayMs = 100;
constexpr const char* kHookName = "WhatIsThisHook";

// The windows a click in the mode is taken on: the containers, not the
// controls inside them.
bool TakesWhatIsThisClick(const QWidget* widget) {
  if (widget->isWindow()) return true;
  if (qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QScrollArea*>(widget) ||
      qobject_cast<const QToolBar*>(widget))
    return true;
  // Panels and tab pages are plain widgets or frames.
  const char* kind = widget->metaObject()->className();
  return qstrcmp(kind, "QWidget") == 0 || qstrcmp(kind, "QFrame") == 0;
}

// The mouse hook's place: an application event filter, made once; the
// application object holds it.
class TWhatIsThisHook : public QObject {
 public:
  static TWhatIsThisHook& Get() {
    // Only this class names a child of the application so.
    auto* hook = static_cast<TWhatIsThisHook*>(
        qApp->findChild<QObject*>(kHookName, Qt::FindDirectChildrenOnly));
    if (!hook) {
      hook = new TWhatIsThisHook(qApp);
      hook->setObjectName(kHookName);
      qApp->installEventFilter(hook);
    }
    return *hook;
  }

  void Start(QWidget* control) {
    RestoreCursor();
    cursorControl_ = control;
    if (control) control->setCursor(Qt::WhatsThisCursor);
  }

  void OpenLater(int context) {
    timer_.stop();
    topic_ = context;
    timer_.start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !Process().Env ||
        !Environment().WhatIsThisMode)
      return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (mouse->button() != Qt::LeftButton || !widget) return false;
    Environment().WhatIsThisMode = false;
    RestoreCursor();
    if (TakesWhatIsThisClick(widget)) WhatIsThisClick(widget);
    return false;  // the click goes on
  }

 private:
  explicit TWhatIsThisHook(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kHelpDelayMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (Process().Env) Environment().Help.ShowHelpContext(topic_);
    });
  }
  void RestoreCursor() {
    if (cursorControl_) cursorControl_->unsetCursor();
    cursorControl_ = nullptr;
  }

  QPointer<QWidget> cursorControl_;
  QTimer timer_;
  int topic_ = 0;
};

// Takes the title bar's help button and Shift+F1 for the environment's mode.
class TContextHelpFilter : public QObject {
 public:
  explicit TContextHelpFilter(QWidget* form) : QObject(form), form_(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every window hears of the mode: the active one takes it.
    if (watched == form_ && event->type() == QEvent::EnterWhatsThisMode &&
        (form_->isActiveWindow() || !QApplication::activeWindow())) {
      // Qt's own mode would take the next click: leave it once it is set up.
      QTimer::singleShot(0, [] {
        if (QWhatsThis::inWhatsThisMode()) QWhatsThis::leaveWhatsThisMode();
      });
      StartWhatIsThisMode(form_);
    }
    return false;
  }

 private:
  QWidget* form_;
};

}  // namespace

void SetHelpContext(QWidget* control, int context) { control->setProperty(kHelpContext, context); }

int HelpContextOf(const QWidget* control) {
  return control ? control->property(kHelpContext).toInt() : 0;
}

void StartWhatIsThisMode(QWidget* control) {
  CloseBubble();
  TWhatIsThisHook::Get().Start(control);
  if (Process().Env) Environment().WhatIsThisMode = true;
}

void WhatIsThisClick(QWidget* control) {
  for (QWidget* c = control; c; c = c->parentWidget()) {
    const int context = HelpContextOf(c);
    if (context <= 0) continue;
    const int owner = HelpContextOf(c->window());
    if (!c->isWindow() && owner != context && Process().Env) {
      DisplayHelpBubble(c->parentWidget(), c->x() + 1, c->y() + 1, context, owner,
                        Environment().Help);
    } else {
      TWhatIsThisHook::Get().OpenLater(context);
    }
    return;
  }
}

void InstallContextHelp(QWidget* form, int context) {
  SetHelpContext(form, context);
  form->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  form->installEventFilter(new TContextHelpFilter(form));
  auto* key = new QShortcut(QKeySequence::WhatsThis, form);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, form, [form] { StartWhatIsThisMode(form); });
}

}  // namespace qy
