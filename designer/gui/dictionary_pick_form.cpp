/*
 * Lets the user pick one row from a two-column list of dictionary objects and hands the choice
 * back in public fields. The caller sets the input fields, calls FillObjectList to load the rows
 * and fill the grid, and then runs the dialog. Closing it with OK copies the current row's data
 * into PickedObject and PickedText. The grid and rows_ share one order, since the grid's row
 * number is used as the index into rows_.
 */
#include "designer/gui/dictionary_pick_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {

TDlgSelectInDictionaryForm::TDlgSelectInDictionaryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgSelectInDictionaryForm");
  SetTextNumber(this, Msg::PickDictionaryCaption);
  resize(331, 325);
  auto* layout = new QVBoxLayout(this);
  grObjects = new QTableWidget(0, 2, this);
  grObjects->setObjectName("grObjects");
  grObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
  grObjects->setSelectionMode(QAbstractItemView::SingleSelection);
  grObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grObjects->verticalHeader()->hide();
  grObjects->verticalHeader()->setDefaultSectionSize(15);
  grObjects->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grObjects->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(grObjects, 1);
  // A double-click chooses the row.
  connect(grObjects, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
  btOk = new QPushButton(this);
  btOk->setObjectName("btOk");
  SetTextNumber(btOk, Msg::OkButton);
  btOk->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  SetTextNumber(btCancel, Msg::CancelButton);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  TranslateForm(this);
}

// Reads PickKind, ParentObject, TypeCode and Repository when it runs, so changing them later has
// no effect on the grid until the next call.
bool TDlgSelectInDictionaryForm::FillObjectList() {
  rows_ = design::DictionaryPickRows(PickKind, ParentObject, TypeCode, Repository);
  grObjects->setRowCount(int(rows_.size()));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    grObjects->setItem(int(r), 0, new QTableWidgetItem(QString::fromStdString(rows_[r].Name)));
    grObjects->setItem(int(r), 1, new QTableWidgetItem(QString::fromStdString(rows_[r].Text)));
  }
  // The second column of a format holds its value rather than a description, so its header
  // differs.
  const bool formats = PickKind == design::pkFormats;
  grObjects->setHorizontalHeaderLabels(
      {QString::fromStdString(LangStr(Msg::PickNameHeader)),
       QString::fromStdString(
           LangStr(formats ? Msg::PickValueHeader : Msg::PickDescriptionHeader))});
  grObjects->setColumnWidth(0, 120);
  // Makes the first row current, so that pressing Enter on the default OK button at once picks it.
  if (!rows_.empty()) grObjects->selectRow(0);
  return !rows_.empty();
}

// accept and reject both end here, so OK, a double-click and Cancel share one place that takes the
// result. On Cancel, or with no current row, PickedObject and PickedText keep the values they had.
void TDlgSelectInDictionaryForm::done(int result) {
  const int row = grObjects->currentRow();
  if (result == QDialog::Accepted && row >= 0 && row < int(rows_.size())) {
    PickedObject = rows_[std::size_t(row)].Object;
    // Keeps at most 255 bytes: a text of 300 loses its last 45, a shorter one is copied whole.
    PickedText = rows_[std::size_t(row)].Text.substr(0, 255);
  }
  QDialog::done(result);
}

}  // namespace qy
