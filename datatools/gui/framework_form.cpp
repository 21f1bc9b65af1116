/*
 * Edits a framework, an ordered list of titled rows in which chapter and paragraph heads group
 * detail rows, and detail rows take data through include and exclude conditions. The dialog shows
 * the rows with their totals, a grid of the remainder, and one TFilterPanel per condition of the
 * current row. A panel writes its controls back into its filter, then the form recomputes the
 * totals and redraws. Two flags steer this: updating_ mutes handlers while code fills the
 * controls, and inSync_ says the panels hold nothing unwritten. Pending panels must be applied
 * before the current row changes or moves, because they belong to that row's filters.
 */
#include "datatools/gui/framework_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework_popup.h"
#include "dataengine/engine/frameworks/framework_popup_view.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "datatools/gui/restriction_form.h"
#include "env/data_params.h"
#include "env/gui/view_bubble_form.h"
#include "env/real_dataset.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

QString FwkText(int number) { return Q(LangStr(std::uint16_t(number))); }

// Creates a named control at a fixed position. Callers pass 0 as the text number where the control
// has no caption of its own or gets its text separately.
template <typename W>
W* FwkPlaced(QWidget* parent, const char* name, int text, int x, int y, int w, int h) {
  W* widget = Named<W>(parent, name, text);
  widget->setGeometry(x, y, w, h);
  return widget;
}

QLabel* FwkCaption(QWidget* parent, int text, int x, int y, int w) {
  auto* label = new QLabel(FwkText(text), parent);
  label->setGeometry(x, y, w, 18);
  return label;
}

// An exception with number 0 ends the operation without a message.
void FwkShowRaised(const ECorvalenError& e) {
  if (e.Number() != 0) MsgError(e.Number(), e.Detail());
}

// The save's questions through the message routines.
class TBoxNames : public TFrameworkSaveAsker {
 public:
  std::string AskName(const std::string& proposed) override {
    return EnterValue(LangStr(Msg::SaveFrameworkCaption), LangStr(Msg::FrameworkNamePrompt),
                      proposed, 340);
  }
  bool ConfirmReplace(const std::string& name) override {
    return MsgConfirmation(Msg::OverwriteFile, name);
  }
  void ShowError(int number, const std::string& detail) override { MsgError(number, detail); }
};

}  // namespace

// ----- TFilterPanel ----------------------------------------------------------------

TFilterPanel::TFilterPanel(TDlgFrameworkForm& form, TFrameworkFilter& filter, QWidget* parent)
    : QWidget(parent), form_(form), filter_(filter) {
  setFixedHeight(32);
  cbField = FwkPlaced<QComboBox>(this, "cbField", 0, 8, 4, 116, 22);
  // Entry i of the box is field i of the form's field tables, and the last entry is the remainder.
  // With a key and two measures the entries are 0, 1 and 2, and entry 3 means remainder.
  for (const std::string& name : form_.fieldNames_) cbField->addItem(Q(name));
  cbField->addItem(FwkText(Msg::RemainderItem));
  cbOperator = FwkPlaced<QComboBox>(this, "cbOperator", 0, 134, 4, 151, 22);
  cbOperator->setMaxVisibleItems(23);
  grValues = FwkPlaced<QTableWidget>(this, "grValues", 0, 294, 4, 122, 22);
  grValues->setColumnCount(1);
  grValues->horizontalHeader()->hide();
  grValues->verticalHeader()->hide();
  grValues->horizontalHeader()->setStretchLastSection(true);
  grValues->verticalHeader()->setDefaultSectionSize(20);
  grValues->setEditTriggers(QAbstractItemView::AllEditTriggers);
  btPick = FwkPlaced<QToolButton>(this, "btPick", 0, 420, 2, 25, 21);
  btPick->setText(QString::fromUtf8("👁"));
  btPick->hide();
  // activated is emitted for a user's choice and not for setCurrentIndex, so ShowFilter can set
  // both boxes without starting an edit.
  connect(cbField, &QComboBox::activated, this, [this] { FieldChange(); });
  connect(cbOperator, &QComboBox::activated, this, [this] { OperatorChange(); });
  connect(btPick, &QToolButton::clicked, this, [this] { PickClick(); });
  // Typing marks the panels as unwritten at once but delays the computation. Each further
  // non-empty entry restarts the one-second timer, so the totals follow when the user pauses.
  // Clearing a cell starts no timer.
  connect(grValues, &QTableWidget::cellChanged, this, [this](int row, int) {
    if (form_.updating_) return;
    const QTableWidgetItem* item = grValues->item(row, 0);
    form_.inSync_ = false;
    if (item && !item->text().isEmpty() && form_.chAutoCompute->isChecked()) {
      form_.timerPanel_ = this;
      form_.tmEntry.start();
    }
  });
  connect(grValues, &QTableWidget::cellClicked, this, [this](int row, int) {
    if (form_.updating_) return;
    // The "in" and "not in" lists are open-ended: a click on the last row adds an empty one below.
    // With 4 rows, a click on row 3 makes 5.
    if ((filter_.Operator == sqIn || filter_.Operator == sqNotIn) &&
        row == grValues->rowCount() - 1)
      grValues->setRowCount(row + 2);
  });
}

// The remainder and any number outside the field table give dtUnknown, so callers need no range
// check of their own.
TDataType TFilterPanel::FieldType() const {
  const int f = filter_.FieldNumber;
  return f >= 0 && std::size_t(f) < form_.fieldTypes_.size() ? form_.fieldTypes_[std::size_t(f)]
                                                             : dtUnknown;
}

// Fits the grid to the operator. A negative row count means an open list and shows 4 rows: the
// grid is 4 * 20 + 2 = 82 high and the panel 90. One row gives 22, and the panel keeps its minimum
// of 32. More stored values than that add rows to scroll to, not height.
void TFilterPanel::SizeValues() {
  const int rows = FrameworkValueRows(filter_.Operator);
  const int shown = rows < 0 ? 4 : std::max(rows, 1);
  grValues->setRowCount(std::max<int>(shown, int(filter_.Values.size())));
  grValues->setFixedHeight(std::min(shown, 4) * 20 + 2);
  setFixedHeight(std::max(32, grValues->height() + 8));
}

// Loads the controls from the filter. Filling the cells emits cellChanged, so it must run with the
// form's updating_ set, as ShowCurrentItem does. The operators offered depend on whether the field
// is a float, so the field type is looked up before the box is filled.
void TFilterPanel::ShowFilter() {
  const bool remainder = filter_.IsRemainder();
  cbField->setCurrentIndex(remainder ? cbField->count() - 1 : filter_.FieldNumber);
  cbOperator->clear();
  for (const TOperatorEntry& e : FrameworkOperators(FieldType() == dtFloat))
    cbOperator->addItem(e.separator ? QString() : FwkText(OperatorTextNumber(e.code)), int(e.code));
  cbOperator->setCurrentIndex(std::max(0, cbOperator->findData(int(filter_.Operator))));
  SizeValues();
  for (int r = 0; r < grValues->rowCount(); ++r)
    grValues->setItem(r, 0,
                      new QTableWidgetItem(std::size_t(r) < filter_.Values.size()
                                               ? Q(filter_.Values[std::size_t(r)])
                                               : QString()));
  const bool noValues = FrameworkValueRows(filter_.Operator) == 0;
  cbOperator->setVisible(!remainder);
  grValues->setVisible(!remainder && !noValues);
  grValues->setEnabled(filter_.Operator != sqNone);
  // Field 0 is the key, and picking is offered for key values but not for measures.
  btPick->setVisible(!remainder && filter_.FieldNumber == 0);
}

// Writes the controls into the filter, but only while something is unwritten: with inSync_ set it
// does nothing. Callers that know of a change must therefore clear inSync_ first. The checks of
// the free function may raise an error, and then the recomputation is not reached.
void TFilterPanel::ApplyToFilter(bool strict, bool recompute) {
  if (form_.updating_ || form_.inSync_) return;
  const int entry = cbField->currentIndex();
  const int field = entry == cbField->count() - 1 ? TFrameworkFilter::kRemainder : entry;
  std::vector<std::string> cells;
  for (int r = 0; r < grValues->rowCount(); ++r) {
    const QTableWidgetItem* item = grValues->item(r, 0);
    cells.push_back(item ? item->text().toStdString() : std::string());
  }
  const auto op = TSQLOperator(cbOperator->currentData().toInt());
  filter_.FieldNumber = field;
  qy::ApplyToFilter(filter_, field, op, cells, FieldType(), strict);
  if (recompute) form_.Recompute(true);
}

// Gives a condition that has values but no operator yet the "equals" operator. If both the filter
// and the box already have one, it is left alone.
void TFilterPanel::ForceEquals() {
  if (filter_.Operator != sqNone && cbOperator->currentData().toInt() != int(sqNone)) return;
  cbOperator->setCurrentIndex(std::max(0, cbOperator->findData(int(sqEqual))));
}

// Puts values chosen from the key's data into the grid, starting at the current row. With 4 rows,
// row 2 current and 3 values picked, they land in rows 2 to 4 and the grid grows to 5 rows. An
// operator other than "in" and "not in" takes just the first value.
void TFilterPanel::PickClick() {
  if (!form_.PickValues) return;
  form_.inSync_ = false;
  const auto op = TSQLOperator(cbOperator->currentData().toInt());
  const bool multiple = op == sqIn || op == sqNotIn;
  std::vector<std::string> chosen;
  try {
    chosen = form_.PickValues(multiple);
  } catch (const ECorvalenError& e) {
    return FwkShowRaised(e);
  }
  if (chosen.empty()) return;
  const int row = std::max(0, grValues->currentRow());
  if (!multiple) chosen.resize(1);
  // With signals on, each cell set here would count as typing and start the entry timer; ApplyEdit
  // below does the work at once instead.
  grValues->blockSignals(true);
  grValues->setRowCount(std::max(grValues->rowCount(), row + int(chosen.size())));
  for (std::size_t i = 0; i < chosen.size(); ++i)
    grValues->setItem(row + int(i), 0, new QTableWidgetItem(Q(chosen[i])));
  grValues->blockSignals(false);
  if (!multiple) ForceEquals();
  TFrameworkItem* item = form_.CurrentItem();
  // A row still without a title is named after the first value picked. setText does not emit
  // textEdited, so the description is set on the item as well.
  if (item && form_.eRowTitle->text().isEmpty()) {
    item->SetDescription(form_.Language(), chosen.front());
    form_.eRowTitle->setText(Q(chosen.front()));
  }
  ApplyEdit();
}

// A condition edited in the panel: applied (refusals shown), the framework
// marked modified and the row shown again.
void TFilterPanel::ApplyEdit() {
  try {
    ApplyToFilter(false, form_.chAutoCompute->isChecked());
  } catch (const ECorvalenError& e) {
    FwkShowRaised(e);
  }
  form_.modified_ = true;
  // This replaces the panels, including the one running this code, so nothing of the panel may be
  // used after the call.
  form_.ShowCurrentItem();
}

void TFilterPanel::FieldChange() {
  if (form_.updating_) return;
  form_.inSync_ = false;
  ApplyEdit();
}

void TFilterPanel::OperatorChange() {
  if (form_.updating_) return;
  form_.inSync_ = false;
  ApplyEdit();
}

// ----- TDlgFrameworkForm -----------------------------------------------------------

TDlgFrameworkForm::TDlgFrameworkForm(TDataEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
  setObjectName("DlgFrameworkForm");
  resize(820, 600);
  FwkCaption(this, Msg::FrameworkRowsTitle, 8, 4, 300);
  grData = FwkPlaced<QTableWidget>(this, "grData", 0, 8, 24, 560, 230);
  grData->verticalHeader()->hide();
  grData->verticalHeader()->setDefaultSectionSize(16);
  grData->horizontalHeader()->setDefaultSectionSize(80);
  grData->setSelectionBehavior(QAbstractItemView::SelectRows);
  grData->setSelectionMode(QAbstractItemView::SingleSelection);
  grData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  btAdd = FwkPlaced<QToolButton>(this, "btAdd", 0, 576, 24, 28, 24);
  btAdd->setText("+");
  btDelete = FwkPlaced<QToolButton>(this, "btDelete", 0, 576, 52, 28, 24);
  btDelete->setText("-");
  btMoveUp = FwkPlaced<QToolButton>(this, "btMoveUp", 0, 576, 80, 28, 24);
  btMoveUp->setText(QString::fromUtf8("↑"));
  btMoveDown = FwkPlaced<QToolButton>(this, "btMoveDown", 0, 576, 108, 28, 24);
  btMoveDown->setText(QString::fromUtf8("↓"));
  auto* remainderTitle = FwkCaption(this, Msg::FrameworkRemainderTitle, 612, 4, 200);
  remainderTitle->setStyleSheet("color: red");
  grRemainder = FwkPlaced<QTableWidget>(this, "grRemainder", 0, 612, 24, 200, 230);
  grRemainder->verticalHeader()->hide();
  grRemainder->verticalHeader()->setDefaultSectionSize(16);
  grRemainder->setEditTriggers(QAbstractItemView::NoEditTriggers);

  FwkCaption(this, Msg::CurrentRowTitle, 8, 262, 300);
  FwkCaption(this, Msg::FrameworkTitleHeader, 8, 284, 60);
  eRowTitle = FwkPlaced<QLineEdit>(this, "eRowTitle", 0, 70, 282, 300, 22);
  auto* levels = new QButtonGroup(this);
  rbChapter = FwkPlaced<QRadioButton>(this, "rbChapter", Msg::ChapterHeadItem, 380, 270, 200, 20);
  rbParagraph =
      FwkPlaced<QRadioButton>(this, "rbParagraph", Msg::ParagraphHeadItem, 380, 290, 200, 20);
  rbPlain = FwkPlaced<QRadioButton>(this, "rbPlain", Msg::DetailLineItem, 380, 310, 200, 20);
  // The buttons share a group because they sit directly on the dialog.
  for (QRadioButton* b : {rbChapter, rbParagraph, rbPlain}) levels->addButton(b);
  chToggleSign = FwkPlaced<QCheckBox>(this, "chToggleSign", Msg::ToggleSignBox, 590, 290, 220, 20);
  pnFilters = FwkPlaced<QWidget>(this, "pnFilters", 0, 8, 334, 804, 200);
  FwkCaption(pnFilters, Msg::IncludeConditionsTitle, 0, 0, 460);
  sbInclude = FwkPlaced<QScrollArea>(pnFilters, "sbInclude", 0, 0, 18, 460, 82);
  FwkCaption(pnFilters, Msg::ExcludeConditionsTitle, 0, 102, 460);
  sbExclude = FwkPlaced<QScrollArea>(pnFilters, "sbExclude", 0, 0, 120, 460, 80);
  for (QScrollArea* box : {sbInclude, sbExclude}) {
    box->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch stays last in the layout; SyncFilterPanels inserts panels in front of it so that
    // they stack from the top.
    layout->addStretch();
    box->setWidget(content);
  }
  FwkCaption(this, Msg::FrameworkRulesLabel, 8, 540, 200);
  chWantExhaustivity =
      FwkPlaced<QCheckBox>(this, "chWantExhaustivity", Msg::ExhaustivityBox, 8, 556, 380, 20);
  chWantUnicity = FwkPlaced<QCheckBox>(this, "chWantUnicity", Msg::UnicityBox, 8, 576, 420, 20);
  chAutoCompute =
      FwkPlaced<QCheckBox>(this, "chAutoCompute", Msg::AutoComputeBox, 440, 540, 180, 20);
  chAutoCompute->setChecked(true);
  btComputeNow =
      FwkPlaced<QPushButton>(this, "btComputeNow", Msg::ComputeNowButton, 440, 562, 150, 26);
  btComputeNow->hide();
  btOk = FwkPlaced<QPushButton>(this, "btOk", Msg::OkButton, 650, 566, 78, 26);
  btCancel = FwkPlaced<QPushButton>(this, "btCancel", Msg::CancelButton, 734, 566, 78, 26);
  // Single shot with a one-second interval: a new entry restarts it, so a run of quick entries
  // leads to one computation.
  tmEntry.setSingleShot(true);
  tmEntry.setInterval(1000);
  connect(&tmEntry, &QTimer::timeout, this, [this] { EntryTimer(); });
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(grData, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { RowClicked(row); });
  // The title of a detail row is a link to the rows it takes.
  grData->setMouseTracking(true);
  connect(grData, &QTableWidget::cellEntered, this, [this](int row, int column) {
    const bool link = column == 0 && engine_.Framework() && row >= 0 &&
                      std::size_t(row) < Framework().Items.size() &&
                      Framework().Items[std::size_t(row)]->Level == 0;
    grData->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  });
  connect(grData, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column == 0) ShowRowBalloon(row);
  });
  connect(eRowTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (updating_ || !CurrentItem()) return;
    CurrentItem()->SetDescription(Language(), text.toStdString());
    // The title cell is changed directly, which saves redrawing the whole grid at each keystroke.
    grData->item(row_, 0)->setText(text);
    EnsureBlankRow();
    modified_ = true;
  });
  connect(rbChapter, &QRadioButton::clicked, this, [this] { SetLevel(2); });
  connect(rbParagraph, &QRadioButton::clicked, this, [this] { SetLevel(1); });
  connect(rbPlain, &QRadioButton::clicked, this, [this] { SetLevel(0); });
  connect(chToggleSign, &QCheckBox::clicked, this, [this](bool on) {
    if (updating_ || !CurrentItem()) return;
    CurrentItem()->ToggleSign = on;
    Recompute(true);
    modified_ = true;
  });
  connect(chWantExhaustivity, &QCheckBox::clicked, this, [this](bool on) {
    Framework().Exhaustivity = on;
    modified_ = true;
  });
  connect(chWantUnicity, &QCheckBox::clicked, this, [this](bool on) {
    Framework().Unicity = on;
    modified_ = true;
  });
  connect(chAutoCompute, &QCheckBox::clicked, this, [this](bool on) {
    btComputeNow->setVisible(!on);
    try {
      ApplyFilterPanels(true);
    } catch (const ECorvalenError& e) {
      FwkShowRaised(e);
    }
  });
  connect(btComputeNow, &QPushButton::clicked, this, [this] {
    // ApplyFilterPanels recomputes by itself only with automatic computing on, so the button asks
    // for it explicitly.
    try {
      ApplyFilterPanels(true);
      Recompute(true);
    } catch (const ECorvalenError& e) {
      FwkShowRaised(e);
    }
  });
  connect(btAdd, &QToolButton::clicked, this, [this] {
    // The panels are written first because after the insertion row_ may stand for another item. If
    // a condition is refused, no row is added.
    try {
      ApplyFilterPanels(true);
    } catch (const ECorvalenError& e) {
      return FwkShowRaised(e);
    }
    Framework().InsertItem(std::max(row_, 0));
    modified_ = true;
    Recompute(true);
    SelectRow(std::max(row_, 0));
  });
  connect(btDelete, &QToolButton::clicked, this, [this] {
    // The last row cannot be deleted.
    if (row_ < 0 || row_ + 1 >= int(Framework().Items.size())) return;
    Framework().DeleteItem(row_);
    // The panels still refer to filters of the item just deleted. Marking them as in sync keeps
    // them from writing there until SelectRow has replaced them.
    inSync_ = true;
    modified_ = true;
    Recompute(true);
    SelectRow(std::min(row_, int(Framework().Items.size()) - 1));
  });
  connect(btMoveUp, &QToolButton::clicked, this, [this] { MoveRow(-1); });
  connect(btMoveDown, &QToolButton::clicked, this, [this] { MoveRow(1); });
  // The default picker offers values of the first key's dictionary field. Without such a field it
  // returns an empty list, which PickClick treats as nothing chosen.
  PickValues = [this](bool multiple) {
    const TGField* key = engine_.KeyCount > 0 ? engine_.Key(0).PrimaryGField : nullptr;
    const TMetaField* meta = key && key->MetaField ? key->MetaField->DictionaryField() : nullptr;
    return meta ? SelectValuesOf(*meta, multiple, this) : std::vector<std::string>{};
  };
  TranslateForm(this);
  FormShow();
}

TDlgFrameworkForm::~TDlgFrameworkForm() = default;

namespace {

// Without a report the form holds the framework pop-up view while it is open.
class TFormPopupViews : public TFrameworkPopupViews {
 public:
  explicit TFormPopupViews(TDataEngine& engine) : engine_(engine) {}
  TMetaView* FindDocumentView(const std::string& name) const override {
    return view_ && view_->Name == name ? view_.get() : nullptr;
  }
  // The holder has room for one view, so the name does not matter here; creating another view also
  // replaces the one held.
  void DeleteDocumentView(const std::string&) override { view_.reset(); }
  void CreateFrameworkPopupView(const std::string& name, TEngineDatabase&) override {
    view_ = std::make_unique<TFrameworkPopupView>(name, engine_);
  }

 private:
  std::unique_ptr<TFrameworkPopupView> view_;
  TDataEngine& engine_;
};

}  // namespace

// Prefers the views of the engine's host. The form's own holder is created at the first call that
// finds none there, and it lives as long as the form.
TFrameworkPopupViews& TDlgFrameworkForm::PopupViews() {
  if (TFrameworkPopupViews* report = engine_.Host.FrameworkPopupViews()) return *report;
  if (!ownPopupViews_) ownPopupViews_ = std::make_unique<TFormPopupViews>(engine_);
  return *ownPopupViews_;
}

// Unlike PopupViews this creates nothing: the result is null when there is no holder, no view of
// that name, or one of another type.
TFrameworkPopupView* TDlgFrameworkForm::PopupView() const {
  TFrameworkPopupViews* views = engine_.Host.FrameworkPopupViews();
  if (!views) views = ownPopupViews_.get();
  return views
             ? dynamic_cast<TFrameworkPopupView*>(views->FindDocumentView(kFrameworkPopupViewName))
             : nullptr;
}

// Shows the rows a detail row takes in a bubble beside its title. Heads have no conditions, so
// they are passed over.
void TDlgFrameworkForm::ShowRowBalloon(int row) {
  TFrameworkPopupView* view = PopupView();
  if (!view || row < 0 || std::size_t(row) >= Framework().Items.size()) return;
  const TFrameworkItem& item = *Framework().Items[std::size_t(row)];
  if (item.Level != 0) return;
  QTableWidgetItem* cell = grData->item(row, 0);
  if (!cell) return;
  try {
    ShowViewBubble(*view, item.GetDescription(Language()), grData->viewport(),
                   grData->visualItemRect(cell));
  } catch (const ECorvalenError& e) {
    FwkShowRaised(e);
  }
}

// Dereferences without a check. FormShow raises an error if no framework could be loaded, so later
// handlers can count on it.
TFramework& TDlgFrameworkForm::Framework() const { return *engine_.Framework(); }

std::string TDlgFrameworkForm::Language() const { return Framework().GetCurrentLanguage(); }

// Returns null when row_ does not name an existing row, which callers use as their test for a
// current row.
TFrameworkItem* TDlgFrameworkForm::CurrentItem() const {
  if (!engine_.Framework() || row_ < 0 || std::size_t(row_) >= Framework().Items.size())
    return nullptr;
  return Framework().Items[std::size_t(row_)].get();
}

// Prepares engine and form in a fixed order. The primary data is opened first because
// BuildMeasureTable takes its columns from it, and the field tables must exist before totals are
// computed or panels built. An empty framework gets a first row so that there is something to
// select.
void TDlgFrameworkForm::FormShow() {
  engine_.OpenPrimaryData(false);
  if (engine_.Database) engine_.ResetFrameworkPopupView(*engine_.Database, PopupViews());
  else PopupViews().DeleteDocumentView(kFrameworkPopupViewName);
  if (!engine_.Framework()) engine_.LoadFramework();
  if (!engine_.Framework()) RaiseError(Msg::InternalError, "TDlgFrameworkForm.FormShow");
  BuildMeasureTable();
  if (Framework().Items.empty()) Framework().InsertItem(-1);
  chWantExhaustivity->setChecked(Framework().Exhaustivity);
  chWantUnicity->setChecked(Framework().Unicity);
  const std::string name = engine_.Key(0).FrameworkName;
  setWindowTitle(name == "?" ? FwkText(Msg::NewFrameworkCaption)
                             : FwkText(Msg::FrameworkEditorCaption) + " " + Q(name));
  Recompute(true);
  SelectRow(0);
  // Reset after the setup, so a form closed without an edit asks nothing about saving.
  modified_ = false;
}

// Fills three parallel tables of names, columns and types, with the key at index 0 and the
// measures after it. A filter's FieldNumber is an index into them, so they must stay aligned. The
// column pointers belong to the primary dataset, which must stay open while the form uses them.
void TDlgFrameworkForm::BuildMeasureTable() {
  TRealDataset* rows = engine_.PrimaryDataset().Real();
  TGField* key = engine_.Key(0).PrimaryGField;
  if (!rows || !key) RaiseError(Msg::InternalError, "TDlgFrameworkForm.BuildMeasureTable");
  fieldNames_ = {key->Description()};
  fields_ = {&rows->GetFields(key->GetPrimaryIndex())};
  fieldTypes_ = {key->DataType()};
  // If any field is summarized, just those fields become measures; otherwise every field that
  // could be summarized does. Fields without a column in the primary data are left out either way.
  const bool anySummarized = engine_.SummarizedGFieldCount() > 0;
  for (TGField* g : engine_.FinalGFields) {
    if (g == key || !(anySummarized ? g->Summarized : g->Summarizable())) continue;
    if (g->GetPrimaryIndex() < 0) continue;
    fieldNames_.push_back(g->Description());
    fields_.push_back(&rows->GetFields(g->GetPrimaryIndex()));
    fieldTypes_.push_back(g->DataType());
  }
  QStringList headers{FwkText(Msg::FrameworkTitleHeader)};
  for (std::size_t i = 1; i < fieldNames_.size(); ++i) headers << Q(fieldNames_[i]);
  grData->setColumnCount(int(headers.size()));
  grData->setHorizontalHeaderLabels(headers);
  grData->setColumnWidth(0, 200);
  // Both grids share the measure headings, but column 0 is the row title in the upper grid and the
  // key in the remainder grid.
  headers[0] = Q(fieldNames_[0]);
  grRemainder->setColumnCount(int(headers.size()));
  grRemainder->setHorizontalHeaderLabels(headers);
}

// Computes the totals if full is set, and redraws the grids in both cases. Moving a row passes
// false because its totals move with it. The timer is stopped since this run covers what it was
// waiting for.
void TDlgFrameworkForm::Recompute(bool full) {
  tmEntry.stop();
  // The previous value is restored rather than false, also when the computation raises an error,
  // so a caller that had muted the handlers keeps them muted.
  const bool wasUpdating = updating_;
  updating_ = true;
  try {
    if (full)
      totals_ = RecomputeFramework(Framework(), *engine_.PrimaryDataset().Real(), fields_,
                                   fieldTypes_[0], Language());
  } catch (...) {
    updating_ = wasUpdating;
    throw;
  }
  ShowRows();
  updating_ = wasUpdating;
}

void TDlgFrameworkForm::ShowRows() {
  const auto& items = Framework().Items;
  const int selected = row_;
  // Without this, resizing the grid and setting the current cell would emit currentCellChanged and
  // run RowClicked in the middle of the redraw.
  grData->blockSignals(true);
  grData->setRowCount(int(items.size()));
  for (std::size_t r = 0; r < items.size(); ++r) {
    const TFrameworkItem& item = *items[r];
    auto* title = new QTableWidgetItem(Q(item.GetDescription(Language())));
    QFont font = grData->font();
    // Heads are bold; a chapter is also 2 points larger and a paragraph blue.
    font.setBold(item.Level > 0);
    if (item.Level == 2) font.setPointSize(font.pointSize() + 2);
    title->setFont(font);
    if (item.Level == 1) title->setForeground(Qt::blue);
    grData->setItem(int(r), 0, title);
    for (std::size_t m = 1; m < fields_.size(); ++m) {
      QString text;
      // Measure m is at m - 1 in the totals because index 0 of the fields is the key. Heads show
      // no figures, and a row the totals do not cover yet stays blank.
      if (item.Level == 0 && r < totals_.rows.size())
        text = Q(FormatFloat("#,##0.00", totals_.rows[r][m - 1], EnvironmentFormats()));
      auto* cell = new QTableWidgetItem(text);
      cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grData->setItem(int(r), int(m), cell);
    }
  }
  if (selected >= 0 && selected < grData->rowCount()) grData->setCurrentCell(selected, 0);
  grData->blockSignals(false);
  grRemainder->setRowCount(std::max<int>(1, int(totals_.remainder.size())));
  grRemainder->clearContents();
  for (std::size_t r = 0; r < totals_.remainder.size(); ++r)
    for (std::size_t c = 0; c < totals_.remainder[r].size(); ++c)
      grRemainder->setItem(int(r), int(c), new QTableWidgetItem(Q(totals_.remainder[r][c])));
}

// Clamps the row to the grid and runs RowClicked directly. The signal is blocked because it would
// come a second time if the cell changed and not at all if it did not.
void TDlgFrameworkForm::SelectRow(int row) {
  row = std::clamp(row, 0, std::max(0, grData->rowCount() - 1));
  grData->blockSignals(true);
  grData->setCurrentCell(row, 0);
  grData->blockSignals(false);
  RowClicked(row);
}

void TDlgFrameworkForm::RowClicked(int row) {
  if (row < 0) return;
  const int last = int(Framework().Items.size()) - 1;
  // Leaving a row applies its conditions strictly. A refused one puts the selection back before
  // the message appears, so row_, the grid and the panels still agree.
  if (row != row_) {
    try {
      ApplyFilterPanels(true);
    } catch (const ECorvalenError& e) {
      grData->blockSignals(true);
      grData->setCurrentCell(row_, 0);  // back on the row being edited
      grData->blockSignals(false);
      FwkShowRaised(e);
      return;
    }
  }
  btDelete->setEnabled(row < last);
  btMoveUp->setEnabled(row > 0);
  btMoveDown->setEnabled(row < last);
  row_ = row;
  ShowCurrentItem();
  EnsureBlankRow();
  eRowTitle->setFocus();
}

// Fills the lower half from the current item and leaves it in sync. The filter lists are compacted
// before the panels are built, because a panel keeps a reference to its filter and the list must
// not change under it.
void TDlgFrameworkForm::ShowCurrentItem() {
  TFrameworkItem* item = CurrentItem();
  if (!item) return;
  updating_ = true;
  eRowTitle->setText(Q(item->GetDescription(Language())));
  (item->Level == 2 ? rbChapter : item->Level == 1 ? rbParagraph : rbPlain)->setChecked(true);
  // Conditions and sign apply to detail rows, so heads hide them.
  pnFilters->setVisible(item->Level == 0);
  chToggleSign->setVisible(item->Level == 0);
  chToggleSign->setChecked(item->ToggleSign);
  if (item->Level == 0) {
    item->CompactFilters(item->IncludeFilters, true);
    item->CompactFilters(item->ExcludeFilters, true);
  }
  SyncFilterPanels(item->IncludeFilters, sbInclude, includePanels_);
  SyncFilterPanels(item->ExcludeFilters, sbExclude, excludePanels_);
  inSync_ = true;
  updating_ = false;
}

void TDlgFrameworkForm::SyncFilterPanels(std::vector<TFrameworkFilter>& list, QScrollArea* box,
                                         std::vector<TFilterPanel*>& panels) {
  // A pending entry timer must not fire for a panel that is about to go, so it is stopped and
  // forgotten.
  if (timerPanel_ && std::find(panels.begin(), panels.end(), timerPanel_) != panels.end()) {
    tmEntry.stop();
    timerPanel_ = nullptr;
  }
  // A panel may be rebuilt from its own control's signal: it goes later.
  for (TFilterPanel* p : panels) {
    p->hide();
    p->setParent(nullptr);
    p->deleteLater();
  }
  panels.clear();
  auto* layout = static_cast<QVBoxLayout*>(box->widget()->layout());
  for (TFrameworkFilter& filter : list) {
    auto* panel = new TFilterPanel(*this, filter, box->widget());
    // count() - 1 is the position of the stretch, so panels keep the order of the list above it.
    layout->insertWidget(layout->count() - 1, panel);
    panel->ShowFilter();
    panels.push_back(panel);
  }
}

// Writes the panels of the current row into its filters. A list is compacted after all its panels
// have written, since they refer to its elements in place. If a panel refuses, inSync_ stays false
// and the next call tries again.
void TDlgFrameworkForm::ApplyFilterPanels(bool strict) {
  TFrameworkItem* item = CurrentItem();
  if (updating_ || !item || inSync_) return;
  for (TFilterPanel* p : includePanels_) p->ApplyToFilter(strict, false);
  item->CompactFilters(item->IncludeFilters, false);
  for (TFilterPanel* p : excludePanels_) p->ApplyToFilter(strict, false);
  item->CompactFilters(item->ExcludeFilters, false);
  inSync_ = true;
  if (chAutoCompute->isChecked()) Recompute(true);
  EnsureBlankRow();
}

void TDlgFrameworkForm::EnsureBlankRow() {
  if (qy::EnsureBlankRow(Framework())) {
    // The new row gets zero totals, one per measure: with a key and two measures fields_ has 3
    // entries and the row 2 zeros.
    totals_.rows.emplace_back(fields_.size() - 1, 0);
    ShowRows();
  }
}

// Level 2 is a chapter, 1 a paragraph and 0 a detail line. Turning a row into a head drops its
// conditions for good. The panels refer to the cleared filters, so ShowCurrentItem must replace
// them before anything else can apply them.
void TDlgFrameworkForm::SetLevel(int level) {
  TFrameworkItem* item = CurrentItem();
  if (updating_ || !item) return;
  item->SetLevel(std::uint8_t(level));
  if (level > 0) {
    item->IncludeFilters.clear();
    item->ExcludeFilters.clear();
  }
  modified_ = true;
  ShowCurrentItem();
  ShowRows();
}

// Swaps the row with its neighbour, doing nothing at either end. The conditions are written first,
// while row_ still names the item they belong to. The totals are swapped along with the items, so
// a redraw without recomputing is enough.
void TDlgFrameworkForm::MoveRow(int delta) {
  const int to = row_ + delta;
  auto& items = Framework().Items;
  if (row_ < 0 || to < 0 || to >= int(items.size())) return;
  try {
    ApplyFilterPanels(true);
  } catch (const ECorvalenError& e) {
    return FwkShowRaised(e);
  }
  std::swap(items[std::size_t(row_)], items[std::size_t(to)]);
  if (std::size_t(to) < totals_.rows.size() && std::size_t(row_) < totals_.rows.size())
    std::swap(totals_.rows[std::size_t(row_)], totals_.rows[std::size_t(to)]);
  modified_ = true;
  Recompute(false);
  SelectRow(to);
}

// Runs one second after the last value typed. timerPanel_ is taken and cleared first, so the entry
// is handled once. An untitled row takes the text of the first value cell as its title.
void TDlgFrameworkForm::EntryTimer() {
  tmEntry.stop();
  TFilterPanel* panel = timerPanel_;
  timerPanel_ = nullptr;
  if (!panel) return;
  // ApplyToFilter does nothing while inSync_ is set, so it is cleared here.
  inSync_ = false;
  panel->ForceEquals();
  const QTableWidgetItem* first = panel->grValues->item(0, 0);
  if (eRowTitle->text().isEmpty() && first && CurrentItem()) {
    CurrentItem()->SetDescription(Language(), first->text().toStdString());
    eRowTitle->setText(first->text());
  }
  try {
    panel->ApplyToFilter(false, true);
  } catch (const ECorvalenError& e) {
    FwkShowRaised(e);
  }
  modified_ = true;
}

// Returns true if the dialog may close: nothing was modified, the user declined to save, or the
// file was written. Cancelling a question returns false. Errors from the conditions or the file go
// to the caller, and modified_ is cleared only after the write, so a failed save can be repeated.
bool TDlgFrameworkForm::SaveFramework() {
  if (!modified_) return true;
  ApplyFilterPanels(true);
  Framework().DisplayErrorLog();
  TKeyInfo& key = engine_.Key(0);
  std::string file;
  // The name "?" marks a framework that has not been named yet. It goes through the file choice,
  // and the key takes the chosen name before the file is written.
  if (key.FrameworkName != "?") {
    const int answer = MsgConfirmOrCancel(Msg::SaveFrameworkChanges, key.FrameworkName);
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) return true;
    file = engine_.FrameworkFileName(key.FrameworkName);
  } else {
    TBoxNames asker;
    std::string name;
    const auto chosen = ChooseFrameworkFile(engine_.Host.ReportFolder(), asker, name);
    if (!chosen) return false;
    file = *chosen;
    key.SetFrameworkName(name);
  }
  Framework().SaveToFile(file);
  modified_ = false;
  return true;
}

// accept and reject both end here, so this is the one place that can keep the dialog open. On
// acceptance, a cancelled or failed save returns without closing it.
void TDlgFrameworkForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      if (!SaveFramework()) return;
    } catch (const ECorvalenError& e) {
      FwkShowRaised(e);
      return;
    }
  }
  tmEntry.stop();
  // The placeholder name must not outlive the dialog: a framework never given a name leaves the
  // key with an empty one.
  if (engine_.KeyCount > 0 && engine_.Key(0).FrameworkName == "?")
    engine_.Key(0).SetFrameworkName("");
  QDialog::done(result);
}

}  // namespace qy
