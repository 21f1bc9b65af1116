// The Data tab of the document window: the report's computed rows, read
// from the engine's memory table one screenful at a time (the grid never
// holds a copy of the table), with a vertical scroll bar counting records,
// an explorer of the report's groups, a record pane, search, spotlight,
// sorting by a header click, links in cells, a total line and a record
// counter that follows the loading. Rules: app/data_view_rules.h.
#pragma once

#include <QBrush>
#include <QFrame>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data_view_rules.h"
#include "app/live_viewer_form.h"
#include "app/main_menus.h"
#include "viewer/link_policy.h"

class QLabel;
class QMenu;
class QScrollArea;
class QScrollBar;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

class TDataEngine;
class TEngineMetaField;
class TMemoryTable;
class TQuillory;

// A memo or picture panel of the record pane: resized by dragging its right
// or bottom edge, or its corner (a picture always by its corner, keeping its
// proportions); it takes the highlight colour while dragged.
class TRecordPanel : public QFrame {
 public:
  TRecordPanel(QWidget* content, bool picture, QWidget* parent);
  QWidget* Content() const { return content_; }
  bool Resizing() const { return resizing_; }
  static constexpr int kBorder = 2;
  // The drag ended: the pane lays its controls out again.
  std::function<void()> Resized;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Paint(QPalette::ColorRole role);

  QWidget* content_;
  bool picture_;
  bool resizing_ = false;
  TPaneGrip grip_ = TPaneGrip::None;
  TPaneSize start_;
  QPoint startAt_;
};

class TDataViewerForm : public QWidget {
 public:
  enum : std::uint8_t { stBusy, stReady, stCloseAsked, stClosing, stClosed };

  // `table` is borrowed: the engine owns it and it outlives the form; the
  // sort order and spotlight filter the view sets stay on it. `title` is
  // the document's title (the explorer's root). `groupFields`: the table
  // fields of the report's group levels, outermost first.
  TDataViewerForm(TMemoryTable& table, std::string title, std::vector<int> groupFields,
                  QWidget* parent = nullptr);
  ~TDataViewerForm() override;

  // Fills the view the first time it shows (InitData).
  void FormShow();
  void SetReady();
  void SetBusy();
  std::uint8_t State() const { return state_; }

  // ----- Commands (the tool bar's, and the main window's routed here)
  void ShowRecords(std::int64_t top, std::int64_t current, int field);
  void GotoRecord(std::int64_t record, int field);
  void SortByColumn(int column);
  void Search(const std::string& value);  // what btSearch asks for
  void SearchNext();
  void CopyCell();
  void CopyRow();
  void WheelScroll(bool down);
  void FollowCellLink(int row, int column);
  void LoadAllData();
  // A close asked while the rest loads: the loading stops, as btStopLoading
  // stops it, and `closeAgain` runs from the event loop once the loading
  // has returned, so that nothing it uses goes while it is on the stack.
  // False when no loading runs: the close goes on at once.
  bool DeferClose(std::function<void()> closeAgain);
  // What a loading reports every 100 records: the counter follows, the
  // window runs its events, and a pressed btStopLoading stops it.
  void LoadProgress(std::int64_t row, bool& stop);

  // ----- What the view shows
  int VisibleRows() const { return visibleRows_; }
  std::int64_t TopRecord() const;
  std::int64_t CurrentRecord() const { return currentRecord_; }
  int SortColumn() const { return sortColumn_; }
  std::int64_t FoundRecord() const { return foundRecord_; }
  // The grid column showing `field`, and the field a column shows.
  int ColumnOfField(int field) const;
  int FieldOfColumn(int column) const;
  // The text of a table field for a record, as the grid shows it (empty
  // when it cannot be formatted).
  std::string CellText(std::int64_t record, int field) const;
  TCellLinkKind CellLinkKind(int row, int column) const;
  const std::set<std::string>& VisitedLinks() const { return visitedLinks_; }
  const std::string& ActiveLink() const { return activeLink_; }
  const TExplorerTree& Explorer() const { return explorer_; }
  // The counter's text and colour ("yellow", "lime", "red"). A stopped
  // loading's count blinks: the blink timer blanks it every other tick.
  QString CounterText() const { return counterText_; }
  QString CounterColor() const { return counterColor_; }
  bool CounterBlanked() const;
  QTimer tmCounterBlink;

  // ----- Hooks
  // The link policy a web or mail cell goes through; opening and asking
  // are replaced by tests.
  TLinkPolicy LinkPolicy;
  std::function<bool(const std::string& address)> OpenAddress;
  // Loads the whole table again (partial loading) reporting to `progress`
  // every 100 records; none when all is loaded.
  std::function<void(const std::function<void(std::int64_t row, bool& stop)>& progress)> LoadRest;
  // Docked: the document window closes through its timer.
  std::function<void()> OnClose;
  // The report whose data are saved by btSaveData's items (docked only).
  TQuillory* ViewedReport = nullptr;

  // ----- Controls
  QWidget* pnDataViewer = nullptr;
  QToolBar* ToolBar = nullptr;
  QTableWidget* grData = nullptr;
  QScrollBar* scVert = nullptr;
  QTreeWidget* tvExplorer = nullptr;
  QScrollArea* sbRecord = nullptr;
  QSplitter* spPanes = nullptr;
  QLabel* pnCounter = nullptr;
  QToolButton *btStopLoading = nullptr, *btSearch = nullptr, *btSearchNext = nullptr,
              *btSpotLight = nullptr, *btExplorer = nullptr, *btRecord = nullptr,
              *btSaveData = nullptr, *btQuery = nullptr, *btWizard = nullptr, *btSave = nullptr,
              *btClose = nullptr;
  QMenu* popSaveData = nullptr;
  // Per table field: its record-pane control (a QLineEdit, QCheckBox,
  // QTextEdit or QLabel holding a picture).
  std::vector<QWidget*> RecordControls;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // As a window of its own, it closes once a running loading has returned.
  void closeEvent(QCloseEvent* event) override;

 private:
  void LoadInFull();
  void BuildToolBar();
  void BuildPanes();
  void BuildRecordPane();
  void RefreshColumns();
  void ComputeRows();
  // The grid's rows follow its height.
  void GridResized();
  void FillRow(std::int64_t record, int row);
  QBrush SortColumnBrush(int row) const;
  void FillTotals();
  void SelectRecord(std::int64_t record, int column);
  void FillRecordPane();
  // The picture of field `field` on the current record, read back from its
  // row (the report that ran holds the pictures by their handles); null
  // for none.
  QImage FieldPicture(int field);
  void ShowInExplorer();
  void BuildExplorer();
  void ExplorerClicked(QTreeWidgetItem* item);
  void SpotLight(bool down);
  void ShowPanes();
  void UpdateCounter();
  void ScrollTo(int position);
  void LineDown();
  void LineUp();
  bool GridKey(int key);
  void SearchClicked(bool down);
  bool FindNext();
  void ReleaseSpotLight();
  std::string GroupText(std::int64_t record, std::size_t level) const;

  TMemoryTable& table_;
  std::string title_;
  std::vector<int> groupFields_;
  std::uint8_t state_ = stBusy;
  bool filled_ = false;
  int visibleRows_ = 0;
  std::int64_t currentRecord_ = -1;
  int sortColumn_ = 0;
  bool explorerWasDown_ = false;
  TDataSearch search_;
  std::int64_t foundRecord_ = -1;
  std::string activeLink_;
  std::set<std::string> visitedLinks_;
  std::vector<std::vector<TCellLinkKind>> linkKinds_;  // [grid row][column]
  TExplorerTree explorer_;
  QString counterColor_, counterText_;
  QTimer tmActiveLink;
  bool scrolling_ = false;
  bool loading_ = false;
  std::function<void()> closeAgain_;  // a close asked while loading
};

// The view of the Data tab over the window's report engine.
class TDataTabView : public TViewerView, public TMenuView {
 public:
  TDataTabView(TLiveViewerForm& window, TDataEngine& engine, TQuillory& report);
  ~TDataTabView() override;
  QWidget* Panel() override { return form_->pnDataViewer; }
  QWidget* ToolBar() override { return form_->ToolBar; }
  void Enter() override;
  void SetReady(bool ready) override { ready ? form_->SetReady() : form_->SetBusy(); }
  void Wheel(bool down) override { form_->WheelScroll(down); }
  bool DeferClose(const std::function<void()>& closeAgain) override {
    return form_->DeferClose(closeAgain);
  }
  TDataViewerForm& Form() { return *form_; }

  // Edit, Copy and Copy row, Search and Search next act on the view.
  void DescribeMenus(menus::MenuContext& c) const override;
  bool RunMenuCommand(const std::string& item) override;

 private:
  std::unique_ptr<TDataViewerForm> form_;
  bool started_ = false;
};

// Loads the engine's memory table for the data view when it is not loaded
// yet: everything for quick data, a screenful (`screenRows`) for slow data;
// raises 1239 when the data are too big.
TMemoryTable& LoadDataForView(TDataEngine& engine, std::int64_t screenRows);
// The column a table field shows (its format, its dictionary field), or none.
const TEngineMetaField* DataFieldMeta(const TMemoryTable& table, int field);
// The caption of a table field.
std::string DataFieldCaption(const TMemoryTable& table, int field);
// The table fields of the report's group levels (a designed report's roles).
std::vector<int> DataGroupFields(TQuillory& report, const TMemoryTable& table);

// A view's button for a command of the main window ("Data_Query",
// "Data_Wizard", "File_Save"): a click runs the command, the button is
// enabled while the command is and, with `followVisible`, shown only while
// the command is visible there. A button no main window serves stays hidden.
void BindMainCommand(QToolButton& button, TMainForm& main, const std::string& command,
                     bool followVisible);
// Shows or hides a button of a tool bar (the bar's action for it: a tool
// bar's widgets follow their actions).
void SetToolButtonShown(QToolButton& button, bool shown);

// Makes the data view the Data tab's view of every document window opened
// afterwards.
void RegisterDataTab();

}  // namespace qy
