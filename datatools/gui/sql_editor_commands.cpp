// The SQL editor's commands: the tool buttons, the notebook's pop-up menu
// that repeats them, the alias edit of the selected-columns list, the move
// buttons, the filters and ORDER BY directions, and the ".sql" files.
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "datatools/gui/restriction_form.h"
#include "datatools/gui/sql_editor_form.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"

namespace qy {

namespace {

// Turns the SQL editor's buttons, menu items and in-place edits into changes of the query model
// reached through session_->Builder(). A command first closes pending edits with CommitEdits, then
// alters the model, and most then call ApplyModel. Loading and clearing work the other way,
// filling meSql and calling ApplyPendingText. The menu forwards to the tool buttons, so those must
// exist before it is built. OpenRestriction copies a condition into the shared panel restriction_,
// and RestrictionValidated writes the panel back to the condition of the current tab.
QString CommandText(int number) { return QString::fromStdString(MessageText(number)); }

// "Name|*.a;*.b|Other|*.*" as a file dialog's filter.
QString DialogFilter(const std::string& pairs) {
  QStringList parts = QString::fromStdString(pairs).split('|');
  QStringList filters;
  // Pairs are read two at a time, so a trailing name without its patterns is dropped.
  // "SQL|*.sql;*.txt" gives "SQL (*.sql *.txt)", since Qt separates patterns with spaces.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + parts[i + 1].replace(';', ' ') + ")";
  return filters.join(";;");
}

}  // namespace

// The bar must really be a QToolBar, as the cast is unchecked, and its parent widget must already
// have its layout, because the second row is added there. btAddTable and btDeleteTable are not
// created here, though the pop-up menu needs them too.
void TDlgSqlEditorForm::BuildCommands(QWidget* bar) {
  auto* toolBar = static_cast<QToolBar*>(bar);
  auto tool = [&](QToolButton*& button, const char* name, int text, const QString& glyph,
                  auto action) {
    button = new QToolButton(toolBar);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(CommandText(text));
    // Qt shows or hides a widget placed in a tool bar through the action addWidget returns, so
    // that action is kept under its button.
    toolActions_[button] = toolBar->addWidget(button);
    connect(button, &QToolButton::clicked, this, action);
  };
  tool(btClearQuery, "btClearQuery", Msg::SqlClearAll, "Effacer", [this] {
    CommitEdits();
    meSql->clear();
    ApplyPendingText();
  });
  tool(btLoadFromFile, "btLoadFromFile", Msg::SqlLoadFromFile, "Ouvrir", [this] {
    CommitEdits();
    const std::string file = ChooseFile(false);
    // An empty name is how the file chooser reports a cancelled dialog; nothing is loaded then.
    if (file.empty()) return;
    try {
      LoadFromFile(file);
    } catch (const ECorvalenError& error) {
      // The error is dealt with here so that it does not leave the slot and travel through Qt's
      // event loop.
      UnRaiseError(error);
    }
  });
  tool(btSaveToFile, "btSaveToFile", Msg::SqlSaveToFile, "Enregistrer", [this] {
    CommitEdits();
    const std::string file = ChooseFile(true);
    if (file.empty()) return;
    try {
      SaveToFile(file);
    } catch (const ECorvalenError& error) {
      UnRaiseError(error);
    }
  });
  tool(btUndo, "btUndo", Msg::SqlUndo, "Annuler", [this] { UndoEdit(); });
  tool(btRedo, "btRedo", Msg::SqlRedo, "Rétablir", [this] { RedoEdit(); });
  toolBar->addSeparator();
  // Names or captions (a pair, names at start), and sorted lists.
  auto display = [&](QToolButton*& button, const char* name, int text, const QString& glyph) {
    // A checkable button has already switched state when clicked is emitted, so the lists are
    // refreshed with the new setting in place.
    tool(button, name, text, glyph, [this] {
      CommitEdits();
      RefreshTableLists();
    });
    button->setCheckable(true);
  };
  display(btDisplayNames, "btDisplayNames", Msg::SqlShowNames, "Noms");
  display(btDisplayDescriptions, "btDisplayDescriptions", Msg::SqlShowCaptions, "Descriptions");
  display(btDisplaySorted, "btDisplaySorted", Msg::SqlSortLists, "A-Z");
  // The exclusive group makes names and captions exclude each other. The sort button stays outside
  // it and switches independently.
  auto* names = new QButtonGroup(this);
  names->setExclusive(true);
  names->addButton(btDisplayNames);
  names->addButton(btDisplayDescriptions);
  // setChecked emits toggled but not clicked, so this first choice does not run the refresh
  // handler while the form is still being built.
  btDisplayNames->setChecked(true);
  // The commands of the pages go on a second row, below the first.
  toolBar = new QToolBar(toolBar->parentWidget());
  toolBar->setObjectName("pageToolBar");
  if (auto* rows = qobject_cast<QBoxLayout*>(toolBar->parentWidget()->layout()))
    rows->addWidget(toolBar);
  // The tool helper captures toolBar by reference, so once the variable points to the new bar, the
  // buttons from here on land in the second row.
  tool(btArrangeTables, "btArrangeTables", Msg::SqlArrangeTables, "Arranger", [this] {
    LayoutTables();
    const auto& tables = session_->Builder().Tables;
    if (!tables.empty()) SelectTable(static_cast<TQbTable*>(tables.front().get()));
  });
  tool(btSelectField, "btSelectField", Msg::SqlSelectColumn, "Sélect.", [this] {
    Command([this] {
      for (TQField* column : HighlightedColumns()) column->SetSelected(true);
    });
  });
  tool(btSelectAll, "btSelectAll", Msg::SqlSelectAllColumns, "Tout", [this] {
    Command([this] {
      if (CurrentTable)
        for (const auto& field : CurrentTable->Fields) field->SetSelected(true);
    });
  });
  // The three arrays are read with the same index, so an entry added or moved in one must be added
  // or moved in the others, and the loop's count of 5 must follow.
  const std::pair<QToolButton**, TSqlAggregate> aggregates[] = {{&btSelectCount, saCount},
                                                                {&btSelectSum, saSum},
                                                                {&btSelectAvg, saAvg},
                                                                {&btSelectMin, saMin},
                                                                {&btSelectMax, saMax}};
  const int aggregateTexts[] = {Msg::SqlCountButton, Msg::SqlSumButton, Msg::SqlAvgButton,
                                Msg::SqlMinButton, Msg::SqlMaxButton};
  const char* aggregateNames[] = {"btSelectCount", "btSelectSum", "btSelectAvg", "btSelectMin",
                                  "btSelectMax"};
  for (int i = 0; i < 5; ++i) {
    // Copied into the handler by value, because the loop's variables are gone by the time the
    // button is clicked.
    const TSqlAggregate aggregate = aggregates[i].second;
    tool(*aggregates[i].first, aggregateNames[i], aggregateTexts[i], CommandText(aggregateTexts[i]),
         [this, aggregate] {
           CommitEdits();
           Aggregate(aggregate);
         });
  }
  tool(btUnselectField, "btUnselectField", Msg::SqlUnselectColumn, "Désélect.", [this] {
    Command([this] {
      // With a visible table the highlighted columns are unselected. With a hidden table or none,
      // there is no such highlight to use and the current column is taken instead.
      if (CurrentTable && !CurrentTable->Hidden()) {
        for (TQField* column : HighlightedColumns()) UnselectColumn(column);
      } else if (CurrentColumn) {
        UnselectColumn(CurrentColumn);
      }
    });
  });
  tool(btUnselectAll, "btUnselectAll", Msg::SqlUnselectAllColumns, "Aucune", [this] {
    Command([this] {
      if (CurrentTable)
        for (const auto& field : CurrentTable->Fields) field->SetSelected(false);
    });
  });
  toolBar->addSeparator();
  tool(btAddFilter, "btAddFilter", Msg::SqlAddFilter, "+ OU", [this] {
    CommitEdits();
    AddFilter();
  });
  tool(btDeleteFilter, "btDeleteFilter", Msg::SqlDeleteFilter, "- OU", [this] {
    CommitEdits();
    DeleteFilter();
  });
  // The number goes to SetOrder: 1 from btOrderAsc, 2 from btOrderDesc and 0 from btUnOrder. The
  // texts, names and glyphs below follow the same order.
  const std::pair<QToolButton**, int> orders[] = {
      {&btOrderAsc, 1}, {&btOrderDesc, 2}, {&btUnOrder, 0}};
  const int orderTexts[] = {Msg::SqlOrderAsc, Msg::SqlOrderDesc, Msg::SqlUnOrder};
  const char* orderNames[] = {"btOrderAsc", "btOrderDesc", "btUnOrder"};
  const QString orderGlyphs[] = {"▲", "▼", "×"};
  for (int i = 0; i < 3; ++i) {
    const int direction = orders[i].second;
    tool(*orders[i].first, orderNames[i], orderTexts[i], orderGlyphs[i], [this, direction] {
      Command([this, direction] {
        if (CurrentColumn) CurrentColumn->SetOrder(direction);
      });
    });
  }
}

void TDlgSqlEditorForm::BuildPopupMenu() {
  popMenu = new QMenu(this);
  popMenu->setObjectName("popMenu");
  auto item = [&](QMenu* menu, TSqlCommand command, int text, QToolButton* button) {
    QAction* action = menu->addAction(CommandText(text));
    // Triggering the item clicks the button, so both share one handler. Qt ignores click() on a
    // disabled button, and the button pointer must be valid when this connection is made.
    connect(action, &QAction::triggered, button, &QToolButton::click);
    popItems_[command] = action;
  };
  item(popMenu, scSelectField, Msg::SqlPopSelect, btSelectField);
  item(popMenu, scSelectAll, Msg::SqlPopSelectAll, btSelectAll);
  QMenu* functions = popMenu->addMenu(CommandText(Msg::SqlPopFunction));
  functions->setObjectName("popSelectFunction");
  item(functions, scSelectCount, Msg::SqlPopCount, btSelectCount);
  item(functions, scSelectSum, Msg::SqlPopSum, btSelectSum);
  item(functions, scSelectAvg, Msg::SqlPopAvg, btSelectAvg);
  item(functions, scSelectMin, Msg::SqlPopMin, btSelectMin);
  item(functions, scSelectMax, Msg::SqlPopMax, btSelectMax);
  item(popMenu, scUnselectField, Msg::SqlPopUnselect, btUnselectField);
  item(popMenu, scUnselectAll, Msg::SqlPopUnselectAll, btUnselectAll);
  popMenu->addSeparator();
  item(popMenu, scAddTable, Msg::SqlPopAddTable, btAddTable);
  item(popMenu, scDeleteTable, Msg::SqlPopDeleteTable, btDeleteTable);
  popMenu->addSeparator();
  item(popMenu, scAddFilter, Msg::SqlPopAddFilter, btAddFilter);
  item(popMenu, scDeleteFilter, Msg::SqlPopDeleteFilter, btDeleteFilter);
  popMenu->addSeparator();
  item(popMenu, scOrderAsc, Msg::SqlPopOrderAsc, btOrderAsc);
  item(popMenu, scOrderDesc, Msg::SqlPopOrderDesc, btOrderDesc);
  item(popMenu, scUnOrder, Msg::SqlPopUnOrder, btUnOrder);
  // Qt emits customContextMenuRequested only under this policy; without it the handler below would
  // not run.
  nbQuery->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(nbQuery, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The items' enabled states are brought up to date just before showing, as they depend on the
    // page and selection at that moment.
    UpdatePopupMenu();
    popMenu->popup(nbQuery->mapToGlobal(at));
  });
}

// Wraps a model change in its fixed order. Pending edits are committed first because the alias
// edit belongs to CurrentColumn, which the change may replace or destroy; the model is applied
// once, after the whole change, even when it touches many columns.
void TDlgSqlEditorForm::Command(const std::function<void()>& change) {
  CommitEdits();
  change();
  ApplyModel();
}

// Unselects a column and, when it belongs to the computed table, destroys it. The caller must not
// use the pointer afterwards unless it knows the column is an ordinary table column.
void TDlgSqlEditorForm::UnselectColumn(TQField* column) {
  if (!column) return;
  column->SetSelected(false);
  auto& computed = session_->Builder().ComputedTable->Fields;
  // An aggregate or calculated column goes with its unselection.
  const auto it = std::find_if(computed.begin(), computed.end(),
                               [&](const auto& f) { return f.get() == column; });
  if (it == computed.end()) return;
  // The current pointers are cleared before the erase, which frees the column; column->Table could
  // not be read after it.
  if (CurrentColumn == column) CurrentColumn = nullptr;
  if (CurrentTable == column->Table) CurrentTable = nullptr;
  computed.erase(it);
}

// Swaps an entry of the SELECT or ORDER BY list with the one `step` places away, then applies the
// model.
void TDlgSqlEditorForm::MoveEntry(bool select, int step) {
  TSqlBuilder& builder = session_->Builder();
  auto& entries = select ? builder.SelectFields : builder.OrderFields;
  QListWidget* list = select ? lbSelectedColumns : lbOrderCriteria;
  const int row = list->currentRow();
  const int to = row + step;
  // Covers no current row (-1) and moves past either end: with 3 entries, row 2 and step 1 give 3,
  // which is refused.
  if (row < 0 || to < 0 || to >= int(entries.size())) return;
  std::swap(entries[size_t(row)], entries[size_t(to)]);
  builder.Changed();
  ApplyModel();
  // The selection follows the moved entry, so repeated clicks keep moving the same one.
  list->setCurrentRow(to);
  UpdateCommands();
}

// The filter the current tab works on. It may be null: on a WHERE tab whose filter has not been
// created yet, or when the query has no HAVING filter. Tabs that are not WHERE tabs all answer
// with the HAVING filter.
TQFilter* TDlgSqlEditorForm::CurrentFilter() const {
  TSqlBuilder& builder = session_->Builder();
  const int index = SqlTabFilter(tabs_, tcQuery->currentIndex());
  if (index >= 0) {
    return index < int(builder.Filters.size()) ? builder.Filters[size_t(index)].get() : nullptr;
  }
  return builder.HavingFilter.get();
}

void TDlgSqlEditorForm::AddFilter() {
  TSqlBuilder& builder = session_->Builder();
  // A query without filters still has a WHERE tab, with no filter behind it. That first
  // alternative is created too, so the count goes from 0 to 2, while 2 goes to 3.
  if (builder.Filters.empty()) builder.NewFilter();
  builder.NewFilter();
  BuildTabs();
  // With 7 tabs this is index 3, leaving 4, 5 and 6 for the three that follow. Adding a tab after
  // WHERE means changing the 4.
  const int lastWhere = int(tabs_.size()) - 4;  // GROUP, HAVING and ORDER follow it
  tcQuery->setCurrentIndex(lastWhere);
  nbQuery->setCurrentIndex(spWhere);
  RefreshLists();
  UpdateCommands();
}

void TDlgSqlEditorForm::DeleteFilter() {
  TSqlBuilder& builder = session_->Builder();
  // The last remaining WHERE filter is not removed by this command.
  if (builder.Filters.size() <= 1) return;
  const int index = tcQuery->currentIndex();
  TQFilter* filter = CurrentFilter();
  // Outside the WHERE tabs CurrentFilter returns the HAVING filter, which is not deleted here.
  // When there is none, both sides are null and the test still stops.
  if (filter == builder.HavingFilter.get()) return;
  filter->DeleteFilter();
  BuildTabs();
  // `index` is the tab number from before the deletion, while tabs_ has already been rebuilt
  // without the filter; the new tab is worked out from the two.
  const int tab = SqlTabAfterFilterDeleted(tabs_, index);
  ApplyModel();
  BuildTabs();
  tcQuery->setCurrentIndex(tab);
  nbQuery->setCurrentIndex(tabs_[size_t(tab)].page);
  RefreshLists();
  UpdateCommands();
}

// --- The alias edit ------------------------------------------------------------------

void TDlgSqlEditorForm::EditAlias(int row) {
  const auto& fields = session_->Builder().SelectFields;
  if (row < 0 || row >= int(fields.size())) return;
  QListWidgetItem* item = lbSelectedColumns->item(row);
  const QRect r = lbSelectedColumns->visualItemRect(item);
  const QPoint at = lbSelectedColumns->viewport()->mapTo(lbSelectedColumns->parentWidget(),
                                                         QPoint(r.left() + 130, r.top() - 3));
  // CommitEdits writes the alias to CurrentColumn, so the row's column is selected before the edit
  // opens.
  SelectColumn(fields[size_t(row)].Field);
  eFieldExeName->setText(QString::fromStdString(fields[size_t(row)].Field->Alias));
  // The edit overhangs the row by 3 pixels above and below: a row at 40 with height 18 gets an
  // edit at 37 with height 24. The width loses the same 130 the left edge gains, which keeps it
  // within the viewport.
  eFieldExeName->setGeometry(at.x(), at.y(), lbSelectedColumns->viewport()->width() - 130,
                             r.height() + 6);
  // A row even partly scrolled out of view leaves the edit hidden, and CommitEdits ignores a
  // hidden edit.
  eFieldExeName->setVisible(lbSelectedColumns->viewport()->rect().contains(r));
  eFieldExeName->raise();
  eFieldExeName->setFocus();
}

// Finishes what is being typed, first in the restriction panel, then in the alias edit. An error
// in the panel is reported and does not keep the alias from being committed.
void TDlgSqlEditorForm::CommitEdits() {
  if (restriction_ && restriction_->PanelShown()) {
    try {
      restriction_->HidePanel();  // validated on the way
    } catch (const ECorvalenError& error) {
      UnRaiseError(error);
    }
  }
  if (committing_ || !eFieldExeName || !eFieldExeName->isVisible() || !CurrentColumn) return;
  // Hiding the edit or showing an error box moves the focus, which can call this method again; the
  // flag makes the nested call return before the alias part. It must be reset on every way out.
  committing_ = true;
  const std::string alias = eFieldExeName->text().trimmed().toStdString();
  if (alias != CurrentColumn->Alias) {
    try {
      CurrentColumn->SetAlias(alias);
      // Set after SetAlias has accepted the text, so a refused alias leaves the flag as it was.
      CurrentColumn->HasAlias = true;
    } catch (const ECorvalenError& error) {
      UnRaiseError(error);  // the edit stays open; the box's focus does not commit again
      committing_ = false;
      return;
    }
    eFieldExeName->hide();
    ApplyModel();
  }
  committing_ = false;
}

// --- Files ---------------------------------------------------------------------------

std::string TDlgSqlEditorForm::DefaultChooseFile(bool save) {
  const TEnvironment* env = Process().Env;
  const QString folder = env ? QString::fromStdString(env->GetPath()) : QString();
  const QString filter = DialogFilter(MessageText(Msg::SqlFileFilter));
  if (!save)
    return QFileDialog::getOpenFileName(this, CommandText(Msg::SqlLoadFileTitle), folder, filter)
        .toStdString();
  // A dialog object is used for saving, not the static call, so that a default suffix can be set:
  // "query" typed without one becomes "query.sql".
  QFileDialog dialog(this, CommandText(Msg::SqlSaveFileTitle), folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("sql");
  // The editor asks before replacing a file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void TDlgSqlEditorForm::LoadFromFile(const std::string& file) {
  // Binary mode keeps the bytes as stored, without line-end translation, for DecodeSqlFile to
  // interpret.
  std::ifstream in(file, std::ios::binary);
  if (!in) RaiseError(Msg::CantOpenFile, file);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) RaiseError(Msg::CantOpenFile, file);
  // With the signals blocked, replacing the text does not set off the handlers of ordinary typing;
  // the new text is applied once, explicitly, below.
  meSql->blockSignals(true);
  meSql->setPlainText(QString::fromStdString(DecodeSqlFile(bytes)));
  meSql->blockSignals(false);
  ApplyPendingText();
}

void TDlgSqlEditorForm::SaveToFile(const std::string& file) {
  std::error_code error;
  // The question must come before the stream is opened, because opening with trunc empties the
  // file. The error_code overload does not throw; a failed check counts as no existing file.
  if (std::filesystem::exists(file, error) && !MsgConfirmation(Msg::OverwriteFile, file)) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string text = meSql->toPlainText().toStdString();
  // Non-empty text ends with a newline, so "SELECT 1" is written as 9 bytes; empty text gives an
  // empty file.
  if (!text.empty() && text.back() != '\n') text += '\n';
  // The explicit flush brings out write errors, such as a full disk, while they can still be
  // raised; the stream's destructor would drop them.
  if (!out || !(out << text) || !out.flush()) RaiseError(Msg::CantOpenFile, file);
}

// --- Restrictions --------------------------------------------------------------------

void TDlgSqlEditorForm::OpenRestriction(QListWidget* list, TQField* column, bool canPick) {
  TDlgRestrictionForm& panel = *restriction_;
  // One panel serves all lists, so a condition still open in it is validated before its fields are
  // overwritten for the new column.
  if (panel.PanelShown()) panel.ValidatePanel();
  if (!column || column->DataType == dtMemo || column->DataType == dtImage) return;
  TSqlBuilder& builder = session_->Builder();
  TQFilter* filter = CurrentFilter();
  if (!filter) {
    // The first condition of a query without WHERE, or of its HAVING.
    if (SqlTabFilter(tabs_, tcQuery->currentIndex()) >= 0) {
      filter = builder.NewFilter();
    } else {
      builder.HavingFilter = std::make_unique<TQFilter>(&builder);
      filter = builder.HavingFilter.get();
    }
  }
  // A column's existing restriction in this filter is reopened for editing. A new one is created
  // before the user has confirmed anything, and RestrictionValidated deletes it if the operator
  // comes back as sqNone.
  TQRestriction* restriction = column->FindRestriction(*filter);
  if (!restriction) restriction = builder.CreateRestriction(column, filter);
  auto* field = static_cast<TQbField*>(column);
  panel.Column = column;
  panel.DataType = column->DataType;
  panel.MetaField = field->MetaField ? field->MetaField->DictionaryField() : nullptr;
  // Values can be picked only for a column with a dictionary field behind it, whatever the caller
  // allows.
  panel.CanPickValues = canPick && panel.MetaField;
  panel.ValueKind = restriction->ValueKind == vkParameters ? rkParam : rkFixed;
  panel.Operator = restriction->Operator;
  panel.LocalView = session_->Query().IsLocal();
  // A local view compares one column with its link parameter: another
  // column of another type cannot take a parameter.
  panel.LinkType = builder.LinkField ? builder.LinkField->DataType : dtUnknown;
  builder.ProposeParamNames(panel.ParamNames[0], 31, panel.ParamNames[1], 31);
  panel.Values.clear();
  static_cast<TQbRestriction*>(restriction)->GetDisplayValues(panel.Values);
  btOk->setDefault(false);  // Return validates the panel, not the window
  panel.ShowPanel(list);
  btOk->setDefault(true);
  restrictionList_ = list;
  // The panel follows its entry when the list scrolls.
  if (!list->property("qyRestrictionTracked").toBool()) {
    // The mark on the list makes the connection below happen once per list; otherwise each opening
    // would add another.
    list->setProperty("qyRestrictionTracked", true);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list, [this, list] {
      // Several lists may end up connected, so a scroll moves the panel only if it was last opened
      // on that same list.
      if (restriction_->PanelShown() && restrictionList_ == list) PlaceRestriction(list);
    });
  }
  PlaceRestriction(list);
  UpdateCommands();
}

void TDlgSqlEditorForm::PlaceRestriction(QListWidget* list) {
  // QRect's bottom() is the last row of pixels inside the rectangle, so one more is the first
  // below it: top 20 and height 18 give 37, and the panel goes to 38.
  if (QListWidgetItem* item = list->currentItem())
    restriction_->PositionPanel(-1, list->visualItemRect(item).bottom() + 1);
}

void TDlgSqlEditorForm::RestrictionValidated(TDlgRestrictionForm& panel) {
  auto* column = static_cast<TQField*>(panel.Column);
  if (!column || !column->Parser)
    RaiseError(Msg::InternalError, "TWhereTable.DoOnRestrictionValidate");
  // The filter is looked up again from the current tab, so the panel has to be validated while the
  // tab it was opened on is still current. If the column has no restriction there, nothing is
  // written.
  TQFilter* filter = CurrentFilter();
  TQRestriction* restriction = filter ? column->FindRestriction(*filter) : nullptr;
  if (!restriction) return;
  if (panel.Operator == sqNone) {
    restriction->Delete();  // an emptied filter goes with it
    BuildTabs();
  } else {
    auto* qb = static_cast<TQbRestriction*>(restriction);
    qb->ValueKind = panel.ValueKind == rkParam ? vkParameters : vkConstants;
    qb->Operator = panel.Operator;
    qb->SetDisplayValues(panel.Values);
    // In a local view the column compared with a parameter becomes the link column;
    // OpenRestriction then passes its type to the panel as LinkType.
    if (panel.LocalView && panel.ValueKind == rkParam)
      session_->Builder().SetLinkField(static_cast<TQbField*>(column));
  }
  if (panel.Changed) ApplyModel();
}

// --- The pop-up menu -------------------------------------------------------------------

void TDlgSqlEditorForm::UpdatePopupMenu() {
  UpdateCommands();
  TSqlCommandState state = CommandState();
  // popItems_ holds the entries that forward to a button. The functions' sub-menu is not among
  // them, so it is found by its object name, which must match the one given in BuildPopupMenu.
  for (const auto& [command, action] : popItems_)
    action->setEnabled(SqlPopupEnabled(command, state));
  // The functions' sub-menu opens on the SELECT page; its items follow their buttons.
  if (auto* functions = popMenu->findChild<QMenu*>("popSelectFunction"))
    functions->menuAction()->setEnabled(state.page == spSelect);
}

}  // namespace qy
