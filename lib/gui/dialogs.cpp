#include "lib/gui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "lib/gui/window_place.h"

namespace qy {

namespace {
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
// The value prompt's buttons, and its field in a box 300 units wide.
constexpr int kButtonWidth = 75;
constexpr int kNarrowestFieldWidth = 170;
}  // namespace

TDontAskAgainDialog::TDontAskAgainDialog(const DontAskAgainBox& box, QWidget* parent)
    : QDialog(parent, kDialogFlags) {
  setWindowTitle(Q(box.caption));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  icon->setGeometry(8, 8, 32, 32);

  QString text;
  for (const auto& line : box.lines) text += (text.isEmpty() ? "" : "\n") + Q(line);
  auto* label = new QLabel(text, this);
  label->setWordWrap(true);
  label->setGeometry(48, 16, 302, label->heightForWidth(302));

  const int buttonsTop = label->geometry().bottom() + 1 + 8;
  auto* yes = new QPushButton(Q(box.yesText), this);
  yes->setGeometry(208, buttonsTop, 75, 25);
  yes->setDefault(true);
  auto* no = new QPushButton(Q(box.noText), this);
  no->setGeometry(291, buttonsTop, 75, 25);
  check_ = new QCheckBox(Q(box.checkText), this);
  check_->setGeometry(16, buttonsTop + 8, 176, 16);
  check_->setChecked(box.dontAsk);
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(382, buttonsTop + 25 + 8);
  yes->setFocus();
}

TEnterValueDialog::TEnterValueDialog(const EnterValueBox& box, QWidget* parent)
    : QDialog(parent, kDialogFlags) {
  setWindowTitle(Q(box.caption));
  auto* prompt = new QLabel(Q(box.prompt), this);
  prompt->move(16, 30);
  prompt->adjustSize();
  const QString initial = Q(box.initialValue);
  QWidget* field = nullptr;
  if (initial.contains('|')) {
    combo_ = new QComboBox(this);
    combo_->addItems(initial.split('|'));
    combo_->setCurrentIndex(0);
    field = combo_;
  } else {
    edit_ = new QLineEdit(this);
    if (initial == "*") {
      edit_->setEchoMode(QLineEdit::Password);  // hides what is typed
    } else {
      edit_->setText(initial);
    }
    field = edit_;
  }
  auto* ok = new QPushButton(Q(box.okText), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q(box.cancelText), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The design: the prompt and the field 16 units from the left, the
  // buttons 14 units right of the field and 25 from the right edge. The
  // width asked for sets the field's; none (0) or too small a width gives
  // the field of the narrowest design (a 300-unit box), wider when the
  // prompt is, so that everything shows. Buttons widen for their texts.
  const auto textWidth = [this](const QPushButton* b) {
    return fontMetrics().horizontalAdvance(b->text().remove('&')) + 16;
  };
  const int buttonWidth = std::max({kButtonWidth, textWidth(ok), textWidth(cancel)});
  const int fieldWidth =
      std::max({box.width - 55 - buttonWidth, kNarrowestFieldWidth, prompt->width()});
  const int width = 16 + fieldWidth + 14 + buttonWidth + 25;
  // A prompt of several lines puts the field below its last one.
  const int fieldTop = std::max(45, 45 + prompt->height() - prompt->fontMetrics().height());
  field->setGeometry(16, fieldTop, fieldWidth, 19);
  ok->setGeometry(width - 25 - buttonWidth, 13, buttonWidth, 25);
  cancel->setGeometry(width - 25 - buttonWidth, 40, buttonWidth, 25);
  setFixedSize(width, fieldTop + 65);

  PlaceAboveOwner(*this, parent);
}

QString TEnterValueDialog::Value() const { return combo_ ? combo_->currentText() : edit_->text(); }

}  // namespace qy
