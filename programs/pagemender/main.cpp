// The retouching program: the designer's main window reduced to opening
// reports and archives, their preview, retouching, printing and exports
// (its product settings: app/product_rules.h). Started from a network
// share on a machine where the suite is not installed, it offers the
// workstation installation and ends.
//
//   pagemender [REPORT|ARCHIVE [NAME=VALUE ...] [/FORMAT]]
//
// The exit status is 0, or 1 when a command-line run with a format failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute".
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "programs/main_window_program.h"
#include "programs/pagemender/start_rules.h"

int main(int argc, char** argv) {
  using namespace qy;
  TMainWindowProgram program;
  program.Product = TProduct::Retoucher;
  program.DictionaryServices = false;
  program.DataWarehouse = false;
  program.AddServices = [](TMainFormServices& services) {
    services.NotInstalledHere = [] {
      return pagemender::DecideThisStart(ProgramFileName()).notInstalledHere;
    };
    // The workstation installation dialog opens here once it exists; until
    // then the start on a machine without the suite only says so.
    services.LocalInstallation = [] {
      LogInfo("Workstation installation: the suite is not installed on this machine");
    };
  };
  return RunMainWindowProgram(argc, argv, program);
}
