/*
 * Turns one piece of formula text into an operand, operator or function, and gives its value
 * during evaluation. Analyse settles what the piece is and fills the Analysed members; Init copies
 * them to the working members, so one analysis serves many evaluations. The readers use Value when
 * it is set and otherwise ask the formula to read DataObject, which is why a field can give a new
 * value at each row. Failures are either raised at once through Formula or kept in ErrorText with
 * a neutral value, and CheckType can hand a kept error to another segment.
 */
#include "env/formula/segment.h"

#include "env/formula/custom_formula.h"
#include "env/formula/function_list.h"
#include "lib/conversions.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// Indexed by TOperator: the entries must keep the enum's order, as must kOperatorPriorities. Both
// minus operators share the text "-".
constexpr const char* kOperatorTexts[kOperatorCount] = {
    "",  ",",  ";",  "(", ")",  "&", "+",   "-",   "-",  "*", "/",
    "=", "<>", ">=", ">", "<=", "<", "NOT", "AND", "OR", "",
};

bool IsNumericType(TDataType t) { return t == dtInteger || t == dtFloat || t == dtDateTime; }

}  // namespace

const char* OperatorText(TOperator op) { return kOperatorTexts[op]; }

TSegment::TSegment(TCustomFormula& formula, std::string text, TOperator op, std::int32_t position,
                   std::size_t offset)
    : Formula(formula),
      Text(std::move(text)),
      AnalysedOp(op),
      Op(op),
      Position(position),
      Offset(offset) {}

void TSegment::RegisterSyntax(TSyntaxKind kind, const std::string& text) {
  if (!Formula.WantSyntaxColors) return;
  // The length is that of the text as typed, which may differ from that of the replacement `text`.
  Formula.SyntaxColors.push_back(
      {Position, static_cast<std::int32_t>(utf8::Length(Text)), kind, text});
}

void TSegment::Analyse() {
  const std::string upper = AsciiUpperCase(Text);
  // Only a piece not already marked as an operator can be one of the word operators. They are
  // tested before any name, so a field called "And" is not found here.
  if (AnalysedOp == opNone) {
    if (upper == "NOT") AnalysedOp = opNot;
    else if (upper == "AND") AnalysedOp = opAnd;
    else if (upper == "OR") AnalysedOp = opOr;
  }
  if (AnalysedOp != opNone) {
    if (AnalysedOp != opLeftPar && AnalysedOp != opRightPar)
      RegisterSyntax(sxOperator, OperatorText(AnalysedOp));
    return;
  }
  std::string realName;
  // The order of the lookups decides between equal names: a field hides a function, and only what
  // matches nothing is tried as a constant.
  if ((DataObject = Formula.FindField(Text, AnalysedType, realName))) {
    RegisterSyntax(sxField, realName);
    return;
  }
  if (AnalyseParameter()) return;
  const std::string name =
      upper == "JUMPSUBTITLE" ? "INTERACTIVELINKSUBTITLE" : LocaleUpperCase(Text);
  if ((Function = Formula.FunctionList->Find(name))) {
    AnalysedOp = opFunction;
    AnalysedType = Function->ResultType;
    RegisterSyntax(sxFunction, Function->Name);
    return;
  }
  AnalyseConstant();
}

bool TSegment::AnalyseParameter() {
  if (Text.empty() || Text[0] != ':') return false;
  const std::string name = utf8::Left(std::string_view(Text).substr(1), 255);
  // The first list that knows the name wins: local, then common, then global. Only the global
  // lookup is given OwnedObject, through which the segment can own the object.
  TDataObject* param = Formula.FindLocalParam(name, AnalysedType);
  if (!param) param = Formula.FindCommonParam(name, AnalysedType);
  if (!param) param = Formula.FindGlobalParam(name, AnalysedType, OwnedObject);
  if (!param) return false;
  DataObject = param;
  RegisterSyntax(sxParameter, ":" + param->Name());
  return true;
}

void TSegment::AnalyseConstant() {
  if (!Text.empty() && Text[0] == '"') {
    // The length test is needed because a lone quote is both the first and the last character.
    if (Text.size() < 2 || Text.back() != '"')
      Formula.RaiseSegmentError(Msg::UnterminatedTextConstant, this);
    std::string literal = Text.substr(1, Text.size() - 2);
    RegisterSyntax(sxConstant, {});
    // A quoted text that reads as a date becomes a date. Text keeps the typed form, so CheckType
    // can turn it back where a string is expected.
    if (const auto date = TryQyStrToDateTime(literal)) {
      AnalysedValue = TValue::Float(*date);
      AnalysedType = dtDateTime;
    } else {
      AnalysedValue = TValue::Text(std::move(literal));
      AnalysedType = dtString;
    }
    return;
  }
  const auto number = TryQyStrToFloat(Text);
  if (!number) {
    // Recorded before the error is raised, so the faulty piece still has its colouring record.
    RegisterSyntax(sxNone, {});
    Formula.RaiseSegmentError(Msg::BadFormulaSymbol, this);
  }
  AnalysedValue = TValue::Float(static_cast<double>(*number));
  AnalysedType = dtFloat;
  RegisterSyntax(sxConstant, {});
}

void TSegment::CheckType(TDataType expected, TSegment* target) {
  if (Type != dtImage && expected == dtUnknown) return;
  // A segment that already carries an error skips the type test, so the first failure is not
  // masked by a mismatch.
  if (!ErrorText.empty()) {
    if (target) {
      target->ErrorText = ErrorText;
      target->ErrorNumber = ErrorNumber;
      target->ErrorDetail = ErrorDetail;
    }
    return;
  }
  bool fits = true;
  switch (expected) {
    case dtString:
      // Only a quoted constant converts; a date from a field stays a date and is refused as a
      // string.
      if (Type == dtDateTime) TryConvertDateToString();
      fits = Type == dtString;
      break;
    case dtInteger:
    case dtFloat:
    case dtDateTime: fits = IsNumericType(Type); break;
    case dtBoolean: fits = Type == dtBoolean; break;
    default: break;
  }
  if (!fits) Formula.RaiseSegmentError(Msg::FormulaTypeMismatch, this);
}

void TSegment::TryConvertDateToString() {
  if (Type != dtDateTime || Text.size() < 2 || Text.front() != '"' || Text.back() != '"') return;
  Type = dtString;
  Value = TValue::Text(Text.substr(1, Text.size() - 2));
}

long double TSegment::GetAsFloat() {
  // Value comes before DataObject, so a computed result wins over the source. With neither, as
  // after a function that left a null value, reading is a syntax error.
  if (!Value.IsNull()) {
    if (const std::string* text = Value.TextPtr())
      return NewStrToFloat(*text, Formula.FormatSettings());
    return Value.AsFloat();
  }
  if (DataObject) return Formula.DataObjectAsFloat(*DataObject);
  Formula.RaiseSegmentError(Msg::FormulaSyntaxError, this);
}

std::string TSegment::GetAsString() {
  if (!Value.IsNull()) {
    if (const std::string* text = Value.TextPtr()) return *text;
    if (Value.Type() == dtBoolean) return BoolToStr(Value.AsBoolean(), Formula.FormatSettings());
    return FloatToStrGeneral(Value.AsFloat(), Formula.FormatSettings(), 15);
  }
  if (DataObject) return Formula.DataObjectAsString(*DataObject);
  Formula.RaiseSegmentError(Msg::FormulaSyntaxError, this);
}

bool TSegment::GetAsBoolean() {
  if (!Value.IsNull()) {
    if (const std::string* text = Value.TextPtr())
      return StrToBool(*text, Formula.FormatSettings());
    return Value.AsBoolean();
  }
  if (DataObject) return Formula.DataObjectAsBoolean(*DataObject);
  Formula.RaiseSegmentError(Msg::FormulaSyntaxError, this);
}

bool TSegment::IsNull() {
  if (!Value.IsNull()) return false;
  if (DataObject) return Formula.DataObjectIsNull(*DataObject);
  Formula.RaiseSegmentError(Msg::FormulaSyntaxError, this);
}

void TSegment::SetError(std::int32_t number, const std::string& detail) {
  // The first message stays, but the value is reset on each call to the neutral one for Type, so
  // later steps can still read it.
  if (ErrorText.empty()) ErrorText = MakeMsg(number, detail, ".", Process().qyDisplayErrorIDs);
  switch (Type) {
    case dtString: Value = TValue::Text({}); break;
    case dtInteger:
    case dtFloat:
    case dtDateTime: Value = TValue::Float(0); break;
    case dtBoolean: Value = TValue::Boolean(false); break;
    default: break;
  }
}

void TSegment::SetOwnError(std::int32_t number, const std::string& detail) {
  // Tested before SetError, which fills ErrorText. After an earlier plain SetError, the number
  // stays 0 and that first error is the one reported.
  if (ErrorText.empty()) {
    ErrorNumber = number;
    ErrorDetail = detail;
  }
  SetError(number, detail);
}

std::string TSegment::NewText() const {
  if (!DataObject) return Text;
  const std::string name = Formula.DataObjectNewName(*DataObject);
  // The object's name has no colon, so it is put back for the formula to read as a parameter
  // again.
  return DataObject->IsParameter() ? ":" + name : name;
}

}  // namespace qy
