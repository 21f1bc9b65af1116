/*
 * Runs two dialogs over a TDataEngine that the caller owns. In the join dialog a choice goes
 * straight to the engine and Refresh then redraws the widgets from what the engine holds, so a
 * refused choice shows the engine's own state again; updating_ keeps that redraw from being taken
 * for input. The truncation dialog works the other way: its constructor reads one TTruncateState
 * into the widgets, ModeClicked arranges them, and done gathers them into a state for
 * ApplyTruncate. Refusals from the engine reach the join dialog as ECorvalenError and are shown by
 * ShowRaised.
 */
#include "datatools/gui/join_truncate_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <filesystem>

#include "dataengine/engine/gfield.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

namespace qy {

namespace {

// The cast keeps 16 bits, so a message number must lie between 0 and 65535.
QString JoinText(int number) { return Q(LangStr(std::uint16_t(number))); }

// Fixed pixel geometry relative to the parent; no layout moves these widgets later. Widgets
// without a caption pass 0 as text.
template <typename W>
W* Placed(QWidget* parent, const char* name, int text, int x, int y, int w, int h) {
  W* widget = Named<W>(parent, name, text);
  widget->setGeometry(x, y, w, h);
  return widget;
}

// The label is returned so that a caller can restyle it or keep it, as the join modes do with
// their help texts.
QLabel* Caption(QWidget* parent, int text, int x, int y, int w) {
  auto* label = new QLabel(JoinText(text), parent);
  label->setGeometry(x, y, w, 18);
  return label;
}

// An error numbered 0 shows no box; the caller still carries on as after a failure.
void ShowRaised(const ECorvalenError& e) {
  if (e.Number() != 0) MsgError(e.Number(), e.Detail());
}

// The typed name as a report file: ".qnd" added when it has no extension;
// a relative name is the report folder's.
std::string JoinedFile(const std::string& typed) {
  std::filesystem::path p(typed);
  // "sales" becomes "sales.qnd", while "sales.v2" stays as it is because ".v2" counts as an
  // extension.
  if (!p.has_extension()) p += ".qnd";
  return p.string();
}

// A relative name is looked up under the folder, an absolute one as it stands. The error_code
// overload makes an unreadable path count as missing instead of throwing, which matters since this
// runs while the user types.
bool ReportFileExists(const std::string& folder, const std::string& name) {
  std::filesystem::path p(name);
  if (p.is_relative()) p = std::filesystem::path(folder) / p;
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// ----- Report join ------------------------------------------------------------------

TDlgReportJoinForm::TDlgReportJoinForm(TDataEngine& engine, std::string reportFolder,
                                       QWidget* parent)
    : QDialog(parent), engine_(engine), folder_(std::move(reportFolder)), opened_(engine) {
  // opened_ has taken its snapshot in the initializer list, before Refresh or a handler can change
  // the engine; done restores from it.
  setObjectName("DlgReportJoinForm");
  SetTextNumber(this, Msg::ReportJoinCaption);
  resize(500, 470);
  auto* gbJoined = Placed<QGroupBox>(this, "gbJoinedReport", Msg::JoinedReportWord, 8, 8, 484, 64);
  Caption(gbJoined, Msg::JoinedReportNameLabel, 8, 20, 110);
  eJoinedReport = Placed<QLineEdit>(gbJoined, "eJoinedReport", 0, 8, 38, 300, 22);
  btJoinedReportBrowse =
      Placed<QPushButton>(gbJoined, "btJoinedReportBrowse", Msg::BrowseButton, 314, 36, 80, 24);
  btJoinedReportShow =
      Placed<QPushButton>(gbJoined, "btJoinedReportShow", Msg::ShowJoinedButton, 398, 36, 78, 24);
  Caption(this, Msg::JoinMappingLabel, 8, 80, 300);
  grMapping = Placed<QTableWidget>(this, "grMapping", 0, 8, 100, 484, 180);
  grMapping->setColumnCount(2);
  grMapping->setHorizontalHeaderLabels(
      {JoinText(Msg::JoinedColumnHeader), JoinText(Msg::CurrentColumnHeader)});
  grMapping->verticalHeader()->hide();
  grMapping->horizontalHeader()->setDefaultSectionSize(120);
  grMapping->horizontalHeader()->setStretchLastSection(true);
  grMapping->verticalHeader()->setDefaultSectionSize(18);
  // Cells are not typed in; the mapping changes through cbMapping, which EditMapping lays over a
  // cell.
  grMapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A child of the viewport, not of the table, so that the rectangle from visualRect fits it
  // without conversion.
  cbMapping = Placed<QComboBox>(grMapping->viewport(), "cbMapping", 0, 0, 0, 120, 18);
  cbMapping->setMaxVisibleItems(16);
  cbMapping->hide();
  auto* gbMode = Placed<QGroupBox>(this, "gbJoinMode", Msg::JoinModeWord, 8, 288, 484, 136);
  auto* group = new QButtonGroup(this);
  // These five arrays run in parallel: merge, intersect, exclude, parallel. Refresh uses the same
  // order for its own arrays and for modeLabels, so a new mode must be added at the same place in
  // both.
  const int radios[] = {Msg::JoinMergeButton, Msg::JoinIntersectButton, Msg::JoinExcludeButton,
                        Msg::JoinParallelButton};
  const int helps[] = {Msg::JoinMergeHelp, Msg::JoinIntersectHelp, Msg::JoinExcludeHelp,
                       Msg::JoinParallelHelp};
  const char* names[] = {"rbJoinMerge", "rbJoinIntersect", "rbJoinExclude", "rbJoinParallel"};
  QRadioButton** fields[] = {&rbJoinMerge, &rbJoinIntersect, &rbJoinExclude, &rbJoinParallel};
  const TReportJoinMode modes[] = {rjMerge, rjIntersect, rjExclude, rjParallel};
  for (int i = 0; i < 4; ++i) {
    *fields[i] = Placed<QRadioButton>(gbMode, names[i], radios[i], 8, 20 + i * 28, 150, 20);
    group->addButton(*fields[i]);
    QLabel* help = Caption(gbMode, helps[i], 160, 22 + i * 28, 320);
    QFont italic = help->font();
    italic.setItalic(true);
    help->setFont(italic);
    modeLabels.push_back(help);
    // Copied per pass, because the click handler runs long after the loop has ended.
    const TReportJoinMode mode = modes[i];
    connect(*fields[i], &QRadioButton::clicked, this, [this, mode] {
      if (updating_) return;
      try {
        engine_.SetReportJoinMode(mode);
      } catch (const ECorvalenError& e) {
        ShowRaised(e);
      }
      // Also runs after a refusal, so that the radio buttons are set again from the engine's mode.
      Refresh();
    });
  }
  btOk = Placed<QPushButton>(this, "btOk", Msg::OkButton, 330, 436, 78, 26);
  btCancel = Placed<QPushButton>(this, "btCancel", Msg::CancelButton, 414, 436, 78, 26);
  btOk->setDefault(true);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // textChanged also fires for setText. The name set by Browse is therefore loaded like a typed
  // one, while the one set by Refresh is held back by updating_.
  connect(eJoinedReport, &QLineEdit::textChanged, this, [this] {
    if (!updating_) JoinedReportChanged();
  });
  connect(btJoinedReportBrowse, &QPushButton::clicked, this, [this] {
    const QString file =
        QFileDialog::getOpenFileName(this, JoinText(Msg::SelectJoinedReport), Q(folder_), "*.qnd");
    if (file.isEmpty()) return;
    // With folder /r, the file /r/a/b.qnd is entered as a/b.qnd. For /x/c.qnd the relative form
    // would be ../x/c.qnd, so the full path is kept, as it is when no relative path exists.
    const auto relative = std::filesystem::path(file.toStdString()).lexically_relative(folder_);
    eJoinedReport->setText(Q(relative.empty() || relative.string().starts_with("..")
                                 ? file.toStdString()
                                 : relative.string()));
  });
  connect(grMapping, &QTableWidget::cellClicked, this, [this](int row, int) { EditMapping(row); });
  // activated reports the user's choices and not setCurrentIndex, so filling the box in
  // EditMapping does not come back as a choice.
  connect(cbMapping, &QComboBox::activated, this, &TDlgReportJoinForm::MappingChosen);
  TranslateForm(this);
  Refresh();
}

TDlgReportJoinForm::~TDlgReportJoinForm() = default;

// Needs the widgets built, hence the last call in the constructor. updating_ stays set from the
// first line to the last, since the setText below would otherwise start JoinedReportChanged from
// inside the redraw.
void TDlgReportJoinForm::Refresh() {
  updating_ = true;
  if (!engine_.JoinedReportName.empty() && !engine_.JoinedDataEngine)
    engine_.JoinedReportName.clear();  // a load that failed
  // A field with the focus is left alone: the user may have typed "sales" while the engine holds
  // "sales.qnd", and replacing the text would disturb the typing.
  if (eJoinedReport->text().toStdString() != engine_.JoinedReportName && !eJoinedReport->hasFocus())
    eJoinedReport->setText(Q(engine_.JoinedReportName));
  const bool loaded = engine_.JoinedDataEngine != nullptr;
  btJoinedReportShow->setEnabled(loaded);
  grMapping->setEnabled(loaded);
  // Table row r shows rows_[r]; EditMapping and MappingChosen rely on that match.
  rows_ = loaded ? MappingRows(*engine_.JoinedDataEngine) : std::vector<TGField*>{};
  // One blank row remains when there is nothing to map. A click on it does nothing, because
  // EditMapping finds row 0 outside the empty rows_.
  grMapping->setRowCount(std::max<int>(1, int(rows_.size())));
  grMapping->clearContents();
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    grMapping->setItem(int(r), 0, new QTableWidgetItem(Q(rows_[r]->Description())));
    TGField* mine = rows_[r]->MappedGField;
    grMapping->setItem(int(r), 1, new QTableWidgetItem(mine ? Q(mine->Description()) : QString()));
  }
  const TJoinModes modes = JoinModes(engine_);
  // Intersect and exclude need both flags, merge and parallel just the general one.
  const bool enabled[] = {modes.enabled, modes.enabled && modes.intersectExclude,
                          modes.enabled && modes.intersectExclude, modes.enabled};
  QRadioButton* radios[] = {rbJoinMerge, rbJoinIntersect, rbJoinExclude, rbJoinParallel};
  const TReportJoinMode order[] = {rjMerge, rjIntersect, rjExclude, rjParallel};
  for (int i = 0; i < 4; ++i) {
    radios[i]->setEnabled(enabled[i]);
    radios[i]->setChecked(modes.enabled && modes.mode == order[i]);
    modeLabels[std::size_t(i)]->setEnabled(enabled[i]);
  }
  updating_ = false;
}

// Runs at each change of the text. Clearing the field goes through with an empty name, which
// closes the joined report.
void TDlgReportJoinForm::JoinedReportChanged() {
  const std::string typed = eJoinedReport->text().toStdString();
  const std::string file = typed.empty() ? std::string() : JoinedFile(typed);
  // A name that matches no file yet leaves the engine and the earlier join untouched, so
  // half-typed names cause no loading and no messages.
  if (!typed.empty() && !ReportFileExists(folder_, file)) return;
  try {
    engine_.SetJoinedReportName(file);
    // Tests the engine's name after the call, not the typed one. If the call above throws, the
    // mapping steps are skipped and Refresh clears a name that has no loaded engine.
    if (engine_.JoinedReportName.empty()) engine_.CloseJoinedReport();
    AutoMap(engine_);
    ApplyMapping(engine_);
  } catch (const ECorvalenError& e) {
    ShowRaised(e);
  }
  Refresh();
}

// `row` counts from 0, as cellClicked gives it, and indexes rows_.
void TDlgReportJoinForm::EditMapping(int row) {
  if (row < 0 || std::size_t(row) >= rows_.size()) return;
  editedRow_ = row;
  TGField* theirs = rows_[std::size_t(row)];
  // Kept until MappingChosen: item 0 of the box means no mapping and item i + 1 stands for
  // offered_[i]. A field mapped to offered_[2] thus opens the box on item 3.
  offered_ = MappingCandidates(engine_, *theirs);
  cbMapping->clear();
  cbMapping->addItem(JoinText(Msg::NoneItem));
  int current = 0;
  for (std::size_t i = 0; i < offered_.size(); ++i) {
    cbMapping->addItem(Q(offered_[i]->Description()));
    if (theirs->MappedGField == offered_[i]) current = int(i) + 1;
  }
  cbMapping->setCurrentIndex(current);
  const QRect cell = grMapping->visualRect(grMapping->model()->index(row, 1));
  // One pixel is left free on each side, so the grid lines stay visible around the box.
  cbMapping->setGeometry(cell.adjusted(1, 1, -1, -1));
  cbMapping->show();
  grMapping->clearSelection();
}

void TDlgReportJoinForm::MappingChosen(int index) {
  cbMapping->hide();
  // Tested again because rows_ may have been rebuilt since the box was opened.
  if (editedRow_ < 0 || std::size_t(editedRow_) >= rows_.size()) return;
  TGField* theirs = rows_[std::size_t(editedRow_)];
  if (index <= 0) {
    // Links are set and cleared through this report's field; the joined report's field is just
    // used to find it.
    if (theirs->MappedGField) theirs->MappedGField->SetMappedGField(nullptr);
  } else {
    // Item 3 is offered_[2], since item 0 is the entry for no mapping.
    offered_[std::size_t(index - 1)]->SetMappedGField(theirs);
  }
  try {
    ApplyMapping(engine_);
  } catch (const ECorvalenError& e) {
    ShowRaised(e);
  }
  Refresh();
}

// OK is refused by returning before QDialog::done, which keeps the dialog open with the engine as
// edited. Escape and the window's close button end in reject and so restore the snapshot like
// Cancel.
void TDlgReportJoinForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      CheckJoinOk(engine_);
    } catch (const ECorvalenError& e) {
      ShowRaised(e);
      return;  // the dialog stays open
    }
  } else {
    opened_.Restore();
  }
  QDialog::done(result);
}

// ----- Truncation -------------------------------------------------------------------

TDlgTruncateForm::TDlgTruncateForm(TDataEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
  setObjectName("DlgTruncateForm");
  SetTextNumber(this, Msg::TruncateCaption);
  rbTruncateNone =
      Placed<QRadioButton>(this, "rbTruncateNone", Msg::TruncateNoneButton, 12, 10, 360, 20);
  rbTruncateCount =
      Placed<QRadioButton>(this, "rbTruncateCount", Msg::TruncateCountButton, 12, 34, 360, 20);
  rbTruncatePercent =
      Placed<QRadioButton>(this, "rbTruncatePercent", Msg::TruncatePercentButton, 12, 58, 360, 20);
  pnTruncate = Placed<QWidget>(this, "pnTruncate", 0, 0, 84, 400, 136);
  nbTruncate = Placed<QStackedWidget>(pnTruncate, "nbTruncate", 0, 24, 0, 370, 60);
  // Made without a parent; addWidget hands it to the stack, which then owns it.
  auto* count = new QWidget;
  Caption(count, Msg::TruncateLimitLabel, 0, 6, 60);
  eTruncateCountLimit = Placed<QSpinBox>(count, "eTruncateCountLimit", 0, 64, 4, 70, 22);
  eTruncateCountLimit->setRange(0, 1000000);
  eTruncateCountLimit->setSingleStep(10);
  // Shown in place of the minimum, so a limit of 0 looks blank. It has to be a space because Qt
  // takes an empty string as no special text.
  eTruncateCountLimit->setSpecialValueText(" ");
  Caption(count, Msg::TruncateLinesLabel, 140, 6, 80);
  auto* percent = new QWidget;
  Caption(percent, Msg::TruncateLimitLabel, 0, 6, 60);
  eTruncatePercentLimit = Placed<QSpinBox>(percent, "eTruncatePercentLimit", 0, 64, 4, 70, 22);
  // A stored limit outside 1 to 100 is clamped on loading: 0 shows as 1, and OK writes 1.
  eTruncatePercentLimit->setRange(1, 100);
  eTruncatePercentLimit->setSingleStep(10);
  laTruncatePercent = Placed<QLabel>(percent, "laTruncatePercent", 0, 140, 6, 230, 18);
  chTruncateFooterRequested = Placed<QCheckBox>(percent, "chTruncateFooterRequested",
                                                Msg::TruncateFooterBox, 0, 32, 360, 20);
  // The order fixes the page numbers ModeClicked uses: 0 for count, 1 for percent.
  nbTruncate->addWidget(count);
  nbTruncate->addWidget(percent);
  chAddRank = Placed<QCheckBox>(pnTruncate, "chAddRank", Msg::AddRankBox, 24, 70, 360, 20);
  chAddShare = Placed<QCheckBox>(pnTruncate, "chAddShare", Msg::AddShareBox, 24, 94, 360, 20);
  btOk = Placed<QPushButton>(this, "btOk", Msg::OkButton, 220, 0, 78, 26);
  btCancel = Placed<QPushButton>(this, "btCancel", Msg::CancelButton, 304, 0, 78, 26);
  btOk->setDefault(true);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);

  const TTruncateState s = TruncateState(engine_);
  rbTruncateCount->setEnabled(s.countEnabled);
  rbTruncatePercent->setEnabled(s.percentEnabled);
  (s.mode == trCount     ? rbTruncateCount
   : s.mode == trPercent ? rbTruncatePercent
                         : rbTruncateNone)
      ->setChecked(true);
  eTruncateCountLimit->setValue(s.countLimit);
  eTruncatePercentLimit->setValue(s.percentLimit);
  // Null when the engine gives no sort field; the label then ends after its fixed text.
  const TGField* sort = engine_.LastSortGField();
  laTruncatePercent->setText(JoinText(Msg::TruncatePercentOfColumn) + " " +
                             (sort ? Q(const_cast<TGField*>(sort)->Description()) : QString()));
  chTruncateFooterRequested->setChecked(s.footer);
  // A greyed box keeps its tick, and done writes it back unchanged.
  chAddRank->setChecked(s.rank);
  chAddRank->setEnabled(!s.rankGreyed);
  chAddShare->setChecked(s.share);
  chAddShare->setEnabled(!s.shareGreyed);
  for (QRadioButton* b : {rbTruncateNone, rbTruncateCount, rbTruncatePercent})
    connect(b, &QRadioButton::clicked, this, &TDlgTruncateForm::ModeClicked);
  asking_ = true;  // the engine's own choice asks nothing
  // setChecked emits no clicked signal, so the first arrangement of the panel has to be asked for
  // here.
  ModeClicked();
  asking_ = false;
}

// Sizes the window for the chosen mode, then may change the mode itself when the user declines the
// percent question.
void TDlgTruncateForm::ModeClicked() {
  const bool truncated = !rbTruncateNone->isChecked();
  pnTruncate->setVisible(truncated);
  const int height = truncated ? 260 : 170;
  setFixedSize(400, height);
  // The buttons sit 36 pixels above the bottom: at 224 when truncating, just under the panel that
  // ends at 84 + 136 = 220, and at 134 otherwise.
  btOk->move(btOk->x(), height - 36);
  btCancel->move(btCancel->x(), height - 36);
  if (rbTruncatePercent->isChecked() && !asking_ && PercentNeedsQuestion(engine_)) {
    MsgMultiReset();
    MsgMultiAdd(LangStr(Msg::TruncateComputedOnValuesOf) + " " +
                engine_.LastSortGField()->Description() + ".");
    MsgMultiAdd(LangStr(Msg::TruncateColumnTotalizableQuestion));
    // Declining falls back to the count mode. setChecked does not emit clicked, so this method is
    // not entered again, and the page is chosen after it to follow the final mode.
    if (!MsgMultiConfirmation()) rbTruncateCount->setChecked(true);
  }
  // With no truncation this picks page 1, which stays unseen because the panel is hidden.
  nbTruncate->setCurrentIndex(rbTruncateCount->isChecked() ? 0 : 1);
}

void TDlgTruncateForm::done(int result) {
  if (result == QDialog::Accepted) {
    // Starts from the engine's present state, so members without a widget here keep their values.
    TTruncateState s = TruncateState(engine_);
    s.mode = rbTruncateCount->isChecked()     ? trCount
             : rbTruncatePercent->isChecked() ? trPercent
                                              : trNone;
    // Both limits are stored whatever the mode, so the one not in use is kept too.
    s.countLimit = eTruncateCountLimit->value();
    s.percentLimit = eTruncatePercentLimit->value();
    s.footer = chTruncateFooterRequested->isChecked();
    s.rank = chAddRank->isChecked();
    s.share = chAddShare->isChecked();
    ApplyTruncate(engine_, s);
  }
  QDialog::done(result);
}

}  // namespace qy
