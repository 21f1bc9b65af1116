/*
 * Runs two modal dialogs that add blocks to a report: one creates a block chosen from a list, the
 * other copies checked blocks out of a second report loaded from a file. Both do their work in
 * done(), which accept() reaches before the dialog closes, so a failure or a refused question
 * leaves the dialog open with its choices. The import dialog owns the loaded report and holds
 * plain pointers into it, so that list is emptied before the report is replaced or freed. Loading
 * a report also changes which one is installed on the device, hence the repeated calls of
 * target_.Install().
 */
#include "designer/gui/block_dialogs_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "designer/block_dialogs.h"
#include "env/environment.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The form is the button's parent and deletes it; the caption comes from a message number rather
// than a literal.
QPushButton* DialogButton(QDialog* form, const char* name, int text) {
  auto* button = new QPushButton(form);
  button->setObjectName(name);
  SetTextNumber(button, text);
  return button;
}

// The row has no parent yet: the layout it is added to takes ownership. The stretch comes first
// and pushes the buttons to the right.
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// Shows a message of several lines as the multi-line boxes do.
void AddLines(const std::string& text) {
  // The reset drops lines gathered for an earlier box. Text with n breaks gives n + 1 lines:
  // "a\nb" adds "a", then "b", and an empty text adds one empty line.
  MsgMultiReset();
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    MsgMultiAdd(text.substr(start, end - start));
  MsgMultiAdd(text.substr(start));
}

// Runs a handler; an error is shown, never let out into the event loop.
template <class F>
bool Showing(F&& handle) {
  // The result tells done() whether to close: false means the error was already shown and the
  // dialog should stay. Only exceptions derived from std::exception are caught.
  try {
    handle();
    return true;
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return false;
  }
}

}  // namespace

// ----- Creation

TDlgCreateBlockForm::TDlgCreateBlockForm(TDeviceReport& target, QWidget* parent)
    : QDialog(parent), target_(target) {
  setObjectName("DlgCreateBlockForm");
  SetTextNumber(this, Msg::AddBlockTitle);
  resize(351, 347);
  grBlocks = new QTableWidget(this);
  grBlocks->setObjectName("grBlocks");
  grBlocks->setColumnCount(2);
  grBlocks->setHorizontalHeaderLabels(
      {Q(LangStr(Msg::AddBlockNameHeader)), Q(LangStr(Msg::AddBlockTextHeader))});
  grBlocks->verticalHeader()->hide();
  grBlocks->verticalHeader()->setDefaultSectionSize(20);
  grBlocks->setSelectionBehavior(QAbstractItemView::SelectRows);
  grBlocks->setSelectionMode(QAbstractItemView::SingleSelection);
  grBlocks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grBlocks->setColumnWidth(0, 130);
  grBlocks->horizontalHeader()->setStretchLastSection(true);
  const std::vector<design::TBlockChoice> choices = design::CreatableBlocks(target);
  grBlocks->setRowCount(int(choices.size()));
  for (int row = 0; row < int(choices.size()); ++row) {
    grBlocks->setItem(row, 0, new QTableWidgetItem(Q(choices[row].Name)));
    grBlocks->setItem(row, 1, new QTableWidgetItem(Q(choices[row].Text)));
  }
  // With a row selected from the start, Enter on the default button creates the first block. An
  // empty list leaves the current row at -1, which done() turns into a rejection.
  if (!choices.empty()) grBlocks->selectRow(0);
  btOk = DialogButton(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = DialogButton(this, "btCancel", Msg::CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grBlocks);
  layout->addLayout(ButtonRow(btOk, btCancel));
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click takes the same path as OK: accept() calls done(), where the block is made.
  connect(grBlocks, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
  TranslateForm(this);
}

void TDlgCreateBlockForm::done(int result) {
  if (result == QDialog::Accepted) {
    const int row = grBlocks->currentRow();
    // OK with nothing to choose from closes the dialog as if cancelled, and NewBlock stays null.
    if (row < 0) return QDialog::done(QDialog::Rejected);
    const std::string name = grBlocks->item(row, 0)->text().toStdString();
    // When creation fails, the base done() is not reached, so the dialog stays open for another
    // choice.
    if (!Showing([&] { NewBlock = &design::CreateChosenBlock(target_, name); })) return;
  }
  QDialog::done(result);
}

// ----- Import

TDlgImportBlocksForm::TDlgImportBlocksForm(TQuillory& component, TDeviceReport& target,
                                           QWidget* parent)
    : QDialog(parent), component_(component), target_(target) {
  setObjectName("DlgImportBlocksForm");
  SetTextNumber(this, Msg::ImportBlocksTitle);
  resize(281, 337);
  auto* reportLabel = new QLabel(this);
  SetTextNumber(reportLabel, Msg::ImportExternalReport);
  eReportName = new QLineEdit(this);
  eReportName->setObjectName("eReportName");
  btBrowse = DialogButton(this, "btBrowse", Msg::BrowseButton);
  auto* blocksLabel = new QLabel(this);
  SetTextNumber(blocksLabel, Msg::ImportAvailableBlocks);
  lbBlocks = new QListWidget(this);
  lbBlocks->setObjectName("lbBlocks");
  btOK = DialogButton(this, "btOK", Msg::OkButton);
  btOK->setDefault(true);
  // Stays disabled until a block is checked; UpdateOk decides that on each item change.
  btOK->setEnabled(false);
  btCancel = DialogButton(this, "btCancel", Msg::CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(reportLabel);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(eReportName);
  nameRow->addWidget(btBrowse);
  layout->addLayout(nameRow);
  layout->addWidget(blocksLabel);
  layout->addWidget(lbBlocks);
  layout->addLayout(ButtonRow(btOK, btCancel));
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(eReportName, &QLineEdit::textChanged, this, [this] { ReportNameChanged(); });
  connect(lbBlocks, &QListWidget::itemChanged, this, [this] { UpdateOk(); });
  // Double-clicking an item must not get round the disabled OK button, so its state is tested
  // first.
  connect(lbBlocks, &QListWidget::itemDoubleClicked, this, [this] {
    if (btOK->isEnabled()) accept();
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    // The environment's report folder comes first, the designed report's own folder serves when
    // there is no environment. The trailing slash marks the path as a folder with no file name
    // yet.
    std::string folder = Process().Env ? Process().Env->DefaultReportDir : component_.ReportDir;
    OpenFileBox box{LangStr(Msg::ImportBlocksTitle), LangStr(Msg::ReportTextFilesFilter),
                    folder.empty() ? "" : folder + "/"};
    // Setting the text fires textChanged, so a browsed file is loaded by ReportNameChanged just
    // like a typed one.
    if (auto file = UI().SelectFile(box)) eReportName->setText(Q(*file));
  });
  TranslateForm(this);
}

TDlgImportBlocksForm::~TDlgImportBlocksForm() {
  // The pointers in offered_ lead into the report held by source_, so they go first; the target is
  // installed last, once the other report is gone.
  offered_.clear();
  source_.reset();
  target_.Install();  // loading the other report made it the device's
}

// Called on each change of the text, so most calls see an unfinished path. Those return early and
// leave the list and the loaded report as they were.
void TDlgImportBlocksForm::ReportNameChanged() {
  btOK->setEnabled(false);
  const std::filesystem::path file(eReportName->text().toStdString());
  // With an error code the file test returns false on an unreadable path instead of throwing out
  // of the signal handler.
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
  lbBlocks->clear();
  // Must come before source_ is replaced, since that frees the blocks these pointers lead to.
  offered_.clear();
  source_ = std::make_unique<TQuillory>(nullptr);
  // The loaded report uses the designed one's repository, but the folder of its own file.
  source_->Repository = component_.Repository;
  source_->ReportDir = file.parent_path().string();
  source_->SetReportName(file.filename().string());
  // A report that fails to load has its error shown and leaves the list empty or partly filled;
  // control still reaches the Install() below.
  Showing([&] {
    offered_ = design::ImportableBlocks(source_->LaidOutReport(dvLoad));
    for (const TReportBlock* block : offered_) {
      auto* item = new QListWidgetItem(Q(block->Name()), lbBlocks);
      // These calls fire itemChanged and so UpdateOk, which finds nothing checked and keeps OK
      // disabled.
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  });
  target_.Install();
}

std::vector<const TReportBlock*> TDlgImportBlocksForm::Checked() const {
  std::vector<const TReportBlock*> checked;
  // Row i of the list stands for offered_[i], so the list must keep the order in which it was
  // filled. Both bounds are tested because the two are not emptied or filled at the same moment.
  for (int i = 0; i < lbBlocks->count() && i < int(offered_.size()); ++i)
    if (lbBlocks->item(i)->checkState() == Qt::Checked) checked.push_back(offered_[i]);
  return checked;
}

void TDlgImportBlocksForm::UpdateOk() { btOK->setEnabled(!Checked().empty()); }

// Asks in two stages. Blocks that clash with the model are unchecked and reported, and the answer
// is false, so the user must press OK again for the rest. Blocks that would overwrite others then
// need a confirmation; with none of either, the dialog closes without a question.
bool TDlgImportBlocksForm::MayClose() {
  const std::vector<const TReportBlock*> checked = Checked();
  const std::vector<std::string> held = design::ModelFixedClashes(target_, checked);
  if (!held.empty()) {
    for (int i = 0; i < lbBlocks->count(); ++i)
      for (const std::string& name : held)
        if (lbBlocks->item(i)->text().toStdString() == name)
          lbBlocks->item(i)->setCheckState(Qt::Unchecked);
    AddLines(design::ModelClashMessage(target_.ComponentModelName(), held));
    MsgMultiInfo();
    return false;
  }
  const std::vector<std::string> replaced = design::OverwrittenBlocks(target_, checked);
  if (replaced.empty()) return true;
  AddLines(design::OverwriteQuestion(replaced));
  return MsgMultiConfirmation();
}

void TDlgImportBlocksForm::done(int result) {
  if (result == QDialog::Accepted) {
    if (!MayClose()) return;
    // The target is made the installed report before the blocks are copied into it.
    target_.Install();
    if (!Showing([&] { design::ImportChosenBlocks(target_, Checked()); })) return;
  }
  QDialog::done(result);
}

// ----- Entry points

bool RunCreateBlockDialog(TDeviceReport& target, QWidget* parent, TReportBlock** created) {
  TDlgCreateBlockForm form(target, parent);
  // Accepted alone is not enough: `created` is written only when a block really exists, and is
  // left untouched otherwise.
  if (form.exec() != QDialog::Accepted || !form.NewBlock) return false;
  if (created) *created = form.NewBlock;
  return true;
}

bool RunImportBlocksDialog(TQuillory& component, TDeviceReport& target, QWidget* parent) {
  TDlgImportBlocksForm form(component, target, parent);
  // The result is taken before the form is destroyed; its destructor then frees the loaded report
  // and installs the target again.
  return form.exec() == QDialog::Accepted;
}

}  // namespace qy
