/*
 * Holds a driver's escape sequences as bytes, with the same slot number giving the typed text and
 * the ini key. ReadDriver fills the bytes, DisplayAll turns them into text, and EnterAll parses
 * the edited text back. WriteDriver and TestPrint both begin with EnterAll, so the text wins over
 * the bytes: DisplayAll must run after ReadDriver, or stale texts replace what was just read.
 * Slots 0 to 4 are general, 5 to 14 fonts, 15 to 20 styles, 21 to 60 semi-graphics, and special
 * characters start at 61.
 */
#include "report/gui/brisk_conf_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "output/printer/brisk_printer.h"
#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/utf8.h"

namespace qy {

namespace {

constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
constexpr const char* kStyleSections[3] = {"Bold", "Italic", "Underline"};

// The whole item must be a number: "12x", an empty item and a value too large for int give
// nullopt. A minus sign is accepted, so EnterSeq checks the byte range itself.
std::optional<int> ReadNumber(std::string_view item, int base) {
  int value = 0;
  const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value, base);
  if (item.empty() || ec != std::errc() || end != item.data() + item.size()) return std::nullopt;
  return value;
}

// In base 16 from_chars would also take lower-case digits and a minus sign; this lets "1B" through
// and stops "1b". An empty item passes here but fails in ReadNumber.
bool UpperHexDigits(std::string_view item) {
  return std::all_of(item.begin(), item.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string FontSection(int n) { return "Font " + std::to_string(n); }

std::string DecimalList(const std::string& bytes) {
  std::string text;
  for (unsigned char b : bytes) text += (text.empty() ? "" : ",") + std::to_string(b);
  return text;
}

std::string BoolText(bool value) { return value ? "1" : "0"; }

}  // namespace

TBriskConfRules::TBriskConfRules() {
  // Byte 27 is named "ESC", 65 "A" and 200 "200", so bytes above 127 appear as decimal numbers
  // even in character mode.
  for (int i = 0; i < 256; ++i)
    CodeNames.push_back(i < 32    ? kControlNames[i]
                        : i < 128 ? std::string(1, char(i))
                                  : std::to_string(i));
  Sequences.resize(kFixedSlots);
  SlotTexts.resize(kFixedSlots);
  const char* general[] = {"Begin", "End", "NewLine", "NewPage", "SetPaperHeight"};
  for (const char* key : general) SequenceKeys.push_back(std::string("General/") + key);
  for (int n = 1; n <= 5; ++n) {
    SequenceKeys.push_back(FontSection(n) + "/Begin");
    SequenceKeys.push_back(FontSection(n) + "/End");
  }
  for (const char* style : kStyleSections) {
    SequenceKeys.push_back(std::string(style) + "/Begin");
    SequenceKeys.push_back(std::string(style) + "/End");
  }
  for (const char* code : kJunctionCodes)
    SequenceKeys.push_back(std::string("Semi-Graphic/") + code);
}

// Grows the slot vectors together. A new slot's key ends at the slash, and WriteDriver skips such
// a slot until SetSpecialChar or ReadSeq gives it a full key.
void TBriskConfRules::EnsureSlot(int slot) {
  if (int(Sequences.size()) > slot) return;
  Sequences.resize(slot + 1);
  SlotTexts.resize(slot + 1);
  while (int(SequenceKeys.size()) <= slot) SequenceKeys.push_back("Special Characters/");
}

// The key is stored before the decoding is checked because the message shows it. A missing entry
// counts as an empty sequence.
void TBriskConfRules::ReadSeq(const IniDocument& ini, int slot, const std::string& section,
                              const std::string& key) {
  EnsureSlot(slot);
  SequenceKeys[slot] = section + "/" + key;
  const auto bytes = TBriskPrinter::DecodeSequence(ini.Value(section, key).value_or(""));
  if (!bytes) MsgError(Msg::BriskBadSequence, SequenceKeys[slot]);
  Sequences[slot] = bytes.value_or("");
}

void TBriskConfRules::ReadDriver(const std::string& path) {
  const IniFile file(path);
  const IniDocument& ini = file.Document();
  const auto text = [&](const char* key, const char* def) {
    return ini.Value("General", key).value_or(def);
  };
  const auto number = [&](const std::string& section, const char* key, std::int32_t def) {
    return ReadNumber(ini.Value(section, key).value_or(""), 10).value_or(def);
  };
  const auto flag = [&](const char* key) { return number("General", key, 1) != 0; };
  Fields.FileName = text("FileName", "");
  // FilePort keeps the port as read. With Port=LPT1 and a file name, Fields.Port becomes FILE
  // while FilePort stays LPT1, so WriteDriver reports a change even if the user edits nothing.
  FilePort = nocase::Upper(text("Port", "LPT1"));
  Fields.Port = FilePort;
  // A port that is no file but names one is taken as a file.
  if (FilePort != "FILE" && FilePort != "NET" && !Fields.FileName.empty()) Fields.Port = "FILE";
  Fields.Description = FileDescription = text("Description", "");
  Fields.CPI = number("General", "CPI", 10);
  Fields.LPI = number("General", "LPI", 8);
  Fields.Direct = flag("Direct");
  Fields.Fonts = flag("Fonts");
  Fields.Styles = flag("Styles");
  Fields.Borders = flag("Borders");
  Fields.ThickLine = number("General", "ThickLine", 3);
  Fields.BaudRate = text("BaudRate", "9600");
  Fields.ByteSize = number("General", "ByteSize", 8);
  Fields.Parity = number("General", "Parity", 0);
  Fields.StopBits = number("General", "StopBits", 0);
  // The number runs on through the loops below, so their order must match the keys built in the
  // constructor: font n takes slots 2n + 3 and 2n + 4, styles start at 15.
  int slot = 0;
  for (const char* key : {"Begin", "End", "NewLine", "NewPage", "SetPaperHeight"})
    ReadSeq(ini, slot++, "General", key);
  // Every test line ends with this slot, so an empty one takes carriage return and line feed,
  // later saved as 13,10.
  if (Sequences[kNewLineSlot].empty()) Sequences[kNewLineSlot] = "\r\n";
  for (int n = 1; n <= 5; ++n) {
    ReadSeq(ini, slot++, FontSection(n), "Begin");
    ReadSeq(ini, slot++, FontSection(n), "End");
    Fields.Densities[n - 1] = number(FontSection(n), "CPI", 0);
  }
  for (const char* style : kStyleSections) {
    ReadSeq(ini, slot++, style, "Begin");
    ReadSeq(ini, slot++, style, "End");
  }
  for (const char* code : kJunctionCodes) ReadSeq(ini, slot++, "Semi-Graphic", code);
  // Drops the special-character slots of a driver read earlier; ReadSeq adds back those this file
  // has, from slot 61 on.
  Sequences.resize(kFixedSlots);
  SlotTexts.resize(kFixedSlots);
  SequenceKeys.resize(kFixedSlots);
  SpecialCharacters.fill({});
  int row = 0;
  for (const std::string& key : ini.ValueNames("Special Characters")) {
    if (row == 20) break;
    SpecialCharacters[row] = key;
    ReadSeq(ini, kSpecialSlot + ++row, "Special Characters", key);
  }
}

// The bytes ESC and E come out as "27, 69", "1B, 45" or "ESC, E", depending on the mode.
std::string TBriskConfRules::DisplaySeq(int slot) {
  EnsureSlot(slot);
  std::string text;
  for (unsigned char b : Sequences[slot]) {
    if (!text.empty()) text += ", ";
    if (DisplayMode == dmDecimal) {
      text += std::to_string(b);
    } else if (DisplayMode == dmHexadecimal) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%X", b);
      text += hex;
    } else {
      text += CodeNames[b];
    }
  }
  return SlotTexts[slot] = text;
}

void TBriskConfRules::DisplayAll() {
  for (int slot = 0; slot < int(Sequences.size()); ++slot) DisplaySeq(slot);
}

// Parses in the notation of DisplayMode, so that must still be the one the text was typed in. The
// slot is emptied first: blank text means no sequence, and an error leaves no half-read bytes.
void TBriskConfRules::EnterSeq(int slot) {
  EnsureSlot(slot);
  std::string& bytes = Sequences[slot];
  bytes.clear();
  std::string compact;
  for (char c : SlotTexts[slot])
    if (c != ' ' && c != '\t') compact += c;
  if (compact.empty()) return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = compact.find(',', start);
    const std::string item = compact.substr(start, comma - start);
    std::optional<int> value;
    if (DisplayMode == dmDecimal) {
      value = ReadNumber(item, 10);
    } else if (DisplayMode == dmHexadecimal) {
      if (UpperHexDigits(item)) value = ReadNumber(item, 16);
    } else {
      // Names are tried before numbers: "5" is the character, byte 53, while "10" is no name and
      // becomes byte 10. The search ignores case and meets the capitals first, so "a" finds 65 and
      // needs 32 added to become 97.
      const auto found = std::find_if(CodeNames.begin(), CodeNames.end(),
                                      [&](const auto& name) { return nocase::Equal(name, item); });
      if (found == CodeNames.end()) value = ReadNumber(item, 10);
      else value = int(found - CodeNames.begin());
      // A lower-case letter found as its capital.
      if (found != CodeNames.end() && item.size() == 1 && item[0] >= 'a' && item[0] <= 'z')
        value = *value + 32;
    }
    if (!value || *value < 0 || *value > 255) {
      bytes.clear();
      RaiseError(Msg::BriskBadSequence, SlotTexts[slot]);
    }
    bytes += char(*value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // From slot 21 on, a slot stands for one printed character and may hold one byte. The message
  // text is built before the slot is emptied.
  if (slot > 20 && bytes.size() > 1) {
    const std::string entered = DecimalList(bytes);
    bytes.clear();
    RaiseError(Msg::BriskOneCharOnly, entered);
  }
}

void TBriskConfRules::EnterAll() {
  for (int slot = 0; slot < int(Sequences.size()); ++slot) EnterSeq(slot);
}

// The old mode must stay set while the texts are parsed. An error in EnterAll leaves before the
// mode or the texts change, so the user's typing is kept.
void TBriskConfRules::ChangeDisplayMode(TDisplayMode mode) {
  EnterAll();
  DisplayMode = mode;
  DisplayAll();
}

// The row is not checked here and must lie in 1 to 20. With an empty text the row is not saved.
void TBriskConfRules::SetSpecialChar(int row, const std::string& text) {
  const int slot = kSpecialSlot + row;
  EnsureSlot(slot);
  SpecialCharacters[row - 1] = text;
  SequenceKeys[slot] = "Special Characters/" + text;
}

std::string TBriskConfRules::FileNameOf(const std::string& driverName) {
  return driverName.find('.') == std::string::npos ? driverName + ".bpr" : driverName;
}

// A name that differs only in case passes, since the file found would be the driver's own. The
// folder is joined as it stands, so it must end with a separator. NewName later lets WriteDriver
// delete the old file.
bool TBriskConfRules::AcceptDriverName(const std::string& folder, const std::string& oldName,
                                       const std::string& newName) {
  if (nocase::Equal(newName, oldName)) return true;
  const std::string path = folder + FileNameOf(newName);
  if (std::filesystem::exists(path)) {
    MsgError(Msg::FileExistsAlready, path);
    return false;
  }
  NewName = true;
  return true;
}

// The texts are parsed before the file is touched, so a bad sequence raises its error and leaves
// the file as it was.
void TBriskConfRules::WriteDriver(const std::string& folder, const std::string& oldName) {
  EnterAll();
  const std::string path = folder + FileNameOf(Fields.DriverName);
  DescriptionOrPortChanged = Fields.Description != FileDescription || Fields.Port != FilePort;
  IniFile(path).Update([&](IniDocument& ini) {
    // Empty slots are not written, so without this erasing the old entry of a cleared slot would
    // survive.
    for (const char* section : {"General", "Font 1", "Font 2", "Font 3", "Font 4", "Font 5", "Bold",
                                "Italic", "Underline", "Semi-Graphic", "Special Characters"})
      ini.EraseSection(section);
    // Cuts at the first slash, so a special character that is itself a slash keeps its key:
    // "Special Characters//" gives "/".
    const auto seq = [&](int slot) {
      const std::string& key = SequenceKeys[slot];
      const auto slash = key.find('/');
      if (slash + 1 < key.size() && !Sequences[slot].empty())
        ini.SetValue(key.substr(0, slash), key.substr(slash + 1), DecimalList(Sequences[slot]));
    };
    const std::string general = "General";
    ini.AddSection(general);
    ini.SetValue(general, "Description", Fields.Description);
    ini.SetValue(general, "Port", Fields.Port);
    const TBriskPort port = TBriskPrinter::FindPort(Fields.Port);
    // Needs bpCom1 to bpCom4 to be consecutive. A file name is written for NET and FILE alone;
    // left under LPT1, it would make ReadDriver turn the port into FILE.
    if (port >= bpCom1 && port <= bpCom4) {
      ini.SetValue(general, "BaudRate", Fields.BaudRate);
      ini.SetValue(general, "ByteSize", std::to_string(Fields.ByteSize));
      ini.SetValue(general, "Parity", std::to_string(Fields.Parity));
      ini.SetValue(general, "StopBits", std::to_string(Fields.StopBits));
    } else if (port == bpNet || port == bpFile) {
      ini.SetValue(general, "FileName", Fields.FileName);
    }
    ini.SetValue(general, "CPI", std::to_string(Fields.CPI));
    ini.SetValue(general, "LPI", std::to_string(Fields.LPI));
    ini.SetValue(general, "Direct", BoolText(Fields.Direct));
    ini.SetValue(general, "Fonts", BoolText(Fields.Fonts));
    ini.SetValue(general, "Styles", BoolText(Fields.Styles));
    ini.SetValue(general, "Borders", BoolText(Fields.Borders));
    ini.SetValue(general, "ThickLine", std::to_string(Fields.ThickLine));
    for (int slot = 0; slot < 5; ++slot) seq(slot);
    // Fonts in order; the first faulty one ends them, the rest is saved.
    for (int n = 1; n <= 5; ++n) {
      // Font 1 has slots 5 and 6, font 5 has 13 and 14, and begin - 2 is the begin of the font
      // before. A font with both slots empty is skipped, even if it has a density.
      const int begin = 2 * n + 3, end = begin + 1;
      const bool hasBegin = !Sequences[begin].empty(), hasEnd = !Sequences[end].empty();
      if (!hasBegin && !hasEnd) continue;
      const std::string title = LangStr(Msg::BriskFont1 + n - 1);
      std::int32_t fault = 0;
      if (hasBegin != hasEnd) fault = Msg::BriskBeginOrEndMissing;
      else if (n > 1 && Sequences[begin - 2].empty()) fault = Msg::BriskFontGap;
      else if (Fields.Densities[n - 1] == 0) fault = Msg::BriskNoDensity;
      // The font sections were erased above, so this font and those after it are absent from the
      // saved file.
      if (fault) {
        MsgError(fault, title);
        break;
      }
      seq(begin);
      seq(end);
      ini.SetValue(FontSection(n), "CPI", std::to_string(Fields.Densities[n - 1]));
    }
    for (int slot = 15; slot < kFixedSlots; ++slot) seq(slot);
    for (int row = 1; row <= 20 && kSpecialSlot + row < int(Sequences.size()); ++row)
      if (!SpecialCharacters[row - 1].empty()) seq(kSpecialSlot + row);
    return true;
  });
  // The old file goes after the new one is written. Comparing full file names keeps "laser" and
  // "laser.bpr" from counting as a rename, which would delete the file just saved.
  if (NewName && !nocase::Equal(FileNameOf(oldName), FileNameOf(Fields.DriverName)))
    std::filesystem::remove(folder + FileNameOf(oldName));
}

// A special character is matched exactly, case included, and gives the first byte of its slot.
// Failing that, ASCII passes unchanged and the rest goes through Windows-1252, with a question
// mark where that has no code.
char TBriskConfRules::TranslateChar(const std::string& ch) const {
  for (int row = 1; row <= 20; ++row) {
    const int slot = kSpecialSlot + row;
    if (!SpecialCharacters[row - 1].empty() && SpecialCharacters[row - 1] == ch &&
        slot < int(Sequences.size()) && !Sequences[slot].empty())
      return Sequences[slot][0];
  }
  std::size_t i = 0;
  const char32_t cp = utf8::Next(ch, i);
  if (cp < 0x80) return char(cp);
  const unsigned char b = utf8::ToWindows1252(cp);
  return b ? char(b) : '?';
}

// Goes through the text one UTF-8 character at a time. "<Bold/Begin>" becomes the bytes of slot
// 15; an unknown name adds nothing, and a ">" outside a name is dropped. The name's state outlives
// the line, so a name left open goes on in the next one.
std::string TBriskConfRules::TranslateTest(const std::vector<std::string>& lines) const {
  std::string out, name;
  bool inName = false;
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t start = i;
      utf8::Next(line, i);
      const std::string ch = line.substr(start, i - start);
      if (ch == "<") {
        inName = true;
        name.clear();
      } else if (inName && ch == ">") {
        inName = false;
        for (std::size_t slot = 0; slot < SequenceKeys.size(); ++slot)
          if (nocase::Equal(SequenceKeys[slot], name)) {
            out += Sequences[slot];
            break;
          }
      } else if (inName) {
        name += ch;
      } else if (ch != ">") {
        out += TranslateChar(ch);
      }
    }
    out += Sequences[kNewLineSlot];
    // Checked after each line: 1025 bytes pass, 1026 raise the error.
    if (out.size() > kTestBytes)
      RaiseError(Msg::InternalError, "test text longer than " + std::to_string(kTestBytes));
  }
  return out;
}

// The text is translated before the printer is touched, so a bad sequence or too long a text
// raises its error with no port opened.
void TBriskConfRules::TestPrint(TBriskPrinter& printer, const std::vector<std::string>& lines) {
  EnterAll();
  const std::string bytes = TranslateTest(lines);
  printer.Port = Fields.Port;
  printer.FileName = Fields.FileName;
  printer.Direct = true;
  printer.BaudRate = std::uint16_t(ReadNumber(Fields.BaudRate, 10).value_or(0));
  printer.ByteSize = Fields.ByteSize;
  printer.Parity = Fields.Parity;
  printer.StopBits = Fields.StopBits;
  // The test text carries its own job sequences.
  printer.BeginSequences[TBriskPrinter::sqJob].clear();
  printer.EndSequences[TBriskPrinter::sqJob].clear();
  printer.SetDimensions(256, 255, 255, 1, poPortrait);
  printer.Open("Printer test");
  try {
    printer.WriteToPort(bytes);
    // If this call itself fails, Close(false) still follows and the error goes on to the caller.
    printer.Close(true);
  } catch (...) {
    printer.Close(false);
    throw;
  }
}

}  // namespace qy
