/*
 * Builds the export dialog in code and keeps it in step with a rules object that holds the real
 * state. A user gesture is passed to rules_, which may change several values, and Display() then
 * copies the result back into the controls. The first showEvent fits the form to send or file mode
 * and loads the rules; done() lets the rules refuse an OK and hands them the outcome before the
 * dialog closes.
 */
#include "report/gui/visual_export_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

// Coordinates are relative to the widget's parent; text number 0 leaves the widget without a
// caption.
template <class W>
W* Put(W* widget, int left, int top, int width, int height, int textNumber = 0) {
  widget->setGeometry(left, top, width, height);
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

// The minus sign is allowed because the end page takes negative numbers: its minimum is set to
// -1e9, while the start page begins at 1.
TQySpinEdit* PageSpin(QWidget* parent, int left, int top) {
  auto* edit = Put(new TQySpinEdit(parent), left, top, 52, 21);
  edit->Rules().AuthorizedChars = "0123456789-\b";
  return edit;
}

// Equal text is left alone, so a field the user is typing in is not edited again after every key.
void ShowText(TQySpinEdit* edit, const std::string& text) {
  if (edit->text().toStdString() != text) edit->Rules().TextEdited(text);
}

}  // namespace

// `choice` is kept by reference and must outlive the form. Values from it reach the controls at
// the first show, not here.
TVisualExportDialogForm::TVisualExportDialogForm(TVisualExportChoice& choice, QWidget* parent)
    : QDialog(parent), choice_(choice), rules_(choice) {
  setObjectName("VisualExportDialogForm");
  resize(400, 296);
  rgFormat = Put(new QGroupBox(this), 8, 8, 160, 172, Msg::OutputFormatGroup);
  rgFormat->setProperty(kRadioGroupProperty, true);
  for (int i = 0; i < TVisualExportRules::kFormats; ++i)
    rbFormat[i] = Put(new QRadioButton(rgFormat), 8, 18 + 21 * i, 148, 18);
  gbPages = Put(new QGroupBox(this), 176, 8, 216, 172, Msg::ExportPagesGroup);
  rbAll = Put(new QRadioButton(gbPages), 8, 20, 120, 18, Msg::ExportAllPages);
  rbPages = Put(new QRadioButton(gbPages), 8, 46, 60, 18, Msg::ExportSomePages);
  eStartPage = PageSpin(gbPages, 70, 44);
  eStartPage->SetMinValue(1);
  Label1 = Put(new QLabel(gbPages), 124, 46, 24, 18, Msg::ExportPageRangeTo);
  Label1->setAlignment(Qt::AlignHCenter);
  eEndPage = PageSpin(gbPages, 150, 44);
  eEndPage->SetMinValue(-1e9);
  rbCurrentPage = Put(new QRadioButton(gbPages), 8, 74, 200, 18, Msg::ExportCurrentPage);
  chCompress = Put(new QCheckBox(gbPages), 8, 140, 200, 18, Msg::CompressFileZip);
  rbPages->setChecked(true);
  gbFileName = Put(new QGroupBox(this), 8, 188, 384, 56, Msg::ExportedFileNameGroup);
  eFileName = Put(new QLineEdit(gbFileName), 8, 22, 272, 22);
  btBrowse = Put(new QPushButton(gbFileName), 288, 21, 88, 24, Msg::BrowseButton);
  pnImage = Put(new TQyAniPict(this), 8, 252, 32, 32);
  pnImage->hide();
  btOK = Put(new QPushButton(this), 212, 256, 86, 26, Msg::OkButton);
  btCancel = Put(new QPushButton(this), 306, 256, 86, 26, Msg::CancelButton);
  btOK->setDefault(true);

  // Both buttons end in done(), as does Esc, so the closing check has a single place.
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // clicked is emitted for user clicks but not for setChecked(), so Display() can set the buttons
  // without calling these handlers. The index is captured by value because the lambda outlives the
  // loop.
  for (int i = 0; i < TVisualExportRules::kFormats; ++i)
    connect(rbFormat[i], &QRadioButton::clicked, this, [this, i] {
      rules_.FormatClicked(i);
      Display();
    });
  connect(chCompress, &QCheckBox::clicked, this, [this](bool checked) {
    rules_.CompressClicked(checked);
    Display();
  });
  // textEdited, unlike textChanged, stays silent when Display() or BrowseClicked() calls
  // setText().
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
    // Set after NoteFocus(), which would overwrite it: a click need not move the keyboard focus to
    // the button.
    rules_.PagesFocused = true;
    rules_.PagesClicked();
    Display();
  });
  eStartPage->OnChange = [this](QObject*) {
    // Display() writes this field too; without the guard its half-finished update could feed back
    // into the rules and start Display() again.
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

// Must run before the page rules are called, since they work from these flags and not from the
// widgets.
void TVisualExportDialogForm::NoteFocus() {
  rules_.StartFocused = eStartPage->hasFocus();
  rules_.EndFocused = eEndPage->hasFocus();
  rules_.PagesFocused = rbPages->hasFocus();
}

// A form can be shown again, for instance after being minimized; shown_ keeps that from reloading
// the rules over the user's input.
void TVisualExportDialogForm::showEvent(QShowEvent* event) {
  if (!shown_) {
    shown_ = true;
    // The send-mode title has to be the message numbered directly after VisualExportTitle.
    SetTextNumber(this, Msg::VisualExportTitle + (choice_.Send ? 1 : 0));
    // Translation comes before the resizing below, because sizeHint() measures the caption in its
    // final language.
    TranslateForm(this);
    // "Pages" as wide as its text; its fields stand right of it.
    rbPages->resize(std::max(rbPages->width(), rbPages->sizeHint().width()), rbPages->height());
    rbFormat[TVisualExportRules::fmHtml]->setEnabled(choice_.HtmlAllowed);
    pnImage->setVisible(choice_.Send);
    gbFileName->setVisible(!choice_.Send);
    if (choice_.Send) {
      // The file name is not asked: the form ends above its group.
      btOK->move(btOK->x(), gbFileName->y());
      btCancel->move(btCancel->x(), gbFileName->y());
      pnImage->move(pnImage->x(), gbFileName->y());
      // With the group at 188 the form becomes 224 high: the buttons end at 214 and the 32-pixel
      // picture at 220.
      setFixedHeight(gbFileName->y() + 36);
    }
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
  // The order must match the values of rules_.Pages: 0 all, 1 a range, 2 the current page.
  QRadioButton* const pages[] = {rbAll, rbPages, rbCurrentPage};
  pages[rules_.Pages]->setChecked(true);
  chCompress->setChecked(rules_.Compress);
  if (eFileName->text().toStdString() != rules_.FileName) {
    // The caret stays where the user left it.
    const int caret = eFileName->cursorPosition();
    eFileName->setText(QString::fromStdString(rules_.FileName));
    // setText() puts the caret at the end. A caret at 12 returns to 12, or to 9 if the new name
    // has just 9 characters.
    eFileName->setCursorPosition(std::min(caret, int(eFileName->text().size())));
  }
  updating_ = false;
}

void TVisualExportDialogForm::BrowseClicked() {
  const std::filesystem::path current(eFileName->text().toStdString());
  // A name without folder starts in the environment's report folder.
  std::string start = current.string();
  // With the folder /data/reports/, the name sales.pdf starts as /data/reports/sales.pdf, while
  // out/sales.pdf stays as typed. An empty name starts in the folder itself.
  const std::string folder = Process().Env ? Environment().DefaultReportDir : std::string();
  if (current.parent_path().empty() && !folder.empty())
    start = WithEndSlash(folder) + current.filename().string();
  const std::int32_t filter = TVisualExportRules::FilterText(rules_.Format);
  OpenFileBox box{LangStr(Msg::SelectFileTitle), filter ? LangStr(filter) : std::string(), start};
  if (const auto chosen = UI().SelectFile(box)) {
    eFileName->setText(QString::fromStdString(*chosen));
    // setText() emits no textEdited, so the rules are told directly. A cancelled file box leaves
    // everything as it was.
    rules_.FileNameChanged(*chosen);
    Display();
  }
}

// When CloseQuery() refuses an OK, the base done() is not reached and the dialog stays open;
// Cancel skips the question. Close() precedes the base call so that the answer is complete when
// exec() returns.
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
