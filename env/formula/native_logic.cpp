// Built-in functions: logic, choices between arguments and the value test.
#include "env/formula/native_call.h"

namespace qy {

namespace {

// Whether the tested value equals a case value, compared by the tested
// value's type (another type compares as text).
bool CaseMatches(TSegment& x, TSegment& value) {
  switch (x.Type) {
    case dtInteger:
    case dtFloat:
    case dtDateTime: return x.GetAsFloat() == value.GetAsFloat();
    case dtBoolean: return x.GetAsBoolean() == value.GetAsBoolean();
    default: return x.GetAsString() == value.GetAsString();
  }
}

void ComputeCaseOf(TNativeCall& c) {
  const int n = c.R().ArgCount;
  try {
    for (int q = 1; q <= (n - 1) / 2; ++q)
      if (CaseMatches(c.A(1), c.A(2 * q))) return c.Choose(2 * q + 1);
  } catch (const std::exception&) {
    c.R().SetError(Msg::BadFormulaFunctionCall, "Case");
  }
  if (n % 2 == 0) return c.Choose(n);
  const std::string tested = c.A(1).GetAsString();
  c.R().SetAsFloat(1);
  c.R().SetError(Msg::UnexpectedCaseValue, tested);
}

bool IsNullOf(TNativeCall& c) {
  TSegment& x = c.A(1);
  if (x.DataObject && x.Value.IsNull() && c.F.DataObjectIsNull(*x.DataObject)) return true;
  return x.GetAsString().empty();
}

}  // namespace

void ComputeLogicFunction(TNativeCall& c) {
  switch (c.Fn.ID) {
    case fnTrue: return c.Boolean(true);
    case fnFalse: return c.Boolean(false);
    case fnIf: return c.Choose(c.Bool(1) ? 2 : 3);
    case fnMax: {
      const long double a = c.Num(1), b = c.Num(2);
      return c.Choose(a >= b ? 1 : 2);
    }
    case fnMin: {
      const long double a = c.Num(1), b = c.Num(2);
      return c.Choose(a <= b ? 1 : 2);
    }
    case fnIsNull: return c.Boolean(IsNullOf(c));
    case fnCase: return ComputeCaseOf(c);
    default: c.Fail();
  }
}

}  // namespace qy
