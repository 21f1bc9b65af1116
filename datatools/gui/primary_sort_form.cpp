/*
 * Builds a dialog with three rows, each pairing a column list with an ascending/descending choice.
 * The constructor only creates the widgets; Prepare fills them from the engine on the first show
 * and settles whether the user may edit, which also settles the buttons on view. On OK in editable
 * mode, done asks for confirmation and hands the rows to the engine as criteria. List items carry
 * TGField pointers as plain void*, so the engine's fields must outlive the open dialog.
 */
#include "datatools/gui/primary_sort_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "datatools/primary_sort_rules.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

namespace qy {

TDlgPrimarySortForm::TDlgPrimarySortForm(TDataEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
  setObjectName("DlgPrimarySort");
  SetTextNumber(this, Msg::PrimarySortCaption);
  laPrompt = Named<QLabel>(this, "laPrompt");
  laPrompt->setWordWrap(true);
  auto* criteria = new QGridLayout;
  const int labels[] = {Msg::PrimarySortFirstLabel, Msg::PrimarySortSecondLabel,
                        Msg::PrimarySortThirdLabel};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    criteria->addWidget(Named<QLabel>(this, ("laSortCriterion" + n).c_str(), labels[i]), i, 0);
    cbSortCriterion[std::size_t(i)] = Named<QComboBox>(this, ("cbSortCriterion" + n).c_str());
    cbSortCriterion[std::size_t(i)]->setMinimumWidth(180);
    rbAscending[std::size_t(i)] =
        Named<QRadioButton>(this, ("rbAscending" + n).c_str(), Msg::PrimarySortAscending);
    rbDescending[std::size_t(i)] =
        Named<QRadioButton>(this, ("rbDescending" + n).c_str(), Msg::PrimarySortDescending);
    // All the radio buttons share the dialog as parent, and Qt makes sibling radio buttons exclude
    // each other; a group per row keeps a choice in one row from clearing another.
    auto* pair = new QButtonGroup(this);
    pair->addButton(rbAscending[std::size_t(i)]);
    pair->addButton(rbDescending[std::size_t(i)]);
    criteria->addWidget(cbSortCriterion[std::size_t(i)], i, 1);
    criteria->addWidget(rbAscending[std::size_t(i)], i, 2);
    criteria->addWidget(rbDescending[std::size_t(i)], i, 3);
    connect(cbSortCriterion[std::size_t(i)], &QComboBox::activated, this, [this, i] {
      // A new column is ascending unless said otherwise.
      if (!rbDescending[std::size_t(i)]->isChecked()) rbAscending[std::size_t(i)]->setChecked(true);
    });
    // clicked comes from the user and not from setChecked, so filling the rows in Prepare leaves
    // OK disabled.
    for (QRadioButton* b : {rbAscending[std::size_t(i)], rbDescending[std::size_t(i)]})
      connect(b, &QRadioButton::clicked, this, [this] { btOk->setEnabled(true); });
  }
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btClose = Named<QPushButton>(this, "btClose", Msg::CloseButton);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // All three start hidden; Prepare shows OK and Cancel, or Close alone, once it knows the mode.
  for (QPushButton* b : {btOk, btCancel, btClose}) {
    b->hide();
    buttons->addWidget(b);
  }
  btOk->setEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laPrompt);
  layout->addLayout(criteria);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgPrimarySortForm::Prepare() {
  // A second run would refill the lists and discard what the user has picked, so calling Prepare
  // ahead of the first show does no harm.
  if (prepared_) return;
  prepared_ = true;
  TranslateForm(this);
  editable_ = !FindPrimarySort(engine_, criteria_);
  // With no known order, the one already stored in the engine is offered for editing. Null entries
  // are skipped, so a stored A, null, B fills the first two rows with A and B.
  if (editable_ && !engine_.PrimarySortGFields.empty()) {
    criteria_.clear();
    for (TGField* g : engine_.PrimarySortGFields)
      if (g) criteria_.push_back({g->PrimarySortDescending ? "D" : "A", g});
  }
  for (int i = 0; i < 3; ++i) {
    QComboBox* list = cbSortCriterion[std::size_t(i)];
    list->clear();
    // The "none" item stays at index 0 with a null pointer, which done passes on as a row without
    // a column.
    list->addItem(Q(LangStr(Msg::NoneItem)), QVariant::fromValue<void*>(nullptr));
    for (int f = 0; f < engine_.PrimaryGFieldCount(); ++f) {
      TGField* g = engine_.GetPrimaryGFields(f);
      list->addItem(Q(g->Description()), QVariant::fromValue<void*>(g));
    }
    if (std::size_t(i) < criteria_.size()) {
      const auto& c = criteria_[std::size_t(i)];
      // findData gives -1 for a field that is not among the primary ones; max turns that into 0,
      // the "none" item.
      list->setCurrentIndex(std::max(0, list->findData(QVariant::fromValue<void*>(c.Field))));
      (c.Direction == "D" ? rbDescending : rbAscending)[std::size_t(i)]->setChecked(true);
    } else {
      list->setCurrentIndex(0);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(list), static_cast<QWidget*>(rbAscending[std::size_t(i)]),
          static_cast<QWidget*>(rbDescending[std::size_t(i)])})
      w->setEnabled(editable_);
  }
  laPrompt->setText(
      Q(LangStr(editable_ ? Msg::PrimarySortUnknown : Msg::PrimarySortKnown)).replace("||", "\n"));
  btOk->setVisible(editable_);
  btCancel->setVisible(editable_);
  btClose->setVisible(!editable_);
  (editable_ ? btOk : btClose)->setDefault(true);
}

void TDlgPrimarySortForm::showEvent(QShowEvent* event) {
  Prepare();
  QDialog::showEvent(event);
}

void TDlgPrimarySortForm::done(int result) {
  if (result == QDialog::Accepted && editable_) {
    // Declining returns before QDialog::done, so the dialog stays open with its choices.
    if (!MsgConfirmation(Msg::PrimarySortConfirm)) return;
    std::vector<TSortRow> rows;
    for (int i = 0; i < 3; ++i)
      rows.push_back(
          {static_cast<TGField*>(cbSortCriterion[std::size_t(i)]->currentData().value<void*>()),
           rbAscending[std::size_t(i)]->isChecked()});
    engine_.AssignPrimarySortGFields(CriteriaFromRows(rows));
  }
  QDialog::done(result);
}

}  // namespace qy
