// The favourites: the user's report folders as a tree of plain objects that
// mirrors folders on disk. A Live root holds report folders whose first level
// are connection folders (bound to database connections); an Archives root
// holds folders of paged archives. A disk folder counts only when it holds a
// "Folder.ini" (its titles, options, connections and borrowed folders). A
// shared favourites folder, when set, adds its "Live" and "Archives" folders
// to the roots; shared favourites are shown but never changed.
//
// No widgets here: the main window's tree shows these objects (each keeps
// an opaque handle of its node) and turns the user's actions into calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qy {

class IniFile;
class TFolderFavorite;

enum TFavoriteKind : std::uint8_t { fkReport, fkFolder, fkNewReport };

// Whatever the favourites reach outside themselves.
struct TFavoriteContext {
  std::string LocalFolder;   // the local favourites folder, with a trailing "/"
  std::string SharedFolder;  // the shared one, with a trailing "/"; empty: none
  std::string UserLanguage = "fr";
  // The main window's icon files: a custom icon's image is the number of
  // built-in images plus its place in this list.
  std::vector<std::string> IconFiles;
  int BuiltInImages = 9;
  // A warning box with an OK button.
  std::function<void(const std::string& text)> Warn;
  // A yes/no question; true for yes.
  std::function<bool(const std::string& text)> Ask;
  // Removes a favourite's node from the tree that shows it.
  std::function<void(void* node)> RemoveNode;
  // Forgets a database of a connector (a deleted connection folder's).
  std::function<void(const std::string& connector, const std::string& database)> UnregisterDatabase;
  // Opens a report or archive with its connections, or starts a new report
  // in a folder.
  std::function<void(const std::string& path, const std::vector<std::string>& connections)>
      OpenReport;
  std::function<void(const std::string& folder)> NewReport;
  // The live folder of that name: the local one when it exists, else the
  // shared one when that exists, else the local one.
  std::string FavoriteLiveFolderPath(const std::string& name) const;
};
TFavoriteContext& FavoriteContext();

// Arrange mode: every node shows, captions are file names.
extern bool ArrangeMode;
// How much of the main window's tree is still valid: 0 rebuild the roots and
// the tree, 1 the nodes, 2 the captions, 3 up to date.
extern int FavoritesLevel;
// FavoritesLevel becomes at most n - 1 (n from 1 to 3).
void InvalidateFavorites(int n);

class TFavorite {
 public:
  TFavorite(const std::string& path, TFolderFavorite* parent);
  virtual ~TFavorite();
  TFavorite(const TFavorite&) = delete;
  TFavorite& operator=(const TFavorite&) = delete;

  virtual void LoadProperties() {}
  virtual void SetPath(const std::string& path);
  // The connection folder the favourite belongs to; none at a root.
  virtual class TConnectionFolderFavorite* Connection();
  virtual void ClearChildren() {}
  // Deletes the favourite on disk, removes its node, leaves its parent and
  // frees itself: the caller must not use it afterwards.
  virtual void Delete();
  virtual std::string GetHint() { return {}; }
  virtual bool IsLive() const { return true; }
  // Raises 43 (forbidden character), 34 (exists), 12130 (rename failed).
  virtual void Rename(const std::string& newName) = 0;
  virtual void Execute() {}
  virtual void SaveProperties() {}

  int ImageIndex();
  std::string Title();
  void SetTitle(const std::string& title);
  std::string DisplayName();
  void SetCustomIcon(const std::string& iconPath);
  // Inside the shared favourites' "Live" folder.
  bool IsInLiveTree() const;

  int BuiltInImage = -1;
  int CustomImage = -1;
  bool Loaded = false;
  bool Virtual = false;
  TFavoriteKind Kind = fkReport;
  std::uint8_t Level = 0;
  std::string Name;
  void* Node = nullptr;  // the tree node that shows it
  TFolderFavorite* Parent = nullptr;
  std::string Path;
  std::string FTitle;
  std::string RelativePath;
  bool Visible = true;

 protected:
  // Removes the node and leaves the parent; frees the object.
  void BaseDelete();
};

class TReportFavorite : public TFavorite {
 public:
  TReportFavorite(const std::string& path, TFolderFavorite* parent);
  void LoadProperties() override;
  void SetPath(const std::string& path) override;
  void Delete() override;
  std::string GetHint() override;
  void Rename(const std::string& newName) override;
  std::vector<std::string> Params;
  std::string SubTitle;
};

class TArchiveReportFavorite : public TReportFavorite {
 public:
  using TReportFavorite::TReportFavorite;
  bool IsLive() const override { return false; }
  void Execute() override;
};

class TLiveReportFavorite : public TReportFavorite {
 public:
  using TReportFavorite::TReportFavorite;
  void Execute() override;
};

class TFavoriteNewReport : public TFavorite {
 public:
  explicit TFavoriteNewReport(TFolderFavorite* parent);
  void SetPath(const std::string&) override {}
  void Rename(const std::string&) override {}
  void Execute() override;
};

class TFolderFavorite : public TFavorite {
 public:
  ~TFolderFavorite() override;
  void LoadProperties() override;
  void SetPath(const std::string& path) override;
  void ClearChildren() override;
  void Delete() override;
  std::string GetHint() override;
  void Rename(const std::string& newName) override;
  void SaveProperties() override;
  virtual void LoadChildren(const std::string& folder, bool isVirtual);
  virtual void Refresh();
  virtual void WriteFolderIni(IniFile& ini);
  virtual TFavorite* CreateChild(const std::string& path, int kind) = 0;
  virtual std::string ReportExtension() const = 0;

  void ReadFolderIni(const IniFile& ini);
  int ChildCount() const { return int(children_.size()); }
  TFavorite* Child(int i) const { return children_[std::size_t(i)].get(); }
  // The child of that name, case ignored; none when absent.
  TFavorite* FindChild(const std::string& name) const;
  // Takes a child out of the list (it is not freed).
  std::unique_ptr<TFavorite> Release(TFavorite* child);
  void Adopt(std::unique_ptr<TFavorite> child);

  bool NewReport = false;

 protected:
  TFolderFavorite(const std::string& path, TFolderFavorite* parent, bool newReport);
  // The second step of construction: properties, icon and the sub-tree.
  void Build();

 private:
  std::vector<std::unique_ptr<TFavorite>> children_;
};

class TArchiveFolderFavorite : public TFolderFavorite {
 public:
  static TArchiveFolderFavorite* Make(const std::string& path, TFolderFavorite* parent);
  bool IsLive() const override { return false; }
  void Refresh() override;
  TFavorite* CreateChild(const std::string& path, int kind) override;
  std::string ReportExtension() const override { return ".rsl"; }

 protected:
  using TFolderFavorite::TFolderFavorite;
};

class TLiveFolderFavorite : public TFolderFavorite {
 public:
  static TLiveFolderFavorite* Make(const std::string& path, TFolderFavorite* parent);
  void Refresh() override;
  TFavorite* CreateChild(const std::string& path, int kind) override;
  std::string ReportExtension() const override { return ".qnd"; }

 protected:
  using TFolderFavorite::TFolderFavorite;
};

class TConnectionFolderFavorite : public TLiveFolderFavorite {
 public:
  static TConnectionFolderFavorite* Make(const std::string& path, TFolderFavorite* parent);
  TConnectionFolderFavorite* Connection() override { return this; }
  void LoadProperties() override;
  void Delete() override;
  void Refresh() override;
  void WriteFolderIni(IniFile& ini) override;

  std::vector<std::string> GetConnections() const;
  void SetConnections(std::vector<std::string> list);
  std::string ConnectionConnector() const;
  std::string ConnectionDatabase() const;

  std::string MainConnection;
  std::string OtherConnections;  // ";"-separated
  std::vector<std::string> VirtualFolders;

 protected:
  using TLiveFolderFavorite::TLiveFolderFavorite;
};

// The two roots as the main window makes them.
std::unique_ptr<TLiveFolderFavorite> MakeLiveRoot();
std::unique_ptr<TArchiveFolderFavorite> MakeArchivesRoot();

// Demonstration favourites ("Demo", "Samples", and "Training" when asked)
// cannot be changed.
bool IsDemoFavorite(TFavorite* favorite, bool includeTraining);
// Order of two siblings at a depth: folders, the New report node, reports;
// the Live root before the Archives root; then by name (arrange mode) or
// title, byte by byte.
int CompareFavorites(TFavorite* a, TFavorite* b, int level);

}  // namespace qy
