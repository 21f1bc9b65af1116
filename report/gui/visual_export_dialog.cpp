#include "report/gui/visual_export_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "env/environment.h"
#include "lib/files.h"
#include "lib/gui/ani_pict.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {
namespace {

template <class W>
W* WithText(W* widget, int textNumber = 0) {
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

TQySpinEdit* PageSpin(QWidget* parent) {
  auto* edit = new TQySpinEdit(parent);
  edit->setFixedWidth(std::max(52, edit->fontMetrics().horizontalAdvance("00000") + 24));
  edit->Rules().AuthorizedChars = "0123456789-\b";
  return edit;
}

void ShowText(TQySpinEdit* edit, const std::string& text) {
  if (edit->text().toStdString() != text) edit->Rules().TextEdited(text);
}

}  // namespace

TVisualExportDialogForm::TVisualExportDialogForm(TVisualExportChoice& choice, QWidget* parent)
    : QDialog(parent), choice_(choice), rules_(choice) {
  setObjectName("VisualExportDialogForm");
  // Each box as large as its texts: the format and the pages side by side,
  // the file name, the buttons.
  rgFormat = WithText(new QGroupBox(this), Msg::OutputFormatGroup);
  rgFormat->setProperty(kRadioGroupProperty, true);
  auto* formats = new QVBoxLayout(rgFormat);
  for (int i = 0; i < TVisualExportRules::kFormats; ++i)
    formats->addWidget(rbFormat[i] = new QRadioButton(rgFormat));
  gbPages = WithText(new QGroupBox(this), Msg::ExportPagesGroup);
  rbAll = WithText(new QRadioButton(gbPages), Msg::ExportAllPages);
  rbPages = WithText(new QRadioButton(gbPages), Msg::ExportSomePages);
  eStartPage = PageSpin(gbPages);
  eStartPage->SetMinValue(1);
  Label1 = WithText(new QLabel(gbPages), Msg::ExportPageRangeTo);
  Label1->setAlignment(Qt::AlignCenter);
  eEndPage = PageSpin(gbPages);
  eEndPage->SetMinValue(-1e9);
  rbCurrentPage = WithText(new QRadioButton(gbPages), Msg::ExportCurrentPage);
  chCompress = WithText(new QCheckBox(gbPages), Msg::CompressFileZip);
  rbPages->setChecked(true);
  auto* range = new QHBoxLayout;
  range->addWidget(rbPages);
  range->addWidget(eStartPage);
  range->addWidget(Label1);
  range->addWidget(eEndPage);
  range->addStretch();
  auto* pages = new QVBoxLayout(gbPages);
  pages->addWidget(rbAll);
  pages->addLayout(range);
  pages->addWidget(rbCurrentPage);
  pages->addStretch();
  pages->addWidget(chCompress);
  gbFileName = WithText(new QGroupBox(this), Msg::ExportedFileNameGroup);
  eFileName = new QLineEdit(gbFileName);
  eFileName->setMinimumWidth(260);
  btBrowse = WithText(new QPushButton(gbFileName), Msg::BrowseButton);
  auto* file = new QHBoxLayout(gbFileName);
  file->addWidget(eFileName, 1);
  file->addWidget(btBrowse);
  pnImage = new TQyAniPict(this);
  pnImage->setFixedSize(32, 32);
  pnImage->hide();
  btOK = WithText(new QPushButton(this), Msg::OkButton);
  btCancel = WithText(new QPushButton(this), Msg::CancelButton);
  auto* groups = new QHBoxLayout;
  groups->addWidget(rgFormat);
  groups->addWidget(gbPages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pnImage);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* all = new QVBoxLayout(this);
  all->addLayout(groups);
  // Sending asks no file name: the form ends above its group.
  all->addWidget(gbFileName);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);
  btOK->setDefault(true);

  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (int i = 0; i < TVisualExportRules::kFormats; ++i)
    connect(rbFormat[i], &QRadioButton::clicked, this, [this, i] {
      rules_.FormatClicked(i);
      Display();
    });
  connect(chCompress, &QCheckBox::clicked, this, [this](bool checked) {
    rules_.CompressClicked(checked);
    Display();
  });
  connect(eFileName, &QLineEdit::textEdited, this, [this](const QString& text) {
    rules_.FileNameChanged(text.toStdString());
    Display();
  });
  connect(rbAll, &QRadioButton::clicked, this, [this] {
    NoteFocus();
    rules_.AllClicked();
    Display();
  });
  connect(rbCurrentPage, &QRadioButton::clicked, this, [this] {
    NoteFocus();
    rules_.CurrentPageClicked();
    Display();
  });
  connect(rbPages, &QRadioButton::clicked, this, [this] {
    NoteFocus();
    rules_.PagesFocused = true;
    rules_.PagesClicked();
    Display();
  });
  eStartPage->OnChange = [this](QObject*) {
    if (updating_) return;
    NoteFocus();
    rules_.StartChanged(eStartPage->text().toStdString());
    Display();
  };
  eEndPage->OnChange = [this](QObject*) {
    if (updating_) return;
    NoteFocus();
    rules_.EndChanged(eEndPage->text().toStdString());
    Display();
  };
  connect(btBrowse, &QPushButton::clicked, this, [this] { BrowseClicked(); });
}

TVisualExportDialogForm::~TVisualExportDialogForm() = default;

void TVisualExportDialogForm::NoteFocus() {
  rules_.StartFocused = eStartPage->hasFocus();
  rules_.EndFocused = eEndPage->hasFocus();
  rules_.PagesFocused = rbPages->hasFocus();
}

void TVisualExportDialogForm::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    SetTextNumber(this, Msg::VisualExportTitle + (choice_.Send ? 1 : 0));
    TranslateForm(this);
    rbFormat[TVisualExportRules::fmHtml]->setEnabled(choice_.HtmlAllowed);
    pnImage->setVisible(choice_.Send);
    gbFileName->setVisible(!choice_.Send);
    rules_.Show();
    Display();
  }
  QDialog::showEvent(event);
}

void TVisualExportDialogForm::Display() {
  updating_ = true;
  rbFormat[rules_.Format]->setChecked(true);
  ShowText(eStartPage, rules_.StartText);
  ShowText(eEndPage, rules_.EndText);
  QRadioButton* const pages[] = {rbAll, rbPages, rbCurrentPage};
  pages[rules_.Pages]->setChecked(true);
  chCompress->setChecked(rules_.Compress);
  if (eFileName->text().toStdString() != rules_.FileName) {
    // The caret stays where the user left it.
    const int caret = eFileName->cursorPosition();
    eFileName->setText(QString::fromStdString(rules_.FileName));
    eFileName->setCursorPosition(std::min(caret, int(eFileName->text().size())));
  }
  updating_ = false;
}

void TVisualExportDialogForm::BrowseClicked() {
  const std::filesystem::path current(eFileName->text().toStdString());
  // A name without folder starts in the environment's report folder.
  std::string start = current.string();
  const std::string folder = Process().Env ? Environment().DefaultReportDir : std::string();
  if (current.parent_path().empty() && !folder.empty())
    start = WithEndSlash(folder) + current.filename().string();
  const std::int32_t filter = TVisualExportRules::FilterText(rules_.Format);
  OpenFileBox box{LangStr(Msg::SelectFileTitle), filter ? LangStr(filter) : std::string(), start};
  if (const auto chosen = UI().SelectFile(box)) {
    eFileName->setText(QString::fromStdString(*chosen));
    rules_.FileNameChanged(*chosen);
    Display();
  }
}

void TVisualExportDialogForm::done(int result) {
  const bool ok = result == QDialog::Accepted;
  if (ok && !rules_.CloseQuery()) return;
  rules_.Close(ok);
  QDialog::done(result);
}

void InstallVisualExportDialog(TQuillory& report) {
  report.VisualExportDialog = [](TVisualExportChoice& choice) {
    TVisualExportDialogForm form(choice);
    return form.exec() == QDialog::Accepted;
  };
}

}  // namespace qy
