// Not a test: the time from the start of a preview run to its first page
// painted (the page's display list replayed by cairo, as the window paints
// it), for the demo's SalesByRegion (which counts its pages first) and for
// a list of 10,000 rows. The first run of the process pays for the font
// service's start; the fastest of the runs after it is the steady cost.
//
//   viewer_first_page_bench [rows]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "env/data_cursor.h"
#include "env/data_params.h"
#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/dates.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "platform/app_info.h"
#include "report/run/quillory.h"
#include "viewer/preview_device.h"

namespace {

using namespace qy;
namespace fs = std::filesystem;

// Timed repeats per report after its first run; main keeps the smallest of them.
constexpr int kRuns = 5;

// A minimal report on dataset "rows" of database "Bench". The field names No, Customer and Amount
// must match both the CSV header and the [rows] section written by WriteList, so a renamed field
// has to change in all three places.
const char kList[] =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=FR\r\n\tTitle=FR, "
    "\"Liste\"\r\n\tPaperSize=A4\r\n\tLeftMargin=1\r\n\tRightMargin=1\r\n"
    "\tTopMargin=1\r\n\tBottomMargin=1\r\n\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Bench\r\n\tDataset=rows\r\n"
    "\tField=No, Integer, Data, rows, No\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Customer, String, Data, rows, Customer\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, rows, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.6\r\n"
    "\t\tField=No, Integer, Data, No\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Customer, String, Data, "
    "Customer\r\n\t\t\tX=2\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=9\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n";

// Fills `dir` with everything the list report reads. The values come from the row number alone, so
// repeated runs read identical data: row 1 is "1;Customer 919;0.37", since 7919 % 1000 = 919 and
// 37 / 100.0 = 0.37.
void WriteList(const fs::path& dir, int rows) {
  std::ofstream out(dir / "rows.csv", std::ios::binary);
  out << "No;Customer;Amount\r\n";
  for (int i = 1; i <= rows; ++i)
    out << i << ";Customer " << (i * 7919 % 1000) << ";" << (i * 37 % 10000) / 100.0 << "\r\n";
  // An unnamed stream closes at the end of its statement, so the file is complete by then; `out`
  // closes when the function returns.
  std::ofstream(dir / "Bench.cvn", std::ios::binary)
      << "[*Database]\r\nFileExtension=.csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\nHasHeader="
         "1\r\n"
         "[rows]\r\nNo=Integer\r\nCustomer=String,30\r\nAmount=Float\r\n";
  std::ofstream(dir / "List.qnd", std::ios::binary) << kList;
}

// Seconds from the run's start to page 1 painted; `records`: what the page holds.
double FirstPage(TRepository& repository, const std::string& folder, const std::string& name,
                 std::size_t& records) {
  // The clock starts before the report object exists, so its construction and setup count in the
  // time, while main's file writing and environment setup do not.
  const auto start = std::chrono::steady_clock::now();
  TQuillory report(nullptr);
  report.Repository = &repository;
  report.ReportDir = folder;
  report.WantProgressMessages = false;
  report.SetReportName(name);
  report.CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
  report.CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("30/06/2024", true));
  // Supplies the device that the run paints into, with its box dimensions given here instead of
  // taken from a window. The static_cast after RunReport relies on this factory making a
  // TPreviewDevice.
  report.ChannelDevice = [](TQuillory& q, TOutputChannel) -> std::unique_ptr<TReportDevice> {
    auto device = std::make_unique<TPreviewDevice>(q);
    device->SetPreviewBoxMode(true);
    device->BoxCanvasGiven = true;
    device->SetPreviewBox(1000, 16, 16, 800);
    return device;
  };
  report.SetChannel(chPreview);
  report.RunReport();
  const page::PageDisplayList* page =
      static_cast<TPreviewDevice*>(report.CurrentDevice())->GetPreviewMetaFile();
  // A missing page throws rather than returning a short, misleading time; main's handler reports
  // it and sets the exit status.
  if (!page) throw std::runtime_error("no first page");
  // `page` is a borrowed pointer, so painting and counting its records both come before
  // ClosePreview.
  const Picture painted = page::RenderPageToPicture(*page);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Checked only after the clock has been read, so the check adds nothing to the measured time.
  if (painted.Width() <= 0) throw std::runtime_error("nothing painted");
  records = page->Records.size();
  // Closing the preview, like destroying the report, falls outside the measured time.
  report.ClosePreview();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns text that is not a number into 0, which gives a list with a header and no rows.
  // Without exactly one argument the default applies.
  const int rows = argc == 2 ? std::atoi(argv[1]) : 10000;
  // The process id keeps benches running at the same time out of each other's files.
  const fs::path dir =
      fs::temp_directory_path() / ("viewer_first_page_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteList(dir, rows);
  const fs::path demo = fs::path(LUMI_BENCH_SOURCE_DIR) / "../../demo";
  // Points the configuration directory into the temporary folder, replacing any value already set,
  // so the user's own settings are left out of the measurement.
  setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  SetProgramFileName((fs::path(LUMI_SUITE_DIR) / "bin" / "viewer_first_page_bench").string());
  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode = true;
  ProcessSetup().MainConfig = std::make_unique<TConfig>((dir / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  env.Connectors.Add("Memory");
  env.LangManager.AddLanguage("fr");
  env.LangManager.SetCurrentLanguage("fr");
  int status = 0;
  // `cursor` and `repository` live only inside this block, so they are gone before the connectors
  // are cleared below, also after an exception.
  try {
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Bench", dir.string(), "", "", false);
    cursor.RegisterDatabase("Demo", (demo / "data").string(), "", "", false);
    TRepository repository(env);
    repository.Open();
    repository.SetReportLanguage("fr");
    std::printf("Preview run start to first page painted (first run, fastest of the %d after it)\n",
                kRuns);
    const struct {
      const char* title;
      std::string folder, name;
    } cases[] = {{"SalesByRegion (pages counted first)", demo.string(), "SalesByRegion.qnd"},
                 {"list", dir.string(), "List.qnd"}};
    for (const auto& c : cases) {
      std::size_t records = 0;
      const double first = FirstPage(repository, c.folder, c.name, records);
      // Larger than any real run in seconds, so the first repeat replaces it.
      double best = 1e9;
      for (int run = 0; run < kRuns; ++run)
        best = std::min(best, FirstPage(repository, c.folder, c.name, records));
      const std::string title = c.name == "List.qnd" ? std::to_string(rows) + "-row list" : c.title;
      std::printf("  %-38s %8.1f ms %8.1f ms  (%zu drawing records on page 1)\n", title.c_str(),
                  first * 1000, best * 1000, records);
    }
  } catch (const std::exception& e) {
    // One failure ends the remaining cases too, but the cleanup below still runs.
    std::fprintf(stderr, "viewer_first_page_bench: %s\n", e.what());
    status = 1;
  }
  env.Connectors.Clear();
  // `env` is a local, so the global pointer to it is dropped before it goes out of scope.
  ProcessSetup().Env = nullptr;
  fs::remove_all(dir);
  return status;
}
