// Function descriptors: what a formula may call, with its result and argument
// types, argument names, description and category. Descriptors are built
// once and never change: every formula of every run shares them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/datatypes.h"

namespace qy {

class TCustomFormula;

inline constexpr int kMaxFunctionArgs = 10;

// The group in which the formula editor lists a function (text 2320 + it).
enum TFunctionCategory : std::uint8_t {
  fcAll = 0,
  fcMath = 1,
  fcText = 2,
  fcTime = 3,
  fcLogic = 4,
  fcInfo = 5,
  fcExternal = 6,
  fcFinance = 7,
  fcAction = 8,
  fcHidden = 9,  // found in formulas, never listed
};

class TFunction {
 public:
  virtual ~TFunction() = default;
  TFunction(const TFunction&) = delete;
  TFunction& operator=(const TFunction&) = delete;

  TDataType ResultType = dtUnknown;  // dtUnknown: the arguments decide
  std::int32_t ArgCount = 0;         // -1: a variable number
  std::array<TDataType, kMaxFunctionArgs> ArgTypes{};
  std::string UpperName;
  std::uint8_t Category = fcAll;
  std::string Name;

  // Argument names separated by commas, and a one-line description; both
  // may be empty.
  virtual std::string ArgNames() const { return argNames_; }
  virtual std::string Description() const { return {}; }
  std::string GetDescription() const;
  std::string Identifier(bool descriptive) const { return descriptive ? GetDescription() : Name; }
  virtual std::int32_t HelpContext() const { return 0; }
  // Acts outside the formula (writes, asks, sends, runs SQL): a dry run
  // (TCustomFormula::DryRun) leaves it out.
  virtual bool HasSideEffects() const { return Category == fcAction; }

  // Evaluates the call whose function segment is at `pos` in the formula's
  // working list; its arguments follow it, reduced and type-checked.
  virtual void Compute(TCustomFormula& formula, int pos) const = 0;

 protected:
  TFunction() = default;
  // Reads the signature "<result digit><argument digits>[;<argument names>]"
  // once Name is set: 1065 with the signature when a type is not a digit of
  // a data type or there are more than ten arguments.
  void SetSignature(std::string_view signature);

 private:
  std::string argNames_;
};

}  // namespace qy
