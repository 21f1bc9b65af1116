// The start of the suite's main-window programs (the designer, the data
// browser and the retoucher): Qt and the UI service, the environment from
// the suite folder, the repository, the main window and its report opener,
// then the message loop. Each program gives its product and what it adds.
#pragma once

#include <functional>
#include <string>

#include "app/main_form.h"
#include "app/product_rules.h"

namespace qy {

class TEnvironment;
class TReportOpener;
class TRepository;

struct TMainWindowProgram {
  TProduct Product = TProduct::Designer;
  // The dictionary editor, report languages and favourites' reports.
  bool DictionaryServices = true;
  // The Tools menu's data warehouse update lists and the connection lines
  // a starting program hands over in a file ("ConnectionParamsFile=").
  bool DataWarehouse = true;
  // Before the main window is made: services of the program's own.
  std::function<void(TMainFormServices&)> AddServices;
  // Once the main window and its opener exist: the document window's tabs
  // and anything else the program adds.
  std::function<void(TMainForm&, TReportOpener&)> SetUp;
};

// The suite folder's configuration names the suite folder and its
// languages (a library per folder of lang/), so that a start finds them
// without the first-start search and its message; none is written for an
// installation whose configuration is in the machine's store.
void EnsureSuiteConfiguration(const std::string& suiteFolder);

// Runs the program; its exit status: the main window's exit code when it
// has one (a failed command-line run), else the message loop's, 1 when the
// start failed.
int RunMainWindowProgram(int argc, char** argv, const TMainWindowProgram& program);

}  // namespace qy
