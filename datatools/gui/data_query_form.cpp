/*
 * Shows how a report gets its data and lets the user pick another connector and database for it.
 * SetReport fills the form from the report, and the caller reads the outcome from Changed,
 * ConnectorName and DatabaseName; nothing is written to the report here. Choosing a connector
 * relists its databases through ListDatabases. The filling_ flag separates changes made by code
 * from the user's, and only the latter reach ChoiceChanged.
 */
#include "datatools/gui/data_query_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dataengine/engine/data_engine.h"
#include "datatools/data_query_rules.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

QLabel* QueryLabel(QWidget* parent, int text) {
  auto* label = new QLabel(parent);
  SetTextNumber(label, text);
  return label;
}

}  // namespace

TDlgDataQueryForm::TDlgDataQueryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgDataQueryForm");
  SetTextNumber(this, Msg::DataQueryCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  eExtractionMode = new QLineEdit(this);
  eExtractionMode->setReadOnly(true);
  form->addRow(QueryLabel(this, Msg::DataQueryExtraction), eExtractionMode);
  cbConnector = new QComboBox(this);
  cbConnector->setObjectName("cbConnector");
  form->addRow(QueryLabel(this, Msg::DataQueryConnector), cbConnector);
  cbDatabase = new QComboBox(this);
  cbDatabase->setObjectName("cbDatabase");
  // Stays disabled until ListDatabases has run with a connector selected.
  cbDatabase->setEnabled(false);
  form->addRow(QueryLabel(this, Msg::DataQueryDatabase), cbDatabase);
  layout->addWidget(QueryLabel(this, Msg::DataQuerySql));
  meSql = new QPlainTextEdit(this);
  meSql->setReadOnly(true);
  layout->addWidget(meSql, 1);
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  btEdit = new QPushButton(this);
  btEdit->setObjectName("btEdit");
  SetTextNumber(btEdit, Msg::DataQueryEdit);
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  SetTextNumber(btClose, Msg::CloseButton);
  btClose->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(btEdit);
  buttons->addWidget(btClose);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  // The callback is optional and runs while the dialog is still open; the dialog is accepted
  // afterwards in either case.
  connect(btEdit, &QPushButton::clicked, this, [this] {
    if (EditReport) EditReport();
    accept();
  });
  // currentIndexChanged also fires when code fills the combo, hence the test. ListDatabases raises
  // filling_ itself, so the database combo's own signals stay silent and a new connector is
  // reported once, after its list is loaded.
  connect(cbConnector, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    ListDatabases();
    ChoiceChanged();
  });
  connect(cbDatabase, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) ChoiceChanged();
  });
  TranslateForm(this);
  resize(480, 380);
}

void TDlgDataQueryForm::SetReport(TQuillory& report) {
  filling_ = true;
  TDataEngine* engine = report.ReportEngine();
  // A report without an engine is shown as indirect extraction.
  eExtractionMode->setText(QString::fromStdString(
      MessageText(engine && engine->FullDirect ? Msg::DataQueryDirect : Msg::DataQueryIndirect)));
  std::vector<TQueryConnector> connectors;
  if (TEnvironment* env = Process().Env)
    for (int i = 0; i < env->Connectors.Count(); ++i)
      connectors.push_back({env->Connectors.Item(i).Name, env->Connectors.Item(i).MaxLevel});
  const auto choices = QueryConnectorChoices(connectors);
  cbConnector->clear();
  for (const std::string& name : choices) cbConnector->addItem(QString::fromStdString(name));
  cbConnector->setCurrentIndex(QueryConnectorIndex(choices, report.GetDesignConnectorName()));
  // The connector's handler returned early because filling_ is set, so the list has to be loaded
  // explicitly. It must precede the next line: this combo is not editable, and setCurrentText
  // selects only a name already in it.
  if (cbConnector->currentIndex() >= 0) ListDatabases();
  cbDatabase->setCurrentText(QString::fromStdString(report.GetDesignDatabaseName()));
  QStringList lines;
  for (const std::string& line : report.GetDesignSql()) lines << QString::fromStdString(line);
  meSql->setPlainText(lines.join("\n"));
  sqlSource_ = engine && engine->DataSourceType == dsSql;
  // The second argument is false because the user has changed nothing yet; ChoiceChanged evaluates
  // the same rule again with Changed set.
  btEdit->setEnabled(QueryEditEnabled(sqlSource_, false));
  filling_ = false;
}

bool TDlgDataQueryForm::event(QEvent* event) {
  // The process may have no environment, so it is tested before Environment() is used. The event
  // still goes on to QDialog.
  if (event->type() == QEvent::EnterWhatsThisMode && Process().Env)
    Environment().WhatIsThisMode = true;
  return QDialog::event(event);
}

void TDlgDataQueryForm::ListDatabases() {
  // Called both from SetReport, with filling_ already set, and from the connector's handler, with
  // it clear. Restoring the former value instead of false keeps the rest of SetReport guarded.
  const bool wasFilling = filling_;
  filling_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TDataCursor cursor;
    cursor.SetConnectorName(cbConnector->currentText().toStdString());
    TLines names;
    cursor.GetDatabaseNames(names);
    // Cleared only once the names have been fetched, so a connector that raises leaves the
    // previous list in place.
    cbDatabase->clear();
    for (const std::string& name : names) cbDatabase->addItem(QString::fromStdString(name));
  } catch (const ECorvalenError& error) {
    // The wait cursor and the flag are put back before the error is handed on, since this path
    // returns without reaching the lines at the end.
    QApplication::restoreOverrideCursor();
    filling_ = wasFilling;
    UnRaiseError(error);
    cbDatabase->setEnabled(cbConnector->currentIndex() >= 0);
    return;
  }
  QApplication::restoreOverrideCursor();
  cbDatabase->setEnabled(cbConnector->currentIndex() >= 0);
  filling_ = wasFilling;
}

void TDlgDataQueryForm::ChoiceChanged() {
  // Set before the button is updated, as the rule takes it as input. Nothing in the form clears
  // it, so going back to the first choice still counts as a change.
  Changed = true;
  btEdit->setEnabled(QueryEditEnabled(sqlSource_, Changed));
}

std::string TDlgDataQueryForm::ConnectorName() const {
  return cbConnector->currentText().toStdString();
}

// Empty when no database is selected, for instance when the connector listed none.
std::string TDlgDataQueryForm::DatabaseName() const {
  return cbDatabase->currentText().toStdString();
}

}  // namespace qy
