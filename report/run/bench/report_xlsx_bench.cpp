// Not a test: a list report of N rows read from a CSV file through the
// text-file connector, run by the report component to the Excel device (a
// workbook of typed cells) beside the text device's CSV export of the same
// rows. Each run is a child process of its own so that its time and peak
// memory are its own; the workbook is written in constant-memory mode, so
// memory stays flat however many rows there are.
//
//   report_xlsx_bench [ROWS]                 1,000,000 rows by default
//   report_xlsx_bench --render DIR xlsx|csv  (one side, run by the above)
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

// The column names here must match both the CSV header and the [rows] section that WriteInputs
// writes. In the Detail block each X is the sum of the widths before it (2, 2+5=7, 7+4=11,
// 11+3=14), so the last field ends at 17 of the block's 18.
const char kListReport[] =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=FR\r\n\tTitle=FR, \"Orders\"\r\n\tPaperSize=A4\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Bench\r\n\tDataset=rows\r\n"
    "\tField=No, Integer, Data, rows, No\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Customer, String, Data, rows, Customer\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=City, String, Data, rows, City\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Day, DateTime, Data, rows, Day\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, rows, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=18\r\n\t\tHeight=0.5\r\n"
    "\t\tField=No, Integer, Data, No\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Customer, String, Data, "
    "Customer\r\n\t\t\tX=2\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=City, String, Data, City\r\n\t\t\tX=7\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Day, DateTime, Data, Day\r\n\t\t\tX=11\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=14\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n";

// Row values are computed from the row number alone, so two runs with the same count read the same
// data.
void WriteInputs(const fs::path& dir, int rows) {
  std::ofstream out(dir / "rows.csv", std::ios::binary);
  out << "No;Customer;City;Day;Amount\r\n";
  static const char* const kCities[] = {"Lyon", "Paris", "Nantes", "Lille", "Brest"};
  // The day is 1 + i % 28, which stays within 1 to 28 and so exists in every month: row 27 gives
  // 28/4/2024, row 28 gives 1/5/2024.
  for (int i = 1; i <= rows; ++i)
    out << i << ";Customer " << (i * 7919 % 1000) << ";" << kCities[i % 5] << ";" << (1 + i % 28)
        << "/" << (1 + i % 12) << "/2024;" << (i * 37 % 10000) / 100.0 << "\r\n";
  // Separator and decimal sign must agree with how the rows are streamed above. Both this file and
  // the report are written through temporary streams, which close at the end of their statement;
  // rows.csv closes on return, so all three are complete before a child starts.
  std::ofstream(dir / "Bench.cvn", std::ios::binary)
      << "[*Database]\r\nFileExtension=.csv\r\nFieldSeparator=;\r\nDecimalSeparator=.\r\nHasHeader="
         "1\r\n"
         "[rows]\r\nNo=Integer\r\nCustomer=String,30\r\nCity=String,20\r\nDay=DateTime\r\nAmount="
         "Float\r\n";
  std::ofstream(dir / "List.qnd", std::ios::binary) << kListReport;
}

// One side: the program's environment over the suite folder's connectors,
// the database registered, the report run to a workbook or to CSV.
int Render(const fs::path& dir, const std::string& kind) {
  // This comes before the environment is built, so settings looked up through the XDG convention
  // fall inside the scratch directory and not in the user's home.
  setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  SetProgramFileName((fs::path(LUMI_SUITE_DIR) / "bin" / "report_xlsx_bench").string());
  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode = true;
  ProcessSetup().MainConfig = std::make_unique<TConfig>((dir / "Lumidesk.ini").string());
  TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  // The process holds a bare pointer to this local object, which is why it is reset before the
  // function returns.
  ProcessSetup().Env = &env;
  env.Connectors.Add("TextFile");
  env.Connectors.Add("Memory");
  env.LangManager.AddLanguage("fr");
  env.LangManager.SetCurrentLanguage("fr");
  int status = 0;
  // Cursor, repository and report live inside the try block, so they are destroyed before the
  // connectors are cleared below. The report is declared last and goes first, while the repository
  // it points to still exists.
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
    report.SetChannel(kind == "xlsx" ? chMS_Excel : chText);
    report.WantProgressMessages = false;
    // The file name is built from the kind, and main looks for exactly List.xlsx or List.csv
    // afterwards; the two must stay in step.
    report.ChannelParams = {"FileName=" + (dir / ("List." + kind)).string(), "Header=Names",
                            "Separator=Semicolon"};
    report.RunReport();
  } catch (const std::exception& e) {
    // The parent sees no exception from a child, just its exit status, so a failure is turned into
    // status 1 here.
    std::fprintf(stderr, "report_xlsx_bench: %s\n", e.what());
    status = 1;
  }
  env.Connectors.Clear();
  ProcessSetup().Env = nullptr;
  return status;
}

// The defaults describe a failed run, so an early return needs no further marking.
struct Measure {
  double seconds = 0, cpuSeconds = 0;
  long peakKiB = 0;
  std::uintmax_t bytes = 0;
  bool ok = false;
};

Measure RunMeasured(const std::vector<std::string>& argv, const std::string& file) {
  Measure m;
  // The clock starts before the spawn, so the elapsed time includes starting the process.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = SpawnProgram(argv);
  if (pid < 0) return m;
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, whereas a total over all children would mix the two
  // sides.
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives ru_maxrss in KiB.
  m.peakKiB = usage.ru_maxrss;
  // User and system time are added, whole seconds first and microseconds after: 1.2 s user and 0.9
  // s system give 2.1 s.
  m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // The order matters: the exit code means something only after a normal exit, and file_size below
  // would throw for a file that is not there.
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(file);
  if (m.ok) m.bytes = fs::file_size(file);
  return m;
}

void Print(const char* who, const Measure& m) {
  if (!m.ok) return (void)std::printf("  %-24s failed\n", who);
  std::printf("  %-24s %7.2f s %7.2f s CPU %8.1f MiB %10.1f KiB\n", who, m.seconds, m.cpuSeconds,
              m.peakKiB / 1024.0, m.bytes / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--render") return Render(argv[2], argv[3]);
  const int rows = argc == 2 ? std::atoi(argv[1]) : 1000000;
  // The children are started by this absolute path, so the working directory and the way the
  // program was called play no part.
  const std::string self = fs::canonical("/proc/self/exe").string();
  // The process id keeps benches running at the same time out of each other's files.
  const fs::path dir =
      fs::temp_directory_path() / ("report_xlsx_bench_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteInputs(dir, rows);
  std::printf("List report of %d rows from CSV (time, CPU time, peak memory, file size)\n", rows);
  // Each side is waited for before the next begins, so they never compete for the machine, and
  // both read the same input files.
  Print("report run to XLSX",
        RunMeasured({self, "--render", dir.string(), "xlsx"}, (dir / "List.xlsx").string()));
  Print("report run to CSV",
        RunMeasured({self, "--render", dir.string(), "csv"}, (dir / "List.csv").string()));
  fs::remove_all(dir);
  return 0;
}
