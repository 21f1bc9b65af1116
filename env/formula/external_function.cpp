/*
 * Wraps one function of an add-in library so that a formula can call it like a built-in one. The
 * constructor splits the definition into name and signature; Compute turns the argument segments
 * into texts, calls the library by index and reads the returned text back into the result type.
 */
#include "env/formula/external_function.h"

#include <vector>

#include "env/addin_libraries.h"
#include "env/formula/custom_formula.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// Checked before the cast, which would wrap 65536 to 0 and so name another function.
std::uint16_t CheckedIndex(std::int32_t index) {
  if (index < 0 || index > 65535) RaiseError(Msg::BadFunctionDefinition, std::to_string(index));
  return static_cast<std::uint16_t>(index);
}

// The argument as the library reads it: texts as they are (255 characters
// at most), booleans "1" or "0", anything else a number written with ".".
std::string ArgumentText(TSegment& arg, TDataType declared) {
  // A date has no case of its own: it leaves as its number, though a date result comes back as
  // text.
  switch (declared) {
    case dtString: return utf8::Left(arg.GetAsString(), 255);
    case dtBoolean: return arg.GetAsBoolean() ? "1" : "0";
    default: return FloatToStrGeneral(arg.GetAsFloat(), InternalFormat(), 15);
  }
}

// The library's result text read in the function's result type; a text that
// does not read is a conversion error.
void SetResult(TSegment& r, TDataType type, const std::string& text, const TFormatSettings& fs) {
  switch (type) {
    case dtString: r.SetAsString(text); return;
    case dtDateTime: r.SetAsFloat(NewStrToDateTime(utf8::Left(text, 255), fs)); return;
    case dtBoolean: {
      // Any integer other than 0 counts as true, so "2" and "-1" do as well as "1".
      std::int32_t n = 0;
      if (!TryStrToInt(text, n)) throw EConvertError("'" + text + "' is not an integer");
      r.SetAsBoolean(n != 0);
      return;
    }
    default: {
      const auto x = TryQyStrToFloat(text);
      if (!x) throw EConvertError("'" + text + "' is not a number");
      r.SetAsFloat(*x);
    }
  }
}

}  // namespace

TExternalFunction::TExternalFunction(std::int32_t index, const TLibrary& library,
                                     const std::string& definition,
                                     std::shared_ptr<std::mutex> callLock)
    : Library(library), Index(CheckedIndex(index)), callLock_(std::move(callLock)) {
  const auto semicolon = definition.find(';');
  if (semicolon == std::string::npos || semicolon + 1 == definition.size())
    RaiseError(Msg::BadFunctionDefinition, definition);
  Name = utf8::Left(definition.substr(0, semicolon), 255);
  Category = fcExternal;
  SetSignature(utf8::Left(definition.substr(semicolon + 1), 255));
}

void TExternalFunction::Compute(TCustomFormula& formula, int pos) const {
  std::vector<std::string> arguments;
  // The arguments stand right after the function segment: argument j is at pos + j, its type at
  // ArgTypes[j - 1].
  for (int j = 1; j <= ArgCount; ++j)
    arguments.push_back(ArgumentText(formula.GetSegments(pos + j), ArgTypes[j - 1]));
  std::string result;
  {
    // Held for the library call alone; the texts are converted before and after it, outside the
    // lock.
    std::lock_guard<std::mutex> lock(*callLock_);
    result = Library.CallFunction(Index, arguments);
  }
  // The result overwrites the function's own segment at pos; the argument segments are left in
  // place here.
  SetResult(formula.GetSegments(pos), ResultType, result, formula.FormatSettings());
}

}  // namespace qy
