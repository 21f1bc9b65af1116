// The rows of a report read from a dataset of the environment (a query
// through a connector), which keeps the value of the row before for every
// field.
#pragma once

#include "env/real_dataset.h"
#include "report/run/report_cursor.h"

namespace qy {

class TDatasetCursor final : public TReportCursor {
 public:
  explicit TDatasetCursor(TRealDataset& dataset) : dataset_(dataset) {}
  bool Active() const override { return dataset_.GetActive(); }
  void First() override { dataset_.First(); }
  void Next() override { dataset_.Next(); }
  bool Eof() const override { return dataset_.GetEOF(); }
  bool ShowsPriorValues() const override { return dataset_.ShowingPrior; }
  void SwitchToPriorValues() override { dataset_.SwitchToPriorValues(); }
  void SwitchToCurrentValues() override { dataset_.SwitchToCurrentValues(); }
  std::optional<TDataType> FieldType(const std::string& name) const override;
  TValue FieldValue(const std::string& name) const override;
  std::optional<TValue> FindFieldValue(const std::string& name) const override;
  // The value kept in `cache` while it is the value of the same field of
  // these rows with the same value stamp (row, value slot, writes); the
  // field is found by name once, and again when the rows' fields change.
  const TValue* FindFieldValue(const std::string& name, TDataValueCache& cache) const override;

 private:
  TRealDataset& dataset_;
};

}  // namespace qy
