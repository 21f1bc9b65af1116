/*
 * Shows a report design as a tree, a column of block bands and a property notebook, and turns
 * mouse and keyboard input into changes of the design. The selection is the shared state: user
 * input alters it, then SelectionChanged brings tree, bands, handles, menus and property pages
 * into line. Drags only collect offsets until EndMouseAction applies and commits them through the
 * edit cycle, whose hooks mark the report, store undo states and refresh the pages. Tree nodes and
 * bands hold raw pointers into the report, so BuildReportTree must run whenever its blocks have
 * been replaced.
 */
#include "designer/gui/design_viewer_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <random>

#include "designer/band_layout.h"
#include "designer/block_render.h"
#include "designer/design_samples.h"
#include "designer/gui/block_viewer.h"
#include "designer/gui/design_toolbox.h"
#include "designer/gui/property_pages.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"

namespace qy {

using namespace design;

namespace {

constexpr int kRulerHeight = 20;
// Stays part of PropsHeight even when the notebook below it is hidden.
constexpr int kTitleStripHeight = 24;
// The property notebook below the title strip.
constexpr int kPagesHeight = 240;

// Roles of the tree items: the object, the image and the state image.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
// Set only on nodes of blocks that belong to the model; other nodes have no data under this role.
constexpr int kStateImageRole = Qt::UserRole + 2;

// A sizing handle: pressed, dragged and released by tracking the mouse.
class THandle : public QWidget {
 public:
  // The number is the index in Handles and tells HandlePressed which edges the drag moves. A
  // handle starts hidden and appears only through DisplayActiveHandles.
  THandle(TDesignViewerForm& form, int number, QWidget* parent)
      : QWidget(parent), form_(form), number_(number) {
    resize(5, 5);
    setAutoFillBackground(true);
    // Numbers run round the frame, so opposite handles, n and n + 4, share a cursor: 1 and 5 both
    // size vertically.
    static const Qt::CursorShape shapes[8] = {
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    setCursor(shapes[number]);
    hide();
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Screen coordinates, because the drag offset is the difference to the start in mouseStart_,
    // which is kept in screen coordinates too. They do not depend on which panel the handle
    // currently sits in.
    const QPoint at = e->globalPosition().toPoint();
    if (e->button() == Qt::LeftButton) ShowingErrors([&] { form_.HandlePressed(number_, at); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint at = e->globalPosition().toPoint();
    if (e->buttons() & Qt::LeftButton) ShowingErrors([&] { form_.HandleMoved(at); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) ShowingErrors([&] { form_.HandleReleased(); });
  }

 private:
  TDesignViewerForm& form_;
  int number_;
};

// The horizontal ruler: whole units along the document's width, and the
// guide of the mouse's x.
class TRuler : public QWidget {
 public:
  explicit TRuler(TDesignViewerForm& form, QWidget* parent) : QWidget(parent), form_(form) {}
  // The x to mark, in the ruler's own pixels; -1 draws no guide.
  int Guide = -1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(Qt::black);
    const TReportDevice& device = form_.Report().Device();
    const TDocument& document = form_.Report().Document();
    // The marks come out in zoomed pixels, with the device converting report units, so the
    // painting below needs no scaling of its own.
    const TRulerMarks marks = RulerMarks(document.GetWidth(), form_.ZoomFactor(),
                                         [&](long double v) { return device.XToPx(v); });
    const QFontMetrics metrics(font());
    for (const TRulerNumber& n : marks.Numbers) {
      const QString text = QString::number(n.N);
      // Half the text width is taken off so that the number is centred on its mark. Ticks grow
      // upwards from the lower edge.
      p.drawText(n.X - metrics.horizontalAdvance(text) / 2, 2 + metrics.ascent(), text);
    }
    for (const TRulerTick& t : marks.Ticks) p.drawLine(t.X, height() - t.Length, t.X, height());
    if (Guide >= 0) p.drawLine(Guide, 0, Guide, height());
  }

 private:
  TDesignViewerForm& form_;
};

std::string UpperAscii(const std::string& s) {
  std::string out = s;
  // The cast is needed because std::toupper is undefined for negative values, which a plain char
  // above 127 may have.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Wraps the work of event handlers so that no std::exception travels into Qt's event loop, which
// does not support it. Anything thrown that does not derive from std::exception still passes
// through.
void ShowingErrors(const std::function<void()>& handle) {
  try {
    handle();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

// The commands and the layout get a function instead of a report reference, because the component
// may hold another report after an undo or a reload. They ask for the current one at each use.
TDesignViewerForm::TDesignViewerForm(TDesignReport& component, QWidget* parent)
    : QWidget(parent),
      component_(component),
      commands_([this]() -> TDeviceReport& { return Report(); }, selection_, cycle_),
      layout_([this]() -> TDeviceReport& { return Report(); }, selection_, cycle_) {
  const TEnvironment* env = Process().Env;
  bandColor_ = env ? env->ConfigColors[clHypercubeBackground] : RGB(255, 240, 192);
  // A configured colour of zero counts as not set and gives way to the same default as a missing
  // environment.
  if (bandColor_ == 0) bandColor_ = RGB(255, 240, 192);
  BuildWidgets();
  // Only the initial delay; the timer is not started here, and DeferCommit sets its own delay each
  // time.
  tmRefresh.setInterval(1500);
  connect(&tmRefresh, &QTimer::timeout, this,
          [this] { ShowingErrors([this] { ApplyDeferredEdit(); }); });
  // The cycle knows nothing of widgets: these hooks are how a commit marks the report, saves an
  // undo state and refreshes the view.
  cycle_.MarkChanged = [this] { MarkCommitted(); };
  cycle_.SaveUndo = [this](const std::string& d) { component_.SaveUndo(d); };
  cycle_.UpdateActions = [this] { UpdateActions(); };
  cycle_.RefreshPages = [this] {
    ShowProperties();
    if (currentBand_) currentBand_->UpdateCursor();
  };
  WireCommands();
}

TDesignViewerForm::~TDesignViewerForm() {
  // Handles on display are children of a band's panel. They go back to the container first, so
  // that destroying the bands cannot delete them while Handles still points at them.
  HideHandles();
  bands_.clear();
  // Hiding the window as it goes takes the focus from an edit of the property
  // pages, which would then hand its text to this half-destroyed view.
  if (pcProps)
    for (QObject* child : pcProps->findChildren<QObject*>()) child->disconnect(pcProps);
}

// Asked of the component on each call and not cached, since the design can be replaced; do not
// keep the reference across an undo or a reload.
TDeviceReport& TDesignViewerForm::Report() const { return component_.Design(); }

void TDesignViewerForm::BuildWidgets() {
  setObjectName("TDesignViewerForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolBar();
  layout->addWidget(tbDesign);
  pnDesignViewer = new QSplitter(Qt::Horizontal, this);
  pnDesignViewer->setObjectName("pnDesignViewer");
  layout->addWidget(pnDesignViewer);
  tvReport = new QTreeWidget(pnDesignViewer);
  tvReport->setObjectName("tvReport");
  tvReport->setHeaderHidden(true);
  tvReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(tvReport, &QTreeWidget::itemSelectionChanged, this, [this] { TreeSelectionChanged(); });
  // The root stays open: collapsing it closes its children instead.
  connect(tvReport, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (item != documentNode_) return;
    const QSignalBlocker blocker(tvReport);
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i) item->child(i)->setExpanded(false);
  });
  // A right click selects the node under the mouse, then opens the menu.
  tvReport->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvReport, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A click on empty space finds no node and leaves the selection alone, but the menu still
    // opens.
    if (QTreeWidgetItem* node = tvReport->itemAt(at)) tvReport->setCurrentItem(node);
    // Lets the new selection be painted before the menu opens.
    QCoreApplication::processEvents();
    PopupDesignMenu(tvReport->viewport()->mapToGlobal(at));
  });
  pnRight = new QWidget(pnDesignViewer);
  pnRight->setObjectName("pnRight");
  // Resizes of this panel drive LayoutSurface through eventFilter. The filter is installed before
  // the scroll area exists, so eventFilter has to cope with that.
  pnRight->installEventFilter(this);
  static_cast<QSplitter*>(pnDesignViewer)->setSizes({200, 800});
  pnProps = new QWidget(pnRight);
  pnProps->setObjectName("pnProps");
  auto* strip = new QHBoxLayout(pnProps);
  strip->setContentsMargins(4, 2, 4, 2);
  laPropName = new QLabel(pnProps);
  laPropDescription = new QLabel(pnProps);
  laPropReport = new QLabel(pnProps);
  for (QLabel* l : {laPropName, laPropDescription, laPropReport}) strip->addWidget(l);
  strip->addStretch();
  pcProps = new TPropertyPages(*this, pnRight);
  pnHorzRuler = new TRuler(*this, pnRight);
  pnHorzRuler->setObjectName("pnHorzRuler");
  sbDesign = new QScrollArea(pnRight);
  sbDesign->setObjectName("sbDesign");
  // PlaceBlockViewers sets the container's size from the bands; a resizable widget would be
  // stretched to the viewport instead.
  sbDesign->setWidgetResizable(false);
  pnViewerContainer = new QWidget;
  pnViewerContainer->setObjectName("pnViewerContainer");
  pnViewerContainer->installEventFilter(this);
  sbDesign->setWidget(pnViewerContainer);
  sbDesign->viewport()->installEventFilter(this);
  // The ruler lies outside the scroll area and would stay put, so it is shifted by hand: scrolled
  // to 50, it stands at x = -50.
  connect(sbDesign->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int v) { pnHorzRuler->move(-v, pnHorzRuler->y()); });
  // The container is the handles' home; they are lent to a band's panel while shown.
  for (int i = 0; i < 8; ++i) Handles[std::size_t(i)] = new THandle(*this, i, pnViewerContainer);
  BuildDesignMenu();
}

bool TDesignViewerForm::InTranslationMode() const { return btTranslationMode->isChecked(); }
bool TDesignViewerForm::InConstantValuesMode() const { return btConstantValues->isChecked(); }
// Design units to screen pixels at the present zoom. Title heights are not zoomed and must be kept
// out of the argument.
std::int32_t TDesignViewerForm::Zoomed(std::int32_t n) const { return design::Zoomed(n, zoom_); }

// ----- Loading ----------------------------------------------------------------------

void TDesignViewerForm::LoadReport(TReportElement* element) {
  {
    // Holds back edit events while the tree is rebuilt and the selection may still point into the
    // old report. It ends with this scope, before the layout and the final selection.
    TEventsLatch latch(cycle_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool given = element != nullptr;
    // With no element given, the present selection is kept: the anchor field first, else the
    // selected block. If there is neither, the document is selected at the end.
    if (!element) element = selection_.AnchorField();
    if (!element) element = selection_.SelectedBlock();
    // A new random seed each time, so the sample chart's figures are not meant to be stable
    // between loads.
    ChartSample = MakeChartSample(std::random_device{}());
    // The tree is kept as long as both the model and the report have the addresses seen at the
    // last build. A change of either one forces a rebuild.
    const void* model = Report().Document().Model();
    if (model != modelSeen_) treeBuilt_ = false;
    // A report read again replaces every block the bands and the tree show.
    if (&Report() != reportSeen_) treeBuilt_ = false;
    if (!treeBuilt_) {
      // Dropped before the tree is built, because its pointers belong to the report that was shown
      // before.
      selection_.Clear();
      if (!given) element = nullptr;  // the selection was the old report's
      BuildReportTree();
      pcProps->InitPropertyControls();
      treeBuilt_ = true;
      currentBand_ = nullptr;
      modelSeen_ = model;
      reportSeen_ = &Report();
    }
  }
  pnHorzRuler->update();
  LayoutSurface();
  ArrangeBlockViewers(nullptr);
  btZoom->blockSignals(true);
  btZoom->setChecked(false);
  btZoom->blockSignals(false);
  zoom_ = 1.0L;
  static_cast<TRuler*>(pnHorzRuler)->Guide = -1;
  // SelectElement only adds to the selection, so whatever was selected has to be cleared first.
  if (element) {
    ClearSelection();
    SelectElement(*element);
  } else {
    SelectDocument();
  }
  pnDesignViewer->show();
  if (TBlockViewer* band = element ? BandOf(selection_.SelectedBlock()) : nullptr)
    sbDesign->ensureWidgetVisible(band->Panel());
  Report().Device().SetDummyCanvas(true);
  QApplication::restoreOverrideCursor();
  // A toolbox, when there is one, is pointed at the view loaded last.
  if (ToolBox) ToolBox->DesignView = this;
  ApplyToolBoxButton();
}

// Rebuilds the tree and matches bands to blocks by name, so that a band's widgets outlive the
// block object they showed. Every band is first detached, then each listed block claims the band
// of its name or gets a new one, and bands left without a block are released. With bands A and B
// and blocks A and C, A is reused, C is made and B goes.
void TDesignViewerForm::BuildReportTree() {
  TEventsLatch latch(cycle_);
  const QSignalBlocker blocker(tvReport);
  HideHandles();
  tvReport->clear();
  // Clearing the tree has deleted the nodes the bands point at, so they must let go of node and
  // block before anything uses them.
  for (auto& band : bands_) band->SetBlock(nullptr, nullptr);
  documentNode_ = new QTreeWidgetItem(tvReport);
  documentNode_->setText(0, QString::fromStdString(LangStr(Msg::ReportNodeText)));
  // A null object marks the document's node. ObjectOf then returns null for it, which selection
  // and search read as "no element".
  documentNode_->setData(0, kObjectRole, QVariant::fromValue<quintptr>(quintptr(nullptr)));
  documentNode_->setData(0, kImageRole, 0);
  TDeviceReport& report = Report();
  const bool translation = InTranslationMode();
  for (int b = 0; b < report.BlockList().BlockCount(); ++b) {
    TReportBlock& block = report.BlockList().Blocks(b);
    // In translation mode only blocks with something linguistic are listed. The others claim no
    // band, so theirs is released below.
    if (translation && !IsLinguistic(block)) continue;
    auto* node = new QTreeWidgetItem(documentNode_);
    node->setText(0, QString::fromStdString(block.Name()));
    node->setData(0, kObjectRole, QVariant::fromValue<quintptr>(quintptr(&block)));
    node->setData(0, kImageRole, 2);
    if (block.BelongsToModel()) node->setData(0, kStateImageRole, 15);
    if (TBlockViewer* band = BandNamed(block.Name())) {
      band->SetBlock(&block, node);
      band->UpdateTitle();
    } else {
      bands_.push_back(std::make_unique<TBlockViewer>(block, node, *this));
    }
    // Looked up again by name, since the band may just have been created.
    if (block.Kind == bkDetail) detailBand_ = BandNamed(block.Name());
    for (int f = 0; f < block.FieldCount(); ++f) {
      TReportElement& field = block.Fields(f);
      if (translation && !field.GetIsLinguistic()) continue;
      auto* fieldNode = new QTreeWidgetItem(node);
      fieldNode->setText(0, QString::fromStdString(field.Name()));
      fieldNode->setData(0, kObjectRole, QVariant::fromValue<quintptr>(quintptr(&field)));
      fieldNode->setData(0, kImageRole, 4);
    }
  }
  if (TReportBlock* detail = report.FindBlock("Detail")) detail->CheckFieldPos();
  // ReleaseBand erases from bands_, so the index runs downwards: what has still to be visited
  // keeps its position.
  for (int i = int(bands_.size()) - 1; i >= 0; --i)
    if (!bands_[std::size_t(i)]->Block()) ReleaseBand(*bands_[std::size_t(i)]);
  if (detailBand_ && !detailBand_->Block()) detailBand_ = nullptr;
  documentNode_->setExpanded(true);
}

// Clears the raw pointers to the band before it is destroyed. The erase compares addresses only
// and reads nothing from the band itself.
void TDesignViewerForm::ReleaseBand(TBlockViewer& band) {
  if (currentBand_ == &band) currentBand_ = nullptr;
  if (detailBand_ == &band) detailBand_ = nullptr;
  if (mouseBand_ == &band) mouseBand_ = nullptr;
  std::erase_if(bands_, [&](const auto& b) { return b.get() == &band; });
}

// Puts bands_ into report order and decides which bands are shown: exactly the given blocks, or
// the default for each kind when the list is null. Each band must have a block by now, which
// BuildReportTree ensures by releasing those without.
void TDesignViewerForm::ArrangeBlockViewers(const std::vector<TReportBlock*>* blocks) {
  std::vector<TBandBlock> list;
  for (const auto& band : bands_) list.push_back({band->Block()->Name(), band->Block()->Kind});
  std::vector<std::unique_ptr<TBlockViewer>> ordered;
  // BandOrder yields indices into bands_. Moving a band out leaves a null pointer behind, which is
  // how the loop below tells the bands not yet placed.
  for (int i : BandOrder(list, GroupLevelsOf(list)))
    ordered.push_back(std::move(bands_[std::size_t(i)]));
  // Blocks of no place in the order stay at the end rather than vanish.
  for (auto& band : bands_)
    if (band) ordered.push_back(std::move(band));
  bands_ = std::move(ordered);
  for (auto& band : bands_) {
    TReportBlock* block = band->Block();
    const bool shown = blocks ? std::find(blocks->begin(), blocks->end(), block) != blocks->end()
                              : ShownByDefault(block->Kind, block == selection_.SelectedBlock(),
                                               InTranslationMode());
    band->SetShown(shown);
  }
  PlaceBlockViewers();
  // The tree lists the blocks in band order.
  const QSignalBlocker blocker(tvReport);
  // Each node is put at position 0, so going from last to first leaves them in order: for A, B, C
  // first C goes in, then B before it, then A.
  for (int i = int(bands_.size()) - 1; i >= 0; --i) {
    QTreeWidgetItem* node = bands_[std::size_t(i)]->Node();
    if (!node || !documentNode_) continue;
    // Taking a node out of the tree loses its expanded state, so it is read before and set again
    // after.
    const bool expanded = node->isExpanded();
    documentNode_->insertChild(0, documentNode_->takeChild(documentNode_->indexOfChild(node)));
    node->setExpanded(expanded);
  }
  // A new arrangement starts at the top, overriding the position PlaceBlockViewers has just
  // restored.
  sbDesign->verticalScrollBar()->setValue(0);
}

void TDesignViewerForm::PlaceBlockViewers() {
  // Resizing the container can make the scroll bars clamp their values, so both positions are read
  // first and put back after it.
  const int h = sbDesign->horizontalScrollBar()->value();
  const int v = sbDesign->verticalScrollBar()->value();
  const TDocument& document = Report().Document();
  std::vector<TBandSize> sizes;
  // Hidden bands are listed as well, to keep the places in step with the indices of bands_.
  for (const auto& band : bands_) sizes.push_back({band->IsShown(), band->PanelHeight()});
  const TSurfacePlacement p = PlaceBands(sizes, sbDesign->viewport()->width(), document.GetPWidth(),
                                         document.GetPHeight(), zoom_);
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    TBlockViewer& band = *bands_[i];
    if (band.IsShown()) {
      const TBandPlace& place = p.Bands[i];
      band.Panel()->setGeometry(0, place.Top, place.Width, place.Height);
      band.Surface()->resize(p.SurfaceWidth, place.Height);
      band.Splitter()->setGeometry(0, place.SplitterTop, place.Width, kSplitterHeight);
    }
    band.UpdateFieldIcons();
  }
  pnViewerContainer->resize(p.HorzRange, p.ContainerHeight);
  sbDesign->horizontalScrollBar()->setValue(h);
  sbDesign->verticalScrollBar()->setValue(v);
  // The handles sit at pixel positions on a panel, so they are placed anew after sizes or zoom
  // have changed.
  if (TReportElement* shown = selection_.Shown()) DisplayActiveHandles(*shown);
}

void TDesignViewerForm::LayoutSurface() {
  const TDocument& document = Report().Document();
  // The zoom is settled first, because the ruler's width and the bands' places both depend on it.
  // It is either 1 or the factor that fits the page into the viewport.
  if (btZoom->isChecked()) zoom_ = FitZoom(sbDesign->viewport()->width(), document.GetPWidth());
  else zoom_ = 1.0L;
  const TSurfaceFrame f =
      LayoutFrame(pnRight->width(), pnRight->height(), kRulerHeight, PropsHeight(),
                  pnProps->isVisibleTo(pnRight), document.GetPWidth(), zoom_);
  pnProps->setGeometry(0, 0, pnRight->width(), kTitleStripHeight);
  // With the notebook shown this is 264 - 24 = 240 pixels, otherwise 24 - 24 = 0.
  pcProps->setGeometry(0, kTitleStripHeight, pnRight->width(), PropsHeight() - kTitleStripHeight);
  pnHorzRuler->setGeometry(-sbDesign->horizontalScrollBar()->value(), f.RulerTop, f.RulerWidth,
                           kRulerHeight);
  // Must precede PlaceBlockViewers, which reads the viewport's width. In a low window the
  // remaining height may fall below zero and is cut off there.
  sbDesign->setGeometry(0, f.ScrollTop, pnRight->width(), std::max(0, f.ScrollHeight));
  PlaceBlockViewers();
  RepaintAll();
}

void TDesignViewerForm::RepaintBlock(TReportBlock* block) {
  pnHorzRuler->update();
  // No block, or the detail block, repaints every band; any other block repaints only its own.
  const bool all = !block || block->Kind == bkDetail;
  for (auto& band : bands_)
    if (all || band->Block() == block) band->Invalidate();
}

void TDesignViewerForm::HideBlockViewers() {
  // Selecting first matters: SelectionChanged shows the band of a selected block, so with the
  // document selected none is brought back.
  SelectDocument();
  for (auto& band : bands_) band->SetShown(false);
  PlaceBlockViewers();
}

void TDesignViewerForm::WheelScroll(bool down) {
  QScrollBar* bar = sbDesign->verticalScrollBar();
  // WheelPosition works out the new value from the present one, the step and the maximum.
  bar->setValue(WheelPosition(bar->value(), bar->singleStep(), bar->maximum(), down));
}

// A text starts a new search at the top of the tree; an empty text continues from the selected
// node with the text kept from before. Matching ignores case in names and descriptions. The search
// stops at the end of the tree without wrapping round and then returns false.
bool TDesignViewerForm::SearchSuccess(const std::string& text) {
  QTreeWidgetItem* start = nullptr;
  if (!text.empty()) {
    searchText_ = UpperAscii(text.substr(0, 255));
    start = documentNode_;
  } else {
    const QList<QTreeWidgetItem*> selected = tvReport->selectedItems();
    // Continuing needs both a starting node and an earlier text; without them the call is an
    // error.
    if (selected.isEmpty() || searchText_.empty())
      RaiseError(Msg::InternalError, "TDesignViewerForm.SearchSuccess");
    start = selected.front();
  }
  QTreeWidgetItemIterator it(start);
  // The iterator steps once before the first test, so a repeated search does not find the node it
  // starts from again.
  for (++it; *it; ++it) {
    TReportObject* object = ObjectOf(*it);
    auto* element = dynamic_cast<TReportElement*>(object);
    if (!element) continue;
    if (UpperAscii(element->Name()).find(searchText_) != std::string::npos ||
        UpperAscii(element->GetDescription()).find(searchText_) != std::string::npos) {
      // Signals are not blocked here, so the tree's own handler carries the hit over into the
      // selection.
      tvReport->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

// ----- Bands and tree ---------------------------------------------------------------------

TBlockViewer* TDesignViewerForm::BandOf(const TReportBlock* block) const {
  if (!block) return nullptr;
  // Compares the object's address, so a block of a replaced report finds nothing; BandNamed is for
  // finding a band across a rebuild.
  for (const auto& band : bands_)
    if (band->Block() == block) return band.get();
  return nullptr;
}

TBlockViewer* TDesignViewerForm::BandNamed(const std::string& name) const {
  for (const auto& band : bands_)
    if (SameTextAscii(band->Name(), name)) return band.get();
  return nullptr;
}

QTreeWidgetItem* TDesignViewerForm::NodeOf(const TReportObject* object) const {
  // Null stands for the document. An object that is not listed, such as a field left out in
  // translation mode, yields null instead.
  if (!object) return documentNode_;
  QTreeWidgetItemIterator it(tvReport);
  for (; *it; ++it)
    if (ObjectOf(*it) == object) return *it;
  return nullptr;
}

void TDesignViewerForm::ReplaceNodeObject(const TReportObject* old, TReportObject& made) {
  // A null old object must be ruled out here, since NodeOf would answer with the document's node
  // and its object would be overwritten. Exchanging the pointer in place keeps the node's position
  // and expansion.
  if (QTreeWidgetItem* node = old ? NodeOf(old) : nullptr)
    node->setData(0, kObjectRole, QVariant::fromValue<quintptr>(quintptr(&made)));
}

TReportObject* TDesignViewerForm::ObjectOf(const QTreeWidgetItem* node) const {
  return node ? reinterpret_cast<TReportObject*>(node->data(0, kObjectRole).value<quintptr>())
              : nullptr;
}

bool TDesignViewerForm::Listed(const TReportField& field) const {
  // The one rule for which fields can be picked: clicks, the rubber band, selecting a whole block
  // and reselection after an undo all ask it.
  return !InTranslationMode() || field.GetIsLinguistic();
}

void TDesignViewerForm::TreeSelectionChanged() {
  // Ignores changes SelectionChanged makes to the tree itself, and those made while events are
  // latched.
  if (inTreeChange_ || !cycle_.EventsEnabled()) return;
  const QList<QTreeWidgetItem*> items = tvReport->selectedItems();
  if (items.isEmpty()) return;
  // An edit still open belongs to the old selection and must be settled before that changes; if it
  // cannot be, the selection stays.
  if (!cycle_.SettlePendingEdit(true, true)) return;
  auto* element = dynamic_cast<TReportElement*>(ObjectOf(items.front()));
  selection_.Clear();
  // The document's node carries no element, so the emptied selection then stands for the document.
  if (element) selection_.Select(*element);
  SelectionChanged();
}

// ----- Selection ------------------------------------------------------------------------

void TDesignViewerForm::ClearSelection() {
  // Only empties the selection and takes away its marks. Tree, menus and property pages follow
  // when the caller goes on to SelectionChanged.
  HideHandles();
  if (currentBand_) currentBand_->Invalidate();
  selection_.Clear();
}

void TDesignViewerForm::SelectElement(TReportElement& element) {
  // Adds to what is selected, which is how Shift and Ctrl clicks extend a selection; for a single
  // selection call ClearSelection first.
  selection_.Select(element);
  SelectionChanged();
}

void TDesignViewerForm::DeselectElement(TReportElement& element) {
  selection_.Deselect(element);
  SelectionChanged();
  if (TReportField* f = element.AsField())
    if (TBlockViewer* band = BandOf(&f->Block())) band->Invalidate();
}

void TDesignViewerForm::SelectList(const std::vector<TReportElement*>& list) {
  ClearSelection();
  selection_.SelectList(list);
  SelectionChanged();
}

void TDesignViewerForm::SelectDocument() {
  ClearSelection();
  SelectionChanged();
}

void TDesignViewerForm::SelectAllFieldsOfBlock(TReportBlock* block) {
  if (!cycle_.SettlePendingEdit(true, true)) return;
  // Null means the block of the present selection; with the document selected there is none and
  // nothing happens.
  if (!block) block = selection_.SelectedBlock();
  if (!block) return;
  std::vector<TReportElement*> fields;
  for (int i = 0; i < block->FieldCount(); ++i)
    if (TReportField* f = block->Fields(i).AsField(); f && Listed(*f)) fields.push_back(f);
  // A block without listed fields is selected itself, so the call does not end with the document
  // selected.
  if (fields.empty()) fields.push_back(block);
  SelectList(fields);
}

void TDesignViewerForm::SelectParentBlock() {
  if (!cycle_.SettlePendingEdit(true, true)) return;
  // Read before the selection is cleared. When no field is selected there is no parent to go to
  // and the document is selected.
  TReportBlock* block = selection_.AnchorField() ? selection_.SelectedBlock() : nullptr;
  ClearSelection();
  if (block) selection_.Select(*block);
  SelectionChanged();
}

void TDesignViewerForm::SelectionChanged() {
  if (selection_.Empty()) HideHandles();
  {
    const QSignalBlocker blocker(tvReport);
    // Set along with the blocked signals, so that TreeSelectionChanged does not take these changes
    // for a user's choice and start over.
    inTreeChange_ = true;
    QTreeWidgetItem* node = NodeOf(selection_.Shown());
    tvReport->clearSelection();
    if (node) {
      tvReport->setCurrentItem(node);
      node->setSelected(true);
      // A selected field is a child node, so its block is opened to make it visible.
      if (selection_.SelectedBlock())
        if (QTreeWidgetItem* blockNode = NodeOf(selection_.SelectedBlock()))
          blockNode->setExpanded(true);
    }
    inTreeChange_ = false;
  }
  // Kept so that the band losing the selection is repainted too and drops its marks.
  TBlockViewer* previous = currentBand_;
  currentBand_ = BandOf(selection_.SelectedBlock());
  for (auto& band : bands_) band->UpdateTitleColor();
  if (previous && previous != currentBand_) previous->Invalidate();
  if (selection_.Kind() == skFields) {
    // Fields selected together may lie in several blocks, and each of their bands shows marks.
    for (TReportElement* e : selection_.Elements())
      if (TBlockViewer* band = BandOf(&e->AsField()->Block())) band->Invalidate();
  } else if (currentBand_) {
    currentBand_->Invalidate();
  }
  if (currentBand_) {
    // Selecting a block or field in the tree thus brings a hidden band into view.
    if (!currentBand_->IsShown()) currentBand_->Show(true);
    currentBand_->FocusSurface();
  }
  if (TReportElement* shown = selection_.Shown()) DisplayActiveHandles(*shown);
  else HideHandles();
  UpdateActions();
  ShowProperties();
}

// Puts the handles round one element, black for a field and red for a block. The element's band
// must exist, while a hidden band simply gets none.
void TDesignViewerForm::DisplayActiveHandles(TReportElement& element) {
  HideHandles();
  TReportField* field = element.AsField();
  // The cast relies on an element that is not a field being a block.
  TReportBlock* block = field ? &field->Block() : static_cast<TReportBlock*>(&element);
  TBlockViewer* band = BandOf(block);
  if (!band) RaiseError(Msg::InternalError, "TDesignViewerForm.DisplayActiveHandles");
  if (!band->IsShown()) return;
  const QColor color = field ? Qt::black : Qt::red;
  // Places are worked out in design units and scaled by HandleOrigin. A block starts at the top of
  // its own band, hence the 0 for y.
  const THandlePlaces places =
      HandlePlaces(element.CanvasPX(), field ? element.PY() : 0, element.GetPWidth(),
                   element.GetPHeight(), field && field->PosMode == pmSlave);
  for (int i = 0; i < 8; ++i) {
    // An empty place leaves that handle hidden: not every element can be sized in each direction.
    if (!places[std::size_t(i)]) continue;
    QWidget* handle = Handles[std::size_t(i)];
    const page::TPoint origin = HandleOrigin(*places[std::size_t(i)], zoom_);
    // setParent hides a widget, so show has to come after it; raise then puts the handle above the
    // panel's other children.
    handle->setParent(band->Panel());
    QPalette palette = handle->palette();
    palette.setColor(QPalette::Window, color);
    handle->setPalette(palette);
    handle->move(origin.X, origin.Y);
    handle->show();
    handle->raise();
  }
}

void TDesignViewerForm::HideHandles() {
  for (QWidget* handle : Handles) {
    // Entries are still null if this runs before BuildWidgets has made the handles.
    if (!handle) continue;
    handle->hide();
    if (handle->parentWidget() != pnViewerContainer) handle->setParent(pnViewerContainer);
  }
}

// ----- Mouse ------------------------------------------------------------------------------

bool TDesignViewerForm::SetMouseMode(TMouseMode mode) {
  if (mode == mouseMode_) return false;
  // Finishes what the old mode had begun, committing it if need be. False means the mode was
  // already set or that this failed, and callers then leave their own state untouched.
  if (!EndMouseAction()) return false;
  mouseMode_ = mode;
  return true;
}

void TDesignViewerForm::CancelMouseAction() {
  // Drops the action without applying its offsets; EndMouseAction is the one that applies them.
  mouseMode_ = mmNone;
  anchoring_.Reset();
  if (mouseBand_) mouseBand_->Invalidate();
  if (currentBand_) currentBand_->UpdateCursor();
}

void TDesignViewerForm::ApplyDeferredEdit() {
  tmRefresh.stop();
  // If the edit could not be applied now, the timer runs again with the same delay and tries
  // later.
  if (!cycle_.FireDeferred()) tmRefresh.start();
}

void TDesignViewerForm::DeferCommit(QWidget*, int delayMs, const std::string& caption,
                                    std::function<void()> apply) {
  // Each call restarts the wait, so the edit is applied only after a pause of delayMs with no
  // further call.
  tmRefresh.stop();
  tmRefresh.setInterval(delayMs);
  cycle_.DeferCommit(std::move(apply), caption);
  tmRefresh.start();
}

// Applies whatever the mouse action collected and returns to no mode. True lets the caller go on,
// also when there was nothing to do; false means an exception was reported and the action dropped.
bool TDesignViewerForm::EndMouseAction() {
  const TMouseMode mode = mouseMode_;
  // Reset before the work, because selecting and committing below may lead back here, and the same
  // action must not run twice.
  mouseMode_ = mmNone;
  try {
    // A waiting edit goes first, so that it is committed ahead of the change made by the mouse.
    if (tmRefresh.isActive() || cycle_.DeferredWaiting()) ApplyDeferredEdit();
    TBlockViewer* band = mouseBand_;
    if (band) band->Invalidate();
    // Up to 5 units in both directions counts as a click: an offset of 5, 5 selects nothing here,
    // 6, 0 does.
    if (mode == mmRubberBand && band && band->Block() && (std::abs(dx_) > 5 || std::abs(dy_) > 5)) {
      const page::TRect rect = BandRect(bandStart_, Zoomed(dx_), Zoomed(dy_));
      // Back to design units. The title strip is not zoomed, so its height is taken off before the
      // division and added again: at zoom 2, 100 pixels below the title becomes 50 units below it.
      const page::TRect unzoomed{
          int(std::lround(rect.Left / zoom_)),
          int(std::lround((rect.Top - kTitleHeight) / zoom_)) + kTitleHeight,
          int(std::lround(rect.Right / zoom_)),
          int(std::lround((rect.Bottom - kTitleHeight) / zoom_)) + kTitleHeight};
      std::vector<TReportElement*> hits;
      TReportBlock& block = *band->Block();
      for (int i = 0; i < block.FieldCount(); ++i) {
        TReportField* f = block.Fields(i).AsField();
        if (f && Listed(*f) &&
            FieldInBand(f->CanvasPX(), f->PY(), f->GetPWidth(), f->GetPHeight(), unzoomed))
          hits.push_back(f);
      }
      // With no field inside, the block selected by the press stays selected.
      if (!hits.empty()) SelectList(hits);
    } else if (mode == mmMove && (dx_ || dy_)) {
      TCommandGuard command(cycle_);
      // Without the command token nothing may be changed, so the offsets are not applied.
      if (!command.Taken()) return true;
      // The fields are moved only now; during the drag the outlines alone followed the mouse. A
      // target found on the way makes the field anchor to it.
      ApplyMove(selection_, dx_, dy_, anchoring_.Target(), anchoring_.Side());
      anchoring_.Reset();
      command.Commit(LangStr(Msg::MoveCaption));
    } else if (mode == mmInsertField || mode == mmInsertArray) {
      // The token taken when the mode began: the click places, anything
      // else gives it back.
      if (!band || !band->Block()) {
        cycle_.EndCommand();
      } else {
        const std::int32_t x = std::int32_t(std::lround(bandStart_.X / zoom_));
        const std::int32_t y =
            std::int32_t(std::lround((bandStart_.Y - kTitleHeight) / zoom_)) + kTitleHeight;
        if (mode == mmInsertField) {
          commands_.CreateField(*band->Block(), x, y);
          // Set before ShowProperties, which picks the page to bring up, so the new field opens on
          // this one.
          frontPage_ = "tabFieldGeneral";
          ShowProperties();
        } else if (arrayChoice_) {
          // Copied and cleared first, so one choice serves for one array only.
          const TArrayChoice choice = *arrayChoice_;
          arrayChoice_.reset();
          commands_.CreateArray(*band->Block(), choice.Columns, choice.Labels, arrayOrientation_, x,
                                y);
        }
      }
    } else if (mode == mmSize && (dx_ || dy_)) {
      TCommandGuard command(cycle_);
      if (!command.Taken()) return true;
      ApplySize(selection_, handle_, dx_, dy_);
      command.Commit(LangStr(Msg::ResizeCaption));
    }
    dx_ = dy_ = 0;
    anchoring_.Reset();
    // The element may have moved or grown, so its handles are put in their new places.
    if (TReportElement* shown = selection_.Shown(); shown && mode != mmNone)
      DisplayActiveHandles(*shown);
    return true;
  } catch (const std::exception& e) {
    dx_ = dy_ = 0;
    CancelMouseAction();
    UnRaiseError(e);
    return false;
  }
}

void TDesignViewerForm::SurfaceMouseDown(TBlockViewer& band, QMouseEvent& event) {
  // Settling an edit or focusing lets events in, so another press could arrive in the middle of
  // this one; busy_ turns it away.
  if (busy_ || !band.Block()) return;
  busy_ = true;
  // Clears the flag on every way out, the early returns and exceptions included; left set, it
  // would block all further presses.
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{busy_};
  // Insertion: the field goes where the button went down, placed when it
  // comes up. Nothing here lets events in first (the focusing below does):
  // the release would find no band to place on, and the field selected
  // after its creation brings the focus to its band.
  if (mouseMode_ == mmInsertField || mouseMode_ == mmInsertArray) {
    mouseStart_ = event.globalPosition().toPoint();
    const QPoint at = event.position().toPoint();
    bandStart_ = {at.x(), at.y()};
    mouseBand_ = &band;
    dx_ = dy_ = 0;
    return;
  }
  // Focusing and refreshing let pending events in: a release among them
  // cancels this press.
  released_ = false;
  band.FocusSurface();
  // An edit or action from before is finished first, since the new press overwrites mouseStart_,
  // bandStart_ and the offsets they use.
  if (!cycle_.SettlePendingEdit(true, true)) return;
  if (!EndMouseAction()) return;
  mouseStart_ = event.globalPosition().toPoint();
  const QPoint local = event.position().toPoint();
  bandStart_ = {local.x(), local.y()};
  mouseBand_ = &band;
  dx_ = dy_ = 0;
  anchoring_.Reset();
  TReportBlock& block = *band.Block();
  if (event.type() == QEvent::MouseButtonDblClick) return SelectAllFieldsOfBlock(&block);
  // Hit testing works in design units below the title: at zoom 2 a click at x = 120 tests x = 60.
  const std::int32_t x = std::int32_t(std::lround(local.x() / zoom_));
  const std::int32_t y = std::int32_t(std::lround((local.y() - kTitleHeight) / zoom_));
  TReportField* hit = HitField(block, x, y, [this](const TReportField& f) { return Listed(f); });
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (!hit) {
    ClearSelection();
    SelectElement(block);
    // If the button came up meanwhile, no mode is entered; otherwise the next movement would drag
    // with no release left to end it.
    if (!released_) mouseMode_ = mmRubberBand;
    return;
  }
  // With a modifier the click only adds or removes the field and starts no drag. A selected block
  // or document is cleared first, as it does not mix with fields.
  if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) {
    if (selection_.Kind() == skDocument || selection_.Kind() == skBlock) ClearSelection();
    if (selection_.IsSelected(*hit)) DeselectElement(*hit);
    else SelectElement(*hit);
    return;
  }
  // Pressing a field that is already selected keeps the others selected, so the whole group can be
  // dragged.
  if (!selection_.IsSelected(*hit)) {
    ClearSelection();
    SelectElement(*hit);
  }
  if (!released_) mouseMode_ = mmMove;
}

void TDesignViewerForm::SurfaceMouseMove(TBlockViewer& band, QMouseEvent& event) {
  band.UpdateCursor();
  // Sizing is missing here because the handles report their own movement through HandleMoved.
  if (event.buttons() & Qt::LeftButton) {
    if (mouseMode_ == mmRubberBand) TrackBand(event.globalPosition().toPoint());
    else if (mouseMode_ == mmMove) TrackDrag(event.globalPosition().toPoint());
  }
  // The guides follow the mouse: on the ruler its x, on the side bar its y.
  auto* ruler = static_cast<TRuler*>(pnHorzRuler);
  // The surface begins kBandLeft to the right of the ruler's origin, so the x is shifted by that
  // much.
  ruler->Guide = int(event.position().x()) + kBandLeft;
  ruler->update();
  // Only the band under the mouse shows a guide; the others are set to -1, which takes theirs
  // away.
  for (auto& other : bands_)
    other->SetSideBarGuide(other.get() == &band ? int(event.position().y()) - kTitleHeight : -1);
}

void TDesignViewerForm::ClearGuides() {
  static_cast<TRuler*>(pnHorzRuler)->Guide = -1;
  pnHorzRuler->update();
  for (auto& band : bands_) band->SetSideBarGuide(-1);
}

int TDesignViewerForm::RulerGuide() const { return static_cast<TRuler*>(pnHorzRuler)->Guide; }

void TDesignViewerForm::SurfaceMouseUp(TBlockViewer&, QMouseEvent&) {
  // Tells a press still at work in SurfaceMouseDown that its release has already come.
  if (mouseMode_ == mmNone) released_ = true;
  if (mouseMode_ == mmRubberBand || mouseMode_ == mmMove) EndMouseAction();
  // Insertion: the click places the field where it was pressed.
  if ((mouseMode_ == mmInsertField || mouseMode_ == mmInsertArray) && mouseBand_) EndMouseAction();
}

void TDesignViewerForm::PanelMouseDown(TBlockViewer& band, bool doubleClick) {
  if (busy_ || !band.Block()) return;
  // The open edit and action must be finished while the old selection still holds; if either
  // fails, the click changes nothing.
  if (!cycle_.SettlePendingEdit(true, true) || !EndMouseAction()) return;
  ClearSelection();
  if (doubleClick) SelectAllFieldsOfBlock(band.Block());
  else SelectElement(*band.Block());
}

void TDesignViewerForm::TrackBand(QPoint global) {
  // Offsets are kept in design units, so EndMouseAction and Feedback scale them again for the
  // screen.
  dx_ = UnzoomedOffset(global.x(), mouseStart_.x(), zoom_);
  dy_ = UnzoomedOffset(global.y(), mouseStart_.y(), zoom_);
  if (mouseBand_) mouseBand_->Surface()->update();
}

// Follows a move or a sizing. It updates the offsets and the anchor target but, apart from freeing
// an anchored field, leaves the elements alone.
void TDesignViewerForm::TrackDrag(QPoint global) {
  const bool moved = global != mouseStart_;
  TReportField* anchor = selection_.AnchorField();
  // An anchored field follows its anchor, so it is set free as soon as it is dragged away from the
  // start; a press without movement leaves it anchored.
  if (mouseMode_ == mmMove && moved && !InTranslationMode() && anchor &&
      anchor->PosMode == pmAnchored && !anchor->BelongsToModel())
    anchor->SetPosMode(pmFree);
  // The first selected element decides for all of them which directions are open. A closed
  // direction keeps its offset at 0, so the element slides along the other.
  TReportElement* first = selection_.Elements().empty() ? nullptr : selection_.Elements().front();
  const TReportElement* shown = selection_.Shown();
  if (!InTranslationMode() && first && !(shown && shown->BelongsToModel())) {
    const bool h =
        mouseMode_ == mmMove ? first->CanMoveHorizontally() : first->CanResizeHorizontally();
    const bool v = mouseMode_ == mmMove ? first->CanMoveVertically() : first->CanResizeVertically();
    if (h) dx_ = UnzoomedOffset(global.x(), mouseStart_.x(), zoom_);
    if (v) dy_ = UnzoomedOffset(global.y(), mouseStart_.y(), zoom_);
  }
  // Signals a movement that has led to no offset, for example when both directions are closed.
  if (moved && dx_ == 0 && dy_ == 0) QApplication::beep();
  if (mouseMode_ == mmMove && anchor && anchor->PosMode == pmFree) {
    TAnchorSide side = asLeft;
    // Tests the field at its dragged position. The field found there and the side become the
    // target that EndMouseAction passes on to ApplyMove.
    TReportField* over = anchor->IntersectedFieldAtOffset({dx_, dy_}, side);
    anchoring_.Step(over, side);
  }
  // All shown bands are repainted, since selected or following fields may lie in other bands than
  // the one pressed.
  for (auto& band : bands_)
    if (band->IsShown()) band->Surface()->update();
  if (mouseBand_) mouseBand_->UpdateCursor();
}

void TDesignViewerForm::HandlePressed(int handle, QPoint global) {
  TReportElement* shown = selection_.Shown();
  // Elements that come from the model cannot be sized, and translation mode leaves the layout as
  // it is.
  if (!shown || InTranslationMode() || shown->BelongsToModel()) return;
  // Ending the previous action uses mouseBand_ and the offsets, so these are overwritten only
  // afterwards.
  if (!SetMouseMode(mmSize)) return;
  handle_ = handle;
  mouseStart_ = global;
  dx_ = dy_ = 0;
  TReportField* field = shown->AsField();
  mouseBand_ = BandOf(field ? &field->Block() : static_cast<TReportBlock*>(shown));
}

void TDesignViewerForm::HandleMoved(QPoint global) {
  if (mouseMode_ == mmSize) TrackDrag(global);
}

void TDesignViewerForm::HandleReleased() {
  if (mouseMode_ == mmSize) EndMouseAction();
}

// Gives the outlines to draw on one band, in its pixels. The elements keep their old places during
// a drag, so each outline is the old place plus the offset.
std::vector<QRect> TDesignViewerForm::Feedback(const TBlockViewer& band) const {
  std::vector<QRect> rects;
  if (mouseMode_ == mmRubberBand && &band == mouseBand_ &&
      (std::abs(dx_) > 5 || std::abs(dy_) > 5)) {
    const page::TRect r = BandRect(bandStart_, Zoomed(dx_), Zoomed(dy_));
    rects.emplace_back(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
    return rects;
  }
  if (mouseMode_ != mmMove && mouseMode_ != mmSize) return rects;
  const auto add = [&](const TReportElement& e, bool moves) {
    const TReportField* f = e.AsField();
    const bool inBand = f ? &f->Block() == band.Block() : &e == band.Block();
    if (!inBand) return;
    std::int32_t l = e.CanvasPX(), t = f ? e.PY() : 0;
    std::int32_t r = l + e.GetPWidth(), b = t + e.GetPHeight();
    if (moves && mouseMode_ == mmMove) {
      l += dx_, r += dx_, t += dy_, b += dy_;
    } else if (moves) {
      // A sizing moves only the edges the handle belongs to: a left handle with dx_ = -10 widens
      // the outline by 10 and keeps its right side.
      if (HandleMovesLeft(handle_)) l += dx_;
      if (HandleMovesRight(handle_)) r += dx_;
      if (HandleMovesTop(handle_)) t += dy_;
      if (HandleMovesBottom(handle_)) b += dy_;
    }
    // A QRect made of two points includes the second, hence the -1: from 10 to 30 at zoom 2 gives
    // pixels 20 to 59, a width of 40.
    rects.emplace_back(QPoint(Zoomed(l), Zoomed(t) + kTitleHeight),
                       QPoint(Zoomed(r) - 1, Zoomed(b) + kTitleHeight - 1));
  };
  // The fields anchored to a moved element follow it, and theirs in turn.
  std::vector<const TReportElement*> seen;
  const std::function<void(const TReportElement&)> follow = [&](const TReportElement& e) {
    // Stops at elements already drawn, so that fields reached twice, or anchored in a circle, do
    // not repeat without end.
    if (std::find(seen.begin(), seen.end(), &e) != seen.end()) return;
    seen.push_back(&e);
    add(e, true);
    if (const TReportField* f = e.AsField())
      for (const TReportField* anchored : f->AnchoredFields)
        if (anchored && !selection_.IsSelected(*anchored)) follow(*anchored);
  };
  if (mouseMode_ == mmSize) {
    // Sizing outlines just the element with the handles and its followers, even if more fields are
    // selected.
    if (const TReportElement* shown = selection_.Shown()) follow(*shown);
  } else {
    for (const TReportElement* e : selection_.Elements()) follow(*e);
  }
  // The field to anchor to is outlined where it stands, without the offset.
  if (const TReportField* target = anchoring_.Target()) add(*target, false);
  return rects;
}

// ----- Keys --------------------------------------------------------------------------------

bool TDesignViewerForm::BandKeyDown(TBlockViewer&, int key, Qt::KeyboardModifiers modifiers) {
  // True means the key is used up. If the open edit cannot be settled the key is swallowed, so it
  // moves nothing.
  if (!cycle_.SettlePendingEdit(true, true)) return true;
  const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
  if (!(shift || ctrl) || InTranslationMode()) return false;
  std::int32_t sx = 0, sy = 0;
  switch (key) {
    case Qt::Key_Left: sx = -1; break;
    case Qt::Key_Up: sy = -1; break;
    case Qt::Key_Right: sx = 1; break;
    case Qt::Key_Down: sy = 1; break;
    default: return false;
  }
  TReportBlock* block = selection_.SelectedBlock();
  // With the document selected there is nothing to move, but the key must not reach other handlers
  // either.
  if (!block) return true;
  try {
    // Thrown into the catch below, so that the user sees a message instead of a silent refusal.
    if (block->BelongsToModel()) RaiseError(Msg::BlockOfVisualModel);
    // Moves or sizes at once, by one step and without a commit; BandKeyUp commits when the key is
    // let go.
    ApplyKeyStep(selection_, sx, sy, shift);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  if (TBlockViewer* band = BandOf(block)) band->Invalidate();
  if (TReportElement* shown = selection_.Shown()) DisplayActiveHandles(*shown);
  return true;
}

bool TDesignViewerForm::BandKeyUp(TBlockViewer&, int key, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
  const bool arrow =
      key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
  if (!arrow || !(shift || ctrl) || InTranslationMode() || !selection_.SelectedBlock())
    return false;
  // BandKeyDown refused to change a block of the model, so there is nothing to commit.
  if (selection_.SelectedBlock()->BelongsToModel()) return true;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return true;
  // The design has already changed; this commit marks it and stores it for undo. Shift means
  // sizing, also when Ctrl is held with it.
  command.Commit(LangStr(shift ? Msg::ResizeCaption : Msg::MoveCaption));
  return true;
}

// ----- Edit cycle ---------------------------------------------------------------------------

void TDesignViewerForm::MarkCommitted() {
  const auto repaint = [this](TReportBlock& block) { RepaintBlock(&block); };
  switch (selection_.Kind()) {
    case skDocument:
      component_.SetModified();
      RepaintAll();
      break;
    case skBlock: {
      TReportBlock& block = *selection_.SelectedBlock();
      // A block of the model is not marked itself; the change is recorded on the component
      // instead.
      if (block.BelongsToModel()) component_.SetModified();
      else block.SetModified(true);
      repaint(block);
      break;
    }
    case skField:
    case skFields:
      for (TReportElement* e : selection_.Elements()) {
        // Each field is marked for itself, as fields selected together may come from different
        // blocks.
        e->SetModified(true);
        repaint(e->AsField()->Block());
      }
      break;
  }
}

bool TDesignViewerForm::ValidateDesign() {
  // A drag or edit still open could alter the blocks, so both are finished before anything is
  // checked.
  if (!EndMouseAction()) return false;
  if (!cycle_.SettlePendingEdit(true, false)) return false;
  // Every group level the blocks name needs its break criterion.
  std::vector<TBandBlock> blocks;
  for (const auto& band : bands_)
    if (band->Block()) blocks.push_back({band->Block()->Name(), band->Block()->Kind});
  const std::vector<TReportField*>& keys = Report().GroupKeyFields();
  for (int level = 1; level <= GroupLevelsOf(blocks); ++level) {
    // Keys are indexed by level from 1, so entry 0 is never looked at. With two levels and two
    // entries, level 1 uses entry 1, while level 2 lies beyond the end and counts as missing.
    if (level < int(keys.size()) && keys[std::size_t(level)]) continue;
    SelectDocument();
    frontPage_ = "tabDocGroups";
    MsgError(Msg::GroupCriteriaMissing);
    return false;
  }
  return true;
}

void TDesignViewerForm::RebuildStructure(bool resetBands) {
  std::vector<std::string> shownNames;
  // Names are taken before the tree is built, as the bands then lose their blocks and some of them
  // go altogether.
  for (const auto& band : bands_)
    if (band->IsShown()) shownNames.push_back(band->Name());
  // Painting is held back so that half-built bands and pages do not flicker past.
  pnProps->setUpdatesEnabled(false);
  sbDesign->setUpdatesEnabled(false);
  BuildReportTree();
  pnProps->setUpdatesEnabled(true);
  sbDesign->setUpdatesEnabled(true);
  if (resetBands) {
    ArrangeBlockViewers(nullptr);
  } else {
    // Blocks are found again by name: a rebuild may have replaced them.
    std::vector<TReportBlock*> again;
    for (const std::string& name : shownNames)
      if (TBlockViewer* band = BandNamed(name)) again.push_back(band->Block());
    ArrangeBlockViewers(&again);
  }
  RepaintAll();
}

void TDesignViewerForm::RestoreHistory(bool undo, int n) {
  // An unfinished drag refers to elements about to be replaced, so it is dropped, not applied.
  CancelMouseAction();
  // The restore replaces every block and field: the selection is found
  // again by names in the report restored (what it no longer holds drops
  // out of it; nothing left selects the document).
  std::vector<std::pair<std::string, std::string>> selected;  // block, field ("" the block)
  for (TReportElement* e : selection_.Elements()) {
    if (TReportField* f = e->AsField()) selected.emplace_back(f->Block().Name(), f->Name());
    else selected.emplace_back(e->Name(), "");
  }
  const auto reselect = [&] {
    std::vector<TReportElement*> again;
    for (const auto& [blockName, fieldName] : selected) {
      TReportBlock* block = Report().FindBlock(blockName);
      TReportElement* e = !block              ? nullptr
                          : fieldName.empty() ? block
                                              : block->FindField(fieldName);
      // A field not listed in the present mode is left out, since the tree would have no node for
      // it.
      if (e && (e == block || (e->AsField() && Listed(*e->AsField())))) again.push_back(e);
    }
    // The report may turn up again at the same address, in which case LoadReport would otherwise
    // keep the old tree.
    MarkTreeStale();
    LoadReport();
    // LoadReport has selected the document by now; the fields found again replace that.
    if (!again.empty()) SelectList(again);
    UpdateActions();
  };
  // Must come before the restore, which destroys the elements the selection points at.
  ClearSelection();
  try {
    if (undo) component_.Undo(n);
    else component_.Redo(n);
  } catch (const std::exception& e) {
    // The report stays as the last commit left it; it is shown again below.
    reselect();
    // Shown only after the view is whole again, because a message box lets paint events through.
    UnRaiseError(e);
    return;
  }
  // The report is another one now: the pages shown were laid out before.
  cycle_.MarkDesignModified();
  reselect();
}

void TDesignViewerForm::Undo(int n) {
  // Finishing the drag may commit a change of its own, so that has to happen before the history is
  // stepped through.
  if (!EndMouseAction()) return;
  RestoreHistory(true, n);
}

void TDesignViewerForm::Redo(int n) {
  if (!EndMouseAction()) return;
  RestoreHistory(false, n);
}

void TDesignViewerForm::UpdateUndoMenus() {
  // Item i of the undo list goes back to state i + 1; item i of the redo
  // list forward to redo state i. Items are kept and hidden, never removed.
  const auto fill = [this](QToolButton* button, int count, std::int32_t text, bool undo) {
    QMenu* menu = button->menu();
    // The menu only grows. Each action keeps the index it was made with, which stays right because
    // items are never removed or reordered.
    while (menu->actions().size() < count) {
      const int index = int(menu->actions().size());
      QAction* item = menu->addAction(QString());
      connect(item, &QAction::triggered, this, [this, index, undo] {
        if (undo) Undo(index);
        else Redo(index);
      });
    }
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
      const bool visible = i < count;
      items[i]->setVisible(visible);
      if (!visible) continue;
      const std::string d = undo ? component_.UndoDescription(i) : component_.RedoDescription(i);
      items[i]->setText(QString::fromStdString(LangStr(std::uint16_t(text)) + " " + d));
    }
    // The button's hint names the nearest step, or just the command when there is none.
    button->setToolTip(count > 0 ? items[0]->text()
                                 : QString::fromStdString(LangStr(std::uint16_t(text))));
  };
  // The undo list includes the present state, which is no step back: four states give three items,
  // a single one gives none.
  fill(btUndo, component_.UndoCount() - 1, Msg::UndoCaption, true);
  fill(btRedo, component_.RedoCount(), Msg::RedoCaption, false);
}

void TDesignViewerForm::UpdateActions() {
  // One entry alone is the present state, so there is something to undo only from two on.
  btUndo->setEnabled(component_.UndoCount() > 1);
  btRedo->setEnabled(component_.RedoCount() > 0);
  UpdateUndoMenus();
  // The commands offered for the selection; the clipboard's are always
  // there (they serve the edit controls too).
  const TSelectionKind kind = selection_.Kind();
  const bool fields = kind == skField || kind == skFields, any = kind != skDocument;
  const std::pair<const char*, bool> items[] = {{"popDelete", any},
                                                {"popSelectParentBlock", fields},
                                                {"popSelectAllFieldsOfBlock", any},
                                                {"popCreateTotals", fields},
                                                {"popNest", any},
                                                {"popAdjust", any},
                                                {"popAlign", fields},
                                                {"popEqualize", fields},
                                                {"popBringToFront", fields},
                                                {"popSendToBack", fields}};
  for (const auto& [name, enabled] : items)
    for (QAction* a : popDesign->findChildren<QAction*>(name)) a->setEnabled(enabled);
  for (QAction* a : popDesign->findChildren<QAction*>("popOptimizeFields"))
    a->setEnabled(layout_.CanOptimizeFieldWidths(component_.GetBuilder()));
  TBlockViewer* band = kind == skBlock ? BandOf(selection_.SelectedBlock()) : nullptr;
  // Only a single selected block can change places, and not past the ends. The front and back of
  // bands_ are read only if a band was found, so an empty list does no harm.
  btBlockUp->setEnabled(band && band != bands_.front().get());
  btBlockDown->setEnabled(band && band != bands_.back().get());
}

void TDesignViewerForm::ShowProperties() {
  const TReportBlock* block = selection_.SelectedBlock();
  shownPages_ =
      VisiblePages(selection_.Kind(), InTranslationMode(), block && block->Kind == bkGraphic);
  // The front page is chosen from the visible ones and remembered, so it lasts from one selection
  // to the next where it still applies.
  frontPage_ = design::FrontPage(selection_.Kind(), frontPage_, shownPages_);
  // The token is given back below only if it was taken here. Called from inside a running command,
  // as after inserting a field, it stays with that command.
  const bool taken = cycle_.BeginCommand();
  const auto set = [](QLabel* l, const std::string& text, const char* color) {
    l->setText(QString::fromStdString(text));
    l->setStyleSheet(QString("color: %1").arg(color));
  };
  const std::string reportName = component_.ReportName();
  switch (selection_.Kind()) {
    case skDocument:
      set(laPropName, "", "navy");
      set(laPropDescription, LangStr(Msg::ReportNodeText), "navy");
      set(laPropReport, reportName, "navy");
      break;
    case skBlock:
      set(laPropName, LangStr(Msg::BlockColon) + " " + block->Name(), "red");
      set(laPropDescription, block->GetDescription(), "red");
      set(laPropReport, reportName, "red");
      break;
    case skField:
      set(laPropName, LangStr(Msg::FieldColon) + " " + selection_.AnchorField()->Name(), "black");
      set(laPropDescription, selection_.AnchorField()->GetDescription(), "black");
      set(laPropReport, reportName, "black");
      break;
    case skFields:
      set(laPropName, "", "black");
      set(laPropDescription,
          LangStr(Msg::MultipleSelectionOn) + " " + selection_.AnchorField()->Name(), "black");
      set(laPropReport, reportName, "black");
      break;
  }
  // Runs while the token is held. With several fields selected the sample is made from the anchor
  // field.
  if (selection_.AnchorField()) CreateSampleField();
  if (taken) cycle_.EndCommand();
  // The notebook keeps its place whatever is selected: the surface does not
  // move under a press that changes the selection.
  pcProps->setVisible(pnProps->isVisibleTo(pnRight));
  // Comes last, when the visible pages, the front page and the sample field match the selection.
  pcProps->Fill();
}

void TDesignViewerForm::CreateSampleField() {
  // The old sample goes first, so with no field selected none is left over.
  SampleField.reset();
  if (const TReportField* anchor = selection_.AnchorField())
    SampleField = design::MakeSampleField(*anchor, design::SampleImageFile());
}

std::int32_t TDesignViewerForm::PropsHeight() const {
  // Gives 24 + 240 = 264 pixels with the title strip shown and 24 without; LayoutSurface builds
  // the whole right side on it.
  return kTitleStripHeight + (pnProps->isVisibleTo(pnRight) ? kPagesHeight : 0);
}

bool TDesignViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (!sbDesign) return QWidget::eventFilter(watched, event);  // still being built
  if (watched == pnRight && event->type() == QEvent::Resize) {
    // Before the first load there are no bands to lay out; LoadReport does it itself then. The
    // event is passed on so the panel still handles its own resize.
    if (treeBuilt_) LayoutSurface();
    return false;
  }
  if ((watched == pnViewerContainer || watched == sbDesign->viewport()) &&
      event->type() == QEvent::MouseButtonPress) {
    // A click below the bands selects the block of the last band shown.
    for (auto it = bands_.rbegin(); it != bands_.rend(); ++it)
      if ((*it)->IsShown()) {
        PanelMouseDown(**it, false);
        break;
      }
    // Used up even if no band is shown.
    return true;
  }
  if (watched == sbDesign->viewport() && event->type() == QEvent::Wheel) {
    // Handled here in place of the scroll area's own scrolling; a negative delta means the wheel
    // was turned down.
    WheelScroll(static_cast<QWheelEvent*>(event)->angleDelta().y() < 0);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qy
