// TGDataset: one source dataset of the engine, a dictionary table or view,
// with the data GFields made from its columns, its master dataset and the
// dictionary join that attaches it to the master.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/engine_services.h"
#include "lib/persistent.h"

namespace qy {

class TGField;

// What a form shows of one dataset (the report wizard's table window). The
// dataset owns it: it goes when the dataset is unselected or freed, or when
// the engine clears the visual objects.
class TGDatasetVisual {
 public:
  virtual ~TGDatasetVisual() = default;
};

class TGDataset : public TQyPersistent {
 public:
  // Made by the engine (TDataEngine::AddGDataset), which lists it.
  TGDataset(TEngineMetaDataset* metaDataset, TGDataset* master, TDataEngine& engine);
  ~TGDataset() override;
  TGDataset(const TGDataset&) = delete;
  TGDataset& operator=(const TGDataset&) = delete;

  TDataEngine& DataEngine;
  // Its data GFields, in the column order of the dictionary dataset.
  std::vector<std::unique_ptr<TGField>> GFields;
  const TEngineMetaJoin* Join = nullptr;
  TGDataset* Master = nullptr;
  TEngineMetaDataset* MetaDataset = nullptr;
  bool Selected = false;
  std::string SqlAlias;

  int GFieldCount() const { return int(GFields.size()); }
  TGField* GetGFields(int index) const { return GFields.at(std::size_t(index)).get(); }
  TGField* FindGField(const std::string& columnName) const;
  const TEngineMetaDataset* MasterMetaTable() const {
    return Master ? Master->MetaDataset : nullptr;
  }
  const TEngineMetaField* MasterMetaField() const;
  TGField* MasterGField() const;

  void Select();
  void Unselect();
  void SelectFields(int mode);
  void UpdateSqlAlias();
  std::string MakeJoinText() const;
  // Unselects the dataset, takes it off the engine's list and frees it.
  void Delete();

  void SaveToScript(TScript& script) const override;

  TGDatasetVisual* VisualObject() const { return visual_.get(); }
  void SetVisualObject(std::unique_ptr<TGDatasetVisual> visual) { visual_ = std::move(visual); }
  void FreeVisualObject() { visual_.reset(); }

 private:
  std::unique_ptr<TGDatasetVisual> visual_;
};

}  // namespace qy
