/*
 * Shows a paged archive in a preview window with a group tree beside it. Page changes made here go
 * through DisplayPage, which has the source read the page from the archive and then lets the
 * preview redraw; the preview's refresh callback runs KeepTreeInStep, which brings the tree and
 * the search buttons back in line with the page read. The event filter on the two page boxes turns
 * mouse positions into archive areas for links. Tree, source and search share one archive, and
 * closing the window closes that archive.
 */
#include "viewer/gui/archive_viewer_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

#include "lib/formats.h"
#include "lib/gui/suite_icons.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/spawn.h"

namespace qy {
namespace {

// ViewPx adds this margin and AreaAt takes it off again; both must use the same value or clicks
// miss the links they are drawn on.
constexpr int kArchiveBoxMargin = 16;  // the page's place in the pane's box
constexpr int kLinkTimerMs = 5000;
// Indexed by an area's status: 0 blue, 1 red, 2 and above purple, because LinkTexts caps the index
// at 2.
const TColor kArchiveLinkColors[3] = {RGB(0, 0, 255), RGB(255, 0, 0), RGB(128, 0, 128)};

QString ViewerText(int number) { return QString::fromStdString(LangStr(std::uint16_t(number))); }

// Converts a page coordinate to a box pixel: 100 at scale 1.5 gives 150 + 16 = 166.
std::int32_t ViewPx(std::int32_t v, double scale) {
  return std::int32_t(std::lround(v * scale + kArchiveBoxMargin));
}

}  // namespace

// ----- The pages

void TArchivePreviewSource::ShowPage(std::int32_t n) {
  const std::int32_t count = archive_.NumberOfPages();
  if (n == 0 || n > count) n = count;  // the page entry past the end: the last
  // Catches negative numbers and also an empty archive, where n has just become 0. Skipping the
  // page already read saves reading it again.
  if (n < 1 || n == archive_.PageRead()) return;
  archive_.ReadPage(n);
}

// Null until a page has been read. The list stays in the archive, so the pointer is only borrowed.
const page::PageDisplayList* TArchivePreviewSource::CurrentPage() const {
  return archive_.PageRead() > 0 ? &archive_.PageMetafile() : nullptr;
}

// The lower bound also keeps AreaAt from dividing by zero.
void TArchivePreviewSource::SetScale(double scale) { scale_ = std::clamp(scale, 0.1, 3.0); }

std::string TArchivePreviewSource::Title() const {
  std::string title = archive_.GetTitle();
  for (std::size_t at; (at = title.find("\r\n")) != std::string::npos;) title.replace(at, 2, " ");
  return title;
}

// Link texts are painted over the page, underlined, in their status colour.
std::vector<PreviewLinkText> TArchivePreviewSource::LinkTexts() const {
  std::vector<PreviewLinkText> texts;
  for (const TArchiveActiveArea& area : archive_.Areas()) {
    // An area without text gets no painted link, yet AreaAt still finds it, so it can be clicked.
    if (area.Text.empty()) continue;
    PreviewLinkText link;
    link.Text = area.Text;
    link.Origin = {ViewPx(area.X, scale_), ViewPx(area.Y, scale_)};
    link.Clip = {ViewPx(area.Left, scale_), ViewPx(area.Top, scale_), ViewPx(area.Right, scale_),
                 ViewPx(area.Bottom, scale_)};
    link.Font.Name = area.FontName;
    // A size, not a position, so it is scaled without the margin.
    link.Font.Size = std::int32_t(std::lround(area.FontSize * scale_));
    link.Font.Style = area.FontStyle | page::fsUnderline;
    link.Font.Color = kArchiveLinkColors[std::min<int>(area.Status, 2)];
    texts.push_back(std::move(link));
  }
  return texts;
}

// ----- The keyword dialog

TArchiveViewerSearchForm::TArchiveViewerSearchForm(TArchiveReader& archive, QWidget* parent)
    : QDialog(parent), archive_(archive) {
  setObjectName("ArchiveViewerSearchForm");
  setWindowTitle(ViewerText(Msg::KeywordSearchCaption));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(ViewerText(Msg::KeywordPrefixLabel), this));
  ePrefix = new QLineEdit(this);
  ePrefix->setObjectName("ePrefix");
  column->addWidget(ePrefix);
  column->addWidget(new QLabel(ViewerText(Msg::KeywordsFoundLabel), this));
  lbKeywords = new QListWidget(this);
  lbKeywords->setObjectName("lbKeywords");
  column->addWidget(lbKeywords, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btOk = new QPushButton(ViewerText(Msg::OkButton), this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btOk->setEnabled(false);
  btCancel = new QPushButton(ViewerText(Msg::CancelButton), this);
  btCancel->setObjectName("btCancel");
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  column->addLayout(buttons);
  connect(ePrefix, &QLineEdit::textChanged, this, [this] { FillList(); });
  connect(lbKeywords, &QListWidget::currentRowChanged, this,
          [this](int row) { btOk->setEnabled(row >= 0); });
  connect(lbKeywords, &QListWidget::itemClicked, this,
          [this] { btOk->setEnabled(lbKeywords->count() > 0); });
  connect(lbKeywords, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(btOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });
  resize(320, 360);
  // Filled after the connections are made, so that a lone keyword, selected by FillList, also
  // enables the OK button.
  FillList();
}

// Rebuilds the list for each change of the prefix. The OK button goes off with the old rows and
// comes back through the row signal.
void TArchiveViewerSearchForm::FillList() {
  lbKeywords->clear();
  btOk->setEnabled(false);
  const auto& keywords = archive_.Keywords();
  for (int index : ArchiveKeywordMatches(keywords, ePrefix->text().toStdString())) {
    auto* item = new QListWidgetItem(QString::fromStdString(keywords[std::size_t(index)].first));
    // Rows are numbered within the filtered list, so each item carries its index in the archive's
    // full keyword list, which is what ChosenIndex returns.
    item->setData(Qt::UserRole, index);
    lbKeywords->addItem(item);
  }
  // A single match is selected at once; as OK is the default button, Enter then accepts it.
  if (lbKeywords->count() == 1) lbKeywords->setCurrentRow(0);
}

int TArchiveViewerSearchForm::ChosenIndex() const {
  if (result() != QDialog::Accepted || !lbKeywords->currentItem()) return -1;
  return lbKeywords->currentItem()->data(Qt::UserRole).toInt();
}

// ----- The window

TArchiveViewerForm::TArchiveViewerForm(TArchiveReader& archive, QWidget* parent)
    : QWidget(parent), archive_(archive), source_(archive) {
  setObjectName("ArchiveViewerForm");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  TreeSplitter = new QSplitter(Qt::Horizontal, this);
  TreeSplitter->setObjectName("TreeSplitter");
  row->addWidget(TreeSplitter);
  tvKeys = new QTreeWidget(TreeSplitter);
  tvKeys->setObjectName("tvKeys");
  tvKeys->setHeaderHidden(true);
  tvKeys->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_ = new TPreviewForm(source_, 0, TreeSplitter);
  TreeSplitter->addWidget(tvKeys);
  TreeSplitter->addWidget(preview_);
  TreeSplitter->setStretchFactor(1, 1);
  TreeSplitter->setSizes({200, 800});
  BuildButtons();
  preview_->OnRefreshed = [this] { KeepTreeInStep(); };
  preview_->OnClosed = [this] { close(); };
  for (TPreviewPane* pane : {preview_->pnClient1, preview_->pnClient2}) {
    pane->box->installEventFilter(this);
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor over
    // links would not appear.
    pane->box->setMouseTracking(true);
  }
  preview_->ePageNumber->installEventFilter(this);
  connect(tvKeys, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { TreeItemClicked(item); });
  connect(tvKeys, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // Collapsing the root closes the deeper branches and opens the root again, so the first level
    // of groups stays in view. Other items collapse normally.
    if (item != tvKeys->topLevelItem(0)) return;
    tvKeys->collapseAll();
    tvKeys->expandItem(item);
  });
  // Each link click restarts the five seconds; when they run out, the visited state is updated
  // once and both panes repaint with the new link colours.
  tmInternetLink.setSingleShot(true);
  tmInternetLink.setInterval(kLinkTimerMs);
  connect(&tmInternetLink, &QTimer::timeout, this, [this] {
    archive_.UpdateVisited();
    preview_->pnClient1->box->update();
    preview_->pnClient2->box->update();
  });
  archive_.OpenLink = [](const std::string& address) { return OpenDocument(address); };
}

// The archive may outlive the window, so the handler set by the constructor is removed. An archive
// held in `owned_` is still alive here, since members are destroyed after this body.
TArchiveViewerForm::~TArchiveViewerForm() { archive_.OpenLink = nullptr; }

void TArchiveViewerForm::BuildButtons() {
  auto add = [this](const char* name, int hint, const char* icon, bool checkable) {
    auto* button = new QToolButton(preview_->ToolBar);
    button->setObjectName(name);
    button->setToolTip(ViewerText(hint));
    SetToolIcon(*button, icon);
    button->setCheckable(checkable);
    button->setFixedSize(35, 28);
    button->setAutoRaise(true);
    preview_->ToolBar->addWidget(button);
    return button;
  };
  // A checkable button flips its state before `clicked` is sent, so ExplorerClicked and
  // SearchClicked read the new state.
  btExplorer = add("btExplorer", Msg::ArchiveExplorerHint, "explorer", true);
  btSearch = add("btArchiveSearch", Msg::PreviewSearchHint, "search", true);
  btSearchNext = add("btArchiveSearchNext", Msg::PreviewSearchNextHint, "search-next", false);
  btPrint = add("btArchivePrint", Msg::PreviewPrintHint, "print", false);
  connect(btExplorer, &QToolButton::clicked, this, [this] { ExplorerClicked(); });
  connect(btSearch, &QToolButton::clicked, this, [this] { SearchClicked(); });
  connect(btSearchNext, &QToolButton::clicked, this, [this] { SearchNext(); });
  connect(btPrint, &QToolButton::clicked, this, [this] { PrintClicked(); });
}

void TArchiveViewerForm::InitDisplay() {
  setWindowTitle(QString::fromStdString(source_.Title()));
  preview_->SplitWindow(preview::SplitMode::None);
  // Without group levels the tree and its button are hidden. Otherwise the tree is filled before
  // page 1 is displayed, so that KeepTreeInStep has items to look through.
  const bool levels = archive_.LevelCount() > 0;
  btExplorer->setVisible(levels);
  btExplorer->setChecked(levels);
  tvKeys->setVisible(levels);
  if (levels) LoadTree();
  DisplayPage(1);
}

void TArchiveViewerForm::DisplayPage(std::int32_t n) {
  source_.ShowPage(n);
  // Runs even when ShowPage ignored the number, so the preview is prepared again for the page that
  // stays.
  preview_->PrepareDisplay(-1);
}

void TArchiveViewerForm::KeepTreeInStep() {
  // The preview enables its whole toolbar: ours follow the archive.
  btSearch->setEnabled(!archive_.Keywords().empty());
  // With a keyword on three pages the button is on at positions 0 and 1 and off at 2. The test of
  // `keyword_` must come first, as -1 would index outside the list.
  btSearchNext->setEnabled(keyword_ >= 0 &&
                           keywordPosition_ + 1 <
                               archive_.Keywords()[std::size_t(keyword_)].second.size());
  if (!tvKeys->isVisible() || tvKeys->topLevelItemCount() == 0) return;
  const std::int32_t shown = archive_.PageRead();
  QTreeWidgetItem* selected = tvKeys->currentItem();
  // A group and its first subgroup can begin on the same page. Leaving a matching selection alone
  // keeps the user's choice from jumping to the first item with that page.
  if (selected && selected->data(0, Qt::UserRole).toInt() == shown) return;
  for (QTreeWidgetItemIterator it(tvKeys); *it; ++it) {
    // The root also carries page 1, but it stands for the whole archive, so the search passes over
    // it. If no item has the page shown, the old selection stays.
    if (*it == tvKeys->topLevelItem(0) || (*it)->data(0, Qt::UserRole).toInt() != shown) continue;
    const QSignalBlocker quiet(tvKeys);
    tvKeys->setCurrentItem(*it);
    return;
  }
}

void TArchiveViewerForm::LoadTree() {
  tvKeys->clear();
  auto* root = new QTreeWidgetItem(tvKeys, {QString::fromStdString(source_.Title())});
  root->setData(0, Qt::UserRole, 1);
  TDataIndex* index = archive_.GroupIndex();
  if (index) {
    const TFormatSettings fs;
    const int levels = archive_.LevelDefs().Count();
    // parents[level] is the item under which the next entry of that level goes; at the start every
    // level hangs from the root.
    std::vector<QTreeWidgetItem*> parents(std::size_t(levels) + 1, root);
    const TDataRecord* previous = nullptr;
    for (index->First(); !index->Eof(); index->Next()) {
      const TDataRecord& keys = *index->CurrentKeys();
      // The first level whose value differs from the previous entry's.
      int first = 0;
      // After (North, Lyon), the entry (North, Paris) first differs at level 1, so only Paris is
      // added, under the existing North. An entry equal on all levels starts a whole new branch
      // from level 0.
      if (previous) {
        while (first < levels && keys.IsFieldEqualTo(first, *previous, first)) ++first;
        if (first == levels) first = 0;
      }
      for (int level = first; level < levels; ++level) {
        const std::string text =
            keys.ValueAsFormatted(level, archive_.LevelFormats()[std::size_t(level)], fs);
        auto* item =
            new QTreeWidgetItem(parents[std::size_t(level)], {QString::fromStdString(text)});
        // The record number serves as the group's page: TreeItemClicked hands it to DisplayPage,
        // and KeepTreeInStep compares it with the page read.
        item->setData(0, Qt::UserRole, keys.RecNo);
        parents[std::size_t(level) + 1] = item;
      }
      // Only the address is kept, so the comparison needs the earlier record to stay unchanged
      // after Next().
      previous = &keys;
    }
  }
  tvKeys->expandItem(root);
}

void TArchiveViewerForm::TreeItemClicked(QTreeWidgetItem* item) {
  if (!item) return;
  try {
    DisplayPage(item == tvKeys->topLevelItem(0) ? 1 : item->data(0, Qt::UserRole).toInt());
  } catch (const std::exception&) {
    // A group whose page cannot be shown shows nothing.
  }
}

void TArchiveViewerForm::ExplorerClicked() {
  tvKeys->setVisible(btExplorer->isChecked());
  // Hiding or showing the tree changes the width left for the preview, so its page boxes are
  // measured again.
  preview_->UpdatePaintBoxBounds(false);
}

void TArchiveViewerForm::SearchClicked() {
  // A click that releases the button opens no dialog and keeps the current keyword, so SearchNext
  // can still go on with it.
  if (!btSearch->isChecked()) return;
  int index = -1;
  if (AskKeyword) {
    index = AskKeyword(archive_);
  } else {
    TArchiveViewerSearchForm dialog(archive_, this);
    dialog.exec();
    index = dialog.ChosenIndex();
  }
  KeywordChosen(index);
}

// An index out of range, such as -1 from a cancelled dialog, only releases the button; an earlier
// search keeps its keyword and position. A valid one starts at the first page of its list, which
// must not be empty.
void TArchiveViewerForm::KeywordChosen(int index) {
  if (index < 0 || std::size_t(index) >= archive_.Keywords().size()) {
    btSearch->setChecked(false);
    return;
  }
  keyword_ = index;
  keywordPosition_ = 0;
  DisplayPage(archive_.Keywords()[std::size_t(index)].second.front());
  // The next button depends on the position as well as the page, so it is brought up to date here
  // too.
  KeepTreeInStep();
}

void TArchiveViewerForm::SearchNext() {
  if (keyword_ < 0) return;
  const auto& pages = archive_.Keywords()[std::size_t(keyword_)].second;
  if (keywordPosition_ + 1 >= pages.size()) return;
  // For pages 3, 7 and 9 at position 0, the step to position 1 shows page 7. The check above stops
  // at 9 without wrapping round.
  DisplayPage(pages[++keywordPosition_]);
  KeepTreeInStep();
}

void TArchiveViewerForm::PrintClicked() {
  // The dialog edits a copy, so cancelling leaves the archive's own options untouched.
  std::vector<std::string> options = archive_.Options;
  if (PrintDialog && !PrintDialog(options)) return;
  archive_.Options = options;
  try {
    archive_.Print();
  } catch (const ECorvalenError& e) {
    MsgError(e.Number(), e.Detail());
  }
}

// The reverse of ViewPx: a click at 166 with scale 1.5 gives (166 - 16) / 1.5 = 100. The pointer
// refers to the archive's own area, which RunLink then receives.
TArchiveActiveArea* TArchiveViewerForm::AreaAt(const QPoint& at) {
  const double scale = source_.Scale();
  const int x = int(std::lround((at.x() - kArchiveBoxMargin) / scale));
  const int y = int(std::lround((at.y() - kArchiveBoxMargin) / scale));
  // The first area in file order wins.
  for (TArchiveActiveArea& area : archive_.Areas())
    if (area.Contains(x, y)) return &area;
  return nullptr;
}

bool TArchiveViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == preview_->ePageNumber && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
    // F3 in the page number field acts as the next button and beeps when there is no further page.
    // It is consumed either way, so the field does not see it.
    if (btSearchNext->isEnabled()) btSearchNext->click();
    else QApplication::beep();
    return true;
  }
  if (watched != preview_->pnClient1->box && watched != preview_->pnClient2->box)
    return QWidget::eventFilter(watched, event);
  auto* box = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    TArchiveActiveArea* area = AreaAt(mouse->position().toPoint());
    // Returning false passes the press on to the page box, which keeps its own handling of clicks
    // outside links and of other buttons.
    if (!area || mouse->button() != Qt::LeftButton) return false;
    archive_.RunLink(*area);
    // Both panes draw from the same archive, so a link's new status has to show in each.
    preview_->pnClient1->box->update();
    preview_->pnClient2->box->update();
    tmInternetLink.start();
    return true;
  }
  if (event->type() == QEvent::MouseMove) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->buttons() == Qt::NoButton && AreaAt(mouse->position().toPoint())) {
      box->setCursor(Qt::PointingHandCursor);
      return true;
    }
    // Off a link the preview chooses the cursor again. With a button held, the cursor is left
    // alone.
    if (mouse->buttons() == Qt::NoButton) preview_->UpdateCursor();
  }
  return false;
}

void TArchiveViewerForm::closeEvent(QCloseEvent* event) {
  // The preview's OnClosed also calls close(), so a second close event goes straight to the base
  // class and the steps below run once.
  if (closing_) return QWidget::closeEvent(event);
  closing_ = true;
  tmInternetLink.stop();
  // Taken before Close, since the name is still needed for the recent files.
  const std::string file = archive_.FileName();
  archive_.Close();
  preview_->hide();
  if (OnAddRecentFile) OnAddRecentFile(file);
  QWidget::closeEvent(event);
  // Called last: nothing of the window is used after the handler returns.
  if (OnClosed) OnClosed();
}

}  // namespace qy
