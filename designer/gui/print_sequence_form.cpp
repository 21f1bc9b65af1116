/*
 * Edits one block's print-before or print-after sequence in a modal dialog and hands the new text
 * back to the caller. The text is split into items, each shown in its own panel, which decodes its
 * item into controls and encodes them back. A panel's stored text may lag behind its controls
 * until it is encoded, which moving an item and accepting the dialog do for all panels first.
 * Items, the layout order and Current have to stay in step, and SetCurrent moves the marker and
 * refreshes the buttons. Accepting checks the items, joins their texts and may change the report's
 * sharing settings.
 */
#include "designer/gui/print_sequence_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "env/environment.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"
#include "report/model/report_block.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"

namespace qy {

namespace {

// Serves as the fixed height of a panel and as the scroll bar's single step, so that one step
// moves the stack by exactly one item.
constexpr int kPanelHeight = 102;

QString QStr(const std::string& text) { return QString::fromStdString(text); }

// Portable sub-report names are made relative to this folder, and the file box opens in it while
// no name is typed.
std::string ReportFolder(const TDeviceReport& report) {
  return std::filesystem::path(report.ReportFileName()).parent_path().string();
}

}  // namespace

// ----- One item

TBlockPanel::TBlockPanel(TDlgPrintSequenceForm& form, const std::vector<std::string>& blockNames)
    : QFrame(nullptr), form_(form) {
  // The frame starts without a parent. NewPanel inserts it into the host's layout, which gives it
  // its parent and with it its owner.
  setFrameShape(QFrame::StyledPanel);
  setFixedHeight(kPanelHeight);
  setMinimumWidth(600);
  auto* row = new QHBoxLayout(this);
  imCurrent = Named<QLabel>(this, "imCurrent");
  imCurrent->setText(QString::fromUtf8("\u25b6"));
  imCurrent->setFixedWidth(14);
  row->addWidget(imCurrent);

  auto* kinds = new QVBoxLayout;
  auto* group = new QButtonGroup(this);
  rbBlock = Named<QRadioButton>(this, "rbBlock", Msg::SequenceKindBlock);
  rbSubReport = Named<QRadioButton>(this, "rbSubReport", Msg::SequenceKindSubReport);
  rbTocEntry = Named<QRadioButton>(this, "rbTocEntry", Msg::SequenceKindTocEntry);
  rbToc = Named<QRadioButton>(this, "rbToc", Msg::SequenceKindToc);
  // Choosing a kind toggles two buttons, the old one off and the new one on. Passing on only the
  // second keeps it to one ControlChanged for each choice.
  for (QRadioButton* rb : {rbBlock, rbSubReport, rbTocEntry, rbToc}) {
    group->addButton(rb);
    kinds->addWidget(rb);
    connect(rb, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ControlChanged();
    });
  }
  row->addLayout(kinds);

  auto* target = new QGridLayout;
  laBlock = Named<QLabel>(this, "laBlock", Msg::SequenceBlockLabel);
  cbBlock = Named<QComboBox>(this, "cbBlock");
  for (const std::string& name : blockNames) cbBlock->addItem(QStr(name));
  laSubReport = Named<QLabel>(this, "laSubReport", Msg::SequenceSubReportLabel);
  eSubReport = Named<QLineEdit>(this, "eSubReport");
  btBrowse = Named<QPushButton>(this, "btBrowse", Msg::BrowseButton);
  target->addWidget(laBlock, 0, 0);
  target->addWidget(cbBlock, 1, 0);
  target->addWidget(laSubReport, 2, 0);
  auto* file = new QHBoxLayout;
  file->addWidget(eSubReport);
  file->addWidget(btBrowse);
  target->addLayout(file, 3, 0);
  eSubReport->setMinimumWidth(150);
  row->addLayout(target, 1);
  // The activated and textEdited signals come from the user alone, so the setCurrentIndex and
  // setText calls in Decode do not raise them.
  connect(cbBlock, &QComboBox::activated, this, [this] { ControlChanged(); });
  connect(eSubReport, &QLineEdit::textEdited, this, [this] { ControlChanged(); });
  connect(btBrowse, &QPushButton::clicked, this, [this] { form_.BrowseSubReport(*this); });

  pnOptions = Named<QWidget>(this, "pnOptions");
  auto* options = new QGridLayout(pnOptions);
  options->setContentsMargins(0, 0, 0, 0);
  auto* insert = Named<QLabel>(pnOptions, "laInsert", Msg::SequenceInsert);
  seCount = Named<QSpinBox>(pnOptions, "seCount");
  // The range is set before valueChanged is connected: raising the minimum to 1 moves the box off
  // its initial 0, which would otherwise count as an edit.
  seCount->setRange(1, 9999);
  auto* times = Named<QLabel>(pnOptions, "laTimes", Msg::SequenceTimes);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(insert);
  countRow->addWidget(seCount);
  countRow->addWidget(times);
  countRow->addStretch();
  options->addLayout(countRow, 0, 0);
  chNewPage = Named<QCheckBox>(pnOptions, "chNewPage", Msg::SequenceNewPage);
  chResetPaging = Named<QCheckBox>(pnOptions, "chResetPaging", Msg::SequenceResetPaging);
  chForceFirstHeader =
      Named<QCheckBox>(pnOptions, "chForceFirstHeader", Msg::SequenceForceFirstHeader);
  chNewSection = Named<QCheckBox>(pnOptions, "chNewSection", Msg::SequenceNewSection);
  options->addWidget(chNewPage, 1, 0);
  options->addWidget(chResetPaging, 2, 0);
  options->addWidget(chForceFirstHeader, 1, 1);
  options->addWidget(chNewSection, 2, 1);
  options->setColumnStretch(0, 1);
  options->setColumnStretch(1, 1);
  // With clicked rather than toggled, the setChecked calls made by UpdateControls do not come back
  // in here.
  for (QCheckBox* box : {chNewPage, chResetPaging, chForceFirstHeader, chNewSection})
    connect(box, &QCheckBox::clicked, this, [this] { ControlChanged(); });
  connect(seCount, &QSpinBox::valueChanged, this, [this] { ControlChanged(); });
  row->addWidget(pnOptions, 2);
}

// Reads the controls and changes nothing. The target comes from the file box for a sub-report and
// from the list for a block or a contents entry; the table of contents itself has none. A list
// with no choice gives an empty target, which is then what the check on OK gets to see.
design::TSequenceItem TBlockPanel::Shown() const {
  design::TSequenceItem item;
  item.Kind = rbSubReport->isChecked()  ? design::siSubReport
              : rbTocEntry->isChecked() ? design::siTocEntry
              : rbToc->isChecked()      ? design::siToc
                                        : design::siBlock;
  if (item.Kind == design::siSubReport) item.Target = eSubReport->text().toStdString();
  if (item.Kind == design::siBlock || item.Kind == design::siTocEntry)
    item.Target = cbBlock->currentIndex() >= 0 ? cbBlock->currentText().toStdString() : "";
  item.Count = seCount->value();
  item.NewPage = chNewPage->isChecked();
  item.ResetPaging = chResetPaging->isChecked();
  item.ForceFirstHeader = chForceFirstHeader->isChecked();
  item.NewSection = chNewSection->isChecked();
  return item;
}

// Loaded is down for the whole pass, because setting the radio buttons and the count raises the
// same signals as the user does. ControlChanged would otherwise make each panel current while it
// is being filled.
void TBlockPanel::Decode() {
  Loaded = false;
  const design::TSequenceItem item = design::DecodeSequenceItem(ItemText);
  rbBlock->setChecked(item.Kind == design::siBlock);
  rbSubReport->setChecked(item.Kind == design::siSubReport);
  rbTocEntry->setChecked(item.Kind == design::siTocEntry);
  rbToc->setChecked(item.Kind == design::siToc);
  seCount->setValue(item.Count);
  chNewPage->setChecked(item.NewPage);
  chResetPaging->setChecked(item.ResetPaging);
  chForceFirstHeader->setChecked(item.ForceFirstHeader);
  chNewSection->setChecked(item.NewSection);
  Target = item.Target;
  // Both target controls are emptied first, so that a panel given another item's text by MoveItem
  // does not go on showing its old target.
  eSubReport->clear();
  cbBlock->setCurrentIndex(-1);
  if (item.Kind == design::siSubReport) {
    eSubReport->setText(QStr(item.Target));
  } else if (!item.Target.empty()) {
    int index = cbBlock->findText(QStr(item.Target));
    // A block of the report the list does not offer is still shown.
    if (index < 0 && form_.Report().FindBlock(item.Target)) {
      cbBlock->addItem(QStr(item.Target));
      index = cbBlock->count() - 1;
    }
    cbBlock->setCurrentIndex(index);
  }
  UpdateControls();
  Loaded = true;
}

// Brings ItemText up to date with the controls. The codec is handed PortableName for file names,
// and decoding the result again makes the file box show the name in its stored form.
void TBlockPanel::Encode() {
  design::TSequenceItem item = Shown();
  Target = item.Target;
  ItemText = design::EncodeSequenceItem(
      item, [this](const std::string& name) { return form_.PortableName(name); });
  Decode();
}

// Keeps the options consistent: paging reset, first header and new section need a page break and
// are cleared without one. Resetting the paging implies the first header, so that box is then
// checked and locked. With new page and reset both on, for example, the header box is on and
// disabled; taking new page off clears all three.
void TBlockPanel::UpdateControls() {
  const bool block = rbBlock->isChecked(), sub = rbSubReport->isChecked(),
             entry = rbTocEntry->isChecked();
  laBlock->setVisible(block || entry);
  cbBlock->setVisible(block || entry);
  laSubReport->setVisible(sub);
  eSubReport->setVisible(sub);
  btBrowse->setVisible(sub);
  pnOptions->setVisible(!entry);
  if (!chNewPage->isChecked()) {
    chResetPaging->setChecked(false);
    chForceFirstHeader->setChecked(false);
    chNewSection->setChecked(false);
  }
  // This has to follow the clearing above: without a new page the reset box is already off here
  // and cannot switch the first header on again.
  if (chResetPaging->isChecked()) chForceFirstHeader->setChecked(true);
  chResetPaging->setEnabled(chNewPage->isChecked());
  chForceFirstHeader->setEnabled(chNewPage->isChecked() && !chResetPaging->isChecked());
  chNewSection->setVisible(sub);
  chNewSection->setEnabled(chNewPage->isChecked());
}

// An edit in a panel makes it the current one. ItemText is left as it was until Encode runs.
void TBlockPanel::ControlChanged() {
  if (!Loaded) return;
  form_.SetCurrent(this);
  UpdateControls();
}

void TBlockPanel::mousePressEvent(QMouseEvent* event) {
  form_.SetCurrent(this);
  QFrame::mousePressEvent(event);
}

// ----- The dialog

TDlgPrintSequenceForm::TDlgPrintSequenceForm(TDeviceReport& report,
                                             std::vector<std::string> blockNames, QWidget* parent)
    : QDialog(parent), BlockNames(std::move(blockNames)), report_(report) {
  setObjectName("DlgPrintSequenceForm");
  // Wider than the panels' 600 pixels so the page options read whole.
  resize(960, 472);
  sbPanels = Named<QScrollArea>(this, "sbPanels");
  sbPanels->setWidgetResizable(true);
  sbPanels->verticalScrollBar()->setSingleStep(kPanelHeight);
  panelHost_ = new QWidget;
  panelLayout_ = new QVBoxLayout(panelHost_);
  panelLayout_->setSpacing(0);
  panelLayout_->setContentsMargins(0, 0, 0, 0);
  // The stretch stays last in the layout, as NewPanel inserts ahead of it, so that a few panels
  // stack at the top instead of spreading out.
  panelLayout_->addStretch();
  sbPanels->setWidget(panelHost_);
  btAdd = Named<QToolButton>(this, "btAdd");
  btAdd->setText("+");
  btDelete = Named<QToolButton>(this, "btDelete");
  btDelete->setText("-");
  btMoveUp = Named<QToolButton>(this, "btMoveUp");
  btMoveUp->setArrowType(Qt::UpArrow);
  btMoveDown = Named<QToolButton>(this, "btMoveDown");
  btMoveDown->setArrowType(Qt::DownArrow);
  auto* side = new QVBoxLayout;
  for (QToolButton* b : {btAdd, btDelete, btMoveUp, btMoveDown}) side->addWidget(b);
  side->addStretch();
  btOK = Named<QPushButton>(this, "btOK", Msg::OkButton);
  btOK->setDefault(true);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  auto* grid = new QGridLayout(this);
  grid->addWidget(sbPanels, 0, 0);
  grid->addLayout(side, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  grid->addLayout(buttons, 1, 0, 1, 2);
  connect(btAdd, &QToolButton::clicked, this, [this] { AddItem(); });
  connect(btDelete, &QToolButton::clicked, this, [this] { DeleteItem(); });
  connect(btMoveUp, &QToolButton::clicked, this, [this] { MoveItem(-1); });
  connect(btMoveDown, &QToolButton::clicked, this, [this] { MoveItem(1); });
  // Both buttons end in done, the one place where the result is checked and stored.
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The panels are built at the first show and not in the constructor, because the caller assigns
// Sequence between the two.
void TDlgPrintSequenceForm::showEvent(QShowEvent* event) {
  if (!loaded_) LoadSequence();
  QDialog::showEvent(event);
}

// The insert position is the number of panels before the new one is added: with three in place it
// goes to position 3, just ahead of the stretch. The caller still has to call Decode, without
// which the panel ignores edits.
TBlockPanel& TDlgPrintSequenceForm::NewPanel(const std::string& text) {
  auto* panel = new TBlockPanel(*this, BlockNames);
  TranslateForm(panel);
  panel->ItemText = text;
  panel->imCurrent->setVisible(false);
  panelLayout_->insertWidget(int(Items.size()), panel);
  Items.push_back(panel);
  return *panel;
}

// A sequence that splits into nothing gets one empty item, so that the dialog opens with a panel
// to fill in.
void TDlgPrintSequenceForm::LoadSequence() {
  loaded_ = true;
  TranslateForm(this);
  Current = -1;
  for (const std::string& text : design::SplitSequence(Sequence)) NewPanel(text);
  UpdateButtons();
  for (TBlockPanel* panel : Items) panel->Decode();
  if (Items.empty()) AddItem();
  else SetCurrent(Items.front());
}

// The old marker is hidden while Current still holds the old index. A null or unknown panel leaves
// Current at -1, which means no choice.
void TDlgPrintSequenceForm::SetCurrent(TBlockPanel* panel) {
  if (Current >= 0 && Current < int(Items.size())) Items[Current]->imCurrent->setVisible(false);
  auto it = std::find(Items.begin(), Items.end(), panel);
  Current = it == Items.end() ? -1 : int(it - Items.begin());
  if (panel) panel->imCurrent->setVisible(true);
  UpdateButtons();
}

// With three items, index 0 can move down only, index 2 up only and index 1 both ways; -1 disables
// delete and both moves.
void TDlgPrintSequenceForm::UpdateButtons() {
  btDelete->setEnabled(Current >= 0);
  btMoveUp->setEnabled(Current > 0);
  btMoveDown->setEnabled(Current >= 0 && Current < int(Items.size()) - 1);
}

void TDlgPrintSequenceForm::AddItem() {
  TBlockPanel& panel = NewPanel("");
  panel.Decode();
  SetCurrent(&panel);
  sbPanels->ensureWidgetVisible(&panel);
}

// Current is set to -1 before SetCurrent runs, as the old index now belongs to a neighbour or to
// nothing. The item that takes the place is chosen next, or the new last one: deleting index 2 of
// three selects index 1.
void TDlgPrintSequenceForm::DeleteItem() {
  if (Current < 0 || !MsgConfirmation(Msg::SequenceDeleteItem)) return;
  const int index = Current;
  TBlockPanel* panel = Items[index];
  Items.erase(Items.begin() + index);
  Current = -1;
  delete panel;
  SetCurrent(Items.empty() ? nullptr : Items[std::min(index, int(Items.size()) - 1)]);
}

// Swaps the texts of two panels and leaves the widgets where they are, so that the layout and
// Items need no reordering. All panels are encoded first, since edits not yet in ItemText would be
// lost by the swap.
void TDlgPrintSequenceForm::MoveItem(int step) {
  const int other = Current + step;
  if (Current < 0 || other < 0 || other >= int(Items.size())) return;
  EncodeAll(false);
  std::swap(Items[Current]->ItemText, Items[other]->ItemText);
  Items[Current]->Decode();
  Items[other]->Decode();
  // The marker follows the item that was moved, so that a second click moves the same item on.
  SetCurrent(Items[other]);
}

// Completes the name with the .qnd extension, places a name that is still relative in the report's
// folder, then shortens it again. Names starting with '[' or a backslash are not given the folder.
std::string TDlgPrintSequenceForm::PortableName(const std::string& name) const {
  const std::string folder = ReportFolder(report_);
  std::string full = report_.Device().ExpandPortableFileName(name, ".qnd");
  // A name found nowhere yet is one of the report's folder.
  if (!std::filesystem::path(full).is_absolute() && full.front() != '[' && full.front() != '\\')
    full = folder + "/" + full;
  if (Process().Env) return Process().Env->ExtractPortableFileName(full, folder);
  // Without an environment, a file directly in the report's folder keeps its bare name and any
  // other its full path: with folder /r, /r/sub.qnd becomes sub.qnd and /x/sub.qnd stays as it is.
  const std::filesystem::path path(full);
  return path.parent_path() == folder ? path.filename().string() : full;
}

void TDlgPrintSequenceForm::BrowseSubReport(TBlockPanel& panel) {
  SetCurrent(&panel);
  const std::string typed = panel.eSubReport->text().toStdString();
  OpenFileBox box{LangStr(Msg::SequenceBrowseTitle), LangStr(Msg::ReportTextFilesFilter),
                  typed.empty() ? ReportFolder(report_) + "/"
                                : report_.Device().ExpandPortableFileName(typed, ".qnd")};
  // The setText call raises no textEdited, so the panel was made current above; the chosen name
  // reaches ItemText at the next Encode.
  if (auto file = UI().SelectFile(box)) panel.eSubReport->setText(QStr(*file));
}

// With check set, the first faulty item is made current, scrolled into view and reported, and the
// rest are left alone. Without it the result is true whatever the items hold, which is what
// MoveItem relies on.
bool TDlgPrintSequenceForm::EncodeAll(bool check) {
  for (TBlockPanel* panel : Items) {
    panel->Encode();
    if (!check) continue;
    if (const int fault = design::SequenceItemFault(panel->Shown())) {
      SetCurrent(panel);
      sbPanels->ensureWidgetVisible(panel);
      MsgError(fault);
      return false;
    }
  }
  SectionOpened = std::any_of(Items.begin(), Items.end(),
                              [](TBlockPanel* p) { return p->chNewSection->isChecked(); });
  return true;
}

// Returning before the base call keeps the dialog open after a fault. Cancel skips the whole
// branch and leaves Sequence and the report's settings untouched.
void TDlgPrintSequenceForm::done(int result) {
  if (result == QDialog::Accepted) {
    if (!EncodeAll(true)) return;
    std::vector<std::string> texts;
    for (TBlockPanel* panel : Items) texts.push_back(panel->ItemText);
    Sequence = design::JoinSequence(texts);
    // Each setting is changed, and its warning shown, only if it does not already have the value a
    // section needs.
    if (SectionOpened) {
      TDocumentSettings& settings = report_.Settings();
      if (!settings.ShareModel) {
        settings.ShareModel = true;
        MsgWarning(Msg::SequenceModelImposed);
      }
      if (settings.ShareFixedBlocks) {
        settings.ShareFixedBlocks = false;
        MsgWarning(Msg::SequenceFixedBlocksReleased);
      }
    }
  }
  QDialog::done(result);
}

// Offers the user and chart blocks of the report except the block itself, so that a block is not
// proposed in its own sequence.
std::optional<std::string> EditPrintSequence(TDeviceReport& report, const std::string& blockName,
                                             bool after, const std::string& sequence,
                                             QWidget* parent) {
  std::vector<std::string> names;
  const TReportBlockList& list = report.BlockList();
  for (int i = 0; i < list.BlockCount(); ++i) {
    const TReportBlock& block = list.Blocks(i);
    if ((block.Kind == bkUser || block.Kind == bkGraphic) && block.Name() != blockName)
      names.push_back(block.Name());
  }
  TDlgPrintSequenceForm form(report, std::move(names), parent);
  form.setWindowTitle(QStr(LangStr(after ? Msg::SequenceAfterCaption : Msg::SequenceBeforeCaption) +
                           " " + blockName));
  form.Sequence = sequence;
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Sequence;
}

}  // namespace qy
