/*
 * Shows the favourites model as nodes of a tree widget and turns clicks, F2, caption edits and
 * mouse drags into operations on that model. Nodes and favourites point at each other: an item
 * holds its favourite in its user data, and the favourite holds its item in Node. An operation
 * that changes what is shown calls InvalidateFavorites and then LoadFavorites, which does the work
 * FavoritesLevel asks for and sets the level to 3. The shared FavoriteContext carries the folders
 * and the callbacks through which the model reaches this tree. While loading_ is set, item changes
 * come from the code and are not taken for renames.
 */
#include "app/favorites_tree.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Makes two spellings of a path comparable: trailing slashes go and letters become capitals, so
// "Sales/North/" gives "SALES/NORTH". A lone "/" is kept.
std::string UpperPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // can hold.
  for (char& c : path) c = char(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

bool AskLines(const std::string& text) {
  MsgMultiReset();
  MsgMultiAdd(text);
  return MsgMultiConfirmation();
}

// The built-in images in their index order, from the style.
std::vector<QIcon> BuiltInIcons() {
  // Positions 2 and 3, and again 4 and 5, must stay pairs of a closed and an open folder:
  // ShowExpansion goes from one to the other by adding or taking 1.
  QStyle* style = QApplication::style();
  const QIcon folder = style->standardIcon(QStyle::SP_DirClosedIcon);
  const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
  return {style->standardIcon(QStyle::SP_DirHomeIcon),
          style->standardIcon(QStyle::SP_DriveHDIcon),
          folder,
          open,
          folder,
          open,
          style->standardIcon(QStyle::SP_DirIcon),
          style->standardIcon(QStyle::SP_FileDialogNewFolder),
          style->standardIcon(QStyle::SP_FileIcon)};
}

// Every "*.ico" file under a folder and its sub-folders, sorted; a folder
// reached again through a link is listed once.
std::vector<std::string> IconFilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // No folder or a missing one gives an empty list. The error_code forms are used so that an
  // unreadable folder does not throw.
  if (folder.empty() || !fs::is_directory(folder, ec)) return files;
  // An error ends the walk, and the files found up to then are still returned.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ico" && it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  // Directory order is unspecified, while image numbers are given in the order of this list, so
  // sorting makes the numbering repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

TFavoritesTree::TFavoritesTree(QTreeWidget& tree, const std::string& localFolder,
                               const std::string& sharedFolder, const std::string& language)
    : tree_(tree) {
  // A new tree holds no nodes yet: its first load builds everything.
  FavoritesLevel = 0;
  TFavoriteContext& context = FavoriteContext();
  context.LocalFolder = localFolder;
  context.SharedFolder = sharedFolder;
  // An empty shared folder stays empty, since it means there is none; adding "/" would turn it
  // into the root of the disk.
  if (!sharedFolder.empty() && sharedFolder.back() != '/') context.SharedFolder += '/';
  context.UserLanguage = language;
  context.Warn = [](const std::string& text) {
    MsgMultiReset();
    MsgMultiAdd(text);
    MsgMultiWarning(false);
  };
  context.Ask = AskLines;
  // Deleting a QTreeWidgetItem also takes it out of its tree and deletes the items below it.
  context.RemoveNode = [](void* node) { delete static_cast<QTreeWidgetItem*>(node); };
  // The member of the same name is tested at each call, so the owner may set it after construction
  // or leave it empty.
  context.OpenReport = [this](const std::string& file,
                              const std::vector<std::string>& connections) {
    if (OpenReport) OpenReport(file, connections);
  };
  context.NewReport = [this](const std::string& folder) {
    if (NewReport) NewReport(folder);
  };
  tree_.setIndentation(25);
  tree_.setIconSize(QSize(kImageSize, kImageSize));
  tmHint.setInterval(500);
  tmHint.setSingleShot(true);
  // The hint shows while the pointer is still on its node, and goes as soon
  // as the pointer leaves the node.
  connect(&tmHint, &QTimer::timeout, this, [this] {
    QWidget* viewport = tree_.viewport();
    if (hint_.isEmpty() || !hintRect_.contains(viewport->mapFromGlobal(QCursor::pos()))) return;
    QToolTip::showText(QCursor::pos(), hint_, viewport, hintRect_);
  });
  connect(&tree_, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { ShowExpansion(item, true); });
  connect(&tree_, &QTreeWidget::itemCollapsed, this,
          [this](QTreeWidgetItem* item) { ShowExpansion(item, false); });
  // With Qt's own edit triggers off, an editor opens only through BeginRename, whose checks cannot
  // then be bypassed by a double click.
  tree_.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Two filters are needed: mouse events arrive at the viewport, key presses at the tree widget
  // itself.
  tree_.viewport()->installEventFilter(this);
  tree_.installEventFilter(this);
  // Without tracking, move events come only while a button is held, and no hint would show on
  // plain hovering.
  tree_.viewport()->setMouseTracking(true);
  popFavorites = new QMenu(&tree_);
  Favorites_Arrange = popFavorites->addAction("&Organiser les favoris");
  Favorites_Arrange->setObjectName("Favorites_Arrange");
  Favorites_Arrange->setCheckable(true);
  Favorites_Delete = popFavorites->addAction("&Supprimer");
  Favorites_Delete->setObjectName("Favorites_Delete");
  connect(Favorites_Arrange, &QAction::triggered, this, [this] { ArrangeCommand(); });
  connect(Favorites_Delete, &QAction::triggered, this, [this] { DeleteCommand(); });
  tree_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu's commands act on the current item, so a right click first makes the item under it
    // current. On empty space the earlier selection stays.
    if (QTreeWidgetItem* item = tree_.itemAt(at)) tree_.setCurrentItem(item);
    TFavorite* f = SelectedFavorite();
    Favorites_Delete->setEnabled(f && f->Level > 0 && f->Kind != fkNewReport && !f->Virtual &&
                                 !f->IsInLiveTree() && !IsDemoFavorite(f, false));
    Favorites_Arrange->setChecked(ArrangeMode);
    popFavorites->popup(tree_.viewport()->mapToGlobal(at));
  });
  connect(&tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (!dragging_) Clicked(item);
  });
  // Qt emits this signal for captions, icons, fonts and flags alike, whoever sets them; loading_
  // keeps the code's own changes away from Renamed.
  connect(&tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (!loading_) Renamed(item, item->text(0).toStdString());
  });
}

// The callbacks are emptied before the members are destroyed, so nothing that runs while the two
// roots go can reach the widget's items or this object through them.
TFavoritesTree::~TFavoritesTree() {
  FavoriteContext().RemoveNode = nullptr;
  FavoriteContext().OpenReport = nullptr;
  FavoriteContext().NewReport = nullptr;
}

// A null item gives null, so callers can pass the result of itemAt or currentItem without testing
// it first.
TFavorite* TFavoritesTree::FavoriteOf(QTreeWidgetItem* item) const {
  return item ? static_cast<TFavorite*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Null also for a favourite that AddToTree left out because it is hidden.
QTreeWidgetItem* TFavoritesTree::ItemOf(TFavorite* favorite) const {
  return favorite ? static_cast<QTreeWidgetItem*>(favorite->Node) : nullptr;
}

TFavorite* TFavoritesTree::SelectedFavorite() const { return FavoriteOf(tree_.currentItem()); }

// Searches the nodes, not the model, so a hidden favourite is not found outside arrange mode. Case
// and trailing slashes do not count, and the first match from the top wins.
TFavorite* TFavoritesTree::FindFavoriteByRelativePath(const std::string& path) const {
  const std::string wanted = UpperPath(path);
  for (QTreeWidgetItemIterator it(&tree_); *it; ++it)
    if (TFavorite* f = FavoriteOf(*it); f && UpperPath(f->RelativePath) == wanted) return f;
  return nullptr;
}

// Makes the node of a favourite and then, by recursion, those of its children. A hidden favourite
// is left out with its whole branch unless arrange mode is on. The caller clears the tree first,
// or nodes would appear twice.
void TFavoritesTree::AddToTree(TFavorite* favorite, QTreeWidgetItem* parent) {
  // Cleared before the early return, so that a favourite now hidden does not keep pointing at an
  // item that tree_.clear() has deleted.
  favorite->Node = nullptr;
  if (!favorite->Visible && !ArrangeMode) return;
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree_);
  item->setText(0, QString::fromStdString(favorite->DisplayName()));
  item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(favorite));
  const int image = favorite->ImageIndex();
  // An image index outside the list leaves the node without an icon.
  if (image >= 0 && image < int(images_.size())) item->setIcon(0, images_[std::size_t(image)]);
  // Qt's editItem opens no editor on an item without this flag.
  if (ArrangeMode) item->setFlags(item->flags() | Qt::ItemIsEditable);
  QFont font = item->font(0);
  font.setBold(favorite->Kind == fkNewReport);
  item->setFont(0, font);
  favorite->Node = item;
  auto* folder = dynamic_cast<TFolderFavorite*>(favorite);
  if (!folder) return;
  std::vector<TFavorite*> children;
  // A copy is sorted, so the folder keeps its own order of children; the stable sort leaves
  // children that compare equal in that order.
  for (int i = 0; i < folder->ChildCount(); ++i) children.push_back(folder->Child(i));
  const int level = favorite->Level + 1;
  std::stable_sort(children.begin(), children.end(), [level](TFavorite* a, TFavorite* b) {
    return CompareFavorites(a, b, level) < 0;
  });
  for (TFavorite* child : children) AddToTree(child, item);
}

// Changes only texts and keeps the nodes, so selection and expansion survive. It must run with
// loading_ set, or each new text would arrive as a rename.
void TFavoritesTree::RefreshCaptions() {
  for (QTreeWidgetItemIterator it(&tree_); *it; ++it)
    if (TFavorite* f = FavoriteOf(*it)) (*it)->setText(0, QString::fromStdString(f->DisplayName()));
}

// Brings the tree up to date and selects a node. At level 3 nothing is rebuilt: only the expansion
// and the selection are set.
void TFavoritesTree::LoadFavorites(const std::string& folder) {
  loading_ = true;
  std::string target = folder;
  // The selection is remembered as a path, because the items, and on a fresh load the roots too,
  // are about to be destroyed.
  if (target.empty())
    if (TFavorite* selected = SelectedFavorite()) target = selected->RelativePath;
  // A tree loaded for the first time makes its roots whatever the level a
  // tree made before it left (a second main window of the process).
  const bool fresh = FavoritesLevel <= 0 || !live_;
  if (fresh) {
    LoadFavoriteIcons();
    // The items go while the favourites they point at still exist; the two assignments below
    // destroy the old roots.
    tree_.clear();
    live_ = MakeLiveRoot();
    archives_ = MakeArchivesRoot();
  }
  if (fresh || FavoritesLevel <= 1) {
    tree_.clear();
    AddToTree(live_.get(), nullptr);
    AddToTree(archives_.get(), nullptr);
  } else if (FavoritesLevel == 2) {
    RefreshCaptions();
  }
  FavoritesLevel = 3;
  // A path that no node has, such as that of a deleted folder, falls back to the Live root.
  TFavorite* select = target.empty() ? nullptr : FindFavoriteByRelativePath(target);
  if (!select) select = live_.get();
  for (TFavorite* root :
       {static_cast<TFavorite*>(live_.get()), static_cast<TFavorite*>(archives_.get())}) {
    if (QTreeWidgetItem* item = ItemOf(root)) {
      tree_.collapseItem(item);
      tree_.expandItem(item);
    }
  }
  if (QTreeWidgetItem* item = ItemOf(select)) {
    tree_.expandItem(item);
    tree_.setCurrentItem(item);
  }
  loading_ = false;
}

void TFavoritesTree::SetArrangeMode(bool on) {
  // Set before the reload, since AddToTree reads it to decide which favourites show and whether
  // they can be edited.
  ArrangeMode = on;
  tree_.setStyleSheet(on ? "QTreeWidget { background: rgb(255, 255, 155); }" : "");
  InvalidateFavorites(1);  // the nodes: hidden ones show, editable flags
  LoadFavorites();
}

void TFavoritesTree::Clicked(QTreeWidgetItem* item) {
  TFavorite* favorite = FavoriteOf(item);
  if (!favorite) return;
  // A click opens a folder node and does not close an open one. Other nodes run their action,
  // except in arrange mode, where a click only selects.
  if (favorite->Kind == fkFolder) {
    tree_.expandItem(item);
    return;
  }
  if (!ArrangeMode) favorite->Execute();
}

void TFavoritesTree::ArrangeCommand() {
  if (ReportsOpen && ReportsOpen()) {
    // The click has already toggled the checkable menu entry, so a refusal must put the mark back
    // to the mode still in force.
    Favorites_Arrange->setChecked(ArrangeMode);
    return MsgError(Msg::CloseReportsFirst);
  }
  SetArrangeMode(!ArrangeMode);
  Favorites_Arrange->setChecked(ArrangeMode);
}

void TFavoritesTree::DeleteCommand() {
  TFavorite* favorite = SelectedFavorite();
  if (!favorite || favorite->Level == 0 || favorite->Kind == fkNewReport) return;
  if (ReportsOpen && ReportsOpen()) return MsgError(Msg::CloseReportsFirst);
  if (IsDemoFavorite(favorite, false))
    return MsgError(Msg::CantChangeDemo, favorite->Connection()->DisplayName());
  // A report needs one confirmation, a folder two, the second naming its full path. Nothing has
  // changed on disk if either is refused.
  if (favorite->Kind == fkReport) {
    if (!MsgConfirmation(Msg::DeleteReportQuestion, favorite->DisplayName())) return;
  } else {
    if (!MsgConfirmation(Msg::DeleteFolderQuestion, favorite->DisplayName())) return;
    if (!AskLines(LangStr(Msg::DeleteFolderWarning) + "\n" + favorite->Path)) return;
  }
  // Copied before Delete, after which neither the favourite nor its links may be relied on.
  const std::string parent = favorite->Parent ? favorite->Parent->RelativePath : std::string();
  try {
    favorite->Delete();
  } catch (const ECorvalenError& e) {
    MsgError(e.Number(), e.Detail());
  }
  // Reached after a failed Delete too: the error has been shown, and the tree is loaded again
  // around the parent folder.
  InvalidateFavorites(1);
  LoadFavorites(parent);
}

bool TFavoritesTree::BeginRename(QTreeWidgetItem* item) {
  TFavorite* favorite = FavoriteOf(item);
  if (!favorite || !ArrangeMode || favorite->Level == 0) return false;
  int refusal = 0;
  // The order picks the message when several reasons apply: a virtual favourite in the live tree
  // is refused as virtual. Zero stands for no refusal.
  if (favorite->Virtual) refusal = Msg::CantRenameVirtual;
  else if (favorite->IsInLiveTree()) refusal = Msg::CantChangeShared;
  else if (IsDemoFavorite(favorite, true)) refusal = Msg::CantChangeDemo;
  if (refusal) {
    MsgError(refusal);
    return false;
  }
  // The edit ends in the itemChanged signal, which hands the new caption to Renamed.
  tree_.editItem(item, 0);
  return true;
}

void TFavoritesTree::Renamed(QTreeWidgetItem* item, const std::string& text) {
  TFavorite* favorite = FavoriteOf(item);
  if (!favorite) return;
  // Closing the editor with the name unchanged does not touch the model.
  if (text != favorite->Name) {
    try {
      favorite->Rename(text);
      InvalidateFavorites(3);
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
    }
  }
  // Setting the text emits itemChanged again, which would re-enter this method if loading_ were
  // not set.
  loading_ = true;
  item->setText(0, QString::fromStdString(favorite->Name));
  loading_ = false;
}

bool TFavoritesTree::CanDrag(TFavorite* dragged) const {
  if (!ArrangeMode || !dragged || dragged->Level == 0 || dragged->Virtual ||
      dragged->Kind == fkNewReport || dragged->IsInLiveTree() || IsDemoFavorite(dragged, true))
    return false;
  // Where IsLive holds, anything below the root may move. Elsewhere level 1 stays in place, so a
  // folder directly under that root is fixed while a report inside it, at level 2, can be dragged.
  return dragged->IsLive() || dragged->Level >= 2;
}

// Either pointer may be null, as it is when the mouse is over empty space. A favourite stays on
// its side: live ones drop on live ones, the others among themselves.
bool TFavoritesTree::CanDrop(TFavorite* dragged, TFavorite* target) const {
  return dragged && target && dragged != target && dragged->IsLive() == target->IsLive();
}

// Copies first and removes the source only once the copy has succeeded, so a failed copy loses
// nothing and the two folders may be on different file systems. The folder must end with "/",
// since the file name is simply appended.
void TFavoritesTree::MoveFavoriteFile(const std::string& source, const std::string& folder) {
  std::error_code ec;
  // A missing source is no error: Drop also asks for the report's .ico file, which need not exist.
  if (!fs::exists(source, ec)) return;
  const std::string target = folder + fs::path(source).filename().string();
  if (fs::exists(target, ec) && !MsgConfirmation(Msg::OverwriteFile, target)) return;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) RaiseError(Msg::CantCreateFile, target);
  fs::remove(source, ec);
}

void TFavoritesTree::Drop(TFavorite* dragged, TFavorite* target) {
  if (!CanDrop(dragged, target)) return;
  TFolderFavorite* folder = dynamic_cast<TFolderFavorite*>(target);
  // A drop on something that is not a folder means the folder holding it, so dropping on a report
  // puts the dragged favourite beside that report.
  if (!folder) folder = target->Parent;
  if (!folder) return;
  try {
    if (dragged->Kind == fkReport) {
      MoveFavoriteFile(dragged->Path, folder->Path);
      // The icon has the report's name with another extension and follows it. If moving the report
      // raises an error, this step is skipped and the icon stays too.
      MoveFavoriteFile(fs::path(dragged->Path).replace_extension(".ico").string(), folder->Path);
    } else if (dragged->Kind == fkFolder) {
      const std::string to = folder->Path + dragged->Name;
      if (fs::exists(to)) {
        const std::string question = LangStr(Msg::FolderWord) + " " + folder->Path + "\n" +
                                     LangStr(Msg::AlreadyHoldsSubfolder) + " \"" + dragged->Name +
                                     "\"\n\n" + LangStr(Msg::ReplaceFilesQuestion);
        if (!AskLines(question)) return;
      }
      std::error_code ec;
      // The last character of the folder's path, its slash, is cut off: "fav/Sales/" becomes
      // "fav/Sales".
      fs::rename(std::string(dragged->Path, 0, dragged->Path.size() - 1), to, ec);
      if (ec) RaiseError(Msg::CantRenameOpenFiles, dragged->Path);
    }
  } catch (const ECorvalenError& e) {
    MsgError(e.Number(), e.Detail());
  }
  // Taken as a copy, since the reload may destroy the folder object it comes from.
  const std::string relative = folder->RelativePath;
  InvalidateFavorites(1);  // the disk changed: the roots are read again
  LoadFavorites(relative);
}

void TFavoritesTree::SetFavoriteIcon(const QIcon& icon, int index) {
  // QIcon::pixmap can return less than the size asked for, so the result is scaled as well: a 16 x
  // 16 icon is stretched to 22 x 22.
  const QPixmap drawn = icon.pixmap(QSize(kImageSize, kImageSize));
  // An icon file that does not read keeps its place with an empty image.
  const QIcon sized = drawn.isNull()
                          ? QIcon()
                          : QIcon(drawn.scaled(kImageSize, kImageSize, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation));
  // A negative index appends, an index in the list replaces, and one past its end is ignored.
  if (index < 0) images_.push_back(sized);
  else if (index < int(images_.size())) images_[std::size_t(index)] = sized;
}

void TFavoritesTree::LoadFavoriteIcons() {
  TFavoriteContext& context = FavoriteContext();
  // The built-in images must be in place before the loop below: FavoriteIconIndex calls back here
  // when the list is empty. There are nine, numbered 0 to 8, so the first icon file gets 9.
  if (images_.empty()) {
    context.IconFiles.clear();  // a new image list numbers the icon files afresh
    for (const QIcon& icon : BuiltInIcons()) SetFavoriteIcon(icon, -1);
    context.BuiltInImages = int(images_.size());
  }
  // The local folder is numbered before the shared one. Files already known keep both number and
  // image.
  for (const std::string& folder : {context.LocalFolder, context.SharedFolder})
    for (const std::string& file : IconFilesUnder(folder))
      if (std::find(context.IconFiles.begin(), context.IconFiles.end(), file) ==
          context.IconFiles.end())
        FavoriteIconIndex(file);
}

int TFavoritesTree::FavoriteIconIndex(const std::string& iconFile) {
  TFavoriteContext& context = FavoriteContext();
  // Must come before the search: loading may clear and refill IconFiles, which would leave an
  // iterator into it invalid.
  if (images_.empty()) LoadFavoriteIcons();
  const QIcon icon(QString::fromStdString(iconFile));
  auto known = std::find(context.IconFiles.begin(), context.IconFiles.end(), iconFile);
  if (known == context.IconFiles.end()) {
    context.IconFiles.push_back(iconFile);
    SetFavoriteIcon(icon, -1);
    // An icon file's image is its position after the built-in ones: with nine of those, the third
    // file gets 9 + 3 - 1 = 11. Found again at position 2, it gives 9 + 2 = 11. Files are added at
    // the end, so numbers given earlier stay valid.
    return context.BuiltInImages + int(context.IconFiles.size()) - 1;
  }
  const int index = context.BuiltInImages + int(known - context.IconFiles.begin());
  SetFavoriteIcon(icon, index);
  return index;
}

void TFavoritesTree::ShowExpansion(QTreeWidgetItem* item, bool expanded) {
  TFavorite* favorite = FavoriteOf(item);
  if (!favorite || favorite->ImageIndex() < 0) return;
  int image = favorite->ImageIndex();
  // Opening turns 2 into 3 and 4 into 5, closing does the reverse. Other images, such as those of
  // the roots, stay as they are.
  if (expanded && (image == 2 || image == 4)) ++image;
  else if (!expanded && (image == 3 || image == 5)) --image;
  // A new icon reports the item changed, which is not a rename.
  const bool loading = std::exchange(loading_, true);
  if (image < int(images_.size())) item->setIcon(0, images_[std::size_t(image)]);
  loading_ = loading;
}

// The timer starts again while the hint stays and when it changes: the
// hint shows once the mouse has rested on one node for 500 ms.
void TFavoritesTree::HoverHint(const QString& hint, const QRect& node) {
  // The same hint leaves a visible tooltip alone; another text, or none, hides it at once.
  if (hint != hint_) QToolTip::hideText();
  hint_ = hint;
  hintRect_ = node;
  tmHint.stop();
  if (!hint.isEmpty()) tmHint.start();
}

// Returning true keeps an event from the widget, false lets it through. F2 is consumed even when
// the rename is refused; presses pass so that the tree still selects the node.
bool TFavoritesTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &tree_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
    BeginRename(tree_.currentItem());
    return true;
  }
  if (watched != tree_.viewport()) return false;
  // The viewport gets other events too: only the mouse's are one.
  const QEvent::Type type = event->type();
  if (type == QEvent::Leave || type == QEvent::Hide) {
    HoverHint({});
    return false;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress: {
      dragging_ = false;
      pressed_ = mouse->button() == Qt::LeftButton;
      pressAt_ = mouse->position().toPoint();
      TFavorite* favorite = FavoriteOf(tree_.itemAt(pressAt_));
      // Only a left press on a movable favourite prepares a drag. With dragged_ null, later moves
      // do no more than update the hint.
      dragged_ = pressed_ && CanDrag(favorite) ? favorite : nullptr;
      return false;
    }
    case QEvent::MouseMove: {
      const QPoint at = mouse->position().toPoint();
      TFavorite* hovered = FavoriteOf(tree_.itemAt(at));
      HoverHint(hovered ? QString::fromStdString(hovered->GetHint()) : QString(),
                tree_.visualItemRect(tree_.itemAt(at)));
      if (!pressed_ || !dragged_) return false;
      // The distance is the sum of both directions: 18 pixels across and 12 down make 30 and start
      // the drag. Once started, it goes on even if the pointer returns.
      if (!dragging_ && (at - pressAt_).manhattanLength() >= kDragDistance) dragging_ = true;
      if (dragging_) {
        const bool accepted = CanDrop(dragged_, FavoriteOf(tree_.itemAt(at)));
        tree_.viewport()->setCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      // The drag's state is taken into locals and cleared before Drop, which can show questions
      // and rebuild the nodes. A release without a drag passes on and becomes an ordinary click.
      const bool dropped = dragging_ && dragged_;
      TFavorite* dragged = dragged_;
      pressed_ = false;
      dragged_ = nullptr;
      tree_.viewport()->unsetCursor();
      if (!dropped) return false;
      dragging_ = false;
      Drop(dragged, FavoriteOf(tree_.itemAt(mouse->position().toPoint())));
      return true;
    }
    default: return false;
  }
}

}  // namespace qy
