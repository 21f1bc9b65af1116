// Not a test: a list report of N rows read from a CSV file through the
// text-file connector, one line per row and a header on every page, run by
// the report component (data engine, print queue, blocks and fields) to the
// PDF device, beside the same table written by ReportLab (Debian's
// python3-reportlab). Each side runs in a child process of its own so that
// time and peak memory are its own.
//
//   report_pdf_bench                 10,000 then 100,000 rows, side by side
//   report_pdf_bench --render DIR    (our side, run by the above: DIR holds
//                                     rows.csv, Bench.cvn and List.qnd; the
//                                     PDF is written to DIR/List.pdf)
//   report_pdf_bench --inputs DIR N  writes those inputs for N rows (to
//                                    profile the render side on its own)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "env/data_cursor.h"
#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/spawn.h"
#include "report/run/quillory.h"

namespace {

using namespace qy;
namespace fs = std::filesystem;

constexpr int kRowsPerPage = 37;
constexpr int kRuns = 3;

// 36-point margins, a 50-point page header, 37 rows a page as ReportLab's.
const char kListReport[] =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=FR\r\n\tTitle=FR, \"Orders by customer\"\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1.27\r\n\tRightMargin=1.27\r\n\tTopMargin=1.27\r\n\tBottomMargin=1.27\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n\tPen=Black, Solid\r\n\tBrush=White, "
    "Clear\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Bench\r\n\tDataset=rows\r\n"
    "\tField=No, Integer, Data, rows, No\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Customer, String, Data, rows, Customer\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=City, String, Data, rows, City\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, rows, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=PageHeader\r\n\t\tWidth=18.46\r\n\t\tHeight=1.76\r\n"
    "\t\tField=Title, String, Const, \"Orders by customer - "
    "page\"\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.6\r\n"
    "\t\t\tFont=Arial, 12, Black, Bold\r\n"
    "\t\tField=Page, Float, Calc, PageNumber\r\n\t\t\tX=6\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.6\r\n"
    "\t\t\tFont=Arial, 12, Black, Bold\r\n"
    "\t\tField=TNo, String, Const, \"No\"\r\n\t\t\tY=1\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
    "\t\t\tFont=Arial, 10, Black, Bold\r\n"
    "\t\tField=TCustomer, String, Const, "
    "\"Customer\"\r\n\t\t\tX=2.12\r\n\t\t\tY=1\r\n\t\t\tWidth=5\r\n"
    "\t\t\tHeight=0.5\r\n\t\t\tFont=Arial, 10, Black, Bold\r\n"
    "\t\tField=TCity, String, Const, \"City\"\r\n\t\t\tX=9.17\r\n\t\t\tY=1\r\n\t\t\tWidth=5\r\n"
    "\t\t\tHeight=0.5\r\n\t\t\tFont=Arial, 10, Black, Bold\r\n"
    "\t\tField=TAmount, String, Const, "
    "\"Amount\"\r\n\t\t\tX=14.82\r\n\t\t\tY=1\r\n\t\t\tWidth=3\r\n"
    "\t\t\tHeight=0.5\r\n\t\t\tFont=Arial, 10, Black, Bold\r\n"
    "\tBlock=Detail\r\n\t\tWidth=18.46\r\n\t\tHeight=0.68\r\n"
    "\t\tField=No, Integer, Data, No\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Customer, String, Data, "
    "Customer\r\n\t\t\tX=2.12\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=City, String, Data, City\r\n\t\t\tX=9.17\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, "
    "Amount\r\n\t\t\tX=14.82\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n";

void WriteInputs(const fs::path& dir, int rows) {
  std::ofstream out(dir / "rows.csv", std::ios::binary);
  out << "No;Customer;City;Amount\r\n";
  static const char* const kCities[] = {"Lyon", "Paris", "Nantes", "Lille", "Brest"};
  for (int i = 1; i <= rows; ++i)
    out << i << ";Customer " << (i * 7919 % 1000) << ";" << kCities[i % 5] << ";"
        << (i * 37 % 10000) / 100.0 << "\r\n";
  std::ofstream(dir / "Bench.cvn", std::ios::binary)
      << "[*Database]\r\nFileExtension=.csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\nHasHeader="
         "1\r\n"
         "[rows]\r\nNo=Integer\r\nCustomer=String,30\r\nCity=String,20\r\nAmount=Float\r\n";
  std::ofstream(dir / "List.qnd", std::ios::binary) << kListReport;
}

// Our side: the program's environment over the suite folder's connectors,
// the database registered, the report run to PDF.
int Render(const fs::path& dir) {
  // The registration goes to this run's own user settings.
  setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  SetProgramFileName((fs::path(LUMI_SUITE_DIR) / "bin" / "report_pdf_bench").string());
  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode = true;
  ProcessSetup().MainConfig = std::make_unique<TConfig>((dir / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  env.Connectors.Add("Memory");  // the engine's temporary data
  env.LangManager.AddLanguage("fr");
  env.LangManager.SetCurrentLanguage("fr");
  int status = 0;
  try {
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Bench", dir.string(), "", "", false);
    TRepository repository(env);
    repository.Open();
    repository.SetReportLanguage("fr");
    TQuillory report(nullptr);
    report.Repository = &repository;
    report.ReportDir = dir.string();
    report.SetReportName("List.qnd");
    report.SetChannel(chPDF);
    report.WantProgressMessages = false;
    report.ChannelParams = {"FileName=" + (dir / "List.pdf").string()};
    report.RunReport();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "report_pdf_bench: %s\n", e.what());
    status = 1;
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  return status;
}

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;  // user + system: steadier than wall time on a busy machine
  long peakKiB = 0;
  std::uintmax_t bytes = 0;
  bool ok = false;
};

Measure RunMeasured(const std::vector<std::string>& argv, const std::string& pdf) {
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnProgram(argv);
  if (pid < 0) return m;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKiB = usage.ru_maxrss;
  m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(pdf);
  if (m.ok) m.bytes = fs::file_size(pdf);
  return m;
}

// Keeps the faster of two runs of one side; a failed run spoils the side.
void KeepFastest(Measure& best, const Measure& m, bool first) {
  if (first || (best.ok && (!m.ok || m.seconds < best.seconds))) best = m;
}

void Print(const char* who, const Measure& m) {
  if (!m.ok) return (void)std::printf("  %-28s failed\n", who);
  std::printf("  %-24s %7.3f s %7.3f s CPU %8.1f MiB %10.1f KiB\n", who, m.seconds, m.cpuSeconds,
              m.peakKiB / 1024.0, m.bytes / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--render") return Render(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--inputs") {
    fs::create_directories(argv[2]);
    WriteInputs(argv[2], std::atoi(argv[3]));
    return 0;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string script = fs::path(LUMI_BENCH_SOURCE_DIR) / "reportlab_list.py";
  const fs::path dir = fs::temp_directory_path() / ("report_pdf_bench_" + std::to_string(getpid()));
  const std::vector<int> sizes =
      argc == 2 ? std::vector<int>{std::atoi(argv[1])} : std::vector<int>{10000, 100000};
  std::printf(
      "List report from CSV to PDF, %d rows a page, fastest of %d runs each (time, CPU time, peak "
      "memory,"
      " file size)\n",
      kRowsPerPage, kRuns);
  for (int rows : sizes) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteInputs(dir, rows);
    const std::string ours = (dir / "List.pdf").string(), theirs = (dir / "reportlab.pdf").string();
    std::printf("%d rows (%d pages)\n", rows, (rows + kRowsPerPage - 1) / kRowsPerPage);
    // The two sides run in turn, kRuns times each, and each keeps its fastest
    // run: bursts of other work on a shared machine then hit both alike.
    Measure a, b;
    for (int run = 0; run < kRuns; ++run) {
      KeepFastest(a, RunMeasured({self, "--render", dir.string()}, ours), run == 0);
      KeepFastest(
          b, RunMeasured({"/usr/bin/python3", script, (dir / "rows.csv").string(), theirs}, theirs),
          run == 0);
    }
    Print("report run to PDF", a);
    Print("ReportLab (python3)", b);
    if (a.ok && b.ok)
      std::printf("  speed-up %.1fx (CPU %.1fx), memory %.2fx\n", b.seconds / a.seconds,
                  b.cpuSeconds / a.cpuSeconds, double(a.peakKiB) / b.peakKiB);
  }
  fs::remove_all(dir);
  return 0;
}
