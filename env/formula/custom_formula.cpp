/*
 * Evaluates formulas written as text. Analyse cuts the text into Segments, which own the operands
 * and operators; EvaluateWorkList then puts pointers to them into WorkList and shrinks that list
 * group by group until one segment holds the result. The typed readers convert a constant's text
 * directly; otherwise they run Evaluate, check the result type and read that segment. A successful
 * Evaluate leaves Evaluating set, so its caller must end with DisableCircRef once the result is
 * read. Segments stay for later evaluations until a Reset, which an error defers while an
 * evaluation is under way.
 */
#include "env/formula/custom_formula.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "env/formula/environment_functions.h"
#include "env/formula/function_list.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/utf8.h"

namespace qy {

namespace {

bool IsNumericKind(TDataType t) { return t == dtInteger || t == dtFloat || t == dtDateTime; }
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The formula keeps a bare pointer to the list current at its creation. It may outlive a change of
// libraries, which is why the environment holds replaced lists in RetiredFunctionLists.
TCustomFormula::TCustomFormula() : FunctionList(&EnvironmentFunctions()) {}

TCustomFormula::~TCustomFormula() = default;

const TFormatSettings& TCustomFormula::FormatSettings() const {
  static const TFormatSettings french = TFormatSettings::French();
  return Settings ? *Settings : french;
}

void TCustomFormula::SetText(const std::string& s) {
  Text = s;
  Constant = false;
  Reset();
}

// A script in parentheses is a formula and loses its first and last character: "(A+1)" is stored
// as "A+1", and a lone "(" as empty text. Any other script is a constant whose text is its value.
void TCustomFormula::SetScript(const std::string& s) {
  if (!s.empty() && s[0] == '(') {
    SetText(s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string());
    return;
  }
  Text = s;
  Constant = true;
  Reset();
}

void TCustomFormula::Reset() {
  // The work list points into Segments, so it goes before the segments it refers to.
  WorkList.clear();
  Segments.clear();
  resetPending_ = false;
}

// Ends an evaluation: the formula may be evaluated again, and a reset that RaiseSegmentError had
// to put off is carried out now.
void TCustomFormula::DisableCircRef() {
  Evaluating = false;
  if (resetPending_) Reset();
}

// Returns the name unchanged or raises an error. Without a website root every name passes; with
// one, the file must lie below that folder.
std::string TCustomFormula::ReadableFile(const std::string& name) const {
  const std::string& root = Process().qyWebsiteRootPath;
  if (root.empty()) return name;
  namespace fs = std::filesystem;
  // Two error codes, because a successful second call would clear the error of the first.
  std::error_code ec, rootEc;
  const fs::path file = fs::weakly_canonical(name, ec), folder = fs::weakly_canonical(root, rootEc);
  // A ".." anywhere in the name as given is refused, even when the resolved path would still end
  // inside the folder.
  const fs::path given(name);
  const bool climbs =
      std::any_of(given.begin(), given.end(), [](const fs::path& part) { return part == ".."; });
  // The paths are compared by whole components: with the root "/srv/www", "/srv/www/a.txt" matches
  // but "/srv/www2/a.txt" does not. The folder must be used up and the file must have a component
  // left, so the root itself is refused too.
  const auto [f, r] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (ec || rootEc || climbs || folder.empty() || f != folder.end() || r == file.end())
    RaiseError(Msg::FileOutsideAllowedFolders, name);
  return name;
}

// Records which characters of the text to mark, the whole text when no segment is given, and
// throws. Position and text are copied out first, since Reset destroys the segment.
[[noreturn]] void TCustomFormula::RaiseSegmentError(std::int32_t number, const TSegment* segment) {
  std::string detail;
  if (segment) {
    ErrorStart = segment->Position;
    ErrorLength = static_cast<std::int32_t>(utf8::Length(segment->Text));
    detail = segment->Text;
  } else {
    ErrorStart = 0;
    ErrorLength = static_cast<std::int32_t>(utf8::Length(Text));
  }
  // An evaluation under way still holds the segments: they go when it ends.
  if (Evaluating) resetPending_ = true;
  else Reset();
  throw ESegmentError(number, detail);
}

void TCustomFormula::RaiseSegmentIndexError(int i) {
  RaiseSegmentError(i < 0 ? Msg::FormulaSyntaxError : Msg::IncompleteExpression, LastSegment0());
}

// ----- Scanning -----

void TCustomFormula::EmitToken(std::size_t& start, std::size_t end, std::int32_t position) {
  // npos means that no operand is pending, so callers may end an operand at each space or operator
  // without testing for one.
  if (start == std::string::npos) return;
  // A segment gets both its character position, used to mark errors, and its byte offset, which
  // UpdateText needs to replace names in the text.
  Segments.push_back(
      std::make_unique<TSegment>(*this, Text.substr(start, end - start), opNone, position, start));
  start = std::string::npos;
  Segments.back()->Analyse();
}

void TCustomFormula::RegisterParenthesis(const TSegment& segment, int depth) {
  if (!WantSyntaxColors) return;
  SyntaxColors.push_back({segment.Position, 1, depth % 2 == 0 ? sxParLevel1 : sxParLevel2, {}});
}

// Appends an operator and keeps the parenthesis depth. The opening one is coloured after the depth
// rises and the closing one before it falls, so a pair shares its colour: "((1))" registers depths
// 1, 2, 2, 1.
void TCustomFormula::AddOperator(TOperator op, std::size_t offset, std::int32_t position,
                                 int& depth) {
  const std::size_t length = std::char_traits<char>::length(OperatorText(op));
  Segments.push_back(
      std::make_unique<TSegment>(*this, Text.substr(offset, length), op, position, offset));
  TSegment& segment = *Segments.back();
  if (op == opLeftPar) {
    if (++depth > kMaxDepth) RaiseSegmentError(Msg::FormulaTooDeep, &segment);
    RegisterParenthesis(segment, depth);
  } else if (op == opRightPar) {
    RegisterParenthesis(segment, depth);
    // A closing parenthesis without an opening one, as in "1)", takes the depth to -1 and is
    // refused here; Analyse finds those left open.
    if (--depth < 0) RaiseSegmentError(Msg::FormulaSyntaxError, LastSegment0());
  }
  segment.Analyse();
}

void TCustomFormula::Analyse() {
  ClearSyntaxColors();
  Segments.clear();
  std::size_t pending = std::string::npos;  // byte where the pending operand starts
  std::int32_t pendingPosition = 0, position = 0;
  int depth = 0;
  bool quoted = false;
  char previous = '\0';
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    // Positions count characters, not bytes: the continuation bytes of UTF-8 add nothing. In "é+x"
    // the x is at position 2 but at byte 3.
    if (!IsContinuationByte(c) && i > 0) ++position;
    if (c == '"') {
      quoted = !quoted;
      // An opening quote may not touch a pending operand, as in ab"c". The next quote closes the
      // literal and there is no escape: "a""b" gives two literals. The quotes stay part of the
      // segment's text.
      if (quoted) {
        if (pending != std::string::npos)
          RaiseSegmentError(Msg::FormulaSyntaxError, LastSegment0());
        pending = i;
        pendingPosition = position;
      } else {
        EmitToken(pending, i + 1, pendingPosition);
      }
    } else if (quoted) {
      // part of the literal
    } else if (c == ' ') {
      if (i > 0 && previous != ' ') EmitToken(pending, i, pendingPosition);
    } else {
      // The first operator in enum order whose text matches wins, so an operator that begins with
      // the text of another must come before it in the enum.
      TOperator match = opNone;
      for (int op = opComma; op <= opSmaller; ++op) {
        const std::string_view text = OperatorText(static_cast<TOperator>(op));
        if (Text.compare(i, text.size(), text) == 0) {
          match = static_cast<TOperator>(op);
          break;
        }
      }
      // A minus is a sign when no operand precedes it: at the start, after a comma or after an
      // opening parenthesis. In "A-1" the pending A makes it a subtraction.
      if (match == opMinus && pending == std::string::npos &&
          (Segments.empty() || Segments.back()->AnalysedOp == opComma ||
           Segments.back()->AnalysedOp == opLeftPar))
        match = opUnaryMinus;
      if (match != opNone) {
        EmitToken(pending, i, pendingPosition);
        AddOperator(match, i, position, depth);
        const std::size_t length = std::char_traits<char>::length(OperatorText(match));
        // The loop adds the last step itself, so the index and the position advance by one less
        // than the operator's length.
        i += length - 1;
        position += static_cast<std::int32_t>(length) - 1;
      } else if (pending == std::string::npos) {
        pending = i;
        pendingPosition = position;
      }
    }
    previous = Text[i];
  }
  // The last operand has no space or operator after it to end it.
  EmitToken(pending, Text.size(), pendingPosition);
  if (depth != 0) RaiseSegmentError(Msg::FormulaSyntaxError, LastSegment0());
  // A lone segment that is neither a data object nor a function makes the formula a constant,
  // which later reads take from Text without evaluating. A quoted literal therefore loses its
  // quotes in Text here.
  if (Segments.size() == 1) {
    const TSegment& only = *Segments.front();
    Constant = !only.DataObject && !only.Function;
    if (!Text.empty() && Text[0] == '"')
      Text = Text.size() >= 2 ? Text.substr(1, Text.size() - 2) : "";
  }
}

// ----- Evaluation -----

void TCustomFormula::Evaluate() {
  if (Text.empty()) {
    Constant = true;
    return;
  }
  // The formula is being evaluated further up: it names itself.
  if (Evaluating) throw ESegmentError(Msg::CircularReference, {});
  // Set after the circularity test and outside the try: a nested call that finds the formula busy
  // throws without clearing the flag, which belongs to the outer evaluation.
  Evaluating = true;
  try {
    // The text is scanned on the first evaluation; later ones reuse the segments.
    if (Segments.empty()) Analyse();
    if (Segments.empty()) RaiseSegmentError(Msg::IncompleteExpression, nullptr);
    EvaluateWorkList();
  } catch (...) {
    DisableCircRef();
    throw;
  }
}

void TCustomFormula::EvaluateWorkList() {
  // The work list holds the segments up to the first closing parenthesis, or
  // all of them once none is left: the group reduced next ends just before
  // it. The segments after it join as the parentheses close, so that a
  // reduction never moves them: a round costs the size of its group, however
  // deep the parentheses nest. (A malformed group whose reduction reaches
  // past its parenthesis meets the end of the list: 1053.)
  WorkList.clear();
  // The previous evaluation wrote its results into these same segments and changed the Op of
  // functions, so they are initialised before being used again.
  for (auto& segment : Segments) segment->Init();
  std::size_t next = 0;  // the first segment not in the work list yet
  const auto takeNextGroup = [&] {
    while (next < Segments.size()) {
      TSegment* segment = Segments[next++].get();
      WorkList.push_back(segment);
      if (segment->Op == opRightPar) return;
    }
  };
  const auto closed = [&] { return !WorkList.empty() && WorkList.back()->Op == opRightPar; };
  takeNextGroup();
  // A single segment can still need work, such as a function without arguments; hence the test of
  // its priority.
  while (next < Segments.size() || WorkList.size() > 1 || WorkList.front()->Priority() > 0) {
    const std::uint64_t changes = changes_;
    // The group that ends before the first closing parenthesis, else the last.
    EvaluateGroup(GetSegmentCount() - (closed() ? 2 : 1));
    // The next segments join only when no closing parenthesis ends the list; otherwise the coming
    // round works on what stands before it.
    if (!closed()) takeNextGroup();
    if (WorkList.empty()) RaiseSegmentError(Msg::IncompleteExpression, nullptr);
    // A round that removed nothing and computed nothing would repeat forever.
    if (changes_ == changes) RaiseSegmentError(Msg::FormulaSyntaxError, nullptr);
  }
  // Some errors, such as a division by zero, are stored on a segment instead of thrown. One found
  // on the final segment is raised here, by number if it has one, else by its text.
  const TSegment& result = *WorkList.front();
  if (result.ErrorText.empty()) return;
  if (result.ErrorNumber != 0) throw ECorvalenError(result.ErrorNumber, result.ErrorDetail);
  throw ECorvalenError(0, result.ErrorText);
}

// Reduces the group whose last segment is at `end`, then strips its separators. For "(1+2)*3" the
// first list is "( 1 + 2 )" with end 3: the group starts at 1, the sum leaves "( 3 )", and
// removing both parentheses leaves "3", to which "* 3" is added for the next round.
void TCustomFormula::EvaluateGroup(int end) {
  bool inArgs = false;
  do {
    int start = 0;
    for (int k = end - 1; k >= 0; --k)
      if (k < GetSegmentCount() && (WorkList[k]->Op == opLeftPar || WorkList[k]->Op == opComma)) {
        start = k + 1;
        break;
      }
    // A comma before the group means that it is an argument, with more arguments to its left.
    // "F(1,2)" handles 2, then 1, and leaves "F 1 2" for the next round to compute as a call.
    inArgs = start > 0 && WorkList[start - 1]->Op == opComma;
    while (end > start || GetSegments(start).Priority() > 0) {
      // Picks the highest priority in the group. The strict comparison keeps the leftmost of
      // equals, so 7-2-1 is (7-2)-1 = 4.
      int pos = start, best = -1;
      for (int k = start; k <= std::max(end, start); ++k) {
        TSegment& s = GetSegments(k);
        if (s.Priority() > best) {
          best = s.Priority();
          pos = k;
          // Once commas and parentheses are gone, the arguments are the segments that follow the
          // function: in "F 1 2", end 2 and k 0 give 2. Functions with a fixed count use their own
          // instead.
          if (s.Op == opFunction) s.ArgCount = end - k;
        }
      }
      end -= ComputeOperation(pos);
    }
    if (end + 1 >= 0 && end + 1 < GetSegmentCount() &&
        (WorkList[end + 1]->Op == opComma || WorkList[end + 1]->Op == opRightPar))
      RemoveSegments(end + 1, 1);
    // Removing the opening parenthesis shifts the group's result one place left, and `end` follows
    // it.
    if (end > 0 && end - 1 < GetSegmentCount() && WorkList[end - 1]->Op == opLeftPar) {
      RemoveSegments(end - 1, 1);
      --end;
    }
    // Steps from the argument just reduced over the comma before it, to the last segment of the
    // previous argument.
    end -= 2;
  } while (inArgs);
}

// Erases pointers only; the segments live on in Segments, so references taken before the call stay
// valid. The counter shows EvaluateWorkList that the round made progress.
void TCustomFormula::RemoveSegments(int from, int count) {
  ++changes_;
  WorkList.erase(WorkList.begin() + from, WorkList.begin() + from + count);
}

// For a function whose result is one of its arguments: the k-th takes the function's place, and
// the function is removed with the other arguments. With k = 2, "F c a b" becomes "a c F b", and
// dropping the three after pos leaves a.
void TCustomFormula::ChooseArgument(int pos, int k) {
  GetSegments(pos + k);
  std::swap(WorkList[pos], WorkList[pos + k]);
}

// Computes the segment at `pos` and returns how many places the end of the group moves left.
// Operators store their result in the right operand and remove themselves and any left operand,
// hence 2 for binary and 1 for unary ones.
int TCustomFormula::ComputeOperation(int pos) {
  TSegment& s = GetSegments(pos);
  if (pos == 0 && s.Op != opUnaryMinus && s.Op != opNot && s.Op != opFunction)
    RaiseSegmentError(Msg::FormulaSyntaxError, &s);
  switch (s.Op) {
    // An operand with no operator to apply: the group's end moves but the list does not change. A
    // round made of such steps alone is stopped by the change count.
    case opNone: return 1;
    case opSemicolon: {
      TSegment &left = GetSegments(pos - 1), &right = GetSegments(pos + 1);
      left.CheckType(dtImage, &right);
      right.CheckType(dtImage, nullptr);
      RemoveSegments(pos - 1, 2);
      return 2;
    }
    case opPlus:
      // The left operand decides what a plus means: text joins as with opConc, anything else adds.
      if (GetSegments(pos - 1).Type != dtString) {
        ComputeNumeric(pos, true);
        return 2;
      }
      [[fallthrough]];
    case opConc: {
      TSegment &left = GetSegments(pos - 1), &right = GetSegments(pos + 1);
      left.CheckType(dtString, &right);
      right.CheckType(dtString, nullptr);
      std::string joined = left.GetAsString();
      const std::string tail = right.GetAsString();
      // Checked before joining, in 64 bits, so the oversized text is never built.
      if (std::uint64_t(joined.size()) + tail.size() > Process().qyMaxFormulaTextBytes)
        RaiseSegmentError(Msg::FormulaTextTooLong, &s);
      joined += tail;
      right.SetAsString(std::move(joined));
      right.Type = dtString;
      RemoveSegments(pos - 1, 2);
      return 2;
    }
    case opMinus:
    case opMult:
    case opDiv: ComputeNumeric(pos, true); return 2;
    case opUnaryMinus: ComputeNumeric(pos, false); return 1;
    case opEqual:
    case opDiff:
    case opGreaterEqual:
    case opGreater:
    case opSmallerEqual:
    case opSmaller: ComputeComparison(pos); return 2;
    case opNot:
    case opAnd:
    // `s` has left the work list by now but still exists in Segments, so its Op can be read.
    case opOr: ComputeLogical(pos); return s.Op == opNot ? 1 : 2;
    case opFunction: return ComputeFunction(pos);
    default: RaiseSegmentError(Msg::FormulaSyntaxError, &s);
  }
}

void TCustomFormula::ComputeNumeric(int pos, bool binary) {
  const TOperator op = GetSegments(pos).Op;
  TSegment& right = GetSegments(pos + 1);
  TSegment* left = binary ? &GetSegments(pos - 1) : nullptr;
  long double r = right.GetAsFloat(), l = 0;
  if (left) l = left->GetAsFloat();
  if (left) left->CheckType(dtFloat, &right);
  right.CheckType(dtFloat, nullptr);
  bool divisionByZero = false;
  long double result = 0;
  switch (op) {
    case opPlus: result = l + r; break;
    case opMinus: result = l - r; break;
    case opMult: result = l * r; break;
    case opDiv:
      divisionByZero = r == 0;
      // The placeholder 1 avoids the division; the error is set after the value and travels with
      // the segment.
      result = divisionByZero ? 1 : l / r;
      break;
    default: result = -r; break;
  }
  right.SetAsFloat(result);
  if (divisionByZero) right.SetError(Msg::DivisionByZero, {});
  // A date on the left keeps the result a date when the right segment is a float, as in a date
  // plus 1.5.
  if (left && left->Type == dtDateTime && right.Type == dtFloat) right.Type = dtDateTime;
  RemoveSegments(binary ? pos - 1 : pos, binary ? 2 : 1);
}

void TCustomFormula::ComputeComparison(int pos) {
  const TOperator op = GetSegments(pos).Op;
  TSegment &left = GetSegments(pos - 1), &right = GetSegments(pos + 1);
  int order = 0;
  TDataType kind = dtFloat;
  // The left operand's type chooses the comparison. Texts compare by bytes, so "10" comes before
  // "9"; false comes before true; everything else compares as numbers.
  if (left.Type == dtString) {
    kind = dtString;
    // A quoted date compared with a text is the text as written, not its day number.
    right.TryConvertDateToString();
    const std::string l = left.GetAsString(), r = right.GetAsString();
    order = l.compare(r);
  } else if (left.Type == dtBoolean) {
    kind = dtBoolean;
    const bool l = left.GetAsBoolean(), r = right.GetAsBoolean();
    order = static_cast<int>(l) - static_cast<int>(r);
  } else {
    const long double l = left.GetAsFloat(), r = right.GetAsFloat();
    order = l < r ? -1 : l > r ? 1 : 0;
  }
  left.CheckType(kind, &right);
  right.CheckType(kind, nullptr);
  bool result = false;
  switch (op) {
    case opEqual: result = order == 0; break;
    case opDiff: result = order != 0; break;
    case opGreaterEqual: result = order >= 0; break;
    case opGreater: result = order > 0; break;
    case opSmallerEqual: result = order <= 0; break;
    default: result = order < 0; break;
  }
  right.SetAsBoolean(result);
  right.Type = dtBoolean;
  RemoveSegments(pos - 1, 2);
}

void TCustomFormula::ComputeLogical(int pos) {
  const TOperator op = GetSegments(pos).Op;
  TSegment& right = GetSegments(pos + 1);
  bool result = false;
  if (op == opNot) {
    result = !right.GetAsBoolean();
    right.CheckType(dtBoolean, nullptr);
  } else {
    TSegment& left = GetSegments(pos - 1);
    const bool l = left.GetAsBoolean();
    // The right value is read only when the left one does not settle the result, but both types
    // are checked either way.
    if (op == opAnd) result = l && right.GetAsBoolean();
    else result = l || right.GetAsBoolean();
    left.CheckType(dtBoolean, &right);
    right.CheckType(dtBoolean, nullptr);
  }
  right.SetAsBoolean(result);
  right.Type = dtBoolean;
  RemoveSegments(op == opNot ? pos : pos - 1, op == opNot ? 1 : 2);
}

void TCustomFormula::CallCompute(TSegment& function, int pos) {
  // In a dry run a function with side effects is not called; it yields the zero of its result
  // type, or empty text when that type is unknown.
  if (DryRun && function.Function->HasSideEffects()) {
    const TDataType type = function.Function->ResultType;
    function.Value = type == dtUnknown ? TValue::Text("") : TValue::Zero(type);
    return;
  }
  try {
    function.Function->Compute(*this, pos);
  } catch (const ECorvalenError&) {
    throw;
  } catch (const std::exception&) {
    // Any other standard exception from a function becomes a formula error that marks the call.
    // Errors that already carry their own number pass through above.
    RaiseSegmentError(Msg::BadFunctionParameterValue, &function);
  }
}

int TCustomFormula::ComputeFunction(int pos) {
  TSegment& function = GetSegments(pos);
  const TFunction& f = *function.Function;
  if (f.UpperName == "CASE") return ComputeCase(pos);
  // With a fixed count, the arguments must already be reduced to plain operands and match the
  // declared types; a function with a variable count checks its own.
  if (f.ArgCount >= 0) {
    for (int j = 1; j <= f.ArgCount; ++j)
      if (GetSegments(pos + j).Op != opNone)
        RaiseSegmentError(Msg::BadFormulaFunctionCall, &function);
    for (int j = 1; j <= f.ArgCount; ++j)
      GetSegments(pos + j).CheckType(f.ArgTypes[j - 1], &function);
  }
  const int count = f.ArgCount >= 0 ? f.ArgCount : function.ArgCount;
  if (count < 0) RaiseSegmentError(Msg::BadFormulaFunctionCall, &function);
  // Called for its index check alone: RemoveSegments erases without testing that the last argument
  // exists.
  GetSegments(pos + count);
  CallCompute(function, pos);
  RemoveSegments(pos + 1, count);
  // Read from the list again, because Compute may have put an argument in this place through
  // ChooseArgument. With opNone the result counts as an operand from now on.
  WorkList[pos]->Op = opNone;
  ++changes_;
  return count;
}

int TCustomFormula::ComputeCase(int pos) {
  TSegment& function = GetSegments(pos);
  const int n = function.ArgCount;
  // Needs at least three arguments, all present in the list; the direct indexing below relies on
  // it.
  if (n < 3 || n >= GetSegmentCount() - pos)
    RaiseSegmentError(Msg::BadFormulaFunctionCall, &function);
  for (int j = 1; j <= n; ++j)
    if (WorkList[pos + j]->Op != opNone) RaiseSegmentError(Msg::BadFormulaFunctionCall, &function);
  const TDataType tested = WorkList[pos + 1]->Type, result = WorkList[pos + 3]->Type;
  // After the tested value, even places hold values to compare with it and odd places results; the
  // last argument is a result wherever it falls. With n = 6, places 2 and 4 take the type of place
  // 1, and 3, 5 and 6 that of place 3.
  for (int j = 2; j < n; ++j) WorkList[pos + j]->CheckType(j % 2 == 0 ? tested : result, &function);
  WorkList[pos + n]->CheckType(result, &function);
  CallCompute(function, pos);
  RemoveSegments(pos + 1, n);
  WorkList[pos]->Op = opNone;
  return n;
}

// ----- Results -----

void TCustomFormula::CheckType(TDataType type) {
  TSegment& first = GetSegments(0);
  switch (type) {
    case dtString:
      // A quoted text that was read as a date is turned back into text before the test.
      first.TryConvertDateToString();
      if (first.Type != dtString) RaiseSegmentError(Msg::TextFormulaExpected, nullptr);
      break;
    case dtDateTime:
      if (first.Type != dtDateTime) RaiseSegmentError(Msg::DateTimeFormulaExpected, nullptr);
      break;
    case dtBoolean:
      if (first.Type != dtBoolean) RaiseSegmentError(Msg::BooleanFormulaExpected, nullptr);
      break;
    case dtImage:
      if (first.Type != dtImage) RaiseSegmentError(Msg::ActionFormulaExpected, nullptr);
      break;
    case dtUnknown: break;
    default:
      // Integer, float and date results all pass as numbers.
      if (!IsNumericKind(first.Type)) RaiseSegmentError(Msg::NumericFormulaExpected, nullptr);
  }
}

namespace {

// Evaluates, checks the type and reads the first segment; the evaluation
// ends whatever happens.
template <typename Read>
auto EvaluatedAs(TCustomFormula& formula, TDataType type, Read read) {
  // Outside the try, because a failing Evaluate has already ended the evaluation itself.
  formula.Evaluate();
  try {
    formula.CheckType(type);
    auto value = read(formula.GetSegments(0));
    // The value is copied before this call, which may destroy the segment it came from.
    formula.DisableCircRef();
    return value;
  } catch (...) {
    formula.DisableCircRef();
    throw;
  }
}

}  // namespace

std::string TCustomFormula::AsString() {
  if (Constant || Text.empty()) return Text;
  return EvaluatedAs(*this, dtString, [](TSegment& s) { return s.GetAsString(); });
}

long double TCustomFormula::AsFloat() {
  if (Text.empty()) Constant = true;
  if (Constant) return QyStrToFloat(Text, false);
  return EvaluatedAs(*this, dtFloat, [](TSegment& s) { return s.GetAsFloat(); });
}

std::int32_t TCustomFormula::AsInteger() {
  // Rounds in the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
  // The negated range test also rejects NaN.
  const long double x = std::nearbyint(AsFloat());
  if (!(x >= INT32_MIN && x <= INT32_MAX)) throw std::range_error("AsInteger");
  return static_cast<std::int32_t>(x);
}

TDateTime TCustomFormula::AsDateTime() {
  if (Text.empty()) Constant = true;
  // A constant that cannot be read as a date gives 0 rather than an error.
  if (Constant) return TryNewStrToDateTime(Text, FormatSettings()).value_or(0);
  return EvaluatedAs(*this, dtDateTime,
                     [](TSegment& s) { return static_cast<TDateTime>(s.GetAsFloat()); });
}

bool TCustomFormula::AsBoolean() {
  if (Text.empty()) Constant = true;
  if (Constant) return QyStrToBool(Text, false, false);
  return EvaluatedAs(*this, dtBoolean, [](TSegment& s) { return s.GetAsBoolean(); });
}

// Runs an action formula. Failures are handed to UnRaiseError instead of the caller, after the
// evaluation has ended so that the formula can run again.
void TCustomFormula::Exec() {
  try {
    Evaluate();
    CheckType(dtImage);
    DisableCircRef();
  } catch (const std::exception& e) {
    DisableCircRef();
    UnRaiseError(e);
  }
}

// ----- Renaming -----

void TCustomFormula::UpdateText() {
  if (Constant) return;
  Reset();
  Analyse();
  // Only the names change: whatever lies between them stays as typed.
  std::string text = Text;
  // Goes from the last segment to the first: a new name of another length shifts only the text
  // behind it, so the offsets still to be used stay right.
  for (auto it = Segments.rbegin(); it != Segments.rend(); ++it) {
    const TSegment& s = **it;
    if (s.DataObject) text.replace(s.Offset, s.Text.size(), s.NewText());
  }
  Text = std::move(text);
  // The segments describe the old text, so the next evaluation must scan the new one.
  Reset();
}

}  // namespace qy
