// A grouped statement over a generated 500,000-row sheet (".xlsx") and the
// same rows as an XML data packet, each through its connector library loaded
// by the host. Reports the time, our peak memory and the size of the data:
// the sheet and the packet are read element by element, so the memory stays
// far below the size of the XML they hold.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace fs = std::filesystem;

namespace {

// Sheet rows and packet records both come from this count, so the two benchmarks work on equal
// data. With the header on row 1, the sheet's last row number is 500001.
constexpr int kRows = 500000;
const char* const kStatement =
    "SELECT City, COUNT(Id) AS N, SUM(Amount) AS Total FROM t WHERE Qty >= 3 GROUP BY City ORDER "
    "BY City";

struct TRow {
  int Id, Qty;
  double Amount;
  std::string City;
};

// Each row depends on its index alone, so both writers produce the same data without storing it.
// The product wraps modulo 2^32: i = 2 gives h = 1013904226, hence Qty 6, Amount 42.26 and City
// "Ville26". As 10 divides 50, Qty equals the last digit of the city number, so "Qty >= 3" drops
// whole cities and leaves at most 35 groups.
TRow RowOf(int i) {
  const std::uint32_t h = std::uint32_t(i) * 2654435761u;
  return {i, int(h % 10), double(h % 100000) / 100, "Ville" + std::to_string(h % 50)};
}

std::uintmax_t WritePacket(const fs::path& file) {
  std::ofstream o(file, std::ios::binary);
  o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
       "<FIELD attrname=\"Id\" fieldtype=\"i4\"/><FIELD attrname=\"City\" fieldtype=\"string\" "
       "WIDTH=\"20\"/>"
       "<FIELD attrname=\"Amount\" fieldtype=\"r8\"/><FIELD attrname=\"Qty\" "
       "fieldtype=\"i4\"/></FIELDS>"
       "</METADATA><ROWDATA>\n";
  for (int i = 1; i <= kRows; ++i) {
    const TRow r = RowOf(i);
    o << "<ROW Id=\"" << r.Id << "\" City=\"" << r.City << "\" Amount=\"" << r.Amount << "\" Qty=\""
      << r.Qty << "\"/>\n";
  }
  o << "</ROWDATA></DATAPACKET>\n";
  // Closing flushes the stream's buffer; measured earlier, the file could come out short.
  o.close();
  return fs::file_size(file);
}

// The sheet's XML size, uncompressed.
std::uintmax_t WriteWorkbook(const fs::path& file) {
  // The sheet goes to a plain file first, which gives its uncompressed size and spares holding the
  // whole XML in memory.
  const fs::path part = file.parent_path() / "sheet1.xml";
  std::ofstream sheet(part, std::ios::binary);
  sheet << "<worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
           "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Id</t></is></c><c r=\"B1\" "
           "t=\"inlineStr\"><is><t>City</t>"
           "</is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Amount</t></is></c><c r=\"D1\" "
           "t=\"inlineStr\"><is><t>Qty</t>"
           "</is></c></row>";
  char line[256];
  for (int i = 1; i <= kRows; ++i) {
    const TRow r = RowOf(i);
    // The longest line, for row 500001, takes about 170 characters, so n stays below the buffer
    // size and can serve as the write length. Amounts stay at or below 999.99, five digits, which
    // %g prints in full, as the packet's stream does.
    const int n = std::snprintf(
        line, sizeof line,
        "<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c><c r=\"B%d\" t=\"inlineStr\"><is><t>%s</t>"
        "</is></c><c r=\"C%d\"><v>%g</v></c><c r=\"D%d\"><v>%d</v></c></row>",
        i + 1, i + 1, r.Id, i + 1, r.City.c_str(), i + 1, r.Amount, i + 1, r.Qty);
    sheet.write(line, n);
  }
  sheet << "</sheetData></worksheet>";
  sheet.close();
  const std::string workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas."
      "openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"t\" "
      "sheetId=\"1\" r:id=\"rId1\"/>"
      "</sheets></workbook>";
  const std::string rels =
      "<Relationships><Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
  int error = 0;
  // With these sources libzip reads the strings and the part file only when the archive is closed.
  // The strings must therefore outlive zip_close, and the part file can be removed only after it.
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, text] :
       {std::pair<const char*, const std::string*>{"xl/workbook.xml", &workbook},
        {"xl/_rels/workbook.xml.rels", &rels}})
    zip_file_add(zip, name, zip_source_buffer(zip, text->data(), text->size(), 0),
                 ZIP_FL_OVERWRITE);
  zip_file_add(zip, "xl/worksheets/sheet1.xml", zip_source_file(zip, part.c_str(), 0, -1),
               ZIP_FL_OVERWRITE);
  zip_close(zip);
  const std::uintmax_t bytes = fs::file_size(part);
  fs::remove(part);
  return bytes;
}

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process and never
// falls, so a later benchmark reports at least the peak of those before it.
long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void Query(benchmark::State& state, const char* connector, const std::string& cvn,
           const fs::path& location, std::uintmax_t xmlBytes) {
  for (auto _ : state) {
    // A new cursor for each iteration puts registration, opening and reading the groups all inside
    // the measured time.
    qy::TDataCursor c;
    c.SetConnectorName(connector);
    // The definition file lies beside the workbook and bears the registered database name. The
    // temporary stream closes at the end of this statement, so the file is complete before
    // RegisterDatabase. The packet describes its own fields and passes an empty text.
    if (!cvn.empty()) std::ofstream(location.parent_path() / "Bench.cvn", std::ios::binary) << cvn;
    c.RegisterDatabase("Bench", location.string(), "", "", false);
    c.SetSqlText(kStatement);
    c.Open();
    int groups = 0;
    for (c.First(); !c.Eof(); c.Next()) ++groups;
    benchmark::DoNotOptimize(groups);
  }
  state.counters["xml_MB"] = double(xmlBytes) / 1e6;
  state.counters["peak_MB"] = double(PeakMegabytes());
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder =
      fs::temp_directory_path() / ("lumi_excel_xml_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder / "packets");
  fs::create_directories(folder / "book");
  // Set before the configuration and the environment are constructed, so that a lookup through
  // this variable lands in the temporary folder.
  setenv("XDG_CONFIG_HOME", (folder / "xdg").c_str(), 1);
  qy::ProcessSetup().MainConfig = std::make_unique<qy::TConfig>((folder / "Lumidesk.ini").string());
  qy::TEnvironment env;
  env.SetPath(LUMI_SUITE_DIR);
  qy::ProcessSetup().Env = &env;
  qy::CurrentRun().qyMuteMode = true;
  env.Connectors.Add("Excel");
  env.Connectors.Add("XML");
  // Both files are written before the benchmarks run, which keeps their generation out of the
  // timings.
  const std::uintmax_t packetBytes = WritePacket(folder / "packets" / "t.xml");
  const std::uintmax_t sheetBytes = WriteWorkbook(folder / "book" / "bench.xlsx");
  const std::string cvn =
      "[*Database]\nHasHeader=1\n[t]\n*HeaderRow=1\nId=Integer\nCity=String\nAmount=Float\nQty="
      "Integer\n";
  // The lambdas capture main's locals by reference, so the benchmarks must run before main
  // returns. One iteration is fixed, as a single pass already covers all the rows.
  benchmark::RegisterBenchmark(
      "XmlPacketGroupedStatement",
      [&](benchmark::State& s) { Query(s, "XML", {}, folder / "packets", packetBytes); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("XlsxSheetGroupedStatement",
                               [&](benchmark::State& s) {
                                 Query(s, "Excel", cvn, folder / "book" / "bench.xlsx", sheetBytes);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Every cursor was destroyed within its iteration, so none is left when the connectors go. The
  // global pointer is reset because env is a local of main.
  env.Connectors.Clear();
  qy::ProcessSetup().Env = nullptr;
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing; the exit status stays 0.
  fs::remove_all(folder, ec);
  return 0;
}
