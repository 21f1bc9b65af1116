/*
 * Shows the two tables of one join side by side and lets the user pair their columns, by dragging
 * between the lists or in a grid that opens below. The join is edited in place through a
 * TJoinEditSession; done() is where the session is either accepted or restored. The form reads
 * Join when it is shown, so Join must be set between construction and exec(). After an edit,
 * ShowGrid or RefreshState reads the join again and derives the bold columns, the enabled buttons
 * and the drawn links from it, so the widgets keep no pairing of their own.
 */
#include "datatools/gui/join_edit_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>

#include "dataengine/sql_parser.h"
#include "env/data_cursor.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy {

namespace {

constexpr int kJoinFormHeight = 320;
constexpr int kAdvancedHeight = 210;
// Indexed by the join item's operator value, so the order must match TJoinOperator. The
// constructor also stores each position as the item data of cbOperator.
const char* const kOperatorSymbols[] = {"=", "<>", ">=", ">", "<=", "<"};

QString JeText(int number) { return Q(LangStr(std::uint16_t(number))); }

// Makes a named child at a fixed place; the callers pass 0 as `text` for a control without a fixed
// message, such as a list or a label filled in later.
template <typename W>
W* JoinPlaced(QWidget* parent, const char* name, int text, int x, int y, int w, int h) {
  W* widget = Named<W>(parent, name, text);
  widget->setGeometry(x, y, w, h);
  return widget;
}

// The column types a join pairs.
std::vector<TDataType> PairableTypes() {
  return {dtString, dtInteger, dtFloat, dtDateTime, dtBoolean};
}

}  // namespace

// The area between the two column lists where each pair is drawn as a link.
class TJoinLinkArea : public QWidget {
 public:
  explicit TJoinLinkArea(TDlgJoinEditForm& form) : QWidget(&form), form_(form) {
    // The area only displays links, so mouse events pass through it to the form beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The form does the drawing because it owns the lists and the join; the painter's coordinates
    // are those of this area, not of the form.
    form_.PaintLinks(painter);
  }

 private:
  TDlgJoinEditForm& form_;
};

// Only builds and connects the controls. Join is not set yet at this point, so everything that
// depends on the tables waits for Prepare.
TDlgJoinEditForm::TDlgJoinEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgJoinEdit");
  SetTextNumber(this, Msg::JoinEditCaption);
  resize(640, kJoinFormHeight);
  JoinPlaced<QLabel>(this, "laTable1", Msg::JoinLeftTableLabel, 8, 8, 200, 18);
  JoinPlaced<QLabel>(this, "laTable2", Msg::JoinRightTableLabel, 392, 8, 240, 18);
  eTable1 = JoinPlaced<QLineEdit>(this, "eTable1", 0, 8, 28, 240, 24);
  eTable1->setReadOnly(true);
  eTable2 = JoinPlaced<QLineEdit>(this, "eTable2", 0, 392, 28, 240, 24);
  eTable2->setReadOnly(true);
  // Lies exactly over eTable2. Prepare hides one of the two: the edit when the second table is
  // still to be chosen, the combo box when it is known.
  cbTable2 = JoinPlaced<QComboBox>(this, "cbTable2", 0, 392, 28, 240, 24);
  cbTable2->setMaxVisibleItems(16);
  JoinPlaced<QLabel>(this, "laFields1", Msg::JoinColumnsLabel, 8, 56, 200, 18);
  JoinPlaced<QLabel>(this, "laFields2", Msg::JoinColumnsLabel, 392, 56, 240, 18);
  lbFields1 = JoinPlaced<QListWidget>(this, "lbFields1", 0, 8, 75, 240, 200);
  lbFields2 = JoinPlaced<QListWidget>(this, "lbFields2", 0, 392, 75, 240, 200);
  pbJoin = new TJoinLinkArea(*this);
  pbJoin->setObjectName("pbJoin");
  // Fills the gap between the lists: the left one ends at 8 + 240 = 248 and the right one starts
  // at 248 + 144 = 392. It has their top and height, 75 and 200, so a row and its link end share
  // the same vertical scale.
  pbJoin->setGeometry(248, 75, 144, 200);
  for (QListWidget* list : {lbFields1, lbFields2}) {
    // Mouse events of a list go to its viewport, so the filter is set there. It is set after both
    // lists exist because eventFilter reads both pointers.
    list->viewport()->installEventFilter(this);
    // Scrolling moves the rows the links are anchored to, so the links must be painted again.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, pbJoin,
            qOverload<>(&QWidget::update));
  }
  btClear = JoinPlaced<QPushButton>(this, "btClear", Msg::JoinClearButton, 8, 284, 80, 26);
  btAutoJoin = JoinPlaced<QPushButton>(this, "btAutoJoin", Msg::JoinAutoButton, 92, 284, 90, 26);
  btAdvanced = JoinPlaced<QPushButton>(this, "btAdvanced", Msg::JoinAdvancedOpen, 186, 284, 90, 26);
  btDeleteJoin =
      JoinPlaced<QPushButton>(this, "btDeleteJoin", Msg::JoinDeleteButton, 280, 284, 80, 26);
  btOk = JoinPlaced<QPushButton>(this, "btOk", Msg::OkButton, 476, 284, 75, 26);
  btCancel = JoinPlaced<QPushButton>(this, "btCancel", Msg::CancelButton, 556, 284, 75, 26);
  btOk->setDefault(true);

  // Starts just below the closed form's height of 320, so it is out of sight until ToggleAdvanced
  // makes the window taller.
  pnAdvanced = JoinPlaced<QWidget>(this, "pnAdvanced", 0, 0, kJoinFormHeight, 640, kAdvancedHeight);
  grItems = JoinPlaced<QTableWidget>(pnAdvanced, "grItems", 0, 8, 4, 540, 110);
  grItems->setColumnCount(3);
  // Cells are changed only through the three combo boxes laid over them, never by typing.
  grItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grItems->verticalHeader()->hide();
  grItems->verticalHeader()->setDefaultSectionSize(18);
  grItems->setHorizontalHeaderLabels({JeText(Msg::JoinLeftColumnHeader),
                                      JeText(Msg::JoinOperatorHeader),
                                      JeText(Msg::JoinRightColumnHeader)});
  grItems->setColumnWidth(0, 230);
  grItems->setColumnWidth(1, 60);
  grItems->horizontalHeader()->setStretchLastSection(true);
  btInsert = JoinPlaced<QPushButton>(pnAdvanced, "btInsert", 0, 552, 4, 80, 24);
  btDelete = JoinPlaced<QPushButton>(pnAdvanced, "btDelete", 0, 552, 32, 80, 24);
  btMoveUp = JoinPlaced<QPushButton>(pnAdvanced, "btMoveUp", 0, 552, 60, 80, 24);
  btMoveDown = JoinPlaced<QPushButton>(pnAdvanced, "btMoveDown", 0, 552, 88, 80, 24);
  btInsert->setText("+");
  btDelete->setText("-");
  btMoveUp->setText("↑");
  btMoveDown->setText("↓");
  // The editors are children of the grid's viewport, so the rectangle visualItemRect gives for a
  // cell can be used as their geometry without conversion.
  cbField1 = Named<QComboBox>(grItems->viewport(), "cbField1");
  cbOperator = Named<QComboBox>(grItems->viewport(), "cbOperator");
  cbField2 = Named<QComboBox>(grItems->viewport(), "cbField2");
  for (QComboBox* c : {cbField1, cbOperator, cbField2}) c->hide();
  // Added in operator order, so index and item data are the same number. GridCellClick relies on
  // the index, the activated handler on the data.
  for (int op = 0; op < 6; ++op) cbOperator->addItem(kOperatorSymbols[op], op);
  gbKind = JoinPlaced<QGroupBox>(pnAdvanced, "gbKind", Msg::JoinKindGroup, 8, 118, 624, 88);
  chIncludeAllLeft = JoinPlaced<QCheckBox>(gbKind, "chIncludeAllLeft", 0, 8, 18, 20, 20);
  chIncludeAllRight = JoinPlaced<QCheckBox>(gbKind, "chIncludeAllRight", 0, 8, 40, 20, 20);
  laIncludeAllLeft = JoinPlaced<QLabel>(gbKind, "laIncludeAllLeft", 0, 30, 18, 590, 20);
  laIncludeAllRight = JoinPlaced<QLabel>(gbKind, "laIncludeAllRight", 0, 30, 40, 590, 20);
  pnKind = JoinPlaced<QLabel>(gbKind, "pnKind", 0, 8, 62, 608, 20);
  pnKind->setAlignment(Qt::AlignCenter);
  pnKind->setFrameShape(QFrame::Panel);
  pnAdvanced->hide();

  connect(cbTable2, &QComboBox::activated, this, [this](int index) { ChooseTable2(index); });
  connect(btClear, &QPushButton::clicked, this, [this] {
    session_->Clear();
    RefreshState();
    if (pnAdvanced->isVisible()) ShowGrid();
  });
  connect(btAutoJoin, &QPushButton::clicked, this, [this] {
    try {
      session_->AutoJoin();
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
    }
    // Runs after a failure too, so the buttons and bold columns match whatever pairs the join
    // holds then.
    RefreshState();
    if (pnAdvanced->isVisible()) ShowGrid();
  });
  connect(btAdvanced, &QPushButton::clicked, this, [this] { ToggleAdvanced(); });
  connect(btDeleteJoin, &QPushButton::clicked, this, [this] {
    // Ends the dialog with a result of its own and does not remove the join here. For done() it is
    // not an acceptance, so the session is restored as on Cancel.
    if (MsgConfirmation(Msg::JoinDeleteConfirm)) done(kAbort);
  });
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(grItems, &QTableWidget::cellClicked, this,
          [this](int row, int column) { GridCellClick(row, column); });
  connect(cbField1, &QComboBox::activated, this, [this](int i) { FieldChosen(jsLeft, i); });
  connect(cbField2, &QComboBox::activated, this, [this](int i) { FieldChosen(jsRight, i); });
  connect(cbOperator, &QComboBox::activated, this, [this](int i) {
    session_->SetOperator(currentItem_, TJoinOperator(cbOperator->itemData(i).toInt()));
    ShowGrid();
  });
  connect(btInsert, &QPushButton::clicked, this, [this] {
    session_->Insert(currentItem_);
    ShowGrid();
  });
  connect(btDelete, &QPushButton::clicked, this, [this] {
    // The last row is the blank one kept for a new pair and is not deleted. With three pairs and
    // the blank row ItemCount() is 4, so rows 0 to 2 can go.
    if (currentItem_ < Join->ItemCount() - 1) session_->Delete(currentItem_);
    ShowGrid();
  });
  connect(btMoveUp, &QPushButton::clicked, this, [this] {
    if (currentItem_ <= 0) return;
    session_->Exchange(currentItem_, currentItem_ - 1);
    // The selection follows the moved pair, so repeated clicks keep moving the same one.
    --currentItem_;
    ShowGrid();
  });
  connect(btMoveDown, &QPushButton::clicked, this, [this] {
    // Stops one row earlier than deletion does, so that no pair changes places with the blank last
    // row. With four items, rows 0 and 1 can move down; row 2 is the last pair.
    if (currentItem_ >= Join->ItemCount() - 2) return;
    session_->Exchange(currentItem_, currentItem_ + 1);
    ++currentItem_;
    ShowGrid();
  });
  for (QCheckBox* box : {chIncludeAllLeft, chIncludeAllRight})
    connect(box, &QCheckBox::clicked, this, [this] { KindBoxClick(); });
  // The data browsing program edits no join in the grid.
  if (TEnvironment* env = Process().Env; env && env->ModuleType() == 14) btAdvanced->hide();
}

TDlgJoinEditForm::~TDlgJoinEditForm() = default;

std::string TDlgJoinEditForm::Caption(const TMetaObject* object) const {
  // A null object gives an empty text, which is how the grid shows the unfilled side of a pair.
  return object ? object->Identifier(ShowDescriptions) : std::string();
}

void TDlgJoinEditForm::FillList(QListWidget* list, TMetaTable* table) {
  list->clear();
  if (!table) return;
  table->Synchronize();
  for (const auto& [caption, field] :
       table->DisplayFields(PairableTypes(), ShowDescriptions, false, false)) {
    auto* item = new QListWidgetItem(Q(caption), list);
    // Each row carries its field as a plain pointer, which the list does not own. ListField, the
    // grid's combo boxes and findData all expect it as a void* variant.
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(field));
  }
}

// Returns null for a row outside the list, such as the -1 that indexAt().row() gives below the
// last column.
TMetaField* TDlgJoinEditForm::ListField(QListWidget* list, int row) const {
  QListWidgetItem* item = list->item(row);
  return item ? static_cast<TMetaField*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Does its work once, on the first show with a join. Without a join session_ stays null, which
// done() allows for.
void TDlgJoinEditForm::Prepare() {
  if (prepared_ || !Join) return;
  prepared_ = true;
  TranslateForm(this);
  btDeleteJoin->setVisible(CanDeleteJoin);
  eTable1->setText(Q(Caption(Join->Table1)));
  FillList(lbFields1, Join->Table1);
  TMetaDatabase* database = Join->JoinDatabase();
  if (Join->Table2) {
    eTable2->setText(Q(Caption(Join->Table2)));
    cbTable2->hide();
    FillList(lbFields2, Join->Table2);
  } else {
    eTable2->hide();
    // With no second table there is nothing to pair, so both lists stay hidden until ChooseTable2
    // succeeds.
    lbFields1->hide();
    lbFields2->hide();
    // Tables already joined with the first one by any join are not offered.
    for (int i = 0; database && i < database->TableCount(); ++i) {
      TMetaTable* table = database->GetTables(i);
      if (table == Join->Table1) continue;
      bool joined = false;
      for (int j = 0; j < database->JoinCount() && !joined; ++j) {
        const TMetaJoin* other = database->GetJoins(j);
        // A join counts in either direction, as the first table may stand on its left or its
        // right. The join being edited is left out of the test.
        joined = other != Join && ((other->Table1 == Join->Table1 && other->Table2 == table) ||
                                   (other->Table2 == Join->Table1 && other->Table1 == table));
      }
      if (!joined) cbTable2->addItem(Q(Caption(table)), QVariant::fromValue<void*>(table));
    }
    cbTable2->model()->sort(0);
    // A combo box selects its first entry as it is filled; clearing that makes the user choose the
    // table. The sort above is harmless to the choice, since each entry carries its table as item
    // data.
    cbTable2->setCurrentIndex(-1);
  }
  if (database) {
    try {
      database->CheckSyncDataset();
      if (database->SyncDataset)
        AllowedKinds = AllowedJoinKinds(database->SyncDataset->DriverCapabilities);
    } catch (const ECorvalenError&) {
      // Without the connector's list every kind stays offered.
    }
  }
  // Must exist before RefreshState, which asks it for the pair of each column. It is made before
  // the user can change anything, so the choice of a second table also falls within the session.
  session_ = std::make_unique<TJoinEditSession>(*Join);
  RefreshState();
}

void TDlgJoinEditForm::showEvent(QShowEvent* event) {
  // Runs before the base class so that the lists and captions are filled when the window appears.
  Prepare();
  QDialog::showEvent(event);
}

// Gives the join its second table and proposes a first pairing. An error outside the proposal is
// shown and leaves the method early, without showing the lists or refreshing the buttons.
void TDlgJoinEditForm::ChooseTable2(int index) {
  auto* table = static_cast<TMetaTable*>(cbTable2->itemData(index).value<void*>());
  if (!table) return;
  try {
    TMetaDatabase* database = Join->JoinDatabase();
    // Compares real names because a different table object can stand for the same real table; the
    // first table object itself was not offered. Such a self join is refused when the connector
    // reports "0" for SupportsAutojoins.
    if (database && table->RealName() == Join->Table1->RealName()) {
      database->CheckSyncDataset();
      if (database->SyncDataset &&
          CapabilityValue(database->SyncDataset->DriverCapabilities, "SupportsAutojoins") == "0") {
        cbTable2->setCurrentIndex(-1);
        // Raised inside the outer try, so it ends up in the message box below, before SetTable2
        // has touched the join.
        RaiseError(Msg::SelfJoinNotSupported, database->Name);
      }
    }
    Join->SetTable2(table);
    FillList(lbFields2, table);
    // Has its own try so that a failed proposal does not undo the choice: the table is set, the
    // lists are shown and the user pairs the columns by hand.
    try {
      if (Join->Table1) ProposeJoin(*Join, *Join->Table1, *table);
    } catch (const ECorvalenError&) {
      // No pair alike: the user pairs them.
    }
  } catch (const ECorvalenError& e) {
    MsgError(e.Number(), e.Detail());
    return;
  }
  for (QWidget* w : {static_cast<QWidget*>(lbFields1), static_cast<QWidget*>(lbFields2)}) w->show();
  RefreshState();
}

// Derives the main window's state from the join. It must run after each change to the pairs, and
// needs session_ to be set.
void TDlgJoinEditForm::RefreshState() {
  for (QListWidget* list : {lbFields1, lbFields2}) {
    const TJoinSide side = list == lbFields1 ? jsLeft : jsRight;
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row) {
      QFont font = list->font();
      // A bold column is one that already belongs to a pair on its side.
      font.setBold(session_->PairOf(ListField(list, row), side) >= 0);
      list->item(row)->setFont(font);
    }
  }
  // Counts items with at least one side filled, so the blank row of the grid is not a pair. With
  // one pair and the blank row the count is 1: OK and Clear are enabled and the automatic join is
  // not.
  int pairs = 0;
  for (const auto& item : Join->Items)
    if (item->Field1 || item->Field2) ++pairs;
  btAdvanced->setEnabled(Join->Table2 != nullptr);
  btOk->setEnabled(pairs > 0);
  btAutoJoin->setEnabled(pairs == 0 && Join->Table2);
  btClear->setEnabled(pairs > 0);
  (btOk->isEnabled() ? btOk : btCancel)->setFocus();
  pbJoin->update();
}

// Pairs two columns after a drag in either direction. Returns false, changing nothing, when both
// rows are in the same list or CanDrop refuses the fields.
bool TDlgJoinEditForm::DropColumn(QListWidget* from, int fromRow, QListWidget* onto, int ontoRow) {
  if (from == onto || !from || !onto) return false;
  TMetaField* dragged = ListField(from, fromRow);
  TMetaField* target = ListField(onto, ontoRow);
  if (!TJoinEditSession::CanDrop(dragged, target)) return false;
  const bool fromLeft = from == lbFields1;
  // Drop takes the left table's field first, so a drag that began in the right list has its two
  // fields swapped here.
  session_->Drop(fromLeft ? dragged : target, fromLeft ? target : dragged);
  if (pnAdvanced->isVisible()) ShowGrid();
  RefreshState();
  return true;
}

bool TDlgJoinEditForm::eventFilter(QObject* watched, QEvent* event) {
  QListWidget* list = watched == lbFields1->viewport()   ? lbFields1
                      : watched == lbFields2->viewport() ? lbFields2
                                                         : nullptr;
  if (list && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Remembers where the drag starts; the row is -1 when the press is on empty space.
    dragFrom_ = list;
    dragRow_ = list->indexAt(mouse->position().toPoint()).row();
  } else if (list && event->type() == QEvent::MouseButtonRelease && dragFrom_) {
    // The release lands where the cursor is, maybe over the other list.
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Qt delivers the release to the viewport that got the press, with coordinates relative to it.
    // They go through global coordinates to find the row under the cursor in the other list.
    const QPoint global = list->viewport()->mapToGlobal(mouse->position().toPoint());
    QListWidget* onto = dragFrom_ == lbFields1 ? lbFields2 : lbFields1;
    const QPoint local = onto->viewport()->mapFromGlobal(global);
    if (onto->viewport()->rect().contains(local))
      DropColumn(dragFrom_, dragRow_, onto, onto->indexAt(local).row());
    dragFrom_ = nullptr;
  }
  // The event is passed on, so the lists still select and scroll as usual.
  return QDialog::eventFilter(watched, event);
}

void TDlgJoinEditForm::ToggleAdvanced() {
  if (pnAdvanced->isVisible()) {
    try {
      // The grid cannot be closed on an invalid row: the error is shown and the panel stays open
      // on that row.
      session_->ValidateRow(currentItem_);
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
      return;
    }
    pnAdvanced->hide();
    resize(width(), kJoinFormHeight);
  } else {
    // Rebuilt at each opening because the second table, and with it the right list, may have been
    // chosen since. The texts and field pointers are copied from the lists.
    cbField1->clear();
    cbField2->clear();
    for (int i = 0; i < lbFields1->count(); ++i)
      cbField1->addItem(lbFields1->item(i)->text(), lbFields1->item(i)->data(Qt::UserRole));
    for (int i = 0; i < lbFields2->count(); ++i)
      cbField2->addItem(lbFields2->item(i)->text(), lbFields2->item(i)->data(Qt::UserRole));
    // A box is usable if its own outer join or the full outer join is allowed, since the full one
    // is made by checking both boxes.
    chIncludeAllLeft->setEnabled(AllowedKinds[jkLeftOuter] || AllowedKinds[jkFullOuter]);
    chIncludeAllRight->setEnabled(AllowedKinds[jkRightOuter] || AllowedKinds[jkFullOuter]);
    const std::string left = "\"" + Caption(Join->Table1) + "\"";
    const std::string right = "\"" + Caption(Join->Table2) + "\"";
    const auto sentence = [](const std::string& a, const std::string& b) {
      return Q(LangStr(Msg::JoinIncludeAllOf) + " " + a + LangStr(Msg::JoinEvenWithout) + " " + b);
    };
    laIncludeAllLeft->setText(sentence(left, right));
    laIncludeAllRight->setText(sentence(right, left));
    ShowKind();
    currentItem_ = 0;
    ShowGrid();
    pnAdvanced->show();
    // 320 + 210 = 530, which makes room for the whole panel under the normal form.
    resize(width(), kJoinFormHeight + kAdvancedHeight);
  }
  btAdvanced->setText(
      JeText(pnAdvanced->isVisible() ? Msg::JoinAdvancedClose : Msg::JoinAdvancedOpen));
}

void TDlgJoinEditForm::ShowKind() {
  setting_ = true;
  chIncludeAllLeft->setChecked(Join->Kind == jkLeftOuter || Join->Kind == jkFullOuter);
  chIncludeAllRight->setChecked(Join->Kind == jkRightOuter || Join->Kind == jkFullOuter);
  setting_ = false;
  // The messages for the kinds follow JoinKindInner in the order of the enumeration. A kind beyond
  // jkFullOuter is shown with the full outer text.
  pnKind->setText(JeText(Msg::JoinKindInner + int(std::min<int>(Join->Kind, jkFullOuter))));
}

void TDlgJoinEditForm::KindBoxClick() {
  if (setting_) return;
  Join->SetKind(JoinKindFromBoxes(chIncludeAllLeft->isChecked(), chIncludeAllRight->isChecked()));
  // Reads the kind back from the join, so the boxes and the sentence show what was stored. The
  // links are repainted because their circles depend on the kind.
  ShowKind();
  pbJoin->update();
}

void TDlgJoinEditForm::ShowGrid() {
  // Must come before the rows are counted, as the count includes the blank last row. That row also
  // keeps the upper bound of the clamp below from going under 0.
  session_->EnsureEmptyLast();
  grItems->setRowCount(Join->ItemCount());
  for (int i = 0; i < Join->ItemCount(); ++i) {
    const TMetaJoinItem& item = Join->GetItems(i);
    const bool any = item.Field1 || item.Field2;
    const QString cells[] = {Q(Caption(item.Field1)),
                             any ? QString(kOperatorSymbols[item.Operator]) : QString(),
                             Q(Caption(item.Field2))};
    for (int c = 0; c < 3; ++c) grItems->setItem(i, c, new QTableWidgetItem(cells[c]));
  }
  // After a deletion or a clear the current row can lie past the end, so it is brought back before
  // it is selected and used for the buttons.
  currentItem_ = std::clamp(currentItem_, 0, Join->ItemCount() - 1);
  grItems->selectRow(currentItem_);
  const int last = Join->ItemCount() - 1;
  btDelete->setEnabled(currentItem_ < last);
  btMoveUp->setEnabled(currentItem_ > 0);
  btMoveDown->setEnabled(currentItem_ < last - 1);
  RefreshState();
}

void TDlgJoinEditForm::GridCellClick(int row, int column) {
  // Leaving a row validates it first. On an error the old row is selected again and no editor
  // opens; a click within the same row is not checked.
  if (row != currentItem_) {
    try {
      session_->ValidateRow(currentItem_);
    } catch (const ECorvalenError& e) {
      grItems->selectRow(currentItem_);
      MsgError(e.Number(), e.Detail());
      return;
    }
  }
  currentItem_ = row;
  // Replaces all the cell items, so the editor's place has to be read from the grid after this
  // call.
  ShowGrid();
  QComboBox* editors[] = {cbField1, cbOperator, cbField2};
  for (QComboBox* c : editors) c->hide();
  QComboBox* editor = editors[std::clamp(column, 0, 2)];
  const TMetaJoinItem& item = Join->GetItems(row);
  if (editor == cbOperator) {
    editor->setCurrentIndex(item.Operator);
  } else {
    const TMetaField* field = editor == cbField1 ? item.Field1 : item.Field2;
    // An empty side has no matching entry, so findData gives -1 and the editor opens blank. The
    // const_cast is needed to build the same void* variant that the entries hold.
    editor->setCurrentIndex(
        editor->findData(QVariant::fromValue<void*>(const_cast<TMetaField*>(field))));
  }
  editor->setGeometry(grItems->visualItemRect(grItems->item(row, column)));
  editor->show();
  editor->setFocus();
}

void TDlgJoinEditForm::FieldChosen(TJoinSide side, int index) {
  QComboBox* editor = side == jsLeft ? cbField1 : cbField2;
  auto* field = static_cast<TMetaField*>(editor->itemData(index).value<void*>());
  try {
    session_->SetField(currentItem_, side, field);
  } catch (const ECorvalenError& e) {
    // Redraws from the join before the message opens, so the grid behind it shows what is stored
    // and not the refused choice.
    ShowGrid();
    MsgError(e.Number(), e.Detail());
    return;
  }
  ShowGrid();
}

// Draws one link for each complete pair, in the coordinates of pbJoin. Nothing is drawn while the
// lists are hidden, that is, before a second table is chosen.
void TDlgJoinEditForm::PaintLinks(QPainter& painter) {
  if (!Join || !lbFields1->isVisible()) return;
  const int r = 4, a = 12;
  const std::array<bool, 2> filled = LinkCirclesFilled(Join->Kind);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(LinkColor, 1));
  const auto anchorY = [&](QListWidget* list, const TMetaField* field) {
    for (int row = 0; row < list->count(); ++row)
      if (ListField(list, row) == field) {
        const QRect rect = list->visualItemRect(list->item(row));
        // The row's centre is mapped to the form and then made relative to pbJoin: a centre at 95
        // in the form gives 95 - 75 = 20.
        const int y = list->viewport()->mapTo(this, rect.center()).y() - pbJoin->y();
        // A row scrolled out of view keeps its link, which runs to the edge. With rows 18 high,
        // -50 becomes -18 and 400 becomes 200.
        return std::clamp(y, -rect.height(), pbJoin->height());
      }
    return -1;
  };
  for (const auto& item : Join->Items) {
    if (!item->Field1 || !item->Field2) continue;
    const int y1 = anchorY(lbFields1, item->Field1), y2 = anchorY(lbFields2, item->Field2);
    // At the width of 144 the circles are centred at 4 and 139. The line runs level from 8 to 16,
    // slants to 127 and runs level again to 135.
    const int x1 = r, x2 = pbJoin->width() - r - 1;
    painter.setBrush(filled[0] ? QBrush(LinkColor) : Qt::NoBrush);
    painter.drawEllipse(QPoint(x1, y1), r, r);
    painter.drawLine(x1 + r, y1, x1 + a, y1);
    painter.drawLine(x1 + a, y1, x2 - a, y2);
    painter.drawLine(x2 - a, y2, x2 - r, y2);
    painter.setBrush(filled[1] ? QBrush(LinkColor) : Qt::NoBrush);
    painter.drawEllipse(QPoint(x2, y2), r, r);
  }
}

// OK, Cancel, Escape and the delete button all end here. While the grid is open its current row
// must be valid, or the dialog stays open and the session is neither accepted nor restored.
void TDlgJoinEditForm::done(int result) {
  if (pnAdvanced->isVisible() && session_) {
    try {
      session_->ValidateRow(currentItem_);
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
      return;
    }
  }
  if (session_) {
    // Only acceptance keeps the edits; every other result, the delete button's included, restores
    // the join.
    if (result == QDialog::Accepted) session_->Accept();
    else session_->Restore();
  }
  QDialog::done(result);
}

// Edits `join` in place and returns true only when the user accepts. Join is set before exec()
// because showing the form runs Prepare.
bool EditJoin(TMetaJoin& join, QWidget* parent) {
  TDlgJoinEditForm form(parent);
  form.Join = &join;
  return form.exec() == QDialog::Accepted;
}

}  // namespace qy
