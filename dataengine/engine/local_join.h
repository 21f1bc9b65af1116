// A join of the report's own data description: read from its "Join" lines
// ("Tables", "Kind", "Item") or copied from a dictionary join, and linked to
// the design database's tables and columns by name.
#pragma once

#include <string>
#include <vector>

#include "dataengine/engine/engine_services.h"
#include "lib/persistent.h"

namespace qy {

class TLocalJoin : public TEngineMetaJoin, public TQyPersistent {
 public:
  explicit TLocalJoin(std::string name = {}) : name_(std::move(name)) {}

  std::string Name() const override { return name_; }
  const TEngineMetaDataset* Table1() const override { return table1_; }
  const TEngineMetaDataset* Table2() const override { return table2_; }
  TJoinKind Kind() const override { return kind_; }
  std::vector<TEngineJoinItem> Items() const override;

  // A copy of `join`, or with its tables (and columns) exchanged.
  using TQyPersistent::Assign;
  void Assign(const TEngineMetaJoin& join);
  void AssignReverse(const TEngineMetaJoin& join);
  // Finds the tables and columns named by the script in the database.
  void AssignLinkedObjects(TEngineDatabase& database);

  bool AnalyseScriptParam(TScript& script) override;

 private:
  struct NamedItem {
    std::string Column1;
    TJoinOperator Operator = joEqual;
    std::string Column2;
  };
  std::string name_;
  std::string tableName1_, tableName2_;
  const TEngineMetaDataset* table1_ = nullptr;
  const TEngineMetaDataset* table2_ = nullptr;
  TJoinKind kind_ = jkInner;
  std::vector<NamedItem> items_;
};

// Writes a join's lines: the opening "Join" line (with the join's name when
// it has one), then "Tables", "Kind" and one "Item" per complete item.
void WriteJoinLines(TScript& script, const TEngineMetaJoin& join);

}  // namespace qy
