/*
 * Three functions without shared state: PlaceWindow is plain screen arithmetic, while SampleValue
 * supplies the text that Evaluate parses back and formats. Standard exceptions from conversions
 * stop here, becoming a fallback sample or an empty result, so a half-typed format does not throw
 * at the caller.
 */
#include "viewer/format_test.h"

#include "lib/periods.h"

namespace qy::formattest {

TPlace PlaceWindow(int x, int y, int controlHeight, int windowWidth, int windowHeight,
                   int screenWidth, int screenHeight) {
  TPlace place{std::min(x, screenWidth - windowWidth - 2), y + 2};
  // With y 1000, a control 20 high, a window 200 high and a screen of 1080, 1002 + 200 is too low,
  // so Y becomes 1002 - 200 - 20 - 6 = 776. The window then ends at 976, 4 above the control's
  // top.
  if (place.Y + windowHeight > screenHeight) place.Y = place.Y - windowHeight - controlHeight - 6;
  return place;
}

std::string SampleValue(TDataType type, const std::string& format, TDateTime today) {
  switch (type) {
    case dtString: return "corvalen lumidesk";
    case dtInteger:
      try {
        const TPeriodicity periodicity = FindPeriodicity(format);
        if (periodicity == prNone) return "123456789";
        return std::to_string(DateToPeriod(today, periodicity));
      } catch (const std::exception&) {
        return "1234";
      }
    case dtFloat: return "12345.6789";
    default: return "";
  }
}

std::optional<std::string> Evaluate(TDataType type, const std::string& format,
                                    const std::string& value, bool checked,
                                    const TFormatSettings& fs, std::optional<TColor>* color) {
  // Reset first, so that every early return leaves no colour from an earlier call.
  if (color) color->reset();
  try {
    switch (type) {
      case dtString: return FormatStr(format, value, fs);
      case dtInteger:
      case dtFloat: {
        // The sample is typed in the user's format or the internal one.
        std::optional<long double> number = TryNewStrToFloat(value, fs);
        if (!number) number = TryQyStrToFloat(value);
        if (!number) return std::nullopt;
        std::string text = FormatNum(format, *number, fs);
        TColor c = 0;
        if (color && FindFormatColor(format, *number, c)) *color = c;
        return text;
      }
      case dtDateTime: {
        const std::optional<TDateTime> date = TryNewStrToDateTime(value, fs);
        if (!date) return std::nullopt;
        return FormatEnhancedDate(format, *date, fs);
      }
      case dtBoolean: return FormatBool(format, checked, fs);
      default: return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace qy::formattest
