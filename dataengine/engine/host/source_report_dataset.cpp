/*
 * Describes the result of an opened source report as a dataset with columns. The constructor walks
 * the fields of the final dataset once and makes a column for each, tied to the metadata of its
 * engine field where there is any. Rows are not copied but asked of the source engine on demand,
 * so that engine must outlive this object.
 */
#include "dataengine/engine/host/source_report_dataset.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "env/db_fields.h"
#include "env/real_dataset.h"

namespace qy {

// A field of the source report's final dataset; what the field's own
// column says of it (description, format, totals) carries over.
class TSourceReportDataset::TColumn final : public TEngineMetaField {
 public:
  TColumn(std::string name, TDataType type, const TEngineMetaField* model,
          const TEngineMetaDataset& dataset)
      : name_(std::move(name)), type_(type), model_(model), dataset_(dataset) {}
  std::string Name() const override { return name_; }
  TDataType DataType() const override { return type_; }
  std::string Description() const override { return model_ ? model_->Description() : name_; }
  std::string Format() const override { return model_ ? model_->Format() : std::string(); }
  bool Analyzable() const override { return model_ ? model_->Analyzable() : true; }
  bool Totalizable() const override {
    // Without metadata, only integer and float columns can be totalled.
    return model_ ? model_->Totalizable() : type_ == dtInteger || type_ == dtFloat;
  }
  const TEngineMetaDataset* Dataset() const override { return &dataset_; }

 private:
  std::string name_;
  TDataType type_;
  // Not owned; null for a field without an engine field, or whose engine field has no MetaField.
  const TEngineMetaField* model_;
  const TEngineMetaDataset& dataset_;
};

TSourceReportDataset::TSourceReportDataset(TDataEngine& source, std::string title)
    : source_(source), title_(std::move(title)) {
  TRealDataset& rows = source_.FinalDataset();
  for (int i = 0; i < rows.GetFieldCount(); ++i) {
    const TDbField& field = rows.GetFields(i);
    const TGField* g = field.EngineField;
    columns_.push_back(
        std::make_unique<TColumn>(field.Name, field.DataType, g ? g->MetaField : nullptr, *this));
  }
}

TSourceReportDataset::~TSourceReportDataset() = default;

const TEngineMetaField* TSourceReportDataset::Column(int index) const {
  // An index out of range, negative ones included, throws std::out_of_range.
  return columns_.at(std::size_t(index)).get();
}

TRealDataset* TSourceReportDataset::HeldDataset() const { return &source_.FinalDataset(); }

// The columns are not rebuilt here; they stay as the constructor found them.
void TSourceReportDataset::ReloadHeldDataset() { source_.OpenData(true); }

}  // namespace qy
