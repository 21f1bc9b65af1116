// Not a test: a list report of N rows read from a CSV file through the
// text-file connector, one line per row and a header on every page, run by
// the report component (data engine, print queue, blocks and fields) to the
// PDF device, beside the same page drawn by our PDF writer alone (the CSV
// read and the strings drawn at their places: the floor for the report path)
// and by ReportLab (Debian's python3-reportlab) on its bare canvas and as
// platypus tables, one a page. Each side runs in a child process of its own
// so that time and peak memory are its own, and every file must hold the same
// words on every page as ours (pdftotext) before a figure is printed.
//
//   report_pdf_bench                 10,000 then 100,000 rows, side by side
//   report_pdf_bench N...            those numbers of rows
//   report_pdf_bench --render DIR    (our side, run by the above: DIR holds
//                                     rows.csv, Bench.cvn and List.qnd; the
//                                     PDF is written to DIR/List.pdf)
//   report_pdf_bench --bare DIR      (the PDF writer alone: DIR/bare.pdf)
//   report_pdf_bench --inputs DIR N  writes those inputs for N rows (to
//                                    profile the render side on its own)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "env/data_cursor.h"
#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/formats.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/pdf/QyExport.h"
#include "platform/app_info.h"
#include "platform/spawn.h"
#include "report/run/quillory.h"

namespace {

using namespace qy;
namespace fs = std::filesystem;

constexpr int kRowsPerPage = 37;
// Runs per side (the fastest kept): five up to 10,000 rows, where a run is
// short enough for a burst of other work to double it, three up to 100,000,
// one above.
int RunsFor(int rows) { return rows > 100000 ? 1 : rows > 10000 ? 3 : 5; }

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
// Both of our sides run with the run folder's own user settings and cache
// (where the font service keeps the fonts it chose: the first run of each
// size reads the font configuration, the later ones its record).
void UseRunFolders(const fs::path& dir) {
  setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
}

int Render(const fs::path& dir) {
  // The registration goes to this run's own user settings.
  UseRunFolders(dir);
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

// The PDF writer alone draws the page the report draws: A4, the same
// fonts, strings and places (numbers right-aligned at their field's right
// edge, amounts with a decimal comma), page contents deflated, fonts not
// embedded, as the report's PDF device writes them.
int RenderBare(const fs::path& dir) {
  UseRunFolders(dir);
  std::ifstream in(dir / "rows.csv", std::ios::binary);
  if (!in) return 1;
  const TFormatSettings french = TFormatSettings::French();
  TPdfBox box;
  box.SetFileName((dir / "bare.pdf").string());
  box.SetPaperSizeName("A4");
  box.SetLengthUnit(TPdfBox::luPoint);
  box.SetCompressContent(true);
  box.SetEmbedFonts(false);
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  const TPdfCanvasFont title{.Name = "Arial", .Size = 12, .Bold = true};
  const TPdfCanvasFont header{.Name = "Arial", .Size = 10, .Bold = true};
  const TPdfCanvasFont plain{.Name = "Arial", .Size = 10};
  // Points from the page's left and top edges (1 cm = 72 / 2.54 points).
  constexpr double kCm = 72 / 2.54;
  const int left = 36;
  const double noRight = left + 2 * kCm, amountRight = left + 17.82 * kCm,
               pageRight = left + 8 * kCm;
  const int customerX = int(std::lrint(left + 2.12 * kCm)),
            cityX = int(std::lrint(left + 9.17 * kCm)),
            amountX = int(std::lrint(left + 14.82 * kCm));
  std::string line;
  std::getline(in, line);
  int row = 0, page = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t a = line.find(';'), b = line.find(';', a + 1), d = line.find(';', b + 1);
    if (d == std::string::npos) return 1;
    if (row % kRowsPerPage == 0) {
      if (page++) box.NewPage();
      c.SetFont(title);
      c.TextOut(left, 36, "Orders by customer - page");
      const std::string number = std::to_string(page);
      c.TextOut(int(std::lrint(pageRight - c.TextWidth(number))), 36, number);
      c.SetFont(header);
      c.TextOut(left, 64, "No");
      c.TextOut(customerX, 64, "Customer");
      c.TextOut(cityX, 64, "City");
      c.TextOut(amountX, 64, "Amount");
      c.SetFont(plain);
    }
    const int y = 86 + 19 * (row % kRowsPerPage);
    const std::string no = std::to_string(std::atoi(line.c_str()));
    c.TextOut(int(std::lrint(noRight - c.TextWidth(no))), y, no);
    c.TextOut(customerX, y, line.substr(a + 1, b - a - 1));
    c.TextOut(cityX, y, line.substr(b + 1, d - b - 1));
    const std::string amount =
        FloatToStrGeneral(std::strtold(line.c_str() + d + 1, nullptr), french);
    c.TextOut(int(std::lrint(amountRight - c.TextWidth(amount))), y, amount);
    ++row;
  }
  box.EndDoc();
  return 0;
}

// The words of each page of a PDF as pdftotext reads them, sorted: two
// files agree when every page holds the same words, wherever each is drawn.
std::vector<std::vector<std::string>> PageWords(const std::string& pdf) {
  const std::string text = pdf + ".txt";
  const pid_t pid = SpawnProgram({"/usr/bin/pdftotext", pdf, text});
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {};
  std::ifstream in(text, std::ios::binary);
  std::vector<std::vector<std::string>> pages(1);
  std::string word;
  for (char ch; in.get(ch);) {
    if (ch == '\f' || ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
      if (!word.empty()) pages.back().push_back(std::move(word));
      word.clear();
      if (ch == '\f') pages.emplace_back();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) pages.back().push_back(word);
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  for (auto& p : pages) std::sort(p.begin(), p.end());
  fs::remove(text);
  return pages;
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
  if (!m.ok) return (void)std::printf("  %-30s failed\n", who);
  std::printf("  %-30s %7.3f s %7.3f s CPU %8.1f MiB %10.1f KiB\n", who, m.seconds, m.cpuSeconds,
              m.peakKiB / 1024.0, m.bytes / 1024.0);
}

void Ratio(const char* what, const Measure& a, const Measure& b) {
  if (a.ok && b.ok)
    std::printf("  %-30s %6.2fx (CPU %.2fx), memory %.2fx\n", what, a.seconds / b.seconds,
                a.cpuSeconds / b.cpuSeconds, double(a.peakKiB) / double(b.peakKiB));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--render") return Render(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--bare") return RenderBare(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "--inputs") {
    fs::create_directories(argv[2]);
    WriteInputs(argv[2], std::atoi(argv[3]));
    return 0;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string script = fs::path(LUMI_BENCH_SOURCE_DIR) / "reportlab_list.py";
  const fs::path dir = fs::temp_directory_path() / ("report_pdf_bench_" + std::to_string(getpid()));
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  std::printf(
      "List report from CSV to PDF, %d rows a page (time, CPU time, peak memory, file size; the "
      "fastest of %d runs each up to 10,000 rows, %d up to 100,000, one run above)\n",
      kRowsPerPage, RunsFor(10000), RunsFor(100000));
  int status = 0;
  for (int rows : sizes) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteInputs(dir, rows);
    const std::string ours = (dir / "List.pdf").string(), bare = (dir / "bare.pdf").string(),
                      canvas = (dir / "canvas.pdf").string(),
                      platypus = (dir / "platypus.pdf").string(), csv = (dir / "rows.csv").string();
    std::printf("%d rows (%d pages)\n", rows, (rows + kRowsPerPage - 1) / kRowsPerPage);
    // The sides run in turn, each keeping its fastest run: bursts of other
    // work on a shared machine then hit them alike.
    Measure a, w, b, p;
    const int runs = RunsFor(rows);
    for (int run = 0; run < runs; ++run) {
      KeepFastest(a, RunMeasured({self, "--render", dir.string()}, ours), run == 0);
      KeepFastest(w, RunMeasured({self, "--bare", dir.string()}, bare), run == 0);
      KeepFastest(b, RunMeasured({"/usr/bin/python3", script, "canvas", csv, canvas}, canvas),
                  run == 0);
      KeepFastest(p, RunMeasured({"/usr/bin/python3", script, "platypus", csv, platypus}, platypus),
                  run == 0);
    }
    // Every side must have drawn the same words on the same pages.
    const auto words = PageWords(ours);
    bool same =
        a.ok && !words.empty() && int(words.size()) == (rows + kRowsPerPage - 1) / kRowsPerPage;
    for (const auto& [m, file, who] :
         {std::tuple{&w, bare, "the PDF writer alone"}, std::tuple{&b, canvas, "ReportLab canvas"},
          std::tuple{&p, platypus, "ReportLab platypus"}})
      if (m->ok && PageWords(file) != words) {
        std::printf("  %s: the pages' words differ from the report's\n", who);
        same = false;
      }
    Print("report run to PDF", a);
    Print("PDF writer alone", w);
    Print("ReportLab canvas (python3)", b);
    Print("ReportLab platypus (python3)", p);
    Ratio("ReportLab canvas / ours", b, a);
    Ratio("ReportLab platypus / ours", p, a);
    Ratio("ours / PDF writer alone", a, w);
    if (!same) {
      std::printf("  the outputs do not agree\n");
      status = 1;
    }
  }
  fs::remove_all(dir);
  return status;
}
