// The rows of a report's result dataset for the record exports, read from a
// dataset of the environment (a query through a connector).
#pragma once

#include "env/real_dataset.h"
#include "report/run/result_rows.h"

namespace qy {

class TDatasetResultRows final : public TResultRows {
 public:
  explicit TDatasetResultRows(TRealDataset& dataset) : dataset_(dataset) {}
  bool IsEmpty() override;
  const std::vector<TField>& Fields() override;
  void First() override { dataset_.First(); }
  bool Eof() override { return dataset_.GetEOF(); }
  void Next() override { dataset_.Next(); }
  std::string ValueAsText(std::size_t index) override;
  void CopyValueTo(std::size_t index, TDbField& target) override;
  const TMetaField* DictionaryField(std::size_t index) override;

 private:
  TRealDataset& dataset_;
  std::vector<TField> fields_;
};

}  // namespace qy
