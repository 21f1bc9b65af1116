// A Jet database file read with mdbtools (read-only) and copied into a
// temporary SQLite database in memory, where the reader runs its SQL. The
// copies are cached by file path and modification date and shared by the
// readers of the library; a file changed on disk is read again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/datatypes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qy {

// A column of a copied table, with the type of the Jet column.
// Finalizes a statement of the SQLite copy (for std::unique_ptr).
struct TStatementCloser {
  void operator()(sqlite3_stmt* s) const;
};

struct TJetColumn {
  std::string Name;
  TDataType Type = dtUnknown;  // images as dtImage whatever the preference
};

struct TJetTable {
  std::string Name;
  std::vector<TJetColumn> Columns;
};

class TJetDatabase {
 public:
  // Reads every user table of the file; raises 1205 with the path and the
  // reason when the file cannot be read as a Jet database or is damaged.
  explicit TJetDatabase(const std::string& path);
  ~TJetDatabase();
  TJetDatabase(const TJetDatabase&) = delete;
  TJetDatabase& operator=(const TJetDatabase&) = delete;

  sqlite3* Db() const { return db_; }
  // Tables in the file's catalogue order.
  const std::vector<TJetTable>& Tables() const { return tables_; }
  // The table of that name (ignoring case), null when none.
  const TJetTable* FindTable(const std::string& name) const;

 private:
  void Load(const std::string& path);
  void ReadTables(const std::string& path);

  sqlite3* db_ = nullptr;
  std::vector<TJetTable> tables_;
};

// The cached copy of the file: made when missing or older than the file.
std::shared_ptr<TJetDatabase> OpenJetDatabase(const std::string& path);
// Makes the cache (library start), so that it outlives the library's
// registration; forgets every cached copy (library end).
void StartJetDatabases();
void ClearJetDatabases();

// The declared SQLite type of a copied column back to a data type.
TDataType JetDeclaredType(const char* declared);

}  // namespace qy
