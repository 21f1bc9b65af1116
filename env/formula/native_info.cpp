// Built-in functions: parameters, the report and the environment, and
// finance.
#include "env/environment.h"
#include "env/formula/native_call.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings.h"

namespace qy {

namespace {

// One line per parameter: description, separator, value, with booleans in
// the user language's yes/no words.
std::string ParamValuesOf(TNativeCall& c) {
  TFormulaReport& report = c.Report();
  std::vector<std::string> names;
  // The count comes from the segment of this call, since the descriptor holds only -1 for a
  // variable number.
  const int n = c.R().ArgCount;
  for (int k = 1; k <= n; ++k) names.push_back(c.Short(k));
  // Without arguments the names come from the report's own list.
  if (n <= 0)
    for (TDataObject* param : report.Params(false)) names.push_back(param->Name());
  // A copy, so that the yes/no words set below do not change the formula's own settings.
  TFormatSettings words = c.F.FormatSettings();
  const std::string yesNo = LangStr(Msg::YesNoWords);
  // When the language has no such words, the boolean format already in place stays.
  if (!yesNo.empty()) words.DefaultFormats[dtBoolean] = yesNo;
  const std::string separator = LangSeparator(report.ReportLanguage());
  std::vector<std::string> lines;
  // Each name goes through the usual parameter search, so a name unknown everywhere raises an
  // error unless the report is in live view.
  for (const auto& name : names)
    lines.push_back(c.F.ParamDescription(name) + separator + c.F.ParamAsString(name, &words));
  return ConcatList(lines, "\r\n");
}

void FieldByNameOf(TNativeCall& c) {
  TDataType type = dtUnknown;
  std::string realName;
  TDataObject* obj = c.F.FindField(c.Short(1), type, realName);
  if (!obj) c.Fail(Msg::BadFormulaSymbol, "FieldByName");
  TSegment& r = c.R();
  // The field decides the result type at run time, whatever the function's signature says.
  r.Type = type;
  switch (type) {
    case dtString: return c.Text(c.F.DataObjectAsString(*obj));
    case dtInteger:
    case dtFloat:
    case dtDateTime: return c.Number(c.F.DataObjectAsFloat(*obj));
    case dtBoolean: return c.Boolean(c.F.DataObjectAsBoolean(*obj));
    // A field of any other type gives an empty value but keeps the type set above.
    default: r.Value = TValue();
  }
}

std::string UserLanguageOf() {
  return Process().Env ? Process().Env->GetUserLanguage() : std::string();
}

}  // namespace

void ComputeInfoFunction(TNativeCall& c) {
  switch (c.Fn.ID) {
    // Report() is called only for its check: without a report the call fails before the parameter
    // is looked up. The parameter functions below do the same.
    case fnBoolParam: c.Report(); return c.Boolean(c.F.ParamAsBoolean(c.Short(1)));
    case fnNumParam:
    // Dates are handled as numbers, so both functions share one path.
    case fnDateParam: c.Report(); return c.Number(c.F.ParamAsFloat(c.Short(1)));
    case fnStrParam: c.Report(); return c.Text(c.F.ParamAsString(c.Short(1)));
    case fnParamDescription: c.Report(); return c.Text(c.F.ParamDescription(c.Short(1)));
    case fnParamValues: return c.Text(ParamValuesOf(c));
    case fnFieldByName: return FieldByNameOf(c);
    case fnUserLanguage: return c.Text(UserLanguageOf());
    case fnReportLanguage: return c.Text(c.Report().ReportLanguage());
    case fnTitle: return c.Text(c.Document().Title());
    case fnConfigValue: {
      const std::string location = c.Short(1), key = c.Short(2);
      return c.Text(CustomConfigAsString(location, key, c.Short(3)));
    }
    case fnDataRowIndex: {
      const auto index = c.Report().DataRowIndex();
      // Tests whether there is an index at all; a row index of 0 is still a valid result.
      if (!index) c.Fail();
      return c.Number(*index);
    }
    case fnDatabaseName: return c.Text(c.Report().DatabaseName());
    case fnUserInfo: return c.Text({});
    case fnLumideskPath: return c.Text(WithoutEndSlash(Process().qyLumideskPath));
    default: c.Fail();
  }
}

void ComputeFinanceFunction(TNativeCall& c) {
  switch (c.Fn.ID) {
    case fnAmountInWords: {
      const long double value = c.Num(1);
      const std::string currency = c.Short(2), cents = c.Short(3);
      // The range check must precede the cast to 8 bits, which would turn 256 into 0.
      const auto decimals = static_cast<std::uint8_t>(c.InRange(c.Round(4), 0, 255));
      return c.Text(LangAmountInWords(currency, cents, decimals, value));
    }
    case fnFutureValue:
    case fnPresentValue: {
      // Both functions take the same arguments in the same order: value, start date, end date,
      // rate.
      const long double value = c.Num(1), rate = c.Num(4);
      const double start = static_cast<double>(c.Num(2)), end = static_cast<double>(c.Num(3));
      // The result passes through Number, so one that is not finite makes the call fail.
      return c.Number(c.Fn.ID == fnFutureValue ? FutureValue(value, start, end, rate)
                                               : PresentValue(value, start, end, rate));
    }
    default: c.Fail();
  }
}

}  // namespace qy
