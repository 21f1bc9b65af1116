// A temporary column that the engine makes for a calculated GField: a new
// column of its own, or a copy of a dictionary or system column whose
// description and flags the report may change. Owned by its GField.
#pragma once

#include <string>

#include "dataengine/engine/engine_services.h"

namespace qy {

class TTempMetaField final : public TEngineMetaField {
 public:
  TTempMetaField(std::string name, TDataType type) : name_(std::move(name)), type_(type) {}
  // A copy of `model`'s name, type, description, format and flags.
  explicit TTempMetaField(const TEngineMetaField& model)
      : name_(model.Name()),
        type_(model.DataType()),
        description_(model.Description()),
        format_(model.Format()),
        analyzable_(model.Analyzable()),
        totalizable_(model.Totalizable()) {}

  std::string Name() const override { return name_; }
  TDataType DataType() const override { return type_; }
  std::string Description() const override { return description_; }
  std::string Format() const override { return format_; }
  bool Analyzable() const override { return analyzable_; }
  bool Totalizable() const override { return totalizable_; }
  const TEngineMetaDataset* Dataset() const override { return nullptr; }

  // A formula column's type, once its formula says what it gives.
  void SetDataType(TDataType type) { type_ = type; }
  void SetDescription(std::string text) { description_ = std::move(text); }
  void SetFormat(std::string format) { format_ = std::move(format); }
  void SetAnalyzable(bool on) { analyzable_ = on; }
  void SetTotalizable(bool on) { totalizable_ = on; }

 private:
  std::string name_;
  TDataType type_;
  std::string description_;
  std::string format_;
  bool analyzable_ = false;
  bool totalizable_ = false;
};

}  // namespace qy
