// Reports whose rows the calling program gives: a data pipe's dataset (the
// pushed table of the memory connector or the pulled dataset) or any dataset
// the program hands over. That dataset is the engine's pre-existing dataset
// and has no dictionary description: the engine makes a temporary one from
// its fields, and the report's data section is read against it. From there
// on the rows open as any rows of their own (data_open_sources.cpp): read
// whole they are the primary rows, with fewer fields or a filter they are
// copied into the memory connector and the engine's statement runs there.
#include "dataengine/engine/data_engine.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "lib/strings.h"

namespace qy {

namespace {

// The description of the external rows: their fields by position, named and
// typed as the dataset gives them.
class TExternalSourceDataset final : public TEngineMetaDataset {
 public:
  TExternalSourceDataset(TDataEngine& engine, std::string description, const TQyFieldDefs& defs)
      : engine_(engine), description_(std::move(description)) {
    for (int i = 0; i < defs.Count(); ++i)
      columns_.push_back(
          std::make_unique<TColumn>(defs.GetFieldName(i), defs.GetFieldType(i), *this));
  }
  // Pushed rows are read under the name the connector gave their table;
  // a pipe opened again pushes into a table of another name.
  std::string Name() const override { return engine_.Pipe().TableName; }
  std::string RealName() const override { return Name(); }
  std::string Description() const override { return description_; }
  bool IsView() const override { return false; }
  int ColumnCount() const override { return int(columns_.size()); }
  const TEngineMetaField* Column(int index) const override {
    return columns_.at(std::size_t(index)).get();
  }
  // After the data were closed, the pipe's rows are taken again.
  TRealDataset* HeldDataset() const override { return engine_.Pipe().Dataset(); }

 private:
  class TColumn final : public TEngineMetaField {
   public:
    TColumn(std::string name, TDataType type, const TEngineMetaDataset& dataset)
        : name_(std::move(name)), type_(type), dataset_(dataset) {}
    std::string Name() const override { return name_; }
    TDataType DataType() const override { return type_; }
    std::string Description() const override { return name_; }
    std::string Format() const override { return {}; }
    bool Analyzable() const override { return true; }
    bool Totalizable() const override { return type_ == dtInteger || type_ == dtFloat; }
    const TEngineMetaDataset* Dataset() const override { return &dataset_; }

   private:
    std::string name_;
    TDataType type_;
    const TEngineMetaDataset& dataset_;
  };

  TDataEngine& engine_;
  std::string description_;
  std::vector<std::unique_ptr<TColumn>> columns_;
};

}  // namespace

TEngineMetaDataset* TDataEngine::CreateTempMetaTableFromExternalDataSource() {
  if (DataSourceType != dsExternal || !preExisting_)
    RaiseError(Msg::InternalError, "TDataEngine.CreateTempMetaTableFromExternalDataSource");
  if (externalDescribed_ == preExisting_ && !externalDescriptions_.empty())
    return externalDescriptions_.back().get();
  if (!preExisting_->GetActive()) preExisting_->Open();
  TQyFieldDefs defs;
  preExisting_->GetFieldDefs(defs);
  externalDescriptions_.push_back(
      std::make_unique<TExternalSourceDataset>(*this, Replace("\r\n", " ", Host.Title()), defs));
  externalDescribed_ = preExisting_;
  return externalDescriptions_.back().get();
}

void TDataEngine::AttachPipeDataset() {
  TRealDataset* rows = pipe_->Dataset();
  if (rows && pipe_->Status >= piOpened && !preExisting_) ChangePreExistingDataset(rows, nullptr);
}

}  // namespace qy
