// The workstation installation the retouching program offers when it runs
// from a server's suite folder on a machine without the suite, without
// widgets: the copy of the suite into a local folder, the shared files of
// the archive "Local.dat", the configuration written by section families,
// the uninstall entry and the desktop launchers. The site finalisation
// shares the archive and the launchers.
//
// Folders end with '/'. The suite's "system folder" (where the shared
// libraries of the suite go) is its "lib/" folder, as the installer has it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/config.h"

namespace qy::pagemender {

// The root a section of the server's configuration goes to: its family is
// the name up to the first '\' ("General", "DataConnectors", "Languages"
// to the machine root; "Pagemender", "Tidewell", "Labels" to the new-user
// defaults); none for another family, which is not copied.
std::optional<TConfigRoot> FamilyRoot(const std::string& section);

std::string SuiteSystemFolder(const std::string& suite);

// A control library the finalisation registers on the bus: the report
// control "Quillcore<digits>.so" (any case); the package and flat
// libraries are not controls.
bool IsControlLibrary(const std::string& fileName);

// ----- The archive "Local.dat": the files of a site's "Common" and
// "System" folders as entries "Common/<name>" and "System/<name>", and a
// manifest entry of their SHA-256 sums ("<hex>  <entry>" lines).
inline constexpr const char* kLocalDatName = "Local.dat";
inline constexpr const char* kLocalDatManifest = "Manifest.sha256";

// Writes the archive of the two folders (a missing or empty folder adds
// nothing); 9 with the archive's name when it cannot be written.
void PackLocalDat(const std::string& archive, const std::string& commonDir,
                  const std::string& systemDir);

struct TLocalDatContents {
  std::vector<std::string> Controls;  // control libraries, by file name
  bool Uninstaller = false;           // a common file "Uninstall" (any case)
};
// Checks the archive whole, then writes "Common/" entries into `commonDir`
// and "System/" entries into `systemDir`, replacing files. 3 with the
// archive's name, and nothing written, when an entry's name is absolute,
// holds "..", lies outside the two folders, or the manifest does not list
// every entry with its sum.
TLocalDatContents UnpackLocalDat(const std::string& archive, const std::string& commonDir,
                                 const std::string& systemDir);

// ----- The dialog's folder edit: OK enabled, and whether the folder was
// refused as lying on a network file system (message 6732): NFS, CIFS/SMB
// or sshfs by the mount that holds it in a mountinfo text (a folder still
// to be made counts by where it would be made).
struct TLocalFolderCheck {
  bool OkEnabled = false;
  bool Network = false;
};
TLocalFolderCheck CheckLocalFolder(const std::string& text, const std::string& mountinfo);
// The same on this machine's mounts.
TLocalFolderCheck CheckLocalFolder(const std::string& text);

// ----- The installation.
struct TWorkstationJob {
  std::string Suite;  // the server's suite folder
  bool Local = false;
  std::string LocalFolder;  // as typed; local set-up only
  std::string VersionText;  // the suite's version, for the uninstall entry
  // Each step's text (the progress window's second line).
  std::function<void(const std::string& step)> Step;
};

// Copies the programs, the trees and the shared files into `target`;
// returns what "Local.dat" held. The archive copy is deleted once unpacked.
TLocalDatContents CopyInstallation(const std::string& suite, const std::string& target);

// Writes the new configuration store (the INI file target + "bin/Lumidesk.ini"
// for a local set-up, the standard registry tree for a remote one) from the
// server's "bin/Lumidesk.ini"; returns the store's location.
std::string WriteWorkstationConfig(const TWorkstationJob& job, const std::string& target,
                                   bool uninstaller);

// Places the launchers of the suite's programs found in suite + "bin/" and
// of the uninstaller in the desktop folder (`subFolder` empty) or in the
// applications menu's folder `subFolder`; launchers that already start one
// of these programs are replaced.
void CreateProgramShortcuts(const std::string& suite, const std::string& subFolder,
                            const std::string& configLocation);

// Runs the whole installation; returns the folder the launchers point to.
std::string RunWorkstationInstallation(const TWorkstationJob& job);

// While it lives, the store at `location` is the process's main
// configuration (the routines that work on the main store then work on it);
// the previous one comes back at the end.
class TMainConfigSwap {
 public:
  explicit TMainConfigSwap(const std::string& location);
  ~TMainConfigSwap();
  TMainConfigSwap(const TMainConfigSwap&) = delete;
  TMainConfigSwap& operator=(const TMainConfigSwap&) = delete;

 private:
  std::unique_ptr<const TConfig> saved_;
};

}  // namespace qy::pagemender
