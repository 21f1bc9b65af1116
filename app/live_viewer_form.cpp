/*
 * Holds one report in a child window of the main window, with a tab for the document preview and
 * others for views built by registered factories when first entered. After a run, ShowResult works
 * out the visible tabs, enters one and marks the views ready; later changes go through
 * ActivateTab, which must leave the old tab before it enters the new one. activeTab_ is the tab in
 * force, and switching_ marks changes of the tab widget made by the code. FState follows the
 * window from running and ready to closing, and FormActivate passes it with the active view to the
 * main window. A close first waits for busy views, then asks its questions and only then takes the
 * views down.
 */
#include "app/live_viewer_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QMdiArea>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/main_form.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/gui/preview_form.h"
#include "viewer/preview_device.h"

namespace qy {

using namespace docwin;

namespace {

// One table for all windows. As a static inside a function it is built on first use, so factories
// can be registered even while other globals are being initialised.
std::array<TViewerViewFactory, kTabCount>& ViewFactories() {
  static std::array<TViewerViewFactory, kTabCount> factories;
  return factories;
}

// Indexed by Tab, so the order must match that of the enumeration and of kNames in the
// constructor.
constexpr int kTabTexts[kTabCount] = {Msg::ViewerTabDocument, Msg::ViewerTabCube,
                                      Msg::ViewerTabData,     Msg::ViewerTabChart,
                                      Msg::ViewerTabScript,   Msg::ViewerTabDesign};

// Without an environment the five low bits are granted: 31 = 16 + 8 + 4 + 2 + 1.
std::uint8_t RightsNow() { return Process().Env ? Process().Env->UserRights : 31; }

}  // namespace

void TLiveViewerForm::SetViewFactory(Tab tab, TViewerViewFactory factory) {
  // The document tab takes no factory: its content comes through SetPreviewForm. A factory set
  // later serves only views not built yet.
  if (tab != tabDocument) ViewFactories()[tab] = std::move(factory);
}

TLiveViewerForm::TLiveViewerForm(TMainForm& main, TQuillory& report)
    : main_(main), FReport(report) {
  setObjectName("LiveViewerForm");
  // An accepted close deletes this object, and FormClose counts on the destroyed signal that
  // follows.
  setAttribute(Qt::WA_DeleteOnClose);
  pcViewer = new QTabWidget(this);
  pcViewer->setObjectName("pcViewer");
  pcViewer->setTabPosition(QTabWidget::South);
  pcViewer->setStyleSheet("QTabBar::tab { min-width: 150px; height: 25px; }");
  static const char* const kNames[kTabCount] = {"tabDocument", "tabCube",   "tabData",
                                                "tabChart",    "tabScript", "tabDesign"};
  for (int tab = 0; tab < kTabCount; ++tab) {
    tabs[tab] = new QWidget(pcViewer);
    tabs[tab]->setObjectName(kNames[tab]);
    auto* layout = new QVBoxLayout(tabs[tab]);
    layout->setContentsMargins(0, 0, 0, 0);
    pcViewer->addTab(tabs[tab], QString::fromStdString(LangStr(kTabTexts[tab])));
    // Only the document tab shows until UpdateTabs has facts to decide on.
    pcViewer->setTabVisible(tab, tab == tabDocument);
  }
  pcViewer->setCurrentIndex(tabDocument);
  setWidget(pcViewer);
  // Connected after the tabs are added and the first is chosen, so building the window does not
  // run TabClicked.
  connect(pcViewer, &QTabWidget::currentChanged, this, [this](int index) { TabClicked(index); });
  connect(main_.MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
    if (active == this) FormActivate();
  });
  tmClose.setInterval(100);
  tmClose.setSingleShot(true);
  connect(&tmClose, &QTimer::timeout, this, [this] {
    tmClose.stop();
    // The state is asked when the timer fires, not when it was started, since it may have changed
    // in those 100 ms.
    if (CloseTimerCloses(FState)) close();
  });
}

TLiveViewerForm::~TLiveViewerForm() {
  FState = stClosed;
  // The preview form is a child widget, destroyed by the base class after this class's members are
  // gone; its last events must not reach the filter here.
  if (FPreviewForm) FPreviewForm->removeEventFilter(this);
}

TQuillory& TLiveViewerForm::CurrentReport() const {
  // The linked report counts only if the function is set and returns one; otherwise the window's
  // own report is current.
  TQuillory* linked = LinkedReport ? LinkedReport() : nullptr;
  return linked ? *linked : FReport;
}

void TLiveViewerForm::SetPreviewForm(TPreviewForm& form) {
  FPreviewForm = &form;
  form.setParent(tabs[tabDocument]);
  tabs[tabDocument]->layout()->addWidget(&form);
  // Its close button closes the whole window, later, once no run goes on.
  form.installEventFilter(this);
  setWindowTitle(form.windowTitle());
  connect(&form, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
  // Retouches made on the page become the designer's report, as one undo
  // state.
  form.OnRetouchLeft = [this](TPreviewDevice& device) {
    // A report that is not a TDesignReport has no design to update, so its retouches go no further
    // than the page.
    auto* design = dynamic_cast<TDesignReport*>(&FReport);
    if (!design || !device.LoadedReport) return;
    try {
      // The page's report is written into the new undo script, and the design is then restored
      // from that same script, so both hold the retouched state.
      TMemScript& state = design->NewUndoScript(LangStr(Msg::RetouchUndoState));
      device.LoadedReport->SaveToScript(state);
      design->RestoreScript(state);
      // The design now differs from its file: saved, or asked on closing.
      design->Design().Device().Modified = true;
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  };
}

// ----- Tabs

bool TLiveViewerForm::TabVisible(Tab tab) const { return pcViewer->isTabVisible(tab); }

TabFacts TLiveViewerForm::Facts() const {
  TabFacts facts;
  facts.hasDocument = FPreviewForm != nullptr;
  facts.rights = RightsNow();
  // Starts after the document tab, whose fact is set above. A view counts as available if it can
  // be built or already exists.
  for (int tab = tabCube; tab < kTabCount; ++tab)
    facts.viewAvailable[tab] = bool(ViewFactories()[tab]) || views_[tab];
  // Called last, so the owner can add facts or override those filled in here.
  if (ReadFacts) ReadFacts(facts);
  return facts;
}

void TLiveViewerForm::UpdateTabs() {
  const auto visible = VisibleTabs(Facts());
  // Hiding the current tab makes QTabWidget select another and signal it; switching_ keeps
  // TabClicked from treating that as the user's choice.
  switching_ = true;
  for (int tab = 0; tab < kTabCount; ++tab) pcViewer->setTabVisible(tab, visible[tab]);
  switching_ = false;
}

// Shows the window after a run. The tab shown before is not left through LeaveTab, so its view is
// not asked whether it agrees.
void TLiveViewerForm::ShowResult() {
  UpdateTabs();
  std::array<bool, kTabCount> visible{};
  for (int tab = 0; tab < kTabCount; ++tab) visible[tab] = TabVisible(Tab(tab));
  const Tab first = TabAfterRun(visible);
  switching_ = true;
  pcViewer->setCurrentIndex(first);
  switching_ = false;
  // Set before EnterTab, because DockViewPanel puts a new view's panel into the tab activeTab_
  // names.
  activeTab_ = first;
  EnterTab(first);
  ActivateViewers();
}

void TLiveViewerForm::TabClicked(int index) {
  if (switching_ || index < 0 || index == activeTab_) return;
  // The tab widget has changed already: a refusal puts the old tab back.
  const Tab wanted = Tab(index);
  // With the old tab back in front, LeaveTab runs while the widget and activeTab_ agree.
  const Tab left = activeTab_;
  switching_ = true;
  pcViewer->setCurrentIndex(left);
  switching_ = false;
  ActivateTab(wanted);
}

bool TLiveViewerForm::ActivateTab(Tab tab) {
  if (tab == activeTab_) {
    // Asking for the tab already shown enters it again without leaving it, which lets
    // DesignElement pass a new target to an open designer.
    EnterTab(tab);
    return true;
  }
  // Visibility is tested first, so a view is not asked to leave for a tab that cannot be shown.
  if (!TabVisible(tab) || !LeaveTab(activeTab_)) return false;
  switching_ = true;
  pcViewer->setCurrentIndex(tab);
  switching_ = false;
  activeTab_ = tab;
  EnterTab(tab);
  return true;
}

void TLiveViewerForm::EnterTab(Tab tab) {
  if (tab == tabDocument) {
    // A report with a builder may have changed its pages in another view.
    if (FPreviewForm && !FRebuildPending && Facts().hasBuilder) FPreviewForm->Restart();
    // RebuildIfPending restarts the preview itself and comes here with the flag still set, so
    // neither step is repeated. The flag is cleared at the end of this method.
    if (FPreviewForm && !FRebuildPending) FPreviewForm->RefreshDisplay();
  } else {
    try {
      // A view is built and docked on first entry and kept until FreeViewers. Without a factory
      // the tab stays empty.
      if (!views_[tab]) {
        const TViewerViewFactory& make = ViewFactories()[tab];
        if (make) views_[tab] = make(*this);
        if (views_[tab]) DockViewPanel(views_[tab]->Panel());
      }
      if (views_[tab]) views_[tab]->Enter();
    } catch (const std::exception& e) {
      // A view that cannot show: back to the document, the error said.
      UnRaiseError(e);
      // Set directly rather than through ActivateTab, which would ask the view that has just
      // failed to leave.
      if (TabVisible(tabDocument)) {
        switching_ = true;
        pcViewer->setCurrentIndex(tabDocument);
        switching_ = false;
        activeTab_ = tabDocument;
      }
    }
  }
  FRebuildPending = false;
  FormActivate();
}

// Returns false when the tab must stay: its view refused, or it threw, in which case the error has
// been reported.
bool TLiveViewerForm::LeaveTab(Tab tab) {
  if (tab == tabDocument) {
    if (FPreviewForm) FPreviewForm->CloseRetouchMode(true);
    QApplication::processEvents();
    return true;
  }
  if (tab == tabChart) IntegrateChart();
  if (!views_[tab]) return true;
  try {
    if (!views_[tab]->Leave()) return false;
    // Leave has returned by now, which matters because a rebuild destroys the script view. It also
    // enters a tab of its own through ShowResult before ActivateTab goes on to the one wanted.
    if (tab == tabScript) RebuildIfPending();
    return true;
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return false;
  }
}

void TLiveViewerForm::DockViewPanel(QWidget* panel) {
  if (!panel || panel->parentWidget() == tabs[activeTab_]) return;
  panel->hide();
  panel->setParent(tabs[activeTab_]);
  tabs[activeTab_]->layout()->addWidget(panel);
  if (auto* frame = qobject_cast<QFrame*>(panel))
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Qt hides a widget when its parent changes, so it must be shown again explicitly.
  panel->show();
}

void TLiveViewerForm::DesignElement(TReportElement* element) {
  // The target is set only while the tab is being entered, so a later visit to the designer does
  // not pick up an old element.
  FDesignTarget = element;
  ActivateTab(tabDesign);
  FDesignTarget = nullptr;
}

QWidget* TLiveViewerForm::ActiveToolBar() const {
  if (activeTab_ == tabDocument) return FPreviewForm ? FPreviewForm->ToolBar : nullptr;
  return views_[activeTab_] ? views_[activeTab_]->ToolBar() : nullptr;
}

void TLiveViewerForm::IntegrateChart() {
  const TabFacts facts = Facts();
  // The chart is integrated only if bit 4 of the rights is set: 31 & 4 is 4 and passes, 27 & 4 is
  // 0 and does not.
  if (facts.hasDocument && (facts.rights & 4) && views_[tabChart]) views_[tabChart]->Integrate();
}

void TLiveViewerForm::RebuildIfPending() {
  if (!FRebuildPending) return;
  // The views go before the preview restarts, so none outlives the pages it was built on;
  // ShowResult then builds the one it enters.
  FreeViewers();
  if (FPreviewForm) FPreviewForm->Restart();
  ShowResult();
}

// ----- Views ready or busy

void TLiveViewerForm::ActivateViewers() {
  // Set first, since FormActivate docks the toolbar and fills the status bar only in the ready
  // state.
  FState = stReady;
  if (FPreviewForm) FPreviewForm->ActivateViewer();
  for (Tab tab : {tabData, tabCube})
    if (views_[tab]) views_[tab]->SetReady(true);
  FormActivate();
}

void TLiveViewerForm::DeactivateViewers() {
  // With this state, the FormActivate below updates the active view and the menus but leaves the
  // toolbar and status bar alone.
  FState = stRunning;
  if (FPreviewForm) FPreviewForm->DeactivateViewer();
  for (Tab tab : {tabData, tabCube})
    if (views_[tab]) views_[tab]->SetReady(false);
  FormActivate();
}

void TLiveViewerForm::FreeViewers() {
  for (Tab tab : {tabCube, tabData, tabChart, tabScript, tabDesign}) views_[tab].reset();
}

// The qualified name is needed: the member hides the free function of the same name.
int TLiveViewerForm::ActiveViewKind() const { return docwin::ActiveViewKind(FState, activeTab_); }

void TLiveViewerForm::FormActivate() {
  // Another active child window keeps its hold on the main window. When none is active, this one
  // goes ahead.
  if (main_.MdiArea()->activeSubWindow() != this && main_.MdiArea()->activeSubWindow()) return;
  QWidget* view = activeTab_ == tabDocument ? static_cast<QWidget*>(FPreviewForm.data())
                  : views_[activeTab_]      ? views_[activeTab_]->Panel()
                                            : nullptr;
  main_.SetActiveView(ActiveViewKind(), view);
  // The menus follow the tab shown.
  if (main_.FStarted) main_.UpdateMenus(true);
  // Ready: the tab's toolbar is docked in the main window, the report and its
  // database in the status bar.
  if (FState == stReady) {
    const TQuillory& report = CurrentReport();
    const std::string database = report.GetDesignDatabaseName();
    main_.ShowToolBar(
        ActiveToolBar(), report.ReportName(),
        database.empty() ? std::vector<std::string>{} : std::vector<std::string>{database});
  }
}

// Starting a running timer restarts it, so several requests in a row end in one close.
void TLiveViewerForm::CloseLater() { tmClose.start(); }

// ----- Closing

bool TLiveViewerForm::FormCloseQuery() {
  if (!AsksOnClose(FState)) return true;
  FState = stCloseQuery;
  IntegrateChart();
  bool yes = true;
  // The first refusal ends the questions: later views are not asked, and neither is
  // QuerySaveModified, which comes last.
  for (Tab tab : {tabChart, tabData, tabScript, tabDesign})
    if (yes && views_[tab]) yes = views_[tab]->CloseQuery();
  if (yes && QuerySaveModified) yes = QuerySaveModified();
  if (!yes) {
    // A refusal makes the window usable again. On agreement the state stays stCloseQuery until
    // FormClose moves it on.
    FState = stReady;
    if (views_[tabDesign]) views_[tabDesign]->CloseRefused();
  }
  return yes;
}

void TLiveViewerForm::FormClose() {
  LogInfo("Close Report: " + FReport.ReportName());
  // Closing work is done once. The states are compared by order, so stClosing and stClosed must
  // stay the highest.
  if (FState >= stClosing) return;
  FState = stClosing;
  // A report window of a command-line run takes the program with it.
  if (main_.CommandLineRun() && Process().Env) Process().Env->UserRights = 0;
  // Only a report with a name and not held in memory can be opened again from the recent files.
  if (!FReport.ReportName().empty() && !FReport.HeldInMemory)
    main_.AddRecentFile(FReport.QualifiedReportName());
  FreeViewers();
  // The filter lets this close through because FState is already stClosing; before that it would
  // turn it into a request to close the whole window.
  if (FPreviewForm) FPreviewForm->close();
  // Once this window is gone, the main window without any is reset; not
  // when it goes with the main window, whose destruction has begun.
  QPointer<TMainForm> main = &main_;
  // Kept as a bare address for comparison only: when the signal comes the object is nearly gone,
  // yet it may still be in the list. The context object drops the connection when the main window
  // goes first.
  QObject* self = this;
  connect(this, &QObject::destroyed, main_.AliveContext(), [main, self] {
    if (!main) return;
    for (QMdiSubWindow* child : main->MdiArea()->subWindowList())
      if (child != self) return;
    main->ResetToNoDocument();
  });
  if (OnClosed) OnClosed();
}

void TLiveViewerForm::closeEvent(QCloseEvent* event) {
  // A view's loop that runs the events is on the stack below this close:
  // the window closes again once it has returned.
  if (FState < stClosing) {
    // The callback runs later, when the window may no longer exist, so it holds a guarded pointer.
    QPointer<TLiveViewerForm> self = this;
    for (const auto& view : views_)
      if (view && view->DeferClose([self] {
            if (!self) return;
            self->closeDeferred_ = false;
            // Moved out and cleared before the close, so the action runs at most once, and not at
            // all if the close is refused.
            const std::function<void()> then = std::move(self->AfterDeferredClose);
            self->AfterDeferredClose = nullptr;
            if (self->close() && then) then();
          })) {
        closeDeferred_ = true;
        event->ignore();
        return;
      }
  }
  if (FState < stClosing && !FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  QMdiSubWindow::closeEvent(event);
}

bool TLiveViewerForm::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the preview form's own destruction sends events here,
  // and reading the guarded pointer then casts a half-destroyed object.
  if (event->type() == QEvent::Close && watched == FPreviewForm && FState < stClosing) {
    event->ignore();
    CloseLater();
    return true;
  }
  return QMdiSubWindow::eventFilter(watched, event);
}

// ----- The wheel

void TLiveViewerForm::wheelEvent(QWheelEvent* event) {
  // A negative angle is a turn towards the user: -120 scrolls down, 120 up.
  ForwardWheel(event->angleDelta().y() < 0);
  event->accept();
}

void TLiveViewerForm::ForwardWheel(bool down) {
  QWidget* focus = QApplication::focusWidget();
  // With no focused widget both casts give null, and no list counts as focused.
  const bool listFocused =
      qobject_cast<QComboBox*>(focus) || qobject_cast<QAbstractItemView*>(focus);
  if (!WheelForwarded(activeTab_, down, listFocused)) return;
  if (activeTab_ == tabDocument) {
    if (FPreviewForm) FPreviewForm->Scroll(down);
  } else if (views_[activeTab_]) {
    views_[activeTab_]->Wheel(down);
  }
}

}  // namespace qy
