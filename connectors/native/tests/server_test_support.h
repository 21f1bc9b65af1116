// Shared set-up of the tests on real database servers: the run folder the
// server script prepared (ODBC driver list and data sources, PostgreSQL's
// socket folder, the SQLite file), the outside tools that give the expected
// rows, and the host's environment with a configuration store of its own.
#pragma once

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "connectors/native/value_text.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/records.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

using TRows = std::vector<std::vector<std::string>>;

inline std::string RunFolder() { return NATIVE_RUN_DIR; }

inline std::string FirstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Output of a shell command that reads `script` on its standard input.
inline std::string RunWithInput(const std::string& command, const std::string& script,
                                const std::string& scriptPath) {
  std::ofstream(scriptPath, std::ios::binary) << script;
  std::string out;
  FILE* p = ::popen((command + " < '" + scriptPath + "' 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// Rows separated by \x1e, fields by \x1f.
inline TRows SplitRows(const std::string& out) {
  TRows rows;
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\x1e', start);
    if (end == std::string::npos) end = out.size();
    std::string row = out.substr(start, end - start);
    if (!row.empty() && row.back() == '\n') row.pop_back();
    if (!(row.empty() && end == out.size())) {
      std::vector<std::string> fields;
      std::size_t f = 0;
      for (;;) {
        const auto sep = row.find('\x1f', f);
        fields.push_back(row.substr(f, sep == std::string::npos ? sep : sep - f));
        if (sep == std::string::npos) break;
        f = sep + 1;
      }
      rows.push_back(fields);
    }
    start = end + 1;
  }
  return rows;
}

inline std::string PsqlCommand() {
  return "psql -X -q -h '" + FirstLineOf(RunFolder() + "/pg.host") +
         "' -p 5432 -U lumi -d lumitest -v ON_ERROR_STOP=1";
}
inline std::string SqliteFile() { return RunFolder() + "/lumitest.sqlite"; }

// Rows that psql or sqlite3 give for one statement; NULL written "NULL".
inline TRows PsqlRows(const std::string& sql) {
  return SplitRows(RunWithInput(PsqlCommand() + " -A -t -F '\x1f' -R '\x1e' -P null=NULL",
                                sql + ";\n", RunFolder() + "/query.sql"));
}
inline TRows SqliteRows(const std::string& sql) {
  return SplitRows(RunWithInput(
      "sqlite3 -batch -separator '\x1f' -newline '\x1e' -nullvalue NULL '" + SqliteFile() + "'",
      sql + ";\n", RunFolder() + "/query.sql"));
}

// One value as text in a form both sides can give: numbers to four
// decimals, date-times as "yyyy-mm-dd hh:nn:ss", booleans 1 or 0, and NULL
// where the type has a null value (texts read as empty, booleans as false).
inline std::string DateText(TDateTime d) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", d, InternalFormat());
}
inline std::string FloatText(long double f) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4Lf", f);
  return text;
}

inline std::string Expected(TDataType type, const std::string& text) {
  const bool null = text == "NULL";
  switch (type) {
    case dtString:
    case dtMemo: return null ? "" : text;
    case dtInteger: return text;
    case dtFloat: return null ? text : FloatText(std::strtold(text.c_str(), nullptr));
    case dtDateTime: {
      if (null) return text;
      const auto d = IsoTextToDateTime(text);
      return d ? DateText(*d) : "unreadable " + text;
    }
    case dtBoolean: return text == "t" || text == "1" || text == "true" ? "1" : "0";
    default: return text;
  }
}

inline std::string Actual(TDataCursor& c, TDataType type, std::uint16_t field) {
  switch (type) {
    case dtString: return c.ReadNativeString(field);
    case dtMemo: return c.GetField(field);
    case dtInteger: {
      const auto i = c.ReadNativeInteger(field);
      return i == INT_MIN ? "NULL" : std::to_string(i);
    }
    case dtFloat: {
      const long double f = c.ReadNativeFloat(field);
      return f == NullFloat() ? "NULL" : FloatText(f);
    }
    case dtDateTime: {
      const double d = c.ReadNativeDateTime(field);
      return d == 0 ? "NULL" : DateText(d);
    }
    case dtBoolean: return c.ReadNativeBoolean(field) ? "1" : "0";
    default: return "?";
  }
}

// The open cursor's rows in that form, and the reference rows put in it by
// the cursor's field types.
inline TRows CursorRows(TDataCursor& c, TQyFieldDefs& defs) {
  c.GetFieldDefs(defs);
  TRows rows;
  for (; !c.Eof(); c.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < defs.Count(); ++i)
      row.push_back(Actual(c, defs.GetFieldType(i), static_cast<std::uint16_t>(i)));
    rows.push_back(row);
  }
  return rows;
}

inline TRows ExpectedRows(const TRows& reference, const TQyFieldDefs& defs) {
  TRows rows;
  for (const auto& r : reference) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < r.size(); ++i)
      row.push_back(Expected(i < static_cast<std::size_t>(defs.Count())
                                 ? defs.GetFieldType(static_cast<int>(i))
                                 : dtString,
                             r[i]));
    rows.push_back(row);
  }
  return rows;
}

class ServerTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    setenv("ODBCSYSINI", RunFolder().c_str(), 1);
    setenv("ODBCINI", (RunFolder() + "/odbc.ini").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    KeepDriversLoaded();
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
  }
  void TearDown() override {
    cursors_.clear();
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  // The drivers keep memory they never free: loaded for the whole process,
  // the leak checker knows where that memory comes from and skips it.
  static void KeepDriversLoaded() {
    std::ifstream in(RunFolder() + "/odbcinst.ini");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Driver=", 0) == 0) dlopen(line.substr(7).c_str(), RTLD_NOW | RTLD_NODELETE);
  }
  TDataCursor& NewCursor(const std::string& connector) {
    Process().Env->Connectors.Add(connector);
    cursors_.push_back(std::make_unique<TDataCursor>());
    cursors_.back()->SetConnectorName(connector);
    return *cursors_.back();
  }
  static void WriteConfig(const std::string& key, const std::string& name,
                          const std::string& value) {
    Process().MainConfig->WriteValue(TConfigKey{crMachine, key}, name, value);
  }
  // The statement's number when the cursor refuses it, 0 otherwise.
  static int Failure(const std::function<void()>& f, std::string* text = nullptr) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      if (text) *text = e.Message();
      return e.Number();
    }
    return 0;
  }
  std::unique_ptr<TEnvironment> env_;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace qy::testing
