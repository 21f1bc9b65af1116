// A SELECT parser over a fixed in-memory catalog of tables, for the tests,
// the fuzz target and the benchmark; plus a text description of the query
// model and an SQL writer that rebuilds a statement from the model.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dataengine/SqlParse.h"

namespace qy::testing {

struct TCatalogTable {
  std::string Name;
  std::vector<std::pair<std::string, TDataType>> Fields;
};

class TCatalogParser : public TSqlParser {
 public:
  explicit TCatalogParser(std::vector<TCatalogTable> catalog, std::string database = "Demo");
  ~TCatalogParser() override;

  std::unique_ptr<TQTable> CreateTable(const std::string& name, bool registered) override;
  TQRestriction* CreateRestriction(TQField* field, TQFilter* filter) override;
  std::string GetDatabaseName() override { return Database; }
  const std::vector<std::string>& GetTableNames() override { return Names; }
  std::string GetDriverName() override { return "Catalog"; }

  // Text := sql; Parse.
  void ParseText(const std::string& sql);

  std::vector<TCatalogTable> Catalog;
  std::vector<std::string> Names;
  std::string Database;
};

// The two small tables (T1, T2) and a few others the tests name.
std::vector<TCatalogTable> DemoCatalog();

// The default capability list every connector starts from.
TCapabilityList DefaultCapabilities();

// One line per part of the model: T tables, S select list, J joins, W filters,
// H having, P parameters, G group by, O order by, D distinct, * select star.
std::string DescribeModel(const TSqlParser& parser);

// The statement the model stands for, written for SQLite (quoted names,
// numeric constants without the blanks the parser puts around their dot).
std::string WriteSql(const TSqlParser& parser);

}  // namespace qy::testing
