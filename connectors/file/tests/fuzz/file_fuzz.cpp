/*
 * Feeds one fuzz input to TTextReader, either as the definition file over two fixed tables or as
 * the table file under a generated definition. Each entry point writes its files first, then opens
 * the folder as a database and reads through ReadRows. That helper adds to the file-wide `rows`,
 * which each entry point resets and returns, so runs must not overlap. Nested Refusable calls
 * confine an ECorvalenError to its own step.
 */
#include "connectors/file/tests/fuzz/file_fuzz.h"

#include <filesystem>
#include <fstream>

#include "connectors/file/text_reader.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy::fuzz {

namespace {

// The definition file of a database given as a folder is named after it.
std::string DefinitionFileOf(const std::string& folder) {
  // "/tmp/x" gives "/tmp/x/x.cvn". The folder must come without a trailing slash, which would make
  // its last name empty.
  return folder + "/" + std::filesystem::path(folder).filename().string() + ".cvn";
}

void Write(const std::string& file, const void* data, std::size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(static_cast<const char*>(data), std::streamsize(size));
}

// Reads every row of the reader's current table as text; counts them.
int rows = 0;
void ReadRows(TGenericReader& r) {
  // `n` limits this call alone, while `rows` keeps the total over all calls.
  int n = 0;
  for (r.First(); !r.GetEof() && n < 10000; r.Next(), ++n, ++rows)
    for (int i = 0; i < r.GetFieldCount(); ++i) r.GetField(i);
}

// Runs `f`, accepting the system's numbered refusals.
template <typename F>
void Refusable(F&& f) {
  try {
    f();
  } catch (const ECorvalenError&) {
  }
}

}  // namespace

int ReadDefinitionFile(const std::string& folder, const std::uint8_t* data, std::size_t size) {
  rows = 0;
  std::filesystem::create_directories(folder);
  Write(DefinitionFileOf(folder), data, size);
  // The quoted "d;e" holds the separator itself, so the second row has three fields only if quotes
  // are honoured.
  const std::string_view txt = "a\tb\t1\r\nc\td\t2\r\n", csv = "a;b;1\r\nc;\"d;e\";2\r\n";
  Write(folder + "/t.txt", txt.data(), txt.size());
  Write(folder + "/t.csv", csv.data(), csv.size());
  CurrentRun().qyMuteMode = true;
  TTextReader r;
  Refusable([&] {
    r.SetDatabaseName(folder + "/");
    TLines tables;
    r.GetTableNames(tables);
    for (const std::string& t : tables) {
      // Definitions and rows are separate steps, so a table whose definitions are refused still
      // has its rows tried.
      Refusable([&] {
        r.SelectInfoTable(t);
        for (int i = 0; i < r.GetTableFieldCount(); ++i) r.GetTableFieldType(i);
      });
      Refusable([&] {
        r.SelectTable(t);
        r.Open();
        ReadRows(r);
        r.Close();
      });
    }
  });
  return rows;
}

int ReadTextFile(const std::string& folder, const std::uint8_t* data, std::size_t size) {
  rows = 0;
  std::filesystem::create_directories(folder);
  // Bits 0 and 1 pick the separator, bit 2 the header and bit 3 the type analysis: 14 means tab,
  // header and analysis. Empty input acts as 0: semicolon, no header, no analysis.
  const std::uint8_t options = size ? data[0] : 0;
  const char separators[] = {';', ',', '\t', '|'};
  const char separator = separators[options & 3];
  const bool header = options & 4;
  std::string cvn = "[*Database]\r\nFileExtension=.csv\r\nFieldSeparator=";
  cvn += separator == '\t' ? std::string("TAB") : std::string(1, separator);
  cvn += "\r\nDecimalSeparator=,\r\nDateFormat=dd/mm/yyyy\r\nBooleanFormat=Oui;Non\r\nHasHeader=";
  cvn += header ? "1" : "0";
  cvn += "\r\n[t]\r\nA=String\r\nB=Integer\r\nC=Float\r\nD=DateTime\r\nE=Boolean\r\nF=Memo\r\n";
  Write(DefinitionFileOf(folder), cvn.data(), cvn.size());
  Write(folder + "/t.csv", size ? data + 1 : data, size ? size - 1 : 0);
  CurrentRun().qyMuteMode = true;
  TTextReader r;
  Refusable([&] {
    r.SetDatabaseName(folder + "/");
    Refusable([&] {
      r.SelectTable("t");
      r.Open();
      ReadRows(r);
      r.Close();
    });
    Refusable([&] {
      r.SetSql(
          "SELECT A, COUNT(B) AS N, SUM(C) AS S, MAX(D) AS M FROM t WHERE B >= 0 OR A LIKE \"%x_\" "
          "GROUP BY A ORDER BY A DESC");
      r.Open();
      ReadRows(r);
    });
    if (options & 8)
      Refusable([&] {
        // The type analysis of a table whose definitions are unknown.
        TQyFieldDefs defs;
        r.AnalyseTable("t", defs);
      });
  });
  return rows;
}

}  // namespace qy::fuzz
