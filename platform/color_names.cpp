/*
 * Translates colour identifiers to 32-bit values and back. Both lookups scan one constant table
 * from the top, return the first match and give an empty optional when the scan runs out. They
 * share no other state, so neither depends on the other having run.
 */
#include "platform/color_names.h"

#include <utility>

#include "platform/nocase.h"

namespace qy {

namespace {

// Components must stay within 0 to 255: nothing is masked, so a larger one would spill into the
// next byte. Rgb(166, 202, 240) gives 0xF0CAA6.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | (g << 8) | (b << 16);
}
constexpr std::uint32_t Sys(std::uint32_t index) { return 0x80000000u | index; }

// No two entries share a value, so every name survives a round trip. If a value had two names,
// IdentOfColor would return only the earlier one.
const std::pair<const char*, std::uint32_t> kColors[] = {
    {"clBlack", Rgb(0, 0, 0)},          {"clMaroon", Rgb(128, 0, 0)},
    {"clGreen", Rgb(0, 128, 0)},        {"clOlive", Rgb(128, 128, 0)},
    {"clNavy", Rgb(0, 0, 128)},         {"clPurple", Rgb(128, 0, 128)},
    {"clTeal", Rgb(0, 128, 128)},       {"clGray", Rgb(128, 128, 128)},
    {"clSilver", Rgb(192, 192, 192)},   {"clRed", Rgb(255, 0, 0)},
    {"clLime", Rgb(0, 255, 0)},         {"clYellow", Rgb(255, 255, 0)},
    {"clBlue", Rgb(0, 0, 255)},         {"clFuchsia", Rgb(255, 0, 255)},
    {"clAqua", Rgb(0, 255, 255)},       {"clWhite", Rgb(255, 255, 255)},
    {"clMoneyGreen", Rgb(192, 220, 192)}, {"clSkyBlue", Rgb(166, 202, 240)},
    {"clCream", Rgb(255, 251, 240)},    {"clMedGray", Rgb(160, 160, 164)},
    {"clScrollBar", Sys(0)},            {"clBackground", Sys(1)},
    {"clActiveCaption", Sys(2)},        {"clInactiveCaption", Sys(3)},
    {"clMenu", Sys(4)},                 {"clWindow", Sys(5)},
    {"clWindowFrame", Sys(6)},          {"clMenuText", Sys(7)},
    {"clWindowText", Sys(8)},           {"clCaptionText", Sys(9)},
    {"clActiveBorder", Sys(10)},        {"clInactiveBorder", Sys(11)},
    {"clAppWorkSpace", Sys(12)},        {"clHighlight", Sys(13)},
    {"clHighlightText", Sys(14)},       {"clBtnFace", Sys(15)},
    {"clBtnShadow", Sys(16)},           {"clGrayText", Sys(17)},
    {"clBtnText", Sys(18)},             {"clInactiveCaptionText", Sys(19)},
    {"clBtnHighlight", Sys(20)},        {"cl3DDkShadow", Sys(21)},
    {"cl3DLight", Sys(22)},             {"clInfoText", Sys(23)},
    {"clInfoBk", Sys(24)},              {"clNone", 0x1FFFFFFFu},
    {"clDefault", 0x20000000u},
};

}  // namespace

std::optional<std::uint32_t> ColorOfIdent(const std::string& ident) {
  for (const auto& [name, color] : kColors)
    if (nocase::Equal(name, ident)) return color;
  return std::nullopt;
}

std::optional<std::string> IdentOfColor(std::uint32_t color) {
  // The whole number must match: 0x80000005 gives clWindow, with no system colour resolved to red,
  // green and blue first.
  for (const auto& [name, value] : kColors)
    if (value == color) return std::string(name);
  return std::nullopt;
}

}  // namespace qy
