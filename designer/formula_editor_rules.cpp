/*
 * Turns what is typed or clicked in a formula editor into text for a TCustomFormula, and reads
 * back a check state or a value to show. StartEditing records the starting texts and switches the
 * formula to edit mode; CheckFormula and EvaluateForDisplay then set its text and evaluate it with
 * DryRun on; CancelEditing puts back what StartEditing recorded. The insertion functions change no
 * formula: they return text and a caret place for the caller to apply.
 */
#include "designer/formula_editor_rules.h"

#include <algorithm>
#include <array>

#include "env/formula/custom_formula.h"
#include "env/formula/function.h"
#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy::design {

namespace {

// Runs `run` on the formula in a dry run, the flag given back after.
template <class F>
auto Dry(TCustomFormula& formula, F&& run) {
  // The destructor gives the flag back also when `run` throws, which CheckFormula needs because it
  // catches the error outside Dry. The old value is kept rather than assumed false, so a formula
  // already in a dry run stays in it.
  struct TRestore {
    TCustomFormula& f;
    bool was;
    ~TRestore() { f.DryRun = was; }
  } restore{formula, formula.DryRun};
  formula.DryRun = true;
  return run();
}

// Counts the bytes that do not continue a character (continuation bytes are 10xxxxxx), so "é", two
// bytes long, counts as 1.
int Utf8Length(std::string_view text) {
  return int(std::count_if(text.begin(), text.end(),
                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TFormulaCheck CheckFormula(TCustomFormula& formula, const std::string& text, TDataType expected) {
  formula.SetText(text);
  // The formula has already taken the empty text here, so clearing the editor clears the formula
  // too.
  if (text.empty()) return {ledOff, dtUnknown};
  // Red is the starting state, so a failed evaluation returns it unchanged, with the type unknown.
  TFormulaCheck check{ledRed, dtUnknown};
  try {
    Dry(formula, [&] { formula.Evaluate(); });
  } catch (const std::exception&) {
    return check;
  }
  check.ResultType = formula.GetSegmentCount() > 0 ? formula.GetSegments(0).Type : dtUnknown;
  formula.DisableCircRef();
  try {
    // A type mismatch arrives as an exception and gives yellow; ResultType keeps the type found
    // above.
    if (expected != dtUnknown) formula.CheckType(expected);
    check.Led = ledGreen;
  } catch (const std::exception&) {
    check.Led = ledYellow;
  }
  return check;
}

std::string JoinEditorLines(std::string_view text) {
  std::string joined;
  // Nothing replaces a break: "1 +\r\n2" becomes "1 +2", and "A\nB" becomes "AB".
  for (char c : text)
    if (c != '\r' && c != '\n') joined += c;
  return joined;
}

std::optional<TInsertion> KeypadInsertion(std::string_view caption) {
  static constexpr std::array<std::string_view, 21> kPlain = {
      "0", "1", "2", "3", "4", "5",  "6", "7", "8",  "9", "00",
      ".", "+", "-", "/", "=", "<>", "<", ">", "<=", ">="};
  if (std::find(kPlain.begin(), kPlain.end(), caption) != kPlain.end())
    return TInsertion{std::string(caption), 0};
  if (caption == "x") return TInsertion{"*", 0};
  if (caption == "&") return TInsertion{"&", 0};
  if (caption == "AND" || caption == "OR" || caption == "NOT")
    return TInsertion{" " + std::string(caption) + " ", 0};
  // Four characters less 2 puts the caret at 2, between the two spaces.
  if (caption == "(  )") return TInsertion{"(  )", -2};
  // Nine characters less 5 puts the caret at 4, just before the first comma, where the condition
  // goes.
  if (caption == "IF") return TInsertion{"IF( , , )", -5};
  return std::nullopt;
}

TFunctionInsertion FunctionInsertion(const TFunction& function) {
  TFunctionInsertion insertion;
  const std::string identifier = function.Identifier(false);
  if (function.ArgCount <= 0) {
    insertion.Runs.push_back({identifier, false});
    insertion.Caret = Utf8Length(identifier);
    return insertion;
  }
  insertion.Runs.push_back({identifier + "(", false});
  insertion.Caret = Utf8Length(identifier) + 1;
  const std::string names = function.ArgNames();
  if (!names.empty()) {
    std::size_t start = 0;
    // Names "a,b" give the runs "a", ", ", "b". A start above 0 means a name came before, so the
    // separator goes in first; the last name runs to the end of the string.
    for (std::size_t end;; start = end + 1) {
      end = names.find(',', start);
      if (start > 0) insertion.Runs.push_back({", ", false});
      insertion.Runs.push_back({names.substr(start, end - start), true});
      if (end == std::string::npos) break;
    }
  } else {
    // Without names only the separators are written: ArgCount 3 gives two of them, ArgCount 1
    // none.
    std::string commas;
    for (int i = 1; i < function.ArgCount; ++i) commas += ", ";
    if (!commas.empty()) insertion.Runs.push_back({commas, false});
  }
  insertion.Runs.push_back({")", false});
  return insertion;
}

std::string ParameterInsertion(const std::string& name, TDataType type) {
  if (type == dtUnknown) return "StrParam(\"" + name + "\")";
  return ":" + name;
}

TEditStart StartEditing(TCustomFormula& formula, TDataType expected) {
  TEditStart start{formula.Text, formula.Text, formula.Constant};
  if (formula.Constant && !formula.Text.empty()) {
    // Only the editor text gets quotes; CancelText stays bare because CancelEditing hands it
    // straight to SetText.
    if (expected == dtString) {
      start.EditorText = "\"" + formula.Text + "\"";
    } else if (expected == dtBoolean) {
      bool value = false;
      try {
        // A constant that cannot be read as a Boolean counts as false, so the editor opens with
        // FALSE instead of failing.
        value = formula.AsBoolean();
      } catch (const std::exception&) {
      }
      start.EditorText = start.CancelText = value ? "TRUE" : "FALSE";
    }
  }
  formula.EditMode = true;
  return start;
}

void CancelEditing(TCustomFormula& formula, const TEditStart& start) {
  formula.SetText(start.CancelText);
  // Set after SetText, so the recorded flag stands whatever SetText does to it.
  formula.Constant = start.Constant;
  formula.EditMode = false;
}

std::string EvaluateForDisplay(TCustomFormula& formula, const std::string& text, TDataType expected,
                               bool placeholdersLeft) {
  // Raised before SetText, so the formula keeps its former text.
  if (placeholdersLeft) RaiseError(Msg::ArgumentNamesLeft, "");
  formula.SetText(text);
  return Dry(formula, [&]() -> std::string {
    const TFormatSettings& fs = formula.Settings ? *formula.Settings : InternalFormat();
    std::string shown = text;
    switch (expected) {
      case dtString: shown = formula.AsString(); break;
      case dtInteger:
      case dtFloat: shown = FloatToStrGeneral(formula.AsFloat(), fs, 15); break;
      case dtDateTime: shown = NewDateTimeToStr(formula.AsDateTime(), fs); break;
      case dtBoolean: shown = formula.AsBoolean() ? "TRUE" : "FALSE"; break;
      // For the other types the evaluation serves to raise errors; the text itself is shown as
      // typed.
      default: formula.Evaluate(); break;
    }
    formula.DisableCircRef();
    return shown;
  });
}

}  // namespace qy::design
