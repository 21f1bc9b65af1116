// The document window: the MDI child that shows one open report through six
// tabs (Document, Cube, Data, Chart, Script, Design). The Document tab holds
// the report's preview; every other tab shows a view made on first entry
// through the factory registered for it, and stays hidden while no factory
// is. Its state byte runs 0 running, 1 ready, 2 close query, 3 closing,
// 4 closed. Rules: app/live_viewer_rules.h.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/live_viewer_rules.h"
#include "viewer/gui/preview_form.h"

class QTabWidget;

namespace qy {

class TLiveViewerForm;
class TMainForm;
class TQuillory;
class TReportElement;

// A view of one tab, as the document window drives it. Its panel is moved
// onto the tab's page; its toolbar is the one the main window docks.
class TViewerView {
 public:
  virtual ~TViewerView() = default;
  virtual QWidget* Panel() = 0;
  virtual QWidget* ToolBar() { return nullptr; }
  // The tab was entered: the view shows the window's current report (the
  // design view selects the window's DesignTarget() when there is one).
  virtual void Enter() {}
  // The tab is being left; false refuses and keeps the tab.
  virtual bool Leave() { return true; }
  // Asked when the window closes; false keeps it open (the script view
  // applies an edited script here, asking 15213 when it is invalid).
  virtual bool CloseQuery() { return true; }
  // The chart view: a changed chart is offered to the document (12142,
  // 12143) when the chart tab is left and before the window closes.
  virtual void Integrate() {}
  // The window refused to close after asking.
  virtual void CloseRefused() {}
  // Asked first when the window closes: true when the view runs a loop that
  // lets the events run (the data view's loading). The loop stops, and the
  // view calls `closeAgain` once it has returned: the window, the view and
  // the report stay while the loop is on the stack.
  virtual bool DeferClose(const std::function<void()>& closeAgain) {
    (void)closeAgain;
    return false;
  }
  // Busy while the report's data changes, ready again afterwards.
  virtual void SetReady(bool ready) { (void)ready; }
  virtual void Wheel(bool down) { (void)down; }
};

// Makes the view of a tab for a window; the view works on
// window.CurrentReport().
using TViewerViewFactory = std::function<std::unique_ptr<TViewerView>(TLiveViewerForm& window)>;

class TLiveViewerForm : public QMdiSubWindow {
 public:
  // `report`: the report shown (the window does not own the component,
  // whose run ends once the window is gone).
  TLiveViewerForm(TMainForm& main, TQuillory& report);
  ~TLiveViewerForm() override;

  // The factory of a tab's view (Cube … Design), for every window made
  // afterwards and every tab entered afterwards; none hides the tab.
  static void SetViewFactory(docwin::Tab tab, TViewerViewFactory factory);

  // ----- Operations
  // The preview window of the report, put on the Document tab.
  void SetPreviewForm(TPreviewForm& form);
  TPreviewForm* PreviewForm() const { return FPreviewForm.data(); }
  TQuillory& Report() const { return FReport; }
  TMainForm& Main() const { return main_; }
  // The report the views work on: the last linked report opened from the
  // window's report when it says so (LinkedReport), else the report.
  TQuillory& CurrentReport() const;
  std::function<TQuillory*()> LinkedReport;
  // Fills in what the window cannot know itself (data, cube, chart,
  // protection) about the current report; the window sets the document,
  // the rights and the views available before calling it.
  std::function<void(docwin::TabFacts&)> ReadFacts;
  // Asks to save the modified report; false when the user cancelled.
  std::function<bool()> QuerySaveModified;
  // The report's window closed (its component may go).
  std::function<void()> OnClosed;

  void ShowResult();
  void UpdateTabs();
  void ActivateViewers();
  void DeactivateViewers();
  void FreeViewers();
  void CloseLater();
  // Opens the Design tab on `element`.
  void DesignElement(TReportElement* element);
  QWidget* ActiveToolBar() const;
  void IntegrateChart();
  // After a reload (script applied, connection changed): the views go and
  // the report shows again from its first page.
  void RebuildIfPending();
  // The views are rebuilt on the next tab change (the report was reloaded).
  void SetRebuildPending() { FRebuildPending = true; }
  bool RebuildPending() const { return FRebuildPending; }
  TReportElement* DesignTarget() const { return FDesignTarget; }
  // Activates a tab, with the leave handling of the tab left and the enter
  // handling of the tab entered; false when the tab left refused.
  bool ActivateTab(docwin::Tab tab);
  docwin::Tab ActiveTab() const { return activeTab_; }
  bool TabVisible(docwin::Tab tab) const;
  TViewerView* View(docwin::Tab tab) const { return views_[tab].get(); }
  std::uint8_t State() const { return FState; }
  // The last close waits for a view's loop (TViewerView::DeferClose);
  // AfterDeferredClose runs once the window has closed after it (the main
  // window closing with its windows closes then).
  bool CloseDeferred() const { return closeDeferred_; }
  std::function<void()> AfterDeferredClose;
  // The main window's active view kind for this window.
  int ActiveViewKind() const;
  // The main window's view of this window: its kind, its toolbar and the
  // report in the status bar, while ready.
  void FormActivate();

  // ----- Controls
  QTabWidget* pcViewer;
  std::array<QWidget*, docwin::kTabCount> tabs{};
  QTimer tmClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FormCloseQuery();
  void FormClose();
  docwin::TabFacts Facts() const;
  void EnterTab(docwin::Tab tab);
  bool LeaveTab(docwin::Tab tab);
  void TabClicked(int index);
  void DockViewPanel(QWidget* panel);
  void ForwardWheel(bool down);

  TMainForm& main_;
  TReportElement* FDesignTarget = nullptr;
  std::uint8_t FState = docwin::stRunning;
  QPointer<TPreviewForm> FPreviewForm;
  TQuillory& FReport;
  bool FRebuildPending = false;
  std::array<std::unique_ptr<TViewerView>, docwin::kTabCount> views_;
  docwin::Tab activeTab_ = docwin::tabDocument;
  bool switching_ = false;
  bool closeDeferred_ = false;
};

}  // namespace qy
