/*
 * Builds the tree of favourites from folders on disk and carries out what the user does to its
 * nodes: renaming, deleting, opening, saving properties. A folder is made in two steps, a bare
 * constructor and then Build, which reads the properties and calls Refresh; Refresh fills the list
 * of children through LoadChildren and the virtual CreateChild, whose Make calls repeat this one
 * level down. Parents own their children, while a root belongs to whoever called Make. Paths,
 * languages and user interface callbacks come from the one shared FavoriteContext, so its folders
 * must be set before a root is made.
 */
#include "app/favorites.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/report_header.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"
#include "platform/ini_file.h"
#include "platform/utf8.h"

namespace qy {

bool ArrangeMode = false;
int FavoritesLevel = 0;

namespace {

namespace fs = std::filesystem;

constexpr char kFolderIni[] = "Folder.ini";
constexpr char kDefaultConnection[] = "TextFile:Tx_Demo";
constexpr std::size_t kHintParams = 10;

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// Folder paths are kept with a trailing "/" so that a file name can be appended directly. An empty
// path stays empty instead of becoming "/", the root of the disk.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The slash is dropped first because folder paths end with one: "/fav/Live/Demo/" gives "Demo",
// where a plain search for the last "/" would give an empty name.
std::string LastComponent(const std::string& path) {
  const std::string bare = WithoutSlash(path);
  const auto slash = bare.rfind('/');
  return slash == std::string::npos ? bare : bare.substr(slash + 1);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  return fs::path(path).replace_extension(ext).string();
}

// Values of "Folder.ini" files written on Windows are Windows-1252.
std::string IniText(const IniFile& ini, const char* section, const std::string& name,
                    const std::string& fallback) {
  return utf8::FromExternal(ini.ReadString(section, name, fallback));
}

// Folders being loaded, by their real paths: a symbolic link that leads
// back into one of them is listed but not entered again.
std::set<std::string>& FoldersLoading() {
  static std::set<std::string> folders;
  return folders;
}

// A new name for a file or folder: never a path, never empty, "." or "..",
// and the result stays inside the parent folder.
void CheckNewName(const std::string& newName, const std::string& forbidden,
                  const std::string& parent) {
  // The two separators and the NUL are refused for files and folders alike, on top of the caller's
  // own list. The NUL is added as a counted string because a literal would end before it.
  for (char c : forbidden + std::string("/\\", 2) + std::string(1, '\0'))
    if (newName.find(c) != std::string::npos)
      RaiseError(Msg::ForbiddenCharacter, "\"" + std::string(1, c) + "\"");
  if (newName.empty() || newName == "." || newName == "..")
    RaiseError(Msg::ForbiddenCharacter, "\"" + newName + "\"");
  // Both sides are resolved, links included, before they are compared. A name that is already a
  // link to some other folder resolves there, so its parent differs from the base and the name is
  // refused.
  const fs::path target = fs::weakly_canonical(fs::path(parent) / newName);
  const fs::path base = fs::weakly_canonical(fs::path(parent));
  if (target.parent_path() != base) RaiseError(Msg::ForbiddenCharacter, "\"" + newName + "\"");
}

// Hands the new object to its parent's list and returns a plain pointer that stays valid because
// the parent now owns it. Without a parent nothing owns the object on return, so the caller must
// wrap the pointer, as MakeLiveRoot and MakeArchivesRoot do.
template <class T>
T* Construct(std::unique_ptr<T> made, TFolderFavorite* parent) {
  T* favorite = made.get();
  if (parent) parent->Adopt(std::move(made));
  else made.release();  // a root: the caller takes it
  return favorite;
}

}  // namespace

TFavoriteContext& FavoriteContext() {
  static TFavoriteContext context;
  return context;
}

std::string TFavoriteContext::FavoriteLiveFolderPath(const std::string& name) const {
  const std::string local = LocalFolder + "Live/" + name + "/";
  if (fs::is_directory(local)) return local;
  if (!SharedFolder.empty()) {
    const std::string shared = SharedFolder + "Live/" + name + "/";
    if (fs::is_directory(shared)) return shared;
  }
  return local;
}

// Validity only goes down here: at level 3, n = 2 gives 1, while a level already at 0 stays 0.
// Several calls in a row therefore keep the strongest request.
void InvalidateFavorites(int n) { FavoritesLevel = std::min(FavoritesLevel, n - 1); }

// ----- TFavorite

TFavorite::TFavorite(const std::string& path, TFolderFavorite* parent) : Parent(parent) {
  Path = path;
  Level = parent ? std::uint8_t(parent->Level + 1) : 0;
}

TFavorite::~TFavorite() = default;

// Name always follows Path, so a rename only has to call SetPath. An empty path, that of something
// not yet on disk, takes the name "New".
void TFavorite::SetPath(const std::string& path) {
  Path = path;
  Name = path.empty() ? "New" : LastComponent(path);
}

// Climbs the parents until a connection folder answers with itself. A root has no parent and gives
// null, so callers must test the result.
TConnectionFolderFavorite* TFavorite::Connection() {
  return Parent ? Parent->Connection() : nullptr;
}

// The node goes first, while the object it shows still exists. The owner returned by Release is a
// temporary that dies at the end of its statement and destroys this object with it, so nothing may
// touch a member after that line, here or in the Delete methods that end with this call.
void TFavorite::BaseDelete() {
  if (Node && FavoriteContext().RemoveNode) FavoriteContext().RemoveNode(Node);
  Node = nullptr;
  if (Parent) Parent->Release(this);  // the returned owner frees this object
  else delete this;
}

void TFavorite::Delete() { BaseDelete(); }

int TFavorite::ImageIndex() {
  LoadProperties();
  return CustomImage >= 0 ? CustomImage : BuiltInImage;
}

std::string TFavorite::Title() {
  LoadProperties();
  return FTitle;
}

// Setting Loaded keeps a later LoadProperties from replacing this title with the one on disk. It
// also means that properties not read before this call will not be read afterwards.
void TFavorite::SetTitle(const std::string& title) {
  FTitle = title;
  Loaded = true;
}

std::string TFavorite::DisplayName() { return ArrangeMode ? Name : Title(); }

// The image number is the count of built-in images plus the place in IconFiles: with 9 built-in
// images, the icon at index 2 gives 11. An icon missing from the list leaves -1, and ImageIndex
// then falls back to BuiltInImage.
void TFavorite::SetCustomIcon(const std::string& iconPath) {
  CustomImage = -1;
  if (iconPath.empty()) return;
  const TFavoriteContext& context = FavoriteContext();
  for (std::size_t i = 0; i < context.IconFiles.size(); ++i)
    if (SameName(context.IconFiles[i], iconPath)) CustomImage = context.BuiltInImages + int(i);
}

bool TFavorite::IsInLiveTree() const {
  const std::string& shared = FavoriteContext().SharedFolder;
  if (shared.empty() || !IsLive()) return false;
  std::error_code ec;
  // The trailing slash on both paths makes the prefix test stop at a whole folder name: without it
  // "/srv/Live2/" would count as being inside "/srv/Live". The test on sizes below leaves out the
  // "Live" folder itself.
  const std::string live = Upper(WithSlash(fs::weakly_canonical(shared + "Live", ec).string()));
  const std::string mine = Upper(WithSlash(fs::weakly_canonical(Path, ec).string()));
  return mine.size() > live.size() && mine.compare(0, live.size(), live) == 0;
}

// ----- Reports

TReportFavorite::TReportFavorite(const std::string& path, TFolderFavorite* parent)
    : TFavorite(path, parent) {
  Kind = fkReport;
}

// A report takes its parent's relative path without adding its own name. A leading "_" in the file
// name hides it: "_Draft.qnd" is not visible.
void TReportFavorite::SetPath(const std::string& path) {
  TFavorite::SetPath(path);
  RelativePath = Parent ? Parent->RelativePath : std::string();
  Visible = Name.empty() || Name[0] != '_';
}

// Reads the header once. Loaded is set even when the read fails, so a broken file is not opened
// again each time its title is asked for.
void TReportFavorite::LoadProperties() {
  if (Loaded) return;
  std::string title;
  Params.clear();
  try {
    ExtractReportTitle(Path, FavoriteContext().UserLanguage, title, SubTitle, Params);
  } catch (const std::exception&) {
    // A header that cannot be read leaves the title empty.
  }
  std::string oneLine;
  for (std::size_t i = 0; i < title.size(); ++i) {
    // A line break in the title becomes one space, since the caption is a single line; the extra
    // step skips the second character of the pair.
    if (title.compare(i, 2, "\r\n") == 0) {
      oneLine += ' ';
      ++i;
    } else {
      oneLine += title[i];
    }
  }
  FTitle = oneLine;
  Visible = Name.empty() || Name[0] != '_';
  Loaded = true;
}

std::string TReportFavorite::GetHint() {
  std::vector<std::string> parts;
  if (ArrangeMode) parts.push_back(LangStr(Msg::FavoriteTitleLabel) + " " + Title());
  LoadProperties();
  if (!SubTitle.empty()) parts.push_back(LangStr(Msg::FavoriteSubtitleLabel) + " " + SubTitle);
  if (!Params.empty()) {
    std::string text = LangStr(Msg::FavoriteParamsLabel);
    // A hint lists at most ten parameters: with 12, the first ten are shown and then "...".
    for (std::size_t i = 0; i < Params.size() && i < kHintParams; ++i) text += "\n   " + Params[i];
    if (Params.size() > kHintParams) text += "\n   ...";
    parts.push_back(text);
  }
  // A virtual report lies in another folder than the one that shows it, so its full path is given;
  // for the others the name is enough.
  if (!ArrangeMode)
    parts.push_back(LangStr(Msg::FavoriteFileLabel) + " " + (Virtual ? Path : Name));
  std::string hint;
  for (const std::string& part : parts) hint += (hint.empty() ? "" : "\n\n") + part;
  return hint;
}

// Works on the disk first and changes the object last, so an error raised on the way leaves Path
// and Name as they were. A name without an extension keeps the old one: renaming "Sales.qnd" to
// "Stock" gives "Stock.qnd".
void TReportFavorite::Rename(const std::string& newName) {
  const std::string folder = fs::path(Path).parent_path().string() + "/";
  CheckNewName(newName, ";", folder);
  std::string target = folder + newName;
  if (fs::path(newName).extension().empty()) target += fs::path(Path).extension().string();
  std::error_code ec;
  // This test must come before the rename, which on POSIX systems silently replaces an existing
  // file.
  if (fs::exists(target, ec)) RaiseError(Msg::NameAlreadyExists, target);
  fs::rename(Path, target, ec);
  if (ec) RaiseError(Msg::CantRenameOpenFiles, Path);
  // The icon is tied to the report by its base name alone, so it has to move along. A failure here
  // is ignored, as the report itself has already been renamed.
  const std::string icon = ReplaceExtension(Path, ".ico");
  if (fs::exists(icon, ec)) fs::rename(icon, ReplaceExtension(target, ".ico"), ec);
  SetPath(target);
}

// The report goes first, then its icon; a file that is not there is skipped, since the icon is
// optional. If a removal fails the error is raised before BaseDelete, and the favourite stays in
// the tree.
void TReportFavorite::Delete() {
  std::error_code ec;
  for (const std::string& file : {Path, ReplaceExtension(Path, ".ico")}) {
    if (!fs::exists(file, ec)) continue;
    if (!fs::remove(file, ec)) RaiseError(Msg::CantDelete, file);
  }
  BaseDelete();
}

void TArchiveReportFavorite::Execute() {
  if (FavoriteContext().OpenReport) FavoriteContext().OpenReport(Path, {});
}

// The connections come from the folder that shows the report, found through Parent. A virtual
// report is thus opened on the connections of the folder that borrows it, not on those of the
// folder where its file lies.
void TLiveReportFavorite::Execute() {
  std::vector<std::string> connections;
  if (TConnectionFolderFavorite* folder = Connection()) connections = folder->GetConnections();
  if (FavoriteContext().OpenReport) FavoriteContext().OpenReport(Path, connections);
}

TFavoriteNewReport::TFavoriteNewReport(TFolderFavorite* parent) : TFavorite("", parent) {
  Name = "New";
  Kind = fkNewReport;
  Virtual = true;
  FTitle = LangStr(Msg::NewReportNode);
  BuiltInImage = 7;
  Loaded = true;
}

void TFavoriteNewReport::Execute() {
  if (FavoriteContext().NewReport && Parent) FavoriteContext().NewReport(Parent->Path);
}

// ----- Folders

TFolderFavorite::TFolderFavorite(const std::string& path, TFolderFavorite* parent, bool newReport)
    : TFavorite(WithSlash(path), parent) {
  Kind = fkFolder;
  NewReport = newReport;
}

TFolderFavorite::~TFolderFavorite() { ClearChildren(); }

// Kept out of the constructor because virtual calls made there would not reach the derived
// classes. The order matters: SetPath gives the Name that LoadProperties uses as the default
// title, and LoadProperties gives the NewReport flag and the virtual folders that Refresh needs.
// Both images are reset here, so a creator sets BuiltInImage only after Make has returned.
void TFolderFavorite::Build() {
  SetPath(Path);
  BuiltInImage = CustomImage = -1;
  LoadProperties();
  SetCustomIcon(Path + "Folder.ico");
  Refresh();
}

// Moves the whole sub-tree to the new path by calling itself through the children. Virtual
// children are left alone because their files lie in another folder, and so is the New report
// node, which has no file. RelativePath grows from the root's name, as in "Live/Demo/Sales".
void TFolderFavorite::SetPath(const std::string& path) {
  TFavorite::SetPath(WithSlash(path));
  RelativePath = Parent ? Parent->RelativePath + "/" + Name : Name;
  for (auto& child : children_)
    if (child->Kind != fkNewReport && !child->Virtual) child->SetPath(Path + child->Name);
}

void TFolderFavorite::ClearChildren() { children_.clear(); }

TFavorite* TFolderFavorite::FindChild(const std::string& name) const {
  for (const auto& child : children_)
    if (SameName(child->Name, name)) return child.get();
  return nullptr;
}

// Ownership passes to the caller: dropping the result frees the child, which is what BaseDelete
// relies on. Null comes back when the child is not in this list.
std::unique_ptr<TFavorite> TFolderFavorite::Release(TFavorite* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() != child) continue;
    std::unique_ptr<TFavorite> owned = std::move(*it);
    children_.erase(it);
    return owned;
  }
  return nullptr;
}

void TFolderFavorite::Adopt(std::unique_ptr<TFavorite> child) {
  child->Parent = this;
  children_.push_back(std::move(child));
}

void TFolderFavorite::ReadFolderIni(const IniFile& ini) {
  FTitle = IniText(ini, "Description", FavoriteContext().UserLanguage, Name);
  Visible = ini.ReadString("Options", "Visible", "1") != "0";
  // The current value, set by the constructor, is the default when the file has no such option.
  // Folders of the shared "Live" tree then lose the New report node whatever their file says.
  NewReport = ini.ReadString("Options", "NewReport", NewReport ? "1" : "0") != "0";
  if (IsInLiveTree()) NewReport = false;
}

void TFolderFavorite::LoadProperties() {
  if (Loaded) return;
  const std::string file = Path + kFolderIni;
  if (fs::exists(file)) {
    ReadFolderIni(IniFile(file));
  } else {
    FTitle = Name;
    Visible = true;
  }
  Loaded = true;
}

void TFolderFavorite::SaveProperties() {
  IniFile ini(Path + kFolderIni);
  WriteFolderIni(ini);
}

void TFolderFavorite::WriteFolderIni(IniFile& ini) {
  // Title loads the properties if that has not been done yet, so it has to be read before Visible
  // and NewReport are written; otherwise their defaults could overwrite what the file holds.
  const std::string title = Title();
  ini.Update([&](IniDocument& doc) {
    doc.SetValue("Description", FavoriteContext().UserLanguage, title);
    doc.SetValue("Options", "Visible", Visible ? "1" : "0");
    doc.SetValue("Options", "NewReport", NewReport ? "1" : "0");
    return true;
  });
}

void TFolderFavorite::Refresh() {
  ClearChildren();
  LoadChildren(Path, false);
}

// Adds to the children without clearing them, because one Refresh may call it several times: for
// the local folder, for the shared one at a root, and for each virtual folder of a connection
// folder. Hence the test that keeps a second New report node out.
void TFolderFavorite::LoadChildren(const std::string& folder, bool isVirtual) {
  if (NewReport && !FindChild("New")) CreateChild("", 2);
  std::error_code ec;
  const std::string real = fs::weakly_canonical(folder, ec).string();
  if (ec || !FoldersLoading().insert(real).second) return;  // a link back: not entered
  // Takes the folder off the list however the function ends, by an exception too. A path left
  // behind would make the next Refresh of that folder return early and show it empty.
  struct Done {
    std::string path;
    ~Done() { FoldersLoading().erase(path); }
  } done{real};
  std::vector<fs::path> files, folders;
  // With the error code, a folder that cannot be opened simply gives no entries. This matters for
  // virtual folders, whose path may name a folder that does not exist.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden
    if (entry.is_directory(ec)) folders.push_back(entry.path());
    else if (entry.exists(ec) &&  // a link to nothing is no report
             SameName(entry.path().extension().string(), ReportExtension()))
      files.push_back(entry.path());
  }
  // The file system gives its entries in no particular order; sorting makes the order of the
  // children the same on each load.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& file : files) {
    if (TFavorite* child = CreateChild(file.string(), 0)) {
      child->Virtual = isVirtual;
      child->BuiltInImage = 8;
    }
  }
  for (const fs::path& sub : folders) {
    const std::string name = sub.filename().string();
    // The first folder loaded under a name wins. As the local folder is read before the shared and
    // the virtual ones, a local "Sales" hides a shared "sales". Creating the child below loads its
    // whole sub-tree before the loop goes on.
    if (FindChild(name) || !fs::exists(sub / kFolderIni)) continue;
    if (TFavorite* child = CreateChild(sub.string(), 1)) {
      child->Virtual = isVirtual;
      child->BuiltInImage = Level == 0 ? 2 : 4;
    }
  }
}

std::string TFolderFavorite::GetHint() {
  std::string hint = LangStr(Msg::FavoriteFolderLabel) + " " + Path;
  if (ArrangeMode) hint += "\n" + LangStr(Msg::FavoriteTitleLabel) + " " + Title();
  return hint;
}

void TFolderFavorite::Rename(const std::string& newName) {
  // The slash must go first: the parent path of "/fav/Live/Demo/" would otherwise be
  // "/fav/Live/Demo" itself, and the folder would be renamed into its own inside.
  const std::string parentFolder = fs::path(WithoutSlash(Path)).parent_path().string() + "/";
  CheckNewName(newName, ";.", parentFolder);
  const std::string target = parentFolder + newName;
  if (!Path.empty()) {
    std::error_code ec;
    if (fs::exists(target, ec)) RaiseError(Msg::NameAlreadyExists, target);
    fs::rename(WithoutSlash(Path), target, ec);
    if (ec) RaiseError(Msg::CantRenameOpenFiles, Path);
  }
  SetPath(target);
}

// Removes the folder with everything in it, files that are not shown as favourites included. After
// an error part of the content may already be gone, but the object and its node stay.
void TFolderFavorite::Delete() {
  std::error_code ec;
  fs::remove_all(WithoutSlash(Path), ec);
  if (ec) RaiseError(Msg::CantDelete, Path);
  BaseDelete();
}

// ----- Archive and live folders

TArchiveFolderFavorite* TArchiveFolderFavorite::Make(const std::string& path,
                                                     TFolderFavorite* parent) {
  std::unique_ptr<TArchiveFolderFavorite> made(new TArchiveFolderFavorite(path, parent, false));
  TArchiveFolderFavorite* favorite = Construct(std::move(made), parent);
  favorite->Build();
  return favorite;
}

// Only the root, which has no parent, also takes in the shared archives; deeper folders read just
// their own path.
void TArchiveFolderFavorite::Refresh() {
  TFolderFavorite::Refresh();
  const std::string& shared = FavoriteContext().SharedFolder;
  if (!Parent && !shared.empty()) LoadChildren(shared + "Archives/", false);
}

// Kind 0 is a report, 1 a folder and 2 the New report node. Archives answer null for 2, so no such
// node appears even if a "Folder.ini" asks for one.
TFavorite* TArchiveFolderFavorite::CreateChild(const std::string& path, int kind) {
  if (kind == 0) {
    auto* report = Construct(std::make_unique<TArchiveReportFavorite>(path, this), this);
    report->SetPath(path);
    report->SetCustomIcon(ReplaceExtension(path, ".ico"));
    report->LoadProperties();
    return report;
  }
  if (kind == 1) return Make(path, this);
  return nullptr;
}

TLiveFolderFavorite* TLiveFolderFavorite::Make(const std::string& path, TFolderFavorite* parent) {
  std::unique_ptr<TLiveFolderFavorite> made(
      new TLiveFolderFavorite(path, parent, parent != nullptr));
  TLiveFolderFavorite* favorite = Construct(std::move(made), parent);
  favorite->Build();
  return favorite;
}

void TLiveFolderFavorite::Refresh() {
  TFolderFavorite::Refresh();
  const std::string& shared = FavoriteContext().SharedFolder;
  if (!Parent && !shared.empty()) LoadChildren(shared + "Live/", false);
}

// The depth decides the type of a sub-folder: directly under the root it is a connection folder,
// further down a plain live folder. A connection folder inherits this method and has a parent, so
// folders inside it stay plain and find their connections through Connection.
TFavorite* TLiveFolderFavorite::CreateChild(const std::string& path, int kind) {
  switch (kind) {
    case 0: {
      auto* report = Construct(std::make_unique<TLiveReportFavorite>(path, this), this);
      report->SetPath(path);
      report->SetCustomIcon(ReplaceExtension(path, ".ico"));
      report->LoadProperties();
      return report;
    }
    case 1:
      if (!Parent) return TConnectionFolderFavorite::Make(path, this);
      return Make(path, this);
    case 2: return Construct(std::make_unique<TFavoriteNewReport>(this), this);
    default: return nullptr;
  }
}

// ----- Connection folders

TConnectionFolderFavorite* TConnectionFolderFavorite::Make(const std::string& path,
                                                           TFolderFavorite* parent) {
  std::unique_ptr<TConnectionFolderFavorite> made(
      new TConnectionFolderFavorite(path, parent, parent != nullptr));
  TConnectionFolderFavorite* favorite = Construct(std::move(made), parent);
  favorite->Build();
  return favorite;
}

void TConnectionFolderFavorite::LoadProperties() {
  if (Loaded) return;
  const std::string file = Path + kFolderIni;
  if (!fs::exists(file)) {
    FTitle = Name;
    Loaded = true;
    return;
  }
  const IniFile ini(file);
  ReadFolderIni(ini);
  // Two layouts are read. A "Connection" section holds a single one in two values: Connector
  // "TextFile" and Database "Tx_Demo" give "TextFile:Tx_Demo". Otherwise each value of
  // "Connections" is a complete "connector:database" line, the first being the main one.
  if (ini.SectionExists("Connection")) {
    MainConnection = IniText(ini, "Connection", "Connector", "") + ":" +
                     IniText(ini, "Connection", "Database", "");
  } else {
    std::vector<std::string> list;
    for (const auto& [key, value] : ini.ReadSectionValues("Connections"))
      list.push_back(utf8::FromExternal(value));
    SetConnections(std::move(list));
  }
  // A folder without connections still gets a usable one, after a warning if there is a callback
  // for it. The default is set in memory only; reading does not change the file.
  if (MainConnection.empty()) {
    if (FavoriteContext().Warn)
      FavoriteContext().Warn(LangStr(Msg::NotAFavoritesFolder) + "\n\n" + Path + "\n\n" +
                             LangStr(Msg::HowToMakeFavoritesFolder));
    MainConnection = kDefaultConnection;
  }
  VirtualFolders.clear();
  for (const auto& [key, value] : ini.ReadSectionValues("Virtual reports"))
    VirtualFolders.push_back(utf8::FromExternal(value));
  Loaded = true;
}

// The virtual folders come last, so the folder's own sub-folders win over borrowed ones of the
// same name. Their reports are marked Virtual, which keeps SetPath from moving them.
void TConnectionFolderFavorite::Refresh() {
  TLiveFolderFavorite::Refresh();
  for (const std::string& folder : VirtualFolders)
    LoadChildren(FavoriteContext().FavoriteLiveFolderPath(folder), true);
}

void TConnectionFolderFavorite::WriteFolderIni(IniFile& ini) {
  // The base method goes first because it makes sure the properties are loaded; the connections
  // and virtual folders read below would otherwise still be empty.
  TFolderFavorite::WriteFolderIni(ini);
  const std::vector<std::string> connections = GetConnections();
  ini.Update([&](IniDocument& doc) {
    // The keys are numbered from 1, so writing two entries over an older list of three would leave
    // "Folder3" behind. Erasing the section first prevents that, and the same holds for the
    // connections below.
    doc.EraseSection("Virtual reports");
    for (std::size_t i = 0; i < VirtualFolders.size(); ++i)
      doc.SetValue("Virtual reports", "Folder" + std::to_string(i + 1), VirtualFolders[i]);
    doc.EraseSection("Connections");
    for (std::size_t i = 0; i < connections.size(); ++i)
      doc.SetValue("Connections", "Connection" + std::to_string(i + 1), connections[i]);
    return true;
  });
}

// The main connection comes first, then the others; empty pieces are dropped. With "A:x" as main
// and "B:y;;C:z" as others the result is A:x, B:y, C:z. When no ";" is left, the end becomes the
// length of the text, and the next start passes it and stops the loop.
std::vector<std::string> TConnectionFolderFavorite::GetConnections() const {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start < OtherConnections.size()) {
    const auto end = std::min(OtherConnections.find(';', start), OtherConnections.size());
    if (end > start) list.push_back(OtherConnections.substr(start, end - start));
    start = end + 1;
  }
  if (!MainConnection.empty()) list.insert(list.begin(), MainConnection);
  return list;
}

// The reverse of GetConnections: the first entry becomes the main connection and the rest are
// joined with ";". An entry must therefore not contain ";" itself, or it would be read back as
// two. An empty list clears both fields.
void TConnectionFolderFavorite::SetConnections(std::vector<std::string> list) {
  MainConnection.clear();
  OtherConnections.clear();
  if (list.empty()) return;
  MainConnection = list.front();
  list.erase(list.begin());
  for (const std::string& line : list)
    OtherConnections += (OtherConnections.empty() ? "" : ";") + line;
}

// Only the first colon separates, so "Excel:a:b" is connector "Excel" with database "a:b". Without
// a colon this method and ConnectionDatabase both give an empty text; each part is cut at 255
// bytes.
std::string TConnectionFolderFavorite::ConnectionConnector() const {
  const auto colon = MainConnection.find(':');
  return colon == std::string::npos ? std::string()
                                    : MainConnection.substr(0, std::min<std::size_t>(colon, 255));
}

std::string TConnectionFolderFavorite::ConnectionDatabase() const {
  const auto colon = MainConnection.find(':');
  return colon == std::string::npos ? std::string() : MainConnection.substr(colon + 1, 255);
}

// Asks about each connection in turn before the folder is removed. A "no", or the lack of an Ask
// callback, keeps that database registered but does not stop the deletion of the folder.
void TConnectionFolderFavorite::Delete() {
  const TFavoriteContext& context = FavoriteContext();
  for (const std::string& connection : GetConnections()) {
    const auto colon = connection.find(':');
    const std::string connector = connection.substr(0, colon);
    const std::string database = colon == std::string::npos ? "" : connection.substr(colon + 1);
    const std::string question = LangStr(Msg::DeleteConnectionQuestion) + " \"" + database +
                                 "\" ?\n" + LangStr(Msg::DatabaseIsKept);
    if (!context.Ask || !context.Ask(question)) continue;
    try {
      if (context.UnregisterDatabase) context.UnregisterDatabase(connector, database);
    } catch (const std::exception&) {
      // The folder goes whatever its databases say.
    }
  }
  TFolderFavorite::Delete();
}

// ----- Roots, demonstration folders, order

std::unique_ptr<TLiveFolderFavorite> MakeLiveRoot() {
  std::unique_ptr<TLiveFolderFavorite> root(
      TLiveFolderFavorite::Make(FavoriteContext().LocalFolder + "Live/", nullptr));
  // The title and image are set after Make because Build, which runs inside it, takes the title
  // from disk and resets the images to -1.
  root->SetTitle(LangStr(Msg::LiveReportsRoot));
  root->BuiltInImage = 0;
  return root;
}

std::unique_ptr<TArchiveFolderFavorite> MakeArchivesRoot() {
  std::unique_ptr<TArchiveFolderFavorite> root(
      TArchiveFolderFavorite::Make(FavoriteContext().LocalFolder + "Archives/", nullptr));
  root->SetTitle(LangStr(Msg::ArchivesRoot));
  root->BuiltInImage = 1;
  return root;
}

// The test is made on the connection folder above the favourite, so everything inside "Demo"
// counts, at whatever depth. The roots have no connection folder and never count.
bool IsDemoFavorite(TFavorite* favorite, bool includeTraining) {
  TConnectionFolderFavorite* folder = favorite ? favorite->Connection() : nullptr;
  if (!folder) return false;
  return SameName(folder->Name, "Demo") || SameName(folder->Name, "Samples") ||
         (includeTraining && SameName(folder->Name, "Training"));
}

int CompareFavorites(TFavorite* a, TFavorite* b, int level) {
  // Folders, then the New report node, then reports.
  auto rank = [](const TFavorite* f) {
    return f->Kind == fkFolder ? 0 : f->Kind == fkNewReport ? 1 : 2;
  };
  if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
  // At level 0 the two roots are compared, and their type alone decides; their titles, which
  // change with the language, play no part.
  if (level == 0) return a->IsLive() == b->IsLive() ? 0 : a->IsLive() ? -1 : 1;
  const std::string x = ArrangeMode ? a->Name : a->Title();
  const std::string y = ArrangeMode ? b->Name : b->Title();
  // As the language orders them ("Été" beside "eau"); titles that differ in
  // letter case only, by their bytes.
  int c = CollateTexts(x, y);
  // Titles that the collation holds equal still need a fixed order, so their bytes decide. Zero is
  // then left for identical texts.
  if (c == 0) c = x.compare(y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace qy
