// The data browsing program: the designer's main window without designer,
// script or site builder (its product settings: app/product_rules.h). A
// report named on the command line opens in its preview, or runs to the
// output its "Format" names.
//
//   tidewell [REPORT [NAME=VALUE ...]]
//
// The exit status is 0, or 1 when a command-line run with a "Format" failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute".
#include "app/chart_viewer_form.h"
#include "app/cube_viewer_form.h"
#include "app/data_viewer_form.h"
#include "lib/process_state.h"
#include "programs/main_window_program.h"

int main(int argc, char** argv) {
  using namespace qy;
  // Group bands are chapters and paragraphs here.
  ProcessSetup().qyChapterBandWords = true;
  TMainWindowProgram program;
  program.Product = TProduct::Browser;
  // Document, hypercube and data views: no script or design tab.
  program.SetUp = [](TMainForm&, TReportOpener&) {
    RegisterCubeTab();
    RegisterDataTab();
    RegisterChartTab();
  };
  return RunMainWindowProgram(argc, argv, program);
}
