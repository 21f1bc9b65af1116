// The formula editor's rules without widgets: the check LED that follows
// every keystroke, the texts the keypad, the function list and the
// parameter list insert (argument placeholders as runs of their own), the
// editor text as the formula takes it, the text the editor starts from and
// what Cancel restores, and the value Evaluate shows. Evaluation here is
// always a dry run: functions with side effects are never executed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TCustomFormula;
class TFunction;

namespace design {

// 0 off (empty text), 1 red (no analysis or evaluation), 2 yellow (a result
// of another type), 3 green.
enum TLedState : std::uint8_t { ledOff, ledRed, ledYellow, ledGreen };
inline bool LedBlinks(TLedState s) { return s == ledRed || s == ledYellow; }
inline bool OkEnabled(TLedState s) { return !LedBlinks(s); }

struct TFormulaCheck {
  TLedState Led = ledOff;
  TDataType ResultType = dtUnknown;  // of the last successful analysis
};
// The formula takes the text and is checked against the type expected
// (dtUnknown: any); nothing it calls acts outside the formula.
TFormulaCheck CheckFormula(TCustomFormula& formula, const std::string& text, TDataType expected);

// The editor's lines joined, every line break removed.
std::string JoinEditorLines(std::string_view text);

// A keypad button's insertion: the text and where the caret goes from the
// insertion's end (negative: back).
struct TInsertion {
  std::string Text;
  int CaretOffset = 0;
  bool operator==(const TInsertion&) const = default;
};
std::optional<TInsertion> KeypadInsertion(std::string_view caption);

// A function inserted from the list: its runs (the placeholders are the
// argument names) and the caret's place after the insertion, counted in
// characters from its start (just after "(").
struct TRun {
  std::string Text;
  bool Placeholder = false;
  bool operator==(const TRun&) const = default;
};
struct TFunctionInsertion {
  std::vector<TRun> Runs;
  int Caret = 0;
};
TFunctionInsertion FunctionInsertion(const TFunction& function);

// A parameter: ":name", or StrParam("name") for one without a data type.
std::string ParameterInsertion(const std::string& name, TDataType type);

// What the editor shows at opening and what Cancel gives back.
struct TEditStart {
  std::string EditorText, CancelText;
  bool Constant = false;
};
// A constant text is shown quoted (expected text) or as TRUE/FALSE
// (expected Boolean, which Cancel then restores too).
TEditStart StartEditing(TCustomFormula& formula, TDataType expected);
void CancelEditing(TCustomFormula& formula, const TEditStart& start);

// The value Evaluate shows for the text (raises the formula's and the type
// errors; message 2302 when `placeholdersLeft`).
std::string EvaluateForDisplay(TCustomFormula& formula, const std::string& text, TDataType expected,
                               bool placeholdersLeft);

}  // namespace design
}  // namespace qy
