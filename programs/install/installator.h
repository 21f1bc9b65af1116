// The installer's engine: the package beside the installer (a zip archive
// with a SHA-256 manifest), its components and languages, the destination
// folders, the unpacking of the chosen items with progress events and a
// version test for shared files, then the installed settings, file types,
// uninstall entry and launchers. No Qt: the wizard drives it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qy::install {

// The manifest item at the package's root: sha256sum lines "<hex>  <item>".
inline constexpr const char* kManifestItem = "Manifest.sha256";

// The package of an installer: "<installer name up to its first dot>.pak"
// in its folder, else the folder's only ".pak" file; 15015 "#1" otherwise.
std::string FindInstallPackage(const std::string& installerFile);

// 0 when an item path may be unpacked (relative, "/"-separated, no ".." or
// "." part, no drive letter or backslash), else the reason.
const char* UnsafeItemReason(const std::string& item);

class TInstallator {
 public:
  struct TItem {
    std::string Path;  // as in the package, "/"-separated
    std::uint64_t Size = 0;
    std::int64_t Index = 0;  // in the archive
  };

  // Reads and checks the package (3 with the package's name when it cannot
  // be read, its manifest does not match, or an item path is unsafe or has
  // no folder below its component; 15015 when it has no language).
  explicit TInstallator(const std::string& packageFile);
  ~TInstallator();
  TInstallator(const TInstallator&) = delete;
  TInstallator& operator=(const TInstallator&) = delete;

  // --- The package
  const std::string& PackageFile() const { return packageFile_; }
  const std::string& PackageFolder() const { return packageFolder_; }
  const std::string& TempFolder() const { return tempFolder_; }
  const std::vector<TItem>& PackageItems() const { return items_; }
  // Upper-cased component folder ("QY", "LANG_FR/QY") → bytes.
  const std::map<std::string, std::uint64_t>& ComponentSizes() const { return componentSizes_; }
  const std::vector<std::string>& PackageLanguages() const { return languages_; }
  bool LanguageOnlyPackage() const { return languageOnly_; }
  bool HasComponent(const std::string& folder) const;
  // "QY" for "QY/Bin/x", "LANG_fr/QY" for "LANG_fr/QY/Help/y".
  static std::string ItemComponent(const std::string& item);
  // Unpacks one item (any letter case) into the temporary folder: its path
  // there, empty when it is missing or fails.
  std::string ExtractToTemp(const std::string& item);

  // --- The installer's language: the user's when the package has it, else
  // "en", else the current, else the package's first.
  const std::string& InstallerLanguage() const { return installerLanguage_; }
  // Speaks `code` from then on: its language library, when the package holds
  // one ("Base/lang/<code>/qylang.so" or the same under "LANG_<code>/Base"),
  // is unpacked and bound (12 when it cannot be); else the texts stay.
  void SetInstallerLanguage(const std::string& code);
  static std::string ChooseLanguage(const std::vector<std::string>& packageLanguages,
                                    const std::string& userLanguage, const std::string& current);

  // True when the installation holds the language library of `code`
  // ("lang/<code>/qylang.so", letter case ignored).
  bool LanguageInstalled(const std::string& code) const;
  // The language the installed programs speak: the installer's when the
  // installation holds its library, else the first chosen language it
  // holds, else the first it holds; the installer's when it holds none.
  std::string ProgramLanguage() const;

  // --- Destination folders (each with a trailing '/')
  // The folder of an earlier installation (machine configuration "Path",
  // else the Path of a program's uninstall entry), else the programs
  // folder's "Corvalen/Lumidesk/". A destination's machine store is its
  // "settings/" folder, where its programs read it.
  void ProposeInstallFolder();
  // A new destination: model and favourite folders and the version found
  // there. 68 with the folder when it exists and cannot be written.
  void SetInstallFolder(const std::string& folder);
  const std::string& InstallFolder() const { return installFolder_; }
  const std::string& PreviousInstallFolder() const { return previousInstallFolder_; }
  const std::string& ModelFolder() const { return modelFolder_; }
  const std::string& FavoriteFolder() const { return favoriteFolder_; }
  const std::string& ExistingVersion() const { return existingVersion_; }
  // The prefix's library folder ("System" items) and the common-files folder.
  std::string SystemFolder() const;
  std::string CommonFolder() const;
  // Where an item lands (empty when the install folder is not set).
  std::string ItemDestination(const std::string& item) const;
  // Where this run keeps what it replaces: "Backup/<date and time>/" of the
  // install folder, fixed at the first use.
  std::string BackupFolder();

  // --- Choices and unpacking
  std::vector<std::string> ChosenFolders;
  std::vector<std::string> ChosenLanguages;
  std::string InstallerVersion;
  std::uint64_t ComputeTotalSize();
  // Where each item InstallFiles would unpack lands, with its size.
  std::vector<std::pair<std::string, std::uint64_t>> ChosenItemDestinations() const;
  std::uint64_t TotalSize() const { return totalSize_; }
  std::uint64_t DoneSize() const { return doneSize_; }
  // Destination file, overall percentage, 0.
  std::function<void(const std::string&, int, int)> OnFileProgress;
  // Asked before each item: true stops the unpacking.
  std::function<bool()> Terminating;
  // A program or library of the destination (or of its library folder)
  // that a running process has loaded, or empty: it would be replaced under
  // that process.
  std::string FileInUse() const;
  // Cleans up older files, then unpacks every chosen item.
  void InstallFiles();

  // --- After the unpacking
  // "Quillory", "Tidewell" or "Pagemender": the first chosen, else the first
  // installed; its program is "bin/" + the name in lower case.
  std::string MainProgramName() const;
  std::string MainProgramFile() const;
  // The icon of a program's launcher and files: "icons/<program>.png" of the
  // installation, else the main program's; empty when neither is there.
  std::string ProgramIcon(const std::string& program) const;
  // The control host that the session bus starts for scripts.
  std::string ControlHostProgram() const { return installFolder_ + "bin/quilryhost"; }
  void RegisterControl(bool reg);
  // ".qnd" opens with the main program, ".rsl" with Pagemender when installed.
  void RegisterFileTypes();
  // The configuration: mode 0 the machine's registry tree, 1 the file
  // "bin/Lumidesk.ini" of the prefix (a file there already is kept and used
  // whatever the mode); defaults of "config.ini" beside the package written
  // only where absent; the connectors "bin/*Feed.so" asked for their
  // capabilities; the demonstration databases; the uninstall manifest.
  void WriteConfiguration(int mode);
  // The location of the store WriteConfiguration wrote.
  const std::string& ConfigLocation() const { return configLocation_; }
  // The host lines given to a connector (CR LF separated).
  std::string ConnectorHostParams() const;
  // Launchers in the user's menu folder `ShortcutFolder`, or on the desktop
  // when it is empty; an older launcher of the same command is replaced.
  std::string ShortcutFolder;
  void CreateShortcuts();
  // The list of the files this run (and an earlier one, for those still
  // there) installed or wrote: unpacked items, configuration, file types,
  // bus service, launchers; one path a line in UninstallManifest of the
  // entry's key with ".files" for ".ini", named by the entry's "Manifest".
  // The last step of an installation.
  void RecordInstalledFiles();

 private:
  void Release();
  void AnalysePackage();
  void CheckManifest(void* archive);
  void CleanUpOldFiles();
  void InstallItem(const TItem& item);
  bool ExtractItem(const TItem& item, const std::string& destination);
  bool SameContent(const TItem& item, const std::string& file);
  void BackUp(const std::string& file, const std::string& relative);
  void ReplaceSharedFile(const TItem& item, const std::string& destination);
  bool Chosen(const std::string& folder) const;
  void ApplyIniSection(const void* config, const std::string& section);
  void AskConnectors(const void* config);
  void Written(const std::string& file);

  std::string packageFile_, packageFolder_, tempFolder_;
  void* archive_ = nullptr;
  std::vector<TItem> items_;
  std::map<std::string, std::uint64_t> componentSizes_;
  std::vector<std::string> languages_;
  bool languageOnly_ = true;
  std::string installerLanguage_;
  std::string installFolder_, previousInstallFolder_, modelFolder_, favoriteFolder_;
  std::string existingVersion_, backupFolder_, configLocation_;
  std::uint64_t totalSize_ = 0, doneSize_ = 0;
  std::set<std::string> writtenFiles_;
};

}  // namespace qy::install
