// The rules of the fast printer's driver editor and its test print, without
// Qt: the escape sequences of a driver file (".bpr") in slots, shown and
// typed in three notations (decimal, hexadecimal, character names), read
// from the file and written back with the font checks, and the test text
// translated into the bytes sent to the printer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qy {

class TBriskPrinter;

// What the editor's other controls hold.
struct TBriskDriverFields {
  std::string DriverName, Description, FileName;
  std::string Port = "LPT1";  // upper case; the port radio selected, or the name as read
  std::int32_t CPI = 10, LPI = 8, ThickLine = 3;
  bool Direct = true, Fonts = true, Styles = true, Borders = true;
  std::string BaudRate = "9600";  // the baud list's text
  std::int32_t ByteSize = 8, Parity = 0, StopBits = 0;
  std::array<std::int32_t, 5> Densities{};  // fonts 1 to 5, 0: none
};

class TBriskConfRules {
 public:
  enum TDisplayMode : std::uint8_t { dmDecimal, dmHexadecimal, dmCharacter };
  static constexpr int kFixedSlots = 61;           // slots 0 to 60 always exist
  static constexpr int kSpecialSlot = 60;          // special-character row i: slot 60 + i
  static constexpr int kNewLineSlot = 2;           // General/NewLine
  static constexpr std::size_t kTestBytes = 1025;  // the test print's buffer

  TBriskConfRules();

  TBriskDriverFields Fields;
  TDisplayMode DisplayMode = dmDecimal;
  std::string FileDescription, FilePort;
  bool NewName = false, DescriptionOrPortChanged = false;
  std::vector<std::string> Sequences;     // the bytes of each slot
  std::vector<std::string> SequenceKeys;  // "Section/Key" of each slot
  std::vector<std::string> SlotTexts;     // what each slot's field shows or was typed
  std::array<std::string, 20> SpecialCharacters;
  std::vector<std::string> CodeNames;  // 256 names of the byte values

  // Reads the driver file; a sequence that does not decode shows 3836
  // with its key, and its slot stays empty.
  void ReadDriver(const std::string& path);
  // The slot's bytes as text in the current notation (into SlotTexts too).
  std::string DisplaySeq(int slot);
  void DisplayAll();
  // The slot's text read back in the current notation (3836, 3857).
  void EnterSeq(int slot);
  void EnterAll();
  // A notation button: every slot read in the current notation, then shown
  // in the new one; on an error nothing changes and the error goes on.
  void ChangeDisplayMode(TDisplayMode mode);
  // Row 1 to 20 of the special characters took `text`.
  void SetSpecialChar(int row, const std::string& text);
  // The driver's file name with ".bpr" when it has no ".".
  static std::string FileNameOf(const std::string& driverName);
  // A new driver name: false (4019 shown) when its file exists already.
  bool AcceptDriverName(const std::string& folder, const std::string& oldName,
                        const std::string& newName);
  // Writes the driver into the folder (sections of the editor erased
  // first, others kept); deletes the old file after a rename.
  void WriteDriver(const std::string& folder, const std::string& oldName);

  // The test text as bytes: sequence names in angle brackets replaced by
  // their slots, characters by their special codes, each line ended by the
  // new-line slot. More than kTestBytes: message 2.
  std::string TranslateTest(const std::vector<std::string>& lines) const;
  char TranslateChar(const std::string& ch) const;
  // Sends the test text to the printer with the edited port settings.
  void TestPrint(TBriskPrinter& printer, const std::vector<std::string>& lines);

 private:
  void ReadSeq(const class IniDocument& ini, int slot, const std::string& section,
               const std::string& key);
  void EnsureSlot(int slot);
};

}  // namespace qy
