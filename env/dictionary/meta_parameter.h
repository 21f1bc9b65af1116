// A query parameter of a database, or a parameter model: its data type and
// the properties of its entry control.
#pragma once

#include <cstdint>
#include <string>

#include "env/data_params.h"  // TParamEntryKind, shared with the datasets' parameters
#include "env/dictionary/meta_object.h"
#include "lib/datatypes.h"

namespace qy {

class TMetaParameter : public TRealObject {
 public:
  TMetaParameter(const std::string& name, TMetaObject* parent);
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Parameter"; }

  TDataType DataType = dtString;
  TStringList EntryProps;  // name=value

  bool AnalyseScriptParam(TScript& script) override;
  void BeginLoad(TScript& script) override;
  void SetName(const std::string& name) override;
  void SavePropsToScript(TScript& script) const override;
  void SetModelName(const std::string& name) override;
  TVirtualObject* ModelRoot() const override;

  void SetDataType(TDataType type);
  bool EntryKindAllowed(TDataType type, TParamEntryKind kind) const;
  TParamEntryKind GetEntryKind() const;
  // The entry properties handed to a real query parameter: those of `source`
  // (EntryProps when null), with the connection of a database parameter's
  // value list always that of its own database.
  TStringList CopyRealEntryProps(const TStringList* source) const;
};

const std::vector<std::string>& EntryKindNames();

}  // namespace qy
