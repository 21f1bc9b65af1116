/*
 * Shows dataset rows and dictionary columns in two read-only dialogs built from the same pieces.
 * Each constructor creates and wires the widgets without reading any data; the first show calls
 * Prepare(), which translates the form and loads its content once. The row dialog opens the
 * borrowed dataset and copies rows from its start into a grid, while the column dialog lists
 * tables or views in a combo and refills its grid through DatasetChange(). DisplayDataset runs the
 * row dialog modally, and DisplayViewRows builds a temporary dataset from a view's query for it.
 */
#include "datatools/gui/dataset_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/real_dataset.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"

namespace qy {

namespace {

QString DsText(int number) { return Q(LangStr(std::uint16_t(number))); }

// The type names are consecutive messages, and types numbered 7 or more share the one at offset 7:
// type 3 reads FirstDataTypeName + 3, type 9 reads FirstDataTypeName + 7.
QString DataTypeText(TDataType type) {
  return DsText(Msg::FirstDataTypeName + std::min<int>(int(type), 7));
}

}  // namespace

// ----- TDlgDisplayDatasetForm

TDlgDisplayDatasetForm::TDlgDisplayDatasetForm(TRealDataset& dataset, bool withCancel,
                                               QWidget* parent)
    : QDialog(parent), dataset_(dataset), withCancel_(withCancel) {
  setObjectName("DlgDisplayDataset");
  SetTextNumber(this, Msg::DisplayDatasetCaption);
  Grid = Named<QTableWidget>(this, "Grid");
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(16);
  Grid->horizontalHeader()->setSectionsMovable(true);
  // Without a Cancel button this is the sole button, so it is captioned as Close; it still ends
  // the dialog with Accepted, which DisplayDataset returns as true.
  btOk = Named<QPushButton>(this, "btOk", withCancel ? Msg::OkButton : Msg::CloseButton);
  btOk->setDefault(true);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btCancel->setVisible(withCancel);
  StatusBar = Named<QStatusBar>(this, "StatusBar");
  laStatus = new QLabel(StatusBar);
  laStatus->setAlignment(Qt::AlignCenter);
  StatusBar->addWidget(laStatus, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Grid, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(700, 650);
}

// Measures while it fills: each column starts at its header's text width plus 10 pixels and grows
// to the widest cell read, and the widths are applied once at the end. A header 60 wide over a
// cell 85 wide gives a column of 95.
void TDlgDisplayDatasetForm::Prepare() {
  // showEvent comes here on each show; the flag keeps a second show from opening the dataset and
  // filling the grid again.
  if (prepared_) return;
  prepared_ = true;
  TranslateForm(this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dataset_.Open();
  if (const std::string description = dataset_.GetDescription(); !description.empty())
    setWindowTitle(Q(description));
  const int columns = dataset_.GetFieldCount();
  Grid->setColumnCount(columns);
  QStringList headers;
  for (int c = 0; c < columns; ++c) headers << Q(dataset_.GetFields(c).Description());
  Grid->setHorizontalHeaderLabels(headers);
  const QFontMetrics metrics(Grid->font());
  std::vector<int> widths(std::size_t(columns), 0);
  for (int c = 0; c < columns; ++c)
    widths[std::size_t(c)] = metrics.horizontalAdvance(headers[c]) + 10;
  // The loop leaves the dataset on the first row not displayed. That position is what the
  // end-of-data test after the loop relies on, so nothing may move the dataset in between.
  int row = 0;
  dataset_.First();
  for (; row < kDisplayedRows && !dataset_.GetEOF(); ++row, dataset_.Next()) {
    Grid->setRowCount(row + 1);
    for (int c = 0; c < columns; ++c) {
      TDbField& field = dataset_.GetFields(c);
      // Memos and pictures show their type only.
      const QString text = field.DataType == dtMemo || field.DataType == dtImage
                               ? "[" + DataTypeText(field.DataType) + "]"
                               : Q(field.GetAsString());
      Grid->setItem(row, c, new QTableWidgetItem(text));
      widths[std::size_t(c)] =
          std::max(widths[std::size_t(c)], metrics.horizontalAdvance(text) + 10);
    }
  }
  for (int c = 0; c < columns; ++c) Grid->setColumnWidth(c, widths[std::size_t(c)]);
  // With 1000 rows the last Next() reaches the end and no note appears; with 1001 the loop stops
  // on the row limit, the end is not reached and the note is shown.
  if (!dataset_.GetEOF()) laStatus->setText(DsText(Msg::OnlyFirstThousandRows));
  QApplication::restoreOverrideCursor();
}

void TDlgDisplayDatasetForm::showEvent(QShowEvent* event) {
  Prepare();
  QDialog::showEvent(event);
}

bool DisplayDataset(TRealDataset& dataset, bool withCancel, QWidget* parent) {
  TDlgDisplayDatasetForm form(dataset, withCancel, parent);
  return form.exec() == QDialog::Accepted;
}

// The dataset lives on the stack for the length of this call, which works because DisplayDataset
// is modal and its form is gone before `rows` is. The connection and query are set before
// FindParam looks for the link parameter.
void DisplayViewRows(const TMetaDatabase& database, const TMetaView& view, QWidget* parent) {
  TRealDataset rows;
  rows.SetConnectorName(database.GetConnectorName());
  rows.SetDatabaseName(database.Name);
  rows.SetSQL(view.Sql);
  // A pop-up view's link is typed as the view says; its value is asked.
  if (TDataParam* link = rows.FindParam("Link"))
    link->SetDataType(view.LinkType == dtUnknown ? dtString : view.LinkType);
  DisplayDataset(rows, false, parent);
}

// ----- TDlgShowDatasetFieldsForm

TDlgShowDatasetFieldsForm::TDlgShowDatasetFieldsForm(TMetaDatabase& database, TMetaDataset* first,
                                                     int mode, QWidget* parent)
    : QDialog(parent), database_(database), first_(first), mode_(mode) {
  setObjectName("DlgShowDatasetFields");
  cbDataset = Named<QComboBox>(this, "cbDataset");
  laDataset = Named<QLabel>(this, "laDataset");
  grFields = Named<QTableWidget>(this, "grFields");
  grFields->setColumnCount(3);
  grFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grFields->setSelectionMode(QAbstractItemView::NoSelection);
  grFields->setFocusPolicy(Qt::NoFocus);
  grFields->verticalHeader()->hide();
  grFields->verticalHeader()->setDefaultSectionSize(15);
  grFields->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grFields->setColumnWidth(0, 110);
  grFields->setColumnWidth(1, 210);
  grFields->horizontalHeader()->setStretchLastSection(true);
  btClose = Named<QPushButton>(this, "btClose", Msg::CloseButton);
  btClose->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laDataset);
  layout->addWidget(cbDataset);
  layout->addWidget(Named<QLabel>(this, "laFields", Msg::FieldListColumnsLabel));
  layout->addWidget(grFields, 1);
  layout->addWidget(btClose, 0, Qt::AlignRight);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbDataset, &QComboBox::currentIndexChanged, this, [this] { DatasetChange(); });
  resize(480, 420);
}

void TDlgShowDatasetFieldsForm::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  TranslateForm(this);
  setWindowTitle(DsText(mode_ == 0 ? Msg::TableColumnsCaption : Msg::ViewColumnsCaption));
  laDataset->setText(DsText(mode_ == 0 ? Msg::FieldListTableLabel : Msg::FieldListViewLabel));
  grFields->setHorizontalHeaderLabels({DsText(Msg::FieldListNameHeader),
                                       DsText(Msg::FieldListDescriptionHeader),
                                       DsText(Msg::FieldListTypeHeader)});
  auto entries = (mode_ == 0 ? database_.Tables : database_.Views)->DisplayChildren(true);
  // Sorted by caption with the program's text collation, not by character codes; entries with
  // equal captions keep the order DisplayChildren gave them.
  std::stable_sort(entries.begin(), entries.end(),
                   [collator = TTextCollator()](const auto& a, const auto& b) {
                     return collator(a.first, b.first);
                   });
  // Adding the first item to an empty combo changes its index, which would run DatasetChange() for
  // a dataset nobody chose. Signals stay blocked for the whole fill and the grid is filled by one
  // explicit call below.
  const QSignalBlocker blocker(cbDataset);
  for (const auto& [caption, object] : entries)
    cbDataset->addItem(Q(caption), QVariant::fromValue<void*>(object));
  // The items hold TMetaObject pointers turned into void*, so `first_` is converted to that same
  // base before the search; another base type could give a different address and no match. A null
  // or unlisted `first_` falls back to entry 0.
  const int chosen =
      first_ ? cbDataset->findData(QVariant::fromValue<void*>(static_cast<TMetaObject*>(first_)))
             : -1;
  cbDataset->setCurrentIndex(chosen >= 0 ? chosen : 0);
  DatasetChange();
}

void TDlgShowDatasetFieldsForm::showEvent(QShowEvent* event) {
  Prepare();
  QDialog::showEvent(event);
}

// With an empty combo the current data is an invalid variant, which yields a null pointer; the
// cast then gives null as well and the grid is left with no rows. For a table the columns are
// synchronized first, so the count is taken after that and not before.
void TDlgShowDatasetFieldsForm::DatasetChange() {
  auto* object = static_cast<TMetaObject*>(cbDataset->currentData().value<void*>());
  auto* dataset = dynamic_cast<TMetaDataset*>(object);
  grFields->setRowCount(0);
  if (!dataset) return;
  if (auto* table = dynamic_cast<TMetaTable*>(dataset)) {
    try {
      table->Synchronize();
    } catch (const ECorvalenError&) {
      // The columns the dictionary knows are shown.
    }
  }
  const int count = dataset->FieldCount();
  grFields->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    const TMetaField* field = dataset->GetFields(i);
    grFields->setItem(i, 0, new QTableWidgetItem(Q(field->Name)));
    grFields->setItem(i, 1, new QTableWidgetItem(Q(field->GetDescription())));
    grFields->setItem(i, 2, new QTableWidgetItem(DataTypeText(field->DataType)));
  }
}

}  // namespace qy
