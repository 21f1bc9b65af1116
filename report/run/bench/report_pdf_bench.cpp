// Not a test: a list report of N rows read from a CSV file, one line per
// row and a header on every page, written by the PDF device, beside the same
// table written by ReportLab (Debian's python3-reportlab). Each side runs in
// a child process of its own so that time and peak memory are its own.
//
//   report_pdf_bench            10,000 then 100,000 rows, side by side
//   report_pdf_bench --render CSV PDF   (the device's side, run by the above)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/run_context.h"
#include "platform/spawn.h"
#include "report/run/device_report.h"
#include "report/run/pdf_device.h"
#include "report/run/quillory.h"

namespace {

using namespace qy;
namespace fs = std::filesystem;

constexpr int kRowsPerPage = 37, kLine = 20, kTop = 36, kLeft = 36;
constexpr int kColumns[] = {0, 60, 260, 420};

void WriteCsv(const std::string& path, int rows) {
  std::ofstream out(path);
  out << "No;Customer;City;Amount\n";
  static const char* const kCities[] = {"Lyon", "Paris", "Nantes", "Lille", "Brest"};
  for (int i = 1; i <= rows; ++i)
    out << i << ";Customer " << (i * 7919 % 1000) << ";" << kCities[i % 5] << ";" << (i * 37 % 10000) / 100.0
        << "\n";
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> values;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(';', start)) != std::string::npos; start = at + 1)
    values.push_back(line.substr(start, at - start));
  values.push_back(line.substr(start));
  return values;
}

// The page loop a print queue would run, on the device's own operations.
class ListDevice : public TPdfDevice {
 public:
  ListDevice(TQuillory& report, std::string csv) : TPdfDevice(report), csv_(std::move(csv)) {}
  void PrintPages(std::int32_t, std::int32_t) override {
    std::ifstream in(csv_);
    std::string line;
    std::getline(in, line);
    int i = 0;
    while (std::getline(in, line)) {
      if (i % kRowsPerPage == 0) Header();
      const int y = kTop + 50 + (i % kRowsPerPage) * kLine;
      const auto values = Split(line);
      for (std::size_t c = 0; c < values.size() && c < 4; ++c) Write(kLeft + kColumns[c], y, values[c]);
      ++i;
    }
  }

 private:
  void Header() {
    ++PagesStarted;
    ++PageNumber;
    UpdatePrintEnabled(1);
    NewPage();
    SetFont("Arial", 12, 0, page::fsBold);
    Write(kLeft, kTop, "Orders by customer - page " + std::to_string(PageNumber));
    SetFont("Arial", 10, 0, page::fsBold);
    const char* const titles[] = {"No", "Customer", "City", "Amount"};
    for (int c = 0; c < 4; ++c) Write(kLeft + kColumns[c], kTop + 28, titles[c]);
    SetPen(0, 1, page::TPenStyle::psSolid);
    DrawLine(kLeft, kTop + 44, 595 - kLeft, kTop + 44);
    SetFont("Arial", 10, 0, 0);
  }
  // Text as fields draw it: on the device's canvas.
  void Write(int x, int y, const std::string& text) { Canvas->TextOut(x, y, text); }
  std::string csv_;
};

int Render(const std::string& csv, const std::string& pdf) {
  CurrentRun().qyMuteMode = true;
  TQuillory report(nullptr);
  report.SetReportName("List.qnd");
  report.SetChannel(chPDF);
  report.ChannelParams = {"FileName=" + pdf};
  ListDevice device(report, csv);
  device.Print();
  return 0;
}

struct Measure {
  double seconds = 0;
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
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(pdf);
  if (m.ok) m.bytes = fs::file_size(pdf);
  return m;
}

void Print(const char* who, const Measure& m) {
  if (!m.ok) return (void)std::printf("  %-28s failed\n", who);
  std::printf("  %-28s %8.2f s %9.1f MiB %10.1f KiB\n", who, m.seconds, m.peakKiB / 1024.0, m.bytes / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--render") return Render(argv[2], argv[3]);
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string script = fs::path(LUMI_BENCH_SOURCE_DIR) / "reportlab_list.py";
  const fs::path dir = fs::temp_directory_path() / ("report_pdf_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("List report from CSV to PDF, %d rows a page (time, peak memory, file size)\n", kRowsPerPage);
  for (int rows : {10000, 100000}) {
    const std::string csv = (dir / "rows.csv").string(), ours = (dir / "ours.pdf").string(),
                      theirs = (dir / "reportlab.pdf").string();
    WriteCsv(csv, rows);
    std::printf("%d rows (%d pages)\n", rows, (rows + kRowsPerPage - 1) / kRowsPerPage);
    const Measure a = RunMeasured({self, "--render", csv, ours}, ours);
    const Measure b = RunMeasured({"/usr/bin/python3", script, csv, theirs}, theirs);
    Print("PDF device", a);
    Print("ReportLab (python3)", b);
    if (a.ok && b.ok) std::printf("  speed-up %.1fx, memory %.2fx\n", b.seconds / a.seconds, double(a.peakKiB) / b.peakKiB);
  }
  fs::remove_all(dir);
  return 0;
}
