// The favourites panel's tree: the model of app/favorites.h shown in the
// main window's QTreeWidget, its clicks, renames and, in arrange mode,
// moves by dragging. A drag is followed by hand from the presses (30 pixels
// of travel start it): no Qt drag-and-drop.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/favorites.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

class TFavoritesTree : public QObject {
 public:
  static constexpr int kDragDistance = 30;

  // `localFolder` and `sharedFolder` end with "/" (shared: empty for none).
  TFavoritesTree(QTreeWidget& tree, const std::string& localFolder, const std::string& sharedFolder,
                 const std::string& language);
  ~TFavoritesTree() override;

  // Does what FavoritesLevel asks (0 roots and nodes, 1 nodes, 2 captions),
  // then selects the folder of that relative path (none: the Live root).
  void LoadFavorites(const std::string& folder = {});
  void SetArrangeMode(bool on);

  TFavorite* FavoriteOf(QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemOf(TFavorite* favorite) const;
  TFavorite* SelectedFavorite() const;
  TFavorite* FindFavoriteByRelativePath(const std::string& path) const;

  // The image list of the tree: the built-in images (0 Live root, 1
  // Archives root, 2 and 4 closed folders whose open forms are 3 and 5, 7
  // the New report node, 8 a report), then one image per icon file of the
  // favourites folders, each resampled to 22 x 22.
  static constexpr int kImageSize = 22;
  const std::vector<QIcon>& Images() const { return images_; }
  // Registers an icon file (appended, or its image replaced when it is
  // known) and returns its image index.
  int FavoriteIconIndex(const std::string& iconFile);
  // The hint shown after the mouse rests 500 ms over a node.
  QTimer tmHint;
  const QString& PendingHint() const { return hint_; }
  TLiveFolderFavorite* LiveRoot() const { return live_.get(); }
  TArchiveFolderFavorite* ArchivesRoot() const { return archives_.get(); }

  // Renaming from the tree: refused with 12158, 12161 or 12159 for virtual,
  // shared and demonstration favourites; else the editor opens.
  bool BeginRename(QTreeWidgetItem* item);
  // The edited caption: the favourite takes the name (its error shown),
  // and the caption is its name again either way.
  void Renamed(QTreeWidgetItem* item, const std::string& text);

  // Arrange mode's drag: whether `dragged` may leave its place, whether it
  // may drop on `target`, and the drop.
  bool CanDrag(TFavorite* dragged) const;
  bool CanDrop(TFavorite* dragged, TFavorite* target) const;
  void Drop(TFavorite* dragged, TFavorite* target);
  bool Dragging() const { return dragging_; }

  // The Favorites commands of the tree's pop-up menu. Arrange toggles
  // arrange mode; Delete asks first (12131 for a report, 12180 then 12181
  // for a folder). Both are refused (12141) while reports are open.
  void ArrangeCommand();
  void DeleteCommand();
  QMenu* popFavorites;
  QAction *Favorites_Arrange, *Favorites_Delete;
  // Whether document windows are open (the commands wait for them to close).
  std::function<bool()> ReportsOpen;

  // Opens a report or archive file; starts a new report in a folder.
  // A report favourite opened, with the connections of its folder: the
  // main one first, then the others (none for an archive).
  std::function<void(const std::string& file, const std::vector<std::string>& connections)>
      OpenReport;
  std::function<void(const std::string& folder)> NewReport;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddToTree(TFavorite* favorite, QTreeWidgetItem* parent);
  void LoadFavoriteIcons();
  void SetFavoriteIcon(const QIcon& icon, int index);
  // A folder node's image follows its expansion (2 and 4 closed, 3 and 5
  // open).
  void ShowExpansion(QTreeWidgetItem* item, bool expanded);
  // The hint of the node under the pointer (none: empty), over the node's
  // place in the viewport.
  void HoverHint(const QString& hint, const QRect& node = {});
  void RefreshCaptions();
  void Clicked(QTreeWidgetItem* item);
  // Moves one file into a folder, asking 610 before replacing one.
  void MoveFavoriteFile(const std::string& source, const std::string& folder);

  QTreeWidget& tree_;
  std::unique_ptr<TLiveFolderFavorite> live_;
  std::unique_ptr<TArchiveFolderFavorite> archives_;
  bool loading_ = false;
  bool pressed_ = false, dragging_ = false;
  QPoint pressAt_;
  TFavorite* dragged_ = nullptr;
  std::vector<QIcon> images_;
  QString hint_;
  QRect hintRect_;
};

}  // namespace qy
