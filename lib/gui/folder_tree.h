// A tree of the user's folders for the folder chooser: the desktop folder at
// the root, the computer with its file systems under it, then the desktop's
// own folders. A node reads its subfolders when first expanded, and every
// expanded folder with subfolders is watched: when a subfolder is created,
// deleted or renamed, the node is read again (and expanded again when it
// was). The watching needs no thread: the inotify descriptor is served by
// the interface thread's event loop.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dir_watcher.h"

namespace qy {

enum class TFolderKind { Folder = 0, Computer = 3, DesktopRoot = 4 };
enum class TDisplayMode { dmAsis, dmUppercase, dmLowercase };

class TFolderTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TFolderTree(QWidget* parent = nullptr);

  TDisplayMode DisplayMode = TDisplayMode::dmAsis;

  // Builds the top of the tree (done once the event loop runs, or by a call).
  void ShowDesktop();
  QTreeWidgetItem* RootNode() const { return root_; }
  QTreeWidgetItem* ComputerNode() const { return computer_; }

  // The folder of a node: the path of a folder or of the root; empty for the
  // computer and for no node.
  std::string GetPath(const QTreeWidgetItem* node) const;
  std::string GetDirectory() const { return GetPath(currentItem()); }
  // Selects the node of the path, or its deepest existing ancestor.
  void SetDirectory(const std::string& path);
  QTreeWidgetItem* FindPath(const std::string& path);

  // Adds the node's subfolders (sorted by name, except under the computer);
  // true when it found some. The node is then watched.
  bool AttachFolders(QTreeWidgetItem* node);
  bool IsWatched(const QTreeWidgetItem* node) const;

 signals:
  // The node was read again after its folder changed.
  void nodeRebuilt(QTreeWidgetItem* node);

 private:
  QTreeWidgetItem* CreateFolderNode(QTreeWidgetItem* parent, const std::string& path,
                                    const QString& text, TFolderKind kind);
  void OnExpanding(QTreeWidgetItem* node);
  void StartWatch(QTreeWidgetItem* node);
  void StopWatches(QTreeWidgetItem* node);
  void FreeChildren(QTreeWidgetItem* node);
  void OnFolderChanges();
  void RebuildPending();
  void RebuildNode(QTreeWidgetItem* node);

  QTreeWidgetItem* root_ = nullptr;
  QTreeWidgetItem* computer_ = nullptr;
  std::string desktopPath_;
  TDirWatcher watcher_;
  QSocketNotifier* notifier_ = nullptr;
  std::map<int, std::vector<QTreeWidgetItem*>> watched_;  // watch id → its nodes
  std::set<int> pending_;  // folders changed, read again once a burst is over
  QTimer coalesce_;
};

}  // namespace qy
