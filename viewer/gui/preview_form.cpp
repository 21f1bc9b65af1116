/*
 * Builds and runs the preview window: a tool bar, a retouch bar and two panes that show the same
 * page of a PreviewSource, which holds the page, the scale and the modes. Mouse, keyboard and tool
 * bar events change the source or the scroll bars, and most of these paths end in RefreshDisplay,
 * which recomputes the tool bar and repaints both boxes. Pane 2 is the main pane; pane 1 appears
 * in a split. Sizes flow from page and scale through UpdatePaintBoxBounds to the bars, and
 * OnScrolled turns bar positions into box positions. The flags handlersAttached_, toolbarEnabled_
 * and busy_ keep events out while a change is under way.
 */
#include "viewer/gui/preview_form.h"

#include <cairo.h>

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <utility>

#include "lib/gui/repeat_button.h"
#include "lib/gui/suite_icons.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "viewer/area_set.h"
#include "viewer/gui/preview_entry_keys.h"
#include "viewer/gui/retouch_form.h"
#include "viewer/retouch_panel.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function and cannot be
// used inside one. Running it again does no harm, so both the constructor and SuiteCursor call it.
static void InitPreviewCursorResources() { Q_INIT_RESOURCE(preview_cursors); }

namespace qy {

using namespace preview;

namespace {

constexpr int kBoxMargin = 16;  // the page sits this far from the box's edges
constexpr int kHorzStep = kHorzScrollStep, kVertStep = kVertScrollStep;

}  // namespace

// ----- Paint box and pane

TPagePaintBox::TPagePaintBox(TPreviewForm& form, int pane, QWidget* parent)
    : QWidget(parent), form_(form), pane_(pane) {
  setObjectName(pane == 1 ? "pbClient1" : "pbClient2");
  // Without tracking, Qt sends moves only while a button is held, and Hover would never learn what
  // the pointer is over.
  setMouseTracking(true);
  // Tells Qt not to clear the background before a paint. PaintBox keeps its side of this by
  // filling the box's full rectangle first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The box does no work of its own: it hands each event to the form with its pane number, so both
// panes share one set of rules and one state.
void TPagePaintBox::paintEvent(QPaintEvent*) { form_.PaintBox(pane_, *this); }
void TPagePaintBox::mousePressEvent(QMouseEvent* e) { form_.PanePressed(pane_, e); }
void TPagePaintBox::mouseMoveEvent(QMouseEvent* e) { form_.PaneMoved(pane_, e); }
void TPagePaintBox::mouseReleaseEvent(QMouseEvent* e) { form_.PaneReleased(pane_, e); }

TPreviewPane::TPreviewPane(TPreviewForm& form, int pane, QWidget* parent)
    : QWidget(parent), form_(form), pane_(pane) {
  setObjectName(pane == 1 ? "pnClient1" : "pnClient2");
  setAutoFillBackground(true);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  setPalette(grey);
  // The box is sized to the whole scaled page plus margins, usually larger than the pane. The pane
  // clips it, and scrolling moves the box inside the pane.
  box = new TPagePaintBox(form, pane, this);
  horz = new TQyScrollBar(Qt::Horizontal, this);
  vert = new TQyScrollBar(Qt::Vertical, this);
  horz->setObjectName(pane == 1 ? "scHorz1" : "scHorz2");
  vert->setObjectName(pane == 1 ? "scVert1" : "scVert2");
  horz->SetSmallChange(kHorzStep);
  vert->SetSmallChange(kVertStep);
  btPrev = new QToolButton(this);
  btNext = new QToolButton(this);
  btPrev->setObjectName(pane == 1 ? "btPrevInScrollbar1" : "btPrevInScrollbar2");
  btNext->setObjectName(pane == 1 ? "btNextInScrollbar1" : "btNextInScrollbar2");
  btPrev->setArrowType(Qt::UpArrow);
  btNext->setArrowType(Qt::DownArrow);
  SetTextNumber(btPrev, Msg::PreviewPageUpOrPrevious);
  SetTextNumber(btNext, Msg::PreviewPageDownOrNext);
}

// Places the buttons, bars and visible area for the pane's present size. It relies on the show
// flags that SplitWindow sets, so these must be right before it is called.
void TPreviewPane::Arrange() {
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  layout_ = LayoutPane(width(), height(), bar, showPrevious, showNext,
                       showVertical && vert->Rules().Visible(),
                       showHorizontal && horz->Rules().Visible());
  // The bars count in units that change with their ranges: positions are
  // carried over in pixels. A range change shows a bar again, so the
  // ranges go first and the parts are shown or hidden last.
  const int h = horz->Position(), v = vert->Position();
  horz->SetVisibleRange(layout_.visibleWidth);
  vert->SetVisibleRange(layout_.visibleHeight);
  horz->SetPosition(h);
  vert->SetPosition(v);
  // A part whose rectangle came out empty is hidden even when it is wanted, and a part that is not
  // wanted keeps its old geometry.
  auto place = [](QWidget* w, const Rect& r, bool shown) {
    w->setVisible(shown && r.w > 0 && r.h > 0);
    if (shown) w->setGeometry(r.x, r.y, r.w, r.h);
  };
  place(btPrev, layout_.previousButton, showPrevious);
  place(btNext, layout_.nextButton, showNext);
  // Visibility is asked of the bar again here, after the new ranges have been set, and not taken
  // over from the question put to LayoutPane above.
  place(vert, layout_.verticalBar, showVertical && vert->Rules().Visible());
  place(horz, layout_.horizontalBar, showHorizontal && horz->Rules().Visible());
}

void TPreviewPane::resizeEvent(QResizeEvent*) {
  // SplitWindow and UpdatePaintBoxBounds clear this flag while they rearrange the panes. Resize
  // events that arrive meanwhile are dropped, as those methods do the same work themselves at
  // their end.
  if (!form_.handlersAttached_) return;
  form_.UpdatePaintBoxBounds(false);
  form_.UpdateZoomMenu(true);
  // Pane 1 resized (the splitter, or the window): pane 2 continues below it.
  if (pane_ == 1) form_.SplitterMoved();
}

void TPreviewPane::mousePressEvent(QMouseEvent*) {
  // The grey background: the balloon tip goes (there is none to close yet).
}

// ----- Form

TPreviewForm::TPreviewForm(PreviewSource& source, std::uint8_t rights, QWidget* parent)
    : QWidget(parent), source_(&source), rights_(rights) {
  InitPreviewCursorResources();
  setObjectName("PreviewForm");
  SetTextNumber(this, Msg::PreviewCaption);
  // Closing just hides the window. The object, its source and its callbacks stay usable until the
  // owner deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);

  pnPreviewContainer = new QWidget(this);
  pnPreviewContainer->setObjectName("pnPreviewContainer");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(pnPreviewContainer);
  auto* column = new QVBoxLayout(pnPreviewContainer);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  ToolBar = new QToolBar(pnPreviewContainer);
  ToolBar->setObjectName("ToolBar");
  ToolBar->setIconSize(QSize(22, 22));
  column->addWidget(ToolBar);
  BuildToolbar();

  pnBlockArea = new QLabel(pnPreviewContainer);
  pnBlockArea->setObjectName("pnBlockArea");
  pnBlockArea->setAutoFillBackground(true);
  pnBlockArea->setBackgroundRole(QPalette::Highlight);
  pnBlockArea->setForegroundRole(QPalette::HighlightedText);
  pnBlockArea->hide();
  column->addWidget(pnBlockArea);

  pnReportViewer = new QWidget(pnPreviewContainer);
  pnReportViewer->setObjectName("pnReportViewer");
  column->addWidget(pnReportViewer, 1);
  auto* row = new QHBoxLayout(pnReportViewer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  pnRetouchBarContainer = new QWidget(pnReportViewer);
  pnRetouchBarContainer->setObjectName("pnRetouchBarContainer");
  pnRetouchBarContainer->setFixedWidth(257);
  pnRetouchBarContainer->hide();
  row->addWidget(pnRetouchBarContainer);
  pnClientContainer = new QWidget(pnReportViewer);
  pnClientContainer->setObjectName("pnClientContainer");
  row->addWidget(pnClientContainer, 1);
  auto* inner = new QVBoxLayout(pnClientContainer);
  inner->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(pnClientContainer);
  Splitter->setObjectName("Splitter");
  // Stops the user from dragging a pane down to nothing, which would leave a split that shows one
  // pane.
  Splitter->setChildrenCollapsible(false);
  inner->addWidget(Splitter);
  pnClient1 = new TPreviewPane(*this, 1, Splitter);
  pnClient2 = new TPreviewPane(*this, 2, Splitter);
  Splitter->addWidget(pnClient1);
  Splitter->addWidget(pnClient2);
  // The unsplit view is pane 2 alone. This is why the keyboard, Scroll and the hand tool work on
  // the bars of pane 2.
  pnClient1->hide();
  connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });

  for (TPreviewPane* pane : {pnClient1, pnClient2}) {
    const int n = pane == pnClient1 ? 1 : 2;
    connect(pane->horz, &QScrollBar::valueChanged, this, [this, n] { OnScrolled(n); });
    connect(pane->vert, &QScrollBar::valueChanged, this, [this, n] { OnScrolled(n); });
  }
  connect(pnClient1->btPrev, &QToolButton::clicked, this,
          [this] { ColumnButtonClicked(ColumnButton::Prev1); });
  connect(pnClient2->btPrev, &QToolButton::clicked, this,
          [this] { ColumnButtonClicked(ColumnButton::Prev2); });
  connect(pnClient1->btNext, &QToolButton::clicked, this,
          [this] { ColumnButtonClicked(ColumnButton::Next1); });
  connect(pnClient2->btNext, &QToolButton::clicked, this,
          [this] { ColumnButtonClicked(ColumnButton::Next2); });
  // Matches the unsplit start; SplitWindow turns on the parts pane 1 needs for each direction.
  pnClient1->showPrevious = pnClient1->showNext = pnClient1->showVertical =
      pnClient1->showHorizontal = false;

  // One table sets interval and kind for the timers. Starting a single-shot timer that is already
  // running begins its wait anew, which the page entry and the inspection search use to act after
  // the last event of a burst.
  const struct {
    QTimer* timer;
    int interval;
    bool once;
  } timers[] = {{&tmStart, 100, true},
                {&tmPageEntry, kPageEntryDelayMs, true},
                {&tmEditAreaDisplay, 100, false},
                {&tmInspectionAreaSearch, 300, true},
                {&tmInternetLink, 5000, true},
                {&tmReportLink, 100, true},
                {&tmResize, 10, true}};
  for (const auto& t : timers) {
    t.timer->setInterval(t.interval);
    t.timer->setSingleShot(t.once);
  }
  connect(&tmStart, &QTimer::timeout, this, [this] { StartTimer(); });
  connect(&tmPageEntry, &QTimer::timeout, this, [this] { PageEntryTimer(); });
  connect(&tmInternetLink, &QTimer::timeout, this, [this] { RefreshDisplay(); });
  connect(&tmResize, &QTimer::timeout, this, [this] { EndGripDrag(); });
  connect(&tmInspectionAreaSearch, &QTimer::timeout, this, [this] { InspectionSearch(); });
  connect(&tmEditAreaDisplay, &QTimer::timeout, this, [this] {
    pnClient1->box->update();
    pnClient2->box->update();
  });
  resize(800, 600);
  UpdateCursor();
}

TPreviewForm::~TPreviewForm() = default;

// The action that the tool bar makes for the button is kept in a property of the button, stored as
// a QObject pointer. SetButtonVisible reads it back, so a button must be made here to be shown or
// hidden there.
QToolButton* TPreviewForm::AddButton(const char* name, int textNumber, const char* icon) {
  auto* button = new QToolButton(ToolBar);
  button->setObjectName(name);
  button->setFixedSize(29, 28);
  button->setAutoRaise(true);
  SetToolIcon(*button, icon);
  SetTextNumber(button, textNumber);
  // A widget in a tool bar shows and hides through its action.
  button->setProperty("toolBarAction",
                      QVariant::fromValue(static_cast<QObject*>(ToolBar->addWidget(button))));
  return button;
}

void TPreviewForm::SetButtonVisible(QToolButton* button, bool visible) {
  // The cast gives null for a button without the property, and such a button is left as it is.
  if (auto* action = qobject_cast<QAction*>(button->property("toolBarAction").value<QObject*>()))
    action->setVisible(visible);
}

void TPreviewForm::FitMenuButton(QToolButton* button) {
  // A button with a menu arrow gets 13 pixels more, 42 instead of 29. Call this again after the
  // popup mode changes, because AddButton fixed the size.
  button->setFixedWidth(button->popupMode() == QToolButton::MenuButtonPopup ? 29 + 13 : 29);
}

// The order of the calls is the order on the bar from left to right. The buttons must exist before
// BuildZoomMenu, which attaches its menu to btZoom, and before the connections at the end.
void TPreviewForm::BuildToolbar() {
  btFirst = AddButton("btFirst", Msg::PreviewFirstPageHint, "first");
  btPrevious = AddButton("btPrevious", Msg::PreviewPreviousPageHint, "previous");
  ePageNumber = new QLineEdit(ToolBar);
  ePageNumber->setObjectName("ePageNumber");
  ePageNumber->setFixedWidth(56);
  // Lets through digits with an optional leading minus, and also an empty text or a lone minus
  // while typing. Whether the text names a page is settled later by PageEntryTarget.
  ePageNumber->setValidator(
      new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), ePageNumber));
  SetTextNumber(ePageNumber, Msg::PreviewPageEntryHint);
  // The form sees the entry's keys before the entry does, so page and scroll keys work while the
  // entry has the focus.
  ePageNumber->installEventFilter(this);
  ToolBar->addWidget(ePageNumber);
  btNext = AddButton("btNext", Msg::PreviewNextPageHint, "next");
  btLast = AddButton("btLast", Msg::PreviewLastPageHint, "last");
  ToolBar->addSeparator();
  btSearch = AddButton("btSearch", Msg::PreviewSearchHint, "search");
  btSearchNext = AddButton("btSearchNext", Msg::PreviewSearchNextHint, "search-next");
  btLanguage = AddButton("btLanguage", Msg::PreviewLanguageHint, "language");
  btZoom = AddButton("btZoom", Msg::PreviewZoomHint, "zoom");
  btHand = AddButton("btHand", Msg::PreviewHandHint, "hand");
  btVSplit = AddButton("btVSplit", Msg::PreviewVSplitHint, "split-vertical");
  btHSplit = AddButton("btHSplit", Msg::PreviewHSplitHint, "split-horizontal");
  ToolBar->addSeparator();
  btPrint = AddButton("btPrint", Msg::PreviewPrintHint, "print");
  btSend = AddButton("btSend", Msg::PreviewSendHint, "send");
  btPrintToFile = AddButton("btPrintToFile", Msg::PreviewPrintToFileHint, "print-to-file");
  btSaveData = AddButton("btSaveData", Msg::PreviewSaveDataHint, "save-data");
  ToolBar->addSeparator();
  btInspection = AddButton("btInspection", Msg::PreviewInspectionHint, "inspection");
  btRetouch = AddButton("btRetouch", Msg::PreviewRetouchHint, "retouch");
  btQuery = AddButton("btQuery", Msg::PreviewQueryHint, "query");
  btWizard = AddButton("btWizard", Msg::PreviewWizardHint, "wizard");
  btSave = AddButton("btSave", Msg::PreviewSaveHint, "save");
  btWhatIsThis = AddButton("btWhatIsThis", Msg::PreviewWhatIsThisHint, "whats-this");
  btClose = AddButton("btClose", Msg::PreviewCloseHint, "close");
  // Qt changes the check state before it sends clicked, so the handlers of these buttons read
  // isChecked() as the state the user has just asked for.
  for (QToolButton* toggle : {btHand, btVSplit, btHSplit, btInspection, btRetouch, btSearch})
    toggle->setCheckable(true);
  // Search, language, printing and export come with their own windows.
  for (QToolButton* later : {btSearch, btSearchNext, btLanguage, btPrint, btSend, btPrintToFile,
                             btSaveData, btQuery, btWizard, btSave, btWhatIsThis})
    SetButtonVisible(later, false);
  BuildZoomMenu();
  BuildCommands();

  connect(btFirst, &QToolButton::clicked, this, [this] { Navigate(NavCommand::First); });
  connect(btPrevious, &QToolButton::clicked, this, [this] { Navigate(NavCommand::Previous); });
  connect(btNext, &QToolButton::clicked, this, [this] { Navigate(NavCommand::Next); });
  connect(btLast, &QToolButton::clicked, this, [this] { Navigate(NavCommand::Last); });
  // textEdited comes from the user's typing and not from setText, so the number written by
  // RefreshDisplay does not start a jump. Each keystroke restarts the delay: typing 1 and then 2
  // quickly leads to page 12 without a stop at page 1.
  connect(ePageNumber, &QLineEdit::textEdited, this, [this] {
    pnBlockArea->hide();
    tmPageEntry.start();
  });
  // A click on the button itself goes to the normal size; the arrow beside it opens the menu.
  connect(btZoom, &QToolButton::clicked, this, [this] { ZoomItemClicked(popZoom_Normal); });
  connect(btHand, &QToolButton::clicked, this, [this] { HandClicked(); });
  connect(btVSplit, &QToolButton::clicked, this, [this] { SplitButtonClicked(true); });
  connect(btHSplit, &QToolButton::clicked, this, [this] { SplitButtonClicked(false); });
  connect(btInspection, &QToolButton::clicked, this, [this] { InspectionClicked(); });
  connect(btRetouch, &QToolButton::clicked, this, [this] { RetouchClicked(true); });
  connect(btClose, &QToolButton::clicked, this, [this] { close(); });
}

// Each item carries its percent or a fit tag as data. ZoomItemClicked passes that number to the
// zoom rules, so the menu texts can change freely.
void TPreviewForm::BuildZoomMenu() {
  popZoom = new QMenu(this);
  popZoom->setObjectName("popZoom");
  auto* group = new QActionGroup(popZoom);
  for (int percent : TZoomMenuRules::kPercents) {
    QAction* item = popZoom->addAction(QString("%1 %").arg(percent));
    item->setObjectName(QString("popZoom_%1").arg(percent));
    item->setData(percent);
    item->setCheckable(true);
    group->addAction(item);
  }
  popZoom->addSeparator();
  // The names serve as texts just until UpdateZoomMenu writes the translated captions with their
  // percentages.
  const struct {
    QAction** item;
    const char* name;
    int tag, text;
  } fits[] = {
      {&popZoom_Normal, "popZoom_Normal", TZoomMenuRules::kNormal, Msg::ZoomNormal},
      {&popZoom_FitWidth, "popZoom_FitWidth", TZoomMenuRules::kFitWidth, Msg::ZoomFitWidth},
      {&popZoom_FitToPage, "popZoom_FitToPage", TZoomMenuRules::kFitPage, Msg::ZoomFitPage}};
  for (const auto& f : fits) {
    *f.item = popZoom->addAction(f.name);
    (*f.item)->setObjectName(f.name);
    (*f.item)->setData(f.tag);
    (*f.item)->setCheckable(true);
    group->addAction(*f.item);
  }
  // The group allows no item to be checked at all. That state is needed when the scale matches no
  // item, as after a zoom by mouse click.
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  ShowZoomChecks();
  btZoom->setMenu(popZoom);
  btZoom->setPopupMode(QToolButton::MenuButtonPopup);
  FitMenuButton(btZoom);
  connect(popZoom, &QMenu::triggered, this, [this](QAction* item) { ZoomItemClicked(item); });
}

// Brings the check marks in line with the zoom rules, which hold the real choice. setChecked does
// not send the menu's triggered signal, so this cannot start another zoom.
void TPreviewForm::ShowZoomChecks() {
  for (QAction* item : popZoom->actions())
    if (item->isCheckable()) item->setChecked(item->data().toInt() == zoomMenu_.Checked());
}

// Gives the tag of the first checked item, or -1 when none is checked.
int TPreviewForm::CheckedZoomTag() const {
  for (QAction* item : popZoom->actions())
    if (item->isChecked()) return item->data().toInt();
  return -1;
}

QCursor TPreviewForm::SuiteCursor(int number) {
  // The table is filled on the first call, not at program start, because pixmaps and cursors need
  // a running QGuiApplication.
  static std::array<QCursor, kSuiteCursorCount> table = [] {
    // Other windows take the suite's cursors before any preview is made.
    InitPreviewCursorResources();
    std::array<QCursor, kSuiteCursorCount> cursors;
    for (int i = 1; i <= kSuiteCursorCount; ++i) {
      const QPixmap pixmap(QString(":/viewer/cursors/%1.png").arg(CursorResourceName(i)));
      // A picture that cannot be loaded is replaced by the arrow, so each slot holds a usable
      // cursor. The hot spot of the loaded ones is at pixel 15, 15.
      cursors[std::size_t(i - 1)] =
          pixmap.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pixmap, 15, 15);
    }
    return cursors;
  }();
  // The numbers with a system cursor are answered first and do not come from the table.
  switch (number) {
    case kCurDefault: return QCursor(Qt::ArrowCursor);
    case kCurNoDrop: return QCursor(Qt::ForbiddenCursor);
    case kCurHandPoint: return QCursor(Qt::PointingHandCursor);
    case kCurHourGlass: return QCursor(Qt::WaitCursor);
    default: break;
  }
  // Suite numbers count from 1 and the table from 0: number 1 reads slot 0. A number outside the
  // range gives the arrow instead of reading past the table.
  return number >= 1 && number <= kSuiteCursorCount ? table[std::size_t(number - 1)]
                                                    : QCursor(Qt::ArrowCursor);
}

// ----- Showing pages

void TPreviewForm::SetSource(PreviewSource& source) {
  if (retouchPanel_ && &source != source_) {
    // The panel belongs to the device shown until now: it goes first, while
    // that device still lives.
    retouchMode_ = false;
    btRetouch->setChecked(false);
    // source_ still points to the old source here, so it is the old one that is told retouching
    // has ended.
    source_->SetModes(false, inspectionMode_);
    pnRetouchBarContainer->hide();
    delete retouchPanel_;
    retouchPanel_ = nullptr;
    // Qt does not put a second layout on a widget that has one. Removing it lets RetouchClicked
    // dock a new panel for the next device.
    delete pnRetouchBarContainer->layout();
  }
  source_ = &source;
  // The new source could return a page at the same address, with the same number and scale, and
  // the old picture would then pass for the new page. Clearing the key forces PageImage to draw
  // again.
  imagePage_ = nullptr;
  imagePageNumber_ = -1;
  if (source.PageShown() > 0) RefreshDisplay();
}

void TPreviewForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Set-up runs for the first showing. A window shown again while its start is pending, its tool
  // bar is live or a page is up keeps its state.
  if (tmStart.isActive() || toolbarEnabled_ || source_->PageShown() > 0) return;
  // The rights are a bit set: 4 allows inspection and 2 allows retouching. A value of 6 shows both
  // buttons, a value of 2 just the retouch button.
  SetButtonVisible(btInspection, (rights_ & 4) != 0);
  SetButtonVisible(btRetouch, (rights_ & 2) != 0);
  ShowCommandButtons();
  TranslateForm(this);
  // A text without a hint is a caption: the button shows only its picture,
  // the caption is its tooltip.
  for (QToolButton* button : ToolBar->findChildren<QToolButton*>())
    if (button->toolTip().isEmpty()) button->setToolTip(button->text());
  UpdateZoomMenu(false);
  DisableToolbar();
  // The first page is made from the timer and not here, so the window can appear before that work
  // begins.
  tmStart.start();
}

// Both branches lead to the start timer: a hidden window gets there through showEvent, a visible
// one directly. A pending start or a page already shown makes the call do nothing.
void TPreviewForm::StartDisplay() {
  if (!isVisible()) {
    show();
    return;
  }
  if (tmStart.isActive() || source_->PageShown() > 0) return;
  DisableToolbar();
  tmStart.start();
}

// The page comes first, as the bounds and the fit percentages are computed from it. ResetWindow
// then leaves the window unsplit and scrolled to the top, with resize handling switched on by
// SplitWindow.
void TPreviewForm::StartTimer() {
  PrepareDisplay(1);
  InitToolbar();
  UpdateCursor();
  ResetWindow();
}

void TPreviewForm::PrepareDisplay(std::int32_t page) {
  setWindowTitle(QString::fromStdString(source_->Title()));
  // A negative page number leaves the source on its current page and just refreshes the window
  // around it.
  if (page >= 0) source_->ShowPage(page);
  UpdatePaintBoxBounds(true);
  RefreshDisplay();
}

// Besides greying the buttons this clears toolbarEnabled_, which makes PanePressed and PaneMoved
// ignore the mouse until RefreshDisplay has a page to show.
void TPreviewForm::DisableToolbar() {
  pnBlockArea->hide();
  toolbarEnabled_ = false;
  for (QObject* child : ToolBar->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->setEnabled(false);
}

void TPreviewForm::InitToolbar() {
  btRetouch->setChecked(false);
  retouchMode_ = false;
}

// Brings the window in line with the source. Without a shown page it returns at once, so a tool
// bar that was disabled stays so. Otherwise each widget is enabled first and the rules then
// disable some again; buttons that no rule mentions stay enabled.
void TPreviewForm::RefreshDisplay() {
  if (source_->PageShown() <= 0) return;
  pnBlockArea->hide();
  for (QObject* child : ToolBar->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->setEnabled(true);
  toolbarEnabled_ = true;
  UpdatePaintBoxBounds(false);
  ToolbarInput in;
  in.page = source_->PageShown();
  in.canPrevious = source_->CanPrintPreviousPage();
  in.canNext = source_->CanPrintNextPage();
  in.split = split_ != SplitMode::None;
  in.searchActive = btSearch->isChecked();
  in.retouchMode = retouchMode_;
  // The result is kept because PageEntryKey and ColumnButtonAction also decide by it. A key can
  // then do no more than the matching button.
  toolbar_ = ComputeToolbar(in);
  btFirst->setEnabled(toolbar_.first);
  btPrevious->setEnabled(toolbar_.previous);
  btNext->setEnabled(toolbar_.next);
  btLast->setEnabled(toolbar_.last);
  ePageNumber->setEnabled(toolbar_.pageEntry);
  {
    const QSignalBlocker quiet(ePageNumber);
    ePageNumber->setText(QString::number(in.page));
  }
  btSearchNext->setEnabled(toolbar_.searchNext);
  btHand->setEnabled(toolbar_.hand);
  btWhatIsThis->setEnabled(toolbar_.whatIsThis);
  btRetouch->setEnabled(source_->RetouchLevel() != 0);
  busy_ = false;
  pnClient1->box->update();
  pnClient2->box->update();
  // The focus goes to the entry so that eventFilter receives the paging and scrolling keys. In
  // retouch mode the focus is left where it is.
  if (!retouchMode_ && ePageNumber->isEnabled() && isVisible()) ePageNumber->setFocus();
  UpdateCursor();
  RefreshLanguages();
  UpdateHyperlinkList(puPreviousReports, 0);
  UpdateHyperlinkList(puFirstPagePreviousReports, 1);
  if (OnRefreshed) OnRefreshed();
}

void TPreviewForm::ResetWindow() {
  UpdateZoomMenu(false);
  // Clearing the check marks does not send clicked, so SplitButtonClicked does not run and the
  // split has to be undone by the direct call below.
  btVSplit->setChecked(false);
  btHSplit->setChecked(false);
  SplitWindow(SplitMode::None);
  for (TPreviewPane* pane : {pnClient1, pnClient2}) {
    pane->horz->SetPosition(0);
    pane->vert->SetPosition(0);
  }
  UpdatePaintBoxBounds(true);
}

void TPreviewForm::Restart() {
  // The page number is read before the buffer is cleared. Pages 1 to 10 are shown again after the
  // new run and others fall back to page 1: from page 7 it returns to 7, from page 12 to 1.
  const std::int32_t page = source_->PageShown();
  source_->ClearBuffer();
  ShowPageAndRefresh(page >= 1 && page <= 10 ? page : 1);
}

// The tool bar is off while the source makes the page, so mouse input cannot reach a page that is
// half done. RefreshDisplay turns it on again if a page results.
void TPreviewForm::ShowPageAndRefresh(std::int32_t page) {
  DisableToolbar();
  source_->ShowPage(page);
  RefreshDisplay();
}

void TPreviewForm::Navigate(NavCommand command) {
  // On page 1 of a linked report, first and previous go back one report.
  const bool back = command == NavCommand::First || command == NavCommand::Previous;
  // The menu on btPrevious is the sign that there is a report to go back to. Without it the
  // command is handled as ordinary paging.
  if (back && source_->PageShown() == 1 && btPrevious->menu())
    return PreviousReportChosen(1, command == NavCommand::First ? 1 : 0);
  ShowPageAndRefresh(NavTarget(command, source_->PageShown()));
}

void TPreviewForm::PageEntryTimer() {
  // If the text names no page, it stays selected and the next key typed replaces it.
  ePageNumber->selectAll();
  if (const auto page = PageEntryTarget(ePageNumber->text().toStdString()))
    ShowPageAndRefresh(*page);
}

// Returning true swallows the key, and returning false lets the line edit handle it. Keys without
// an action therefore still edit the number.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ePageNumber || event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const EntryAction action = PageEntryKey(EntryKeyOf(key->key()), ctrl, toolbar_);
  // Keys scroll pane 2. In a split, the OnScrolled(2) call at the end carries pane 1 along in the
  // direction the two panes share.
  TQyScrollBar* h = pnClient2->horz;
  TQyScrollBar* v = pnClient2->vert;
  auto step = [](TQyScrollBar* bar, int delta) {
    bar->SetPosition(std::max(0, bar->Position() + delta));
  };
  switch (action) {
    case EntryAction::None: return false;
    case EntryAction::Consumed: break;
    case EntryAction::PreviousPage: Navigate(NavCommand::Previous); break;
    case EntryAction::NextPage: Navigate(NavCommand::Next); break;
    case EntryAction::FirstPage: Navigate(NavCommand::First); break;
    case EntryAction::LastPage: Navigate(NavCommand::Last); break;
    case EntryAction::ScrollHome:
      h->SetPosition(0);
      v->SetPosition(0);
      break;
    case EntryAction::ScrollEnd:
      h->SetPosition(h->FullRange());
      v->SetPosition(v->FullRange());
      break;
    case EntryAction::ScrollUp: step(v, -kVertStep); break;
    case EntryAction::ScrollDown: step(v, kVertStep); break;
    case EntryAction::ScrollLeft: step(h, -kHorzStep); break;
    case EntryAction::ScrollRight: step(h, kHorzStep); break;
    case EntryAction::ZoomIn:
    case EntryAction::ZoomOut:
      // The checked zoom item stays as it was.
      source_->SetScale(StepScale(source_->Scale(), action == EntryAction::ZoomIn));
      // The bounds depend on the scale, so they have to follow SetScale at once; the scroll
      // positions are kept.
      UpdatePaintBoxBounds(false);
      RefreshDisplay();
      break;
  }
  OnScrolled(2);
  return true;
}

void TPreviewForm::ColumnButtonClicked(ColumnButton button) {
  TPreviewPane* pane =
      button == ColumnButton::Prev1 || button == ColumnButton::Next1 ? pnClient1 : pnClient2;
  TQyScrollBar* v = pane->vert;
  // A hidden bar counts as being at its end, since there is nothing left to scroll.
  // ColumnButtonAction can then turn the page instead of scrolling.
  const ColumnAction action = ColumnButtonAction(
      button, v->Position(), v->AtFullStroke() || !v->Rules().Visible(), toolbar_);
  switch (action) {
    case ColumnAction::ScrollTop: v->SetPosition(0); break;
    case ColumnAction::ScrollBottom: v->SetPosition(v->FullRange()); break;
    case ColumnAction::PreviousPageAtBottom:
      Navigate(NavCommand::Previous);
      // Set after Navigate, because the bar's range by then belongs to the new page. Going back
      // lands at the foot of the previous page, so reading continues upwards.
      v->SetPosition(v->FullRange());
      break;
    case ColumnAction::NextPageAtTop:
      Navigate(NavCommand::Next);
      v->SetPosition(0);
      break;
  }
  OnScrolled(pane == pnClient1 ? 1 : 2);
}

// ----- Zoom

void TPreviewForm::ZoomItemClicked(QAction* item) {
  pnBlockArea->hide();
  // Choose records the item as the current choice and gives the scale for it, so the marks must be
  // redrawn after it and not before.
  source_->SetScale(zoomMenu_.Choose(item->data().toInt()));
  ShowZoomChecks();
  // A zoom chosen from the menu goes back to the top left corner; SetStandardScale passes false
  // and keeps the scroll position.
  UpdatePaintBoxBounds(true);
  RefreshDisplay();
}

void TPreviewForm::SetStandardScale(double scale) {
  // The scale that goes to the source is the one the zoom rules return, not the one asked for. The
  // mouse clicks that zoom by 0.1 depend on this step and test no limits themselves.
  source_->SetScale(zoomMenu_.SetStandardScale(scale));
  ShowZoomChecks();
  UpdateZoomMenu(false);
  UpdatePaintBoxBounds(false);
  RefreshDisplay();
}

void TPreviewForm::UpdateZoomMenu(bool apply) {
  // Starts from the last known percentages, which stay in force while there is no page to measure.
  FitPercents fit = zoomMenu_.Fit();
  if (const page::PageDisplayList* page = source_->CurrentPage())
    fit = ComputeFit(pnReportViewer->width(), pnReportViewer->height(), kBoxMargin, kBoxMargin,
                     page->Width, page->Height);
  // Refit stores the new percentages and returns a scale when one is to be set. An empty result
  // leaves the source's scale alone, so the captions can be renewed without a zoom.
  const std::optional<double> scale = zoomMenu_.Refit(fit, apply);
  // Takes the translated text up to its first semicolon and adds the percentage: "Width;hint" with
  // 87 becomes "Width (87 %)".
  auto caption = [](int text, int percent) {
    const std::string name = LangStr(std::uint16_t(text));
    return QString::fromStdString(name).section(';', 0, 0) + QString(" (%1 %)").arg(percent);
  };
  popZoom_Normal->setText(caption(Msg::ZoomNormal, 100));
  popZoom_FitWidth->setText(caption(Msg::ZoomFitWidth, fit.width));
  popZoom_FitToPage->setText(caption(Msg::ZoomFitPage, fit.page));
  if (scale) source_->SetScale(*scale);
}

// ----- Panes

int TPreviewForm::BoxWidth() const {
  const page::PageDisplayList* page = source_->CurrentPage();
  // The scaled page plus a margin on both sides: a width of 794 at scale 1.5 gives 1191 + 32 =
  // 1223 pixels. Without a page the box has no size.
  return page ? int(std::lround(page->Width * source_->Scale())) + 2 * kBoxMargin : 0;
}

int TPreviewForm::BoxHeight() const {
  const page::PageDisplayList* page = source_->CurrentPage();
  return page ? int(std::lround(page->Height * source_->Scale())) + 2 * kBoxMargin : 0;
}

int TPreviewForm::HorzOffset(int pane) const {
  return CentreOffset((pane == 1 ? pnClient1 : pnClient2)->VisibleWidth(), BoxWidth());
}

int TPreviewForm::VertOffset(int pane) const {
  return CentreOffset((pane == 1 ? pnClient1 : pnClient2)->VisibleHeight(), BoxHeight());
}

// Fits boxes, bars and layout to the current page and scale. Call it after either changes. Despite
// its name, the argument does not centre anything: true sends the bars of pane 2 back to 0.
void TPreviewForm::UpdatePaintBoxBounds(bool center) {
  // The flag is put back to what it was and not simply set, so a call made while the handlers are
  // off does not turn them on early.
  const bool attached = handlersAttached_;
  handlersAttached_ = false;
  for (TPreviewPane* pane : {pnClient1, pnClient2}) {
    pane->box->resize(BoxWidth(), BoxHeight());
    // Read before the ranges change and set again afterwards, so a new range does not lose the
    // place on the page.
    const int h = pane->horz->Position(), v = pane->vert->Position();
    pane->horz->SetFullRange(BoxWidth());
    pane->vert->SetFullRange(BoxHeight());
    pane->horz->SetPosition(h);
    pane->vert->SetPosition(v);
    // Always: a range change may have shown a bar this pane does not show.
    pane->Arrange();
  }
  if (center)
    for (TQyScrollBar* bar : {pnClient2->horz, pnClient2->vert}) bar->SetPosition(0);
  handlersAttached_ = attached;
  // The order matters in a split: OnScrolled(1) places pane 1's box by its own bars, then
  // OnScrolled(2) corrects the direction that pane 2's bar controls.
  OnScrolled(1);
  OnScrolled(2);
}

// Scrolling moves the box the opposite way: with offset 0 and position 120 the box sits at -120,
// and the pane shows the page from pixel 120 on. A hidden bar counts as position 0, whatever it
// last held.
void TPreviewForm::OnScrolled(int n) {
  TPreviewPane* pane = n == 1 ? pnClient1 : pnClient2;
  const int h = pane->horz->Rules().Visible() ? pane->horz->Position() : 0;
  const int v = pane->vert->Rules().Visible() ? pane->vert->Position() : 0;
  pane->box->move(HorzOffset(n) - h, VertOffset(n) - v);
  if (n != 2 || split_ == SplitMode::None) return;
  // Pane 2's bar along the split moves pane 1's box too.
  if (split_ == SplitMode::Horizontal) pnClient1->box->move(HorzOffset(1) - h, pnClient1->box->y());
  else pnClient1->box->move(pnClient1->box->x(), VertOffset(1) - v);
}

// Sets up the unsplit view or one of the two splits. A horizontal split puts pane 1 above pane 2,
// a vertical one puts it to the left. The check marks of the split buttons are left to the caller.
void TPreviewForm::SplitWindow(SplitMode mode) {
  handlersAttached_ = false;
  for (TPreviewPane* pane : {pnClient1, pnClient2}) {
    pane->horz->SetPosition(0);
    pane->vert->SetPosition(0);
  }
  split_ = mode;
  source_->SetSecondPaneShown(mode != SplitMode::None);
  const bool horizontal = mode == SplitMode::Horizontal;
  // Pane 1 has its own vertical column in a horizontal split, its own
  // horizontal bar in a vertical one; pane 2 loses what pane 1 then carries.
  pnClient1->showVertical = pnClient1->showNext = horizontal;
  pnClient1->showPrevious = horizontal;
  pnClient1->showHorizontal = mode == SplitMode::Vertical;
  pnClient2->showPrevious = !horizontal;
  pnClient2->showHorizontal = true;
  if (mode == SplitMode::None) {
    pnClient1->hide();
  } else {
    // QSplitter names the direction in which its children are lined up, so a horizontal dividing
    // line needs the vertical orientation.
    Splitter->setOrientation(horizontal ? Qt::Vertical : Qt::Horizontal);
    pnClient1->show();
    const int extent = horizontal ? pnClientContainer->height() : pnClientContainer->width();
    const int first = SplitPane1Extent(extent);
    // Pane 2 gets what pane 1 and the handle leave, but at least one pixel. With an extent of 600,
    // a first pane of 200 and a handle of 5 it gets 395.
    Splitter->setSizes({first, std::max(1, extent - first - Splitter->handleWidth())});
  }
  handlersAttached_ = true;
  // These calls need the new show flags and pane sizes, so they come last. SplitterMoved then
  // scrolls pane 2 to where pane 1 ends.
  UpdatePaintBoxBounds(false);
  SplitterMoved();
}

// Makes the two panes read as one page cut by the splitter. Both are arranged first, because the
// visible extent of pane 1 and the offsets of both panes decide where pane 2 has to continue.
void TPreviewForm::SplitterMoved() {
  if (split_ == SplitMode::None) return;
  pnClient1->Arrange();
  pnClient2->Arrange();
  if (split_ == SplitMode::Horizontal) {
    const int p1 = pnClient1->vert->Rules().Visible() ? pnClient1->vert->Position() : 0;
    pnClient2->vert->SetPosition(ContinuationPosition(
        p1, pnClient1->VisibleHeight(), Splitter->handleWidth(), VertOffset(2), VertOffset(1)));
  } else {
    const int p1 = pnClient1->horz->Rules().Visible() ? pnClient1->horz->Position() : 0;
    pnClient2->horz->SetPosition(ContinuationPosition(
        p1, pnClient1->VisibleWidth(), Splitter->handleWidth(), HorzOffset(2), HorzOffset(1)));
  }
  OnScrolled(1);
  OnScrolled(2);
}

void TPreviewForm::SplitButtonClicked(bool vertical) {
  QToolButton* button = vertical ? btVSplit : btHSplit;
  QToolButton* other = vertical ? btHSplit : btVSplit;
  // Closing retouching here does not undo the split just asked for: CloseSpecialModes, which
  // clears the split buttons, runs when retouching is turned on and not when it ends.
  CloseInspectionMode();
  CloseRetouchMode(false);
  if (button->isChecked()) {
    other->setChecked(false);
    SplitWindow(vertical ? SplitMode::Vertical : SplitMode::Horizontal);
    // A split ends the hand tool, whose whole state is the check mark of its button; the cursor
    // has to be chosen anew after it.
    btHand->setChecked(false);
    UpdateCursor();
  } else {
    SplitWindow(SplitMode::None);
  }
  RefreshDisplay();
}

void TPreviewForm::Scroll(bool down) {
  TQyScrollBar* v = pnClient2->vert;
  // Limited to 0 at the top, so a step up from position 5 does not ask for a negative position.
  v->SetPosition(std::max(0, v->Position() + (down ? kVertStep : -kVertStep)));
  OnScrolled(2);
}

// ----- Modes

void TPreviewForm::HandClicked() {
  CloseInspectionMode();
  CloseRetouchMode(false);
  UpdateCursor();
}

// Runs after the button's state has changed, by a click or by CloseInspectionMode. Turning
// inspection on drops the buffered pages and starts from page 1, so the pages are made under the
// new mode. Turning it off keeps the pages.
void TPreviewForm::InspectionClicked() {
  if (btInspection->isChecked()) {
    DisableToolbar();
    CloseSpecialModes();
    // Retouching ends before the new modes are sent, so retouchMode_ is already false in the
    // SetModes call below.
    CloseRetouchMode(false);
    inspectionMode_ = true;
    source_->SetModes(retouchMode_, inspectionMode_);
    source_->ClearBuffer();
    ShowPageAndRefresh(1);
  } else {
    inspectionMode_ = false;
    source_->SetModes(retouchMode_, inspectionMode_);
    // A search still waiting would otherwise fire after the mode has ended.
    tmInspectionAreaSearch.stop();
  }
  UpdateCursor();
}

// Turns retouching on or off to match the button. With `user` true a refusal is reported and the
// report runs again; with false both are left out, for callers that go on to do their own refresh.
void TPreviewForm::RetouchClicked(bool user) {
  // The button is unchecked again on refusal, so that it does not claim a mode that was never
  // entered.
  if (btRetouch->isChecked() && source_->RetouchLevel() == 0) {
    btRetouch->setChecked(false);
    if (user) UnRaiseError(ECorvalenError(Msg::RetouchForbidden, source_->ReportName()));
    return;
  }
  retouchMode_ = btRetouch->isChecked();
  source_->SetModes(retouchMode_, inspectionMode_);
  if (retouchMode_ && !retouchPanel_ && source_->PreviewDevice()) {
    // Made once, docked in the retouch bar for the window's life.
    retouchPanel_ = new TRetouchForm(*this, *source_->PreviewDevice(), pnRetouchBarContainer);
    auto* bar = new QVBoxLayout(pnRetouchBarContainer);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(retouchPanel_);
    retouchPanel_->InitializePanel();
  }
  if (!retouchMode_ && retouchPanel_) {
    // A scheduled refresh runs before the selection goes.
    try {
      // An error is reported and not passed on, since leaving here would skip the steps that clear
      // the selection and hide the bar.
      retouchPanel_->Controller().RefreshTimer();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
    // The selection is cleared before the owner hears of the changes. OnRetouchLeft is called when
    // TakeChanged reports a change and the source has a preview device.
    retouchPanel_->Controller().ClearSelection();
    if (retouchPanel_->Controller().TakeChanged() && OnRetouchLeft && source_->PreviewDevice())
      OnRetouchLeft(*source_->PreviewDevice());
  }
  pnRetouchBarContainer->setVisible(retouchMode_);
  // The other modes are closed when retouching comes on. Inspection and retouching close each
  // other, but not in a circle: each closes the other just when it is being turned on.
  if (retouchMode_) {
    CloseSpecialModes();
    if (btInspection->isChecked()) CloseInspectionMode();
  }
  if (user) Restart();
  RefreshDisplay();
}

void TPreviewForm::CloseInspectionMode() {
  if (!btInspection->isChecked()) return;
  // setChecked sends no clicked signal, so the handler is called by hand to do the switching off.
  btInspection->setChecked(false);
  InspectionClicked();
}

void TPreviewForm::CloseRetouchMode(bool restart) {
  if (!retouchMode_) return;
  btRetouch->setChecked(false);
  // `restart` takes the place of the `user` argument: true makes the report run again after
  // retouching ends.
  RetouchClicked(restart);
  UpdateCursor();
}

void TPreviewForm::CloseSpecialModes() {
  btSearch->setChecked(false);
  btHand->setChecked(false);
  // SplitWindow resets the scroll positions, so it is skipped when there is no split to undo.
  if (btVSplit->isChecked() || btHSplit->isChecked()) {
    btVSplit->setChecked(false);
    btHSplit->setChecked(false);
    SplitWindow(SplitMode::None);
  }
}

// Gathers the state that decides the cursor, leaves the choice to ChooseCursor and gives both
// boxes the same one. Call it after a change of mode, tool or pointer position. The area tests are
// skipped when the source has no areas or no retouch panel.
void TPreviewForm::UpdateCursor() {
  CursorInput in;
  in.retouchMode = retouchMode_;
  in.toolbarEnabled = toolbarEnabled_;
  in.handTool = btHand->isChecked();
  in.overHyperlink = overLink_;
  if (AreaSet* areas = source_->Areas()) {
    in.inspectionAreaCurrent = inspectionMode_ && areas->CurrentInspection();
    if (TRetouchPanel* panel = source_->Services() ? source_->Services()->Retouch : nullptr) {
      in.insertionPending = panel->InsertionKind() >= 0;
      in.overArea = areas->Areas() && AreaOfKindAt<TRetouchArea>(*areas->Areas(), hoverPoint_.x(),
                                                                 hoverPoint_.y()) != nullptr;
    }
  }
  const CursorChoice choice = ChooseCursor(in);
  cursor_ = choice.cursor;
  const QCursor cursor = SuiteCursor(cursor_);
  pnClient1->box->setCursor(cursor);
  pnClient2->box->setCursor(cursor);
  if (choice.status == CursorChoice::Status::ReportName && OnStatusText)
    OnStatusText(source_->Title());
}

// ----- Mouse

void TPreviewForm::PanePressed(int, QMouseEvent* event) {
  // A press is ignored while another is being handled, while the tool bar is off and before a page
  // is shown.
  if (busy_ || !toolbarEnabled_ || source_->PageShown() <= 0) return;
  mouseDown_ = true;
  busy_ = true;
  // Kept in screen coordinates. The box moves under the pointer during a hand drag, so positions
  // relative to it would shift with each step.
  mouseDownPos_ = event->globalPosition().toPoint();
  if (retouchMode_) {
    if (event->button() == Qt::LeftButton) RetouchPress(event->position().toPoint());
  } else {
    if (AreaSet* areas = source_->Areas(); areas && event->button() == Qt::LeftButton) {
      const QPoint page = PagePoint(event->position().toPoint());
      // A link runs and ends the press; an inspected block opens, then the tool goes on.
      if (areas->LeftClick(false, false, 0, page.x(), page.y()) == crFollowedLink) {
        // The early return has to clear both flags itself. With busy_ left set, later presses and
        // moves would be ignored.
        busy_ = false;
        mouseDown_ = false;
        return;
      }
    }
    if (btHand->isChecked() && event->button() == Qt::LeftButton) {
      handStart_ = mouseDownPos_;
      handStartH_ = pnClient2->horz->Position();
      handStartV_ = pnClient2->vert->Position();
      cursor_ = kCurHandGrab;
      pnClient2->box->setCursor(SuiteCursor(cursor_));
    } else if (!btHand->isChecked() && event->button() == Qt::LeftButton) {
      // Without the hand tool, a left click enlarges by 0.1 and a right click reduces by 0.1, so a
      // scale of 1.0 goes to 1.1 or 0.9.
      busy_ = false;
      SetStandardScale(source_->Scale() + 0.1);
    } else if (!btHand->isChecked() && event->button() == Qt::RightButton) {
      busy_ = false;
      SetStandardScale(source_->Scale() - 0.1);
    }
  }
  busy_ = false;
}

void TPreviewForm::PaneMoved(int, QMouseEvent* event) {
  if (busy_ || !toolbarEnabled_ || source_->PageShown() <= 0) return;
  // Without a held left button, or for a press that this window did not accept, a move is just
  // hovering.
  if (!mouseDown_ || !(event->buttons() & Qt::LeftButton)) {
    Hover(event->position().toPoint());
    return;
  }
  if (dragArea_) {
    const QPoint now = event->globalPosition().toPoint();
    dragArea_->DragTo(now.x(), now.y());
    pnClient1->box->update();
    pnClient2->box->update();
    return;
  }
  if (btHand->isChecked()) {
    const QPoint now = event->globalPosition().toPoint();
    // Computed from the start of the drag and not from the last move, so errors do not add up.
    // From position 100, dragging 30 pixels to the left gives 130, and the page follows the hand.
    pnClient2->horz->SetPosition(std::max(0, handStartH_ + handStart_.x() - now.x()));
    pnClient2->vert->SetPosition(std::max(0, handStartV_ + handStart_.y() - now.y()));
    OnScrolled(2);
  }
}

void TPreviewForm::PaneReleased(int, QMouseEvent*) {
  if (!mouseDown_) return;
  mouseDown_ = false;
  // The drag ends from a timer, once the release has been handled.
  if (dragArea_) tmResize.start();
  UpdateCursor();
}

// ----- Painting

const QImage& TPreviewForm::PageImage() {
  const page::PageDisplayList* page = source_->CurrentPage();
  const double scale = source_->Scale();
  // The picture is kept and drawn again when the page, its number or the scale differs. Without a
  // current page the last picture is returned, so PaintBox tests for a page before it asks.
  if (page &&
      (page != imagePage_ || scale != imageScale_ || source_->PageShown() != imagePageNumber_)) {
    // At least one pixel each way, because a tiny scale could round to 0 and neither QImage nor
    // cairo could draw on that.
    const int w = std::max(1, int(std::lround(page->Width * scale)));
    const int h = std::max(1, int(std::lround(page->Height * scale)));
    // Premultiplied ARGB32 has the same memory layout as cairo's ARGB32, so cairo draws straight
    // into the image and nothing is converted or copied.
    image_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::white);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image_.bits(), CAIRO_FORMAT_ARGB32, w, h, int(image_.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    page::RenderPage(*page, cr, scale);
    // The context and surface go before the image is used, which completes the drawing. The pixels
    // belong to image_ and outlive the surface.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    imagePage_ = page;
    imageScale_ = scale;
    imagePageNumber_ = source_->PageShown();
  }
  return image_;
}

void TPreviewForm::PaintBox(int, QWidget& box) {
  QPainter painter(&box);
  // Covers the whole box, margins included, because Qt has not cleared it. It also gives the grey
  // view when there is no page.
  painter.fillRect(box.rect(), QColor(128, 128, 128));
  if (!viewerActive_ || !source_->CurrentPage()) return;
  const QImage& image = PageImage();
  const QRect page(kBoxMargin, kBoxMargin, image.width(), image.height());
  // The shadow: two 4-pixel strokes along the right and bottom edges.
  painter.fillRect(QRect(page.right() + 1, page.top() + 6, 4, page.height()), Qt::black);
  painter.fillRect(QRect(page.left() + 6, page.bottom() + 1, page.width(), 4), Qt::black);
  painter.drawImage(page.topLeft(), image);
  PaintOverlay(painter);
  // The callback is taken out before it is called, so it runs once even if it causes another
  // paint.
  if (OnFirstPainted) std::exchange(OnFirstPainted, nullptr)();
}

QPoint TPreviewForm::PagePoint(const QPoint& at) const {
  const double scale = source_->Scale();
  // Takes off the margin, then the scale: at scale 2 the box pixel 116 is (116 - 16) / 2 = 50 on
  // the page. A point in the left or top margin comes out negative.
  return {int(std::lround((at.x() - kBoxMargin) / scale)),
          int(std::lround((at.y() - kBoxMargin) / scale))};
}

void TPreviewForm::Hover(const QPoint& at) {
  AreaSet* areas = source_->Areas();
  if (!areas || !areas->Areas()) return;
  // Kept for InspectionSearch, which runs later from its timer, and for UpdateCursor.
  hoverPoint_ = PagePoint(at);
  overLink_ =
      AreaOfKindAt<TFieldArea>(*areas->Areas(), hoverPoint_.x(), hoverPoint_.y()) != nullptr;
  if (inspectionMode_) {
    TInspectionArea* current = areas->CurrentInspection();
    // An inspected block is hidden as soon as the pointer leaves it, without waiting for the next
    // search.
    if (current && !current->Contains(hoverPoint_.x(), hoverPoint_.y())) {
      areas->HideInspection();
      pnBlockArea->hide();
    }
    // Each move restarts the wait, so the search runs once the pointer has rested for 300
    // milliseconds.
    tmInspectionAreaSearch.start();
  }
  UpdateCursor();
}

void TPreviewForm::InspectionSearch() {
  AreaSet* areas = source_->Areas();
  // The mode is tested again because it may have changed between the start of the timer and now.
  if (!inspectionMode_ || !areas) return;
  if (TInspectionArea* area = areas->SearchInspection(hoverPoint_.x(), hoverPoint_.y())) {
    pnBlockArea->setText(QString::fromStdString(area->LabelCaption()));
    pnBlockArea->show();
  } else {
    pnBlockArea->hide();
  }
  UpdateCursor();
}

// ----- Retouch areas: grips and drags, painted over the page

QRect TPreviewForm::ViewRect(const TActiveArea& area) const {
  const double scale = source_->Scale();
  // The reverse of PagePoint: 50 on the page at scale 2 is box pixel 116. Frames and grips drawn
  // with it lie exactly over the page picture.
  auto px = [&](std::int32_t v) { return int(std::lround(v * scale)) + kBoxMargin; };
  return QRect(QPoint(px(area.Left), px(area.Top)), QPoint(px(area.Right), px(area.Bottom)));
}

void TPreviewForm::RetouchPress(const QPoint& at) {
  AreaSet* areas = source_->Areas();
  if (!areas) return;
  // The grips of the current area are tried before the page, because they reach outside the area
  // and a click there would otherwise select something else.
  if (TRetouchArea* current = areas->CurrentRetouch()) {
    const QRect r = ViewRect(*current);
    const auto centres = GripCentres({r.left(), r.top(), r.right(), r.bottom()});
    // Half the grip plus one pixel: a grip of size 6 is caught up to 4 pixels from its centre in
    // each direction.
    const int reach = current->GripLook().Size / 2 + 1;
    for (int grip = 0; grip < 8; ++grip) {
      if (!GripShown(grip, gripWidth_, gripHeight_)) continue;
      if (std::abs(at.x() - centres[std::size_t(grip)].X) > reach ||
          std::abs(at.y() - centres[std::size_t(grip)].Y) > reach)
        continue;
      // The drag starts from the screen position, and PaneMoved also passes screen positions to
      // DragTo. The two must stay in the same coordinates.
      current->BeginGripDrag(grip, mouseDownPos_.x(), mouseDownPos_.y());
      dragArea_ = current;
      return;
    }
  }
  const QPoint page = PagePoint(at);
  if (retouchPanel_) {
    // A re-run owed by commands without immediate refresh happens now.
    retouchPanel_->Controller().RefreshTimer();
    retouchPanel_->Controller().PageClicked();
  }
  areas->LeftClick(true, false, 0, page.x(), page.y());
  if (retouchPanel_) RefreshDisplay();
}

void TPreviewForm::EndGripDrag() {
  // Cleared before EndDrag runs, so the refresh below draws no drag frame and later moves no
  // longer drag the area.
  TRetouchArea* area = std::exchange(dragArea_, nullptr);
  TAreaServices* services = source_->Services();
  if (area && services) area->EndDrag(*services);
  RefreshDisplay();
}

void TPreviewForm::PaintOverlay(QPainter& painter) {
  PaintLinkTexts(painter);
  AreaSet* areas = source_->Areas();
  // A search frames the fields that matched, as retouching frames its
  // selection.
  if (!areas || (!retouchMode_ && !btSearch->isChecked())) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
  for (TRetouchArea* area : areas->SelectedAreas()) painter.drawRect(ViewRect(*area));
  // A search gets the frames alone; grips and the drag frame belong to retouching.
  if (!retouchMode_) {
    painter.restore();
    return;
  }
  if (TRetouchArea* current = areas->CurrentRetouch()) {
    const QRect r = ViewRect(*current);
    const TGripLook look = current->GripLook();
    // The colour has red in its lowest byte and blue in its third: 0x0000FF is red, the reverse of
    // the usual RGB order.
    const QColor color(int(look.Color & 0xFF), int((look.Color >> 8) & 0xFF),
                       int((look.Color >> 16) & 0xFF));
    const auto centres = GripCentres({r.left(), r.top(), r.right(), r.bottom()});
    for (int grip = 0; grip < 8; ++grip)
      if (GripShown(grip, gripWidth_, gripHeight_))
        painter.fillRect(QRect(centres[std::size_t(grip)].X - look.Size / 2,
                               centres[std::size_t(grip)].Y - look.Size / 2, look.Size, look.Size),
                         color);
    if (current == dragArea_) {
      // The frame the drag gives now.
      const page::TRect f = current->DragFrame({r.left(), r.top(), r.right(), r.bottom()});
      painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
      painter.drawRect(QRect(QPoint(f.Left, f.Top), QPoint(f.Right, f.Bottom)));
    }
  }
  painter.restore();
}

// Link texts are not in the page's picture: they are painted in their
// status colour, underlined (dotted for an explanatory view).
void TPreviewForm::PaintLinkTexts(QPainter& painter) {
  for (const PreviewLinkText& link : source_->LinkTexts()) {
    painter.save();
    QFont font(QString::fromStdString(link.Font.Name));
    // Font sizes are in points and are turned into pixels at 96 per inch, so 9 points give 12
    // pixels. The lower limit is needed because Qt rejects a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(link.Font.Size * 96.0 / 72.0))));
    font.setBold(link.Font.Style & page::fsBold);
    font.setItalic(link.Font.Style & page::fsItalic);
    // A dotted underline is drawn by hand below, so the font's own solid one must be off then.
    font.setUnderline((link.Font.Style & page::fsUnderline) && !link.DottedUnderline);
    painter.setFont(font);
    const TColor c = link.Font.Color;
    const QColor color(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    painter.setPen(color);
    const QRect clip(QPoint(link.Clip.Left, link.Clip.Top),
                     QPoint(link.Clip.Right, link.Clip.Bottom));
    painter.setClipRect(clip);
    const QRect cell(QPoint(link.Origin.X, link.Origin.Y), clip.bottomRight());
    // drawText returns here the rectangle the text really took, so the dotted line is as long as
    // the text and not as the cell.
    QRect drawn;
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(link.Text), &drawn);
    if (link.DottedUnderline) {
      painter.setPen(QPen(color, 1, Qt::DotLine));
      painter.drawLine(drawn.bottomLeft(), drawn.bottomRight());
    }
    painter.restore();
  }
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
  // These timers would otherwise fire into a closed window and jump to a page, start the display
  // or end a drag. The drag itself is dropped without being applied.
  tmPageEntry.stop();
  tmStart.stop();
  tmResize.stop();
  dragArea_ = nullptr;
  QWidget::closeEvent(event);
  // Called last, when the window has finished its own closing.
  if (OnClosed) OnClosed();
}

}  // namespace qy
