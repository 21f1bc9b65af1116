// The field classes by data type. Each holds its value as the text a
// constant gives; a text field keeps one value per report language.
#pragma once

#include <string>

#include "report/model/report_field.h"

namespace qy {

// A field whose value is one text for every language.
class TReportValueField : public TReportField {
 public:
  using TReportField::TReportField;
  std::string GetAsString() const override { return text_; }
  void SetAsString(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

class TReportNumField : public TReportValueField {
 public:
  TReportNumField(const std::string& name, TReportBlock& block, TSourceKind kind)
      : TReportValueField(name, block, kind) {
    SetAlignment(faRight);
  }
  TDataType GetDataType() const override { return dtFloat; }
  TFieldAlignment DefaultAlignment() const override { return faRight; }
};

class TReportDateTimeField : public TReportNumField {
 public:
  using TReportNumField::TReportNumField;
  TDataType GetDataType() const override { return dtDateTime; }
};

class TReportBooleanField : public TReportValueField {
 public:
  using TReportValueField::TReportValueField;
  TDataType GetDataType() const override { return dtBoolean; }
};

// A text: one value per report language, written as "Value" statements.
class TReportStringField : public TReportField {
 public:
  TReportStringField(const std::string& name, TReportBlock& block, TSourceKind kind)
      : TReportField(name, block, kind), values_(&block.Document().Host().Languages()) {}
  TDataType GetDataType() const override { return dtString; }
  bool GetIsLinguistic() const override { return !BelongsToModel(); }
  const TLangString& Values() const { return values_; }
  std::string GetAsString() const override;
  void SetAsString(const std::string& text) override { text_ = text; }
  void SetTranslation(const std::string& language, const std::string& text) override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 private:
  std::string text_;
  TLangString values_;
};

class TReportBlobField : public TReportStringField {
 public:
  using TReportStringField::TReportStringField;
};

class TReportMemoField : public TReportBlobField {
 public:
  using TReportBlobField::TReportBlobField;
  TDataType GetDataType() const override { return dtMemo; }
};

class TReportImageField : public TReportBlobField {
 public:
  TReportImageField(const std::string& name, TReportBlock& block, TSourceKind kind)
      : TReportBlobField(name, block, kind) {
    LeftMargin = TopMargin = 0;
    SetAlignment(faCenter);
  }
  TDataType GetDataType() const override { return dtImage; }
  TFieldAlignment DefaultAlignment() const override { return faCenter; }
  bool GetIsLinguistic() const override { return false; }
};

class TReportPassiveField : public TReportField {
 public:
  using TReportField::TReportField;
};

}  // namespace qy
