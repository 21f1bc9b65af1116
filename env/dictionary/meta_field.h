// A column of a table or view, or a field model: data type, display format,
// alignment, whether it can be totalled or be an analysis key, an
// explanatory field and a pop-up view. A field with a model writes only
// what differs from the model.
#pragma once

#include <cstdint>
#include <string>

#include "env/dictionary/meta_object.h"
#include "lib/datatypes.h"

namespace qy {

class TMetaDataset;
class TMetaView;

enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A column name that names a row's identifier: "Id" (any case), a word "Id"
// or "ID" at its start or end ("ID_CLIENT", "CUST_ID", "IdClient",
// "ClientId"). Such a column is counted or joined, never summed.
bool IdentifierName(const std::string& name);

class TMetaField : public TRealObject {
 public:
  TMetaField(const std::string& name, TMetaObject* parent);
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Field"; }

  TAlignment Alignment = taLeftJustify;
  bool Analyzable = false;
  TDataType DataType = dtUnknown;
  std::int32_t DataFieldNo = 0;
  TMetaField* ExplanatoryField = nullptr;
  std::string ExplanatoryFieldName;
  std::string Format;
  TMetaView* PopUpView = nullptr;
  std::string PopUpViewName;
  bool Totalizable = false;

  bool AnalyseScriptParam(TScript& script) override;
  void Assign(const TQyPersistent& source) override;
  void SaveHeaderToScript(TScript& script) const override;
  void SavePropsToScript(TScript& script) const override;
  void AssignLinkedObjects() override;
  void Delete() override;
  void ShowVisualObject(bool recursive) override;
  std::string GetModelName() const override;
  void SetModelName(const std::string& name) override;
  std::string Key() const override;
  TVirtualObject* ModelRoot() const override;

  TMetaDataset* Dataset() const;
  bool Standard() const;
  static TAlignment DefaultAlignment(TDataType type);
  static bool DefaultAnalyzable(TDataType type);
  static bool DefaultTotalizable(TDataType type);
  std::string DefaultFormat(TDataType type) const;
  void SetDataType(TDataType type);
  void SetFormat(const std::string& format);
  void SetAlignment(TAlignment alignment);
  void SetAnalyzable(bool analyzable);
  void SetTotalizable(bool totalizable);
  void SetExplanatoryField(TMetaField* field);
  void SetPopUpView(TMetaView* view);
  TPeriodicity Periodicity() const;
  // Takes the connector's own description, format and alignment of the column.
  void RetrieveDbProps();

 private:
  const TMetaField* ModelField() const;
};

}  // namespace qy
