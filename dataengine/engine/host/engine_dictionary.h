// The engine's view of the dictionary (env/dictionary): its databases,
// tables, views, columns and joins seen through the engine's narrow
// interfaces. Each dictionary object gets one adapter, made when the engine
// first reaches it and kept while the database adapter lives, so that the
// engine's pointers stay valid.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "dataengine/engine/engine_services.h"

namespace qy {

class TDictEngineDatabase;
class TMetaDatabase;
class TMetaDataset;
class TMetaField;
class TMetaJoin;

class TDictEngineField final : public TEngineMetaField {
 public:
  // `database` is none for the repository's model columns.
  TDictEngineField(const TMetaField& field, const TDictEngineDatabase* database)
      : field_(field), database_(database) {}
  std::string Name() const override;
  TDataType DataType() const override;
  std::string Description() const override;
  std::string Format() const override;
  bool Analyzable() const override;
  bool Totalizable() const override;
  const TEngineMetaDataset* Dataset() const override;
  const TEngineMetaField* ExplanatoryField() const override;
  const TMetaField* DictionaryField() const override { return &field_; }

 private:
  const TMetaField& field_;
  const TDictEngineDatabase* database_;
};

class TDictEngineDataset final : public TEngineMetaDataset {
 public:
  TDictEngineDataset(TMetaDataset& dataset, const TDictEngineDatabase& database)
      : dataset_(dataset), database_(database) {}
  std::string Name() const override;
  std::string RealName() const override;
  std::string Description() const override;
  bool IsView() const override;
  void Synchronize() override;
  int ColumnCount() const override;
  const TEngineMetaField* Column(int index) const override;
  std::vector<std::string> SqlLines() const override;

  TMetaDataset& MetaDataset() const { return dataset_; }

 private:
  TMetaDataset& dataset_;
  const TDictEngineDatabase& database_;
};

class TDictEngineJoin final : public TEngineMetaJoin {
 public:
  TDictEngineJoin(const TMetaJoin& join, const TDictEngineDatabase& database)
      : join_(join), database_(database) {}
  std::string Name() const override;
  const TEngineMetaDataset* Table1() const override;
  const TEngineMetaDataset* Table2() const override;
  TJoinKind Kind() const override;
  std::vector<TEngineJoinItem> Items() const override;

 private:
  const TMetaJoin& join_;
  const TDictEngineDatabase& database_;
};

class TDictEngineDatabase final : public TEngineDatabase {
 public:
  explicit TDictEngineDatabase(TMetaDatabase& database) : database_(database) {}
  std::string Name() const override;
  std::string ConnectorName() const override;
  TEngineMetaDataset* FindDataset(const std::string& name) override;
  TEngineMetaDataset* FindTable(const std::string& name) override;
  bool IsHiddenColumn(const std::string& table, const std::string& column) const override;
  int JoinCount() const override;
  const TEngineMetaJoin* Join(int index) const override;
  bool AssignParameter(const std::string& name, TDataType type,
                       TEnginePrimaryDataset& dataset) override;

  TMetaDatabase& MetaDatabase() const { return database_; }
  // The adapter of a dictionary object of this database; none for none.
  TDictEngineDataset* Adapt(TMetaDataset* dataset) const;
  TDictEngineField* Adapt(const TMetaField* field) const;
  TDictEngineJoin* Adapt(const TMetaJoin* join) const;

 private:
  TMetaDatabase& database_;
  // Made on first use, also from the const reading functions.
  mutable std::map<const TMetaDataset*, std::unique_ptr<TDictEngineDataset>> datasets_;
  mutable std::map<const TMetaField*, std::unique_ptr<TDictEngineField>> fields_;
  mutable std::map<const TMetaJoin*, std::unique_ptr<TDictEngineJoin>> joins_;
};

}  // namespace qy
