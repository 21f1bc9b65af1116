// Quillcore41Ui.so: the flat library's windows. The preview window (a tool
// bar of the 14 preview tools over a page view), shown on its own or inside
// a window of the calling program named by its X11 id, and the painting of
// a page into a drawable of the program with cairo-xlib. The library keeps
// the run and its pages; this side shows the pictures it is given and tells
// the library what the user did. Everything runs on the thread that calls
// the library: the companion makes the Qt application there when the
// program has none.
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/flat/preview_ui_abi.h"
#include "viewer/gui/preview_entry_keys.h"
#include "viewer/gui/preview_rules.h"

// Xlib's names (Bool, Status, None...) come after Qt's headers, which
// refuse them.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
// Xlib's None and KeyPress are numbers; below they are the rules'
// EntryAction::None and Qt's QEvent::KeyPress.
#undef None
#undef KeyPress

#define QY_UI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kToolCount = 14;
enum : int {
  toFirst,
  toPrevious,
  toPageNumber,
  toNext,
  toLast,
  toLanguage,
  toZoom,
  toHand,
  toVSplit,
  toHSplit,
  toClose = 13
};
// The split of the view, as the state carries it.
enum : std::int32_t { kSplitNone, kSplitHorizontal, kSplitVertical };
// The tools' names in the suite's preview window, in the tools' order.
constexpr std::array<const char*, kToolCount> kNames = {
    "btFirst", "btPrevious", "ePageNumber", "btNext",  "btLast", "btLanguage",    "btZoom",
    "btHand",  "btVSplit",   "btHSplit",    "btPrint", "btSend", "btPrintToFile", "btClose"};
// The tools' glyphs, in the tools' order.
constexpr std::array<const char*, kToolCount> kGlyphs = {"|<", "<",  "",  ">", ">|", "Aa", "%",
                                                         "H",  "||", "=", "P", "@",  "F",  "X"};

// ----- The X server, as the companion sees it

Display* XDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// Requests that name no window or drawable answer an error: it is noted
// here instead of ending the program (Xlib's default).
int gXError = 0;
int NoteXError(Display*, XErrorEvent* event) {
  gXError = event->error_code;
  return 0;
}

struct TXErrorTrap {
  int (*previous)(Display*, XErrorEvent*);
  TXErrorTrap() : previous(XSetErrorHandler(NoteXError)) { gXError = 0; }
  ~TXErrorTrap() { XSetErrorHandler(previous); }
  bool Failed(Display* display) {
    XSync(display, False);
    return gXError != 0;
  }
};

// The size of a window (a pixmap has none: false).
bool WindowSize(std::uint64_t id, int& width, int& height) {
  Display* display = XDisplay();
  if (!display || id == 0) return false;
  TXErrorTrap trap;
  XWindowAttributes attributes{};
  const Status got = XGetWindowAttributes(display, Window(id), &attributes);
  if (trap.Failed(display) || !got) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

QImage ImageOf(const QyPagePicture& picture) {
  if (!picture.Pixels || picture.Width <= 0 || picture.Height <= 0) return {};
  return QImage(picture.Pixels, picture.Width, picture.Height, picture.Stride,
                QImage::Format_ARGB32_Premultiplied)
      .copy();
}

// The texts of a text number, ";"-separated: the caption first.
QString TextOf(const QyPreviewHost& host, int number) {
  QString text;
  if (host.Size >= offsetof(QyPreviewHost, Text) + sizeof host.Text && host.Text)
    host.Text(
        number,
        [](void* data, const char* t) { *static_cast<QString*>(data) = QString::fromUtf8(t); },
        &text);
  return text.section(';', 0, 0);
}

QString HintOf(const QyPreviewHost& host, int tool) {
  QString text;
  if (host.Hint)
    host.Hint(
        tool,
        [](void* data, const char* t) { *static_cast<QString*>(data) = QString::fromUtf8(t); },
        &text);
  return text;
}

// ----- The window

// One pane's page: the picture with its shadow, link texts over it,
// centred in the pane when smaller (the preview window's rule). The hand
// tool drags the pane's scroll bars.
class TPageView : public QWidget {
 public:
  TPageView(const QyPreviewHost& host, QScrollArea& scroller, QWidget* parent)
      : QWidget(parent), host_(host), scroller_(scroller) {}
  // The page at `at` of the library's view (its margins); laid out in a
  // pane whose visible part is `visible`.
  void Show(const QImage& image, QPoint at, const QyPreviewState& state, QSize visible) {
    image_ = image;
    at_ = at;
    links_.clear();
    linkTexts_.clear();
    linkFonts_.clear();
    for (int i = 0; i < state.LinkCount; ++i) {
      links_.push_back(state.Links[i]);
      linkTexts_.push_back(QString::fromUtf8(state.Links[i].Text ? state.Links[i].Text : ""));
      linkFonts_.push_back(
          QString::fromUtf8(state.Links[i].FontName ? state.Links[i].FontName : ""));
    }
    hand_ = state.HandDown;
    scale_ = state.ScalePercent / 100.0;
    setCursor(hand_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
    Layout(visible);
  }
  // The page's box: the picture within the library's margins.
  QSize Box() const {
    if (image_.isNull()) return {};
    return {image_.width() + 2 * at_.x(), image_.height() + 2 * at_.y()};
  }
  void Layout(QSize visible) {
    const QSize box = Box();
    shift_ = QPoint(qy::preview::CentreOffset(visible.width(), box.width()),
                    qy::preview::CentreOffset(visible.height(), box.height()));
    resize(std::max(visible.width(), box.width()), std::max(visible.height(), box.height()));
    update();
  }
  // Where the box starts in the pane (the centring offset).
  QPoint Shift() const { return shift_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    if (image_.isNull()) return;
    painter.translate(shift_);
    painter.fillRect(QRect(at_ + QPoint(4, 4), image_.size()), Qt::black);  // the shadow
    painter.drawImage(at_, image_);
    for (std::size_t i = 0; i < links_.size(); ++i) PaintLink(painter, i);
  }
  // In the link's status colour, underlined (dotted for an explanatory view).
  void PaintLink(QPainter& painter, std::size_t i) {
    const QyLinkText& link = links_[i];
    painter.save();
    QFont font(linkFonts_[i]);
    font.setPixelSize(std::max(1, int(link.FontPixels)));
    font.setBold(link.Bold);
    font.setItalic(link.Italic);
    font.setUnderline(link.Underline && !link.Dotted);
    painter.setFont(font);
    const QColor color(int(link.Color & 0xFF), int((link.Color >> 8) & 0xFF),
                       int((link.Color >> 16) & 0xFF));
    painter.setPen(color);
    const QRect clip(QPoint(link.ClipLeft, link.ClipTop), QPoint(link.ClipRight, link.ClipBottom));
    painter.setClipRect(clip);
    QRect drawn;
    painter.drawText(QRect(QPoint(link.X, link.Y), clip.bottomRight()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, linkTexts_[i], &drawn);
    if (link.Dotted) {
      painter.setPen(QPen(color, 1, Qt::DotLine));
      painter.drawLine(drawn.bottomLeft(), drawn.bottomRight());
    }
    painter.restore();
  }
  // A link under the press runs and ends it; otherwise the hand tool
  // starts its drag, or, without it, the left button zooms in by 10 % and
  // the right one out (the suite's standard steps).
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) {
      if (!hand_) Zoom(-0.1);
      return;
    }
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint() - shift_;
    const bool followed = host_.Click && host_.Click(host_.Data, at.x(), at.y()) != 0;
    if (followed) return;
    if (!hand_) return Zoom(0.1);
    dragging_ = true;
    dragStart_ = event->globalPosition().toPoint();
    startH_ = scroller_.horizontalScrollBar()->value();
    startV_ = scroller_.verticalScrollBar()->value();
    setCursor(Qt::ClosedHandCursor);
  }
  void Zoom(double step) {
    if (ZoomTo && scale_ > 0) ZoomTo(scale_ + step);
  }

 public:
  // A click asks this scale (the window's zoom menu follows it).
  std::function<void(double scale)> ZoomTo;

 protected:
  // Both bars move by the mouse's travel since the press.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint travel = event->globalPosition().toPoint() - dragStart_;
    scroller_.horizontalScrollBar()->setValue(std::max(0, startH_ - travel.x()));
    scroller_.verticalScrollBar()->setValue(std::max(0, startV_ - travel.y()));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (!dragging_) return;
    dragging_ = false;
    setCursor(hand_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
  }

 private:
  const QyPreviewHost& host_;
  QScrollArea& scroller_;
  QImage image_;
  QPoint at_, shift_;
  std::vector<QyLinkText> links_;
  std::vector<QString> linkTexts_, linkFonts_;
  bool hand_ = false, dragging_ = false;
  double scale_ = 0;
  QPoint dragStart_;
  int startH_ = 0, startV_ = 0;
};

// One pane: the visible part of its page view, with its scroll bars.
// Pane 2 is the main pane, whose size the library lays the page out for;
// pane 1 shows only while the view is split.
class TPageScroller : public QScrollArea {
 public:
  TPageScroller(const QyPreviewHost& host, int pane, QWidget* parent)
      : QScrollArea(parent), host_(host), pane_(pane) {
    setObjectName(pane == 1 ? "pnClient1" : "pnClient2");
    setFrameShape(QFrame::NoFrame);
    page = new TPageView(host, *this, this);
    page->setObjectName(pane == 1 ? "pbClient1" : "pbClient2");
    setWidget(page);
    setWidgetResizable(false);
  }
  TPageView* page;
  // Pane 1 changed its size (the splitter moved, the window resized).
  std::function<void()> OnResized;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    if (pane_ == 2 && host_.Resized) host_.Resized(host_.Data);
    else page->Layout(viewport()->size());
    if (OnResized) OnResized();
  }

 private:
  const QyPreviewHost& host_;
  int pane_;
};

class TProgramPreviewWindow : public QWidget {
 public:
  explicit TProgramPreviewWindow(const QyPreviewHost& host) : host_(host) {
    setObjectName("TPreviewForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("ToolBar");
    layout->addWidget(toolBar_);
    splitter_ = new QSplitter(this);
    splitter_->setObjectName("Splitter");
    splitter_->setChildrenCollapsible(false);
    pane1_ = new TPageScroller(host_, 1, splitter_);
    pane2_ = new TPageScroller(host_, 2, splitter_);
    splitter_->addWidget(pane1_);
    splitter_->addWidget(pane2_);
    pane1_->hide();
    layout->addWidget(splitter_, 1);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
    pane1_->OnResized = [this] { SplitterMoved(); };
    // Pane 2's bar along the split moves pane 1's page too.
    connect(pane2_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
      if (split_ == kSplitHorizontal) pane1_->horizontalScrollBar()->setValue(value);
    });
    connect(pane2_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
      if (split_ == kSplitVertical) pane1_->verticalScrollBar()->setValue(value);
    });
    for (int tool = 0; tool < kToolCount; ++tool) {
      if (tool == toPageNumber) {
        pageEntry_ = new QLineEdit(toolBar_);
        pageEntry_->setObjectName("ePageNumber");
        pageEntry_->setFixedWidth(56);
        pageEntry_->setValidator(
            new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), pageEntry_));
        pageEntry_->setToolTip(HintOf(host_, tool));
        pageEntry_->installEventFilter(this);
        // A typed page shows once the entry has rested a second.
        connect(pageEntry_, &QLineEdit::textEdited, this, [this] { pageTimer_.start(); });
        actions_[std::size_t(tool)] = toolBar_->addWidget(pageEntry_);
        pageCount_ = new QLabel(toolBar_);
        pageCount_->setObjectName("lbPageCount");
        countAction_ = toolBar_->addWidget(pageCount_);
        continue;
      }
      auto* button = new QToolButton(toolBar_);
      button->setObjectName(kNames[std::size_t(tool)]);
      button->setText(kGlyphs[std::size_t(tool)]);
      button->setToolTip(HintOf(host_, tool));
      button->setAutoRaise(true);
      button->setMinimumSize(29, 28);
      button->setCheckable(tool == toHand || tool == toVSplit || tool == toHSplit);
      buttons_[std::size_t(tool)] = button;
      connect(button, &QToolButton::clicked, this, [this, tool] {
        // The zoom tool is the menu's normal item.
        if (tool == toZoom) {
          zoomMenu_.Choose(qy::preview::TZoomMenuRules::kNormal);
          asked_ = 100;
          ShowZoomMenu();
        }
        if (host_.Tool) host_.Tool(host_.Data, tool);
      });
      actions_[std::size_t(tool)] = toolBar_->addWidget(button);
    }
    // The language tool: the document's default language; its menu, one
    // of the report's languages.
    languages_ = new QMenu(this);
    languages_->setObjectName("popLang");
    buttons_[toLanguage]->setMenu(languages_);
    buttons_[toLanguage]->setPopupMode(QToolButton::MenuButtonPopup);
    BuildZoomMenu();
    for (TPageScroller* pane : {pane1_, pane2_})
      pane->page->ZoomTo = [this](double scale) { ZoomTo(zoomMenu_.SetStandardScale(scale)); };
    pageTimer_.setObjectName("tmPageEntry");
    pageTimer_.setInterval(qy::preview::kPageEntryDelayMs);
    pageTimer_.setSingleShot(true);
    connect(&pageTimer_, &QTimer::timeout, this, [this] { PageEntryTimer(); });
    resize(800, 600);
  }

  void Show(const QyPagePicture& picture, QPoint at, const QyPreviewState& state) {
    setWindowTitle(QString::fromUtf8(state.Title ? state.Title : ""));
    if (state.Split != split_) SplitWindow(state.Split);
    bool anyTool = false;
    for (int tool = 0; tool < kToolCount; ++tool) {
      const bool visible = (state.VisibleTools >> tool) & 1u;
      actions_[std::size_t(tool)]->setVisible(visible);
      if (QToolButton* button = buttons_[std::size_t(tool)])
        button->setEnabled((state.EnabledTools >> tool) & 1u);
      anyTool = anyTool || visible;
    }
    countAction_->setVisible((state.VisibleTools >> toPageNumber) & 1u);
    toolBar_->setVisible(anyTool);
    // The page tools and the hand as the suite's preview window enables them.
    qy::preview::ToolbarInput in;
    in.page = state.Page;
    in.canPrevious = state.CanPrevious;
    in.canNext = state.CanNext;
    in.split = state.Split != kSplitNone;
    const qy::preview::ToolbarState tools = qy::preview::ComputeToolbar(in);
    toolbar_ = tools;
    const auto enable = [&](int tool, bool on) {
      buttons_[std::size_t(tool)]->setEnabled(on && ((state.EnabledTools >> tool) & 1u));
    };
    enable(toFirst, tools.first);
    enable(toPrevious, tools.previous);
    enable(toNext, tools.next);
    enable(toLast, tools.last);
    enable(toHand, tools.hand);
    pageEntry_->setEnabled(tools.pageEntry);
    buttons_[toHand]->setChecked(state.HandDown);
    buttons_[toVSplit]->setChecked(state.Split == kSplitVertical);
    buttons_[toHSplit]->setChecked(state.Split == kSplitHorizontal);
    ShowLanguages(state);
    {
      const QSignalBlocker quiet(pageEntry_);
      pageEntry_->setText(state.Page > 0 ? QString::number(state.Page) : QString());
    }
    pageCount_->setText(state.PageCount > 0 ? QString(" / %1 ").arg(state.PageCount) : QString());
    image_ = ImageOf(picture);
    pane2_->page->Show(image_, at, state, pane2_->viewport()->size());
    pane1_->page->Show(image_, at, state, pane1_->viewport()->size());
    scalePercent_ = state.ScalePercent;
    FollowScale(state, at);
    if (!isVisible()) {
      show();
      // Painted once the X server has exposed it (a moment): what the
      // program's window shows when the preview export returns.
      QElapsedTimer waited;
      waited.start();
      while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      repaint();
      QApplication::processEvents();
    }
  }

  QSize ViewSize() const { return pane2_->viewport()->size(); }
  // Inside a window of the program: fills it again.
  void FitToParent(std::uint64_t parent) {
    int width = 0, height = 0;
    if (parent != 0 && WindowSize(parent, width, height)) setGeometry(0, 0, width, height);
  }
  std::uint64_t Parent = 0;
  // The window is going: no more calls to the library.
  void Detach() { detached_ = true; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (!detached_ && host_.Closed) host_.Closed(host_.Data);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != pageEntry_ || event->type() != QEvent::KeyPress)
      return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    return EntryKey(qy::preview::PageEntryKey(qy::preview::EntryKeyOf(key->key()), ctrl, toolbar_));
  }

 private:
  using EntryAction = qy::preview::EntryAction;
  using ZoomMenu = qy::preview::TZoomMenuRules;

  // The zoom tool's menu: the percentages, then normal and the two fits.
  void BuildZoomMenu() {
    zoomItems_ = new QMenu(this);
    zoomItems_->setObjectName("popZoom");
    for (int percent : ZoomMenu::kPercents)
      AddZoomItem(QString("popZoom_%1").arg(percent), percent)
          ->setText(QString("%1 %").arg(percent));
    zoomItems_->addSeparator();
    AddZoomItem("popZoom_Normal", ZoomMenu::kNormal);
    AddZoomItem("popZoom_FitWidth", ZoomMenu::kFitWidth);
    AddZoomItem("popZoom_FitToPage", ZoomMenu::kFitPage);
    buttons_[toZoom]->setMenu(zoomItems_);
    buttons_[toZoom]->setPopupMode(QToolButton::MenuButtonPopup);
    ShowZoomMenu();
  }
  QAction* AddZoomItem(const QString& name, int tag) {
    QAction* item = zoomItems_->addAction(name);
    item->setObjectName(name);
    item->setData(tag);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, tag] { ZoomTo(zoomMenu_.Choose(tag)); });
    return item;
  }
  // The checks and the fits' captions as the menu's rules say.
  void ShowZoomMenu() {
    const qy::preview::FitPercents& fit = zoomMenu_.Fit();
    const struct {
      int tag, text, percent;
    } captions[] = {{ZoomMenu::kNormal, qy::Msg::ZoomNormal, 100},
                    {ZoomMenu::kFitWidth, qy::Msg::ZoomFitWidth, fit.width},
                    {ZoomMenu::kFitPage, qy::Msg::ZoomFitPage, fit.page}};
    for (QAction* item : zoomItems_->actions()) {
      if (!item->isCheckable()) continue;
      const int tag = item->data().toInt();
      item->setChecked(tag == zoomMenu_.Checked());
      for (const auto& c : captions)
        if (c.tag == tag) item->setText(TextOf(host_, c.text) + QString(" (%1 %)").arg(c.percent));
    }
  }
  // The page shown at a scale the menu gave.
  void ZoomTo(double scale) {
    ShowZoomMenu();
    const int percent = int(std::lround(scale * 100));
    asked_ = percent;
    if (host_.Zoom) host_.Zoom(host_.Data, percent);
  }
  // After a page is shown: a scale the menu did not ask (the program's)
  // checks its item, or none; when the view changed its size, the fits
  // are computed again and a checked fit (or normal) applies.
  void FollowScale(const QyPreviewState& state, QPoint at) {
    if (state.ScalePercent != asked_) {
      zoomMenu_.SetStandardScale(state.ScalePercent / 100.0);
      asked_ = state.ScalePercent;
    }
    // The whole view, its bars included (they come and go with the scale).
    const QSize view = splitter_->size();
    const bool resized = fitView_.isValid() && view != fitView_;
    if (state.PageWidth > 0 && state.PageHeight > 0) {
      const std::optional<double> scale =
          zoomMenu_.Refit(qy::preview::ComputeFit(view.width(), view.height(), at.x(), at.y(),
                                                  state.PageWidth, state.PageHeight),
                          resized);
      fitView_ = view;
      if (scale) return ZoomTo(*scale);
    }
    ShowZoomMenu();
  }
  // A second after the last keystroke: the page typed.
  void PageEntryTimer() {
    pageEntry_->selectAll();
    if (const auto page = qy::preview::PageEntryTarget(pageEntry_->text().toStdString()))
      if (host_.GoToPage) host_.GoToPage(host_.Data, *page);
  }
  // A key of the page entry: true when it was the window's.
  bool EntryKey(EntryAction action) {
    QScrollBar* h = pane2_->horizontalScrollBar();
    QScrollBar* v = pane2_->verticalScrollBar();
    const auto step = [](QScrollBar* bar, int delta) { bar->setValue(bar->value() + delta); };
    const auto tool = [this](int t) {
      if (host_.Tool) host_.Tool(host_.Data, t);
    };
    switch (action) {
      case EntryAction::None: return false;
      case EntryAction::Consumed: break;
      case EntryAction::PreviousPage: tool(toPrevious); break;
      case EntryAction::NextPage: tool(toNext); break;
      case EntryAction::FirstPage: tool(toFirst); break;
      case EntryAction::LastPage: tool(toLast); break;
      case EntryAction::ScrollHome:
        h->setValue(0);
        v->setValue(0);
        break;
      case EntryAction::ScrollEnd:
        h->setValue(h->maximum());
        v->setValue(v->maximum());
        break;
      case EntryAction::ScrollUp: step(v, -qy::preview::kVertScrollStep); break;
      case EntryAction::ScrollDown: step(v, qy::preview::kVertScrollStep); break;
      case EntryAction::ScrollLeft: step(h, -qy::preview::kHorzScrollStep); break;
      case EntryAction::ScrollRight: step(h, qy::preview::kHorzScrollStep); break;
      case EntryAction::ZoomIn:
      case EntryAction::ZoomOut: {
        // The checked zoom item stays as it was.
        const int percent = int(std::lround(
            100 * qy::preview::StepScale(scalePercent_ / 100.0, action == EntryAction::ZoomIn)));
        asked_ = percent;
        if (host_.Zoom) host_.Zoom(host_.Data, percent);
        break;
      }
    }
    return true;
  }

  // The panes as the split mode wants them: pane 1 takes two thirds of the
  // view, above pane 2 (horizontal) or at its left (vertical); it has its
  // own vertical bar only above, its own horizontal bar only at the left.
  void SplitWindow(std::int32_t mode) {
    split_ = mode;
    for (TPageScroller* pane : {pane1_, pane2_}) {
      pane->horizontalScrollBar()->setValue(0);
      pane->verticalScrollBar()->setValue(0);
    }
    pane1_->setVerticalScrollBarPolicy(mode == kSplitHorizontal ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
    pane1_->setHorizontalScrollBarPolicy(mode == kSplitVertical ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
    if (mode == kSplitNone) {
      pane1_->hide();
      return;
    }
    const bool horizontal = mode == kSplitHorizontal;
    splitter_->setOrientation(horizontal ? Qt::Vertical : Qt::Horizontal);
    pane1_->show();
    const int extent = horizontal ? splitter_->height() : splitter_->width();
    const int first = qy::preview::SplitPane1Extent(extent);
    splitter_->setSizes({first, std::max(1, extent - first - splitter_->handleWidth())});
    layout()->activate();
    SplitterMoved();
  }
  // Pane 2 goes on with the page where pane 1 ends.
  void SplitterMoved() {
    if (split_ == kSplitNone) return;
    pane1_->page->Layout(pane1_->viewport()->size());
    if (split_ == kSplitHorizontal)
      pane2_->verticalScrollBar()->setValue(qy::preview::ContinuationPosition(
          pane1_->verticalScrollBar()->value(), pane1_->viewport()->height(),
          splitter_->handleWidth(), pane2_->page->Shift().y(), pane1_->page->Shift().y()));
    else
      pane2_->horizontalScrollBar()->setValue(qy::preview::ContinuationPosition(
          pane1_->horizontalScrollBar()->value(), pane1_->viewport()->width(),
          splitter_->handleWidth(), pane2_->page->Shift().x(), pane1_->page->Shift().x()));
  }
  // The menu of the report languages, rebuilt when the list changes.
  void ShowLanguages(const QyPreviewState& state) {
    QStringList codes;
    for (int i = 0; i < state.LanguageCount; ++i)
      codes << QString::fromUtf8(state.LanguageCodes[i]);
    if (codes != languageCodes_) {
      languageCodes_ = codes;
      languages_->clear();
      auto* group = new QActionGroup(languages_);
      for (int i = 0; i < state.LanguageCount; ++i) {
        QAction* item = languages_->addAction(QString::fromUtf8(state.LanguageNames[i]));
        item->setObjectName("popLang_" + codes[i]);
        item->setCheckable(true);
        item->setActionGroup(group);
        const QByteArray code = codes[i].toUtf8();
        connect(item, &QAction::triggered, this, [this, code] {
          if (host_.Language) host_.Language(host_.Data, code.constData());
        });
      }
    }
    const QList<QAction*> items = languages_->actions();
    for (int i = 0; i < int(items.size()); ++i) items[i]->setChecked(i == state.LanguageIndex);
  }

  QyPreviewHost host_;
  QToolBar* toolBar_;
  QSplitter* splitter_;
  TPageScroller *pane1_, *pane2_;
  std::int32_t split_ = kSplitNone;
  QImage image_;
  QLineEdit* pageEntry_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QAction* countAction_ = nullptr;
  QMenu* languages_ = nullptr;
  QStringList languageCodes_;
  ZoomMenu zoomMenu_;
  int scalePercent_ = 100;  // the scale shown
  int asked_ = 100;         // the scale the window last asked
  QSize fitView_;           // the view the fits were computed for
  qy::preview::ToolbarState toolbar_;
  QTimer pageTimer_;
  QMenu* zoomItems_ = nullptr;
  std::array<QAction*, kToolCount> actions_{};
  std::array<QToolButton*, kToolCount> buttons_{};
  bool detached_ = false;
};

// ----- The visual export dialog

// The texts of a text number, ";"-separated: caption, hint, then more
// (a radio group's buttons).
QStringList TextsOf(const QyExportDialogHost& host, int number) {
  QString text;
  if (host.Text)
    host.Text(
        number,
        [](void* data, const char* t) { *static_cast<QString*>(data) = QString::fromUtf8(t); },
        &text);
  return text.split(';');
}

// A file filter of the library ("Name|*.ext|Name|*.ext") as Qt's.
QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split('|', Qt::SkipEmptyParts);
  QStringList filters;
  for (int i = 0; i + 1 < int(parts.size()); i += 2)
    filters << QString("%1 (%2)").arg(parts[i], parts[i + 1]);
  return filters.join(";;");
}

// The dialog asks where and how the previewed report is written page for
// page; each gesture goes to the library's rules, which say what shows.
class TExportDialogForm : public QDialog {
 public:
  explicit TExportDialogForm(const QyExportDialogHost& host) : host_(host) {
    setObjectName("VisualExportDialogForm");
    resize(400, 296);
    const auto caption = [&](int number) { return TextsOf(host_, number).value(0); };
    setWindowTitle(caption(kTitle + (host_.Send ? 1 : 0)));
    rgFormat = Put(new QGroupBox(caption(kFormatGroup), this), "rgFormat", 8, 8, 160, 172);
    const QStringList formats = TextsOf(host_, kFormatGroup);
    for (int i = 0; i < kFormats; ++i) {
      rbFormat[i] = Put(new QRadioButton(formats.value(i + 2), rgFormat),
                        QString("rbFormat%1").arg(i), 8, 18 + 21 * i, 148, 18);
      connect(rbFormat[i], &QRadioButton::clicked, this, [this, i] { Gesture(qeFormat, i); });
    }
    rbFormat[1]->setEnabled(host_.HtmlAllowed);
    gbPages = Put(new QGroupBox(caption(kPagesGroup), this), "gbPages", 8 + 168, 8, 216, 172);
    rbAll = Put(new QRadioButton(caption(kAllPages), gbPages), "rbAll", 8, 20, 120, 18);
    rbPages = Put(new QRadioButton(caption(kSomePages), gbPages), "rbPages", 8, 46, 60, 18);
    eStartPage = Put(new QLineEdit(gbPages), "eStartPage", 70, 44, 52, 21);
    auto* to = Put(new QLabel(caption(kRangeTo), gbPages), "Label1", 124, 46, 24, 18);
    to->setAlignment(Qt::AlignHCenter);
    eEndPage = Put(new QLineEdit(gbPages), "eEndPage", 150, 44, 52, 21);
    for (QLineEdit* edit : {eStartPage, eEndPage})
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), edit));
    rbCurrentPage =
        Put(new QRadioButton(caption(kCurrentPage), gbPages), "rbCurrentPage", 8, 74, 200, 18);
    chCompress = Put(new QCheckBox(caption(kCompress), gbPages), "chCompress", 8, 140, 200, 18);
    gbFileName = Put(new QGroupBox(caption(kFileNameGroup), this), "gbFileName", 8, 188, 384, 56);
    eFileName = Put(new QLineEdit(gbFileName), "eFileName", 8, 22, 272, 22);
    btBrowse = Put(new QPushButton(caption(kBrowse), gbFileName), "btBrowse", 288, 21, 88, 24);
    btOK = Put(new QPushButton(caption(kOk), this), "btOK", 212, 256, 86, 26);
    btCancel = Put(new QPushButton(caption(kCancel), this), "btCancel", 306, 256, 86, 26);
    btOK->setDefault(true);
    if (host_.Send) {
      // The file name is not asked: the form ends above its group.
      gbFileName->hide();
      btOK->move(btOK->x(), gbFileName->y());
      btCancel->move(btCancel->x(), gbFileName->y());
      setFixedHeight(gbFileName->y() + 36);
    }
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chCompress, &QCheckBox::clicked, this,
            [this](bool checked) { Gesture(qeCompress, checked ? 1 : 0); });
    connect(eFileName, &QLineEdit::textEdited, this,
            [this](const QString& text) { Gesture(qeFileName, 0, text); });
    connect(rbAll, &QRadioButton::clicked, this, [this] { Gesture(qeAll); });
    connect(rbCurrentPage, &QRadioButton::clicked, this, [this] { Gesture(qeCurrent); });
    connect(rbPages, &QRadioButton::clicked, this, [this] { Gesture(qePages, 0, {}, true); });
    connect(eStartPage, &QLineEdit::textEdited, this,
            [this](const QString& text) { Gesture(qeStart, 0, text); });
    connect(eEndPage, &QLineEdit::textEdited, this,
            [this](const QString& text) { Gesture(qeEnd, 0, text); });
    connect(btBrowse, &QPushButton::clicked, this, [this] { BrowseClicked(); });
    Display();
  }

  QGroupBox *rgFormat, *gbPages, *gbFileName;
  std::array<QRadioButton*, 7> rbFormat{};
  QRadioButton *rbAll, *rbPages, *rbCurrentPage;
  QLineEdit *eStartPage, *eEndPage, *eFileName;
  QCheckBox* chCompress;
  QPushButton *btBrowse, *btOK, *btCancel;

  void done(int result) override {
    if (result == QDialog::Accepted && host_.CloseQuery && !host_.CloseQuery(host_.Data)) return;
    QDialog::done(result);
  }

 private:
  // The dialog's text numbers.
  enum : int {
    kTitle = 14500,  // 14501 in send mode
    kFormatGroup = 14502,
    kPagesGroup = 14503,
    kAllPages = 14504,
    kSomePages = 14505,
    kRangeTo = 14506,
    kCompress = 14507,
    kSelectFile = 14509,
    kCurrentPage = 14512,
    kFileNameGroup = 7001,
    kOk = 501,
    kCancel = 502,
    kBrowse = 507,
  };
  static constexpr int kFormats = 7;

  template <class W>
  static W* Put(W* widget, const QString& name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
  }
  void Gesture(std::int32_t gesture, std::int32_t value = 0, const QString& text = {},
               bool pagesFocused = false) {
    if (updating_ || !host_.Gesture) return;
    const QByteArray bytes = text.toUtf8();
    host_.Gesture(host_.Data, gesture, value, bytes.constData(), eStartPage->hasFocus(),
                  eEndPage->hasFocus(), pagesFocused || rbPages->hasFocus());
    Display();
  }
  static void ShowText(QLineEdit* edit, const char* text) {
    const QString shown = QString::fromUtf8(text ? text : "");
    if (edit->text() == shown) return;
    // The caret stays where the user left it.
    const int caret = edit->cursorPosition();
    edit->setText(shown);
    edit->setCursorPosition(std::min(caret, int(shown.size())));
  }
  void Display() {
    if (!host_.State) return;
    QyExportDialogState state{};
    host_.State(host_.Data, &state);
    updating_ = true;
    if (state.Format >= 0 && state.Format < kFormats)
      rbFormat[std::size_t(state.Format)]->setChecked(true);
    QRadioButton* const pages[] = {rbAll, rbPages, rbCurrentPage};
    if (state.Pages >= 0 && state.Pages < 3) pages[state.Pages]->setChecked(true);
    ShowText(eStartPage, state.StartText);
    ShowText(eEndPage, state.EndText);
    chCompress->setChecked(state.Compress);
    ShowText(eFileName, state.FileName);
    updating_ = false;
  }
  void BrowseClicked() {
    QString filter;
    if (host_.BrowseFilter)
      host_.BrowseFilter(
          host_.Data,
          [](void* data, const char* t) { *static_cast<QString*>(data) = QString::fromUtf8(t); },
          &filter);
    const QString chosen =
        QFileDialog::getSaveFileName(this, TextsOf(host_, kSelectFile).value(0), eFileName->text(),
                                     QtFilter(filter), nullptr, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty()) return;
    eFileName->setText(chosen);
    Gesture(qeFileName, 0, chosen);
  }

  const QyExportDialogHost& host_;
  bool updating_ = false;
};

std::int32_t ExportDialog(const QyExportDialogHost* host) {
  if (!host || host->Size < sizeof(QyExportDialogHost)) return 0;
  TExportDialogForm form(*host);
  return form.exec() == QDialog::Accepted ? 1 : 0;
}

// ----- The print dialog

// A page field: a spin box whose text the library's rules own (a blank
// field stands for 0); the arrows step the number by one, down to the
// field's minimum, and count as typing.
class TPageSpin : public QAbstractSpinBox {
 public:
  TPageSpin(QWidget* parent, int minimum) : QAbstractSpinBox(parent), minimum_(minimum) {
    lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression("-?[0-9]*"), lineEdit()));
  }
  QLineEdit* Edit() const { return lineEdit(); }
  std::function<void(const QString&)> OnEdited;

  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
  void stepBy(int steps) override {
    const int number = std::max(minimum_, lineEdit()->text().toInt() + steps);
    lineEdit()->setText(QString::number(number));
    if (OnEdited) OnEdited(lineEdit()->text());
  }

 private:
  int minimum_;
};

// The printer, the print mode, the pages, their parity, the copies and the
// report language before a print run, laid out as the suite's own print
// dialog; each gesture goes to the library's rules, which say what shows.
class TPrintDialogForm : public QDialog {
 public:
  explicit TPrintDialogForm(const QyPrintDialogHost& host) : host_(host) {
    setObjectName("PrintDialogForm");
    setWindowTitle(Caption(kTitle));
    btOk = Put(new QPushButton(Caption(kOk), this), "btOk", 289, 184, 80, 24);
    btOk->setDefault(true);
    btCancel = Put(new QPushButton(Caption(kCancel), this), "btCancel", 289, 213, 80, 24);
    gbPrinter = Put(new QGroupBox(Caption(kPrinterGroup), this), "gbPrinter", 8, 8, 369, 77);
    cbPrinters = Put(new QComboBox(gbPrinter), "cbPrinters", 120, 18, 241, 21);
    btOptions = Put(new QPushButton(Caption(kOptions), gbPrinter), "btOptions", 280, 45, 80, 24);
    rbGraphicMode =
        Put(new QRadioButton(Caption(kGraphicMode), gbPrinter), "rbGraphicMode", 8, 22, 105, 17);
    rbBriskPrinter =
        Put(new QRadioButton(Caption(kBriskMode), gbPrinter), "rbBriskPrinter", 8, 42, 105, 17);
    gbPrint = Put(new QGroupBox(Caption(kPrintGroup), this), "gbPrint", 8, 92, 265, 145);
    rbAll = Put(new QRadioButton(Caption(kAllPages), gbPrint), "rbAll", 8, 16, 70, 17);
    rbPages = Put(new QRadioButton(Caption(kSomePages), gbPrint), "rbPages", 8, 40, 70, 17);
    eStartPage = Put(new TPageSpin(gbPrint, 1), "eStartPage", 80, 40, 48, 21);
    auto* to = Put(new QLabel(Caption(kRangeTo), gbPrint), "Label1", 132, 42, 32, 17);
    to->setAlignment(Qt::AlignHCenter);
    eEndPage = Put(new TPageSpin(gbPrint, 0), "eEndPage", 169, 40, 48, 21);
    cbParity = Put(new QComboBox(gbPrint), "cbParity", 8, 76, 145, 21);
    cbParity->setEditable(true);
    for (int text : {kAllParities, kOddPages, kEvenPages}) cbParity->addItem(Caption(text));
    eCopies = Put(new QSpinBox(gbPrint), "eCopies", 169, 76, 48, 21);
    eCopies->setRange(1, 9999);
    Put(new QLabel(Caption(kCopies), gbPrint), "Label2", 224, 80, 30, 17);
    // Right-aligned, its right edge at 72 as the design's (wide enough for
    // the whole text).
    laLang = Put(new QLabel(Caption(kLanguage), gbPrint), "laLang", 8, 114, 64, 17);
    laLang->setAlignment(Qt::AlignRight);
    cbLang = Put(new QComboBox(gbPrint), "cbLang", 74, 112, 143, 21);
    cbLang->setToolTip(Caption(kLanguageTaken));

    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbPrinters, &QComboBox::activated, this, [this](int i) { Gesture(qpPrinter, i); });
    connect(btOptions, &QPushButton::clicked, this, [this] { Gesture(qpOptions); });
    connect(rbGraphicMode, &QRadioButton::clicked, this, [this] { Gesture(qpMode, 0); });
    connect(rbBriskPrinter, &QRadioButton::clicked, this, [this] { Gesture(qpMode, 1); });
    connect(rbAll, &QRadioButton::clicked, this, [this] { Gesture(qpAll); });
    connect(rbPages, &QRadioButton::clicked, this, [this] { Gesture(qpPages); });
    eStartPage->OnEdited = [this](const QString& text) { Gesture(qpStart, 0, text); };
    eEndPage->OnEdited = [this](const QString& text) { Gesture(qpEnd, 0, text); };
    for (TPageSpin* field : {eStartPage, eEndPage})
      connect(field->Edit(), &QLineEdit::textEdited, this,
              [field](const QString& text) { field->OnEdited(text); });
    connect(cbParity, &QComboBox::activated, this, [this](int i) { Gesture(qpParity, i); });
    connect(eCopies, &QSpinBox::valueChanged, this, [this](int n) { Gesture(qpCopies, n); });
    connect(cbLang, &QComboBox::activated, this, [this](int i) { Gesture(qpLanguage, i); });
    Display(true);
  }

  QPushButton *btOk, *btCancel, *btOptions;
  QGroupBox *gbPrinter, *gbPrint;
  QComboBox *cbPrinters, *cbParity, *cbLang;
  QRadioButton *rbGraphicMode, *rbBriskPrinter, *rbAll, *rbPages;
  TPageSpin *eStartPage, *eEndPage;
  QSpinBox* eCopies;
  QLabel* laLang;

 private:
  // The dialog's text numbers.
  enum : int {
    kOk = 501,
    kCancel = 502,
    kLanguageTaken = 1169,
    kTitle = 3700,
    kPrinterGroup = 3701,
    kOptions = 3702,
    kPrintGroup = 3703,
    kAllPages = 3704,
    kSomePages = 3705,
    kRangeTo = 3706,
    kCopies = 3707,
    kAllParities = 3712,
    kOddPages = 3713,
    kEvenPages = 3714,
    kLanguage = 3715,
    kGraphicMode = 3716,
    kBriskMode = 3717,
  };

  QString Caption(int number) const {
    QString text;
    if (host_.Text)
      host_.Text(
          number,
          [](void* data, const char* t) { *static_cast<QString*>(data) = QString::fromUtf8(t); },
          &text);
    return text.split(';').value(0);
  }
  template <class W>
  static W* Put(W* widget, const QString& name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
  }
  void Gesture(std::int32_t gesture, std::int32_t value = 0, const QString& text = {}) {
    if (updating_ || !host_.Gesture) return;
    const QByteArray bytes = text.toUtf8();
    host_.Gesture(host_.Data, gesture, value, bytes.constData());
    Display(false);
  }
  static void ShowText(QLineEdit* edit, const char* text) {
    const QString shown = QString::fromUtf8(text ? text : "");
    if (edit->text() == shown) return;
    const int caret = edit->cursorPosition();
    edit->setText(shown);
    edit->setCursorPosition(std::min(caret, int(shown.size())));
  }
  static void ShowList(QComboBox* box, const char* const* items, std::int32_t count,
                       std::int32_t index) {
    QStringList texts;
    for (std::int32_t i = 0; i < count; ++i) texts << QString::fromUtf8(items[i]);
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    if (shown != texts) {
      box->clear();
      box->addItems(texts);
    }
    box->setCurrentIndex(index >= 0 && index < count ? int(index) : -1);
  }
  // The state shown; the first time also the rows it hides and the layout.
  void Display(bool first) {
    if (!host_.State) return;
    QyPrintDialogState state{};
    host_.State(host_.Data, &state);
    updating_ = true;
    ShowList(cbPrinters, state.Printers, state.PrinterCount, state.PrinterIndex);
    (state.BriskMode ? rbBriskPrinter : rbGraphicMode)->setChecked(true);
    (state.AllSelected ? rbAll : rbPages)->setChecked(true);
    ShowText(eStartPage->Edit(), state.StartText);
    ShowText(eEndPage->Edit(), state.EndText);
    cbParity->setCurrentIndex(std::clamp(int(state.Parity), 0, 2));
    // The parity's text is read from its start.
    if (cbParity->lineEdit()) cbParity->lineEdit()->setCursorPosition(0);
    eCopies->setValue(std::max(1, int(state.Copies)));
    if (first) {
      ShowList(cbLang, state.Languages, state.LanguageCount, state.LanguageIndex);
      const bool language = state.LanguageCount > 1;
      cbLang->setVisible(language);
      laLang->setVisible(language);
      rbGraphicMode->setVisible(state.ModeShown);
      rbBriskPrinter->setVisible(state.ModeShown);
      rbGraphicMode->setEnabled(state.ModeEnabled);
      rbBriskPrinter->setEnabled(state.ModeEnabled);
      btOptions->setVisible(state.OptionsShown);
      const QyPrintDialogBox& list = state.PrinterList;
      if (list.Width > 0) cbPrinters->setGeometry(list.Left, list.Top, list.Width, list.Height);
      if (state.PrintGroupHeight > 0) gbPrint->resize(gbPrint->width(), state.PrintGroupHeight);
      btOk->move(btOk->x(), state.OkTop);
      btCancel->move(btCancel->x(), state.CancelTop);
      if (state.FormWidth > 0 && state.FormHeight > 0)
        setFixedSize(state.FormWidth, state.FormHeight);
    }
    updating_ = false;
  }

  const QyPrintDialogHost& host_;
  bool updating_ = false;
};

std::int32_t PrintDialog(const QyPrintDialogHost* host) {
  if (!host || host->Size < sizeof(QyPrintDialogHost)) return 0;
  TPrintDialogForm form(*host);
  return form.exec() == QDialog::Accepted ? 1 : 0;
}

// ----- A printer's options

// One list per option of the printer, as the suite's printer options form:
// the values the printer accepts, the current one first when it is not
// among them.
std::int32_t PrinterOptions(const QyPrinterOptionsHost* host) {
  if (!host || host->Size < sizeof(QyPrinterOptionsHost)) return 0;
  QDialog form;
  form.setObjectName("PrinterOptionsForm");
  form.setWindowTitle(QString::fromUtf8(host->Printer ? host->Printer : ""));
  auto* layout = new QFormLayout(&form);
  std::vector<QComboBox*> lists;
  for (std::int32_t i = 0; i < host->Count; ++i) {
    auto* list = new QComboBox(&form);
    const QString value = QString::fromUtf8(host->Values[i]);
    QStringList values;
    for (std::int32_t j = 0; j < host->ChoiceCounts[i]; ++j)
      values << QString::fromUtf8(host->Choices[i][j]);
    if (!value.isEmpty() && !values.contains(value)) values.prepend(value);
    list->addItems(values);
    list->setCurrentText(value);
    const QString name = QString::fromUtf8(host->Names[i]);
    list->setObjectName(name);
    layout->addRow(name, list);
    lists.push_back(list);
  }
  const auto caption = [host](int number) {
    QString text;
    if (host->Text)
      host->Text(
          number,
          [](void* data, const char* t) { *static_cast<QString*>(data) = QString::fromUtf8(t); },
          &text);
    return text.split(';').value(0);
  };
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
  buttons->button(QDialogButtonBox::Ok)->setText(caption(501));
  buttons->button(QDialogButtonBox::Cancel)->setText(caption(502));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
  layout->addRow(buttons);
  if (form.exec() != QDialog::Accepted) return 0;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (host->Chosen)
      host->Chosen(host->Data, std::int32_t(i), lists[i]->currentText().toUtf8().constData());
  return 1;
}

// ----- The table

int gArgc = 3;
char gProgram[] = "Quillcore41";
char gPlatformSwitch[] = "-platform";
char gPlatform[] = "xcb";
char* gArgv[] = {gProgram, gPlatformSwitch, gPlatform, nullptr};

// The program's Qt application, or one made here on the calling thread.
bool EnsureApplication() {
  if (!QCoreApplication::instance()) new QApplication(gArgc, gArgv);
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

std::int32_t OpenWindow(std::uint64_t parent, const QyPreviewHost* host, void** window) {
  *window = nullptr;
  int width = 0, height = 0;
  if (parent != 0 && !WindowSize(parent, width, height)) return 153;
  QWindow* container = parent != 0 ? QWindow::fromWinId(WId(parent)) : nullptr;
  if (parent != 0 && !container) return 153;
  auto* form = new TProgramPreviewWindow(*host);
  if (container) {
    // Inside the program's window, filling it.
    form->setWindowFlags(Qt::FramelessWindowHint);
    form->winId();
    form->windowHandle()->setParent(container);
    form->setGeometry(0, 0, width, height);
    form->Parent = parent;
  }
  // Shown with its first page: a preview that turns out to paint into a
  // box of the program never shows it.
  form->layout()->activate();
  *window = form;
  return 0;
}

void ShowPage(void* window, const QyPagePicture* picture, std::int32_t x, std::int32_t y,
              const QyPreviewState* state) {
  static_cast<TProgramPreviewWindow*>(window)->Show(*picture, QPoint(x, y), *state);
}

void FitToParent(void* window) {
  auto* form = static_cast<TProgramPreviewWindow*>(window);
  form->FitToParent(form->Parent);
  QApplication::processEvents();
}

void ViewSize(void* window, std::int32_t* width, std::int32_t* height) {
  const QSize size = static_cast<TProgramPreviewWindow*>(window)->ViewSize();
  *width = size.width();
  *height = size.height();
}

void CloseWindow(void* window) {
  // Deleted later: the call may come from one of the window's own buttons.
  auto* form = static_cast<TProgramPreviewWindow*>(window);
  form->Detach();
  form->hide();
  form->deleteLater();
}

// The visual of a drawable: a window's own; for a pixmap, the screen's
// default when the depths agree.
Visual* VisualOf(Display* display, Drawable drawable, int depth) {
  TXErrorTrap trap;
  XWindowAttributes attributes{};
  const Status got = XGetWindowAttributes(display, Window(drawable), &attributes);
  if (!trap.Failed(display) && got) return attributes.visual;
  const int screen = DefaultScreen(display);
  return DefaultDepth(display, screen) == depth ? DefaultVisual(display, screen) : nullptr;
}

std::int32_t PaintBox(std::uint64_t drawable, const QyPagePicture* picture, std::int32_t left,
                      std::int32_t top, std::int32_t width, std::int32_t height) {
  Display* display = XDisplay();
  if (!display || drawable == 0) return 1266;
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  {
    TXErrorTrap trap;
    const Status got =
        XGetGeometry(display, Drawable(drawable), &root, &x, &y, &w, &h, &border, &depth);
    if (trap.Failed(display) || !got) return 1266;
  }
  Visual* visual = VisualOf(display, Drawable(drawable), int(depth));
  if (!visual) return 1266;
  cairo_surface_t* target =
      cairo_xlib_surface_create(display, Drawable(drawable), visual, int(w), int(h));
  cairo_t* cr = cairo_create(target);
  cairo_rectangle(cr, left, top, width, height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  if (picture->Pixels && picture->Width > 0 && picture->Height > 0) {
    cairo_surface_t* page = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(picture->Pixels), CAIRO_FORMAT_ARGB32, picture->Width,
        picture->Height, picture->Stride);
    cairo_set_source_surface(cr, page, left, top);
    cairo_paint(cr);
    cairo_surface_destroy(page);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  XSync(display, False);
  return 0;
}

void ProcessEvents() {
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::sendPostedEvents();
  QApplication::processEvents(QEventLoop::AllEvents);
  QGuiApplication::sync();
}

}  // namespace

QY_UI_EXPORT std::int32_t QyUiConnect(QyPreviewUi* ui) {
  if (!ui || ui->Size < sizeof(QyPreviewUi)) return 2;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || !XDisplay()) return 1266;
  if (!EnsureApplication()) return 1266;
  ui->OpenWindow = OpenWindow;
  ui->ShowPage = ShowPage;
  ui->FitToParent = FitToParent;
  ui->ViewSize = ViewSize;
  ui->CloseWindow = CloseWindow;
  ui->PaintBox = PaintBox;
  ui->ProcessEvents = ProcessEvents;
  ui->ExportDialog = ExportDialog;
  ui->PrintDialog = PrintDialog;
  ui->PrinterOptions = PrinterOptions;
  return 0;
}
