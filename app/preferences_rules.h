// The preferences dialog's rules without widgets: the paper list, the
// stored forms of the new reports' paper, margins and unit, the margins'
// conversion between units, and the table of what OK writes under the
// user's key and the program's key.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "lib/conversions.h"

namespace qy::prefs {

// The papers offered for new reports: the standard paper codes 1 to 41
// (code 0, a custom size, is not offered).
struct TPaper {
  int Code;
  const char* Name;
};
const std::array<TPaper, 41>& Papers();
// The index of the first paper of that name (case ignored), -1 when none.
int FindPaper(const std::string& name);

enum TOrientation : int { orNone = -1, orPortrait = 0, orLandscape = 1 };
struct TPaperChoice {
  std::string Name;
  int Orientation = orPortrait;
  bool operator==(const TPaperChoice&) const = default;
};
// "name,Portrait|Landscape"; anything but two parts reads as A4 portrait,
// an unknown orientation word as none.
TPaperChoice ParsePaperSize(const std::string& text);
// An orientation of none is written as portrait.
std::string FormatPaperSize(const TPaperChoice& paper);

// Left, top, right, bottom.
using TMargins = std::array<long double, 4>;
// Exactly four numbers separated by ","; anything else gives zeros.
TMargins ParseMargins(const std::string& text);
// Each with the pattern "#.###" and "." as decimal separator, joined by ",".
std::string FormatMargins(const TMargins& margins);
// The margins in the other unit (`toInch`: from centimetres to inches).
TMargins ConvertMargins(const TMargins& margins, bool toInch);

// "Cm" 0, "Inch" 1 (case ignored), -1 for any other word; -1 is written
// as "Cm".
int UnitIndex(const std::string& text);
std::string UnitText(int index);

// A colour as the preferences store it: its standard name without the "cl"
// prefix ("Blue"), else "r,g,b".
std::string ColorText(TColor color);

// Everything the dialog edits.
struct TPreferences {
  std::string UserLanguage;
  bool DisplayErrorIDs = false, WorkingLog = false, DisplayDemoFavorites = true, Training = false;
  bool Banner = true, Welcome = true, Hints = true, ProgressMessages = true;
  bool SqlInWizard = true, JoinInWizard = true;
  int RepositoryFeedMode = 1;
  bool WeekStartsOnMonday = true, Background = true, Hyperlinks = true;
  // Normal, running and visited links; bubbles; cube axes, data, background.
  std::array<TColor, 7> Colors = DefaultColors();
  std::string DefaultReportLanguage;
  int Unit = 0;
  std::string DefaultModel;
  TPaperChoice Paper{"A4", orPortrait};
  TMargins Margins{1.5L, 1.0L, 1.5L, 1.0L};

  static std::array<TColor, 7> DefaultColors();
};
// The names of the seven colours, in the order of TPreferences::Colors.
const std::array<const char*, 7>& ColorNames();

// Which parts of the dialog a host program left visible: only those are
// written.
struct TVisibleParts {
  bool Training = true, DesignWizard = true, Reports = true;
};

// One write of OK: under the user's key or the program's; no value removes
// the name.
struct TPrefWrite {
  bool Program = false;
  std::string Name;
  std::optional<std::string> Value;
  bool operator==(const TPrefWrite&) const = default;
};
std::vector<TPrefWrite> PreferenceWrites(const TPreferences& p, const TVisibleParts& visible = {});

// The program's key: the program's file name without its extension, first
// letter in capitals ("quillory" gives "Quillory").
std::string ProgramKeyName(const std::string& programFile);

// Writes the table into the configuration (root 1: the user's), the user's
// values at its top key and the program's under `programKey`.
void WritePreferences(const std::vector<TPrefWrite>& writes, const std::string& programKey);

}  // namespace qy::prefs
