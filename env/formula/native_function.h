// The 82 functions built into the formula language. Each descriptor comes
// from the compiled-in name and code tables; its description and argument
// names are the language library's text 700 + its identifier, read in the
// language of the run that asks.
#pragma once

#include <cstdint>
#include <string>

#include "env/formula/function.h"

namespace qy {

enum TNativeFunctionID : std::uint8_t {
  fnAbs,
  fnBeginOfMonth,
  fnBeginOfQuarter,
  fnBoolParam,
  fnDate,
  fnDateParam,
  fnDateTimeToStr,
  fnDay,
  fnDayOfWeek,
  fnDayOfYear,
  fnDiv,
  fnEndOfMonth,
  fnEndOfQuarter,
  fnExp,
  fnFalse,
  fnHour,
  fnIf,
  fnLength,
  fnMakeDate,
  fnMakeTime,
  fnMax,
  fnMin,
  fnMinute,
  fnMod,
  fnMonth,
  fnNow,
  fnNumParam,
  fnNumToStr,
  fnPos,
  fnQuarter,
  fnRound,
  fnSecond,
  fnSign,
  fnSqrt,
  fnStrParam,
  fnStrToDateTime,
  fnStrToNum,
  fnSubStr,
  fnTime,
  fnTrue,
  fnUppercase,
  fnYear,
  fnEuroToFranc,
  fnAmountInWords,
  fnFrancToEuro,
  fnFutureValue,
  fnIsNull,
  fnLeft,
  fnLog,
  fnLog10,
  fnLowercase,
  fnPower,
  fnPresentValue,
  fnRepeat,
  fnReplace,
  fnRight,
  fnRoundInf,
  fnRoundSup,
  fnWeekOfYear,
  fnMakeDate_YWD,
  fnBeginOfWeek,
  fnEndOfWeek,
  fnUserLanguage,
  fnDateToPeriod,
  fnPeriodToDate,
  fnCase,
  fnFieldByName,
  fnCRLF,
  fnChar,
  fnReportLanguage,
  fnTitle,
  fnFormat,
  fnGlossaryTerm,
  fnTrim,
  fnConfigValue,
  fnParamDescription,
  fnParamValues,
  fnDataRowIndex,
  fnDatabaseName,
  fnUserInfo,
  fnLumideskPath,
  fnReadTextFile,
};
inline constexpr int kNativeFunctionCount = 82;
inline constexpr std::uint16_t kFirstFunctionText = 700;

class TNativeFunction : public TFunction {
 public:
  explicit TNativeFunction(TNativeFunctionID id);
  TNativeFunctionID ID;

  std::string Description() const override;
  std::string ArgNames() const override;
  std::int32_t HelpContext() const override { return kFirstFunctionText + ID; }
  void Compute(TCustomFormula& formula, int pos) const override;

  // The compiled-in name and code ("<category><result><arguments>").
  static const char* NameOf(TNativeFunctionID id);
  static const char* CodeOf(TNativeFunctionID id);
};

}  // namespace qy
