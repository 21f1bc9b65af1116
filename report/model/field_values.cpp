// The values of the typed fields: where each source takes its value, the
// text it prints, and the running calculations of the main detail block.
#include <cmath>

#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "lib/strings/characters.h"
#include "platform/nocase.h"
#include "report/model/document.h"
#include "report/model/report_field_kinds.h"

namespace qy {

// ----- Common to every field -------------------------------------------------------

void TReportField::Calculate() {
  // The last key field allows no reset level of its own: with three group keys the highest
  // ResetLevel accepted is 2, and without keys it is 0. The check comes before anything is saved
  // or added up, so a field with a missing level raises with its values unchanged.
  const std::vector<TReportField*>& keys = Host().GroupKeyFields();
  const std::int32_t levels = keys.empty() ? 0 : std::int32_t(keys.size()) - 1;
  if (ResetLevel > levels) RaiseError(Msg::CalcLevelMissing, Name());
  // Keeps the value from before this row. The number and text overrides of Calculate call this
  // base version first; after they have added the row to Value, the old one would be lost to a
  // page that ends before the row.
  SaveOldValue(false);
}

namespace {

// Count() itself is already out of range. The CopyToRecord methods call this before they touch the
// record, so a wrong index raises with the field's name and leaves the record as it was.
void CheckRecordColumn(const TDataRecord& record, int index, const std::string& field) {
  if (index < 0 || index >= record.Count()) RaiseError(Msg::RangeError, field);
}

}  // namespace

void TReportField::CopyToRecord(TDataRecord& record, int index) const {
  CheckRecordColumn(record, index, Name());
  record.SetValueAsString(index, GetAsString());
}

void TReportNumField::CopyToRecord(TDataRecord& record, int index) const {
  CheckRecordColumn(record, index, Name());
  record.AllocField(index);
  // Written with the internal format, not Formats(), so the user's settings play no part in the
  // stored number.
  record.SetValueAsFloat(index, GetAsFloat(), InternalFormat());
}

void TReportBooleanField::CopyToRecord(TDataRecord& record, int index) const {
  CheckRecordColumn(record, index, Name());
  record.AllocField(index);
  record.SetValueAsBoolean(index, GetAsBoolean());
}

// The user's format applies while a device is attached and nothing is being saved; otherwise the
// internal one does, which keeps saved text independent of the user's settings. Number and boolean
// fields also parse with it in SetAsString, so the state at the time of the call decides how a
// text is read.
const TFormatSettings& TReportValueField::Formats() const {
  TFieldDevice* dev = FieldDevice();
  return dev && !Saving() ? dev->UserFormat() : InternalFormat();
}

// True while the main detail row is held back for the next page. The row has then already been
// calculated, so running fields answer with the old value instead of the one that includes it.
bool TReportValueField::RowPageSkipped() const {
  const TReportBlock* detail = Host().MainDetailBlock();
  return detail && detail->PrintStatus == psPageSkipped;
}

// Gives nullptr without a device, and a value that is found may itself be null; callers have to
// test for both.
const TValue* TReportValueField::DataFieldValue() const {
  TFieldDevice* dev = FieldDevice();
  return dev ? dev->DataValue(*this) : nullptr;
}

// A formula is evaluated once and kept in formulaValue_ until Evaluated is cleared, except in a
// field with GroupLevel 1 to 254, which evaluates at every call. Without a device the result is
// null and Evaluated stays as it was, so a later call with a device can still evaluate.
TValue TReportValueField::FormulaValue() const {
  TFieldDevice* dev = FieldDevice();
  if (!dev) return {};
  const bool groupKey = GroupLevel != 0 && GroupLevel != 255;
  if (groupKey || !Evaluated) {
    formulaValue_ = dev->EvaluateFormula(const_cast<TReportValueField&>(*this), Formula);
    // Set after the evaluation, so that a formula that raises is tried again at the next call
    // instead of passing for done.
    const_cast<TReportValueField*>(this)->Evaluated = true;
  }
  return formulaValue_;
}

// ----- Numbers ------------------------------------------------------------------------

long double TReportNumField::GetCrosstabTotal(std::int32_t column) const {
  TFieldDevice* dev = FieldDevice();
  const std::vector<TValue>* totals = dev ? dev->CrosstabTotals() : nullptr;
  const std::int32_t first = dev && Master1 ? dev->DataFieldIndex(*Master1) : -1;
  if (!totals || first < 0) RaiseError(Msg::InternalError, "TReportNumField.GetCrosstabTotal");
  // Totals lie either column by column with all collective fields together, or one entry per
  // column. With first 2 and column 3, four interleaved fields give index 2 + 3 * 4 = 14; without
  // interleaving it is 2 + 3 = 5. The 64-bit product cannot overflow before the range check.
  const std::int64_t perColumn = dev->InterleavedCrosstab() ? dev->CollectiveFieldsPerColumn() : 1;
  const std::int64_t index = first + std::int64_t(column) * perColumn;
  if (index < 0 || index >= std::int64_t(totals->size()))
    RaiseError(Msg::InternalError, "TReportNumField.GetCrosstabTotal");
  const TValue& total = (*totals)[std::size_t(index)];
  if (total.Type() != dtInteger && total.Type() != dtFloat)
    RaiseError(Msg::InternalError, "TReportNumField.GetCrosstabTotal");
  // A null total counts as 0, but only after the type check above: a total that is neither integer
  // nor float raises even when it is null.
  return total.IsNull() ? 0 : total.AsFloat();
}

long double TReportNumField::Rounded(long double x) const {
  return DecimalPlaces == kNoRounding ? x : QyRound(x, DecimalPlaces);
}

long double TReportNumField::GetAsFloat() const {
  // Constant and program-set fields have no case of their own and keep this Value. Whatever the
  // source, the rounding at the end applies to the result.
  long double x = Value;
  switch (SourceKind()) {
    case srData: {
      const TValue* v = DataFieldValue();
      x = v && !v->IsNull() ? v->AsFloat() : 0;
      break;
    }
    case srCalc: {
      TFieldDevice* dev = FieldDevice();
      switch (CalcMode()) {
        case cmFormula: {
          const TValue v = FormulaValue();
          x = v.IsNull() ? 0 : v.AsFloat();
          break;
        }
        // RunStart counts days, with the time of day as the fraction: 2.75 gives 2 as the date and
        // 0.75 as the time. Both come from the same start moment, so fields printed late in a run
        // still agree.
        case cmDate: x = dev ? std::trunc(dev->RunStart()) : 0; break;
        case cmTime: x = dev ? dev->RunStart() - std::trunc(dev->RunStart()) : 0; break;
        case cmNow: x = dev ? dev->RunStart() : 0; break;
        case cmNumberOfPages: x = dev ? dev->NumberOfPages() : 0; break;
        case cmPageNumber: x = dev ? dev->PageNumber() : 0; break;
        default:
          // A collective sum in slave position takes its total from the crosstab's current column
          // and stores it in Value, replacing what was summed there. On a skipped page the next
          // line still answers with OldValue.
          if (CalcMode() == cmSum && PosMode == pmSlave && GetIsCollective() && dev)
            const_cast<TReportNumField*>(this)->Value =
                GetCrosstabTotal(dev->CurrentCrosstabColumn());
          // With a running sum of 100 and a row of 20, Value is 120 and OldValue 100. If that row
          // moves to the next page, the page being closed shows 100.
          x = RowPageSkipped() ? OldValue : Value;
          break;
      }
      break;
    }
    case srMirror: {
      auto* primary =
          dynamic_cast<TReportField*>(const_cast<TReportNumField*>(this)->FindPrimaryField());
      x = 0;
      if (primary) {
        // Clears the primary's kept formula result, so the mirror shows what the formula gives now
        // and not at its last evaluation. The value arrives rounded by the primary and is then
        // rounded by this field's own DecimalPlaces.
        primary->ResetEvaluated();
        x = primary->GetAsFloat();
      }
      break;
    }
    default: break;
  }
  // Asked several times a row of most fields, which round nothing.
  return DecimalPlaces == kNoRounding ? x : Rounded(x);
}

std::int32_t TReportNumField::GetAsInteger() const {
  const long double x = std::nearbyint(GetAsFloat());
  // Written as a negated range test so that NaN, for which both comparisons are false, raises too
  // instead of reaching the cast.
  if (!(x >= INT32_MIN && x <= INT32_MAX)) RaiseError(Msg::RangeError, Name());
  return std::int32_t(x);
}

std::string TReportNumField::GetAsString() const {
  if (SourceKind() == srData) {
    const TValue* v = DataFieldValue();
    // The row value's own text, not rounded to DecimalPlaces; a null gives an empty text, where
    // GetAsFloat gives 0.
    return v && !v->IsNull() ? v->Format(Formats()) : std::string();
  }
  // Saving writes a constant back as it was given, without a trip through the number that could
  // change its digits.
  if (Saving() && SourceKind() == srConst) return GivenText();
  return FloatToStrGeneral(GetAsFloat(), Formats());
}

std::string TReportNumField::GetAsFormatted() const {
  long double x = 0;
  if (SourceKind() == srData) {
    // One look at the row: a number value has a text, without writing it.
    const TValue* v = DataFieldValue();
    // A missing or null value prints blank; going on to GetAsFloat would print it as 0.
    if (!v || v->IsNull()) return {};
    // A whole number as it is, without a format: the general text of an
    // integer of 32 bits is its decimal digits (at most 10 of the 15).
    if (const std::int32_t* i = v->IntegerPtr();
        i && DecimalPlaces == kNoRounding && Format().empty())
      return std::to_string(*i);
    const bool number = v->Type() == dtInteger || v->Type() == dtFloat;
    // A value of another type, such as a text, prints blank when its text is empty, instead of as
    // the number it converts to.
    if (!number && v->Format(Formats()).empty()) return {};
    x = Rounded(v->AsFloat());
  } else {
    if (GetAsString().empty()) return {};
    x = GetAsFloat();
  }
  return FormatNumber(x);
}

std::string TReportNumField::FormatNumber(long double x) const {
  try {
    // No format: the general text FormatNum gives then, without its look at the format.
    if (Format().empty()) return FloatToStrGeneral(x, Formats());
    return FormatNum(Block().Document().RealFormat(Format()), x, Formats());
  } catch (const std::exception&) {
    // A format that raises does not stop the print: the number appears unformatted in braces, 12.5
    // as {12.5} when the decimal separator is a point.
    return "{" + FloatToStrGeneral(x, Formats()) + "}";
  }
}

void TReportNumField::SetAsString(const std::string& text) {
  TReportValueField::SetAsString(text);
  // For data, calculated and mirrored fields Value is left alone, since it may hold a running
  // result. A text that is no number sets 0 without raising.
  if (SourceKind() == srConst || SourceKind() == srProg)
    Value = TryNewStrToFloat(text, Formats()).value_or(0);
}

bool TReportNumField::FindDynamicFormatColor(TColor& color) const {
  if (Format().empty()) return false;  // most fields: asked at every row
  TFieldDevice* dev = FieldDevice();
  if (!dev || !dev->Printing()) return false;
  const std::string format = Block().Document().RealFormat(Format());
  if (!MayHoldFormatColor(format)) return false;
  long double x = 0;
  // Reading the value can raise, for example on a bad crosstab total. The colour is then chosen as
  // for 0, so the lookup itself does not end the print.
  try {
    x = GetAsFloat();
  } catch (const std::exception&) {
    x = 0;
  }
  return FindFormatColor(format, x, color);
}

void TReportNumField::SaveOldValue(bool printed) {
  // Read once, so that both kept values agree even when a group key formula evaluates at every
  // call. On a skipped page a running field reads back OldValue here, so saving again does not let
  // the held-back row in.
  const long double x = GetAsFloat();
  OldValue = x;
  if (printed) LastPrintedValue = x;
}

long double TReportNumField::Operand() const { return BaseField ? BaseField->GetAsFloat() : 0; }

void TReportNumField::Calculate() {
  TReportField::Calculate();
  switch (CalcMode()) {
    case cmAverage: {
      // Keeps the mean itself, not a sum: with a mean of 10 after two rows, an operand of 16 gives
      // (16 + 2 * 10) / 3 = 12. On the first row n is 1, so the previous Value drops out.
      const long double n = ++rowCount_;
      Value = (Operand() + (n - 1) * Value) / n;
      break;
    }
    case cmMax:
    case cmMin: {
      const long double x = Operand();
      const bool better = CalcMode() == cmMax ? x > Value : x < Value;
      // The count stands first in the condition so that it advances on every row. The first row is
      // taken whatever Value holds: a maximum over -5 and -3 starts at -5 and ends at -3, not at
      // the 0 left by ResetValue.
      if (rowCount_++ == 0 || better) Value = x;
      break;
    }
    case cmSum:
    case cmSumOfPage: Value += Operand(); break;
    case cmCount: Value += 1; break;
    case cmAutoInc: {
      // The formula is read in two ways: as a plain boolean word, or, when it opens with a
      // parenthesis, as an expression evaluated for each row. An empty formula, or a text that is
      // neither, means no restart.
      bool restart = TryQyStrToBool(Formula).value_or(false);
      if (!Formula.empty() && Formula.front() == '(')
        if (TFieldDevice* dev = FieldDevice())
          restart = dev->EvaluateFormula(*this, Formula).AsBoolean();
      Value = restart ? 0 : Value + 1;
      break;
    }
    case cmPrecalcAverage:
    case cmPrecalcMax:
    case cmPrecalcMin:
    case cmPrecalcSum:
    case cmPrecalcCount:
      if (TFieldDevice* dev = FieldDevice()) {
        const TValue v = dev->PrecalcValue(*this);
        // The precalculated result is final, so OldValue gets it too, replacing what the base
        // Calculate saved; a skipped page then shows the same figure. Null becomes 0.
        Value = OldValue = v.IsNull() ? 0 : v.AsFloat();
      }
      break;
    default: break;
  }
}

void TReportNumField::ResetValue() {
  switch (CalcMode()) {
    case cmAverage:
    case cmMax: Value = 0, rowCount_ = 0; break;
    // The high start matters for a group without rows, where Value stays at 1e60; otherwise the
    // zero row count lets the first operand replace it.
    case cmMin: Value = 1e60L, rowCount_ = 0; break;
    case cmSum:
    case cmCount: Value = 0; break;
    // The row moved to the new page starts the new page's sum.
    case cmSumOfPage: Value = RowPageSkipped() ? Operand() : 0; break;
    // Calculate adds 1, so the first row after a reset is numbered 0, the same as after a restart
    // by formula.
    case cmAutoInc: Value = -1; break;
    default: break;
  }
}

bool TReportNumField::ReadStatement(TScript& script) {
  if (!nocase::Equal(script.ParamName, "DecimalPlaces"))
    return TReportValueField::ReadStatement(script);
  const std::int32_t places = script.SegmentAsInteger(0);
  // Checked before the narrowing to 8 bits, where 200 would turn into -56.
  if (places < -128 || places > 127) RaiseError(Msg::RangeError, "DecimalPlaces");
  DecimalPlaces = std::int8_t(places);
  return true;
}

void TReportNumField::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                        bool saveWidth, bool saveHeight) const {
  TReportValueField::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (DecimalPlaces != kNoRounding) script.WriteInteger("DecimalPlaces", DecimalPlaces);
}

// ----- Dates ----------------------------------------------------------------------------

TDateTime TReportDateTimeField::GetAsDateTime() const {
  // A formula's date is taken as a date directly, without the number conversion and the
  // DecimalPlaces rounding that the other sources pass through in GetAsFloat.
  if (SourceKind() == srCalc && CalcMode() == cmFormula) {
    const TValue v = FormulaValue();
    return v.IsNull() ? 0 : v.AsDateTime();
  }
  return double(GetAsFloat());
}

std::string TReportDateTimeField::GetAsFormatted() const {
  const TDateTime d = GetAsDateTime();
  // Zero stands for no date. Null data and null formulas both arrive here as 0, so they print
  // blank.
  if (d == 0) return {};
  if (Format().empty()) return FormatDateTime(Formats().ShortDateFormat, d, Formats());
  return FormatEnhancedDate(Block().Document().RealFormat(Format()), d, Formats());
}

std::string TReportDateTimeField::GetAsString() const {
  if (SourceKind() == srData) return TReportNumField::GetAsString();
  if (Saving() && SourceKind() == srConst) return GivenText();
  // Dates that do not come from data use the internal format even while printing, the same one
  // SetAsString parses with, so a text read here can be set again under other user settings.
  return NewDateTimeToStr(GetAsDateTime(), InternalFormat());
}

void TReportDateTimeField::SetAsString(const std::string& text) {
  TReportValueField::SetAsString(text);
  if (SourceKind() == srConst || SourceKind() == srProg)
    Value = TryNewStrToDateTime(text, InternalFormat()).value_or(0);
}

// ----- Booleans --------------------------------------------------------------------------

bool TReportBooleanField::GetAsBoolean() const {
  switch (SourceKind()) {
    case srData: {
      const TValue* v = DataFieldValue();
      return v && !v->IsNull() && v->AsBoolean();
    }
    case srCalc: {
      // A boolean has no running calculation; a calculated field in a mode other than cmFormula is
      // treated as an internal error.
      if (CalcMode() != cmFormula)
        RaiseError(Msg::InternalError, "TReportBooleanField.GetAsBoolean");
      const TValue v = FormulaValue();
      return !v.IsNull() && v.AsBoolean();
    }
    case srMirror: {
      auto* primary = dynamic_cast<TReportBooleanField*>(
          const_cast<TReportBooleanField*>(this)->FindPrimaryField());
      // The cast also gives null when the primary is of another kind, so a mirror of a number or
      // text field reads as false.
      if (!primary) return false;
      primary->ResetEvaluated();
      return primary->GetAsBoolean();
    }
    default: return Value;
  }
}

std::string TReportBooleanField::GetAsFormatted() const {
  // Without format a yes/no field shows the language's "Oui;Non".
  TFieldDevice* dev = FieldDevice();
  std::string format = Block().Document().RealFormat(Format());
  if (format.empty()) format = dev ? dev->LanguageText(Msg::YesNoWords) : std::string();
  return FormatBool(format, GetAsBoolean(), Formats());
}

std::string TReportBooleanField::GetAsString() const {
  if (SourceKind() == srData) {
    const TValue* v = DataFieldValue();
    return v && !v->IsNull() ? v->Format(Formats()) : std::string();
  }
  if (Saving() && SourceKind() == srConst) return GivenText();
  return GetAsFormatted();
}

void TReportBooleanField::SetAsString(const std::string& text) {
  TReportValueField::SetAsString(text);
  // Upper case first, so that "yes" and "YES" are treated alike. Unrecognised text sets false
  // without raising.
  if (SourceKind() == srConst || SourceKind() == srProg)
    Value = TryStrToBool(AsciiUpperCase(text), Formats()).value_or(false);
}

void TReportBooleanField::SaveOldValue(bool printed) {
  const bool b = GetAsBoolean();
  OldValue = b;
  if (printed) LastPrintedValue = b;
}

// ----- Texts -------------------------------------------------------------------------------

TReportStringField::TReportStringField(const std::string& name, TReportBlock& block,
                                       TSourceKind kind)
    : TReportField(name, block, kind), values_(&block.Document().Host().Languages()) {}

std::string TReportStringField::SourceText() const {
  switch (SourceKind()) {
    // A constant with language values shows the one values_ returns; Value serves when there are
    // none.
    case srConst: return values_.IsNull() ? Value : values_.GetValue();
    case srCalc:
      if (CalcMode() == cmFormula) {
        TFieldDevice* dev = FieldDevice();
        const bool groupKey = GroupLevel != 0 && GroupLevel != 255;
        // The same rule as FormulaValue, but the result is kept as text in Value. Without a device
        // the last Value is returned unchanged.
        if (dev && (groupKey || !Evaluated)) {
          auto& self = const_cast<TReportStringField&>(*this);
          self.Value = dev->EvaluateFormula(self, Formula).AsText();
          self.Evaluated = true;
        }
        return Value;
      }
      if (CalcMode() == cmTitle) return Block().Document().GetTitle();
      {
        const TReportBlock* detail = Host().MainDetailBlock();
        return detail && detail->PrintStatus == psPageSkipped ? oldValue_ : Value;
      }
    case srProg: return Value;
    case srMirror: {
      auto* primary = const_cast<TReportStringField*>(this)->FindPrimaryField();
      if (!primary) return {};
      primary->ResetEvaluated();
      return primary->GetAsString();
    }
    default: return {};
  }
}

std::string TReportStringField::GetAsString() const {
  if (SourceKind() != srData) return SourceText();
  TFieldDevice* dev = FieldDevice();
  const TValue* v = dev ? dev->DataValue(*this) : nullptr;
  return v && !v->IsNull() ? v->AsText() : std::string();
}

// Lets a caller read the text without a copy when the value lies in this field's own cache. A
// nullptr does not mean an empty text: the caller has to fall back on GetAsString. The pointer
// refers to the cached value, so it must not be kept once the cache changes.
const std::string* TReportStringField::KeptDataText() const {
  if (SourceKind() != srData) return nullptr;
  TFieldDevice* dev = FieldDevice();
  const TValue* v = dev ? dev->DataValue(*this) : nullptr;
  // A null value, or one another reader holds, is copied by GetAsString.
  return v == &DataCache().Value ? v->TextPtr() : nullptr;
}

void TReportStringField::SetAsString(const std::string& text) {
  if (SourceKind() == srConst || SourceKind() == srProg) Value = text;
}

// While lastIsOld_ is set, one string, oldValue_, serves as both the old and the last printed
// text. Call this before writing a new old value alone, or the last printed text changes with it.
// The swap moves the text without copying and leaves a stale string in oldValue_, which both
// callers overwrite at once.
void TReportStringField::SeparateLastPrinted() {
  if (!lastIsOld_) return;
  lastPrinted_.swap(oldValue_);
  lastIsOld_ = false;
}

void TReportStringField::SetOldValue(const std::string& text) {
  std::string kept = text;  // the text may be one of the two kept
  SeparateLastPrinted();
  oldValue_ = std::move(kept);
}

void TReportStringField::SetLastPrintedValue(const std::string& text) {
  lastPrinted_ = text;
  // The last printed text now has its own string; with the flag still set, oldValue_ would be
  // taken for it.
  lastIsOld_ = false;
}

void TReportStringField::SaveOldValue(bool printed) {
  // Printed: the text this print read (into the kept string's storage), kept
  // once for both. Else the current value, which may be the old one itself
  // (a calculated field on a page skipped): read before the old one moves.
  if (printed) {
    // No separation is needed here, because this print replaces both texts. Setting the flag makes
    // the single string count for both.
    oldValue_ = PrintValue();
    lastIsOld_ = true;
  } else {
    std::string now = GetAsString();
    SeparateLastPrinted();
    oldValue_ = std::move(now);
  }
}

void TReportStringField::Calculate() {
  TReportField::Calculate();
  if (CalcMode() == cmConcat) {
    const std::string x = BaseField ? BaseField->GetAsString() : std::string();
    // Rows "A" and "B" give "A|B". An empty result so far is simply replaced, so empty rows at the
    // start leave no bar, while an empty row after "A" gives "A|".
    Value = Value.empty() ? x : Value + "|" + x;
  } else if (CalcMode() == cmPrecalcConcat) {
    if (TFieldDevice* dev = FieldDevice()) Value = dev->PrecalcValue(*this).AsText();
  }
}

void TReportStringField::ResetValue() {
  if (CalcMode() == cmConcat) Value.clear();
}

std::string TReportBlobField::GetAsString() const {
  // Blob data has no text form here and gives an empty string; the other sources answer as in a
  // text field.
  return SourceKind() == srData || SourceKind() == srNone ? std::string() : SourceText();
}

}  // namespace qy
