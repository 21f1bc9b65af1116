// The designer program: its environment from the suite folder, the main
// window (an MDI frame) and the message loop. A report named on the command
// line opens in its preview, or runs to the output its "Format" names.
//
//   quillory [REPORT [NAME=VALUE ...]]
//
// The exit status is 0, or 1 when a command-line run with a "Format" failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute".
//
// LUMI_BENCH_FIRST_PAGE=1 prints the time from the start of the run to the
// first page painted, then quits (the benchmark's measure).
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "app/chart_viewer_form.h"
#include "app/cube_viewer_form.h"
#include "app/data_viewer_form.h"
#include "app/design_tab.h"
#include "app/report_opener.h"
#include "app/script_viewer_form.h"
#include "programs/main_window_program.h"

int main(int argc, char** argv) {
  using namespace qy;
  const auto started = std::chrono::steady_clock::now();
  TMainWindowProgram program;
  program.Product = TProduct::Designer;
  program.SetUp = [&](TMainForm& main, TReportOpener& reports) {
    RegisterDesignTab(main);
    RegisterScriptTab(main);
    RegisterCubeTab();
    RegisterDataTab();
    RegisterChartTab();
    if (std::getenv("LUMI_BENCH_FIRST_PAGE"))
      reports.OnFirstPagePainted = [started] {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
        std::cout << "first page painted after " << ms.count() << " ms\n";
        QTimer::singleShot(0, qApp, &QApplication::quit);
      };
  };
  return RunMainWindowProgram(argc, argv, program);
}
