// The installation without the wizard.
#include "programs/install/unattended.h"

#include <algorithm>
#include <filesystem>

#include "lib/files.h"
#include "lib/install/install_routines.h"
#include "lib/messages.h"
#include "lib/report_header.h"
#include "programs/install/wizard_rules.h"

namespace qy::install {

namespace fs = std::filesystem;

// Installs a package into a given folder without asking anything, taking every program it holds
// and its French and English parts. The engine carries the state from step to step, so language,
// folder and chosen components are set before the files are unpacked. An older version or a file
// in use raises an error before that point. Registration, configuration and shortcuts follow, and
// the record of installed files comes last.
void InstallUnattended(TInstallator& engine, const std::string& prefix) {
  engine.SetInstallerLanguage(engine.InstallerLanguage());
  engine.SetInstallFolder(prefix);
  const std::string existing = engine.ExistingVersion();
  // Only a lower version is refused; installing the same one again goes through.
  if (!existing.empty() && CompareVersions(engine.InstallerVersion, existing) < 0)
    RaiseError(Msg::InstallOlderVersion, existing);
  const auto& languages = engine.PackageLanguages();
  const auto has = [&](const char* code) {
    return std::find(languages.begin(), languages.end(), code) != languages.end();
  };
  const TChosenComponents chosen =
      ChooseComponents({engine.HasComponent("QY"), engine.HasComponent("TW"),
                        engine.HasComponent("PM"), has("fr"), has("en")},
                       engine.LanguageOnlyPackage());
  engine.ChosenFolders = chosen.Folders;
  engine.ChosenLanguages = chosen.Languages;
  const std::string folder = engine.InstallFolder();
  if (!fs::is_directory(folder)) MakeDir(folder);
  if (const std::string inUse = engine.FileInUse(); !inUse.empty())
    RaiseError(Msg::InstallFilesInUse, inUse);

  // Called on both sides of the unpacking: with false while the earlier files are still there,
  // with true once the new ones are.
  engine.RegisterControl(false);
  engine.InstallFiles();
  engine.RegisterControl(true);
  engine.RegisterFileTypes();
  InstallTechSmithCodec();
  // A new prefix keeps its configuration to itself; an earlier installation
  // keeps the store it had.
  engine.WriteConfiguration(existing.empty() ? 1 : 0);
  const std::string demo = engine.FavoriteFolder() + "Live/Demo";
  if (engine.ProgramLanguage() != "fr" && fs::is_directory(demo))
    PatchReportDefaultLanguage(demo, "en");
  engine.ShortcutFolder.clear();
  engine.CreateShortcuts();
  engine.RecordInstalledFiles();
}

}  // namespace qy::install
