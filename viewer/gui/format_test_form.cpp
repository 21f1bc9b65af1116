/*
 * Runs a display format through a sample value while the user edits it in another widget. A relay
 * object parented to that widget carries the owner's change handler; the test window marks the
 * relay as held, listens to the widget itself and re-evaluates on each change. GiveBack() undoes
 * this on close or destruction. One window is tracked at a time through gWindow, and TestFormat()
 * closes the former one before it makes the next.
 */
#include "viewer/gui/format_test_form.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "lib/dates.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/help.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "report/model/document.h"
#include "viewer/format_test.h"

namespace qy {

namespace {

// Sits on the control; the owner's handler runs unless a test window holds
// the control.
class TFormatChangeRelay : public QObject {
 public:
  using QObject::QObject;
  std::function<void()> OnChange;
  // While true, changes are dropped rather than queued; GiveBack() makes up for them with a single
  // call.
  bool Held = false;
  void Changed() {
    if (!Held && OnChange) OnChange();
  }
};

// The object name does the identifying: the class has no Q_OBJECT of its own, so the type given to
// findChild matches any QObject. No other direct child of the control may use this name.
TFormatChangeRelay* RelayOf(QWidget* control) {
  return control->findChild<TFormatChangeRelay*>("formatChangeRelay", Qt::FindDirectChildrenOnly);
}

// Connects `slot` to every change of the control's text.
QMetaObject::Connection OnTextChange(QWidget* control, QObject* context,
                                     std::function<void()> slot) {
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    return QObject::connect(edit, &QLineEdit::textChanged, context, slot);
  if (auto* combo = qobject_cast<QComboBox*>(control))
    return QObject::connect(combo, &QComboBox::currentTextChanged, context, slot);
  // QAbstractSpinBox has no text signal of its own, so its inner line edit is watched instead.
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
    if (auto* edit = spin->findChild<QLineEdit*>())
      return QObject::connect(edit, &QLineEdit::textChanged, context, slot);
  // An empty connection, which QObject::disconnect accepts without effect.
  return {};
}

// These are the kinds that OnTextChange() and ControlText() handle; a new kind has to be added in
// all three.
bool IsFormatControl(QWidget* control) {
  return qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
         qobject_cast<QAbstractSpinBox*>(control);
}

// Clears itself when the window is deleted, so it can't dangle after the user closes the window.
QPointer<TDlgFormatTestForm> gWindow;

}  // namespace

// The relay is made once per control and dies with it. A later call only replaces the handler, so
// a change never runs two handlers, and a hold by an open test window stays in force.
void ConnectFormatChange(QWidget* control, std::function<void()> handler) {
  TFormatChangeRelay* relay = RelayOf(control);
  if (!relay) {
    relay = new TFormatChangeRelay(control);
    relay->setObjectName("formatChangeRelay");
    OnTextChange(control, relay, [relay] { relay->Changed(); });
  }
  relay->OnChange = std::move(handler);
}

// The settings are copied, but the document is kept as a bare pointer: it may be null, and
// otherwise must outlive the window because each evaluation uses it.
TDlgFormatTestForm::TDlgFormatTestForm(QWidget* control, const TDocument* document,
                                       const TFormatSettings& fs)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      control_(control),
      document_(document),
      fs_(fs) {
  setObjectName("DlgFormatTestForm");
  setAttribute(Qt::WA_DeleteOnClose);
  SetTextNumber(this, Msg::FormatTestTitle);
  auto label = [this](const char* name, int text) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    SetTextNumber(l, text);
    return l;
  };
  laValue = label("laValue", Msg::FormatTestValue);
  laResult = label("laResult", Msg::FormatTestResult);
  eValue = new QLineEdit(this);
  eValue->setObjectName("eValue");
  eDateValue = new TQyPeriodEdit(this);
  eDateValue->setObjectName("eDateValue");
  eDateValue->SetPeriodicity(prNone);
  eDateValue->PeriodRules().AuthorizedChars = "0123456789/: -";
  chValue = new QCheckBox(this);
  chValue->setObjectName("chValue");
  SetTextNumber(chValue, Msg::FormatTestBoolean);
  chValue->hide();
  eResult = new QLineEdit(this);
  eResult->setObjectName("eResult");
  eResult->setReadOnly(true);
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  SetTextNumber(btClose, Msg::CloseButton);
  btClose->setDefault(true);
  btHelp = new QPushButton(this);
  btHelp->setObjectName("btHelp");
  SetTextNumber(btHelp, Msg::HelpButton);
  auto* grid = new QGridLayout(this);
  grid->addWidget(laValue, 0, 0);
  grid->addWidget(eValue, 0, 1);
  grid->addWidget(eDateValue, 0, 1);
  grid->addWidget(chValue, 0, 0, 1, 2);
  grid->addWidget(laResult, 1, 0);
  grid->addWidget(eResult, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btClose);
  buttons->addWidget(btHelp);
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(eValue, &QLineEdit::textChanged, this, [this](const QString& text) {
    value_ = text.toStdString();
    Evaluate();
  });
  connect(eDateValue, &QLineEdit::textChanged, this, [this](const QString& text) {
    value_ = text.toStdString();
    Evaluate();
  });
  // clicked comes from the user's action only, not from setChecked(), so setting the box in code
  // needs its own call to Evaluate().
  connect(chValue, &QCheckBox::clicked, this, [this] { Evaluate(); });
  connect(btClose, &QPushButton::clicked, this, &QWidget::close);
  connect(btHelp, &QPushButton::clicked, this, [] {
    THelp help;
    help.InitHelp();
    help.ShowHelpTopic("", "\u00a7Formats");
  });
  TranslateForm(this);
  resize(217, 99);
  // Taken before the user can edit through this window; GiveBack() compares with it to decide
  // whether the owner has anything to hear. A control without a relay can still be tested, but
  // nobody is told at the end.
  initialFormat_ = ControlText();
  if (TFormatChangeRelay* relay = RelayOf(control)) relay->Held = true;
  watch_ = OnTextChange(control, this, [this] { Evaluate(); });
}

// Covers a window deleted without a close event; after a normal close the call does nothing.
TDlgFormatTestForm::~TDlgFormatTestForm() { GiveBack(); }

std::string TDlgFormatTestForm::ControlText() const {
  if (!control_) return {};
  if (auto* edit = qobject_cast<QLineEdit*>(control_.data())) return edit->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(control_.data()))
    return combo->currentText().toStdString();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(control_.data()))
    return spin->text().toStdString();
  return {};
}

void TDlgFormatTestForm::SetDataType(TDataType type) {
  // Asking for the current type again keeps the value the user has typed.
  if (type == dataType_) return;
  dataType_ = type;
  eValue->setVisible(type == dtString || type == dtInteger || type == dtFloat);
  eDateValue->setVisible(type == dtDateTime);
  chValue->setVisible(type == dtBoolean);
  // The check box carries its own caption and spans both columns of the same grid row, so the
  // value label has to give way.
  laValue->setVisible(type != dtBoolean);
  if (type == dtDateTime) {
    eDateValue->setText(QString::fromStdString(DateTimeToStr(Now(), fs_)));
  } else if (type == dtBoolean) {
    chValue->setChecked(true);
  } else {
    eValue->setText(QString::fromStdString(formattest::SampleValue(type, initialFormat_, Now())));
  }
  // setText() signals nothing when the text is unchanged, so value_ is read here as well;
  // otherwise it could keep the text of the other edit after a change of type. For a boolean,
  // Evaluate() is also given the check box's state.
  value_ = (type == dtDateTime ? eDateValue : eValue)->text().toStdString();
}

void TDlgFormatTestForm::Evaluate() {
  std::string format = ControlText();
  if (document_) format = document_->RealFormat(format);
  std::optional<TColor> color;
  const std::optional<std::string> result =
      formattest::Evaluate(dataType_, format, value_, chValue->isChecked(), fs_, &color);
  // Starts from the window's own palette each time, so a colour set by an earlier format does not
  // linger when the new one has none.
  QPalette palette = this->palette();
  // The lowest byte is red and the third is blue: 0xFF8000 gives red 0, green 128, blue 255.
  if (color)
    palette.setColor(QPalette::Text, QColor(*color & 0xFF, (*color >> 8) & 0xFF, *color >> 16));
  eResult->setPalette(palette);
  eResult->setText(QString::fromStdString(result.value_or("")));
}

void TDlgFormatTestForm::PlaceUnderControl() {
  if (!control_) return;
  const QPoint corner = control_->mapToGlobal(QPoint(0, control_->height()));
  const QRect screen =
      (control_->screen() ? control_->screen() : QGuiApplication::primaryScreen())->geometry();
  const formattest::TPlace place =
      formattest::PlaceWindow(corner.x(), corner.y(), control_->height(), frameGeometry().width(),
                              frameGeometry().height(), screen.width(), screen.height());
  move(place.X, place.Y);
}

// The hold is released before Changed() is called, as a held relay would swallow it. Several edits
// from "0.0" to "0.00" reach the owner as one change, and edits that end at the starting text as
// none. The flag lets both the close event and the destructor call this.
void TDlgFormatTestForm::GiveBack() {
  if (givenBack_) return;
  givenBack_ = true;
  QObject::disconnect(watch_);
  if (!control_) return;
  TFormatChangeRelay* relay = RelayOf(control_);
  if (!relay) return;
  relay->Held = false;
  if (ControlText() != initialFormat_) relay->Changed();
}

void TDlgFormatTestForm::closeEvent(QCloseEvent* event) {
  GiveBack();
  QWidget::closeEvent(event);
}

void TestFormat(QWidget* control, TDataType type, const TDocument* document,
                const TFormatSettings& fs) {
  // Checked before the open window is closed, so a wrong control leaves that window as it was.
  if (!control || !IsFormatControl(control)) RaiseError(Msg::InternalError, "TestFormat");
  CloseTestFormat();
  auto* window = new TDlgFormatTestForm(control, document, fs);
  gWindow = window;
  window->PlaceUnderControl();
  window->SetDataType(type);
  // Needed even after SetDataType(): for a boolean no signal has run an evaluation yet.
  window->Evaluate();
  window->show();
  window->PlaceUnderControl();  // now that the frame is known
}

void CloseTestFormat() {
  if (TDlgFormatTestForm* window = gWindow.data()) {
    // close() runs GiveBack() at once, while WA_DeleteOnClose deletes the window later. The
    // pointer is therefore cleared by hand, and a new window may hold the same control straight
    // away: the old one's destructor finds its hold already given back.
    window->close();
    gWindow = nullptr;
  }
}

bool TestFormatActive() { return !gWindow.isNull(); }

TDlgFormatTestForm* TestFormatWindow() { return gWindow.data(); }

}  // namespace qy
