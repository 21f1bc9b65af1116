/*
 * Turns one fuzz input into a file on disk, drives a reader over it and returns how much was read.
 * ReadWorkbookSheets cuts the input into three XML parts, has WriteWorkbook zip them beside fixed
 * workbook parts, then walks the cells of the sheets. ReadDataPacket stores the input unchanged,
 * then lists, reads, extends and queries its tables. RefusableStep encloses the packet steps, so
 * an ECorvalenError ends one step and not the run, while other exceptions reach the caller.
 */
#include "connectors/file/tests/fuzz/excel_xml_fuzz.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "connectors/file/workbook.h"
#include "connectors/file/xml_reader.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy::fuzz {

namespace {

// Both sheets carry rId1, so the same input part is opened under two names.
const char* const kWorkbookPart =
    "<?xml version=\"1.0\"?><workbook "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"Feuil1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Feuil2\" sheetId=\"2\" "
    "r:id=\"rId1\"/>"
    "</sheets></workbook>";
const char* const kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Packs the parts into a zip archive; false when libzip refuses.
bool WriteWorkbook(const std::string& file,
                   const std::vector<std::pair<std::string, std::string>>& parts) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (const auto& [name, text] : parts) {
    // The final 0 leaves the text with the caller: libzip neither copies nor frees it, so `parts`
    // must stay alive until zip_close, which reads it.
    zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      // The archive owns a source only once zip_file_add succeeds, so it is freed here; a null
      // source is ignored.
      zip_source_free(source);
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

template <typename F>
void RefusableStep(F&& f) {
  try {
    f();
  } catch (const ECorvalenError&) {
  }
}

}  // namespace

int ReadWorkbookSheets(const std::string& folder, const std::uint8_t* data, std::size_t size) {
  std::filesystem::create_directories(folder);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Pieces the input doesn't supply stay empty and are still packed as empty parts.
  std::vector<std::string> pieces(3);
  std::size_t start = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // The length 2 is needed, since a plain literal would end at its first zero byte. The last
    // piece isn't searched, so later separators stay in it: "A", 0, 0, "B" gives "A", "B" and "".
    const auto cut =
        k < 2 ? input.find(std::string_view("\0\0", 2), start) : std::string_view::npos;
    pieces[k] = std::string(
        input.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 2;
  }
  const std::string file = folder + "/t.xlsx";
  if (!WriteWorkbook(file, {{"_rels/.rels",
                             "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                             "Target=\"xl/workbook.xml\"/>"
                             "</Relationships>"},
                            {"xl/workbook.xml", kWorkbookPart},
                            {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                            {"xl/worksheets/sheet1.xml", pieces[0]},
                            {"xl/sharedStrings.xml", pieces[1]},
                            {"xl/styles.xml", pieces[2]}}))
    return 0;
  int cells = 0;
  auto workbook = OpenWorkbook(file);
  if (!workbook) return 0;
  for (const std::string& name : workbook->SheetNames()) {
    auto sheet = workbook->OpenSheet(name);
    if (!sheet) continue;
    TSheetRow row;
    // The cap bounds the work when a small sheet declares a huge last row.
    const int last = std::min(sheet->LastRow(), 5000);
    for (int r = 1; r <= last; ++r)
      if (sheet->ReadRow(r, row))
        for (const TCell& cell : row.Cells) cells += cell.Kind != TCellKind::Empty;
  }
  return cells;
}

int ReadDataPacket(const std::string& folder, const std::uint8_t* data, std::size_t size) {
  // Starts from an empty folder, because the whole folder is opened as a database and leftovers of
  // an earlier input could be taken for tables.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the data is on disk before the
  // reader opens it.
  std::ofstream(folder + "/t.xml", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  CurrentRun().qyMuteMode = true;
  int rows = 0;
  TXmlReader r;
  RefusableStep([&] {
    r.SetDatabaseName(folder + "/");
    TLines tables;
    r.GetTableNames(tables);
    for (const std::string& t : tables) {
      // Declared outside both steps so that the query can use the names gathered before a refusal
      // in the first one.
      std::string columns;
      RefusableStep([&] {
        r.SelectTable(t);
        r.Open();
        for (int i = 0; i < r.GetFieldCount(); ++i) columns += (i ? ", " : "") + r.GetFieldName(i);
        // `rows` runs on across tables, so the limit is for the whole input; the higher limit
        // below leaves the queries at least 10000 rows of their own.
        for (r.First(); !r.GetEof() && rows < 10000; r.Next(), ++rows)
          for (int i = 0; i < r.GetFieldCount(); ++i) r.GetField(i);
        r.AppendRecord();
        // Each field has its own step: one that refuses "1" doesn't keep the others from being set
        // or the record from being posted.
        for (int i = 0; i < r.GetFieldCount(); ++i) RefusableStep([&] { r.SetField(i, "1"); });
        r.PostRecord();
        r.Close();
      });
      RefusableStep([&] {
        r.SetSql("SELECT " + columns + " FROM " + t);
        r.Open();
        for (r.First(); !r.GetEof() && rows < 20000; r.Next(), ++rows)
          for (int i = 0; i < r.GetFieldCount(); ++i) r.GetField(i);
      });
    }
  });
  return rows;
}

}  // namespace qy::fuzz
