/*
 * The dialog stores the report's query as a view of its dictionary database. The first show runs
 * Prepare, which lists the existing views and proposes the document's title as description. Typing
 * a name or clicking a view leads to NameChange, which keeps name_, the description, the
 * highlighted row and the buttons together. OK ends in done, which checks the name, asks before
 * replacing, saves and reports; the dialog closes as accepted only after a successful save.
 */
#include "datatools/gui/save_view_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_dictionary.h"
#include "datatools/gui/dataset_dialogs.h"
#include "datatools/save_view_rules.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "env/real_dataset.h"
#include "lib/gui/collated_items.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"

namespace qy {

TDlgSaveViewForm::TDlgSaveViewForm(TDesignReport& report, QWidget* parent)
    : QDialog(parent), report_(report) {
  setObjectName("DlgSaveView");
  SetTextNumber(this, Msg::SaveViewCaption);
  eViewName = Named<QLineEdit>(this, "eViewName");
  eViewName->setMaxLength(int(kViewNameLimit) + 45);  // a longer paste is told, not cut
  eDescription = Named<QLineEdit>(this, "eDescription");
  lbViews = Named<QListWidget>(this, "lbViews");
  // Rows are sorted as they are inserted, so Prepare can add the views in dictionary order.
  lbViews->setSortingEnabled(true);
  btShowData = Named<QPushButton>(this, "btShowData", Msg::ShowViewDataButton);
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btShowData->setEnabled(false);
  btOk->setEnabled(false);
  btOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named<QLabel>(this, "laViewName", Msg::ViewNameLabel));
  layout->addWidget(eViewName);
  layout->addWidget(Named<QLabel>(this, "laDescription", Msg::ViewDescriptionLabel));
  layout->addWidget(eDescription);
  layout->addWidget(Named<QLabel>(this, "laViews", Msg::ExistingViewsLabel));
  layout->addWidget(lbViews, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btShowData);
  buttons->addStretch(1);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(eViewName, &QLineEdit::textChanged, this, [this] { NameChange(); });
  connect(lbViews, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { eViewName->setText(item->text()); });
  // The first click of the pair has already put the view's name into the edit and so enabled OK;
  // click() does nothing on a disabled button.
  connect(lbViews, &QListWidget::itemDoubleClicked, this, [this] { btOk->click(); });
  connect(btShowData, &QPushButton::clicked, this, [this] {
    TMetaDatabase* database = Database();
    // The view is looked up under the name in the edit at the time of the click, and without one
    // nothing is displayed.
    TMetaView* view = database ? database->FindView(name_) : nullptr;
    if (!view) return;
    try {
      DisplayViewRows(*database, *view, this);
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
    }
  });
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(360, 400);
}

// Null when the engine's database is not a dictionary one. The list then stays empty, the rows
// button does nothing and OK leaves the dialog open.
TMetaDatabase* TDlgSaveViewForm::Database() const {
  auto* database = dynamic_cast<TDictEngineDatabase*>(report_.DataEngine()->Database);
  return database ? &database->MetaDatabase() : nullptr;
}

// showEvent comes back each time the dialog is shown; the flag keeps the views from being listed
// twice and an edited description from being overwritten.
void TDlgSaveViewForm::Prepare() {
  if (prepared_) return;
  prepared_ = true;
  TranslateForm(this);
  if (TMetaDatabase* database = Database())
    for (int i = 0; i < database->ViewCount(); ++i)
      // The engine's temporary views are not the user's to replace.
      if (const TMetaView* view = database->GetViews(i); !view->Name.empty() && !view->Temporary)
        new TCollatedListItem(Q(view->Name), lbViews);
  // A title that is not empty differs from the still empty name_, so NameChange leaves it alone
  // when the user starts typing a name.
  eDescription->setText(Q(report_.Design().Document().GetTitle()));
}

void TDlgSaveViewForm::showEvent(QShowEvent* event) {
  Prepare();
  QDialog::showEvent(event);
}

// The description is compared with the previous name, so name_ changes only after that test. Going
// from "Sal" to "Sale" turns a description "Sal" into "Sale", while "Sales by month" stays.
// Emptying the description makes it follow the name again.
void TDlgSaveViewForm::NameChange() {
  const std::string text = eViewName->text().toStdString();
  // An untouched description follows the name.
  if (eDescription->text().isEmpty() || eDescription->text().toStdString() == name_)
    eDescription->setText(Q(text));
  name_ = text;
  btOk->setEnabled(!name_.empty());
  // The search ignores case, so a name differing only in case counts as an existing view, here and
  // in the replace question of done.
  const auto found = lbViews->findItems(Q(name_), Qt::MatchFixedString);
  lbViews->setCurrentItem(found.isEmpty() ? nullptr : found.first());
  if (found.isEmpty()) lbViews->clearSelection();
  btShowData->setEnabled(!found.isEmpty());
}

// The order matters: the name is checked before the user is asked about replacing, and nothing is
// stored before both have passed. A refusal or an error returns without QDialog::done, so the user
// can correct the input and try again.
void TDlgSaveViewForm::done(int result) {
  if (result == QDialog::Accepted) {
    TMetaDatabase* database = Database();
    if (!database) return;
    try {
      CheckViewName(name_);
      if (!lbViews->findItems(Q(name_), Qt::MatchFixedString).isEmpty() &&
          !MsgConfirmation(Msg::ReplaceViewConfirm, name_))
        return;
      // Filled in by the save; when it comes back false, the success message gains the advice on
      // models.
      bool modelsAssigned = true;
      SaveEngineQueryAsView(*report_.DataEngine(), *database, name_,
                            eDescription->text().toStdString(), modelsAssigned);
      MsgMultiReset();
      MsgMultiAdd(LangStr(Msg::ViewSavedInDictionary));
      MsgMultiAdd("");
      MsgMultiAdd(name_);
      if (!modelsAssigned) {
        MsgMultiAdd("");
        MsgMultiAdd(LangStr(Msg::SomeModelsNotAssigned));
        MsgMultiAdd(LangStr(Msg::AssignModelsAdvice));
      }
      MsgMultiInfo();
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
      return;
    }
  }
  QDialog::done(result);
}

// exec shows the form and thereby runs Prepare, so no separate call is needed.
bool SaveReportQueryAsView(TDesignReport& report, QWidget* parent) {
  TDlgSaveViewForm form(report, parent);
  return form.exec() == QDialog::Accepted;
}

}  // namespace qy
