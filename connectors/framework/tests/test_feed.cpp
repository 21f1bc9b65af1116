/*
 * A small in-memory connector that registers itself as "Test" and gives the framework tests
 * predictable data and failures. Statements for ExecSql pass a replaceable filter and then add or
 * remove names in a set of tables. Queries take another path: SetSql checks the text and notes a
 * parameter, SetParam fills it, and Open copies the matching rows, which the moves and field reads
 * then use by position. The table set and filter are shared by all readers, so tests must reset
 * them.
 */
#include "connectors/framework/tests/test_feed.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "connectors/framework/connector_info.h"
#include "connectors/framework/data_reader.h"
#include "lib/messages.h"

#ifndef TEST_FEED_MAX_LEVEL
// Must be a string literal, because it is joined to "MaxLevel=" at compile time.
#define TEST_FEED_MAX_LEVEL "2"
#endif

namespace qy::testfeed {

// Returned by reference so that tests can clear it. As a function static it exists from the first
// call, whatever the order of initialisation.
std::set<std::string>& Tables() {
  static std::set<std::string> tables;
  return tables;
}

// Says whether the pretended source accepts a statement, by searching its text and not by parsing
// it. AutoConfigureProbesTheDialect expects exactly the dialect that these refusals describe, so
// the two must change together.
bool DefaultStatementFilter(const std::string& s) {
  if (s.find("=\"A\"") != std::string::npos) return false;  // double quotes name columns
  if (s.find("STARTING WITH") != std::string::npos) return false;
  if (s.find("CONTAINING") != std::string::npos) return false;
  if (s.find("=123,45") != std::string::npos) return false;
  if (s.find("#") != std::string::npos) return false;
  if (s.rfind("CREATE TABLE CO_RVA_LEN (abc CHARACTER)", 0) == 0) return false;
  // A statement that mentions 2002 passes if it contains 2002-12-31: '2002-12-31' is accepted and
  // '31/12/2002' is not. Statements without 2002 pass.
  return s.find("2002-12-31") != std::string::npos || s.find("2002") == std::string::npos;
}

std::function<bool(const std::string&)>& StatementFilter() {
  static std::function<bool(const std::string&)> filter = DefaultStatementFilter;
  return filter;
}

namespace {

struct Row {
  const char* name;
  std::int32_t qty;
  // Kept as text, so that GetField returns it unchanged while the native read converts it.
  const char* price;
  const char* dayText;
  // Whole days with the time as a fraction: 45307.5 is noon on 16/01/2024. The text beside it
  // gives the date alone.
  double day;
  bool paid;
};

const std::vector<Row>& SalesRows() {
  static const std::vector<Row> rows = {
      {"Alpha", 3, "12.5", "15/01/2024", 45306.0, true},
      {"Beta", 7, "0.1", "16/01/2024", 45307.5, false},
      {"", 10, "1234.5678", "", 0.0, true},
  };
  return rows;
}

class TTestReader : public TDataReader {
 public:
  TTestReader() { UseStoredCapabilities = true; }
  ~TTestReader() override { Close(); }

  std::string GetDatabaseName() override { return database_; }
  std::string GetDatabaseLocation() override { return location_; }
  void SetDatabaseLocation(const std::string& location) override { location_ = location; }
  std::string GetDriverName() override { return {}; }
  void SetDatabaseName(const std::string& name) override {
    // Raised before Close, so a refused name leaves the current query and database as they were.
    // An empty name is accepted and clears both name and location.
    if (!name.empty() && !SameTextAscii(name, "Shop")) RaiseError(1203, name);
    Close();
    database_ = name;
    location_ = name.empty() ? "" : "/data/" + name;
    LoadDriverCapabilities();
    // Set after the load, so that these values hold whatever the store contains.
    SetValue(DriverCapabilities, "Level", "3");
    SetValue(DriverCapabilities, "CanExtractTables", "1");
    DatabasePreferences = {"FileExtension=.txt"};
  }
  void GetDatabaseNames(TLines& lines) override { lines = {"Shop"}; }
  void GetTableNames(TLines& lines) override {
    TDataReader::GetTableNames(lines);
    lines = {"Sales"};
  }

  bool ExecSql(const std::string& statement) override {
    if (!StatementFilter()(statement)) return false;
    const std::string create = "CREATE TABLE ", drop = "DROP TABLE ";
    if (statement.rfind(create, 0) == 0) {
      // The name runs up to the next space: "CREATE TABLE T1 (abc INTEGER)" gives "T1".
      const std::string table =
          statement.substr(create.size(), statement.find(' ', create.size()) - create.size());
      // False if the table already exists, so creating it twice fails, just as dropping a missing
      // one does below.
      return Tables().insert(table).second;
    }
    if (statement.rfind(drop, 0) == 0) return Tables().erase(statement.substr(drop.size())) > 0;
    return true;
  }

  // Closes first, so a statement that fails also leaves the reader closed. Of the text after the
  // table name just the first colon counts: everything behind it becomes the single parameter's
  // name, and the condition itself is not parsed.
  void SetSql(const std::string& statement) override {
    Close();
    if (statement == "THROW") throw std::runtime_error("thrown inside the reader");
    if (statement == "THROW INT") throw 42;
    const std::string from = "SELECT * FROM ";
    if (statement.rfind(from, 0) != 0) RaiseError(1215, "syntax");
    std::string rest = statement.substr(from.size());
    const auto space = rest.find(' ');
    const std::string table = rest.substr(0, space);
    if (!SameTextAscii(table, "Sales")) RaiseError(74, "Table " + table + " does not exist");
    params_.clear();
    values_.clear();
    const auto colon = statement.find(':');
    if (colon != std::string::npos) {
      params_.push_back(statement.substr(colon + 1));
      values_.emplace_back();
    }
  }
  std::string GetParamList() override { return JoinLines(params_); }
  void SetParam(int index, std::uint8_t, const std::string& value) override {
    // The index is checked before values_ is touched; the type is ignored.
    if (index < 0 || index >= static_cast<int>(params_.size()))
      RaiseError(1215, std::to_string(index));
    values_[index] = value;
  }
  void Open() override {
    rows_.clear();
    // Without a parameter the limit is -1 and all rows pass. A parameter not yet set is empty
    // text, which atoi turns into 0.
    const int minQty = values_.empty() ? -1 : std::atoi(values_[0].c_str());
    for (const Row& r : SalesRows())
      if (r.qty > minQty) rows_.push_back(r);
    active_ = true;
    pos_ = 0;
  }
  void Close() override { active_ = false; }
  bool GetActive() override { return active_; }
  bool GetEof() override {
    TDataReader::GetEof();
    return pos_ >= rows_.size();
  }
  bool GetBof() override {
    TDataReader::GetBof();
    return pos_ == 0;
  }
  void First() override {
    TDataReader::First();
    pos_ = 0;
  }
  void Next() override {
    TDataReader::Next();
    // Stops at rows_.size(), one past the last row, which is the position GetEof reports as the
    // end.
    if (pos_ < rows_.size()) ++pos_;
  }
  void Prior() override {
    TDataReader::Prior();
    if (pos_ > 0) --pos_;
  }
  void Last() override {
    TDataReader::Last();
    // The size is unsigned, so subtracting 1 from an empty list would wrap round to a huge
    // position.
    pos_ = rows_.empty() ? 0 : rows_.size() - 1;
  }

  int GetFieldCount() override { return 5; }
  std::string GetFieldName(int i) override {
    // The same order applies to the types below and to the cases of GetField.
    static const char* names[] = {"Name", "Qty", "Price", "Day", "Paid"};
    return names[i];
  }
  std::uint8_t GetFieldType(int i) override {
    static const std::uint8_t types[] = {0, 1, 2, 3, 4};
    return types[i];
  }
  int GetFieldSize(int i) override { return i == 0 ? 40 : 0; }

  std::string GetField(int field) override {
    TDataReader::GetField(field);
    const Row& r = Current();
    switch (field) {
      case 0: return r.name;
      case 1: return std::to_string(r.qty);
      case 2: return r.price;
      case 3: return r.dayText;
      default: return r.paid ? "1" : "0";
    }
  }
  // Each native read returns the one column of its type and uses the field number just for the
  // base class call.
  std::string ReadNativeStringField(int field, int) override {
    TDataReader::GetField(field);
    return Current().name;
  }
  std::int32_t ReadNativeIntegerField(int field) override {
    TDataReader::GetField(field);
    return Current().qty;
  }
  long double ReadNativeFloatField(int field) override {
    TDataReader::GetField(field);
    return std::strtold(Current().price, nullptr);
  }
  double ReadNativeDateTimeField(int field) override {
    TDataReader::GetField(field);
    return Current().day;
  }
  bool ReadNativeBooleanField(int field) override {
    TDataReader::GetField(field);
    return Current().paid;
  }

 private:
  // Field reads go through here, so reading at the end, or from an empty result, raises 1211 and
  // does not index past rows_.
  const Row& Current() {
    if (pos_ >= rows_.size()) RaiseError(1211, "EOF");
    return rows_[pos_];
  }

  std::string database_;
  std::string location_;
  TLines params_;
  // Runs parallel to params_; SetSql must clear and extend both together.
  std::vector<std::string> values_;
  std::vector<Row> rows_;
  std::size_t pos_ = 0;
  bool active_ = false;
};

// Being a namespace-scope object, it registers the connector when the program or library is
// loaded, before a test can do its handshake.
const TConnectorRegistration registration({
    .Name = "Test",
    .Answers = {"Description=Test connector", "ProductVersion=1.0", "InterfaceVersion=1",
                "MaxLevel=" TEST_FEED_MAX_LEVEL, "NativeData=1"},
    .ReaderClass = [] { return std::make_unique<TTestReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});

}  // namespace

}  // namespace qy::testfeed
