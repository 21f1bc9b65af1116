/*
 * Turns the keywords of printer options and their values into texts for the user. Fixed tables are
 * searched first; media sizes and numbered trays, which no table could list in full, are taken
 * apart and put together from their pieces. The helpers return an empty string for what they do
 * not recognize, and the two public functions then give back the keyword itself, so an unknown
 * option still shows something.
 */
#include "report/gui/printer_option_labels.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {

namespace {

struct TLabel {
  const char* Keyword;
  std::uint16_t Text;
};

constexpr TLabel kOptions[] = {
    {"media", Msg::IppMedia},
    {"orientation-requested", Msg::IppOrientation},
    {"media-source", Msg::IppMediaSource},
    {"sides", Msg::IppSides},
    {"print-color-mode", Msg::IppColorMode},
    {"print-quality", Msg::IppPrintQuality},
    {"number-up", Msg::IppNumberUp},
};

// The option is part of the key because values repeat between options: "3" is portrait for
// orientation-requested but draft for print-quality.
struct TValueLabel {
  const char* Option;
  const char* Keyword;
  std::uint16_t Text;
};

// Enumerations come as their names or their numbers, depending on who wrote
// them (the printer's choices, a saved default).
constexpr TValueLabel kValues[] = {
    {"orientation-requested", "portrait", Msg::IppPortrait},
    {"orientation-requested", "3", Msg::IppPortrait},
    {"orientation-requested", "landscape", Msg::IppLandscape},
    {"orientation-requested", "4", Msg::IppLandscape},
    {"orientation-requested", "reverse-landscape", Msg::IppReverseLandscape},
    {"orientation-requested", "5", Msg::IppReverseLandscape},
    {"orientation-requested", "reverse-portrait", Msg::IppReversePortrait},
    {"orientation-requested", "6", Msg::IppReversePortrait},
    {"sides", "one-sided", Msg::IppOneSided},
    {"sides", "two-sided-long-edge", Msg::IppTwoSidedLongEdge},
    {"sides", "two-sided-short-edge", Msg::IppTwoSidedShortEdge},
    {"print-color-mode", "color", Msg::IppColor},
    {"print-color-mode", "monochrome", Msg::IppMonochrome},
    {"print-color-mode", "bi-level", Msg::IppBiLevel},
    {"print-color-mode", "auto", Msg::IppAutomatic},
    {"print-quality", "draft", Msg::IppDraft},
    {"print-quality", "3", Msg::IppDraft},
    {"print-quality", "normal", Msg::IppNormalQuality},
    {"print-quality", "4", Msg::IppNormalQuality},
    {"print-quality", "high", Msg::IppHighQuality},
    {"print-quality", "5", Msg::IppHighQuality},
    {"media-source", "auto", Msg::IppAutomatic},
    {"media-source", "main", Msg::IppMainTray},
    {"media-source", "manual", Msg::IppManualFeed},
    {"media-source", "by-pass-tray", Msg::IppBypassTray},
    {"media-source", "envelope", Msg::IppEnvelopeFeed},
};

// The North American sizes by their names; ISO and JIS sizes say their
// name themselves ("a4", "b5").
constexpr std::pair<const char*, std::uint16_t> kNamedSizes[] = {
    {"na_letter", Msg::IppLetter},
    {"na_legal", Msg::IppLegal},
    {"na_executive", Msg::IppExecutive},
    {"na_number-10", Msg::IppEnvelope10},
};

// An empty string is not a number here, so "tray-" without digits is not labeled as a tray. The
// character goes through unsigned char because isdigit is undefined for negative values.
bool AllDigits(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "210x297mm" → "210 × 297 mm", "8.5x11in" → "8,5 × 11 po"; empty when the
// text is not a size.
std::string SizeText(const std::string& size) {
  // Stays empty until a known suffix is found; any other ending means the text is not a size.
  std::string unit;
  if (size.ends_with("mm")) unit = "mm";
  else if (size.ends_with("in")) unit = LangStr(Msg::IppInches);
  else return {};
  // Both suffixes, "mm" and "in", are two characters long, so one cut serves for either.
  const std::string numbers = size.substr(0, size.size() - 2);
  const auto x = numbers.find('x');
  // Both sides of the x must hold something: "x297mm" and "210xmm" are refused.
  if (x == std::string::npos || x == 0 || x + 1 == numbers.size()) return {};
  auto decimal = [](std::string n) {
    // An empty result marks a bad number. A second x is caught here as well: "1x2x3mm" leaves
    // "2x3" as its height, and x is not an accepted character.
    if (n.find_first_not_of("0123456789.") != std::string::npos) return std::string();
    std::replace(n.begin(), n.end(), '.', ',');
    return n;
  };
  const std::string w = decimal(numbers.substr(0, x)), h = decimal(numbers.substr(x + 1));
  if (w.empty() || h.empty()) return {};
  return w + " \u00d7 " + h + " " + unit;
}

// A media keyword of the form class_name_size ("iso_a4_210x297mm"); empty
// for another.
std::string MediaLabel(const std::string& value) {
  // The size follows the last underscore, since the name before it may contain underscores too:
  // "na_letter_8.5x11in" splits into "na_letter" and "8.5x11in".
  const auto last = value.rfind('_');
  if (last == std::string::npos || last == 0) return {};
  const std::string size = SizeText(value.substr(last + 1));
  const std::string sizeName = value.substr(0, last);
  if (size.empty()) return {};
  std::string name;
  // The full name is looked up first, because the family rules below refuse every "na" size that
  // the table lacks.
  for (const auto& [keyword, text] : kNamedSizes)
    if (sizeName == keyword) name = LangStr(text);
  if (name.empty()) {
    // "custom_210x99mm" (a size of the report's own) or "custom_<name>_<size>".
    const auto first = sizeName.find('_');
    // "iso_a4" gives the family "iso" and the own name "a4", so the label becomes "A4 (210 × 297
    // mm)"; "jis_b5" would be named "B5 JIS". Without an underscore the whole text is the family
    // and the own name is empty, which only "custom" allows.
    const std::string family = sizeName.substr(0, first);
    const std::string own = first == std::string::npos ? std::string() : sizeName.substr(first + 1);
    if (family == "custom") name = LangStr(Msg::IppCustomSize);
    else if (own.empty()) return {};
    else if (family == "iso") name = Upper(own);
    else if (family == "jis") name = Upper(own) + " JIS";
    else return {};
  }
  return name.empty() ? std::string() : name + " (" + size + ")";
}

}  // namespace

// A known option whose text is empty in the current language also falls back to its keyword.
std::string PrinterOptionLabel(const std::string& option) {
  for (const TLabel& label : kOptions)
    if (option == label.Keyword) {
      const std::string text = LangStr(label.Text);
      return text.empty() ? option : text;
    }
  return option;
}

// Tries the table, then media sizes, then trays, each step only while the label is still empty. A
// value that none of them resolves, such as a media keyword of another family, is returned
// unchanged.
std::string PrinterValueLabel(const std::string& option, const std::string& value) {
  std::string label;
  for (const TValueLabel& v : kValues)
    if (option == v.Option && value == v.Keyword) label = LangStr(v.Text);
  if (label.empty() && option == "media") label = MediaLabel(value);
  // "tray-2" becomes the tray word followed by 2; "tray-2a" fails the digit test and keeps its
  // keyword.
  if (label.empty() && option == "media-source" && value.starts_with("tray-") &&
      AllDigits(value.substr(5)))
    label = LangStr(Msg::IppTray) + " " + value.substr(5);
  return label.empty() ? value : label;
}

}  // namespace qy
