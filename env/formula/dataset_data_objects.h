// The fields and parameters of a dataset as a formula's data objects: a
// formula over a dataset names its columns (letter case ignored) and, written
// ":" + a name, the dataset's parameters (the data engine's when the dataset
// belongs to one).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "env/formula/data_object.h"

namespace qy {

class TRealDataset;

class TDatasetDataObjects : public TDataObjectSource {
 public:
  // The dataset outlives this source.
  explicit TDatasetDataObjects(TRealDataset& dataset);
  ~TDatasetDataObjects() override;
  TDatasetDataObjects(const TDatasetDataObjects&) = delete;
  TDatasetDataObjects& operator=(const TDatasetDataObjects&) = delete;

  // A field reads the current row of the dataset; a parameter of unknown
  // type counts as absent. The objects stay valid while this source lives;
  // a formula analysed before the dataset reopened with other columns must
  // be analysed again (Reset).
  TDataObject* FindDataObject(const std::string& name, TDataType& type,
                              std::string& realName) override;

 private:
  TDataObject* FieldObject(int index);
  TDataObject* ParamObject(const std::string& name);

  TRealDataset& dataset_;
  std::vector<std::unique_ptr<TDataObject>> objects_;  // made when first named
};

}  // namespace qy
