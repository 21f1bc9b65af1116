// One call of a built-in function being computed: its result segment R, its
// arguments, and the failures that become R's deferred error. Internal to
// the built-in functions.
#pragma once

#include <cstdint>
#include <string>

#include "env/formula/custom_formula.h"
#include "env/formula/native_function.h"

namespace qy {

// An explicit check of a function that failed: R becomes 1 and carries the
// error `Number` with `Detail`.
struct TFunctionFailure {
  std::int32_t Number;
  std::string Detail;
  bool Numbered = false;  // the formula's error keeps this number
};

class TNativeCall {
 public:
  TNativeCall(TCustomFormula& formula, int pos, const TNativeFunction& function)
      : F(formula), Pos(pos), Fn(function) {}

  TCustomFormula& F;
  const int Pos;
  const TNativeFunction& Fn;

  TSegment& R() { return F.GetSegments(Pos); }
  TSegment& A(int k) { return F.GetSegments(Pos + k); }
  long double Num(int k) { return A(k).GetAsFloat(); }
  std::string Str(int k) { return A(k).GetAsString(); }
  // The text cut to 255 characters (names, formats).
  std::string Short(int k);
  bool Bool(int k) { return A(k).GetAsBoolean(); }
  // Toward zero, and to the nearest (halves to even), as 64-bit integers.
  std::int64_t Trunc(int k);
  std::int64_t Round(int k);
  // `x` within [low, high], else a computation failure.
  std::int64_t InRange(std::int64_t x, std::int64_t low, std::int64_t high);
  std::int32_t Int32(std::int64_t x) {
    return static_cast<std::int32_t>(InRange(x, INT32_MIN, INT32_MAX));
  }

  // The result: a finite number, a text or a boolean.
  void Number(long double x);
  void Text(std::string s) { R().SetAsString(std::move(s)); }
  void Boolean(bool b) { R().SetAsBoolean(b); }
  // Argument k becomes the result.
  void Choose(int k) { F.ChooseArgument(Pos, k); }

  // 1061 with the function's name, or another number and detail.
  [[noreturn]] void Fail() { throw TFunctionFailure{Msg::BadFormulaFunctionCall, Fn.Name}; }
  [[noreturn]] void Fail(std::int32_t number, std::string detail) {
    throw TFunctionFailure{number, std::move(detail)};
  }
  // A text result of `bytes` bytes: 1066 with the function's name, and that
  // number for the formula's error, when it would pass the process's limit.
  void CheckTextSize(std::uint64_t bytes);
  // The report component and its document, or a failure without them.
  TFormulaReport& Report();
  const TFormulaDocument& Document();
  bool WeekStartsOnMonday() const { return F.FormatSettings().WeekStartsOnMonday; }
};

// The computations by category; each knows the identifiers of its own.
void ComputeMathFunction(TNativeCall& call);
void ComputeTextFunction(TNativeCall& call);
void ComputeDateFunction(TNativeCall& call);
void ComputeLogicFunction(TNativeCall& call);
void ComputeInfoFunction(TNativeCall& call);
void ComputeFinanceFunction(TNativeCall& call);

}  // namespace qy
