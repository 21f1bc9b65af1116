// The rules of the print dialog in plain C++: the page range fields kept
// consistent as the user types and clicks, the layout of the form when
// rows are hidden, and what OK gives back, to the component or, for the
// archive viewer, as channel parameters. The form (print_dialog.h) shows
// them and forwards the user's gestures here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qy {

class TPrintDialogRules {
 public:
  // ----- The page range: the fields' texts and the two radio buttons.
  std::string StartText = "1", EndText;
  bool AllSelected = false;   // "Tout", else "Pages"
  bool PagesFocused = false;  // the focus is on the "Pages" radio button

  // A field's number; a blank or anything else than a number reads as 0.
  static std::int32_t NumberOf(const std::string& text);
  // "1 to 0" shows as "Tout" with both fields blank, an end of 0 blank, an
  // end never below the start.
  void DisplayPages();
  // Typing in a field selects "Pages"; a negative end becomes 0.
  void StartPageChanged(const std::string& text);
  void EndPageChanged(const std::string& text);
  void AllClicked();
  // The fields show their numbers again (the start at least 1).
  void PagesClicked();
  // The range on OK: a blank start is 1 for a component, 0 for the archive
  // viewer; a blank end is 0.
  std::int32_t StartPage(bool forComponent) const;
  std::int32_t EndPage() const { return NumberOf(EndText); }

  // ----- The layout when the form shows.
  struct TBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
  };
  struct TLayout {
    TBox Printers, Options, PrinterGroup, PrintGroup, Language, Ok, Cancel;
    int ClientHeight = 0, FormWidth = 0;
  };
  // Without the mode radios the printer list moves left and widens to the
  // options button's right edge; without the options button it moves 10
  // pixels down; without the language row the print group is cut at the
  // row's top. The form ends 16 pixels under the print group, the buttons
  // stand at its bottom.
  static TLayout Arrange(TLayout layout, bool modeRadios, bool options, bool language);
  // The dialog's design boxes, before Arrange.
  static TLayout DesignLayout();

  // ----- OK from the archive viewer: the choices as channel parameters.
  static const char* ParityName(int parity);  // "All", "Odd", "Even"
  void WriteChannelParams(std::vector<std::string>& params, const std::string& printer, int parity,
                          std::int32_t copies) const;
};

}  // namespace qy
