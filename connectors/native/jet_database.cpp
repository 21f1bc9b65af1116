#include "connectors/native/jet_database.h"

#include <mdbtools.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "connectors/framework/line_lists.h"
#include "connectors/native/native_reader.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

void TStatementCloser::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

namespace {

// Room for one bound value: memos longer than the host's buffer are kept so
// that reading them is refused rather than cut.
constexpr std::size_t kBindSize = 1 << 20;

struct TMdbCloser {
  void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TTableCloser {
  void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

// The declared type of each Jet column type in the copy.
const char* DeclaredType(int jetType) {
  switch (jetType) {
    case MDB_BOOL: return "BOOLEAN";
    case MDB_BYTE: case MDB_INT: case MDB_LONGINT: return "INTEGER";
    case MDB_MONEY: case MDB_FLOAT: case MDB_DOUBLE: case MDB_NUMERIC: return "FLOAT";
    case MDB_DATETIME: return "DATETIME";
    case MDB_TEXT: return "TEXT";
    case MDB_MEMO: return "MEMO";
    case MDB_OLE: return "IMAGE";
    default: return "NONE";
  }
}

std::string QuotedName(const std::string& name) { return "\"" + Replace("\"", "\"\"", name) + "\""; }

void Exec(sqlite3* db, const std::string& sql, const std::string& path) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : "";
    sqlite3_free(error);
    RaiseConnectorError(Msg::BadUserOrPassword, path, text);
  }
}

// A date-time is the Jet double itself (days since 30 December 1899, the
// suite's own count): read from the row, never through a text form.
bool RawDouble(MdbHandle* mdb, const MdbColumn* col, double& out) {
  if (col->cur_value_len != 8 || col->cur_value_start < 0 ||
      col->cur_value_start + 8 > static_cast<int>(MDB_PGSIZE))
    return false;
  std::memcpy(&out, mdb->pg_buf + col->cur_value_start, 8);
  return true;
}

}  // namespace

TDataType JetDeclaredType(const char* declared) {
  const std::string d = declared ? AsciiUpperCase(declared) : std::string();
  if (d == "BOOLEAN") return dtBoolean;
  if (d == "INTEGER") return dtInteger;
  if (d == "FLOAT") return dtFloat;
  if (d == "DATETIME") return dtDateTime;
  if (d == "TEXT") return dtString;
  if (d == "MEMO") return dtMemo;
  if (d == "IMAGE") return dtImage;
  return dtUnknown;
}

TJetDatabase::TJetDatabase(const std::string& path) {
  std::unique_ptr<MdbHandle, TMdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb) RaiseError(Msg::BadUserOrPassword, path);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) RaiseError(Msg::BadUserOrPassword, path);
  mdb_set_bind_size(mdb.get(), kBindSize);
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK)
    RaiseError(Msg::BadUserOrPassword, path);
  Exec(db_, "BEGIN", path);
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
    // System tables are the "MSys" ones, with that case.
    if (std::strncmp(entry->object_name, "MSys", 4) == 0) continue;
    std::unique_ptr<MdbTableDef, TTableCloser> table(mdb_read_table(entry));
    if (!table) continue;
    mdb_read_columns(table.get());
    TJetTable copy{entry->object_name, {}};
    std::string create = "CREATE TABLE " + QuotedName(copy.Name) + " (";
    std::string insert = "INSERT INTO " + QuotedName(copy.Name) + " VALUES (";
    std::vector<std::vector<char>> buffers(table->num_cols);
    std::vector<int> lengths(table->num_cols);
    for (unsigned c = 0; c < table->num_cols; ++c) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
      const char* declared = DeclaredType(col->col_type);
      copy.Columns.push_back({col->name, JetDeclaredType(declared)});
      create += (c ? ", " : "") + QuotedName(col->name) + " " + declared;
      insert += c ? ", ?" : "?";
      buffers[c].assign(kBindSize, '\0');
      mdb_bind_column(table.get(), static_cast<int>(c + 1), buffers[c].data(), &lengths[c]);
    }
    Exec(db_, create + ")", path);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &raw, nullptr) != SQLITE_OK)
      RaiseConnectorError(Msg::BadUserOrPassword, path, sqlite3_errmsg(db_));
    std::unique_ptr<sqlite3_stmt, TStatementCloser> statement(raw);
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
      sqlite3_reset(raw);
      for (unsigned c = 0; c < table->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
        const int p = static_cast<int>(c + 1);
        const TDataType type = copy.Columns[c].Type;
        const bool null = col->col_type != MDB_BOOL && col->cur_value_len == 0;
        double d = 0;
        if (null || type == dtImage || type == dtUnknown) sqlite3_bind_null(raw, p);
        else if (type == dtDateTime && RawDouble(mdb.get(), col, d)) sqlite3_bind_double(raw, p, d);
        else if (type == dtInteger || type == dtBoolean)
          sqlite3_bind_int64(raw, p, std::strtoll(buffers[c].data(), nullptr, 10));
        else if (type == dtFloat) sqlite3_bind_double(raw, p, std::strtod(buffers[c].data(), nullptr));
        else sqlite3_bind_text(raw, p, buffers[c].data(), lengths[c], SQLITE_TRANSIENT);
      }
      if (sqlite3_step(raw) != SQLITE_DONE)
        RaiseConnectorError(Msg::BadUserOrPassword, path, sqlite3_errmsg(db_));
    }
    tables_.push_back(std::move(copy));
  }
  Exec(db_, "COMMIT", path);
}

TJetDatabase::~TJetDatabase() {
  if (db_) sqlite3_close_v2(db_);
}

const TJetTable* TJetDatabase::FindTable(const std::string& name) const {
  for (const auto& t : tables_)
    if (nocase::Equal(t.Name, name)) return &t;
  return nullptr;
}

namespace {

struct TCachedDatabase {
  struct timespec Modified {};
  off_t Size = 0;
  std::shared_ptr<TJetDatabase> Database;
};

struct TJetCache {
  std::mutex Mutex;
  std::map<std::string, TCachedDatabase> Items;
};

TJetCache& Cache() {
  static TJetCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<TJetDatabase> OpenJetDatabase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseError(Msg::BadUserOrPassword, path);
  TJetCache& cache = Cache();
  std::lock_guard lock(cache.Mutex);
  TCachedDatabase& item = cache.Items[path];
  if (item.Database && item.Modified.tv_sec == st.st_mtim.tv_sec &&
      item.Modified.tv_nsec == st.st_mtim.tv_nsec && item.Size == st.st_size)
    return item.Database;
  try {
    item.Database = std::make_shared<TJetDatabase>(path);
  } catch (...) {
    cache.Items.erase(path);
    throw;
  }
  item.Modified = st.st_mtim;
  item.Size = st.st_size;
  return item.Database;
}

void StartJetDatabases() { Cache(); }

void ClearJetDatabases() {
  std::lock_guard lock(Cache().Mutex);
  Cache().Items.clear();
}

}  // namespace qy
