// One analysed piece of a formula's text (an operand, an operator, a
// parenthesis or a function name), its operator table and the syntax
// colouring records the analysis leaves for the formula editor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "env/formula/data_object.h"
#include "lib/datatypes.h"
#include "lib/messages.h"
#include "lib/value.h"

namespace qy {

class TCustomFormula;
class TFunction;

enum TOperator : std::uint8_t {
  opNone,
  opComma,
  opSemicolon,
  opLeftPar,
  opRightPar,
  opConc,
  opPlus,
  opMinus,
  opUnaryMinus,
  opMult,
  opDiv,
  opEqual,
  opDiff,
  opGreaterEqual,
  opGreater,
  opSmallerEqual,
  opSmaller,
  opNot,
  opAnd,
  opOr,
  opFunction,
};
inline constexpr int kOperatorCount = 21;

// The operator's text ("" for opNone and opFunction).
const char* OperatorText(TOperator op);
// A higher priority is applied first. Division binds tighter than
// multiplication, AND and OR share a priority, NOT shares one with "+", "-"
// and "&": formulas written so far rely on it.
inline constexpr int kOperatorPriorities[kOperatorCount] = {0, 0, 1, 0, 0, 3, 3, 3, 6, 4, 5,
                                                            1, 1, 1, 1, 1, 1, 3, 2, 2, 7};
inline int OperatorPriority(TOperator op) { return kOperatorPriorities[op]; }

enum TSyntaxKind : std::uint8_t {
  sxFunction,
  sxField,
  sxParameter,
  sxConstant,
  sxOperator,
  sxParLevel1,
  sxParLevel2,
  sxNone,
};

// One colouring record: character start and length in the formula text, and
// the text the editor writes there (names as the system spells them), empty
// when the characters stay as typed.
struct TSyntaxColor {
  std::int32_t Start = 0;
  std::int32_t Length = 0;
  TSyntaxKind Kind = sxNone;
  std::string Text;
};

// A syntax or type error found in a formula (detail: the faulty segment).
class ESegmentError : public ECorvalenError {
 public:
  using ECorvalenError::ECorvalenError;
};

class TSegment {
 public:
  TSegment(TCustomFormula& formula, std::string text, TOperator op, std::int32_t position,
           std::size_t offset);

  TDataObject* DataObject = nullptr;  // not owned, unless OwnedObject holds it
  std::unique_ptr<TDataObject> OwnedObject;
  TDataType AnalysedType = dtUnknown;
  TDataType Type = dtUnknown;
  std::string ErrorText;  // a deferred error; empty when none
  // A deferred error raised with its own number at the end of the
  // evaluation (0: raised as number 0 with ErrorText), and its detail.
  std::int32_t ErrorNumber = 0;
  std::string ErrorDetail;
  TCustomFormula& Formula;
  const TFunction* Function = nullptr;
  std::string Text;  // as written, quotes included
  TOperator AnalysedOp = opNone;
  TOperator Op = opNone;
  std::int32_t ArgCount = 0;
  std::int32_t Position = 0;  // in characters, from 0
  std::size_t Offset = 0;     // in bytes of the formula text
  // The current value and the constant the analysis found; null: read from
  // DataObject when needed.
  TValue Value;
  TValue AnalysedValue;

  void Analyse();
  // Back to the analysed state before an evaluation.
  void Init() {
    Type = AnalysedType;
    Op = AnalysedOp;
    Value = AnalysedValue;
    ErrorText.clear();
    ErrorNumber = 0;
    ErrorDetail.clear();
  }
  // Checks the segment against an expected type; a deferred error it carries
  // goes to `target` instead.
  void CheckType(TDataType expected, TSegment* target);
  long double GetAsFloat();
  std::string GetAsString();
  bool GetAsBoolean();
  bool IsNull();
  void SetAsFloat(long double x) { Value = TValue::Float(static_cast<double>(x)); }
  void SetAsString(std::string s) { Value = TValue::Text(std::move(s)); }
  void SetAsBoolean(bool b) { Value = TValue::Boolean(b); }
  // Records a deferred error (the first one stays) and resets the value.
  void SetError(std::int32_t number, const std::string& detail);
  // The same, but the evaluation ends with this number and detail, not 0:
  // for the functions whose failure is their own error.
  void SetOwnError(std::int32_t number, const std::string& detail);
  void TryConvertDateToString();
  std::string NewText() const;
  int Priority() const { return OperatorPriority(Op); }
  void RegisterSyntax(TSyntaxKind kind, const std::string& text);

 private:
  bool AnalyseParameter();
  void AnalyseConstant();
};

}  // namespace qy
