/*
 * Runs the wizard page on which the report's data source is chosen: tables with joins, a view, an
 * SQL query, another report or an assembly of reports. The engine holds the choice, and the
 * controls mirror it. A click handler changes the engine, and RefreshControls then rebuilds the
 * controls from it. refreshing_ marks changes made by the code, so that they are not taken for the
 * user's. Tree nodes hold raw dataset pointers, so the tree must be refilled after datasets are
 * deleted. Init fills the lists, and Enter then shows the tab of the current source.
 */
#include "datatools/gui/source_page_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_dictionary.h"
#include "datatools/gui/dataset_dialogs.h"
#include "datatools/gui/join_edit_form.h"
#include "datatools/gui/primary_sort_form.h"
#include "datatools/gui/save_view_form.h"
#include "datatools/gui/sql_editor_form.h"
#include "datatools/source_page_rules.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "lib/gui/collated_items.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/worklog.h"
#include "platform/ui_service.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"

namespace qy {

namespace {

// Node states kept under kStateRole; LogChoices reads them back to list only the joined tables.
constexpr int kStateNotJoined = 1;
constexpr int kStateJoined = 2;
constexpr int kDatasetRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;

QString SrcText(int number) { return Q(LangStr(std::uint16_t(number))); }

QLabel* SrcLabel(QWidget* parent, int text) {
  auto* label = new QLabel(SrcText(text), parent);
  return label;
}

// Draws a table or view item: its picture at the left edge, 2 pixels below
// the top, and the text clipped to the rest, 15 pixels in.
class TSourceItemDelegate : public QStyledItemDelegate {
 public:
  TSourceItemDelegate(bool view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // initStyleOption has filled in the item's text; it is emptied so that the style draws only
    // the background and the selection, and the text is not painted twice.
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
    const QRect r = option.rect;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    // The picture: a small grid for a table, the same with a lens for a view.
    const QRect icon(r.left() + 1, r.top() + 2, 12, 10);
    painter->drawRect(icon);
    painter->drawLine(icon.left(), icon.top() + 3, icon.right(), icon.top() + 3);
    painter->drawLine(icon.left() + 5, icon.top() + 3, icon.left() + 5, icon.bottom());
    if (view_) painter->drawEllipse(icon.right() - 4, icon.bottom() - 4, 5, 5);
    painter->setPen(option.palette.color(
        (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    const QRect text(r.left() + 15, r.top() + 2, r.width() - 15, r.height() - 2);
    painter->setClipRect(text);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the 15 pixels that the picture takes at the left, so a base width of 60 becomes 75. The
    // height is at least 15, which leaves room for the picture, whose frame ends 12 pixels down.
    return {size.width() + 15, std::max(size.height(), 15)};
  }

 private:
  bool view_;
};

QPushButton* SrcButton(QWidget* parent, const char* name, int text) {
  return Named<QPushButton>(parent, name, text);
}

QToolButton* SrcSpeedButton(QWidget* parent, const char* name, int hint,
                            QStyle::StandardPixmap icon) {
  auto* button = Named<QToolButton>(parent, name);
  button->setToolTip(SrcText(hint));
  button->setIcon(QApplication::style()->standardIcon(icon));
  return button;
}

// Compares without regard to case, so "Orders" and "ORDERS" are the same name.
bool SameName(const std::string& a, const std::string& b) {
  return LocaleUpperCase(a) == LocaleUpperCase(b);
}

std::vector<std::string> ListItems(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

// Every dataset joined below `dataset`, deepest first.
void CollectDescendants(const TDataEngine& engine, const TGDataset* dataset,
                        std::vector<TGDataset*>& out) {
  for (int i = 0; i < engine.GDatasetCount(); ++i) {
    TGDataset* child = engine.GetGDatasets(i);
    if (child->Master != dataset) continue;
    // The recursion comes before the push, so with C under B under `dataset` the list is C, B.
    // Callers delete in that order, so no dataset is left with a deleted master.
    CollectDescendants(engine, child, out);
    out.push_back(child);
  }
}

// Compares addresses only and does not read the dataset, so it can be asked about a pointer whose
// dataset may be gone.
bool ContainsDataset(const TDataEngine& engine, const TGDataset* dataset) {
  for (int i = 0; i < engine.GDatasetCount(); ++i)
    if (engine.GetGDatasets(i) == dataset) return true;
  return false;
}

std::string JoinSqlText(const std::vector<std::string>& lines) {
  std::string text;
  // A line break goes before a line only when there is text already: "A", "", "B" give "A\n\nB",
  // while empty lines at the start leave nothing.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

TDlgWizardDatasourceForm::TDlgWizardDatasourceForm(QWidget* parent)
    : TWizardPageForm(Msg::WizardDatasourceCaption, 13100, parent) {
  PageNumber = pgDatasource;
  QWidget* main = MainPanel();
  pcDataSources = Named<QTabWidget>(main, "pcDataSources");
  auto* layout = new QVBoxLayout(main);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pcDataSources);

  tabTables = Named<QWidget>(pcDataSources, "tabTables");
  lbMainTable = Named<QListWidget>(tabTables, "lbMainTable");
  lbMainTable->setSortingEnabled(true);
  // setItemDelegate does not take ownership; the list, as its parent, frees the delegate.
  lbMainTable->setItemDelegate(new TSourceItemDelegate(false, lbMainTable));
  tvJoinedTables = Named<QTreeWidget>(tabTables, "tvJoinedTables");
  tvJoinedTables->setHeaderHidden(true);
  tvJoinedTables->setItemsExpandable(false);
  tvJoinedTables->setRootIsDecorated(true);
  // Mouse events of an item view arrive at its viewport, so the filter is put there and not on the
  // tree.
  tvJoinedTables->viewport()->installEventFilter(this);
  btCreateJoin = SrcButton(tabTables, "btCreateJoin", Msg::CreateJoinButton);
  btCreateJoin->setEnabled(false);
  btShowTableFields = SrcButton(tabTables, "btShowTableFields", Msg::ShowColumnsButton);
  auto* tables = new QGridLayout(tabTables);
  tables->addWidget(SrcLabel(tabTables, Msg::MainTableLabel), 0, 0);
  tables->addWidget(SrcLabel(tabTables, Msg::JoinedTablesLabel), 0, 1);
  tables->addWidget(lbMainTable, 1, 0);
  tables->addWidget(tvJoinedTables, 1, 1);
  auto* tableButtons = new QHBoxLayout;
  tableButtons->addStretch(1);
  tableButtons->addWidget(btCreateJoin);
  tableButtons->addWidget(btShowTableFields);
  tables->addLayout(tableButtons, 2, 0, 1, 2);
  pcDataSources->addTab(tabTables, SrcText(Msg::SourceTablesTab));

  tabView = Named<QWidget>(pcDataSources, "tabView");
  lbView = Named<QListWidget>(tabView, "lbView");
  lbView->setSortingEnabled(true);
  lbView->setItemDelegate(new TSourceItemDelegate(true, lbView));
  btShowViewFields = SrcButton(tabView, "btShowViewFields", Msg::ShowColumnsButton);
  btPrimarySort1 = SrcButton(tabView, "btPrimarySort1", Msg::PrimarySortButton);
  auto* views = new QGridLayout(tabView);
  views->addWidget(SrcLabel(tabView, Msg::SourceViewLabel), 0, 0);
  views->addWidget(lbView, 1, 0, 1, 3);
  views->setColumnStretch(0, 1);
  views->addWidget(btShowViewFields, 2, 1);
  views->addWidget(btPrimarySort1, 2, 2);
  pcDataSources->addTab(tabView, SrcText(Msg::SourceViewTab));

  tabSql = Named<QWidget>(pcDataSources, "tabSql");
  meSql = Named<QPlainTextEdit>(tabSql, "meSql");
  meSql->setReadOnly(true);
  btEdit = SrcButton(tabSql, "btEdit", Msg::ModifyQueryButton);
  btSaveAsView = SrcButton(tabSql, "btSaveAsView", Msg::SaveAsViewButton);
  btPrimarySort2 = SrcButton(tabSql, "btPrimarySort2", Msg::PrimarySortButton);
  auto* sql = new QGridLayout(tabSql);
  sql->addWidget(SrcLabel(tabSql, Msg::SqlQueryLabel), 0, 0);
  sql->addWidget(meSql, 1, 0, 1, 4);
  sql->setColumnStretch(0, 1);
  sql->addWidget(btEdit, 2, 1);
  sql->addWidget(btSaveAsView, 2, 2);
  sql->addWidget(btPrimarySort2, 2, 3);
  pcDataSources->addTab(tabSql, SrcText(Msg::SourceSqlTab));

  tabReport = Named<QWidget>(pcDataSources, "tabReport");
  eSourceReport = Named<QLineEdit>(tabReport, "eSourceReport");
  btBrowseReport = SrcButton(tabReport, "btBrowseReport", Msg::BrowseButton);
  btShowReport = SrcButton(tabReport, "btShowReport", Msg::ShowSourceReportButton);
  btPrimarySort3 = SrcButton(tabReport, "btPrimarySort3", Msg::PrimarySortButton);
  auto* report = new QGridLayout(tabReport);
  report->addWidget(SrcLabel(tabReport, Msg::SourceReportLabel), 0, 0);
  report->addWidget(eSourceReport, 1, 0, 1, 2);
  report->addWidget(btBrowseReport, 1, 2);
  report->addWidget(btShowReport, 2, 1);
  report->addWidget(btPrimarySort3, 2, 2);
  report->setColumnStretch(0, 1);
  report->setRowStretch(3, 1);
  pcDataSources->addTab(tabReport, SrcText(Msg::SourceReportTab));

  tabAssembly = Named<QWidget>(pcDataSources, "tabAssembly");
  lbAssembly = Named<QListWidget>(tabAssembly, "lbAssembly");
  btAssemblyAdd = SrcSpeedButton(tabAssembly, "btAssemblyAdd", Msg::AddAssembledReport,
                                 QStyle::SP_FileDialogNewFolder);
  btAssemblyRemove = SrcSpeedButton(tabAssembly, "btAssemblyRemove", Msg::RemoveAssembledReport,
                                    QStyle::SP_DialogDiscardButton);
  btAssemblyMoveUp = SrcSpeedButton(tabAssembly, "btAssemblyMoveUp", Msg::MoveAssembledReportUp,
                                    QStyle::SP_ArrowUp);
  btAssemblyMoveDown = SrcSpeedButton(tabAssembly, "btAssemblyMoveDown",
                                      Msg::MoveAssembledReportDown, QStyle::SP_ArrowDown);
  for (QToolButton* b : {btAssemblyRemove, btAssemblyMoveUp, btAssemblyMoveDown})
    b->setEnabled(false);
  auto* assembly = new QGridLayout(tabAssembly);
  assembly->addWidget(SrcLabel(tabAssembly, Msg::AssembledReportsLabel), 0, 0);
  // The list spans five rows beside the four buttons; the fifth row takes the spare height and
  // keeps the buttons together at the top.
  assembly->addWidget(lbAssembly, 1, 0, 5, 1);
  assembly->addWidget(btAssemblyAdd, 1, 1);
  assembly->addWidget(btAssemblyRemove, 2, 1);
  assembly->addWidget(btAssemblyMoveUp, 3, 1);
  assembly->addWidget(btAssemblyMoveDown, 4, 1);
  assembly->setRowStretch(5, 1);
  pcDataSources->addTab(tabAssembly, SrcText(Msg::SourceAssemblyTab));

  // itemClicked comes from the mouse alone, so RefreshControls can set the current item without
  // loading the table again. With a double click the click comes first, so the table is chosen
  // before NextClick runs.
  connect(lbMainTable, &QListWidget::itemClicked, this, [this] { MainTableClick(); });
  connect(lbMainTable, &QListWidget::itemDoubleClicked, this, [this] { Wizard->NextClick(); });
  connect(btCreateJoin, &QPushButton::clicked, this, [this] { CreateJoinClick(); });
  connect(btShowTableFields, &QPushButton::clicked, this, [this] { ShowColumns(false); });
  connect(lbView, &QListWidget::itemClicked, this, [this] { ViewClick(); });
  connect(lbView, &QListWidget::itemDoubleClicked, this, [this] { Wizard->NextClick(); });
  connect(btShowViewFields, &QPushButton::clicked, this, [this] { ShowColumns(true); });
  connect(btEdit, &QPushButton::clicked, this, [this] { ModifyQueryClick(); });
  connect(btSaveAsView, &QPushButton::clicked, this, [this] { SaveQueryAsView(); });
  for (QPushButton* b : {btPrimarySort1, btPrimarySort2, btPrimarySort3})
    connect(b, &QPushButton::clicked, this, [this] { PrimarySort(); });
  // setText emits textChanged too: under refreshing_ it is ignored, while BrowseReport sets the
  // text without the flag and loads the report this way.
  connect(eSourceReport, &QLineEdit::textChanged, this, [this] {
    if (!refreshing_) SourceReportChange();
  });
  connect(btBrowseReport, &QPushButton::clicked, this, [this] { BrowseReport(); });
  connect(btShowReport, &QPushButton::clicked, this,
          [this] { RunShowingRefusal([this] { Report().ShowData(); }); });
  connect(btAssemblyAdd, &QToolButton::clicked, this, [this] { BrowseAssembly(); });
  connect(btAssemblyRemove, &QToolButton::clicked, this, [this] { RemoveAssemblyClick(); });
  connect(btAssemblyMoveUp, &QToolButton::clicked, this, [this] { MoveAssemblyClick(-1); });
  connect(btAssemblyMoveDown, &QToolButton::clicked, this, [this] { MoveAssemblyClick(1); });
  connect(lbAssembly, &QListWidget::currentRowChanged, this, [this] { UpdateAssemblyButtons(); });
  connect(pcDataSources, &QTabWidget::currentChanged, this, [this](int index) {
    if (!refreshing_) TabChange(index);
  });
  TranslateForm(this);
}

// Gives null when the engine's database is not the dictionary adapter; the callers then skip their
// work with the dictionary.
TMetaDatabase* TDlgWizardDatasourceForm::MetaDatabase() const {
  auto* database = dynamic_cast<TDictEngineDatabase*>(Engine().Database);
  return database ? &database->MetaDatabase() : nullptr;
}

TGDataset* TDlgWizardDatasourceForm::NodeDataset(const QTreeWidgetItem* node) {
  return node ? static_cast<TGDataset*>(node->data(0, kDatasetRole).value<void*>()) : nullptr;
}

QWidget* TDlgWizardDatasourceForm::ActiveTab() const { return pcDataSources->currentWidget(); }

// ----- Engine

void TDlgWizardDatasourceForm::ResetEngine(TDataSourceType type) {
  // Drops the previous source before a new one is set. SourceReportName is cleared here, so a
  // caller that wants one must assign it afterwards, as SourceReportChange does.
  TDataEngine& engine = Engine();
  engine.Clear(true, false, false, false);
  engine.SourceReportName.clear();
  engine.SetDataSourceType(type);
}

void TDlgWizardDatasourceForm::AddMainDataset(TEngineMetaDataset& dataset) {
  // The main dataset has no parent and must be the first one added, since FillTree,
  // CreateJoinClick and GetTrainingInfo take dataset 0 for it. Once it is selected, the tables
  // that can be joined to it are added as its children.
  TGDataset* main = Engine().AddGDataset(&dataset, nullptr);
  main->Select();
  main->SelectFields(2);
  UpdateJoinCandidates(*main);
}

TGDataset* TDlgWizardDatasourceForm::AddJoinedDataset(TGDataset& parent,
                                                      const TEngineMetaDataset& table) {
  TDataEngine& engine = Engine();
  TEngineDatabase* database = engine.Database;
  const TEngineMetaJoin* found = nullptr;
  // Takes the first dictionary join that links the parent's table to `table`; with no such join
  // nothing is added and the result is null. Joins with a vanished table are passed over.
  for (int j = 0; database && j < database->JoinCount() && !found; ++j) {
    const TEngineMetaJoin* join = database->Join(j);
    if (join->Table1() && join->Table2() && join->JoinedTable(parent.MetaDataset) == &table)
      found = join;
  }
  if (!found) return nullptr;
  // The dataset gets a copy of the dictionary's join, reversed when JoinReversed says so for the
  // parent's name, as the parent may be either table of the join.
  auto local = std::make_unique<TLocalJoin>(found->Name());
  if (JoinReversed({found->Table1()->Name(), found->Table2()->Name()}, parent.MetaDataset->Name()))
    local->AssignReverse(*found);
  else local->Assign(*found);
  TGDataset* child =
      engine.AddGDataset(const_cast<TEngineMetaDataset*>(&table), parent.MetaDataset);
  child->Master = &parent;
  // The child keeps a bare pointer while the engine's LocalJoins owns the join. Moving the
  // unique_ptr into that list does not move the join itself, so the pointer stays valid.
  child->Join = local.get();
  engine.LocalJoins.push_back(std::move(local));
  return child;
}

void TDlgWizardDatasourceForm::UpdateJoinCandidates(TGDataset& dataset) {
  TDataEngine& engine = Engine();
  // The rules work on plain names and indexes, not on engine objects: each dataset becomes its
  // name, the index of its master and whether it is selected. A dataset without a master keeps
  // parent -1, because nothing in the list matches null.
  std::vector<TTreeDataset> tree;
  int index = -1;
  for (int i = 0; i < engine.GDatasetCount(); ++i) {
    const TGDataset* d = engine.GetGDatasets(i);
    if (d == &dataset) index = i;
    int parent = -1;
    for (int p = 0; p < engine.GDatasetCount(); ++p)
      if (engine.GetGDatasets(p) == d->Master) parent = p;
    tree.push_back({d->MetaDataset->Name(), parent, d->Selected});
  }
  std::vector<TJoinEnds> joins;
  if (TEngineDatabase* database = engine.Database)
    for (int j = 0; j < database->JoinCount(); ++j) {
      const TEngineMetaJoin* join = database->Join(j);
      // A join whose table has vanished from the dictionary offers nothing.
      if (join->Table1() && join->Table2())
        joins.push_back({join->Table1()->Name(), join->Table2()->Name()});
    }
  std::vector<std::string> candidates = JoinCandidates(tree, index, joins);
  std::vector<TGDataset*> children;
  for (int i = 0; i < engine.GDatasetCount(); ++i)
    if (engine.GetGDatasets(i)->Master == &dataset) children.push_back(engine.GetGDatasets(i));
  for (TGDataset* child : children) {
    const auto kept = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& c) {
      return SameName(c, child->MetaDataset->Name());
    });
    if (kept != candidates.end()) {
      // This table is already offered as a child; taking it off the candidates keeps the loop at
      // the end from adding it a second time. With candidates B and C and a child B, only C is
      // added.
      candidates.erase(kept);
      continue;
    }
    // A table the report joined by a join of its own (not one of the
    // dictionary's) stays: it is part of the report's query.
    if (child->Selected && child->Join) continue;
    // The child goes last, after everything joined below it, so that no dataset is left with a
    // deleted master.
    std::vector<TGDataset*> below;
    CollectDescendants(engine, child, below);
    below.push_back(child);
    for (TGDataset* d : below) d->Delete();
  }
  for (const std::string& name : candidates)
    if (TEngineMetaDataset* table = engine.Database->FindTable(name))
      AddJoinedDataset(dataset, *table);
}

void TDlgWizardDatasourceForm::UpdateAllJoinCandidates() {
  // Each pass may delete datasets: walk again until every selected one is
  // up to date.
  std::vector<TGDataset*> done;
  for (bool again = true; again;) {
    again = false;
    // `done` holds the datasets already treated. After each one the walk starts again from index
    // 0, because the indexes may have shifted; it ends when a full walk finds no selected dataset
    // outside `done`. Unselected datasets are passed over, so tables are offered only one level
    // below a joined one.
    for (int i = 0; i < Engine().GDatasetCount(); ++i) {
      TGDataset* d = Engine().GetGDatasets(i);
      if (!d->Selected || std::find(done.begin(), done.end(), d) != done.end()) continue;
      done.push_back(d);
      UpdateJoinCandidates(*d);
      again = true;
      break;
    }
  }
}

// ----- Tables tab

void TDlgWizardDatasourceForm::MainTableClick() {
  QListWidgetItem* item = lbMainTable->currentItem();
  if (!item) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RunShowingRefusal([&] {
    TDataEngine& engine = Engine();
    engine.SetDataSourceType(dsTables);
    TEngineMetaDataset* table = engine.Database->FindTable(item->text().toStdString());
    // Clicking the table that is already the main one only sets the source type: its joins stay
    // and the following pages are not reset. Another table clears the engine and starts again with
    // that table and its candidates.
    if (table && table != engine.MainMetaDataset()) {
      ResetEngine(dsTables);
      AddMainDataset(*table);
      ResetFollowingPages();
    }
  });
  QApplication::restoreOverrideCursor();
  btCreateJoin->setEnabled(true);
  ChoicesChanged();
  RefreshControls();
  Wizard->UpdateButtons();
  Wizard->FieldsChosen = false;
}

void TDlgWizardDatasourceForm::ToggleNode(QTreeWidgetItem* node) {
  TGDataset* dataset = NodeDataset(node);
  if (!dataset || !ContainsDataset(Engine(), dataset)) return;
  RunShowingRefusal([&] {
    if (dataset->Selected) {
      // Unticking deletes everything joined below and keeps the dataset itself, now unselected.
      // With Orders, then Customers, then Countries, unticking Customers removes Countries and
      // leaves Customers to be ticked again.
      std::vector<TGDataset*> below;
      CollectDescendants(Engine(), dataset, below);
      for (TGDataset* d : below) d->Delete();
      dataset->Unselect();
    } else {
      dataset->Select();
      dataset->SelectFields(1);
    }
    UpdateAllJoinCandidates();
  });
  ChoicesChanged();
  ResetFollowingPages();
  Wizard->FieldsChosen = false;
  RefreshControls();
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::CreateJoinClick() {
  TMetaDatabase* database = MetaDatabase();
  const TEngineMetaDataset* mainTable = Engine().MainMetaDataset();
  auto* main = dynamic_cast<const TDictEngineDataset*>(mainTable);
  if (!database || !main) return;
  // The main dataset can also be a view, and a dictionary join starts from a table, so this cast
  // must succeed.
  auto* mainMeta = dynamic_cast<TMetaTable*>(&main->MetaDataset());
  if (!mainMeta) return;
  // The join is created among the dictionary's joins before it is edited, so each way out without
  // a usable join must delete it: a cancelled editor, no items or no second table.
  auto* join = new TMetaJoin("", database->Joins);
  join->SetTable1(mainMeta);
  // The member EditJoin, when set, takes the place of the dialog; qy:: is needed because the
  // member hides the function of the same name.
  const bool accepted = EditJoin ? EditJoin(*join) : qy::EditJoin(*join, this);
  if (!accepted || join->ItemCount() == 0 || !join->Table2) {
    join->Delete();
    return;
  }
  RunShowingRefusal([&] {
    join->AssignAutomaticName(mainMeta->Name + "-" + join->Table2->Name, true);
    auto* adapter = dynamic_cast<TDictEngineDatabase*>(Engine().Database);
    TGDataset* main0 = Engine().GetGDatasets(0);
    TGDataset* joined = Engine().AddGDataset(adapter->Adapt(join->Table2), main0->MetaDataset);
    joined->Master = main0;
    joined->Join = adapter->Adapt(join);
    // The new dataset is selected and has its join before the candidates are updated;
    // UpdateJoinCandidates keeps such a child even when its table is not a candidate.
    joined->Select();
    joined->SelectFields(1);
    UpdateAllJoinCandidates();
  });
  ChoicesChanged();
  RefreshControls();
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::ShowColumns(bool view) {
  TMetaDatabase* database = MetaDatabase();
  if (!database) return;
  TMetaDataset* dataset = nullptr;
  if (view) {
    if (lbView->currentItem())
      dataset = database->FindView(lbView->currentItem()->text().toStdString());
  } else if (TGDataset* node = NodeDataset(tvJoinedTables->currentItem())) {
    if (auto* d = dynamic_cast<const TDictEngineDataset*>(node->MetaDataset))
      dataset = &d->MetaDataset();
  } else if (lbMainTable->currentItem()) {
    dataset = database->FindTable(lbMainTable->currentItem()->text().toStdString());
  }
  if (!dataset) return;
  if (ShowFields) {
    ShowFields(*dataset, view);
  } else {
    TDlgShowDatasetFieldsForm form(*database, dataset, view ? 1 : 0, this);
    form.exec();
  }
}

// ----- View and SQL tabs

void TDlgWizardDatasourceForm::ViewClick() {
  QListWidgetItem* item = lbView->currentItem();
  TMetaDatabase* database = MetaDatabase();
  if (!item || !database) return;
  RunShowingRefusal([&] {
    TMetaView* view = database->FindView(item->text().toStdString());
    auto* adapter = dynamic_cast<TDictEngineDatabase*>(Engine().Database);
    // This leaves only the lambda; the refresh after it still runs and sets the controls back to
    // the engine's state.
    if (!view || !adapter) return;
    ResetEngine(dsView);
    AddMainDataset(*adapter->Adapt(view));
    Engine().AssignPrimarySortGFields({});
    ResetFollowingPages();
  });
  ChoicesChanged();
  RefreshControls();
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::ModifyQueryClick() {
  TDataEngine& engine = Engine();
  auto* adapter = dynamic_cast<TDictEngineDatabase*>(engine.Database);
  if (!adapter) return;
  RunShowingRefusal([&] {
    // The first edit turns another source into an SQL query that starts from the text in the box,
    // where TabChange has put the query of the tables or the view. ResetEngine touches only the
    // engine, so the text can still be read after it. Empty lines are dropped.
    if (engine.DataSourceType != dsSql) {
      ResetEngine(dsSql);
      engine.SqlLines.clear();
      const QStringList lines = meSql->toPlainText().split('\n', Qt::SkipEmptyParts);
      for (const QString& line : lines) engine.SqlLines.push_back(line.toStdString());
    }
    // The lambda is the editor handed to EditEngineSqlQuery: the EditSql hook when it is set, else
    // the dialog. The following pages are reset only when an edit is reported.
    const bool edited = EditEngineSqlQuery(engine, [this](TMetaView& view) {
      return EditSql ? EditSql(view) : EditSqlQuery(view, true, this);
    });
    if (edited) {
      refreshing_ = true;
      meSql->setPlainText(Q(JoinSqlText(engine.SqlLines)));
      refreshing_ = false;
      ResetFollowingPages();
    }
  });
  ChoicesChanged();
  RefreshControls();
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::SaveQueryAsView() {
  RunShowingRefusal([&] {
    // The query must come from pages that validate, so a failed check stops before the data are
    // opened and the view is saved.
    if (!Wizard->ValidatePages(false)) return;
    Engine().OpenData(false);
    if (SaveAsView) SaveAsView(Report());
    else SaveReportQueryAsView(Report(), this);
  });
}

void TDlgWizardDatasourceForm::PrimarySort() {
  RunShowingRefusal([&] {
    if (EditPrimarySort) {
      EditPrimarySort(Engine());
    } else {
      TDlgPrimarySortForm form(Engine(), this);
      form.exec();
    }
  });
}

// ----- Source report tab

void TDlgWizardDatasourceForm::SourceReportChange() {
  TDataEngine& engine = Engine();
  const std::string name = eSourceReport->text().toStdString();
  // Runs at each change of the text, so any former source is dropped before the new name is tried.
  // The name is assigned after ResetEngine, which clears it.
  ResetEngine(dsReport);
  engine.SourceReportName = name;
  TEngineMetaDataset* source = nullptr;
  if (!name.empty()) {
    try {
      // The resolved name is checked before the load, so a refused one is not loaded. Except for
      // the cross-tab, a failure is not reported here: a half-typed name is a normal state and
      // just leaves the page without a source.
      engine.CheckNotLoading(engine.Host.ResolveReportName(name));
      source = engine.Host.LoadSourceReport(name);
    } catch (const ECorvalenError& e) {
      // A cross-tab's columns vary from one run to the next: the engine
      // cannot read it as a source, the user is told why.
      if (e.Number() == Msg::CrossTabSourceReport) MsgWarning(Msg::CrossTabSourceReport);
      source = nullptr;
    }
  }
  if (source) {
    RunShowingRefusal([&] {
      AddMainDataset(*source);
      engine.AssignPrimarySortGFields({});
    });
  }
  ChoicesChanged();
  ResetFollowingPages();
  // The buttons are set here directly. RefreshControls would also set the text of the edit, in
  // which the user may still be typing.
  const bool loaded = engine.GDatasetCount() > 0;
  btShowReport->setEnabled(loaded);
  btPrimarySort3->setEnabled(loaded);
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::BrowseReport() {
  OpenFileBox box;
  box.caption = LangStr(Msg::ChooseSourceReportTitle);
  box.filter = LangStr(Msg::ReportTextFilesFilter);
  // Joining an empty name adds the trailing separator, so "/reports" becomes "/reports/", a folder
  // with no file name in it.
  box.fileName = (std::filesystem::path(Report().ReportDir) / "").string();
  const auto file = UI().SelectFile(box);
  if (!file) return;
  std::string portable = *file;
  if (TEnvironment* env = Process().Env)
    portable = env->ExtractPortableFileName(*file, Report().ReportDir);
  eSourceReport->setText(Q(portable));
}

// ----- Assembly tab

void TDlgWizardDatasourceForm::BrowseAssembly() {
  OpenFileBox box;
  box.caption = LangStr(Msg::ChooseAssembledReportsTitle);
  box.filter = LangStr(Msg::ReportTextFilesFilter);
  box.fileName = (std::filesystem::path(Report().ReportDir) / "").string();
  AddAssemblyFiles(UI().SelectFiles(box));
}

void TDlgWizardDatasourceForm::AddAssemblyFiles(const std::vector<std::string>& files) {
  if (!files.empty()) {
    // Only files added to an empty list set these options, so a style chosen later is not
    // overwritten when more are added.
    if (lbAssembly->count() == 0)
      if (TReportBuilder* builder = Report().GetBuilder())
        builder->AssemblyStyle = OptionBit(asNewPage) | OptionBit(asReportHeader) |
                                 OptionBit(asCover) | OptionBit(asTOC);
    // The report itself, under whatever name (links included), is refused.
    std::error_code ec;
    // Resolves links and relative parts, then upper-cases, so two spellings of one file compare
    // equal. weakly_canonical also accepts a path that does not exist; on an error the name itself
    // is compared.
    const auto canonical = [&ec](const std::string& f) {
      const auto c = std::filesystem::weakly_canonical(f, ec);
      return LocaleUpperCase(ec ? f : c.string());
    };
    const std::string self = canonical(Report().QualifiedReportName());
    for (const std::string& file : files) {
      if (canonical(file) == self) {
        MsgError(Msg::CurrentReportInAssembly);
        continue;
      }
      std::string portable = file;
      if (TEnvironment* env = Process().Env)
        portable = env->ExtractPortableFileName(file, Report().ReportDir);
      lbAssembly->addItem(Q(portable));
    }
    lbAssembly->setCurrentRow(lbAssembly->count() - 1);
    // ResetEngine comes before AssemblyToEngine, which then hands over the list. RefreshControls
    // rebuilds the list from the engine, so names not handed over by then would be lost.
    ResetEngine(dsAssembly);
  }
  UpdateAssemblyButtons();
  AssemblyToEngine();
  ChoicesChanged();
  RefreshControls();
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::RemoveAssemblyClick() {
  const int row = lbAssembly->currentRow();
  if (row < 0) return;
  // takeItem passes the item to the caller, who must delete it. The selection then stays on the
  // same row or moves to the new last one: removing row 2 of 3 gives min(2, 1) = 1, and removing
  // the only row gives -1, no selection.
  delete lbAssembly->takeItem(row);
  lbAssembly->setCurrentRow(std::min(row, lbAssembly->count() - 1));
  UpdateAssemblyButtons();
  AssemblyToEngine();
  ChoicesChanged();
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::MoveAssemblyClick(int step) {
  const int row = lbAssembly->currentRow();
  // `step` is -1 for up and 1 for down; a move past either end does nothing, such as row 0 with
  // -1, which gives -1.
  const int to = row + step;
  if (row < 0 || to < 0 || to >= lbAssembly->count()) return;
  QListWidgetItem* item = lbAssembly->takeItem(row);
  lbAssembly->insertItem(to, item);
  lbAssembly->setCurrentRow(to);
  UpdateAssemblyButtons();
  AssemblyToEngine();
  ChoicesChanged();
}

void TDlgWizardDatasourceForm::UpdateAssemblyButtons() {
  // currentRow is -1 without a selection, which disables all three. In a list of 3, row 0 can only
  // move down, row 2 only up, and row 1 both ways.
  const int row = lbAssembly->currentRow();
  btAssemblyRemove->setEnabled(row >= 0);
  btAssemblyMoveUp->setEnabled(row > 0);
  btAssemblyMoveDown->setEnabled(row >= 0 && row < lbAssembly->count() - 1);
}

void TDlgWizardDatasourceForm::AssemblyToEngine() {
  // The whole list replaces the engine's, in the order shown, so this must run after each change
  // the user makes to it.
  Engine().AssemblyReports = ListItems(lbAssembly);
}

// ----- Tabs and controls

void TDlgWizardDatasourceForm::TabChange(int index) {
  TDataEngine& engine = Engine();
  if (engine.DataSourceType == dsReport && index != pcDataSources->indexOf(tabReport)) {
    // A source report holds the page until another source is chosen on
    // the folder page.
    refreshing_ = true;
    // The tab bar has already switched, so it is put back to lastTab_; refreshing_ keeps the
    // signal this sends from calling TabChange again.
    pcDataSources->setCurrentIndex(lastTab_);
    refreshing_ = false;
    return;
  }
  QWidget* tab = pcDataSources->widget(index);
  // Merely opening the assembly tab makes the source an assembly; leaving it with no reports makes
  // it tables again.
  if (tab != tabAssembly && engine.DataSourceType == dsAssembly && engine.AssemblyReports.empty())
    engine.SetDataSourceType(dsTables);
  if (tab == tabSql) {
    // Only shows the text of the query: generated for tables, taken from the definition of a view,
    // or the engine's own lines. The source type stays as it is until ModifyQueryClick changes it.
    std::string sql;
    switch (engine.DataSourceType) {
      case dsTables:
        if (engine.GDatasetCount() > 0) RunShowingRefusal([&] { engine.MakeSqlQuery(sql); });
        break;
      case dsView:
        if (const TEngineMetaDataset* main = engine.MainMetaDataset())
          sql = JoinSqlText(main->SqlLines());
        break;
      case dsSql: sql = JoinSqlText(engine.SqlLines); break;
      default: break;
    }
    refreshing_ = true;
    meSql->setPlainText(Q(sql));
    refreshing_ = false;
    btSaveAsView->setEnabled(!sql.empty());
    btPrimarySort2->setEnabled(!sql.empty());
  } else if (tab == tabAssembly) {
    engine.SetDataSourceType(dsAssembly);
  }
  lastTab_ = index;
  Wizard->UpdateButtons();
}

void TDlgWizardDatasourceForm::FillTree() {
  tvJoinedTables->clear();
  TDataEngine& engine = Engine();
  if (engine.DataSourceType != dsTables) return;
  // Lists the datasets already given a node, so none is added twice when a child has called for
  // its parent earlier than the loop.
  std::vector<std::pair<const TGDataset*, QTreeWidgetItem*>> nodes;
  const auto nodeOf = [&](const TGDataset* d) -> QTreeWidgetItem* {
    for (const auto& [dataset, node] : nodes)
      if (dataset == d) return node;
    return nullptr;
  };
  // Parents come before their children in the engine's list, but a
  // dataset joined later under an earlier one is looked for anyway.
  std::function<QTreeWidgetItem*(TGDataset*)> add = [&](TGDataset* d) -> QTreeWidgetItem* {
    if (QTreeWidgetItem* node = nodeOf(d)) return node;
    // The main dataset has no node of its own, so its direct children stand at the top level. With
    // Orders as dataset 0, Customers under it is a top node and Countries under Customers its
    // child.
    const bool top = !d->Master || d->Master == engine.GetGDatasets(0);
    QTreeWidgetItem* parent = top ? nullptr : add(d->Master);
    auto* node = parent ? new TCollatedTreeItem(parent) : new TCollatedTreeItem(tvJoinedTables);
    node->setText(0, Q(d->MetaDataset->Name()));
    node->setData(0, kDatasetRole, QVariant::fromValue<void*>(d));
    const int state = d->Selected ? kStateJoined : kStateNotJoined;
    node->setData(0, kStateRole, state);
    node->setCheckState(0, d->Selected ? Qt::Checked : Qt::Unchecked);
    nodes.emplace_back(d, node);
    return node;
  };
  for (int i = 1; i < engine.GDatasetCount(); ++i) add(engine.GetGDatasets(i));
  tvJoinedTables->expandAll();
  tvJoinedTables->sortItems(0, Qt::AscendingOrder);
}

void TDlgWizardDatasourceForm::RefreshControls() {
  // Holds off the handlers of the source report edit and of the tabs while the controls are set
  // from the engine.
  refreshing_ = true;
  const bool blocked = signalsBlocked();
  TDataEngine& engine = Engine();
  const TDataSourceType type = engine.DataSourceType;
  const TEngineMetaDataset* main = engine.MainMetaDataset();
  // Clears the selection first, so at most the list of the current source type shows the main
  // dataset. MatchFixedString compares the whole text without regard to case.
  const auto selectIn = [&](QListWidget* list, bool wanted) {
    list->setCurrentItem(nullptr);
    list->clearSelection();
    if (!wanted || !main) return;
    const auto found = list->findItems(Q(main->Name()), Qt::MatchFixedString);
    if (!found.isEmpty()) list->setCurrentItem(found.first());
  };
  selectIn(lbMainTable, type == dsTables);
  btCreateJoin->setEnabled(lbMainTable->currentItem() != nullptr);
  FillTree();
  selectIn(lbView, type == dsView);
  btShowViewFields->setEnabled(lbView->currentItem() != nullptr);
  btPrimarySort1->setEnabled(lbView->currentItem() != nullptr);
  if (type == dsReport || type == dsAssembly) meSql->clear();
  else meSql->setPlainText(Q(JoinSqlText(engine.SqlLines)));
  const bool hasSql = !meSql->toPlainText().isEmpty();
  btSaveAsView->setEnabled(hasSql);
  btPrimarySort2->setEnabled(hasSql);
  eSourceReport->setText(type == dsReport ? Q(engine.SourceReportName) : QString());
  btShowReport->setEnabled(!eSourceReport->text().isEmpty());
  btPrimarySort3->setEnabled(!eSourceReport->text().isEmpty());
  // The row is read before clear drops it and is then limited to the new list: row 4 with 3 names
  // left gives 2.
  const int row = lbAssembly->currentRow();
  lbAssembly->clear();
  if (type == dsAssembly) {
    for (const std::string& name : engine.AssemblyReports) lbAssembly->addItem(Q(name));
    lbAssembly->setCurrentRow(std::min(row, lbAssembly->count() - 1));
  }
  UpdateAssemblyButtons();
  blockSignals(blocked);
  refreshing_ = false;
}

bool TDlgWizardDatasourceForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tvJoinedTables->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton)
      if (QTreeWidgetItem* node = tvJoinedTables->itemAt(mouse->position().toPoint())) {
        tvJoinedTables->setCurrentItem(node);
        // ToggleNode can refill the tree, so `node` must not be used after it. Returning true
        // keeps the release from the tree, which would otherwise flip the check box by itself on a
        // click there.
        ToggleNode(node);
        return true;
      }
  }
  return TWizardPageForm::eventFilter(watched, event);
}

// ----- The page's life

void TDlgWizardDatasourceForm::Init() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  refreshing_ = true;
  TDataEngine& engine = Engine();
  lbMainTable->clear();
  lbView->clear();
  // Without a dictionary both lists stay empty. Extra tables are not offered. A new item puts
  // itself into the list passed to it, which then owns it.
  if (TMetaDatabase* database = MetaDatabase()) {
    for (int i = 0; i < database->TableCount(); ++i)
      if (TMetaTable* table = database->GetTables(i); !table->IsExtraTable())
        new TCollatedListItem(Q(table->Name), lbMainTable);
    for (const auto& [name, object] : database->DisplayVisibleViews(false))
      new TCollatedListItem(Q(name), lbView);
  }
  const TStringList* prefs = Process().Env ? &Process().Env->UserPrefs : nullptr;
  const auto pref = [&](const char* name) {
    return WizardPreferenceOn(prefs ? TEnvironment::ValueOf(*prefs, name) : std::string());
  };
  btCreateJoin->setVisible(pref("JoinInWizard"));
  // A report already based on SQL shows this tab whatever the preference says, or its source could
  // not be seen.
  pcDataSources->setTabVisible(pcDataSources->indexOf(tabSql),
                               pref("SqlInWizard") || engine.DataSourceType == dsSql);
  meSql->setPlainText(Q(JoinSqlText(engine.SqlLines)));
  eSourceReport->clear();
  lbAssembly->clear();
  for (const std::string& name : engine.AssemblyReports) lbAssembly->addItem(Q(name));
  refreshing_ = false;
  QApplication::restoreOverrideCursor();
  TWizardPageForm::Init();
}

void TDlgWizardDatasourceForm::Enter() {
  TWizardPageForm::Enter();
  TDataEngine& engine = Engine();
  const TReportBuilder* builder = Report().GetBuilder();
  // Only a report with a document style is offered another report or an assembly as its source;
  // without a builder both tabs are hidden too.
  const bool document = builder && builder->Style != dsNoDocument;
  pcDataSources->setTabVisible(pcDataSources->indexOf(tabReport), document);
  pcDataSources->setTabVisible(pcDataSources->indexOf(tabAssembly), document);
  QWidget* tab = tabTables;
  switch (engine.DataSourceType) {
    case dsTables:
      if (engine.GDatasetCount() > 0) RunShowingRefusal([&] { UpdateAllJoinCandidates(); });
      break;
    case dsView: tab = tabView; break;
    case dsSql: tab = tabSql; break;
    case dsReport: tab = tabReport; break;
    case dsAssembly: tab = tabAssembly; break;
    default: break;
  }
  // The tab is chosen without running TabChange, so lastTab_ has to be set here.
  refreshing_ = true;
  pcDataSources->setCurrentWidget(tab);
  lastTab_ = pcDataSources->currentIndex();
  refreshing_ = false;
  RefreshControls();
  Wizard->ShowSheetThumbnail(false);
}

bool TDlgWizardDatasourceForm::CanGoNext() const {
  const TDataEngine* engine = DataEngine();
  if (!engine) return false;
  TSourceFacts facts;
  facts.type = engine->DataSourceType;
  facts.hasMainObject = engine->MainMetaDataset() != nullptr;
  // Text in the box counts as one line even when the engine has none: 0 lines and a filled box
  // give max(0, 1) = 1, so a query not yet taken into the engine is counted too.
  facts.sqlLines =
      std::max<int>(int(engine->SqlLines.size()), meSql->toPlainText().isEmpty() ? 0 : 1);
  facts.sourceReportName = engine->SourceReportName;
  return SourcePageComplete(facts);
}

void TDlgWizardDatasourceForm::Validate(bool reportToTraining) {
  TDataEngine& engine = Engine();
  TSourceFacts facts;
  facts.type = engine.DataSourceType;
  facts.selectedDatasets = engine.SelectedGDatasetCount();
  facts.sourceReportName = engine.SourceReportName;
  facts.sourceReportLoaded = engine.DataSourceType == dsReport && engine.GDatasetCount() > 0;
  if (facts.type == dsTables || facts.type == dsView || facts.type == dsSql)
    engine.SourceReportName.clear();
  CheckSource(facts);
  if (facts.type == dsAssembly && Wizard->NewReport() && engine.AssemblyReports.empty()) {
    // A refusal leaves through RaiseError before the flag is set, so the next attempt asks again,
    // while a yes is remembered for later validations.
    if (!emptyAssemblyConfirmed_ && !MsgConfirmation(Msg::EmptyAssemblyConfirm)) RaiseError(0);
    if (TReportBuilder* builder = Report().GetBuilder())
      builder->AssemblyStyle = OptionBit(asNewPage) | OptionBit(asCover);
    emptyAssemblyConfirmed_ = true;
  }
  TWizardPageForm::Validate(reportToTraining);
}

void TDlgWizardDatasourceForm::LogChoices() {
  LogInfo("Design Wizard Data Source: " +
              pcDataSources->tabText(pcDataSources->currentIndex()).toStdString(),
          true);
  switch (Engine().DataSourceType) {
    case dsTables:
      if (lbMainTable->currentItem())
        LogInfo("Table: " + lbMainTable->currentItem()->text().toStdString());
      for (QTreeWidgetItemIterator it(tvJoinedTables); *it; ++it)
        if ((*it)->data(0, kStateRole).toInt() == kStateJoined)
          LogInfo("Join: " + (*it)->text(0).toStdString());
      break;
    case dsView:
      if (lbView->currentItem()) LogInfo("View: " + lbView->currentItem()->text().toStdString());
      break;
    case dsSql: LogInfo("Sql: \n" + meSql->toPlainText().toStdString()); break;
    case dsReport: LogInfo("Source Report: " + eSourceReport->text().toStdString()); break;
    case dsAssembly: LogInfo("Assembly:\n" + JoinSqlText(ListItems(lbAssembly))); break;
    default: break;
  }
}

void TDlgWizardDatasourceForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  TWizardPageForm::GetTrainingInfo(lines);
  const TDataEngine& engine = *DataEngine();
  lines.push_back(LangStr(Msg::WizardDatasourceCaption) + "=" +
                  std::to_string(int(engine.DataSourceType)));
  switch (engine.DataSourceType) {
    case dsTables:
      for (int i = 0; i < engine.GDatasetCount(); ++i) {
        const TGDataset* d = engine.GetGDatasets(i);
        if (i == 0)
          lines.push_back(d->MetaDataset->Name() + " (" + LangStr(Msg::MainTableLabel) + ")=1");
        else if (d->Selected)
          lines.push_back(d->MetaDataset->Name() + " (" + LangStr(Msg::JoinedTableTraining) +
                          ")=1");
      }
      break;
    case dsView:
      if (engine.GDatasetCount() > 0)
        lines.push_back(engine.GetGDatasets(0)->MetaDataset->Name() + " (" +
                        LangStr(Msg::SourceViewLabel) + ")=1");
      break;
    case dsSql: {
      std::string sql;
      for (const std::string& line : engine.SqlLines) sql += line + " ";
      // Spaces are taken out so that spacing and line breaks make no difference: "SELECT A" and
      // "FROM T" on two lines give the same SELECTAFROMT as on one.
      std::erase(sql, ' ');
      lines.push_back(LangStr(Msg::SqlQueryLabel) + "=" + sql);
      break;
    }
    case dsReport:
      lines.push_back(LangStr(Msg::SourceReportLabel) + "=" + engine.SourceReportName);
      break;
    case dsAssembly:
      // Numbered from 1, so the order of the reports is part of what is recorded.
      for (std::size_t i = 0; i < engine.AssemblyReports.size(); ++i)
        lines.push_back(LangStr(Msg::AssembledReportNumber) + " " + std::to_string(i + 1) + "=" +
                        engine.AssemblyReports[i]);
      break;
    default: break;
  }
}

}  // namespace qy
