#include "report/gui/export_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
W* At(W* widget, int left, int top, int width, int height, int textNumber = 0) {
  widget->setGeometry(left, top, width, height);
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

// A group box whose radio buttons take the items of its text, one a row.
QGroupBox* RadioGroup(QWidget* parent, int left, int top, int width, int textNumber,
                      QRadioButton** buttons, int count) {
  auto* group = At(new QGroupBox(parent), left, top, width, 24 + 20 * count, textNumber);
  group->setProperty(kRadioGroupProperty, true);
  for (int i = 0; i < count; ++i)
    buttons[i] = At(new QRadioButton(group), 8, 18 + 20 * i, width - 16, 18);
  return group;
}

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
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(520, 372);
  rgSeparator = RadioGroup(this, 8, 8, 140, Msg::SeparatorGroup, rbSeparator, 5);
  eFieldWidth = At(new TQySpinEdit(this), 84, 134, 56, 21);
  eFieldWidth->Rules().AuthorizedChars = "0123456789-\b";
  eFieldWidth->SetMinValue(1);
  rgHeader = RadioGroup(this, 156, 8, 140, Msg::FileHeaderGroup, rbHeader, 3);
  rgWriteMode = RadioGroup(this, 156, 96, 140, Msg::ExistingFileGroup, rbWriteMode, 2);
  gbSource = At(new QGroupBox(this), 304, 8, 208, 84, Msg::ExportSourceGroup);
  rbSourceDataset = At(new QRadioButton(gbSource), 8, 18, 194, 28, Msg::ExportDataList);
  rbSourceDocument = At(new QRadioButton(gbSource), 8, 50, 194, 28, Msg::ExportDocumentFields);
  gbSpecial = At(new QGroupBox(this), 8, 166, 504, 72, Msg::IncludeGroup);
  chWantGroupBlocks = At(new QCheckBox(gbSpecial), 8, 18, 156, 18, Msg::IncludeGroupBlocks);
  chWantColHeaderBlocks = At(new QCheckBox(gbSpecial), 8, 42, 156, 18, Msg::IncludeColHeaderBlocks);
  chWantUserBlocks = At(new QCheckBox(gbSpecial), 174, 18, 156, 18, Msg::IncludeUserBlocks);
  chWantConstantFields = At(new QCheckBox(gbSpecial), 340, 18, 156, 18, Msg::IncludeConstantFields);
  chWantMemoFields = At(new QCheckBox(gbSpecial), 340, 42, 156, 18, Msg::IncludeMemoFields);
  gbFileName = At(new QGroupBox(this), 8, 244, 504, 52, Msg::FileNameGroup);
  eFileName = At(new QLineEdit(gbFileName), 8, 20, 388, 22);
  btBrowse = At(new QPushButton(gbFileName), 404, 19, 92, 24, Msg::BrowseButton);
  btLoad = At(new QPushButton(this), 8, 336, 100, 26, Msg::LoadButton);
  btSave = At(new QPushButton(this), 116, 336, 100, 26, Msg::SaveButton);
  btOK = At(new QPushButton(this), 332, 336, 86, 26, Msg::OkButton);
  btCancel = At(new QPushButton(this), 426, 336, 86, 26, Msg::CancelButton);
  btOK->setDefault(true);
  rgSeparator->setFocus();

  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (int i = 0; i < 5; ++i)
    connect(rbSeparator[i], &QRadioButton::clicked, this, [this, i] { SeparatorClicked(i); });
  connect(rbSourceDataset, &QRadioButton::clicked, this, [this] { SourceClicked(); });
  connect(rbSourceDocument, &QRadioButton::clicked, this, [this] { SourceClicked(); });
  connect(btBrowse, &QPushButton::clicked, this, [this] { BrowseClicked(); });
  connect(btLoad, &QPushButton::clicked, this, [this] { LoadClicked(); });
  connect(btSave, &QPushButton::clicked, this, [this] { SaveClicked(); });
}

TExportDialogForm::~TExportDialogForm() = default;

QCheckBox* TExportDialogForm::Inclusion(int i) const {
  QCheckBox* const boxes[] = {chWantGroupBlocks, chWantConstantFields, chWantMemoFields,
                              chWantUserBlocks, chWantColHeaderBlocks};
  return boxes[i];
}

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
  rules_.SourceDataset = !rbSourceDocument->isChecked();
  rules_.Separator = Checked(rbSeparator, 5);
  rules_.FieldWidth = std::int32_t(eFieldWidth->Value());
  rules_.Header = Checked(rbHeader, 3);
  rules_.Append = rbWriteMode[1]->isChecked();
  for (int i = 0; i < TExportDialogRules::kInclusions; ++i)
    rules_.Include[i] = Inclusion(i)->isChecked();
  rules_.FileName = eFileName->text().toStdString();
}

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
  name = (folder.empty() ? DefaultReportFolder() : folder + "/") + name;
  OpenFileBox box{{}, LangStr(Msg::TextExportFilesFilter), name};
  if (const auto chosen = UI().SelectFile(box)) eFileName->setText(QString::fromStdString(*chosen));
}

void TExportDialogForm::LoadClicked() {
  OpenFileBox box{LangStr(Msg::LoadExportParamsTitle), LangStr(Msg::TextFilesFilter),
                  DefaultReportFolder()};
  const auto chosen = UI().SelectFile(box);
  if (!chosen) return;
  rules_.LoadOptionFile(*chosen);
  DisplayOptions();
}

void TExportDialogForm::SaveClicked() {
  Collect();
  OpenFileBox box{LangStr(Msg::SaveExportParamsTitle), LangStr(Msg::TextFilesFilter),
                  rules_.ProposedOptionFile(DefaultReportFolder())};
  if (const auto chosen = UI().SelectFile(box)) rules_.SaveOptionFile(*chosen);
}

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
