/*
 * Runs one fuzz input through THyperfileReader, either as an analysis file or as one damaged file
 * of an otherwise good database. The input's first byte picks the file name and the rest becomes
 * its content. OpenHfDatabase must run first, since it fills the TableNames that both entry points
 * walk. HfRefusable keeps an ECorvalenError within one table or query, but one raised while
 * opening ends the run with a count of 0.
 */
#include "connectors/file/tests/fuzz/hyperfile_fuzz.h"

#include <filesystem>
#include <fstream>

#include "connectors/file/hyperfile_reader.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy::fuzz {

namespace {

void WriteHfInput(const std::string& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

template <typename F>
void HfRefusable(F&& f) {
  try {
    f();
  } catch (const ECorvalenError&) {
  }
}

// A reader over the analysis at `location`, without registry settings.
void OpenHfDatabase(THyperfileReader& r, const std::string& location) {
  CurrentRun().qyMuteMode = true;
  r.AbortOnLock = true;
  // The location is set before OpenDefinitionFile, and the table list is read last. A refusal here
  // passes to the caller's HfRefusable.
  r.DatabaseLocation = location;
  r.DatabaseName = "Fuzz";
  r.OpenDefinitionFile();
  r.ReadTableList();
}

// Every row of the current table (memo fields read as text); the count.
int ReadHfRows(THyperfileReader& r) {
  int n = 0;
  for (r.First(); !r.GetEof() && n < 10000; r.Next(), ++n)
    for (int i = 0; i < r.GetFieldCount(); ++i) {
      r.GetField(i);
      // Images get a second read with its own guard, so a refused image doesn't end the scan of
      // the rows.
      if (r.GetFieldType(i) == dtImage)
        HfRefusable([&] { r.ReadImageField(r.ReadNativeStringField(i, -1)); });
    }
  return n;
}

}  // namespace

int ReadHyperFileAnalysis(const std::string& folder, const std::uint8_t* data, std::size_t size) {
  std::filesystem::create_directories(folder);
  const char* const kinds[] = {"a.wdd", "a.wdl", "a.exe", "a.WDD"};
  const std::string file = folder + "/" + kinds[size ? data[0] & 3 : 0];
  WriteHfInput(file, size ? data + 1 : data, size ? size - 1 : 0);
  int read = 0;
  THyperfileReader r;
  HfRefusable([&] {
    OpenHfDatabase(r, file);
    TLines descriptions;
    r.GetTableDescriptions(descriptions);
    for (const std::string& t : r.TableNames)
      HfRefusable([&] {
        r.SelectInfoTable(t);
        // Counts a field once both its reads succeed, and the table once all fields have: three
        // fields add 4, but a refusal at the third leaves 2.
        for (int i = 0; i < r.GetTableFieldCount(); ++i, ++read) {
          TLines rich;
          r.GetTableFieldRichDef(i, rich);
        }
        ++read;
      });
  });
  return read;
}

int ReadHyperFileTables(const std::string& base, const std::string& folder,
                        const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  // Copying the base first restores whatever an earlier input replaced; done after the write
  // below, it would overwrite the input. A first byte of 5 gives 5 & 3 = 1, so VENTE.NDX is
  // replaced.
  for (const auto& e : fs::directory_iterator(base))
    fs::copy_file(e.path(), fs::path(folder) / e.path().filename(),
                  fs::copy_options::overwrite_existing);
  const char* const files[] = {"VENTE.FIC", "VENTE.NDX", "CLIENT.mmo", "CLIENT.FIC"};
  WriteHfInput(folder + "/" + files[size ? data[0] & 3 : 0], size ? data + 1 : data,
               size ? size - 1 : 0);
  int rows = 0;
  THyperfileReader r;
  HfRefusable([&] {
    OpenHfDatabase(r, folder + "/Boutique.wdd");
    for (const std::string& t : r.TableNames)
      HfRefusable([&] {
        r.SelectTable(t);
        r.Open();
        // Added only when the scan returns, so a table refused midway contributes nothing.
        rows += ReadHfRows(r);
        r.Close();
      });
    for (const char* sql :
         {"SELECT NUM, MONTANT FROM VENTE WHERE CLIENT = 1",
          "SELECT NUM, QTE FROM VENTE ORDER BY NUM",
          "SELECT VENTE.NUM, CLIENT.NOM, CLIENT.NOTE FROM VENTE LEFT OUTER JOIN CLIENT "
          "ON VENTE.CLIENT = CLIENT.ID"})
      HfRefusable([&] {
        r.SetSql(sql);
        r.Open();
        rows += ReadHfRows(r);
      });
  });
  return rows;
}

}  // namespace qy::fuzz
