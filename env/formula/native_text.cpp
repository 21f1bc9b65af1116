// Built-in functions: texts, their conversions and formats, and text files.
#include <algorithm>
#include <optional>

#include "env/formula/native_call.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/fd.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// `count` characters of `s` from character `from` (0-based), fewer at the end.
std::string CharactersOf(std::string_view s, std::size_t from, std::size_t count) {
  // i moves by whole UTF-8 characters while n counts them, so no character is split. In "Zoé",
  // from 1 and count 2 cover bytes 1 to 3 and give "oé"; a start past the end gives an empty text.
  std::size_t begin = 0, i = 0, n = 0;
  for (; i < s.size() && n < from; ++n) utf8::Next(s, i);
  begin = i;
  for (n = 0; i < s.size() && n < count; ++n) utf8::Next(s, i);
  return std::string(s.substr(begin, i - begin));
}

// 1-based character position of the first `sub` in `s`, 0 when none.
std::int64_t CharacterPos(std::string_view sub, std::string_view s) {
  // An empty `sub` is ruled out first because find would report it at offset 0, hence position 1.
  // The byte offset found is then turned into characters: "b" in "éb" is at byte 2 but position 2,
  // since one character precedes it.
  const auto at = sub.empty() ? std::string_view::npos : s.find(sub);
  return at == std::string_view::npos
             ? 0
             : static_cast<std::int64_t>(utf8::Length(s.substr(0, at))) + 1;
}

// The size of `text` once every `from` in it is replaced by `to`.
std::uint64_t ReplacedSize(std::string_view from, std::string_view to, std::string_view text) {
  // When the replacement is no longer than `from`, the present size serves as an upper bound, and
  // the unsigned subtraction below cannot wrap.
  if (from.empty() || to.size() <= from.size()) return text.size();
  std::uint64_t count = 0;
  // Matches do not overlap, as the search resumes after each one: "aa" occurs twice in "aaaa", so
  // replacing it by "bbb" gives 4 + 2 * 1 = 6 bytes.
  for (std::size_t p = text.find(from); p != std::string_view::npos;
       p = text.find(from, p + from.size()))
    ++count;
  return text.size() + count * (to.size() - from.size());
}

std::string RepeatText(TNativeCall& c) {
  const std::string s = c.Str(1);
  const std::int32_t n = c.Int32(c.Round(2));
  std::string out;
  // Must come before the unsigned casts, which would turn a negative count into a huge one.
  if (n <= 0 || s.empty()) return out;
  // The product is formed in 64 bits and checked before memory is reserved.
  c.CheckTextSize(std::uint64_t(s.size()) * std::uint64_t(n));
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) out += s;
  return out;
}

// The value in the document's format; none for a value of another type.
std::optional<std::string> FormatValue(TNativeCall& c) {
  const TFormulaDocument& document = c.Document();
  const std::string format = utf8::Left(document.RealFormat(c.Short(2)), 255);
  const TFormatSettings& fs = c.F.FormatSettings();
  TSegment& x = c.A(1);
  switch (x.Type) {
    case dtString: return FormatStr(format, x.GetAsString(), fs);
    case dtInteger:
    case dtFloat: return FormatNum(format, x.GetAsFloat(), fs);
    case dtDateTime: return document.FormatEnhancedDate(format, x.GetAsFloat());
    case dtBoolean: return FormatBool(format, x.GetAsBoolean(), fs);
    default: return std::nullopt;
  }
}

std::string ReadTextFileLines(TNativeCall& c) {
  std::string name = c.Short(1);
  try {
    // From here on the name is the one ReadableFile returned, so the existence test, the reading
    // and the error details all use the same name.
    name = c.F.ReadableFile(name);
  } catch (const ECorvalenError& e) {
    c.Fail(e.Number(), e.Detail());  // a refused name is the function's error with its number
  }
  if (!FileExists(name)) c.Fail(Msg::FileNotFound, name);
  const auto content = ReadWholeFile(name);
  // Needed before `content` is dereferenced; as above, c.Fail does not come back.
  if (!content) c.Fail(Msg::CantOpenFile, name);
  std::string out;
  // Line ends are made uniform: each line gets CR LF, including the last one.
  for (const auto& line : SplitLines(utf8::FromExternal(*content))) out += line + "\r\n";
  return out;
}

}  // namespace

void ComputeTextFunction(TNativeCall& c) {
  switch (c.Fn.ID) {
    case fnLength: return c.Number(static_cast<long double>(utf8::Length(c.Str(1))));
    case fnPos: {
      const std::string sub = c.Str(1);
      return c.Number(static_cast<long double>(CharacterPos(sub, c.Str(2))));
    }
    case fnSubStr: {
      const std::string s = c.Str(1);
      // A start below 1 becomes 1 without shortening the length: start 0 and length 2 on "abc"
      // give "ab". A negative length must return before the cast to an unsigned size.
      const std::int64_t start = std::max<std::int64_t>(c.Trunc(2), 1), length = c.Trunc(3);
      if (length < 0) return c.Text({});
      return c.Text(
          CharactersOf(s, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
    }
    case fnLeft: {
      const std::string s = c.Str(1);
      const std::int64_t n = c.Trunc(2);
      return c.Text(n <= 0 ? std::string() : CharactersOf(s, 0, static_cast<std::size_t>(n)));
    }
    case fnRight: {
      // The last n characters, however long the text.
      const std::string s = c.Str(1);
      const std::int64_t n = c.Trunc(2);
      const auto length = static_cast<std::int64_t>(utf8::Length(s));
      if (n <= 0) return c.Text({});
      // For "Nîmes" and n = 2 the length is 5, so copying starts at character 3 and gives "es".
      // When n exceeds the length, the start is held at 0 and the whole text comes back.
      return c.Text(CharactersOf(s, static_cast<std::size_t>(std::max<std::int64_t>(length - n, 0)),
                                 static_cast<std::size_t>(n)));
    }
    case fnUppercase: return c.Text(LocaleUpperCase(c.Str(1)));
    case fnLowercase: return c.Text(LocaleLowerCase(c.Str(1)));
    case fnTrim: return c.Text(Trim(c.Str(1), kBlanksAndControls));
    case fnRepeat: return c.Text(RepeatText(c));
    case fnReplace: {
      const std::string source = c.Str(1), destination = c.Str(2), text = c.Str(3);
      // The size is checked before Replace builds the text, since a short source replaced by a
      // long destination can multiply it.
      c.CheckTextSize(ReplacedSize(source, destination, text));
      return c.Text(Replace(source, destination, text));
    }
    case fnCRLF: return c.Text("\r\n");
    case fnChar: {
      // Codes outside a single byte are held to the nearest limit, so 300 acts as 255. The byte is
      // read as Windows-1252, where 128 is the euro sign, and stored as UTF-8.
      const auto code = std::clamp<std::int64_t>(c.Round(1), 0, 255);
      return c.Text(utf8::FromWindows1252(std::string(1, static_cast<char>(code))));
    }
    case fnNumToStr: return c.Text(FloatToStrGeneral(c.Num(1), c.F.FormatSettings(), 15));
    // A text that cannot be read as a number gives 0 instead of an error; fnStrToDateTime does the
    // same for dates.
    case fnStrToNum: return c.Number(TryNewStrToFloat(c.Str(1), c.F.FormatSettings()).value_or(0));
    case fnDateTimeToStr: return c.Text(NewDateTimeToStr(c.Num(1), c.F.FormatSettings()));
    case fnStrToDateTime:
      return c.Number(TryNewStrToDateTime(c.Short(1), c.F.FormatSettings()).value_or(0));
    case fnFormat:
      if (auto text = FormatValue(c)) return c.Text(std::move(*text));
      c.R().Value = TValue();  // reading it later fails
      return;
    case fnGlossaryTerm: return c.Text(utf8::Left(c.Document().GlossaryTermValue(c.Short(1)), 255));
    case fnReadTextFile: return c.Text(ReadTextFileLines(c));
    default: c.Fail();
  }
}

}  // namespace qy
