// From the start of a preview run to its first page painted, for the demo's
// SalesByRegion report opened from the main window, offscreen: the main
// window's opener runs the report on the preview device, the document
// window's start timer shows page 1 and the page is painted from its
// display list with cairo. The first round is cold (the font service
// starts, the connector libraries load); the next rounds reopen the report.
//
//   quillory_first_page_bench [ROUNDS]     default 10
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/main_form.h"
#include "app/report_opener.h"
#include "env/dictionary/repository.h"
#include "env/formula/environment_functions.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/run_context.h"
#include "platform/app_info.h"

int main(int argc, char** argv) {
  using namespace qy;
  using Clock = std::chrono::steady_clock;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  QApplication::setApplicationName("Quillory");
  SetApplicationTitle("Quillory");
  SetProgramFileName(LUMI_SUITE_DIR "/bin/quillory");
  SetProgramArguments({});
  SetUIService(std::make_unique<QtUIService>());
  CurrentRun().qyMuteMode = true;  // no box: the measure is the run and the paint
  TProgramEnvironment env;
  LoadEnvironmentFunctions(*env);
  TRepository repository(*env);
  TMainFormServices services;
  services.DefaultPrinterExists = [] { return true; };
  services.OpenRepository = [&] { repository.Open(); };
  TMainForm main(*env, {}, services);
  TReportOpener opener(main, &repository);
  main.resize(1280, 1000);
  main.show();
  while (!main.FStarted) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

  bool painted = false;
  opener.OnFirstPagePainted = [&] { painted = true; };
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    painted = false;
    const auto start = Clock::now();
    opener.OpenReport(LUMI_DEMO_DIR "/SalesByRegion.qnd", {"Du=01/01/2024", "Au=30/06/2024"}, "");
    while (!painted) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    for (QMdiSubWindow* child : main.MdiArea()->subWindowList()) child->close();
    // The run ends once its window is gone (its timer watches).
    const auto closing = Clock::now();
    while (Clock::now() - closing < std::chrono::milliseconds(150)) QApplication::processEvents();
  }
  std::printf("SalesByRegion, run start to first page painted (ms)\n  cold: %.1f\n", times[0]);
  if (times.size() > 1) {
    std::vector<double> warm(times.begin() + 1, times.end());
    std::sort(warm.begin(), warm.end());
    std::printf("  warm (%zu rounds): min %.1f, median %.1f, max %.1f\n", warm.size(), warm.front(),
                warm[warm.size() / 2], warm.back());
  }
  main.close();
  return 0;
}
