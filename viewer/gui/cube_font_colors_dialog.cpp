/*
 * Lays out one label-and-control row per setting and checks the two boundaries on the way out. OK
 * and Cancel both end in done(), which validates only an accepting result. The boundaries stay in
 * the edits as text, so code that wants the numbers passes those texts to ReadBounds() again.
 */
#include "viewer/gui/cube_font_colors_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "lib/gui/qy_combo.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {

TDlgCubeFontColorsForm::TDlgCubeFontColorsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgCubeFontColorsForm");
  SetTextNumber(this, Msg::CubeFontColorsCaption);
  resize(504, 198);
  auto* grid = new QGridLayout(this);
  auto addRow = [&](int row, int text, QWidget* control) {
    auto* label = new QLabel(this);
    SetTextNumber(label, text);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
  };
  // Built once from the basic colours and given to each of the three combos, so they offer the
  // same choices in the same order.
  std::vector<TQyColorCombo::TColorItem> colors;
  for (const auto& c : BasicColors()) colors.push_back({c.name, c.color});
  auto combo = [&](const char* name) {
    auto* c = new TQyColorCombo(this);
    c->setObjectName(name);
    c->AssignColors(colors);
    return c;
  };
  cbLowValueColor = combo("cbLowValueColor");
  cbNormalValueColor = combo("cbNormalValueColor");
  cbHighValueColor = combo("cbHighValueColor");
  eLowerBoundary = new QLineEdit(this);
  eLowerBoundary->setObjectName("eLowerBoundary");
  eUpperBoundary = new QLineEdit(this);
  eUpperBoundary->setObjectName("eUpperBoundary");
  addRow(0, Msg::CubeLowValues, cbLowValueColor);
  addRow(1, Msg::CubeNormalValues, cbNormalValueColor);
  addRow(2, Msg::CubeHighValues, cbHighValueColor);
  addRow(3, Msg::CubeLowerBoundary, eLowerBoundary);
  addRow(4, Msg::CubeUpperBoundary, eUpperBoundary);
  btOk = new QPushButton(this);
  btOk->setObjectName("btOk");
  SetTextNumber(btOk, Msg::OkButton);
  btOk->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  SetTextNumber(btCancel, Msg::CancelButton);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  grid->addLayout(buttons, 5, 0, 1, 2);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

std::pair<long double, long double> TDlgCubeFontColorsForm::ReadBounds(const std::string& lower,
                                                                       const std::string& upper) {
  // The lower text is converted first, so when both are unreadable the error is about the lower
  // one. With "5" and "3" both convert and the comparison raises.
  const long double low = QyStrToFloat(lower, true);
  const long double high = QyStrToFloat(upper, true);
  if (low > high) RaiseError(Msg::UpperBoundBelowLower);
  return {low, high};
}

void TDlgCubeFontColorsForm::done(int result) {
  // Cancel and Escape arrive here with Rejected and skip the check, so a bad boundary can't trap
  // the user in the dialog.
  if (result == QDialog::Accepted) {
    try {
      ReadBounds(eLowerBoundary->text().toStdString(), eUpperBoundary->text().toStdString());
    } catch (const std::exception& e) {
      // The exception ends here instead of travelling out through Qt's event handling, and the
      // typed texts are kept for correction.
      UnRaiseError(e);
      return;  // stays open
    }
  }
  QDialog::done(result);
}

}  // namespace qy
