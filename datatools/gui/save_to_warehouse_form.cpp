/*
 * The dialog asks for a warehouse table name and a description, and keeps both in step with its
 * edits and its table list. The opener sets TableName and Description, calls Prepare, runs the
 * dialog and reads the two fields back after OK. Whether the name is typed or taken from the list,
 * it passes through TableNameChanged, which updates the fields, the buttons and the highlighted
 * row. Accepting ends in done, which can refuse and keep the dialog open.
 */
#include "datatools/gui/save_to_warehouse_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "datatools/warehouse_rules.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msgbox.h"

namespace qy {

TDlgSaveToDataWarehouseForm::TDlgSaveToDataWarehouseForm(std::vector<std::string> tables,
                                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName("DlgSaveToDataWarehouseForm");
  SetTextNumber(this, Msg::SaveToWarehouseCaption);
  auto* main = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  eTableName = Named<QLineEdit>(this, "eTableName");
  form->addRow(Named<QLabel>(this, "Label1", Msg::WarehouseTableNameLabel), eTableName);
  main->addLayout(form);
  main->addWidget(Named<QLabel>(this, "Label2", Msg::WarehouseTablesLabel));
  auto* list = new QHBoxLayout;
  lbTables = Named<QListWidget>(this, "lbTables");
  for (const auto& t : tables) lbTables->addItem(QString::fromStdString(t));
  btShowData = Named<QPushButton>(this, "btShowData", Msg::ShowDataButton);
  btShowData->setEnabled(false);
  list->addWidget(lbTables, 1);
  list->addWidget(btShowData, 0, Qt::AlignTop);
  main->addLayout(list);
  auto* description = new QFormLayout;
  eDescription = Named<QLineEdit>(this, "eDescription");
  description->addRow(Named<QLabel>(this, "Label3", Msg::DescriptionLabel), eDescription);
  main->addLayout(description);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btOk->setDefault(true);
  btOk->setEnabled(false);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  main->addLayout(buttons);
  TranslateForm(this);

  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // textChanged also fires for setText, so a name taken from the list gets the same treatment as a
  // typed one.
  connect(eTableName, &QLineEdit::textChanged, this,
          [this](const QString& text) { TableNameChanged(text); });
  // textEdited fires for the user's typing only, so the setText calls on this edit do not write
  // back into Description.
  connect(eDescription, &QLineEdit::textEdited, this,
          [this](const QString& text) { Description = text.toStdString(); });
  connect(lbTables, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    eTableName->setText(item->text());
    btShowData->setEnabled(true);
  });
  // accept leads to done, so a double click still gets the name check and the replace question.
  connect(lbTables, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    eTableName->setText(item->text());
    accept();
  });
  connect(btShowData, &QPushButton::clicked, this, [this] {
    if (ShowData) ShowData(TableName, Description);
  });
  eTableName->setFocus();
}

// Setting the name may rewrite Description through TableNameChanged, so the opener's text is kept
// aside and put back last.
void TDlgSaveToDataWarehouseForm::Prepare() {
  const std::string description = Description;
  eTableName->setText(QString::fromStdString(TableName));
  // An empty TableName in a fresh edit changes no text and emits no signal; the direct call sets
  // the buttons in that case too.
  TableNameChanged(eTableName->text());
  Description = description;
  eDescription->setText(QString::fromStdString(Description));
}

void TDlgSaveToDataWarehouseForm::TableNameChanged(const QString& text) {
  const std::string name = text.toStdString();
  // This needs the previous name, so TableName is replaced only afterwards.
  Description = FollowingDescription(Description, TableName, name);
  eDescription->setText(QString::fromStdString(Description));
  TableName = name;
  btOk->setEnabled(!name.empty());
  // MatchFixedString without the case flag ignores case: "sales" finds "SALES".
  const auto found = lbTables->findItems(text, Qt::MatchFixedString);
  lbTables->setCurrentItem(found.isEmpty() ? nullptr : found.front());
  if (found.isEmpty()) lbTables->clearSelection();
  btShowData->setEnabled(!found.isEmpty());
}

// Returning before QDialog::done leaves the dialog open with its input intact. Cancel skips the
// checks.
void TDlgSaveToDataWarehouseForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      CheckWarehouseTableName(TableName);
    } catch (const ECorvalenError& e) {
      UnRaiseError(e);
      return;
    }
    const bool exists =
        !lbTables->findItems(QString::fromStdString(TableName), Qt::MatchFixedString).isEmpty();
    if (exists && !MsgConfirmation(Msg::ReplaceExistingTable, TableName)) return;
  }
  QDialog::done(result);
}

}  // namespace qy
