/*
 * Shows an archive's pages in a dialog with a group tree, zoom, clickable areas and keyword
 * search. Page changes go through GoToPage, which reads the page and calls ApplyZoom; that resizes
 * the paint box, sets the buttons and asks for a repaint. Painting, mouse hits and keyword
 * scrolling all convert between page units and pixels with zoom_ and pageRect_, so pageRect_ has
 * to be renewed when the zoom or the box changes. The first showEvent fills the window from the
 * reader, which must therefore be open by then; currentPage_ at 0 means no page is shown.
 */
#include "programs/slidereel/slide_viewer_form.h"

#include <cairo.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "lib/messages.h"
#include "output/page/cairo_render.h"
#include "programs/slidereel/slide_search_form.h"

namespace qy::slidereel {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kPurple(128, 0, 128);
constexpr int kMargin = 16;
// Where the status bar's label points; a setting of this build.
constexpr const char kMakerAddress[] = "https://corvalen.example/";

int Nearest(long double v) { return int(std::nearbyint(double(v))); }

// A magnifying glass, drawn here: the program carries no resource files.
QCursor ZoomCursor() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPoint(16, 16), QPoint(27, 27));
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPoint(11, 11), 8, 8);
  painter.end();
  return QCursor(picture, 11, 11);
}

}  // namespace

// The page's widget inside the scroll box: it paints and hands the mouse to
// the window.
class TSlidePaintBox : public QWidget {
 public:
  explicit TSlidePaintBox(TSlideViewerForm& form) : form_(form) {
    setObjectName("paintBox");
    // Moves have to arrive with no button held, or the cursor could not change over a link.
    setMouseTracking(true);
    // Qt then skips erasing the background, so Paint must cover the whole exposed area, which its
    // first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // The image is valid only for imagePage and imageZoom; Paint draws it anew when either differs.
  // Page 0 matches no page shown, so the first paint draws.
  QImage image;  // the page at the zoom it was drawn at
  std::int32_t imagePage = 0;
  long double imageZoom = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    form_.Paint(painter, event->rect());
  }
  void mousePressEvent(QMouseEvent* event) override {
    form_.MousePressed(event->position().toPoint(), event->button());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    form_.MouseMoved(event->position().toPoint());
  }

 private:
  TSlideViewerForm& form_;
};

TSlideViewerForm::TSlideViewerForm(TLeafcabinet& reader, QWidget* parent)
    : QDialog(parent), reader_(reader) {
  setObjectName("SlideViewerForm");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolBar(layout);

  splitter = new QSplitter(this);
  tvGroups = new QTreeWidget(splitter);
  tvGroups->setObjectName("tvGroups");
  tvGroups->header()->hide();
  tvGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
  scrollBox = new QScrollArea(splitter);
  scrollBox->setObjectName("scrollBox");
  scrollBox->setBackgroundRole(QPalette::Dark);
  scrollBox->setStyleSheet("QScrollArea { background: rgb(128,128,128); }");
  paintBox = box_ = new TSlidePaintBox(*this);
  // The scroll area takes ownership of the box but is not set to resize it, so its size is
  // FitPaintBox's to choose.
  scrollBox->setWidget(paintBox);
  // The box follows the view's size (a window maximised after it showed, a
  // splitter moved): sized once, it kept the size of the first view.
  scrollBox->viewport()->installEventFilter(this);
  splitter->addWidget(tvGroups);
  splitter->addWidget(scrollBox);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({185, 800});
  layout->addWidget(splitter, 1);
  BuildStatusBar(layout);

  paintBox->setCursor(ZoomCursor());
  tmPageEntry.setInterval(500);
  tmZoomEntry.setInterval(800);
  tmZoomDisplay.setInterval(100);
  tmLinkState.setInterval(5000);
  // Starting a running timer restarts its count, so a burst of edits acts once: two changes of the
  // page number 200 ms apart lead to one jump, 700 ms after the first.
  for (QTimer* t : {&tmPageEntry, &tmZoomEntry, &tmZoomDisplay, &tmLinkState})
    t->setSingleShot(true);
  connect(&tmPageEntry, &QTimer::timeout, this, [this] { GoToPage(edPage->value()); });
  connect(&tmZoomEntry, &QTimer::timeout, this, [this] { ZoomTyped(); });
  connect(&tmZoomDisplay, &QTimer::timeout, this, [this] { ShowZoom(); });
  connect(&tmLinkState, &QTimer::timeout, this, [this] { LinkStateElapsed(); });
  connect(tvGroups, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { TreeNodeChosen(item); });
  connect(tvGroups, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* item) { RootCollapsed(item); });

  ShowError = [this](const std::string& message) {
    QMessageBox::critical(this, windowTitle(), QString::fromStdString(message));
  };
  AskKeyword = [this] {
    TSlideSearchForm search(reader_, this);
    return search.exec() == QDialog::Accepted ? search.ChosenIndex() : -1;
  };
}

TSlideViewerForm::~TSlideViewerForm() = default;

void TSlideViewerForm::BuildToolBar(QVBoxLayout* layout) {
  auto* bar = new QToolBar(this);
  bar->setObjectName("ToolBar");
  bar->setIconSize(QSize(22, 22));
  auto button = [&](const char* name, const QString& text, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setToolTip(text);
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setFixedSize(35, 28);
    bar->addWidget(b);
    return b;
  };
  btTree = button("btTree", "Groups", QStyle::SP_FileDialogListView);
  btTree->setCheckable(true);
  btTree->setChecked(true);
  btFirst = button("btFirst", "First page", QStyle::SP_MediaSkipBackward);
  btPrevious = button("btPrevious", "Previous page", QStyle::SP_MediaSeekBackward);
  edPage = new QSpinBox(bar);
  edPage->setObjectName("edPage");
  edPage->setMinimum(1);
  bar->addWidget(edPage);
  btNext = button("btNext", "Next page", QStyle::SP_MediaSeekForward);
  btLast = button("btLast", "Last page", QStyle::SP_MediaSkipForward);
  btSearch = button("btSearch", "Search", QStyle::SP_FileDialogContentsView);
  btSearchNext = button("btSearchNext", "Search next", QStyle::SP_ArrowForward);
  cbZoom = new QComboBox(bar);
  cbZoom->setObjectName("cbZoom");
  cbZoom->setEditable(true);
  cbZoom->setInsertPolicy(QComboBox::NoInsert);
  cbZoom->setFixedWidth(125);
  cbZoom->setMaxVisibleItems(15);
  cbZoom->setCompleter(nullptr);  // typed digits stay as typed
  bar->addWidget(cbZoom);
  btClose = button("btClose", "Close", QStyle::SP_DialogCloseButton);
  layout->addWidget(bar);

  connect(btTree, &QToolButton::toggled, this, [this](bool on) { tvGroups->setVisible(on); });
  connect(btFirst, &QToolButton::clicked, this, [this] { GoToPage(1); });
  // From page 1 this would ask for page 0, which GoToPage takes as the last page; ApplyZoom keeps
  // the button disabled there.
  connect(btPrevious, &QToolButton::clicked, this, [this] { GoToPage(currentPage_ - 1); });
  connect(btNext, &QToolButton::clicked, this, [this] { GoToPage(currentPage_ + 1); });
  connect(btLast, &QToolButton::clicked, this, [this] { GoToPage(0); });
  connect(btClose, &QToolButton::clicked, this, &QDialog::accept);
  connect(btSearch, &QToolButton::clicked, this, [this] { SearchClicked(); });
  connect(btSearchNext, &QToolButton::clicked, this, [this] { SearchNextClicked(); });
  connect(edPage, &QSpinBox::valueChanged, this, [this] { tmPageEntry.start(); });
  connect(cbZoom, &QComboBox::activated, this, [this](int index) { ZoomChosen(index); });
  // textEdited fires for the user's typing only, so the caption ShowZoom writes does not start the
  // timer.
  connect(cbZoom->lineEdit(), &QLineEdit::textEdited, this, [this] { tmZoomEntry.start(); });
  cbZoom->installEventFilter(this);
  cbZoom->lineEdit()->installEventFilter(this);
}

void TSlideViewerForm::BuildStatusBar(QVBoxLayout* layout) {
  auto* bar = new QWidget(this);
  bar->setObjectName("StatusBar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  lbFileName = new QLabel(bar);
  lbFileName->setObjectName("lbFileName");
  row->addWidget(lbFileName, 1);
  row->addWidget(new QLabel("  Corvalen Archive viewer", bar));
  lbMaker =
      new QLabel(QString("<a href=\"%1\" style=\"color:blue\">%1</a>").arg(kMakerAddress), bar);
  lbMaker->setObjectName("lbMaker");
  lbMaker->setCursor(Qt::PointingHandCursor);
  lbMaker->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(lbMaker, &QLabel::linkActivated, this,
          [this](const QString& link) { OpenLink(link.toStdString()); });
  row->addWidget(lbMaker);
  layout->addWidget(bar);
}

void TSlideViewerForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window restored from minimised can be shown again; filling it twice would double the zoom
  // list and go back to page 1.
  if (shown_) return;
  shown_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    const QSignalBlocker quiet(cbZoom);
    for (const TZoomItem& item : kZoomItems) cbZoom->addItem(item.Caption, item.Value);
    cbZoom->setCurrentIndex(cbZoom->findData(100));  // the zoom it starts at
  }
  setWindowTitle(QString::fromStdString(reader_.GetTitle()));
  scrollBox->horizontalScrollBar()->setValue(0);
  scrollBox->verticalScrollBar()->setValue(0);
  lbFileName->setText(QString::fromStdString(reader_.FileName()));
  if (reader_.KeyCount() > 0) {
    BuildGroupTree();
  } else {
    btTree->setChecked(false);
    tvGroups->hide();
    btTree->hide();
  }
  btSearch->setEnabled(!reader_.Keywords().empty());
  btSearchNext->setEnabled(false);
  // With no page counted as shown, GoToPage(1) is not refused as a repeat.
  currentPage_ = 0;
  zoom_ = 1.0L;
  GoToPage(1);
  QApplication::restoreOverrideCursor();
}

void TSlideViewerForm::GoToPage(std::int32_t n) {
  if (n == 0) n = reader_.PageCount();
  // An archive without pages still has 0 here and stops. Asking for the page already shown does
  // nothing, not even a repaint.
  if (n <= 0 || n > reader_.PageCount() || n == currentPage_) return;
  try {
    reader_.ReadPage(n);
  } catch (const std::exception& e) {
    ShowError(e.what());
    // The window stays on the page it showed.
    if (currentPage_ > 0) try {
        // The failed read has already emptied the areas, so the former page is read again to bring
        // them back. A second failure is dropped, as the first was shown.
        reader_.ReadPage(currentPage_);
      } catch (const std::exception&) {
      }
    return;
  }
  // It points into the area list that the read has just refilled.
  hotArea_ = nullptr;
  currentPage_ = n;
  ApplyZoom();
}

QSize TSlideViewerForm::ZoomedSize() const {
  return {Nearest(reader_.Page().Width * zoom_), Nearest(reader_.Page().Height * zoom_)};
}

// The paint box: the zoomed sheet and its margins, at least the view.
void TSlideViewerForm::FitPaintBox() {
  const QSize zoomed = ZoomedSize();
  const QSize view = scrollBox->viewport()->size();
  // 32 is a margin on both sides: a 790 pixel wide sheet in an 800 pixel view makes the box 822
  // wide and the view scrolls.
  paintBox->resize(std::max(view.width(), zoomed.width() + 32),
                   std::max(view.height(), zoomed.height() + 32));
  pageRect_ = SheetRect();
}

// The sheet on the paint box: 16 pixels in where the box is no wider than
// the sheet and its margins, else centred (and the same down).
QRect TSlideViewerForm::SheetRect() const {
  const QSize zoomed = ZoomedSize();
  const QSize box = paintBox->size();
  auto start = [](int boxSize, int zoomedSize) {
    if (boxSize < zoomedSize + 32) return kMargin;
    // For a sheet of 600, a box of 1000 gives 184; a box of 650 gives 9, raised to 16.
    return std::max(kMargin, Nearest((boxSize - zoomedSize - 32) / 2.0L));
  };
  return {QPoint(start(box.width(), zoomed.width()), start(box.height(), zoomed.height())), zoomed};
}

void TSlideViewerForm::ApplyZoom() {
  FitPaintBox();
  const bool back = currentPage_ > 1, forward = currentPage_ < reader_.PageCount();
  btFirst->setEnabled(back);
  btPrevious->setEnabled(back);
  btNext->setEnabled(forward);
  btLast->setEnabled(forward);
  edPage->setEnabled(back || forward);
  {
    const QSignalBlocker quiet(edPage);
    // The maximum goes first, as a spin box holds its value within its range. The blocker keeps
    // this update from starting tmPageEntry, which would ask for the page again.
    edPage->setMaximum(std::max(1, reader_.PageCount()));
    edPage->setValue(currentPage_);
  }
  cbZoom->setEnabled(true);
  btClose->setEnabled(true);
  // The delayed caption replaces the combo's own text with the zoom reached, so "Page width" turns
  // into, say, "87 %".
  tmZoomDisplay.start();
  paintBox->update();
  SelectTreeNodeOfPage();
  // F3 is caught only on the zoom box and its line edit, so the focus goes back there.
  cbZoom->setFocus();
}

void TSlideViewerForm::SetFitZoom(int kind) {
  const auto& page = reader_.Page();
  // A page without width or height takes 100 % too, which keeps the divisions below from a zero
  // divisor.
  if (kind == 0 || page.Width <= 0 || page.Height <= 0) {
    zoom_ = 1.0L;
    return;
  }
  const QSize box = scrollBox->size();
  // Both ratios kept at single precision, as the comparison always was.
  const float byWidth = float(box.width() - 48) / float(page.Width);
  const float byHeight = float(box.height() - 48) / float(page.Height);
  // A page of 1000 by 1500 in a box of 848 by 648 has ratios of about 0.8 and 0.4: page width
  // takes 0.8, whole page 0.4.
  zoom_ = kind == 1 ? byWidth : std::min(byWidth, byHeight);
  zoom_ = std::max(zoom_, kMinZoom);
}

void TSlideViewerForm::ZoomChosen(int index) {
  // A typed zoom still waiting would otherwise replace this choice when its timer ends.
  tmZoomEntry.stop();
  const int value = cbZoom->itemData(index).toInt();
  if (value > 2) zoom_ = value / 100.0L;
  else SetFitZoom(value);
  ApplyZoom();
}

void TSlideViewerForm::ZoomTyped() {
  zoom_ = TypedZoom(cbZoom->currentText().toStdString());
  ApplyZoom();
}

void TSlideViewerForm::ShowZoom() {
  const QSignalBlocker quiet(cbZoom);
  cbZoom->setEditText(QString::fromStdString(ZoomCaption(zoom_)));
}

// At zoom 1.5 with the sheet at 16, page unit 200 falls on pixel 316. MouseMoved does the reverse,
// so the two must change together.
int TSlideViewerForm::PageX(std::int32_t v) const { return Nearest(v * zoom_ + pageRect_.left()); }
int TSlideViewerForm::PageY(std::int32_t v) const { return Nearest(v * zoom_ + pageRect_.top()); }

void TSlideViewerForm::Paint(QPainter& painter, const QRect& exposed) {
  painter.fillRect(exposed, kGrey);
  if (currentPage_ == 0) return;
  pageRect_ = SheetRect();
  const QRect& r = pageRect_;
  painter.fillRect(r, Qt::white);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  // QRect::right() and bottom() lie one pixel short of these edges, so they are added up here for
  // the shadow's line.
  const int right = r.left() + r.width(), bottom = r.top() + r.height();
  painter.drawPolyline(QPolygon({QPoint(right + 2, r.top() + 8), QPoint(right + 2, bottom + 2),
                                 QPoint(r.left() + 8, bottom + 2)}));
  if (box_->imagePage != currentPage_ || box_->imageZoom != zoom_) {
    // At least 1 pixel each way, since an empty QImage has no memory for cairo to draw into.
    QImage image(std::max(1, r.width()), std::max(1, r.height()),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Cairo draws straight into the image's memory, whose premultiplied 32-bit layout it shares.
    // The surface must be finished before the image is used and must not outlive it.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                            image.height(), int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    page::RenderPage(reader_.Page(), cr, double(zoom_));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    box_->image = image;
    box_->imagePage = currentPage_;
    box_->imageZoom = zoom_;
  }
  painter.drawImage(r.topLeft(), box_->image);
  // Areas are painted over the cached image at each paint, so a link can change colour without the
  // page being rendered again.
  for (const TSlideActiveArea& area : reader_.Areas()) {
    QFont font(QString::fromStdString(area.FontName));
    // Point sizes on a 96-dpi page.
    font.setPixelSize(std::max(1, Nearest(area.FontSize * zoom_ * 96 / 72)));
    font.setBold(area.FontStyle & 1);
    font.setItalic(area.FontStyle & 2);
    font.setStrikeOut(area.FontStyle & 8);
    font.setUnderline(true);
    painter.setFont(font);
    painter.setPen(area.State == TSlideActiveArea::asNotVisited    ? Qt::blue
                   : area.State == TSlideActiveArea::asJustClicked ? Qt::red
                                                                   : kPurple);
    const QRect clip(QPoint(PageX(area.Left), PageY(area.Top)),
                     QPoint(PageX(area.Right), PageY(area.Bottom)));
    painter.save();
    // The clip cuts a text too long for its area; restore lifts it before the next area.
    painter.setClipRect(clip);
    painter.drawText(QRect(QPoint(PageX(area.TextX), PageY(area.TextY)), clip.bottomRight()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(area.Text));
    painter.restore();
  }
}

void TSlideViewerForm::MousePressed(const QPoint& at, Qt::MouseButton button) {
  if (currentPage_ == 0) return;
  // Finds the area under the press itself, as the page or zoom may have changed since the last
  // move.
  MouseMoved(at);
  if (button == Qt::LeftButton && hotArea_) {
    RunArea(*hotArea_);
  } else if (button == Qt::LeftButton || button == Qt::RightButton) {
    // A right click shrinks the page even over a link; other buttons leave the zoom alone.
    zoom_ = ClickedZoom(zoom_, button == Qt::LeftButton);
  }
  ApplyZoom();
}

void TSlideViewerForm::MouseMoved(const QPoint& at) {
  hotArea_ = nullptr;
  if (currentPage_ > 0 && zoom_ > 0) {
    const auto x = std::int32_t(Nearest((at.x() - pageRect_.left()) / zoom_));
    const auto y = std::int32_t(Nearest((at.y() - pageRect_.top()) / zoom_));
    // Where areas overlap, the first in the reader's order wins. hotArea_ points into that list
    // and holds until the next page is read.
    for (TSlideActiveArea& area : reader_.Areas())
      if (area.Contains(x, y)) {
        hotArea_ = &area;
        break;
      }
  }
  UpdateCursor();
}

void TSlideViewerForm::UpdateCursor() {
  if (hotArea_) paintBox->setCursor(Qt::PointingHandCursor);
  else if (btClose->isEnabled()) paintBox->setCursor(ZoomCursor());
  else paintBox->setCursor(Qt::WaitCursor);
}

void TSlideViewerForm::RunArea(TSlideActiveArea& area) {
  area.State = TSlideActiveArea::asJustClicked;
  paintBox->update();
  const std::string link = area.Link;
  try {
    Links.Open(link);
  } catch (const std::exception& e) {
    // Takes the area from red back to its colour before the click, visited or not.
    reader_.UpdateAreaStates();
    ShowError(e.what());
    return;
  }
  if (std::find(reader_.VisitedLinks.begin(), reader_.VisitedLinks.end(), link) ==
      reader_.VisitedLinks.end())
    reader_.VisitedLinks.push_back(link);
  // The new link is listed but the states are not updated yet, so the area stays red for 5
  // seconds, then turns purple with any other area of the same link.
  tmLinkState.start();
}

void TSlideViewerForm::OpenLink(const std::string& link) {
  try {
    Links.Open(link);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TSlideViewerForm::LinkStateElapsed() {
  reader_.UpdateAreaStates();
  paintBox->update();
}

bool TSlideViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (scrollBox && watched == scrollBox->viewport() && event->type() == QEvent::Resize &&
      currentPage_ > 0)
    FitPaintBox();
  if ((watched == cbZoom || watched == cbZoom->lineEdit()) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
    if (btSearchNext->isEnabled()) SearchNextClicked();
    else QApplication::beep();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ----- Groups

void TSlideViewerForm::BuildGroupTree() {
  const QSignalBlocker quiet(tvGroups);
  tvGroups->clear();
  groups_ = reader_.Groups();
  auto* root = new QTreeWidgetItem(tvGroups, {QString::fromStdString(reader_.GetTitle())});
  root->setData(0, Qt::UserRole, -1);
  std::vector<QTreeWidgetItem*> items;
  // A parent comes before its children in this list, so its item exists when they are made. Each
  // item holds the index of the first record beneath it in groups_, and -1 marks the root.
  for (const TGroupNode& node : GroupNodes(groups_, reader_.KeyCount())) {
    QTreeWidgetItem* parent = node.Parent < 0 ? root : items[std::size_t(node.Parent)];
    auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(node.Text)});
    item->setData(0, Qt::UserRole, node.Group);
    items.push_back(item);
  }
  tvGroups->expandItem(root);
}

void TSlideViewerForm::SelectTreeNodeOfPage() {
  if (tvGroups->topLevelItemCount() == 0) return;
  QTreeWidgetItem* selected = tvGroups->currentItem();
  QTreeWidgetItem* root = tvGroups->topLevelItem(0);
  // While the root is selected the tree does not follow the page.
  if (selected == root) return;
  auto pageOf = [this](QTreeWidgetItem* item) {
    const int g = item->data(0, Qt::UserRole).toInt();
    return g < 0 ? 1 : groups_[std::size_t(g)].Page;
  };
  // Several nodes can start on one page, as a group and its first subgroup do; the user's own
  // choice among them is kept.
  if (selected && pageOf(selected) == currentPage_) return;
  for (QTreeWidgetItemIterator it(tvGroups); *it; ++it) {
    // Takes the first node from the top that starts on this very page. On a page where no group
    // starts, the selection stays.
    if (*it == root || pageOf(*it) != currentPage_) continue;
    const QSignalBlocker quiet(tvGroups);
    tvGroups->setCurrentItem(*it);
    return;
  }
}

void TSlideViewerForm::TreeNodeChosen(QTreeWidgetItem* item) {
  if (!item) return;
  const int g = item->data(0, Qt::UserRole).toInt();
  try {
    GoToPage(g < 0 ? 1 : reader_.PageOfKeys(*groups_[std::size_t(g)].Keys));
  } catch (const std::exception&) {
    // A group that cannot be followed leaves the page as it is.
  }
}

void TSlideViewerForm::RootCollapsed(QTreeWidgetItem* item) {
  if (item != tvGroups->topLevelItem(0)) return;
  const QSignalBlocker quiet(tvGroups);
  // Folding the root closes the levels below but leaves the first in view. The blocker keeps these
  // calls from entering this method again.
  tvGroups->collapseAll();
  tvGroups->expandItem(item);
}

// ----- Keywords

void TSlideViewerForm::SearchClicked() {
  const int index = AskKeyword();
  if (index < 0 || std::size_t(index) >= reader_.Keywords().size()) return;
  const auto& pages = reader_.Keywords()[std::size_t(index)].Pages;
  if (pages.empty()) return;
  keyword_ = index;
  keywordPosition_ = 0;
  GoToPage(pages.front());
  btSearchNext->setEnabled(pages.size() > 1);
  ShowKeyword();
}

void TSlideViewerForm::SearchNextClicked() {
  if (keyword_ < 0) return;
  const auto& pages = reader_.Keywords()[std::size_t(keyword_)].Pages;
  // For pages 3, 7, 9 the first call goes to 7 and leaves the button enabled, the second goes to 9
  // and disables it.
  if (keywordPosition_ + 1 >= pages.size()) return;
  ++keywordPosition_;
  btSearchNext->setEnabled(keywordPosition_ + 1 < pages.size());
  GoToPage(pages[keywordPosition_]);
  ShowKeyword();
}

// Scrolls the page shown so that the keyword's place on it is in view, with
// some of its surroundings.
void TSlideViewerForm::ShowKeyword() {
  if (keyword_ < 0 || currentPage_ == 0) return;
  const auto place = KeywordPlace(reader_.Page(), reader_.Keywords()[std::size_t(keyword_)].Word);
  if (!place) return;
  const QRect hit = BoxRect(*place);
  // The margins are counted from the word's centre, so half its size is added: a word 80 pixels
  // wide gets 88 each way, leaving 48 around it.
  scrollBox->ensureVisible(hit.center().x(), hit.center().y(), hit.width() / 2 + 48,
                           hit.height() / 2 + 48);
}

QRect TSlideViewerForm::BoxRect(const page::TRect& place) const {
  return {QPoint(PageX(place.Left), PageY(place.Top)),
          QPoint(PageX(place.Right), PageY(place.Bottom))};
}

}  // namespace qy::slidereel
