/*
 * Fills a tree with folders read from disk as nodes are opened, and reads a node again when its
 * folder changes. A node's path, kind and watch id are kept in its item data, and watched_ leads
 * from a watch id back to the nodes showing that folder. Changes pass from the notifier through
 * pending_ and the coalescing timer to RebuildPending, which replaces the children of the nodes
 * concerned. Expanding a node and finding a path both load through AttachFolders, so selecting a
 * deep path also reads and watches the levels on the way.
 */
#include "lib/gui/folder_tree.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/strings/collation.h"
#include "lib/system/facts.h"
#include "platform/special_folders.h"

namespace qy {

namespace {

namespace fs = std::filesystem;

constexpr int kPathRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kWatchRole = Qt::UserRole + 2;
// Changes that come in a burst (a program unpacking many folders) are read
// once the burst is over.
constexpr int kCoalesceMilliseconds = 50;

TFolderKind KindOf(const QTreeWidgetItem* node) {
  return static_cast<TFolderKind>(node->data(0, kKindRole).toInt());
}

std::string NodePath(const QTreeWidgetItem* node) {
  return node->data(0, kPathRole).toString().toStdString();
}

int WatchOf(const QTreeWidgetItem* node) {
  const QVariant id = node->data(0, kWatchRole);
  // No id, or one cleared with an empty QVariant, reads as -1, which the callers take as not
  // watched.
  return id.isValid() ? id.toInt() : -1;
}

// The folder's subfolders (hidden ones too), as names.
std::vector<std::string> SubfolderNames(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // Failing to open or advance ends the list with what was found. An entry whose type cannot be
  // read is passed over, since increment resets ec. Links to folders count as folders.
  for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  return names;
}

// Stops at the first subfolder: CreateFolderNode needs just a yes or no for the expand arrow,
// without loading the children.
bool HasSubfolders(const std::string& path) {
  std::error_code ec;
  for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) return true;
  return false;
}

// The mounted file systems a user browses: the root, then removable media
// and manual mounts, in mount-table order.
std::vector<std::string> FileSystemRoots() {
  // The root is listed even when the mount table cannot be read.
  std::vector<std::string> roots = {"/"};
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point;
    fields >> device >> point;
    // The closing slash in each prefix means "/mnt/usb" is listed but a file system mounted on
    // "/mnt" itself is not. A mount point that occurs twice in the table is listed once.
    for (const char* prefix : {"/media/", "/run/media/", "/mnt/"})
      if (point.rfind(prefix, 0) == 0 &&
          std::find(roots.begin(), roots.end(), point) == roots.end())
        roots.push_back(point);
  }
  return roots;
}

// `path` is `folder` or inside it.
bool PathIsIn(const std::string& path, const std::string& folder) {
  // Appending a slash to "/" would give "//", which no ordinary path starts with.
  if (folder == "/") return !path.empty() && path[0] == '/';
  // The added slash keeps "/data/ab" from passing as inside "/data/a".
  return path == folder || (path.rfind(folder + "/", 0) == 0);
}

}  // namespace

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(NoEditTriggers);
  connect(this, &QTreeWidget::itemExpanded, this, &TFolderTree::OnExpanding);
  // Without a descriptor there is no notifier: the tree still browses but does not refresh itself.
  if (watcher_.Fd() >= 0) {
    notifier_ = new QSocketNotifier(watcher_.Fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TFolderTree::OnFolderChanges);
  }
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(kCoalesceMilliseconds);
  connect(&coalesce_, &QTimer::timeout, this, &TFolderTree::RebuildPending);
  // Put off until the event loop runs, so a DisplayMode set after construction still shapes the
  // first nodes. A ShowDesktop call made before then has set root_, and nothing is built twice.
  QTimer::singleShot(0, this, [this] {
    if (!root_) ShowDesktop();
  });
}

QTreeWidgetItem* TFolderTree::CreateFolderNode(QTreeWidgetItem* parent, const std::string& path,
                                               const QString& text, TFolderKind kind) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  // The display mode changes the visible text alone; the path in the item data keeps its exact
  // spelling, which file access and FindPath's comparisons depend on.
  QString shown = text;
  if (DisplayMode == TDisplayMode::dmUppercase) shown = shown.toUpper();
  if (DisplayMode == TDisplayMode::dmLowercase) shown = shown.toLower();
  node->setText(0, shown);
  node->setData(0, kPathRole, QString::fromStdString(path));
  node->setData(0, kKindRole, static_cast<int>(kind));
  const QStyle::StandardPixmap icon = kind == TFolderKind::Computer      ? QStyle::SP_ComputerIcon
                                      : kind == TFolderKind::DesktopRoot ? QStyle::SP_DesktopIcon
                                                                         : QStyle::SP_DirIcon;
  node->setIcon(0, style()->standardIcon(icon));
  // The arrow has to appear before any child exists, because children are read on expansion. The
  // computer gets one without a look at the disk.
  const bool children = kind == TFolderKind::Computer || HasSubfolders(path);
  node->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  return node;
}

void TFolderTree::ShowDesktop() {
  setUpdatesEnabled(false);
  for (int i = 0; i < topLevelItemCount(); ++i) FreeChildren(topLevelItem(i));
  clear();
  desktopPath_ = special::UserDir("DESKTOP");
  // Without a desktop folder the home folder becomes the root. desktopPath_ changes with it, since
  // FindPath uses it to decide which paths belong under the root.
  if (!fs::is_directory(desktopPath_)) desktopPath_ = special::HomeDir();
  root_ = CreateFolderNode(nullptr, desktopPath_,
                           QString::fromStdString(fs::path(desktopPath_).filename().string()),
                           TFolderKind::DesktopRoot);
  AttachFolders(root_);
  // The computer comes first under the root, before the desktop's folders.
  computer_ = new QTreeWidgetItem();
  computer_->setData(0, kKindRole, static_cast<int>(TFolderKind::Computer));
  computer_->setText(0, QString::fromStdString(ComputerName()));
  computer_->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
  computer_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  root_->insertChild(0, computer_);
  // OnExpanding finds children already there, at least the computer, and reads nothing again.
  root_->setExpanded(true);
  setUpdatesEnabled(true);
}

std::string TFolderTree::GetPath(const QTreeWidgetItem* node) const {
  if (!node) return {};
  const TFolderKind kind = KindOf(node);
  return kind == TFolderKind::Folder || kind == TFolderKind::DesktopRoot ? NodePath(node)
                                                                         : std::string();
}

// Appends without looking for children already present, so the calls here pass a node that has
// none or was just emptied. The result tells whether this read found folders, not whether the node
// has children.
bool TFolderTree::AttachFolders(QTreeWidgetItem* node) {
  if (!node) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<std::pair<QString, std::string>> folders;  // text, path
  if (KindOf(node) == TFolderKind::Computer) {
    // File systems show their full mount point as text and keep the table's order; the sort below
    // is for ordinary folders.
    for (const std::string& root : FileSystemRoots())
      folders.emplace_back(QString::fromStdString(root), root);
  } else {
    const std::string path = GetPath(node);
    for (const std::string& name : SubfolderNames(path))
      folders.emplace_back(QString::fromStdString(name), (fs::path(path) / name).string());
    std::stable_sort(folders.begin(), folders.end(),
                     [collator = TTextCollator()](const auto& a, const auto& b) {
                       return collator(a.first.toStdString(), b.first.toStdString());
                     });
  }
  for (const auto& [text, path] : folders) CreateFolderNode(node, path, text, TFolderKind::Folder);
  const bool found = !folders.empty();
  node->setChildIndicatorPolicy(found || node->childCount()
                                    ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // A rebuilt node still has its watch, so it is not entered in watched_ twice. A watched folder
  // that loses its last subfolder stays watched, and a new one there is noticed.
  if (found && WatchOf(node) < 0 && KindOf(node) != TFolderKind::Computer) StartWatch(node);
  QApplication::restoreOverrideCursor();
  return found;
}

void TFolderTree::OnExpanding(QTreeWidgetItem* node) {
  if (node->childCount() > 0) return;
  // The arrow may date from when the folder still had subfolders. AttachFolders has now removed
  // it, and the node closes again.
  if (!AttachFolders(node)) node->setExpanded(false);
}

// Picks a starting node that contains the path, then descends one name at a time, loading levels
// that have no children yet. Returns the deepest node reached, or null when there is no start.
QTreeWidgetItem* TFolderTree::FindPath(const std::string& path) {
  if (path.empty() || !root_) return nullptr;
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();

  // The start: the root for the desktop's folders, else the file system
  // that holds the path (the deepest mount point).
  QTreeWidgetItem* node = nullptr;
  std::string reached;
  // A desktop path also lies inside "/", but the root is tried first, so it is selected there and
  // not under the computer.
  if (PathIsIn(target, desktopPath_)) {
    node = root_;
    reached = desktopPath_;
  } else {
    if (computer_->childCount() == 0) AttachFolders(computer_);
    for (int i = 0; i < computer_->childCount(); ++i) {
      QTreeWidgetItem* drive = computer_->child(i);
      const std::string drivePath = NodePath(drive);
      // For "/mnt/usb/a/b", "/" matches first with length 1, then "/mnt/usb" replaces it with
      // length 8, leaving "/a/b" to descend.
      if (PathIsIn(target, drivePath) && drivePath.size() >= reached.size()) {
        node = drive;
        reached = drivePath;
      }
    }
  }
  // A relative path ends here, as no file system contains it.
  if (!node) return nullptr;

  // Down one name at a time, as far as the folders exist.
  std::string rest = target.substr(std::min(target.size(), reached.size()));
  std::istringstream names(rest);
  std::string name;
  while (std::getline(names, name, '/')) {
    // The leading slash of the rest yields an empty first piece, and doubled slashes yield more.
    if (name.empty()) continue;
    if (node->childCount() == 0) AttachFolders(node);
    // Joined the same way as in AttachFolders, so equal folders give equal strings, also directly
    // under "/". The computer's own path is empty and never matches.
    const std::string wanted = (fs::path(NodePath(node)) / name).string();
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount() && !next; ++i)
      if (NodePath(node->child(i)) == wanted) next = node->child(i);
    if (!next) break;
    node = next;
  }
  return node;
}

void TFolderTree::SetDirectory(const std::string& path) {
  QTreeWidgetItem* node = FindPath(path);
  // With no node found the selection is cleared, and GetDirectory then returns an empty path.
  setCurrentItem(node);
  if (node) scrollToItem(node);
}

void TFolderTree::StartWatch(QTreeWidgetItem* node) {
  const int id = watcher_.Watch(NodePath(node));
  if (id < 0) return;  // gone, or the user's watch limit: the node simply stays as read
  node->setData(0, kWatchRole, id);
  // A list per id, because one folder can have two nodes: the desktop is the root and can also be
  // reached through "/" under the computer.
  watched_[id].push_back(node);
}

bool TFolderTree::IsWatched(const QTreeWidgetItem* node) const {
  return node && WatchOf(node) >= 0;
}

// Ends the watches of the node and of everything below it.
void TFolderTree::StopWatches(QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) StopWatches(node->child(i));
  const int id = WatchOf(node);
  if (id < 0) return;
  auto it = watched_.find(id);
  if (it != watched_.end()) {
    // Other nodes showing the folder keep their entry. Once the last is gone, a change still
    // pending for the id finds nothing in RebuildPending.
    std::erase(it->second, node);
    if (it->second.empty()) watched_.erase(it);
  }
  watcher_.Unwatch(id);
  node->setData(0, kWatchRole, QVariant());
}

void TFolderTree::FreeChildren(QTreeWidgetItem* node) {
  // Watches end before the nodes are deleted, because watched_ holds plain pointers to them. The
  // node's own watch is left alone, which lets RebuildNode refresh it without watching anew.
  for (int i = 0; i < node->childCount(); ++i) StopWatches(node->child(i));
  qDeleteAll(node->takeChildren());
}

void TFolderTree::OnFolderChanges() {
  for (int id : watcher_.ReadChanges()) pending_.insert(id);
  // A running timer is not restarted, so steady changes cannot put the rebuild off: changes at 0,
  // 20 and 40 ms lead to one rebuild due at 50 ms, and the set holds each folder once.
  if (!pending_.empty() && !coalesce_.isActive()) coalesce_.start();
}

void TFolderTree::RebuildPending() {
  // Rebuilding a node frees the nodes below it, some of which may be due
  // for a rebuild too: the targets are held by persistent indexes, which
  // become invalid when their node is freed.
  std::vector<QPersistentModelIndex> targets;
  // pending_ is emptied at the start, so ids that arrive later begin a new batch.
  for (int id : std::exchange(pending_, {})) {
    auto it = watched_.find(id);
    if (it == watched_.end()) continue;  // its nodes were freed meanwhile
    for (QTreeWidgetItem* node : it->second) targets.emplace_back(indexFromItem(node));
    // The targets were collected just above, so these nodes are still read once more. With the id
    // cleared, AttachFolders can start a new watch if the folder is back.
    if (!watcher_.Watching(id)) {
      // The folder went away: its nodes are no longer watched.
      for (QTreeWidgetItem* node : it->second) node->setData(0, kWatchRole, QVariant());
      watched_.erase(it);
    }
  }
  for (const QPersistentModelIndex& target : targets)
    if (target.isValid()) RebuildNode(itemFromIndex(target));
}

// Reads the node's subfolders again; a node that was expanded is expanded
// again, one level.
void TFolderTree::RebuildNode(QTreeWidgetItem* node) {
  const bool wasExpanded = node->isExpanded();
  setUpdatesEnabled(false);
  if (wasExpanded) node->setExpanded(false);
  // The computer stays under the root, with what it holds.
  const bool keepComputer = node == root_ && computer_;
  // FreeChildren deletes all children, which would leave computer_ pointing at a freed node.
  if (keepComputer) root_->removeChild(computer_);
  FreeChildren(node);
  AttachFolders(node);
  if (keepComputer) root_->insertChild(0, computer_);
  // With children in place OnExpanding returns at once; expanding an empty node would read the
  // disk again. Deeper levels are new nodes and start closed.
  if (wasExpanded && node->childCount() > 0) node->setExpanded(true);
  setUpdatesEnabled(true);
  // Sent last, with the new children in place; the node itself is the same object as before.
  emit nodeRebuilt(node);
}

}  // namespace qy
