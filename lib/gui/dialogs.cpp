#include "lib/gui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace qy {

namespace {
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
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
  setFixedSize(box.width, 110);
  auto* prompt = new QLabel(Q(box.prompt), this);
  prompt->move(16, 30);
  prompt->adjustSize();
  const QString initial = Q(box.initialValue);
  const QRect field(16, 45, box.width - 130, 19);
  if (initial.contains('|')) {
    combo_ = new QComboBox(this);
    combo_->addItems(initial.split('|'));
    combo_->setCurrentIndex(0);
    combo_->setGeometry(field);
  } else {
    edit_ = new QLineEdit(this);
    if (initial == "*") {
      edit_->setEchoMode(QLineEdit::Password);  // hides what is typed
    } else {
      edit_->setText(initial);
    }
    edit_->setGeometry(field);
  }
  auto* ok = new QPushButton(Q(box.okText), this);
  ok->setGeometry(box.width - 100, 13, 75, 25);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q(box.cancelText), this);
  cancel->setGeometry(box.width - 100, 40, 75, 25);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TEnterValueDialog::Value() const { return combo_ ? combo_->currentText() : edit_->text(); }

}  // namespace qy
