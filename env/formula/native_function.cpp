/*
 * Describes the built-in functions from one table and runs their calls. The identifier is the
 * index into that table, which gives the constructor the name, category and signature, while
 * descriptions are looked up at each request. Compute wraps the call in a TNativeCall and hands it
 * to the computation of its category. Failures thrown there, many of them by the TNativeCall
 * helpers defined at the end, are caught and stored as an error in the result segment.
 */
#include "env/formula/native_function.h"

#include <cmath>

#include "env/formula/native_call.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// For example, "1222" for Round means category 1, result type 2 and two arguments of type 2.
struct TNativeEntry {
  const char* name;
  const char* code;  // category digit, result digit, one digit per argument
};

// Entries must stand in the order of TNativeFunctionID, since NameOf and CodeOf index by
// identifier. An entry out of place gives its neighbours the wrong names and signatures.
constexpr TNativeEntry kNativeTable[kNativeFunctionCount] = {
    {"Abs", "122"},
    {"BeginOfMonth", "333"},
    {"BeginOfQuarter", "333"},
    {"BoolParam", "540"},
    {"Date", "33"},
    {"DateParam", "530"},
    {"DateTimeToStr", "203"},
    {"Day", "313"},
    {"DayOfWeek", "313"},
    {"DayOfYear", "313"},
    {"Div", "1122"},
    {"EndOfMonth", "333"},
    {"EndOfQuarter", "333"},
    {"Exp", "122"},
    {"False", "44"},
    {"Hour", "313"},
    {"If", "47477"},
    {"Length", "210"},
    {"MakeDate", "33222"},
    {"MakeTime", "33222"},
    {"Max", "4222"},
    {"Min", "4222"},
    {"Minute", "313"},
    {"Mod", "1122"},
    {"Month", "313"},
    {"Now", "33"},
    {"NumParam", "520"},
    {"NumToStr", "202"},
    {"Pos", "2100"},
    {"Quarter", "313"},
    {"Round", "1222"},
    {"Second", "313"},
    {"Sign", "112"},
    {"Sqrt", "122"},
    {"StrParam", "500"},
    {"StrToDateTime", "230"},
    {"StrToNum", "220"},
    {"SubStr", "20022"},
    {"Time", "33"},
    {"True", "44"},
    {"Uppercase", "200"},
    {"Year", "313"},
    {"EuroToFranc", "922"},
    {"AmountInWords", "702001"},
    {"FrancToEuro", "922"},
    {"FutureValue", "722332"},
    {"IsNull", "447"},
    {"Left", "2001"},
    {"Log", "122"},
    {"Log10", "122"},
    {"Lowercase", "200"},
    {"Power", "1222"},
    // Four arguments, as FutureValue: value, start date, end date, rate.
    {"PresentValue", "722332"},
    {"Repeat", "2001"},
    {"Replace", "20000"},
    {"Right", "2001"},
    {"RoundInf", "1221"},
    {"RoundSup", "1221"},
    {"WeekOfYear", "313"},
    {"MakeDate_YWD", "33111"},
    {"BeginOfWeek", "333"},
    {"EndOfWeek", "333"},
    {"UserLanguage", "50"},
    {"DateToPeriod", "3130"},
    {"PeriodToDate", "3310"},
    {"Case", "4777"},
    {"FieldByName", "570"},
    {"CRLF", "20"},
    {"Char", "201"},
    {"ReportLanguage", "50"},
    {"Title", "50"},
    {"Format", "2070"},
    {"GlossaryTerm", "200"},
    {"Trim", "200"},
    {"ConfigValue", "50000"},
    {"ParamDescription", "500"},
    {"ParamValues", "50"},
    {"DataRowIndex", "51"},
    {"DatabaseName", "50"},
    {"UserInfo", "501"},
    {"LumideskPath", "50"},
    {"ReadTextFile", "200"},
};

// Text 700 + ID: the description, then optionally ";" and the argument names.
std::string NativeFunctionText(TNativeFunctionID id) {
  return LangStr(static_cast<std::uint16_t>(kFirstFunctionText + id));
}

}  // namespace

const char* TNativeFunction::NameOf(TNativeFunctionID id) { return kNativeTable[id].name; }
const char* TNativeFunction::CodeOf(TNativeFunctionID id) { return kNativeTable[id].code; }

TNativeFunction::TNativeFunction(TNativeFunctionID id) : ID(id) {
  Name = NameOf(id);
  const std::string_view code = CodeOf(id);
  Category = static_cast<std::uint8_t>(code[0] - '0');
  // Name must already be set, because SetSignature derives UpperName from it. The category digit
  // is skipped, as it is not part of a signature.
  SetSignature(code.substr(1));
  // Has to follow SetSignature, which would leave a count of 2 for Case ("4777") and 0 for
  // ParamValues ("50").
  if (id == fnCase || id == fnParamValues) ArgCount = -1;
}

std::string TNativeFunction::Description() const {
  const std::string text = NativeFunctionText(ID);
  // Without a semicolon, find returns npos and the whole text is the description.
  return text.substr(0, text.find(';'));
}

std::string TNativeFunction::ArgNames() const {
  const std::string text = NativeFunctionText(ID);
  const auto semicolon = text.find(';');
  return semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1);
}

void TNativeFunction::Compute(TCustomFormula& formula, int pos) const {
  TNativeCall call(formula, pos, *this);
  try {
    switch (Category) {
      case fcMath:
      // The hidden category has no computation of its own; its currency conversions are handled
      // with the mathematical functions.
      case fcHidden: ComputeMathFunction(call); break;
      case fcText: ComputeTextFunction(call); break;
      case fcTime: ComputeDateFunction(call); break;
      case fcLogic: ComputeLogicFunction(call); break;
      case fcInfo: ComputeInfoFunction(call); break;
      case fcFinance: ComputeFinanceFunction(call); break;
      default: call.Fail();
    }
  } catch (const TFunctionFailure& failure) {
    TSegment& r = formula.GetSegments(pos);
    // A failed call still leaves a number in its result segment, with the error attached to it.
    r.SetAsFloat(1);
    // Only failures marked Numbered, such as the one from CheckTextSize, take this path to keep
    // their own number.
    if (failure.Numbered) r.SetOwnError(failure.Number, failure.Detail);
    else r.SetError(failure.Number, failure.Detail);
  } catch (const ECorvalenError& e) {
    TSegment& r = formula.GetSegments(pos);
    r.SetAsFloat(1);
    const bool segmentError = dynamic_cast<const ESegmentError*>(&e) != nullptr;
    // In edit mode only segment errors are recorded; other errors leave the plain value 1. Outside
    // edit mode both kinds are recorded, with the original message as detail.
    if (!formula.EditMode || segmentError)
      r.SetError(Msg::BadFormulaFunctionCall, "\r\n" + MakeMsg(e.Number(), e.Detail(), ".", false));
  } catch (const std::exception&) {
    TSegment& r = formula.GetSegments(pos);
    r.SetAsFloat(1);
    // A general exception has no number or detail to pass on, so the function's name is reported
    // instead.
    r.SetError(Msg::BadFormulaFunctionCall, Name);
  }
}

// ----- TNativeCall -----

std::string TNativeCall::Short(int k) { return utf8::Left(Str(k), 255); }

std::int64_t TNativeCall::Trunc(int k) {
  const long double x = Num(k);
  // The limit lies just below 2^63 (about 9.22e18), so the cast cannot overflow. The negated test
  // also makes NaN fail.
  if (!(std::fabs(x) < 9.2e18L)) Fail();
  return static_cast<std::int64_t>(x);
}

std::int64_t TNativeCall::Round(int k) {
  const long double x = Num(k);
  if (!(std::fabs(x) < 9.2e18L)) Fail();
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  return static_cast<std::int64_t>(std::nearbyint(x));
}

std::int64_t TNativeCall::InRange(std::int64_t x, std::int64_t low, std::int64_t high) {
  if (x < low || x > high) Fail();
  return x;
}

void TNativeCall::CheckTextSize(std::uint64_t bytes) {
  if (bytes > Process().qyMaxFormulaTextBytes)
    throw TFunctionFailure{Msg::FormulaTextTooLong, Fn.Name, true};
}

void TNativeCall::Number(long double x) {
  // An infinite or NaN result, from an overflow for instance, becomes a failure here and never
  // reaches the segment.
  if (!std::isfinite(x)) Fail();
  R().SetAsFloat(x);
}

TFormulaReport& TNativeCall::Report() {
  if (!F.Report) Fail();
  return *F.Report;
}

const TFormulaDocument& TNativeCall::Document() {
  // Goes through Report(), so a missing report fails before the document is asked for.
  const TFormulaDocument* document = Report().Document();
  if (!document) Fail();
  return *document;
}

}  // namespace qy
