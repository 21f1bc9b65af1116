/*
 * Builds a dialog for choosing a symbology and four options, and packs the choice into one
 * integer. The constructor fills the list by asking BarInfo for one index after another, so a
 * row's number is the symbology's index. Choice relies on that when it reads the widgets back, and
 * it uses the same flag bits the constructor took them from: 1 text, 2 check digit, 16 and 32 the
 * extras.
 */
#include "support/barcode/ui/bar_ask_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/barcode/src/draw_barcode.h"
#include "support/barcode/src/pattern_tables.h"

namespace qybar {

namespace {

QCheckBox* Box(QWidget* parent, const char* name, const char* text, bool checked) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(name);
  box->setChecked(checked);
  return box;
}

}  // namespace

TBarAskDialog::TBarAskDialog(int index, int flags) : QDialog(nullptr) {
  setObjectName("BarAskDialog");
  setWindowTitle("Barcode properties");
  auto* grid = new QGridLayout(this);
  auto* prompt = new QLabel("Select barcode properties then push the OK button", this);
  prompt->setWordWrap(true);
  grid->addWidget(prompt, 0, 0, 1, 2);
  auto* buttons = new QVBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btCancel");
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  grid->addLayout(buttons, 0, 2, 3, 1);
  grid->addWidget(new QLabel("Barcode type", this), 1, 0);
  cbType = new QComboBox(this);
  cbType->setObjectName("cbType");
  // Every symbology the library knows, in index order.
  for (int i = 0;; ++i) {
    BarcodeParams p{};
    // The first refused index ends the list, so no count is kept here.
    if (BarInfo(OwnModule(), i, p) < 0) break;
    cbType->addItem(QString::fromLatin1(p.SymbologyName));
  }
  // An index outside the list opens the dialog on the first symbology.
  cbType->setCurrentIndex(index >= 0 && index < cbType->count() ? index : 0);
  grid->addWidget(cbType, 2, 0);
  auto* options = new QVBoxLayout;
  chCheckDigit = Box(this, "chCheckDigit", "&Auto check digit", flags & 2);
  chShowText = Box(this, "chShowText", "&Show text", flags & 1);
  chExtra1 = Box(this, "chExtra1", "Extra&1", flags & 16);
  chExtra2 = Box(this, "chExtra2", "Extra&2", flags & 32);
  for (auto* b : {chCheckDigit, chShowText, chExtra1, chExtra2}) options->addWidget(b);
  grid->addLayout(options, 2, 1);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TBarAskDialog::Choice() const {
  const int flags = (chShowText->isChecked() ? 1 : 0) | (chCheckDigit->isChecked() ? 2 : 0) |
                    (chExtra1->isChecked() ? 16 : 0) | (chExtra2->isChecked() ? 32 : 0);
  // The flags add up to 51 at most, so they never run into the index. Row 8 with text and check
  // digit gives 8 x 256 + 3 = 2051.
  return cbType->currentIndex() * 256 + flags;
}

}  // namespace qybar
