// Shared set-up of the file connector tests: a private folder, a main
// configuration store through the handshake, and helpers to read a reader's
// current rows as text.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "connectors/file/generic_reader.h"
#include "connectors/framework/connector_exports.h"
#include "connectors/framework/connector_info.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

class FileConnectorTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    char buffer[QY_CAPABILITY_BUFFER_SIZE] = {};
    const std::string host = "MainConfig=" + (folder_ / "Lumidesk.ini").string();
    std::strcpy(buffer, host.c_str());
    GetConnectorCapabilities(buffer);
  }
  void TearDown() override {
    FreeDataReaders();
    FoundationTest::TearDown();
  }
  TGenericReader& NewReader() {
    ReaderHandle h = nullptr;
    EXPECT_EQ(AllocDataReader(&h), 0);
    handles_.push_back(h);
    return dynamic_cast<TGenericReader&>(*Library().ReaderList.back());
  }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Every row of the reader's current table, fields joined by "|".
  static std::vector<std::string> Rows(TGenericReader& r) {
    std::vector<std::string> rows;
    for (r.First(); !r.GetEof(); r.Next()) {
      std::string row;
      for (int i = 0; i < r.GetFieldCount(); ++i) {
        if (i) row += '|';
        row += r.GetField(i);
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The rows of `sql` run again by the reader; with `dropLast`, each row
  // without its last field (a column added only to take another path).
  static std::vector<std::string> RowsOf(TGenericReader& r, const std::string& sql, bool dropLast) {
    r.Close();
    r.SetSql(sql);
    r.Open();
    std::vector<std::string> rows = Rows(r);
    if (dropLast)
      for (std::string& row : rows) row.erase(row.rfind('|'));
    return rows;
  }
  std::vector<ReaderHandle> handles_;
};

}  // namespace qy::testing
