/*
 * Resolves a name written in a formula to a data object bound to a column or parameter of one
 * dataset. FindDataObject takes a leading ":" as the mark of a parameter, looks the name up in the
 * dataset, then returns the matching wrapper from objects_ or appends a new one. The wrappers hold
 * a column position or a parameter name, not a pointer to the field or parameter itself, and look
 * it up again when read.
 */
#include "env/formula/dataset_data_objects.h"

#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/formula/param_data_object.h"
#include "env/real_dataset.h"
#include "lib/strings.h"

namespace qy {

namespace {

// A column of the dataset, found again by its position at every reading so
// that a closed and reopened dataset is never read through a freed field; a
// position the reopened dataset no longer has reads as a null of no type.
class TDatasetFieldObject : public TDataObject {
 public:
  TDatasetFieldObject(TRealDataset& dataset, int index) : dataset_(dataset), index_(index) {}
  int Index() const { return index_; }
  TDataType DataType() const override {
    const TDbField* f = Field();
    return f ? f->DataType : dtUnknown;
  }
  TValue Value() const override {
    TDbField* f = Field();
    return f ? f->Value() : TValue();
  }
  bool IsNull() const override {
    const TDbField* f = Field();
    return !f || f->IsNull();
  }
  std::string Name() const override {
    const TDbField* f = Field();
    return f ? f->Name : std::string();
  }
  std::string Description() const override {
    const TDbField* f = Field();
    return f ? f->Description() : std::string();
  }

 private:
  // The bound is tested on every call: with 3 fields, index 3 gives nullptr, which the readers
  // above turn into dtUnknown, a null value or an empty text.
  TDbField* Field() const {
    return index_ < dataset_.GetFieldCount() ? &dataset_.GetFields(index_) : nullptr;
  }
  TRealDataset& dataset_;
  int index_;
};

// A parameter of the dataset.
class TDatasetParamObject : public TParamDataObject {
 public:
  TDatasetParamObject(TRealDataset& dataset, std::string name)
      : TParamDataObject(std::move(name)), dataset_(dataset) {}

 private:
  const TDataParam* Param() const override { return dataset_.FindParam(ParamName()); }
  TRealDataset& dataset_;
};

}  // namespace

TDatasetDataObjects::TDatasetDataObjects(TRealDataset& dataset) : dataset_(dataset) {}

TDatasetDataObjects::~TDatasetDataObjects() = default;

TDataObject* TDatasetDataObjects::FindDataObject(const std::string& name, TDataType& type,
                                                 std::string& realName) {
  TDataObject* object = nullptr;
  if (!name.empty() && name[0] == ':') {
    const TDataParam* param = dataset_.FindParam(name.substr(1));
    // On this return, as on the one for a missing field, type and realName keep what the caller
    // had in them.
    if (!param || param->DataType() == dtUnknown) return nullptr;
    object = ParamObject(param->Name());
    realName = ":" + param->Name();
  } else {
    const TDbField* field = dataset_.FindField(name);
    if (!field) return nullptr;
    object = FieldObject(field->FieldNo);
    realName = field->Name;
  }
  type = object->DataType();
  return object;
}

TDataObject* TDatasetDataObjects::FieldObject(int index) {
  for (const auto& object : objects_)
    if (auto* field = dynamic_cast<TDatasetFieldObject*>(object.get());
        field && field->Index() == index)
      return field;
  // The vector owns its objects through unique_ptr, so its growth moves only the owners and
  // pointers handed out earlier stay valid.
  return objects_.emplace_back(std::make_unique<TDatasetFieldObject>(dataset_, index)).get();
}

TDataObject* TDatasetDataObjects::ParamObject(const std::string& name) {
  // The IsParameter test keeps a column of the same name from being returned for the parameter.
  for (const auto& object : objects_)
    if (object->IsParameter() && SameTextAscii(object->Name(), name)) return object.get();
  return objects_.emplace_back(std::make_unique<TDatasetParamObject>(dataset_, name)).get();
}

}  // namespace qy
