// install: puts the suite into a folder from the package beside this
// program, through the installation wizard.
#include <QApplication>

#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "programs/install/main_form.h"

int main(int argc, char** argv) {
  using namespace qy;
  QApplication app(argc, argv);
  QApplication::setApplicationName("install");
  SetApplicationTitle("Corvalen Installation");
  SetUIService(std::make_unique<QtUIService>());
  try {
    const std::string package = install::FindInstallPackage(ProgramFileName());
    install::TMainForm form(package, "4.1");
    form.show();
    return app.exec();
  } catch (const ECorvalenError& e) {
    RaiseFatal(e.Number(), e.Detail());
    return 1;
  }
}
