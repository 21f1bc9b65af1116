// Format settings and the format-text engine for numbers and date-times.
//
// Values are stored and exchanged in one internal format that never depends on
// the user's settings; only what is shown to (or typed by) a user uses the
// user format. Both are plain TFormatSettings objects passed explicitly to every
// routine that writes or reads a value: nothing here keeps process-wide
// settings and nothing calls setlocale.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/datatypes.h"
#include "lib/dates.h"

namespace qy {

// A text that the number or date parsers cannot read.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFormatSettings {
  // Numbers. Separators are single characters held as UTF-8 texts.
  std::string DecimalSeparator = ",";
  std::string ThousandSeparator = "\u00A0";  // no-break space
  // Date-times.
  std::string DateSeparator = "/";
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string TimeSeparator = ":";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongDateFormat = "dddd d mmmm yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
  // Display formats by value type. The dtBoolean entry is the pair of boolean
  // words "true;false" used by FormatBool, BoolToStr and StrToBool.
  std::array<std::string, kDataTypeCount> DefaultFormats;
  // Periods.
  std::string PeriodSeparator = "-";
  bool WeekStartsOnMonday = true;
  std::array<std::string, kPeriodicityCount> DefaultPeriodFormats;

  // The user format of a French desktop, the suite's default.
  static TFormatSettings French();
  // The internal format of every kind: ".", no grouping, "dd/mm/yyyy" with
  // "/", ":" in times, booleans "1;0".
  static TFormatSettings Internal();
  // A copy with the settings of one kind put in the internal format (dtFloat,
  // dtDateTime, dtBoolean; dtUnknown: all three; other kinds: unchanged).
  TFormatSettings WithInternal(TDataType kind) const;
};

// The shared, read-only internal settings.
const TFormatSettings& InternalFormat();

// ----- Number format texts -----
// Sections "positive;negative;zero"; "0" digit, "#" optional digit, "." decimal
// point, "," grouping, "E+"/"E-"/"e+"/"e-" exponent, literals between single or
// double quotes; other characters are written as they stand. An empty format
// writes the general form (15 significant digits).
std::string FormatFloat(std::string_view format, long double x, const TFormatSettings& fs);
// Shortest general form with at most `digits` significant digits; an exponent
// only for very large or small values.
std::string FloatToStrGeneral(long double x, const TFormatSettings& fs, int digits = 15);

// ----- Date-time format texts -----
// d dd ddd dddd ddddd (short date) dddddd (long date), m mm mmm mmmm (minutes
// right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t (short time) tt
// (long time), c (short date and long time), am/pm a/p ampm, "/" date separator,
// ":" time separator, literals between quotes; letters in any case.
std::string FormatDateTime(std::string_view format, TDateTime d, const TFormatSettings& fs);
// Short date, then the long time when the time part is not zero.
std::string DateTimeToStr(TDateTime d, const TFormatSettings& fs);

// ----- Parsers -----
// Optional sign and decimal digits, or "$" and hexadecimal digits, in the
// signed 32-bit range; surrounding blanks allowed.
bool TryStrToInt(std::string_view text, std::int32_t& out);
// Optional sign, digits with at most one decimal separator, optional exponent;
// the whole text must be used (surrounding blanks allowed).
bool TryStrToFloat(std::string_view text, long double& out, const TFormatSettings& fs);
// A date in the short date format's order (day, month, year; a missing year is
// the current one, two-digit years fall in 1950..2049) with an optional time,
// or a time alone (h[:n[:s[.zzz]]] with an optional AM/PM word); nullopt
// for any other text.
std::optional<TDateTime> TryStrToDateTime(std::string_view text, const TFormatSettings& fs);
// As TryStrToDateTime; raises EConvertError.
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs);

}  // namespace qy
