/*
 * Lays out and runs three independent dialogs that share helpers for their buttons, password edits
 * and string conversion. In each one OK starts disabled and is enabled by the entries; pressing it
 * goes through QDialog::accept to the form's own done, which writes or copies the result before
 * the base class closes the dialog. A done that returns early therefore keeps the dialog open. The
 * opener reads the results from public fields, and for the array form it must set the fields and
 * direction and call Prepare before showing.
 */
#include "datatools/gui/small_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/files.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "report/model/document.h"

namespace qy {

namespace {

QString SmallDialogQ(const std::string& text) { return QString::fromStdString(text); }
std::string SmallDialogS(const QString& text) { return text.toStdString(); }

// OK (default) and Cancel at the bottom right of `layout`.
std::pair<QPushButton*, QPushButton*> OkCancel(QDialog* form, QBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = Named<QPushButton>(form, "btOk", Msg::OkButton);
  auto* cancel = Named<QPushButton>(form, "btCancel", Msg::CancelButton);
  ok->setDefault(true);
  ok->setEnabled(false);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  return {ok, cancel};
}

// A masked edit that shows what is typed in upper case.
QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
  auto* edit = Named<QLineEdit>(parent, name);
  edit->setEchoMode(QLineEdit::Password);
  // textEdited comes only from the user's typing, so the setText here does not call this handler
  // again. It does emit textChanged, so the forms check the upper-case text: "abc" is read back as
  // "ABC".
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    if (text != text.toUpper()) edit->setText(text.toUpper());
  });
  return edit;
}

}  // namespace

// ----- TDlgProtectForm

TDlgProtectForm::TDlgProtectForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgProtectForm");
  SetTextNumber(this, Msg::ProtectCaption);
  auto* main = new QVBoxLayout(this);
  // Builds one titled box with a password and its confirmation and returns the two edits in that
  // order, so the ties below must name the first edit before the confirming one.
  const auto group = [&](const char* name, int text, const char* first, const char* second) {
    auto* box = Named<QGroupBox>(this, name, text);
    auto* form = new QFormLayout(box);
    auto* a = PasswordEdit(box, first);
    auto* b = PasswordEdit(box, second);
    form->addRow(Named<QLabel>(box, "", Msg::PasswordLabel), a);
    form->addRow(Named<QLabel>(box, "", Msg::PasswordConfirmLabel), b);
    main->addWidget(box);
    return std::pair{a, b};
  };
  std::tie(eDesignPassword0, eDesignPassword) =
      group("gbDesignProtect", Msg::DesignProtectGroup, "eDesignPassword0", "eDesignPassword");
  std::tie(eRunPassword0, eRunPassword) =
      group("gbRunProtect", Msg::RunProtectGroup, "eRunPassword0", "eRunPassword");
  std::tie(btOk, btCancel) = OkCancel(this, main);
  for (QLineEdit* e : {eDesignPassword0, eDesignPassword, eRunPassword0, eRunPassword}) {
    connect(e, &QLineEdit::textChanged, this, [this] { EntryChanged(); });
    connect(e, &QLineEdit::editingFinished, this, [this] { EntryLeft(); });
  }
  TranslateForm(this);
  eDesignPassword0->setFocus();
}

TProtectEntries TDlgProtectForm::Entries() const {
  return {SmallDialogS(eDesignPassword0->text()), SmallDialogS(eDesignPassword->text()),
          SmallDialogS(eRunPassword0->text()), SmallDialogS(eRunPassword->text())};
}

void TDlgProtectForm::EntryChanged() { btOk->setEnabled(ProtectOkEnabled(Entries())); }

void TDlgProtectForm::EntryLeft() {
  // A negative answer means no mismatch, 0 the design pair and another value the run pair. The
  // focus goes to the confirming edit of that pair.
  const int pair = ProtectMismatch(Entries());
  if (pair < 0) return;
  (pair == 0 ? eDesignPassword : eRunPassword)->setFocus();
  MsgError(Msg::ProtectPasswordsDiffer);
}

void TDlgProtectForm::done(int result) {
  if (result == QDialog::Accepted) {
    // accept can be called without the button, so an acceptance is refused here, with the dialog
    // left open, while the entries do not allow OK.
    if (!btOk->isEnabled()) return;
    Codes = ProtectionCodes(Entries());
    if (Document) ApplyProtection(Codes, *Document);
    MsgInformation(Msg::ReportProtected);
  }
  QDialog::done(result);
}

// ----- TDlgCreateArrayForm

TDlgCreateArrayForm::TDlgCreateArrayForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgCreateArrayForm");
  SetTextNumber(this, Msg::CreateArrayCaption);
  auto* main = new QVBoxLayout(this);
  main->addWidget(Named<QLabel>(this, "Label1", Msg::ArrayColumnsLabel));
  lbFields = Named<QListWidget>(this, "lbFields");
  lbFields->setSelectionMode(QAbstractItemView::MultiSelection);
  main->addWidget(lbFields);
  chWantLabels = Named<QCheckBox>(this, "chWantLabels");
  main->addWidget(chWantLabels);
  std::tie(btOk, btCancel) = OkCancel(this, main);
  connect(lbFields, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(lbFields, &QListWidget::itemDoubleClicked, this, [this] { lbFields->selectAll(); });
}

// Runs apart from the constructor because the label text, its default check and the list depend on
// Direction and Fields, which the opener sets after construction. Refilling drops the former
// selection, so OK is disabled again.
void TDlgCreateArrayForm::Prepare() {
  SetTextNumber(chWantLabels, ArrayLabelsText(Direction));
  chWantLabels->setChecked(ArrayLabelsChecked(Direction));
  TranslateForm(this);
  lbFields->clear();
  for (const auto& name : ArrayFieldChoices(Fields)) lbFields->addItem(SmallDialogQ(name));
  btOk->setEnabled(false);
}

void TDlgCreateArrayForm::SelectionChanged() {
  btOk->setEnabled(!lbFields->selectedItems().isEmpty());
}

void TDlgCreateArrayForm::done(int result) {
  if (result == QDialog::Accepted) {
    // Cleared first because the form can be shown more than once. The names follow the order of
    // the list, not that of the clicks, and a cancelled dialog leaves the earlier choice as it
    // was.
    ChosenFields.clear();
    for (int i = 0; i < lbFields->count(); ++i)
      if (lbFields->item(i)->isSelected())
        ChosenFields.push_back(SmallDialogS(lbFields->item(i)->text()));
    WantLabels = chWantLabels->isChecked();
  }
  QDialog::done(result);
}

// ----- TDlgCreateModelForm

TDlgCreateModelForm::TDlgCreateModelForm(TModelSource source, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
  setObjectName("DlgCreateModelForm");
  SetTextNumber(this, Msg::NewModelCaption);
  auto* main = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  eNewModelName = Named<QLineEdit>(this, "eNewModelName");
  form->addRow(Named<QLabel>(this, "Label1", Msg::NewModelNameLabel), eNewModelName);
  auto* base = new QHBoxLayout;
  cbBaseModel = Named<QComboBox>(this, "cbBaseModel");
  btShowGallery = Named<QPushButton>(this, "btShowGallery", Msg::NewModelGalleryButton);
  base->addWidget(cbBaseModel, 1);
  base->addWidget(btShowGallery);
  form->addRow(Named<QLabel>(this, "Label2", Msg::BaseModelLabel), base);
  main->addLayout(form);
  std::tie(btOk, btCancel) = OkCancel(this, main);
  TranslateForm(this);

  for (const auto& name : source_.Names) cbBaseModel->addItem(SmallDialogQ(name));
  // findText gives -1 for an unknown default; max(0, -1) then selects the first model.
  cbBaseModel->setCurrentIndex(
      std::max(0, cbBaseModel->findText(SmallDialogQ(source_.DefaultName))));
  // An empty std::function throws when called, so the button is enabled only with a gallery to
  // open.
  btShowGallery->setEnabled(static_cast<bool>(source_.ShowGallery));
  connect(eNewModelName, &QLineEdit::textChanged, this,
          [this](const QString& text) { btOk->setEnabled(!text.isEmpty()); });
  connect(btShowGallery, &QPushButton::clicked, this, [this] {
    if (const auto chosen = source_.ShowGallery(SmallDialogS(cbBaseModel->currentText())))
      cbBaseModel->setCurrentIndex(cbBaseModel->findText(SmallDialogQ(*chosen)));
  });
}

void TDlgCreateModelForm::done(int result) {
  if (result == QDialog::Accepted) {
    // An ECorvalenError from the name, the source or the copy goes to UnRaiseError and the dialog
    // stays open for another try. NewModelFile is set only after the copy has returned, so a
    // failed copy does not change it.
    try {
      const std::string file =
          NewModelFileName(source_.LocalFolder, SmallDialogS(eNewModelName->text()));
      const std::string from = source_.FileOf(SmallDialogS(cbBaseModel->currentText()));
      CopyFile(from, file);
      NewModelFile = file;
    } catch (const ECorvalenError& e) {
      UnRaiseError(e);
      return;
    }
  }
  QDialog::done(result);
}

}  // namespace qy
