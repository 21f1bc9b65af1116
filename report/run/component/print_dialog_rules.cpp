/*
 * Keeps the print dialog's page range as texts and turns it into numbers, computes the form's
 * boxes, and writes the choices as channel parameters. Each edit or click sets the texts and
 * AllSelected first, then DisplayPages normalizes them, so the order matters. Arrange works on a
 * copy of the boxes and touches no dialog state.
 */
#include "report/run/component/print_dialog_rules.h"

#include <algorithm>
#include <charconv>

#include "platform/nocase.h"

namespace qy {

namespace {

// Sets "name=value" in a list of channel parameters.
void SetChannelParam(std::vector<std::string>& params, const std::string& name,
                     const std::string& value) {
  // The '=' test right after the name keeps "Copies" from matching a longer name; only the first
  // match is rewritten, with the caller's spelling of the name.
  for (std::string& line : params)
    if (line.size() > name.size() && line[name.size()] == '=' && nocase::StartsWith(line, name))
      return void(line = name + "=" + value);
  params.push_back(name + "=" + value);
}

}  // namespace

// The whole text must parse: "12a", " 5" and an overflowing number give 0, while "-3" gives -3.
std::int32_t TPrintDialogRules::NumberOf(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end ? value : 0;
}

void TPrintDialogRules::DisplayPages() {
  const bool both = !StartText.empty() && !EndText.empty();
  const std::int32_t start = NumberOf(StartText), end = NumberOf(EndText);
  // Without PagesFocused, a click on "Pages" that yields 1 to 0 would flip straight back to all.
  if (both && start == 1 && end == 0 && !PagesFocused) AllSelected = true;
  // Start "5" with end "3" becomes 5 to 5; an end of 0 is exempt because it means no limit was
  // given.
  if (both && end != 0 && end < start) EndText = StartText;
  if (AllSelected) StartText.clear();
  if (!EndText.empty() && NumberOf(EndText) == 0) EndText.clear();
}

void TPrintDialogRules::StartPageChanged(const std::string& text) {
  StartText = text;
  AllSelected = false;
  DisplayPages();
}

void TPrintDialogRules::EndPageChanged(const std::string& text) {
  EndText = NumberOf(text) < 0 ? "0" : text;
  AllSelected = false;
  DisplayPages();
}

void TPrintDialogRules::AllClicked() {
  AllSelected = true;
  StartText = "1";
  EndText = "0";
  DisplayPages();
}

void TPrintDialogRules::PagesClicked() {
  AllSelected = false;
  StartText = std::to_string(std::max(1, NumberOf(StartText)));
  EndText = std::to_string(NumberOf(EndText));
  DisplayPages();
}

std::int32_t TPrintDialogRules::StartPage(bool forComponent) const {
  if (StartText.empty()) return forComponent ? 1 : 0;
  return NumberOf(StartText);
}

TPrintDialogRules::TLayout TPrintDialogRules::DesignLayout() {
  TLayout l;
  l.Printers = {120, 18, 241, 21};
  l.Options = {280, 45, 80, 24};
  l.PrinterGroup = {8, 8, 369, 77};
  l.PrintGroup = {8, 92, 265, 145};
  l.Language = {74, 112, 143, 21};
  l.Ok = {289, 184, 80, 24};
  l.Cancel = {289, 213, 80, 24};
  return l;
}

TPrintDialogRules::TLayout TPrintDialogRules::Arrange(TLayout l, bool modeRadios, bool options,
                                                      bool language) {
  if (!modeRadios) {
    const int right = l.Options.Right();
    l.Printers.Left = 8;
    l.Printers.Width = right - l.Printers.Left;
  }
  if (!options) l.Printers.Top += 10;
  // Must precede the lines below, which use the group's bottom: in the design layout the height
  // drops from 145 to 112, so the bottom moves from 237 to 204 and Cancel from 213 to 180.
  if (!language) l.PrintGroup.Height = l.Language.Top;
  l.ClientHeight = l.PrintGroup.Bottom() + 16;
  l.FormWidth = l.PrinterGroup.Width + 2 * l.PrinterGroup.Left + 5;
  l.Cancel.Top = l.PrintGroup.Bottom() - l.Cancel.Height;
  l.Ok.Top = l.Cancel.Top - 5 - l.Ok.Height;
  return l;
}

const char* TPrintDialogRules::ParityName(int parity) {
  static const char* const kNames[] = {"All", "Odd", "Even"};
  // Out-of-range values are clamped: -1 gives "All", 3 gives "Even".
  return kNames[std::clamp(parity, 0, 2)];
}

void TPrintDialogRules::WriteChannelParams(std::vector<std::string>& params,
                                           const std::string& printer, int parity,
                                           std::int32_t copies) const {
  SetChannelParam(params, "Printer", printer);
  // A blank start is written as 0, so all pages go out as 0 to 0.
  SetChannelParam(params, "StartPage", std::to_string(StartPage(false)));
  SetChannelParam(params, "EndPage", std::to_string(EndPage()));
  SetChannelParam(params, "PageParity", ParityName(parity));
  SetChannelParam(params, "Copies", std::to_string(copies));
}

}  // namespace qy
