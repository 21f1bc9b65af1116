// Runs the suite's foundation on the demo folder: binds the language library
// of the suite folder, prints a few numbered messages and writes a working log
// into the demo's output folder.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "lib/QyLib.h"
#include "platform/app_info.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  using namespace qy;
  const std::string demoFolder = argc > 1 ? argv[1] : "demo";
  const std::string suiteFolder = paths::FolderOf(paths::FolderOf(ProgramFileName()));
  const std::string outFolder = paths::Join(fs::absolute(demoFolder).string(), "out");
  fs::create_directories(outFolder);

  SetApplicationTitle("Quillory");
  qyMuteMode = true;  // a batch run: no box is ever shown
  OpenWorkingLog(paths::Join(outFolder, "lumidemoLog.txt"));
  LogInfo("Start", true);

  try {
    BindLanguageLibrary(suiteFolder, "fr");
    std::cout << "Language library: " << LanguageLibraryPath() << " ("
              << StandardLanguageDescription(LangStr(0), true) << ")\n";
  } catch (const ECorvalenError& e) {
    std::cout << "No language library, built-in English texts: " << e.what() << "\n";
    LogError(e.what());
  }

  for (int number : {4, 5, 11, 21, 3718}) {
    std::cout << "[" << number << "] " << MakeMsg(number, "demo", ".", false) << "\n";
  }
  try {
    RaiseError(17, paths::Join(demoFolder, "missing"));
  } catch (const ECorvalenError& e) {
    std::cout << "Raised " << e.Number() << ": " << e.what() << "\n";
    MsgError(e.Number(), e.Detail());  // muted: goes to the working log
  }
  LogInfo("Shut down", true);
  std::cout << "Working log: " << qyWorkingLogFileName << "\n";
  return 0;
}
