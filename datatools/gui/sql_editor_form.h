// The visual SQL editor (TDlgSqlEditorForm): a view's query as coloured SQL
// text and as tables on pages (SELECT, FROM, WHERE, GROUP, HAVING, ORDER),
// each following the other. Text typed is applied after a pause, a paste
// at once (in manual mode it is the query as typed, never parsed); visual
// changes write the text again. The query and its model are
// a TSqlEditorSession; the rules are datatools/sql_editor_rules.h's.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datatools/sql_editor_session.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTextEdit;
class QToolButton;
class QScrollArea;
class QSplitter;

namespace qy {

class TDataEngine;
class TDlgRestrictionForm;
class TMetaView;
class TFromPanelWidget;
class TJoinLinesWidget;

class TDlgSqlEditorForm : public QDialog, public TSqlEditorWindow {
  Q_OBJECT
 public:
  // Edits a clone of `given`; `given` never changes.
  explicit TDlgSqlEditorForm(TMetaView& given, bool local = false, QWidget* parent = nullptr);
  ~TDlgSqlEditorForm() override;

  // The edited view after OK on a changed text (the caller owns it), else none.
  TMetaView* TakeView();

  // Results of the join editor.
  enum TJoinEditResult { jeOk = 1, jeCancel = 2, jeDelete = 3 };
  // Edits a join's kind and column pairs; a plain dialog unless replaced.
  std::function<int(TQbJoin& join)> JoinEditor;
  // Shows a run's rows; with `validate` true when accepted. A plain table
  // dialog unless replaced.
  std::function<bool(const TSqlRunResult& rows, bool validate)> ShowRows;
  // The file to load (`save` false) or to save the text in; empty when the
  // user gave none. A file dialog unless replaced.
  std::function<std::string(bool save)> ChooseFile;

  void AddVisualTables(TQbTable& table) override;

  // Text to model and model to text.
  void ParseText();
  void ApplyModel();
  void ApplyPendingText();
  void UndoEdit();
  void RedoEdit();
  bool RunQuery(bool validate);
  void AddTable(const std::string& name);
  void Aggregate(TSqlAggregate aggregate);
  // Dragging a FROM panel's "+" onto another table's header: a join is
  // drawn between them and the join editor opens 100 ms later; Cancel
  // brings back the query from before the drop.
  void DropJoin(TQbTable& from, TQbTable& to);
  // A "+" dragged to `global`: the header of the other table's FROM panel
  // there (its header or a join button) turns red, the others get their
  // colours back (all of them for a null point).
  void DragJoinOver(TQbTable& from, QPoint global);
  // A "+" released at `global`: a drop on the FROM panel found there.
  void DropJoinAt(TQbTable& from, QPoint global);
  void EditJoin();
  void SelectColumn(TQField* column);
  // Makes a table current, without a current column.
  void SelectTable(TQbTable* table);
  // A panel was dragged to a new place: the join lines follow.
  void PanelMoved();
  // Reads a ".sql" file into the text and applies it (5 when unreadable);
  // writes the text as plain text (610 over an existing file, 5 on failure).
  void LoadFromFile(const std::string& file);
  void SaveToFile(const std::string& file);
  // Applies the alias typed in the alias edit and hides it.
  void CommitEdits();
  // Opens the alias edit over an entry of the selected-columns list.
  void EditAlias(int row);
  // The WHERE filter the current tab shows; the HAVING filter elsewhere.
  TQFilter* CurrentFilter() const;
  // The pop-up menu's items in the state of the commands.
  void UpdatePopupMenu();
  // Opens the restriction panel over a WHERE or HAVING list for a column's
  // condition in the current filter (values picked only on a table's list).
  void OpenRestriction(QListWidget* list, TQField* column, bool canPick);
  TDlgRestrictionForm& RestrictionEditor() { return *restriction_; }

  TSqlEditorSession& Session() { return *session_; }
  QTextEdit* meSql = nullptr;
  QTabBar* tcQuery = nullptr;
  QStackedWidget* nbQuery = nullptr;
  QPushButton *btOk = nullptr, *btCancel = nullptr;
  QToolButton *btUndo = nullptr, *btRedo = nullptr, *btManualMode = nullptr, *btRunQuery = nullptr,
              *btClearQuery = nullptr, *btAddTable = nullptr, *btDeleteTable = nullptr,
              *btSelectSum = nullptr, *btSelectCount = nullptr, *btSelectAvg = nullptr,
              *btSelectMin = nullptr, *btSelectMax = nullptr, *btSelectField = nullptr,
              *btSelectAll = nullptr, *btUnselectField = nullptr, *btUnselectAll = nullptr,
              *btAddFilter = nullptr, *btDeleteFilter = nullptr, *btOrderAsc = nullptr,
              *btOrderDesc = nullptr, *btUnOrder = nullptr, *btArrangeTables = nullptr,
              *btLoadFromFile = nullptr, *btSaveToFile = nullptr, *btSelectMoveUp = nullptr,
              *btSelectMoveDown = nullptr, *btOrderMoveUp = nullptr, *btOrderMoveDown = nullptr,
              *btDisplayNames = nullptr, *btDisplayDescriptions = nullptr,
              *btDisplaySorted = nullptr;
  // The lists show captions (else names), sorted (else in the database's order).
  bool ShowCaptions() const;
  bool SortedLists() const;
  // Refills the lists of the database's tables and every table's panels
  // after a parse or a change of the display buttons.
  void RefreshTableLists();
  QListWidget *lbFromMetaTables = nullptr, *lbSelectedColumns = nullptr, *lbGroupCriteria = nullptr,
              *lbOrderCriteria = nullptr, *lbOrderSelectedFields = nullptr, *lbHaving = nullptr,
              *lbNonVisualTables = nullptr, *lbNonVisualFields = nullptr;
  QLineEdit* eFieldExeName = nullptr;
  QMenu* popMenu = nullptr;
  QLabel *laStatus1 = nullptr, *laStatus2 = nullptr;
  QTimer tmRefresh, tmJoinEdit;
  TQbTable* CurrentTable = nullptr;
  TQField* CurrentColumn = nullptr;
  int ColourPasses = 0;  // how many times the text was coloured
  // The join whose editor opens when tmJoinEdit fires.
  TQbJoin* editedJoinButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The title bar's help button starts the environment's what-is-this mode.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TFromPanelWidget;
  friend class TJoinLinesWidget;
  class TPanels;

  void BuildWindow();
  void BuildCommands(QWidget* toolBar);
  void BuildPopupMenu();
  // Runs a model change: the alias edit committed first, the text written
  // again after.
  void Command(const std::function<void()>& change);
  // The columns highlighted in the current table's SELECT panel (the
  // current column when none is).
  std::vector<TQField*> HighlightedColumns() const;
  void UnselectColumn(TQField* column);
  void MoveEntry(bool select, int step);
  void AddFilter();
  void DeleteFilter();
  std::string DefaultChooseFile(bool save);
  void RefreshHavingList();
  void RefreshOrderLists();
  void RestrictionValidated(TDlgRestrictionForm& panel);
  // The restriction panel just under its list's highlighted entry.
  void PlaceRestriction(QListWidget* list);
  QWidget* BuildPage(int page);
  void BuildTabs();
  void TabChanged(int index);
  void TextEdited();
  void ColourSqlText();
  void UpdateMode();
  void ShowStatus(const std::string& text, bool bold);
  void RefreshLists();
  void RebuildJoinButtons();
  void LayoutTables();
  void UpdateCommands();
  // The tabs' colours: the current one blue, the others by whether their
  // page means something for the query.
  void UpdateTabLooks();
  TSqlCommandState CommandState() const;
  void SetModelText();
  void RefreshNonVisualFields();
  void ParseTextAfterApply();
  bool TryAccept();
  void AskAndClose();
  int DefaultJoinEditor(TQbJoin& join);
  bool DefaultShowRows(const TSqlRunResult& rows, bool validate);

  TMetaView& given_;
  std::unique_ptr<TSqlEditorSession> session_;
  TSqlColours colours_;
  std::size_t lastTextLength_ = 0;
  bool settingText_ = false;
  bool closing_ = false;
  TMetaView* result_ = nullptr;
  std::vector<TSqlTab> tabs_;
  std::map<TSqlCommand, QAction*> popItems_;
  // A tool bar's button shows and hides through its action.
  std::map<QToolButton*, QAction*> toolActions_;
  std::unique_ptr<TDlgRestrictionForm> restriction_;
  bool committing_ = false;
  QListWidget* restrictionList_ = nullptr;  // the list the restriction panel is on
  QWidget *sbSelect_ = nullptr, *sbWhere_ = nullptr;
  QSplitter* splitter_ = nullptr;
  TJoinLinesWidget* pbFrom_ = nullptr;
  // The query text from before the drop of a "+" that made a join.
  std::vector<std::string> beforeDrop_;
  bool dropPending_ = false;
};

// Opens the editor modally on a dictionary view; the edited clone on OK
// with a changed text (the caller owns it), else none.
TMetaView* EditSqlQuery(TMetaView& view, bool local, QWidget* parent = nullptr);

// Edits the SQL query an engine reads its data with: `edit` gets the view
// of the engine's query (an empty view of its database without one) and
// returns the edited copy or none. True when the engine took a new query.
bool EditEngineSqlQuery(TDataEngine& engine, const std::function<TMetaView*(TMetaView&)>& edit);
// The main window's query editing of a report's copy: the SQL editor on
// its query (2 unless the report reads an SQL query); true on OK.
bool EditReportSqlQuery(TDataEngine& engine, QWidget* parent = nullptr);

}  // namespace qy
