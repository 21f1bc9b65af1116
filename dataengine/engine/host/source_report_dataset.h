// The description of a source report's result, as the report that takes its
// rows sees it: one column per field of the source report's final dataset,
// named, typed and described as the source report shows it. The rows are
// the source report's own final dataset, which stays that report's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/engine_services.h"

namespace qy {

class TDataEngine;

class TSourceReportDataset final : public TEngineMetaDataset {
 public:
  // `source`: the engine of the source report, its data open; `title` its
  // report's title.
  TSourceReportDataset(TDataEngine& source, std::string title);
  ~TSourceReportDataset() override;

  std::string Name() const override { return {}; }
  std::string RealName() const override { return {}; }
  std::string Description() const override { return title_; }
  bool IsView() const override { return false; }
  int ColumnCount() const override { return int(columns_.size()); }
  const TEngineMetaField* Column(int index) const override;
  TRealDataset* HeldDataset() const override;
  void ReloadHeldDataset() override;

 private:
  class TColumn;
  TDataEngine& source_;
  std::string title_;
  std::vector<std::unique_ptr<TColumn>> columns_;
};

}  // namespace qy
