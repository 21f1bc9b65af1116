// The query of a second-generation report, run by a real dataset: opened
// once on the report's connector and database so that its columns give the
// data fields their types, and holding the report's query parameters.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "env/real_dataset.h"
#include "report/model/qy2_reader.h"

namespace qy {

class TQy2RealDataSource final : public TQy2DataSource {
 public:
  TQy2RealDataSource();
  ~TQy2RealDataSource() override;

  TRealDataset& Dataset() const { return *dataset_; }

  void Open(const std::string& connector, const std::string& database,
            const std::vector<std::string>& sql) override;
  bool IsOpen() const override { return dataset_->GetActive(); }
  std::string ColumnType(const std::string& column) override;
  void DefineParameter(const std::string& name, const std::string& type, bool keepEmpty) override;
  std::vector<std::pair<std::string, TValue>> ParameterValues() const override;

 private:
  std::unique_ptr<TRealDataset> dataset_;
};

}  // namespace qy
