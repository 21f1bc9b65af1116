/*
 * Keeps a number, a date or a period in step with the text of its edit. A value enters through
 * SetValue, which clamps it and may rewrite the text, or through TextEdited, which reads what was
 * typed and leaves the limits to Exit. The period rules replace the formatting, the reading and
 * the CheckDate step, so that the picked date follows the period number in the value. The month
 * calendar is built apart from these rules.
 */
#include "lib/gui/spin_rules.h"

#include <cmath>

#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/periods.h"

namespace qy {
namespace {

// Backspace is listed because KeyAllowed tests it like a typed character.
const std::string kSpinDigits = std::string("\b") + "0123456789";

}  // namespace

TQySpinRules::TQySpinRules(TFormatSettings formats)
    : Formats(std::move(formats)), AuthorizedChars(kSpinDigits + "-") {}

void TQySpinRules::SetValue(long double v) {
  const long double old = value_;
  if (v < MinValue) value_ = MinValue;
  else if (MaxValue != 0 && v > MaxValue) value_ = MaxValue;
  else value_ = v;
  autoChange_ = false;
  // With the focus, a typed 5 that stays 5 keeps the user's text; clamped to a MinValue of 10 it
  // moves by 5 and is rewritten. HasFocus must be false before Exit if an unchanged value is to be
  // reformatted.
  if (QyRound(value_ - old, 1) != 0 || !HasFocus) WriteText();
  autoChange_ = true;
  // Runs before OnChange, so a handler already sees the date that matches the value.
  CheckDate();
  if (value_ != old && OnChange) OnChange();
  Modified = true;
}

void TQySpinRules::WriteText() {
  if (DisplayZeroAsBlank && value_ == 0) {
    text_.clear();
    return;
  }
  try {
    text_ = FormatValue();
  } catch (...) {
    text_.clear();  // a format that fails shows nothing
  }
}

std::string TQySpinRules::FormatValue() const {
  return FormatNum(format_.empty() ? "0" : format_, value_, Formats);
}

void TQySpinRules::SetFormat(const std::string& format) {
  format_ = format;
  SetValue(value_);
  AuthorizedChars = kSpinDigits + "-";
  if (format.find('.') != std::string::npos) AuthorizedChars += Formats.DecimalSeparator;
}

void TQySpinRules::SetMinValue(long double v) {
  MinValue = v;
  SetValue(value_);
}

void TQySpinRules::SetMaxValue(long double v) {
  MaxValue = v;
  SetValue(value_);
}

void TQySpinRules::TextEdited(const std::string& text) {
  text_ = text;
  if (!autoChange_) return;
  // No clamping here: with a MinValue of 10, the "1" typed on the way to "15" must be let through.
  // Unreadable text counts as 0.
  value_ = TryNewStrToFloat(text, Formats).value_or(0);
  Modified = true;
  if (OnChange) OnChange();
}

void TQySpinRules::Exit() { SetValue(value_); }

bool TQySpinRules::KeyAllowed(const std::string& ch) const {
  // An empty string is refused first, since find would report it at position 0.
  return !ch.empty() && AuthorizedChars.find(ch) != std::string::npos;
}

void TQySpinRules::Up() {
  // OnChange fires inside SetValue, ahead of OnSpin; at a limit the value stays and OnSpin fires
  // alone.
  SetValue(value_ + Step);
  Modified = true;
  if (OnSpin) OnSpin();
}

void TQySpinRules::Down() {
  SetValue(value_ - Step);
  Modified = true;
  if (OnSpin) OnSpin();
}

TQyPeriodRules::TQyPeriodRules(TFormatSettings formats) : TQySpinRules(std::move(formats)) {
  AuthorizedChars =
      kSpinDigits + " " + Formats.DateSeparator + Formats.TimeSeparator + Formats.PeriodSeparator;
}

void TQyPeriodRules::CheckDate() {
  if (Value() == 0) {
    selectedDate_ = 0;
  } else if (periodicity_ == prNone) {
    selectedDate_ = static_cast<TDateTime>(Value());
  } else {
    const auto p = static_cast<std::int32_t>(std::nearbyint(Value()));
    const bool monday = Formats.WeekStartsOnMonday;
    // Keeps a picked day that lies inside the period: the 17th stays while the value is that
    // month's number, and another number moves the date to what PeriodToDate gives.
    if (selectedDate_ == 0 || DateToPeriod(selectedDate_, periodicity_, monday) != p)
      selectedDate_ = PeriodToDate(p, periodicity_, monday);
  }
}

void TQyPeriodRules::SetDate(TDateTime date) {
  selectedDate_ = date;
  SetValue(periodicity_ == prNone ? date
                                  : DateToPeriod(date, periodicity_, Formats.WeekStartsOnMonday));
}

void TQyPeriodRules::TextEdited(const std::string& text) {
  SetTextQuietly(text);
  if (!AutoChange()) return;
  if (!text.empty()) {
    try {
      SetValueQuietly(periodicity_ == prNone ? NewStrToDateTime(text, Formats)
                                             : StrToPeriod(text, periodicity_, Formats));
      CheckDate();
    } catch (...) {
      // A text that is not (yet) a date or period leaves the value as it is.
    }
  }
  Modified = true;
  if (OnChange) OnChange();
}

std::string TQyPeriodRules::FormatValue() const {
  // A period format shows the period number the value holds.
  if (periodicity_ != prNone && !Format().empty() && Format()[0] == '[')
    return FormatPeriod(Format(), static_cast<std::int32_t>(std::nearbyint(Value())), periodicity_,
                        Formats);
  return FormatEnhancedDate(Format(), static_cast<TDateTime>(Value()), Formats);
}

void TQyPeriodRules::SetFormat(const std::string& format) {
  if (!format.empty()) {
    if (format[0] == '[') {
      const TPeriodicity p = FindPeriodicity(format);
      if (p == prNone) RaiseError(Msg::BadPeriodName, format);
      periodicity_ = p;
      // The value must become a period number before the base SetFormat runs, which formats it and
      // compares it with the date in CheckDate.
      if (selectedDate_ != 0)
        SetValueQuietly(DateToPeriod(selectedDate_, periodicity_, Formats.WeekStartsOnMonday));
    } else {
      SetValueQuietly(selectedDate_);
    }
  }
  TQySpinRules::SetFormat(format);
}

void TQyPeriodRules::SetPeriodicity(TPeriodicity p) {
  periodicity_ = p;
  if (p == prNone) return;
  if (Format().empty() || FindPeriodicity(Format()) != p) {
    // The settings' default format for p, without the effects of SetFormat.
    const std::string saved = AuthorizedChars;
    // The base SetFormat resets the characters to those of a number and may clamp the value, so
    // both are kept aside and put back.
    const long double value = Value();
    TQySpinRules::SetFormat(Formats.DefaultPeriodFormats[p]);
    AuthorizedChars = saved;
    SetValueQuietly(value);
  }
  if (selectedDate_ != 0) SetDate(selectedDate_);
}

TCalendarMonth TCalendarMonth::Build(TDateTime d, bool weekStartsOnMonday) {
  TCalendarMonth m;
  int day = 0;
  DecodeDate(d, m.Year, m.Month, day);
  const int shift = weekStartsOnMonday ? 1 : 0;
  for (int c = 0; c < 7; ++c) {
    m.DayOfColumn[static_cast<std::size_t>(c)] = (c + shift) % 7;
    m.Cells[0][static_cast<std::size_t>(c)].Kind = ckDayName;
  }
  const TDateTime first = EncodeDate(m.Year, m.Month, 1);
  // DayOfWeek counts Sunday as 1. With Monday first, a month starting on a Sunday gives 1 - 1 - 1
  // = -1, which wraps to column 6, and six days of the previous month go before it.
  int c = DayOfWeek(first) - shift - 1;
  if (c < 0) c += 7;
  const auto put = [&](int row, int col, TDateTime date, TCellKind kind) {
    int y = 0, mo = 0, dd = 0;
    DecodeDate(date, y, mo, dd);
    m.Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = {date, dd, kind};
  };
  for (int col = c - 1; col >= 0; --col) put(1, col, first - (c - col), ckOtherMonth);
  int row = 1, col = c;
  const int length = DaysInMonth(m.Year, m.Month);
  for (int i = 0; i < length; ++i) {
    put(row, col, first + i, m.WeekendColumn(col) ? ckWeekendDay : ckDay);
    if (++col == 7) col = 0, ++row;
  }
  // The rest of the last week (a whole week when the month ended a row).
  const TDateTime next = first + length;
  // A 28-day month starting in column 0 fills rows 1 to 4, so row 5 takes a week of the next month
  // and row 6 stays ckEmpty. The longest case, 6 + 31 = 37 cells, still ends in row 6.
  const int lastRow = row < 7 ? row : 6;
  for (int i = 0; row <= lastRow && row < 7; ++i) {
    put(row, col, next + i, ckOtherMonth);
    if (++col == 7) col = 0, ++row;
  }
  return m;
}

bool TCalendarMonth::WeekendColumn(int column) const {
  const int day = DayOfColumn[static_cast<std::size_t>(column)];
  return day == 0 || day == 6;
}

}  // namespace qy
