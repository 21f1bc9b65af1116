/*
 * Lets the user set the options of a text export, with the values and checks held in a rules
 * object and the controls as its view. DisplayOptions copies the rules into the controls and
 * Collect copies them back, so both must cover the same options. The first showing fills the
 * controls; loading an option file fills them again. Accepting collects, checks and saves before
 * the dialog closes, and the installed callback then copies the options to the report.
 */
#include "report/gui/export_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "env/environment.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

template <class W>
W* Made(W* widget, int textNumber = 0) {
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

// A group box whose radio buttons take the items of its text, one a row.
QGroupBox* RadioGroup(QWidget* parent, int textNumber, QRadioButton** buttons, int count) {
  auto* group = Made(new QGroupBox(parent), textNumber);
  group->setProperty(kRadioGroupProperty, true);
  auto* column = new QVBoxLayout(group);
  // A button's position in the array is the number stored in the rules. Sharing the group as
  // parent makes the buttons exclude one another.
  for (int i = 0; i < count; ++i) column->addWidget(buttons[i] = new QRadioButton(group));
  column->addStretch();
  return group;
}

// With no button checked the first item counts as chosen.
int Checked(QRadioButton* const* buttons, int count) {
  for (int i = 0; i < count; ++i)
    if (buttons[i]->isChecked()) return i;
  return 0;
}

std::string DefaultReportFolder() {
  return Process().Env ? Environment().DefaultReportDir : std::string();
}

}  // namespace

TExportDialogForm::TExportDialogForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ExportDialogForm");
  SetTextNumber(this, Msg::TextExportTitle);
  // Asks for a title bar without a close button, so the dialog is left through its buttons or the
  // keyboard.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Each box as large as its texts: the groups side by side, the inclusions
  // in a grid, the file name, the buttons.
  rgSeparator = RadioGroup(this, Msg::SeparatorGroup, rbSeparator, 5);
  eFieldWidth = new TQySpinEdit(this);
  eFieldWidth->Rules().AuthorizedChars = "0123456789-\b";
  eFieldWidth->SetMinValue(1);
  // Room for five digits plus 24 pixels, but at least 56: digits 7 pixels wide give 59, digits 6
  // wide give 54 and so 56.
  eFieldWidth->setFixedWidth(
      std::max(56, eFieldWidth->fontMetrics().horizontalAdvance("00000") + 24));
  // The width's box keeps its room while it is hidden.
  QSizePolicy keep = eFieldWidth->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  eFieldWidth->setSizePolicy(keep);
  rgHeader = RadioGroup(this, Msg::FileHeaderGroup, rbHeader, 3);
  rgWriteMode = RadioGroup(this, Msg::ExistingFileGroup, rbWriteMode, 2);
  gbSource = Made(new QGroupBox(this), Msg::ExportSourceGroup);
  rbSourceDataset = Made(new QRadioButton(gbSource), Msg::ExportDataList);
  rbSourceDocument = Made(new QRadioButton(gbSource), Msg::ExportDocumentFields);
  auto* source = new QVBoxLayout(gbSource);
  source->addWidget(rbSourceDataset);
  source->addWidget(rbSourceDocument);
  source->addStretch();
  gbSpecial = Made(new QGroupBox(this), Msg::IncludeGroup);
  chWantGroupBlocks = Made(new QCheckBox(gbSpecial), Msg::IncludeGroupBlocks);
  chWantColHeaderBlocks = Made(new QCheckBox(gbSpecial), Msg::IncludeColHeaderBlocks);
  chWantUserBlocks = Made(new QCheckBox(gbSpecial), Msg::IncludeUserBlocks);
  chWantConstantFields = Made(new QCheckBox(gbSpecial), Msg::IncludeConstantFields);
  chWantMemoFields = Made(new QCheckBox(gbSpecial), Msg::IncludeMemoFields);
  auto* special = new QGridLayout(gbSpecial);
  special->addWidget(chWantGroupBlocks, 0, 0);
  special->addWidget(chWantColHeaderBlocks, 1, 0);
  special->addWidget(chWantUserBlocks, 0, 1);
  special->addWidget(chWantConstantFields, 0, 2);
  special->addWidget(chWantMemoFields, 1, 2);
  gbFileName = Made(new QGroupBox(this), Msg::FileNameGroup);
  eFileName = new QLineEdit(gbFileName);
  eFileName->setMinimumWidth(300);
  btBrowse = Made(new QPushButton(gbFileName), Msg::BrowseButton);
  auto* file = new QHBoxLayout(gbFileName);
  file->addWidget(eFileName, 1);
  file->addWidget(btBrowse);
  btLoad = Made(new QPushButton(this), Msg::LoadButton);
  btSave = Made(new QPushButton(this), Msg::SaveButton);
  btOK = Made(new QPushButton(this), Msg::OkButton);
  btCancel = Made(new QPushButton(this), Msg::CancelButton);

  // These layouts are made without a parent and get their owner when they are added to the form's
  // own layout below.
  auto* separator = new QVBoxLayout;
  separator->addWidget(rgSeparator, 1);
  separator->addWidget(eFieldWidth, 0, Qt::AlignRight);
  auto* header = new QVBoxLayout;
  header->addWidget(rgHeader);
  header->addWidget(rgWriteMode);
  header->addStretch();
  auto* sourceColumn = new QVBoxLayout;
  sourceColumn->addWidget(gbSource);
  sourceColumn->addStretch();
  auto* groups = new QHBoxLayout;
  groups->addLayout(separator);
  groups->addLayout(header);
  groups->addLayout(sourceColumn, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btLoad);
  buttons->addWidget(btSave);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(groups);
  all->addWidget(gbSpecial);
  all->addWidget(gbFileName);
  all->addStretch();
  all->addLayout(buttons);
  btOK->setDefault(true);
  rgSeparator->setFocus();

  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The clicked signal comes from the user's action and not from setChecked. DisplayOptions can
  // therefore set the buttons without running SeparatorClicked, which may change the file name,
  // but it has to update the width box and the source group itself.
  for (int i = 0; i < 5; ++i)
    connect(rbSeparator[i], &QRadioButton::clicked, this, [this, i] { SeparatorClicked(i); });
  connect(rbSourceDataset, &QRadioButton::clicked, this, [this] { SourceClicked(); });
  connect(rbSourceDocument, &QRadioButton::clicked, this, [this] { SourceClicked(); });
  connect(btBrowse, &QPushButton::clicked, this, [this] { BrowseClicked(); });
  connect(btLoad, &QPushButton::clicked, this, [this] { LoadClicked(); });
  connect(btSave, &QPushButton::clicked, this, [this] { SaveClicked(); });
}

TExportDialogForm::~TExportDialogForm() = default;

// Gives the box for position i of the rules' Include array. This order differs from the one on
// screen, and both DisplayOptions and Collect depend on it; i must lie in 0 to 4.
QCheckBox* TExportDialogForm::Inclusion(int i) const {
  QCheckBox* const boxes[] = {chWantGroupBlocks, chWantConstantFields, chWantMemoFields,
                              chWantUserBlocks, chWantColHeaderBlocks};
  return boxes[i];
}

// The setup runs at the first showing alone, so showing the form again keeps the entries.
// DocumentExport must be set before that.
void TExportDialogForm::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    TranslateForm(this);
    rules_.DocumentExport = DocumentExport;
    rbSourceDocument->setEnabled(DocumentExport);
    rules_.Show();
    DisplayOptions();
  }
  QDialog::showEvent(event);
}

void TExportDialogForm::DisplayOptions() {
  (rules_.SourceDataset ? rbSourceDataset : rbSourceDocument)->setChecked(true);
  // Separator and Header index the button arrays directly, so they must lie in 0 to 4 and 0 to 2.
  rbSeparator[rules_.Separator]->setChecked(true);
  eFieldWidth->SetValue(rules_.FieldWidth);
  rbHeader[rules_.Header]->setChecked(true);
  rbWriteMode[rules_.Append ? 1 : 0]->setChecked(true);
  for (int i = 0; i < TExportDialogRules::kInclusions; ++i)
    Inclusion(i)->setChecked(rules_.Include[i]);
  eFileName->setText(QString::fromStdString(rules_.FileName));
  eFieldWidth->setVisible(rules_.FieldWidthVisible());
  SourceClicked();
}

void TExportDialogForm::Collect() {
  // With neither source button checked this gives the dataset.
  rules_.SourceDataset = !rbSourceDocument->isChecked();
  rules_.Separator = Checked(rbSeparator, 5);
  rules_.FieldWidth = std::int32_t(eFieldWidth->Value());
  rules_.Header = Checked(rbHeader, 3);
  rules_.Append = rbWriteMode[1]->isChecked();
  for (int i = 0; i < TExportDialogRules::kInclusions; ++i)
    rules_.Include[i] = Inclusion(i)->isChecked();
  rules_.FileName = eFileName->text().toStdString();
}

// The typed name goes into the rules first because it is written back to the field afterwards;
// without this step an older name would overwrite the user's typing.
void TExportDialogForm::SeparatorClicked(int item) {
  rules_.FileName = eFileName->text().toStdString();
  rules_.SeparatorClicked(item);
  eFileName->setText(QString::fromStdString(rules_.FileName));
  eFieldWidth->setVisible(rules_.FieldWidthVisible());
}

void TExportDialogForm::SourceClicked() {
  rules_.SourceDataset = !rbSourceDocument->isChecked();
  gbSpecial->setEnabled(rules_.InclusionsEnabled());
}

void TExportDialogForm::BrowseClicked() {
  std::string name = std::filesystem::path(eFileName->text().toStdString()).filename().string();
  const std::string folder =
      std::filesystem::path(eFileName->text().toStdString()).parent_path().string();
  // A name without a folder gets the default folder put before it as it stands, with no separator
  // added; "out/list.txt" keeps its own folder.
  name = (folder.empty() ? DefaultReportFolder() : folder + "/") + name;
  OpenFileBox box{{}, LangStr(Msg::TextExportFilesFilter), name};
  if (const auto chosen = UI().SelectFile(box)) eFileName->setText(QString::fromStdString(*chosen));
}

void TExportDialogForm::LoadClicked() {
  OpenFileBox box{LangStr(Msg::LoadExportParamsTitle), LangStr(Msg::TextFilesFilter),
                  DefaultReportFolder()};
  const auto chosen = UI().SelectFile(box);
  if (!chosen) return;
  // The loaded options replace what was entered in the dialog; a cancelled file box has already
  // returned above.
  rules_.LoadOptionFile(*chosen);
  DisplayOptions();
}

void TExportDialogForm::SaveClicked() {
  // The controls are read first so that the file gets what is on screen, even before OK.
  Collect();
  OpenFileBox box{LangStr(Msg::SaveExportParamsTitle), LangStr(Msg::TextFilesFilter),
                  rules_.ProposedOptionFile(DefaultReportFolder())};
  if (const auto chosen = UI().SelectFile(box)) rules_.SaveOptionFile(*chosen);
}

// Returning without calling QDialog::done keeps the dialog open, which happens when CloseQuery
// refuses or raises an error. Save runs after the checks and before closing, so the options are
// complete when exec returns. Cancelling skips all of this.
void TExportDialogForm::done(int result) {
  if (result == QDialog::Accepted) {
    Collect();
    try {
      if (!rules_.CloseQuery()) return;
    } catch (const ECorvalenError& e) {
      // The dialog stays open for the user to mend the entry.
      UnRaiseError(e);
      return;
    }
    rules_.Save();
  }
  QDialog::done(result);
}

// The options are handed over before exec because the first showing fills the controls. They are
// copied back on OK alone, so cancelling leaves the caller's list unchanged.
void InstallExportDialog(TQuillory& report) {
  report.ExportDialog = [](std::vector<std::string>& options, bool documentAllowed) {
    TExportDialogForm form;
    form.Options() = options;
    form.DocumentExport = documentAllowed;
    if (form.exec() != QDialog::Accepted) return false;
    options = form.Options();
    return true;
  };
}

}  // namespace qy
