// How two tables of a database are joined: a kind and a list of field pairs,
// each with a comparison operator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "env/dictionary/meta_object.h"
#include "lib/datatypes.h"

namespace qy {

class TMetaField;
class TMetaJoin;
class TMetaTable;

class TMetaJoinItem {
 public:
  explicit TMetaJoinItem(TMetaJoin& join) : Join(join) {}

  TMetaField* Field1 = nullptr;
  TMetaField* Field2 = nullptr;
  std::string Field1Name;
  std::string Field2Name;
  TMetaJoin& Join;
  TJoinOperator Operator = joEqual;

  void SetField1(TMetaField* field);
  void SetField2(TMetaField* field);
  // Raises 1171 unless the two fields can be compared.
  static void CheckCompatibility(const TMetaField* a, const TMetaField* b);
};

class TMetaJoin : public TRealObject {
 public:
  TMetaJoin(const std::string& name, TMetaObject* parent);
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Join"; }

  std::vector<std::unique_ptr<TMetaJoinItem>> Items;
  TJoinKind Kind = jkInner;
  TMetaTable* Table1 = nullptr;
  TMetaTable* Table2 = nullptr;
  std::string Table1Name;
  std::string Table2Name;

  bool AnalyseScriptParam(TScript& script) override;
  void NotifyDeletion(TMetaObject* object) override;
  void SavePropsToScript(TScript& script) const override;
  void AssignLinkedObjects() override;
  void Assign(const TQyPersistent& source) override;

  TMetaDatabase* JoinDatabase() const;
  TMetaJoinItem& AddItem(TMetaField* field1, TJoinOperator op, TMetaField* field2);
  void DeleteItem(int index);
  void ClearItems();
  int ItemCount() const { return static_cast<int>(Items.size()); }
  TMetaJoinItem& GetItems(int index) const { return *Items.at(static_cast<std::size_t>(index)); }
  void SetKind(TJoinKind kind);
  void SetTable1(TMetaTable* table);
  void SetTable2(TMetaTable* table);
  TMetaTable* JoinedTable(const TMetaTable* table) const;
  TMetaField* JoinedField(const TMetaField* field) const;
  // The same join seen from the other table.
  void AssignReverse(const TMetaJoin& join);
  // An automatic join on the most similar pair of fields (1170 when none).
  void AssignBestBetween(TMetaTable* table1, TMetaTable* table2);
  bool UsesField(const TMetaField* field) const;
};

const std::vector<std::string>& JoinKindNames();
const std::vector<std::string>& JoinOperatorNames();

}  // namespace qy
