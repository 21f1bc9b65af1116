// The rules of the number and period entry controls (TQySpinEdit and
// TQyPeriodEdit) and of the period edit's month calendar, in plain C++: the
// widgets mirror `Text()` into their edit and forward typing, keys, focus
// and the calendar's clicks here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lib/conversions.h"
#include "lib/datatypes.h"
#include "lib/formats.h"

namespace qy {

class TQySpinRules {
 public:
  explicit TQySpinRules(TFormatSettings formats = TFormatSettings::French());
  virtual ~TQySpinRules() = default;

  TFormatSettings Formats;  // the user's settings the text is shown and read in
  long double MinValue = 0;
  long double MaxValue = 0;  // 0: no maximum
  long double Step = 1;
  bool DisplayZeroAsBlank = false;
  // The characters a key may type; any other is refused with a beep.
  std::string AuthorizedChars;
  // Whether the edit has the focus: a value set while the user types
  // rewrites the text only when it moves by 0.05 or more.
  bool HasFocus = false;
  bool Modified = false;

  std::function<void()> OnChange;
  std::function<void()> OnSpin;

  long double Value() const { return value_; }
  std::int32_t IntValue() const { return static_cast<std::int32_t>(value_); }
  const std::string& Text() const { return text_; }
  const std::string& Format() const { return format_; }

  // Clamps to the limits, rewrites the text when needed, fires OnChange
  // when the value changed.
  virtual void SetValue(long double v);
  virtual void SetFormat(const std::string& format);
  void SetMinValue(long double v);
  void SetMaxValue(long double v);
  // The text typed in the edit.
  virtual void TextEdited(const std::string& text);
  // The edit lost the focus: the limits apply.
  void Exit();
  // Whether a typed character (UTF-8) is accepted.
  bool KeyAllowed(const std::string& ch) const;
  // The spin buttons: one step up or down, then OnSpin.
  void Up();
  void Down();

 protected:
  virtual std::string FormatValue() const;
  virtual void CheckDate() {}
  void WriteText();
  void SetValueQuietly(long double v) { value_ = v; }
  bool AutoChange() const { return autoChange_; }
  void SetTextQuietly(const std::string& text) { text_ = text; }

 private:
  long double value_ = 0;
  std::string text_;
  std::string format_;
  bool autoChange_ = true;
};

class TQyPeriodRules : public TQySpinRules {
 public:
  explicit TQyPeriodRules(TFormatSettings formats = TFormatSettings::French());

  TPeriodicity Periodicity() const { return periodicity_; }
  void SetPeriodicity(TPeriodicity p);
  // The date picked (0: none); with a periodicity, the value is its period.
  TDateTime SelectedDate() const { return selectedDate_; }
  void SetDate(TDateTime date);

  void SetFormat(const std::string& format) override;
  void TextEdited(const std::string& text) override;

 protected:
  std::string FormatValue() const override;
  void CheckDate() override;

 private:
  TPeriodicity periodicity_ = prNone;
  TDateTime selectedDate_ = 0;
};

// The period edit's calendar of one month: row 0 holds the day names, rows 1
// to 6 the weeks, with the end of the previous month and the start of the
// next in silver.
struct TCalendarMonth {
  enum TCellKind : std::uint8_t { ckEmpty, ckDayName, ckOtherMonth, ckDay, ckWeekendDay };
  struct TCell {
    TDateTime Date = 0;  // 0: no date
    int Day = 0;         // the day number shown (day names: 0)
    TCellKind Kind = ckEmpty;
  };
  std::array<std::array<TCell, 7>, 7> Cells;  // [row][column]
  // The day name's index in the week, Sunday 0, of each column.
  std::array<int, 7> DayOfColumn{};
  int Year = 0;
  int Month = 0;

  // The month of `d`.
  static TCalendarMonth Build(TDateTime d, bool weekStartsOnMonday);
  // Whether the column shows Saturday or Sunday.
  bool WeekendColumn(int column) const;
};

}  // namespace qy
