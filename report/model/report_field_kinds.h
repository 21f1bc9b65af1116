// The field classes by data type. Each holds its value, computes it from its
// source (data, constant, calculation, program value, mirror) and turns it
// into text; numbers, dates and texts also keep running calculations
// (totals, counts, averages, minimums, maximums, concatenations).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "report/model/report_field.h"

namespace qy {

// A field whose constant is one text for every language: the text it was
// given, kept as written so that saving writes it back unchanged.
class TReportValueField : public TReportField {
 public:
  using TReportField::TReportField;
  std::string GetAsString() const override { return text_; }
  void SetAsString(const std::string& text) override { text_ = text; }

 protected:
  // Saving writes the constant as it was given.
  bool Saving() const { return Device()->GetIoMode() != dvNone; }
  const std::string& GivenText() const { return text_; }
  const TFormatSettings& Formats() const;
  // The main detail block has moved its row to the next page.
  bool RowPageSkipped() const;
  // The bound data field's value, or none (see TFieldDevice::DataValue).
  const TValue* DataFieldValue() const;
  // A formula field's value, computed again for a group key field or when
  // not evaluated yet.
  TValue FormulaValue() const;

 private:
  std::string text_;
  mutable TValue formulaValue_;
};

class TReportNumField : public TReportValueField {
 public:
  TReportNumField(const std::string& name, TReportBlock& block, TSourceKind kind)
      : TReportValueField(name, block, kind) {
    SetAlignment(faRight);
  }
  static constexpr std::int8_t kNoRounding = 127;
  std::int8_t DecimalPlaces = kNoRounding;
  long double Value = 0, OldValue = 0, LastPrintedValue = 0;

  TDataType GetDataType() const override { return dtFloat; }
  // Integers are numbers too; the declaration stays theirs.
  TDataType DeclaredDataType() const override { return integer_ ? dtInteger : GetDataType(); }
  void DeclareInteger(bool integer) { integer_ = integer; }
  TFieldAlignment DefaultAlignment() const override { return faRight; }
  long double GetAsFloat() const override;
  // Rounded half to even; outside 32 bits a range error (9300).
  std::int32_t GetAsInteger() const;
  std::string GetAsString() const override;
  std::string GetAsFormatted() const override;
  // A number as the field shows it, in its format.
  std::string FormatNumber(long double x) const;
  void SetAsString(const std::string& text) override;
  void DefineValue(long double v) { Value = v; }
  bool FindDynamicFormatColor(TColor& color) const override;
  // The total of a crosstab column for a slave of collective masters, from
  // the totals record at the first master's data field; 2 when the record
  // has no number there.
  long double GetCrosstabTotal(std::int32_t column) const;
  bool Changed() const override { return GetAsFloat() != OldValue; }
  void SaveOldValue(bool printed) override;
  void CopyToRecord(TDataRecord& record, int index) const override;
  void Calculate() override;
  void ResetValue() override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
  // The running calculation's operand of this row.
  long double Operand() const;

 private:
  // x rounded to DecimalPlaces when the field rounds.
  long double Rounded(long double x) const;

  std::int32_t rowCount_ = 0;
  mutable long double formulaFloat_ = 0;
  bool integer_ = false;
};

class TReportDateTimeField : public TReportNumField {
 public:
  TReportDateTimeField(const std::string& name, TReportBlock& block, TSourceKind kind)
      : TReportNumField(name, block, kind) {
    SetAlignment(faLeft);
  }
  TDataType GetDataType() const override { return dtDateTime; }
  TFieldAlignment DefaultAlignment() const override { return faLeft; }
  TDateTime GetAsDateTime() const;
  std::string GetAsFormatted() const override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& text) override;
  TDateTime GetLastPrintedValue() const { return double(LastPrintedValue); }
};

class TReportBooleanField : public TReportValueField {
 public:
  using TReportValueField::TReportValueField;
  bool Value = false, OldValue = false, LastPrintedValue = false;
  TDataType GetDataType() const override { return dtBoolean; }
  bool GetAsBoolean() const;
  std::string GetAsFormatted() const override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& text) override;
  bool Changed() const override { return GetAsBoolean() != OldValue; }
  void SaveOldValue(bool printed) override;
  void CopyToRecord(TDataRecord& record, int index) const override;
};

// A text: one value per report language, written as "Value" statements.
class TReportStringField : public TReportField {
 public:
  TReportStringField(const std::string& name, TReportBlock& block, TSourceKind kind);
  std::string Value;
  // The value kept for "print only when changed" and for a page skipped.
  const std::string& OldValue() const { return oldValue_; }
  // The value printed last (the formulas' LastPrintedValue).
  const std::string& LastPrintedValue() const { return lastIsOld_ ? oldValue_ : lastPrinted_; }
  void SetOldValue(const std::string& text);
  void SetLastPrintedValue(const std::string& text);

  TDataType GetDataType() const override { return dtString; }
  bool GetIsLinguistic() const override { return !BelongsToModel(); }
  const TLangString& Values() const { return values_; }
  bool HasConstantTranslations() const override { return !values_.IsNull(); }
  std::string GetAsString() const override;
  void SetAsString(const std::string& text) override;
  void SetTranslation(const std::string& language, const std::string& text) override;
  bool Changed() const override { return PrintValue() != oldValue_; }
  void SaveOldValue(bool printed) override;
  void Calculate() override;
  void ResetValue() override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  // A data field's text value as the device keeps it for the field.
  const std::string* KeptDataText() const override;
  // Its printed text is its value as it stands.
  const std::string* KeptPlainText() const override { return KeptDataText(); }
  // The text of every source but data fields.
  std::string SourceText() const;
  TLangString& MutableValues() { return values_; }

 private:
  TLangString values_;
  mutable bool formulaDone_ = false;
  // A print keeps the text it printed once: as the old value, which is then
  // the value printed last too (lastIsOld_) until the old value changes
  // alone (a calculation, SetOldValue), when the printed one moves to
  // lastPrinted_.
  std::string oldValue_, lastPrinted_;
  bool lastIsOld_ = false;
  // The old value becomes a value of its own from here on.
  void SeparateLastPrinted();
};

class TReportBlobField : public TReportStringField {
 public:
  using TReportStringField::TReportStringField;
  // Constants, calculations, program values and mirrors: their text (a
  // file name); data fields hold no text.
  std::string GetAsString() const override;
  const std::string* KeptDataText() const override { return nullptr; }
  const std::string* KeptPlainText() const override { return nullptr; }
  void AdjustHeight() override {}
  void AdjustWidth() override {}
  // Lets the user find the file a constant names, when the document allows
  // content changes; every language naming the old file takes the chosen
  // one. True when a file was chosen.
  bool BrowsePortableFileName(const std::string& defaultExtension);

 protected:
  // The file the value names, by the portable-name rules, within the
  // allowed folders (9301); empty without value.
  std::string ValueFileName(const std::string& defaultExtension) const;
};

class TReportMemoField : public TReportBlobField {
 public:
  using TReportBlobField::TReportBlobField;
  ~TReportMemoField() override;
  std::vector<std::string> Lines;

  TDataType GetDataType() const override { return dtMemo; }
  std::string Text();
  std::string GetAsFormatted() const override {
    return const_cast<TReportMemoField*>(this)->Text();
  }
  bool GetIsNull() const override;
  void SetAsString(const std::string& text) override;
  void AssignText(const std::string& text);
  std::string PlainAnsiText() override;
  bool GetHasRichText() const { return richEdit_ != nullptr; }
  std::int32_t PrepareText(bool withValues) override;
  void PrintText() override;

 private:
  // The memo's text from its source, and whether it is rich text.
  std::string SourceTextOfMemo(bool& rich);
  void UpdateRichEdit(bool rich);
  bool PrintsRich() const;

  std::unique_ptr<TRichTextControl> richEdit_;
  std::string loadedFile_;
  bool preparedRich_ = false;
};

enum TScaleMode : std::uint8_t { smNone, smAutoSize, smStretch };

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
  std::string GetAsFormatted() const override { return {}; }
  bool GetIsNull() const override { return SourceKind() != srData && !Image(); }
  [[noreturn]] void AssignText(const std::string&) {
    RaiseError(Msg::BadFunctionCall, "AssignText");
  }
  std::int32_t PrepareText(bool withValues) override;
  void Print() override;
  void AdjustHeight() override;
  void AdjustWidth() override;
  TScaleMode GetScaleMode() const;
  void SetScaleMode(TScaleMode mode);
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;

 private:
  // The picture of the row: the data field's, or the file the value names.
  void LoadPicture();
  std::string loadedFile_;
};

class TReportPassiveField : public TReportField {
 public:
  using TReportField::TReportField;
  bool IsPassive() const override { return true; }
  void CopyToRecord(TDataRecord&, int) const override {}
  bool IntersectsAtOffset(const TReportField&, page::TPoint) const override { return false; }
  TReportField* IntersectedFieldAtOffset(page::TPoint, TAnchorSide&) const override {
    return nullptr;
  }
  std::string GetAsString() const override { return {}; }
  bool GetIsNull() const override { return false; }
  void SetAsString(const std::string&) override {}
  void AdjustHeight() override {}
  void AdjustWidth() override {}
  void CheckMinimumHeight() override {}
};

}  // namespace qy
