// Restriction values between what the user types in the SQL editor (the
// user's formats, parameter names without colon) and the SQL constants of
// the view's connection (its decimal separator, date and boolean formats
// and delimiters).
#include <cmath>

#include "dataengine/sql_builder/sql_builder.h"
#include "env/data_params.h"
#include "env/sql_insertion.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/formats.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Only the first character of a configured delimiter counts. With none configured, constants are
// quoted with a double quote.
char DelimiterOf(const std::string& delimiter) { return delimiter.empty() ? '"' : delimiter[0]; }

// The formats the connection writes its constants in.
TFormatSettings ConnectionFormat(const TSqlParser& p) {
  // The internal formats are the base, so a setting the connection leaves empty keeps its internal
  // value instead of becoming blank.
  TFormatSettings fs = InternalFormat();
  if (!p.DecimalSeparator.empty()) fs.DecimalSeparator = p.DecimalSeparator;
  if (!p.DateSeparator.empty()) fs.DateSeparator = p.DateSeparator;
  if (!p.TimeSeparator.empty()) fs.TimeSeparator = p.TimeSeparator;
  if (!p.DateFormat.empty()) fs.ShortDateFormat = p.DateFormat;
  if (!p.BooleanFormat.empty()) fs.DefaultFormats[dtBoolean] = p.BooleanFormat;
  return fs;
}

// ":" and a name of letters, digits and "#" only, so the name stays one parameter.
std::string ParameterText(const std::string& text) {
  // The colon goes first, so ":City" and "City" give the same parameter. Accents are removed
  // before the loop, which would otherwise replace what it does not take for a letter: "order no"
  // becomes ":order_no".
  std::string name = RemoveAccents(!text.empty() && text[0] == ':' ? text.substr(1) : text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '#') c = '_';
  return ":" + name;
}

std::string WithDecimalSeparator(std::string text, const std::string& separator) {
  // Replaces the first dot only; a text without one, such as "12", comes back unchanged.
  if (const auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, separator);
  return text;
}

bool StartsWith(const std::string& text, char c) { return !text.empty() && text[0] == c; }

// The typed text as the connection's constant.
std::string ConstantText(const TSqlParser& p, TDataType type, const std::string& text) {
  const TFormatSettings user = EnvironmentFormats();
  const TFormatSettings sql = ConnectionFormat(p);
  std::string value = text;
  const bool quotable = type == dtString || type == dtBoolean;
  // A text that already begins with the delimiter of its type counts as a finished constant: it
  // skips the check and the conversion here, and the quoting below.
  if (!(quotable && StartsWith(text, DelimiterOf(p.ConstDelimiter))) &&
      !(type == dtDateTime && StartsWith(text, DelimiterOf(p.DateDelimiter)))) {
    // The check reads the text in the user's formats, as typed. An integer is only checked: no
    // branch below rewrites it.
    if (type == dtInteger || type == dtFloat || type == dtDateTime || type == dtBoolean)
      CheckType(text, type, false, user);
    // With a decimal comma for the user and a dot for the connection, "3,5" is read as 3.5 and
    // stored as "3.5".
    if (type == dtFloat)
      value = WithDecimalSeparator(QyFloatToStr(NewStrToFloat(text, user)), sql.DecimalSeparator);
    if (type == dtDateTime)
      value = FormatDateTime(sql.ShortDateFormat, NewStrToDateTime(text, user), sql);
    if (type == dtBoolean)
      value = FormatBool(sql.DefaultFormats[dtBoolean], StrToBool(text, user), InternalFormat());
  }
  // Strings reach this point as typed, so an empty one becomes an empty quoted constant rather
  // than no text at all.
  if (quotable && (value.empty() || !StartsWith(value, DelimiterOf(p.ConstDelimiter))))
    return SqlConstant(value, DelimiterOf(p.ConstDelimiter));
  if (type == dtDateTime && (value.empty() || !StartsWith(value, DelimiterOf(p.DateDelimiter))))
    return SqlConstant(value, DelimiterOf(p.DateDelimiter));
  return value;
}

// The constant as the user reads it; a value that does not read gives 0,
// today or false.
std::string DisplayText(const TSqlParser& p, TDataType type, const std::string& value) {
  // Here the two formats swap roles compared with ConstantText: the value is read in the
  // connection's format and written in the user's.
  const TFormatSettings user = EnvironmentFormats();
  const TFormatSettings sql = ConnectionFormat(p);
  switch (type) {
    case dtDateTime: {
      // The whole part of a date-time is the day, so rounding down drops the time.
      const TDateTime today = std::floor(Now());
      if (value.empty()) return FormatDateTime(user.ShortDateFormat, today, user);
      const auto d =
          TryNewStrToDateTime(SqlConstantValue(value, DelimiterOf(p.DateDelimiter)), sql);
      return NewDateTimeToStr(d.value_or(today), user);
    }
    case dtFloat: {
      const auto x = TryNewStrToFloat(SqlConstantValue(value, DelimiterOf(p.ConstDelimiter)), sql);
      return WithDecimalSeparator(QyFloatToStr(x.value_or(0)), user.DecimalSeparator);
    }
    case dtBoolean: {
      const auto b = TryStrToBool(SqlConstantValue(value, DelimiterOf(p.ConstDelimiter)), sql);
      return BoolToStr(b.value_or(false), user);
    }
    case dtString: return SqlConstantValue(value, DelimiterOf(p.ConstDelimiter));
    default: return value;
  }
}

}  // namespace

// Values are stored in the form the SQL needs, by ValueKind: parameters get their colon, constants
// the connection's format, and anything else stays as typed.
void TQbRestriction::SetDisplayValues(const std::vector<std::string>& texts) {
  const TSqlParser& parser = *Filter->Parser;
  std::vector<std::string> values;
  for (const std::string& text : texts) {
    if (ValueKind == vkParameters) values.push_back(ParameterText(text));
    else if (ValueKind == vkConstants)
      values.push_back(ConstantText(parser, Field->DataType, text));
    else values.push_back(text);
  }
  // Values is replaced only once every text is converted, so an exception on the third text leaves
  // the old list whole.
  Values = std::move(values);
  Filter->Parser->Changed();
}

// Replaces the content of the caller's list. The colon is taken off again, but characters that
// ParameterText replaced are not restored: "order no" comes back as "order_no".
void TQbRestriction::GetDisplayValues(std::vector<std::string>& list) const {
  const TSqlParser& parser = *Filter->Parser;
  list.clear();
  for (const std::string& value : Values) {
    if (ValueKind == vkParameters)
      list.push_back(!value.empty() && value[0] == ':' ? value.substr(1) : value);
    else if (ValueKind == vkConstants) list.push_back(DisplayText(parser, Field->DataType, value));
    else list.push_back(value);
  }
}

}  // namespace qy
