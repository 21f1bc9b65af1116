/*
 * Prints text-mode reports on a grid of character cells, steered by byte sequences that a chosen
 * ".bpr" driver file defines. Settings build up in layers: built-in defaults, then the driver
 * file, then the channel's Params. Between Open and Close, Write and DrawLine fill the grid, and
 * PrintPage turns it row by row into bytes in OutBuffer, which WriteToPort sends to a device, a
 * file or a temporary file meant for a CUPS queue. The dimensions must be set before Open, because
 * clearing and printing cover just Columns by Lines cells. lastAttr_ holds the style and font the
 * printer is in at the end of the bytes produced so far.
 */
#include "output/printer/brisk_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "lib/lang_string.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/ini_file.h"
#include "platform/nocase.h"
#include "platform/printers/print_system.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qy {

// The four digits tell what touches a cell on its left, top, right and bottom: 0 for no line, 1
// for a single one, 2 for a double one. "0011" is thus a corner with single lines going right and
// down. AnalyseBorders builds its codes in the same digit order.
const std::array<const char*, 40> kJunctionCodes = {
    "1010", "0101", "0011", "1001", "0110", "1100", "1011", "1101", "1110", "0111",
    "1111", "2020", "0202", "0022", "2002", "0220", "2200", "2022", "2202", "2220",
    "0222", "2222", "0012", "1002", "0210", "1200", "0021", "2001", "0120", "2100",
    "2021", "2101", "2120", "0121", "1012", "1202", "1210", "0212", "1212", "2121"};

namespace {

// Entry i is the character code written for kJunctionCodes[i], so both lists must keep the same
// order: entry 10, 43, goes with "1111".
constexpr std::array<int, 40> kDefaultJunctionChars = {
    45, 124, 45, 45, 45, 45, 45, 124, 45, 124, 43, 61,  124, 61,  61,  61,  61,  61,  124, 124,
    61, 43,  45, 45, 45, 45, 61, 61,  61, 61,  61, 124, 61,  124, 124, 124, 124, 124, 43,  43};

// FindPort casts a position in this list to TBriskPort, so the order must stay that of the
// enumeration.
constexpr const char* kPortNames[] = {"LPT1", "LPT2", "COM1", "COM2",
                                      "COM3", "COM4", "NET",  "FILE"};
// Limit of both columns and rows, and also the stride of the grid: a cell is at row * 256 + column
// whatever the paper's width.
constexpr std::int32_t kMaxCells = 256;
constexpr char kCupsPrefix[] = "cups:";

// The whole trimmed text must be one decimal integer that fits 32 bits. Empty text, "12a" and an
// overflowing number all give nullopt, so each caller picks its own fallback.
std::optional<std::int32_t> ParseInt(std::string_view text) {
  text = TrimView(text);
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return value;
}

// What the driver reader's booleans take: an integer other than 0.
bool IniBool(const IniDocument& ini, std::string_view section, std::string_view key, bool def) {
  const auto value = ini.Value(section, key);
  if (!value) return def;
  const auto n = ParseInt(*value);
  // Text that is not an integer counts as absent: "TRUE" gives the default here, whereas
  // ChannelBool takes it as true.
  return n ? *n != 0 : def;
}

std::int32_t IniInt(const IniDocument& ini, std::string_view section, std::string_view key,
                    std::int32_t def) {
  const auto value = ini.Value(section, key);
  if (!value) return def;
  return ParseInt(*value).value_or(def);
}

// Anything but "1" or "TRUE" in any case is false, so "2" is false here although IniBool takes it
// as true.
bool ChannelBool(const std::string& value) { return value == "1" || nocase::Equal(value, "TRUE"); }

std::string Stem(const std::string& file) { return std::filesystem::path(file).stem().string(); }

// The characters of a report text as single bytes for the printer: a
// special character as its driver byte, the others in Windows-1252.
std::string ToPrinterBytes(const std::string& text,
                           const std::vector<std::pair<std::string, std::string>>& special) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = utf8::Next(text, i);
    const std::string_view ch(text.data() + start, i - start);
    // The special characters are looked up first, so a driver can remap even an ASCII character.
    // As Write passes one byte for each of them, the result has one byte per character and its
    // size can be used as a count of characters.
    auto it = std::find_if(special.begin(), special.end(),
                           [&](const auto& entry) { return entry.first == ch; });
    if (it != special.end()) out += it->second;
    else if (cp < 0x80) out += char(cp);
    else if (const unsigned char b = utf8::ToWindows1252(cp)) out += char(b);
    else out += '?';
  }
  return out;
}

// Gives the digit of a junction code for a left or right neighbour. If the driver has one
// character for both kinds of line, the first test wins and a double line counts as single.
std::int32_t HorizontalType(char c, const std::array<char, 4>& lines) {
  return c == lines[0] ? 1 : c == lines[1] ? 2 : 0;
}

std::int32_t VerticalType(char c, const std::array<char, 4>& lines) {
  return c == lines[2] ? 1 : c == lines[3] ? 2 : 0;
}

}  // namespace

std::string DefaultDriverText() {
  std::string text =
      "[General]\nDescription=Sortie fichier\nPort=FILE\nFileName=\nCPI=10\nLPI=8\nFonts=1\n"
      "Styles=1\nBorders=1\nThickLine=3\nNewLine=13,10\n\n[Semi-Graphic]\n";
  for (std::size_t i = 0; i < kJunctionCodes.size(); ++i)
    text += std::string(kJunctionCodes[i]) + "=" + std::to_string(kDefaultJunctionChars[i]) + "\n";
  return text;
}

// Reads a list of decimal byte values: "13, 10" becomes the two bytes 13 and 10. Blank text is a
// valid empty sequence, but an empty item, as in "13,", or a value above 255 makes the whole list
// invalid.
std::optional<std::string> TBriskPrinter::DecodeSequence(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t') compact += c;
  std::string bytes;
  if (compact.empty()) return bytes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = compact.find(',', start);
    const auto value = ParseInt(std::string_view(compact).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    bytes += char(*value);
    if (comma == std::string::npos) return bytes;
    start = comma + 1;
  }
}

// The case of the name is ignored: "com1" matches position 2. An unknown name gives bpNone, which
// OpenPort refuses with an error.
TBriskPort TBriskPrinter::FindPort(const std::string& port) {
  for (std::size_t i = 0; i < std::size(kPortNames); ++i)
    if (nocase::Equal(port, kPortNames[i])) return TBriskPort(i);
  return bpNone;
}

TBriskPrinter::TBriskPrinter(const std::string& printerName, const std::vector<std::string>* params,
                             TBriskSetup setup)
    : TCustomPrinter(printerName, params), setup_(std::move(setup)) {
  namespace fs = std::filesystem;
  const std::string folder = DriverFolder();
  std::error_code ec;
  // The default driver is written just when the folder itself is missing. An existing folder
  // without drivers is left as it is, and AssignPrinters then raises NoBriskPrinter.
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    std::ofstream(folder + "File.bpr", std::ios::binary) << DefaultDriverText();
  }
  DefaultPrinterIndex = 0;
  // A negative index means that no driver has been chosen yet; GetPrinterIndex settles it at the
  // first request.
  PrinterIndex = -1;
  grid_.assign(kMaxCells * kMaxCells, ' ');
  gridAttrs_.assign(kMaxCells * kMaxCells, 0);
  rowTexts_.resize(kMaxCells);
  // The name given to the constructor takes the place of a "Printer=" line in Params, so that
  // ReadChannelParams selects it now and again at each later reading.
  if (!printerName.empty()) {
    auto it = std::find_if(Params.begin(), Params.end(), [](const std::string& line) {
      return nocase::StartsWith(line, "Printer=");
    });
    if (it != Params.end()) *it = "Printer=" + printerName;
    else Params.push_back("Printer=" + printerName);
  }
  ReadParams();
}

// Leaves the printer without ending the job: no page and no closing sequence is sent. A temporary
// file still named here belongs to a job that Close did not hand over, so it is deleted.
TBriskPrinter::~TBriskPrinter() {
  if (portHandle_ >= 0) ClosePort();
  if (!cupsFile_.empty()) std::remove(cupsFile_.c_str());
}

std::string TBriskPrinter::DriverFolder() const {
  std::string folder = setup_.DriverFolder.empty() ? Process().qyLumideskPath + "BriskPrinter/"
                                                   : setup_.DriverFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Empty when the index lies outside the list, which makes ReadChannelParams skip the driver file.
// A name without extension gets ".bpr".
std::string TBriskPrinter::DriverName() const {
  const std::int32_t index = GetPrinterIndex();
  if (index < 0 || index >= std::int32_t(DriverFiles.size())) return {};
  std::string name = DriverFiles[index];
  if (std::filesystem::path(name).extension().empty()) name += ".bpr";
  return name;
}

// The indexes are not checked: both must lie in 0..255.
std::uint8_t TBriskPrinter::Cell(std::int32_t column, std::int32_t row) const {
  return grid_[row * kMaxCells + column];
}

std::uint8_t TBriskPrinter::CellAttr(std::int32_t column, std::int32_t row) const {
  return gridAttrs_[row * kMaxCells + column];
}

// Fills three parallel lists, where one position stands for the same driver in each. A folder that
// cannot be read gives empty lists, not an exception from the directory iterator.
void TBriskPrinter::SearchPrinters(std::vector<std::string>& files,
                                   std::vector<std::string>& descriptions,
                                   std::vector<std::string>& ports) const {
  namespace fs = std::filesystem;
  struct Entry {
    std::string file, description, port;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(DriverFolder(), ec)) {
    const std::string name = item.path().filename().string();
    if (!item.is_regular_file(ec) || !nocase::Equal(item.path().extension().string(), ".bpr"))
      continue;
    const IniFile ini(item.path().string());
    entries.push_back({name, ini.ReadString("General", "Description", Stem(name)),
                       nocase::Upper(ini.ReadString("General", "Port", "LPT1"))});
  }
  // Directory order is arbitrary. Sorting by description, then by file name, gives a driver the
  // same index in each run as long as the set of drivers stays the same.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.description != b.description ? a.description < b.description : a.file < b.file;
  });
  files.clear();
  descriptions.clear();
  ports.clear();
  for (auto& e : entries) {
    files.push_back(e.file);
    descriptions.push_back(e.description);
    ports.push_back(e.port);
  }
}

void TBriskPrinter::AssignPrinters() {
  std::vector<std::string> ports;
  SearchPrinters(DriverFiles, Printers, ports);
  if (DriverFiles.empty()) RaiseError(Msg::NoBriskPrinter);
  const std::string on = " " + LangStr(Msg::PrinterOnPortWord) + " ";
  // The displayed name becomes description, linking word and port, while DriverFiles keeps the
  // bare file name at the same index.
  for (std::size_t i = 0; i < Printers.size(); ++i) Printers[i] += on + ports[i];
}

// The list is read from disk at the first request and then kept, hence the const_cast. The call
// raises an error if no driver is found.
const std::vector<std::string>& TBriskPrinter::GetPrinters() const {
  if (Printers.empty()) const_cast<TBriskPrinter*>(this)->AssignPrinters();
  return Printers;
}

// Without an explicit choice, takes the driver whose file name equals setup_.DefaultDriver, or
// index 0 if none does. The answer is stored, so a later change of the default has no effect on
// it.
std::int32_t TBriskPrinter::GetPrinterIndex() const {
  if (PrinterIndex >= 0) return PrinterIndex;
  GetPrinters();
  std::int32_t index = 0;
  for (std::size_t i = 0; i < DriverFiles.size(); ++i)
    if (!setup_.DefaultDriver.empty() && nocase::Equal(DriverFiles[i], setup_.DefaultDriver))
      index = std::int32_t(i);
  const_cast<TBriskPrinter*>(this)->PrinterIndex = index;
  return index;
}

void TBriskPrinter::SetPrinterIndex(std::int32_t index) {
  // -1 asks for the default driver; any other index outside the list is refused before
  // PrinterIndex changes.
  if (index == -1) index = DefaultPrinterIndex;
  if (index < 0 || index >= std::int32_t(GetPrinters().size()))
    RaiseError(Msg::BadPrinterConfigNumber, std::to_string(index));
  PrinterIndex = index;
}

void TBriskPrinter::SelectPrinter(const std::string& name) {
  GetPrinters();
  // Driver file names are tried before the base class looks the name up, so "File.bpr" can be
  // given as well as a displayed name.
  for (std::size_t i = 0; i < DriverFiles.size(); ++i)
    if (nocase::Equal(DriverFiles[i], name)) return SetPrinterIndex(std::int32_t(i));
  TCustomPrinter::SelectPrinter(name);
}

// The defaults must be set first: ReadDriverFile falls back on the current value of most settings
// when its key is absent, and the channel's values then replace both.
void TBriskPrinter::ReadParams() {
  Port = "LPT1";
  Direct = Borders = Fonts = Styles = true;
  CPI = 10;
  LPI = 8;
  ThickLine = 3;
  ReadChannelParams();
}

void TBriskPrinter::ReadChannelParams() {
  // An index takes precedence over a name. The driver has to be chosen before its file is read
  // below.
  if (const std::string index = ValueOf(Params, "PrinterIndex"); !index.empty()) {
    const auto n = ParseInt(index);
    if (!n) RaiseError(Msg::BadIntegerValue, index);
    SetPrinterIndex(*n);
  } else if (const std::string printer = ValueOf(Params, "Printer"); !printer.empty()) {
    SelectPrinter(printer);
  }
  if (!DriverName().empty()) ReadDriverParams();
  const auto text = [this](const char* name, std::string& target) {
    if (std::string v = ValueOf(Params, name); !v.empty()) target = std::move(v);
  };
  const auto flag = [this](const char* name, bool& target) {
    if (std::string v = ValueOf(Params, name); !v.empty()) target = ChannelBool(v);
  };
  // An empty parameter leaves the driver's value in place, but one that is not an integer sets the
  // number to 0, whereas IniInt would keep the former value.
  const auto number = [this](const char* name, std::int32_t& target) {
    if (std::string v = ValueOf(Params, name); !v.empty()) target = ParseInt(v).value_or(0);
  };
  if (std::string port = ValueOf(Params, "Port"); !port.empty()) Port = nocase::Upper(port);
  // Fills in the file names that are still empty after the driver was read; an explicit FileName
  // or SpoolFileName below replaces it.
  if (const std::string name = ValueOf(Params, "DefaultFileName"); !name.empty()) {
    if (FileName.empty()) FileName = name;
    if (SpoolFileName.empty()) SpoolFileName = name;
  }
  text("FileName", FileName);
  text("SpoolFileName", SpoolFileName);
  flag("Direct", Direct);
  flag("Borders", Borders);
  flag("Fonts", Fonts);
  flag("Styles", Styles);
  number("CPI", CPI);
  number("LPI", LPI);
  number("ThickLine", ThickLine);
  number("ByteSize", ByteSize);
  number("Parity", Parity);
  number("StopBits", StopBits);
  if (std::string v = ValueOf(Params, "BaudRate"); !v.empty())
    BaudRate = std::uint16_t(ParseInt(v).value_or(0));
  // Without a driver file these lists may still be too short. Open, PrintPage and Close index them
  // up to sqFont0 without checking.
  if (BeginSequences.size() <= sqFont0) {
    BeginSequences.resize(sqFont0 + 1);
    EndSequences.resize(sqFont0 + 1);
  }
  if (BeginSequences[sqNewLine].empty()) BeginSequences[sqNewLine] = "\r\n";
  if (FontCPIs.empty()) FontCPIs.assign(1, char(CPI));
  // The channel may have changed CPI after the driver was read, and font 0 stands for the
  // printer's basic pitch, so it must follow before the ratios are worked out.
  FontCPIs[0] = char(CPI);
  FontBaseLength.fill(1);
  FontRatio.fill(1);
  for (std::size_t n = 1; n < FontCPIs.size(); ++n) {
    FontBaseLength[n] = GetFontBaseLength(std::int32_t(n));
    // Grid cells taken by one character of the font: at 10 CPI, a 20 CPI font gives 0.5 and a 5
    // CPI font gives 2.
    FontRatio[n] = double(CPI) / std::uint8_t(FontCPIs[n]);
  }
}

// Gives a number of characters that fills a whole number of cells. Each divisor from 2 up to the
// smaller pitch is tried once on both values: font 15 against 10 becomes 3 against 2, so three
// characters take two cells. The limit is fixed beforehand because f and c shrink in the loop.
std::uint8_t TBriskPrinter::GetFontBaseLength(std::int32_t font) const {
  std::int32_t f = std::uint8_t(FontCPIs[font]), c = CPI;
  const std::int32_t last = std::min(f, c);
  for (std::int32_t i = 1; i <= last; ++i)
    if (f % i == 0 && c % i == 0 && i > 1) {
      f /= i;
      c /= i;
    }
  return std::uint8_t(std::max(1, f));
}

void TBriskPrinter::ReadDriverParams() { ReadDriverFile(DriverFolder() + DriverName()); }

void TBriskPrinter::ReadDriverFile(const std::string& path) {
  const IniFile file(path);
  const IniDocument& ini = file.Document();
  const auto refuse = [&](const std::string& section) {
    RaiseError(Msg::BadPrinterConfigFile, path + ", [" + section + "]");
  };
  // An absent key is an empty sequence, so the feature sends nothing. A malformed list raises an
  // error naming the file and section.
  const auto seq = [&](const std::string& section, const char* key) {
    const auto bytes = DecodeSequence(ini.Value(section, key).value_or(""));
    if (!bytes) refuse(section);
    return *bytes;
  };
  // Drops the sequences of a driver read earlier. The lists end exactly at the slot of font 0, so
  // the push_back calls below put font n at sqFont0 + n.
  BeginSequences.assign(sqFont0 + 1, {});
  EndSequences.assign(sqFont0 + 1, {});
  const std::string general = "General";
  if (auto port = ini.Value(general, "Port")) Port = nocase::Upper(*port);
  // Unlike Port, the file name does not keep its former value, so that DefaultFileName can fill it
  // when the driver has none.
  FileName = ini.Value(general, "FileName").value_or("");
  Direct = IniBool(ini, general, "Direct", Direct);
  CPI = IniInt(ini, general, "CPI", CPI);
  LPI = IniInt(ini, general, "LPI", LPI);
  ThickLine = IniInt(ini, general, "ThickLine", ThickLine);
  Borders = IniBool(ini, general, "Borders", Borders);
  Fonts = IniBool(ini, general, "Fonts", Fonts);
  Styles = IniBool(ini, general, "Styles", Styles);
  BaudRate = std::uint16_t(IniInt(ini, general, "BaudRate", BaudRate));
  ByteSize = IniInt(ini, general, "ByteSize", ByteSize);
  Parity = IniInt(ini, general, "Parity", Parity);
  StopBits = IniInt(ini, general, "StopBits", StopBits);
  BeginSequences[sqJob] = seq(general, "Begin");
  EndSequences[sqJob] = seq(general, "End");
  BeginSequences[sqNewLine] = seq(general, "NewLine");
  BeginSequences[sqNewPage] = seq(general, "NewPage");
  BeginSequences[sqPaperHeight] = seq(general, "SetPaperHeight");
  const char* styles[] = {"Bold", "Italic", "Underline"};
  for (int i = 0; i < 3; ++i) {
    // The slots for bold, italic and underline must be consecutive and in this order; ApplyAttr
    // steps through them the same way.
    BeginSequences[sqBold + i] = seq(styles[i], "Begin");
    EndSequences[sqBold + i] = seq(styles[i], "End");
  }
  FontCPIs.assign(1, char(CPI));
  for (int n = 1; n < 32; ++n) {
    const std::string section = "Font " + std::to_string(n);
    const std::int32_t cpi = IniInt(ini, section, "CPI", 0);
    // The first section without a positive CPI ends the fonts: if "Font 2" is missing, "Font 3" is
    // not read.
    if (cpi <= 0) break;
    FontCPIs += char(std::min(cpi, 255));
    BeginSequences.push_back(seq(section, "Begin"));
    EndSequences.push_back(seq(section, "End"));
  }
  SemiGraphics.clear();
  for (const auto& [key, value] : ini.Values("Semi-Graphic")) {
    // The key is read as a decimal number, so "0011" is stored as 11, the value AnalyseBorders
    // computes for that junction.
    const auto code = ParseInt(key);
    const auto bytes = DecodeSequence(value);
    // A junction replaces the content of one grid cell, so it must be exactly one byte.
    if (!code || !bytes || bytes->size() != 1) refuse("Semi-Graphic");
    SemiGraphics.emplace(*code, (*bytes)[0]);
  }
  // The slots are single horizontal, double horizontal, single vertical and double vertical. A
  // code the driver lacks leaves the slot's character unchanged.
  const auto lineChar = [this](std::int32_t code, std::size_t slot) {
    if (auto it = SemiGraphics.find(code); it != SemiGraphics.end()) lineChars_[slot] = it->second;
  };
  lineChar(1010, 0);
  // A driver without a double horizontal line draws it with the single one.
  if (SemiGraphics.count(2020)) lineChar(2020, 1);
  else lineChar(1010, 1);
  lineChar(101, 2);
  lineChar(202, 3);
  SpecialChars.clear();
  SpecialCodes.clear();
  for (const auto& [key, value] : ini.Values("Special Characters")) {
    const auto bytes = DecodeSequence(value);
    if (!bytes || bytes->size() != 1) refuse("Special Characters");
    // Write pairs the nth character of SpecialChars with the nth byte of SpecialCodes, so each key
    // has to be a single character for the two to stay in step.
    SpecialChars += key;
    SpecialCodes += *bytes;
  }
  Specials.clear();
  for (const auto& [key, value] : ini.Values("Special")) {
    const auto bytes = DecodeSequence(value);
    if (!bytes) refuse("Special");
    Specials.emplace_back(key, *bytes);
  }
}

bool TBriskPrinter::Configure(bool allowRename) {
  GetPrinters();
  if (!Editor) return false;
  const TEditResult result = Editor(*this, allowRename);
  if (!result.Confirmed) return false;
  if (result.Renamed || result.DescriptionOrPortChanged) {
    Printers.clear();
    AssignPrinters();
    // The list is sorted again: the driver saved stays the one chosen.
    for (std::size_t i = 0; i < DriverFiles.size(); ++i)
      if (nocase::Equal(DriverFiles[i], result.DriverName)) PrinterIndex = std::int32_t(i);
  }
  // The driver is read again even if its name and port are unchanged, so that its other edited
  // settings take effect.
  ReadParams();
  return true;
}

void TBriskPrinter::DisplayFonts(std::vector<std::string>& names) { names = FontFamilyNames(); }

void TBriskPrinter::SetDimensions(std::int32_t paperSize, std::int32_t paperWidth,
                                  std::int32_t paperHeight, std::int32_t paperSliceCount,
                                  TPrinterOrientation orientation) {
  TCustomPrinter::SetDimensions(paperSize, paperWidth, paperHeight, paperSliceCount, orientation);
  // Paper sizes are counted in cells here, and the grid has 256 in each direction. Larger paper
  // would make Clear and PrintPage run into the next row or past the end.
  if (paperWidth > kMaxCells || paperHeight > kMaxCells)
    RaiseError(Msg::BadPaperSize, std::to_string(paperWidth) + " x " + std::to_string(paperHeight));
  if (paperSliceCount != 1) RaiseError(Msg::BadPropertyValue, "SliceCount");
  Columns = std::max(0, paperWidth);
  Lines = std::max(0, paperHeight);
}

void TBriskPrinter::Clear() {
  for (std::int32_t row = 0; row < Lines; ++row) {
    std::fill_n(grid_.begin() + row * kMaxCells, Columns, std::uint8_t(' '));
    std::fill_n(gridAttrs_.begin() + row * kMaxCells, Columns, std::uint8_t(0));
  }
  // The cells of condensed text hold indexes into these lists, so both must be emptied together.
  for (auto& texts : rowTexts_) texts.clear();
  PageEmpty = true;
  OutBuffer.clear();
}

// True for a font with more characters per inch than font 0. Several of its characters share a
// cell, so Write keeps the text in rowTexts_. The casts keep pitches above 127 from comparing as
// negative where char is signed.
bool TBriskPrinter::Condensed(std::int32_t font) const {
  return font > 0 && font < std::int32_t(FontCPIs.size()) &&
         std::uint8_t(FontCPIs[font]) > std::uint8_t(FontCPIs[0]);
}

// Places one text on the grid. With CPI 10 and a 20 CPI font, "abc" is padded to four characters
// and takes two cells: the first holds the text's number in its row, the second 0. A maxWidth of 1
// would cut it to "ab" in one cell.
void TBriskPrinter::Write(std::string text, std::int32_t column, std::int32_t row,
                          std::uint8_t attr, std::int32_t maxWidth) {
  std::vector<std::pair<std::string, std::string>> special;
  for (std::size_t i = 0, pos = 0; i < SpecialCodes.size() && pos < SpecialChars.size(); ++i) {
    std::size_t next = pos;
    utf8::Next(SpecialChars, next);
    special.emplace_back(SpecialChars.substr(pos, next - pos), std::string(1, SpecialCodes[i]));
    pos = next;
  }
  text = ToPrinterBytes(text, special);
  const std::int32_t font = attr & kFontMask;
  std::size_t cells = text.size();
  if (font != 0 && font < std::int32_t(FontCPIs.size())) {
    const std::size_t base = std::max<std::size_t>(1, FontBaseLength[font]);
    // Padding to a multiple of the base length makes the text end on a cell boundary, so what
    // follows on the row stays aligned.
    if (text.size() % base) text.append(base - text.size() % base, ' ');
    const auto count = [&] { return std::size_t(std::lround(text.size() * FontRatio[font])); };
    cells = count();
    // 0 means no limit. The cut removes whole base lengths, so the cell count remains exact; a
    // negative width removes the whole text.
    if (maxWidth != 0)
      while (cells > std::size_t(std::max(0, maxWidth)) && !text.empty()) {
        text.resize(text.size() - std::min(base, text.size()));
        cells = count();
      }
    // A wide character covers more than one cell. At CPI 10, "ab" in a 5 CPI font needs four
    // cells, so two zero bytes are added; PrintPage skips them, as the printer has already moved
    // that far.
    if (std::uint8_t(FontCPIs[font]) < std::uint8_t(FontCPIs[0]) && text.size() < cells)
      text.append(cells - text.size(), '\0');
  }
  // Clipped to the grid: nothing outside it, cells past its right edge
  // dropped (a narrow text keeps its characters, printed from its cell).
  if (text.empty() || row < 0 || row >= std::min(Lines, kMaxCells) || column < 0 ||
      column >= kMaxCells)
    return;
  const auto put = [&](std::int32_t col, std::uint8_t byte) {
    if (col >= kMaxCells) return;
    grid_[row * kMaxCells + col] = byte;
    gridAttrs_[row * kMaxCells + col] = attr;
  };
  if (Condensed(font)) {
    auto& texts = rowTexts_[row];
    // A cell is one byte and 0 means "covered", which leaves the numbers 1 to 255 for the
    // condensed texts of a row. A further one is dropped.
    if (texts.size() >= 255) return;
    texts.push_back(text);
    put(column, std::uint8_t(texts.size()));
    // The remaining cells under the text are set to 0, so that PrintPage does not print their
    // former content after it.
    for (std::size_t i = 1; i < cells; ++i) put(column + std::int32_t(i), 0);
  } else {
    for (std::size_t i = 0; i < text.size(); ++i)
      put(column + std::int32_t(i), std::uint8_t(text[i]));
  }
  PageEmpty = false;
}

void TBriskPrinter::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                             std::int32_t kind) {
  // 1 draws a single line, anything above it a double one, and 0 or less nothing.
  if (kind <= 0) return;
  const auto set = [this](std::int32_t col, std::int32_t row, char c, char keep) {
    if (col < 0 || row < 0 || col >= std::min(Columns, kMaxCells) ||
        row >= std::min(Lines, kMaxCells))
      return;
    auto& cell = grid_[row * kMaxCells + col];
    // A double line already in the cell survives a single line drawn over it in the same
    // direction, so the order of drawing does not matter there. A crossing line does replace the
    // character, and AnalyseBorders puts the junction in later.
    if (char(cell) != keep) cell = std::uint8_t(c);
  };
  if (x1 == x2) {
    const char c = kind == 1 ? SingleVertical() : DoubleVertical();
    for (std::int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
      set(x1, y, c, DoubleVertical());
  } else if (y1 == y2) {
    const char c = kind == 1 ? SingleHorizontal() : DoubleHorizontal();
    for (std::int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
      set(x, y1, c, DoubleHorizontal());
  } else {
    return;
  }
  PageEmpty = false;
}

void TBriskPrinter::AnalyseBorders() {
  // Every cell is classified on the page as drawn, before any junction
  // replaced a line character.
  const std::vector<std::uint8_t> drawn = grid_;
  const auto at = [&](std::int32_t col, std::int32_t row) -> char {
    // Outside the page there is no line, so a frame along the edge gets its corners like any
    // other.
    if (col < 0 || row < 0 || col >= Columns || row >= Lines) return 0;
    return char(drawn[row * kMaxCells + col]);
  };
  const auto isBorder = [this](char c) {
    return c != 0 && std::find(lineChars_.begin(), lineChars_.end(), c) != lineChars_.end();
  };
  for (std::int32_t row = 0; row < Lines; ++row)
    for (std::int32_t col = 0; col < Columns; ++col) {
      if (!isBorder(at(col, row))) continue;
      const std::int32_t digits[4] = {
          HorizontalType(at(col - 1, row), lineChars_), VerticalType(at(col, row - 1), lineChars_),
          HorizontalType(at(col + 1, row), lineChars_), VerticalType(at(col, row + 1), lineChars_)};
      const auto set =
          std::count_if(std::begin(digits), std::end(digits), [](auto d) { return d; });
      // With fewer than two neighbours the cell is the end of a line or stands alone, and keeps
      // its character.
      if (set < 2) continue;
      // Single lines to the right and below give 0 + 0 + 10 + 1 = 11, the driver's "0011". A code
      // the driver does not list leaves the line character in place.
      const std::int32_t code = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
      if (auto it = SemiGraphics.find(code); it != SemiGraphics.end())
        grid_[row * kMaxCells + col] = std::uint8_t(it->second);
    }
}

// Sends just the difference between the printer's present state and the wanted one: going from
// bold to bold italic emits the start of italic alone.
void TBriskPrinter::ApplyAttr(std::uint8_t attr) {
  const std::uint8_t bits[3] = {kBold, kItalic, kUnderline};
  for (int i = 0; i < 3; ++i) {
    const bool was = lastAttr_ & bits[i], is = attr & bits[i];
    if (is && !was) OutBuffer += BeginSequences[sqBold + i];
    if (was && !is) OutBuffer += EndSequences[sqBold + i];
  }
  const std::size_t before = sqFont0 + (lastAttr_ & kFontMask),
                    after = sqFont0 + (attr & kFontMask);
  if (before != after) {
    // The old font is ended before the new one starts. The slots of font 0 are empty, so returning
    // to it sends just the end sequence. A font number the driver does not define sends nothing.
    if (before < EndSequences.size()) OutBuffer += EndSequences[before];
    if (after < BeginSequences.size()) OutBuffer += BeginSequences[after];
  }
  lastAttr_ = attr;
}

void TBriskPrinter::PrintPage() {
  // The junctions have to be in the grid before the first row is turned into bytes.
  if (Borders) AnalyseBorders();
  for (std::int32_t row = 0; row < Lines; ++row) {
    for (std::int32_t col = 0; col < Columns; ++col) {
      const std::uint8_t cell = Cell(col, row);
      // The cell is covered by a condensed text or a wide character to its left, which has already
      // moved the printer past it.
      if (cell == 0) continue;
      if (CellAttr(col, row) != lastAttr_) ApplyAttr(CellAttr(col, row));
      if (Condensed(lastAttr_ & kFontMask)) {
        // With a condensed font the cell is a number counted from 1, not a character; 0 was
        // skipped above, so cell - 1 is a valid index once this test has passed.
        if (std::size_t(cell) > rowTexts_[row].size()) RaiseError(Msg::InternalError, "PrintPage");
        OutBuffer += rowTexts_[row][cell - 1];
      } else {
        OutBuffer += char(cell);
      }
    }
    while (!OutBuffer.empty() && OutBuffer.back() == ' ') OutBuffer.pop_back();
    OutBuffer += BeginSequences[sqNewLine];
    WriteToPort(OutBuffer);
  }
  // Styles and font are switched off before the page ends, so the next page starts in the state
  // that cleared cells expect.
  ApplyAttr(0);
  OutBuffer += BeginSequences[sqNewPage];
  WriteToPort(OutBuffer);
  Clear();
}

void TBriskPrinter::Open(const std::string& title) {
  TCustomPrinter::Open(title);
  title_ = title;
  // Without direct printing the job goes to a file, with text markers in place of the driver's
  // sequences for a new page and the job's start. This must come before FindPort, which reads the
  // changed Port.
  if (!Direct) {
    Port = "FILE";
    BeginSequences[sqNewPage] = "\x1b<NewPage>";
    BeginSequences[sqJob] = "\x1b<BriskPrinter=" + DriverName() + "," + std::to_string(PaperSize) +
                            "," + std::to_string(PWidth()) + "," + std::to_string(PHeight()) + "," +
                            std::to_string(int(Orientation)) + ">";
    EndSequences[sqJob].clear();
  }
  PortIndex = FindPort(Port);
  OpenPort();
  Clear();
  lastAttr_ = 0;
  // Clear empties OutBuffer, so the opening sequence has to be put in after it. It goes out with
  // the first row printed.
  OutBuffer = BeginSequences[sqJob];
}

void TBriskPrinter::Close(bool commit) {
  if (!Active()) return;
  // A page still in hand is printed even when the job is cancelled; commit decides afterwards
  // whether the result is sent or kept.
  if (!PageEmpty) PrintPage();
  OutBuffer += EndSequences[sqJob];
  WriteToPort(OutBuffer);
  ClosePort();
  if (!cupsQueue_.empty()) {
    // Both members are emptied before the job is sent, so that an error raised below leaves
    // nothing for the destructor or the next job.
    const std::string file = std::exchange(cupsFile_, {});
    const std::string queue = std::exchange(cupsQueue_, {});
    std::string error;
    // A cancelled job is not sent; the value 1 merely passes the failure test below. The temporary
    // file is deleted in either case.
    const std::int32_t job = commit ? (setup_.PrintSystem ? *setup_.PrintSystem : CupsPrintSystem())
                                          .SendRawJob(queue, file, title_, error)
                                    : 1;
    std::remove(file.c_str());
    if (job <= 0) RaiseError(Msg::PrinterNotConnected, queue + ": " + error);
    return;
  }
  if (!commit && createdFile_) std::remove(FileNameInUse().c_str());
  createdFile_ = false;
}

// The port is closed before the error is raised, which gives back its lock and, on a serial line,
// its former settings. ClosePort does nothing if no port was opened yet.
void TBriskPrinter::RaisePortError(std::int32_t number, const std::string& detail) {
  ClosePort();
  RaiseError(number, detail);
}

void TBriskPrinter::OpenPort() {
  createdFile_ = false;
  switch (PortIndex) {
    case bpLpt1:
    case bpLpt2:
    case bpCom1:
    case bpCom2:
    case bpCom3:
    case bpCom4: {
      // A port with no device assigned gives an empty name, which OpenDevicePort refuses.
      const auto it = setup_.PortDevices.find(Port);
      const std::string device = it == setup_.PortDevices.end() ? std::string() : it->second;
      if (device.rfind(kCupsPrefix, 0) == 0) {
        // The job's bytes wait in a file of their own, sent whole at Close.
        char name[] = "/tmp/lumi-brisk-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) RaisePortError(Msg::CantOpenPort, Port);
        portHandle_ = fd;
        cupsFile_ = name;
        // The array's size counts the terminating zero, hence the - 1: "cups:office" gives the
        // queue "office".
        cupsQueue_ = device.substr(std::size(kCupsPrefix) - 1);
        return;
      }
      OpenDevicePort(device);
      // Relies on the COM ports following the LPT ports in TBriskPort.
      if (PortIndex >= bpCom1) SetSerialState();
      return;
    }
    case bpNet: {
      const int fd =
          ::open(FileNameInUse().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) RaisePortError(Msg::CantAccessResource, FileName);
      portHandle_ = fd;
      createdFile_ = true;
      return;
    }
    case bpFile: {
      const std::string name = FileNameInUse();
      struct stat st {};
      if (::stat(name.c_str(), &st) == 0) {
        // Another program writing the file holds its lock.
        const int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        const bool locked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
        // Closing the descriptor also gives up the lock taken just to test whether the file was
        // free.
        if (other >= 0) ::close(other);
        if (locked || ::unlink(name.c_str()) != 0) RaisePortError(Msg::FileLockedByOtherUser, name);
      }
      // The old file has been unlinked, so O_EXCL makes the call fail if another program has
      // created the name in the meantime.
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) RaisePortError(Msg::CantOpenOutputFile, name);
      ::flock(fd, LOCK_EX | LOCK_NB);
      portHandle_ = fd;
      // Marks the file as this job's own, so that Close deletes it when the job is cancelled.
      createdFile_ = true;
      return;
    }
    default: RaisePortError(Msg::BadPortSpec, Port);
  }
}

void TBriskPrinter::OpenDevicePort(const std::string& device) {
  // O_NONBLOCK keeps the opening of a serial line from waiting for a carrier; WriteToPort does its
  // own waiting with poll. O_NOCTTY keeps the device from becoming the process's controlling
  // terminal.
  const int fd =
      device.empty() ? -1 : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RaisePortError(Msg::CantOpenPort, Port);
  // Stored before the lock is tried, so that RaisePortError closes the descriptor if the lock
  // fails.
  portHandle_ = fd;
  // Exclusive: a second job on the same port is refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) RaisePortError(Msg::CantOpenPort, Port);
}

namespace {

std::optional<speed_t> SpeedOf(std::int32_t baud) {
  static const std::pair<std::int32_t, speed_t> speeds[] = {
      {110, B110},     {300, B300},     {600, B600},      {1200, B1200},
      {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
      {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& [rate, speed] : speeds)
    if (rate == baud) return speed;
  return std::nullopt;
}

}  // namespace

void TBriskPrinter::SetSerialState() {
  if (::tcgetattr(portHandle_, &savedTermios_) != 0) RaisePortError(Msg::CantOpenPort, Port);
  // From here on ClosePort puts the former settings back, also when a setting below is refused.
  termiosSaved_ = true;
  termios state = savedTermios_;
  // Raw mode sends the driver's bytes unaltered; a terminal's output processing could otherwise
  // turn a line feed into two characters. It also selects 8 data bits, which stay when ByteSize is
  // 0.
  cfmakeraw(&state);
  // CLOCAL ignores the modem control lines, so a printer cable without a carrier signal works.
  state.c_cflag |= CLOCAL | CREAD;
  bool ok = true;
  if (BaudRate != 0) {
    const auto speed = SpeedOf(BaudRate);
    ok = speed && cfsetospeed(&state, *speed) == 0 && cfsetispeed(&state, *speed) == 0;
  }
  if (ByteSize != 0) {
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (ByteSize < 5 || ByteSize > 8) ok = false;
    else state.c_cflag = (state.c_cflag & ~CSIZE) | sizes[ByteSize - 5];
  }
  state.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  // 0 is no parity, 1 odd, 2 even, 3 mark and 4 space; CMSPAR makes the parity bit constant, at 1
  // with PARODD and at 0 without it.
  switch (Parity) {
    case 0: break;
    case 1: state.c_cflag |= PARENB | PARODD; break;
    case 2: state.c_cflag |= PARENB; break;
    case 3: state.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: state.c_cflag |= PARENB | CMSPAR; break;
    default: ok = false;
  }
  // One and a half stop bits: termios has no such setting.
  if (StopBits == 0) state.c_cflag &= ~CSTOPB;
  else if (StopBits == 2) state.c_cflag |= CSTOPB;
  else ok = false;
  // The settings are gathered first and applied in one call, so a value that is refused leaves the
  // line unchanged.
  if (!ok || ::tcsetattr(portHandle_, TCSANOW, &state) != 0)
    RaisePortError(Msg::BadPortSettings, Port);
}

void TBriskPrinter::ClosePort() {
  if (portHandle_ < 0) return;
  // TCSADRAIN waits until the bytes already written have left; restoring the speed sooner could
  // garble the end of the job.
  if (termiosSaved_) ::tcsetattr(portHandle_, TCSADRAIN, &savedTermios_);
  termiosSaved_ = false;
  ::close(portHandle_);
  portHandle_ = -1;
}

// Sends all the bytes, in several writes if the device takes fewer at a time. OutBuffer is emptied
// when it is the argument, which is why callers can simply go on appending to it.
void TBriskPrinter::WriteToPort(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // With no port open the bytes are dropped without an error.
    if (portHandle_ < 0) break;
    // The write may take 5 seconds plus 50 ms a byte before the printer
    // counts as not ready.
    pollfd p{portHandle_, POLLOUT, 0};
    // For 80 bytes this is 5000 + 4000 = 9000 ms. The cap of 1048576 bytes keeps the product
    // within an int.
    const int timeout = 5000 + 50 * int(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    ssize_t n = -1;
    if (::poll(&p, 1, timeout) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL)))
      n = ::write(portHandle_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Answering yes tries again with the bytes not yet taken, so nothing is sent twice; answering
    // no closes the port and aborts.
    if (!MsgConfirmationDefaultNo(Msg::PrinterNotReadyRetry)) {
      ClosePort();
      // The argument is constant, so the buffer is recognised by its address and emptied through
      // the member; what was not sent must not turn up in a later job.
      if (&bytes == &OutBuffer) OutBuffer.clear();
      RaiseError(Msg::ProcessAborted);
    }
  }
  if (&bytes == &OutBuffer) OutBuffer.clear();
}

}  // namespace qy
