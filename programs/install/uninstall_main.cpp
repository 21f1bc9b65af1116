// Uninstall: removes an installation of the suite through its uninstall
// entry, "Uninstall Corvalen_Quillory" as its launcher runs it, after asking
// in a box; with "--yes" it does not ask and writes what it did.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "lib/config.h"
#include "lib/files.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/special_folders.h"
#include "programs/install/uninstall.h"

namespace {

// The installation's own texts: those of its programs' language, else French.
void BindInstallationTexts(const qy::install::TUninstallEntry& entry) {
  using namespace qy;
  std::string code;
  try {
    // Comes before TConfig is built, so that the language is read with this installation's
    // settings folder in place. entry.Path already ends in "/".
    special::SetSuiteSettingsDir(entry.Path + "settings");
    if (!entry.ConfigKey.empty())
      code = TConfig(entry.ConfigKey).ReadValue({crMachine, ""}, "UserLanguage", false);
  } catch (const std::exception&) {
    // A language that cannot be read does not stop the removal: the empty code is skipped below
    // and French is tried.
    code.clear();
  }
  for (const std::string& candidate : {code, std::string("fr")}) {
    // The code comes from the configuration and names a folder to load a library from; a "/" in it
    // could lead out of "lang".
    if (candidate.empty() || candidate.find('/') != std::string::npos ||
        !FileExists(entry.Path + "lang/" + candidate + "/qylang.so"))
      continue;
    try {
      BindLanguageLibrary(entry.Path, candidate);
      return;
    } catch (const ECorvalenError&) {
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  SetApplicationTitle("Corvalen Lumidesk");
  std::string key;
  bool ask = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // "--yes" may stand before or after the entry; words after the first other one are ignored.
    if (argument == "--yes") ask = false;
    else if (key.empty()) key = argument;
  }
  if (key.empty()) {
    std::fprintf(stderr, "usage: Uninstall ENTRY [--yes]   (ENTRY: Corvalen_Quillory...)\n");
    return 2;
  }
  // Declared outside the try block so that it still lives when the catch below shows its box. It
  // stays null with "--yes", which needs no display.
  std::unique_ptr<QApplication> app;
  if (ask) {
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Uninstall");
    SetUIService(std::make_unique<QtUIService>());
  }
  try {
    const install::TUninstallEntry entry = install::ReadUninstallEntry(key);
    // Must come before Uninstall, which may delete the language library that the closing message
    // needs.
    BindInstallationTexts(entry);
    const std::string what = entry.DisplayName + " (" + entry.Path + ")";
    // Declining counts as success: exit 0 with nothing removed.
    if (ask && !MsgConfirmation(Msg::UninstallQuestion, what)) return 0;
    const bool gone = install::Uninstall(key);
    if (ask) {
      if (gone) MsgInformation(Msg::UninstallDone);
      else MsgInformation(Msg::UninstallFolderKept, entry.Path);
    } else {
      std::printf("%s\n", MakeMsg(gone ? Msg::UninstallDone : Msg::UninstallFolderKept,
                                  gone ? std::string() : entry.Path, ".", false)
                              .c_str());
    }
    return 0;
  } catch (const ECorvalenError& e) {
    // Exit 1 is for a numbered error, 2 for a missing entry name; a kept folder still gives 0.
    if (ask) MsgError(e.Number(), e.Detail());
    else std::fprintf(stderr, "Uninstall: %s\n", e.what());
    return 1;
  }
}
