/*
 * Shows a connector's databases in a modal form and hands the picked name back through
 * DatabaseName, which carries the old name in and the answer out. Each showing reads DatabaseName
 * and ConnectorName and refills the list, so both must be set beforehand. The pick itself is kept
 * in the rules object as a row number; this works because the list is filled in the order of the
 * rules' sorted names.
 */
#include "report/gui/database_chooser.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "env/environment.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

template <class W>
W* PlaceWidget(W* widget, int left, int top, int width, int height, int textNumber = 0) {
  widget->setGeometry(left, top, width, height);
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

}  // namespace

TDlgSelectDatabaseForm::TDlgSelectDatabaseForm(QWidget* parent)
    : QDialog(parent), ListDatabases(ConnectorDatabaseNames) {
  setObjectName("DlgSelectDatabaseForm");
  SetTextNumber(this, Msg::SelectDatabaseCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  resize(360, 300);
  Label1 = PlaceWidget(new QLabel(this), 12, 10, 336, 32, Msg::UnknownDatabaseForReport);
  eOldDatabaseName = PlaceWidget(new QLineEdit(this), 12, 46, 336, 22);
  Label2 = PlaceWidget(new QLabel(this), 12, 76, 336, 32, Msg::OtherDatabaseSameStructure);
  Label3 = PlaceWidget(new QLabel(this), 12, 114, 336, 16, Msg::NewDatabaseLabel);
  lbDatabases = PlaceWidget(new QListWidget(this), 12, 132, 336, 120);
  btOK = PlaceWidget(new QPushButton("&Ok", this), 184, 264, 80, 24, Msg::OkButton);
  btCancel = PlaceWidget(new QPushButton("Annuler", this), 268, 264, 80, 24, Msg::CancelButton);
  Label1->setWordWrap(true);
  Label2->setWordWrap(true);
  eOldDatabaseName->setReadOnly(true);
  // Read-only: it takes the form's colour.
  eOldDatabaseName->setStyleSheet("QLineEdit { background: palette(window); }");
  btOK->setDefault(true);
  btOK->setEnabled(false);
  setTabOrder(lbDatabases, btOK);
  setTabOrder(btOK, btCancel);
  connect(lbDatabases, &QListWidget::itemSelectionChanged, this, [this] {
    // The current row can remain set when nothing is selected, so an empty selection is passed on
    // as -1.
    rules_.Select(lbDatabases->selectedItems().isEmpty() ? -1 : lbDatabases->currentRow());
    btOK->setEnabled(rules_.OkEnabled());
  });
  connect(lbDatabases, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    rules_.Select(lbDatabases->row(item));
    accept();
  });
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgSelectDatabaseForm::showEvent(QShowEvent* event) {
  TranslateForm(this);
  eOldDatabaseName->setText(QString::fromStdString(DatabaseName));
  FillList();
  // Centres the form over its parent: with the parent's centre at (500, 400), a 360 by 300 form
  // goes to (321, 251). Without a parent the position is left to Qt.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  QDialog::showEvent(event);
}

// An error while listing leaves the names empty, so OK stays disabled. OK is set again at the end
// because refilling the list need not signal a change of selection.
void TDlgSelectDatabaseForm::FillList() {
  std::vector<std::string> names;
  try {
    if (ListDatabases) names = ListDatabases(ConnectorName);
  } catch (const ECorvalenError& e) {
    UnRaiseError(e);  // no list: only Cancel closes the form
  }
  rules_.SetNames(std::move(names));
  lbDatabases->clear();
  for (const std::string& name : rules_.Names()) lbDatabases->addItem(QString::fromStdString(name));
  btOK->setEnabled(rules_.OkEnabled());
}

// OK, Cancel, Escape and a double click all end here. The name must be set before exec returns, as
// the caller reads it next.
void TDlgSelectDatabaseForm::done(int result) {
  DatabaseName = rules_.Result(result == QDialog::Accepted);
  QDialog::done(result);
}

bool TDlgSelectDatabaseForm::event(QEvent* event) {
  // The title bar's help button: the environment's what-is-this mode.
  if (event->type() == QEvent::EnterWhatsThisMode && Process().Env)
    Environment().WhatIsThisMode = true;
  return QDialog::event(event);
}

// The result of exec is not needed: a cancelled form leaves DatabaseName empty. In that case the
// caller's database name stays unchanged.
void InstallDatabaseChooser(TQuillory& report) {
  report.DatabaseChooser = [](const std::string& connector, std::string& database) {
    TDlgSelectDatabaseForm form;
    form.DatabaseName = database;
    form.ConnectorName = connector;
    form.exec();
    if (form.DatabaseName.empty()) return false;
    database = form.DatabaseName;
    return true;
  };
}

}  // namespace qy
