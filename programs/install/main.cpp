// install: puts the suite into a folder from the package beside this
// program, through the installation wizard; with "--prefix FOLDER", into
// that folder without it. The self-installing program starts it with its
// settings file first, then its own arguments.
#include <QApplication>
#include <cstdio>
#include <string>

#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "programs/install/main_form.h"
#include "programs/install/unattended.h"

namespace {

// The version of the suite this installer brings.
constexpr const char* kSuiteVersion = "4.1";

// The folder after "--prefix", or empty.
std::string PrefixArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--prefix") return argv[i + 1];
  return {};
}

int InstallWithoutWizard(const std::string& prefix) {
  using namespace qy;
  try {
    install::TInstallator engine(install::FindInstallPackage(ProgramFileName()));
    engine.InstallerVersion = kSuiteVersion;
    install::InstallUnattended(engine, prefix);
    std::printf("%s\n", engine.InstallFolder().c_str());
    return 0;
  } catch (const ECorvalenError& e) {
    std::fprintf(stderr, "install: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  SetApplicationTitle("Corvalen Installation");
  if (const std::string prefix = PrefixArgument(argc, argv); !prefix.empty())
    return InstallWithoutWizard(prefix);
  QApplication app(argc, argv);
  QApplication::setApplicationName("install");
  SetUIService(std::make_unique<QtUIService>());
  try {
    const std::string package = install::FindInstallPackage(ProgramFileName());
    install::TMainForm form(package, kSuiteVersion);
    form.show();
    return app.exec();
  } catch (const ECorvalenError& e) {
    RaiseFatal(e.Number(), e.Detail());
    return 1;
  }
}
