// A formula's data object standing for a parameter, found again by its name
// at every reading: the list it lives in may gain, lose or retype parameters
// (a report loaded anew, a dataset reopened) while the formula keeps its
// data objects. Subclasses say which list the name is looked up in.
#pragma once

#include <string>
#include <utility>

#include "env/data_params.h"
#include "env/formula/data_object.h"

namespace qy {

class TParamDataObject : public TDataObject {
 public:
  explicit TParamDataObject(std::string name) : name_(std::move(name)) {}
  TDataType DataType() const override {
    const TDataParam* p = Param();
    return p ? p->DataType() : dtUnknown;
  }
  TValue Value() const override {
    const TDataParam* p = Param();
    return p ? p->GetValue() : TValue();
  }
  bool IsNull() const override {
    const TDataParam* p = Param();
    return !p || p->GetIsNull();
  }
  std::string Name() const override {
    const TDataParam* p = Param();
    return p ? p->Name() : name_;
  }
  std::string Description() const override {
    const TDataParam* p = Param();
    return p ? p->GetDescription() : std::string();
  }
  bool IsParameter() const override { return true; }

 protected:
  const std::string& ParamName() const { return name_; }
  // The parameter of that name now, none when the list has no such one.
  virtual const TDataParam* Param() const = 0;

 private:
  std::string name_;
};

}  // namespace qy
