// The pattern tables, written in the compact forms the published symbology
// standards use (element widths, wide-element flags, bit rules) and
// turned into module strings ("1" bar, "0" space) once, on first use.
#include "support/barcode/src/pattern_tables.h"

#include <array>
#include <map>
#include <string>

// Complete only here: callers hold the handle, the one instance below is the
// library's identity, compared by address.
struct QyBarModule {};

namespace qybar {

// The arguments are taken by value and moved, so tables built from temporaries are not copied
// again.
PatternTable::PatternTable(std::string name, std::vector<TableEntry> entries,
                           std::vector<std::vector<TableEntry>> blocks)
    : name_(std::move(name)), entries_(std::move(entries)), blocks_(std::move(blocks)) {}

// Linear search, first match wins. Keys of several characters, such as "10" in CODE128, cannot
// match. The position found doubles as the character's value, so the order of entries is part of
// each table's meaning.
int PatternTable::Find(char c) const {
  for (int i = 0; i < Count(); ++i)
    if (entries_[i].key.size() == 1 && entries_[i].key[0] == c) return i;
  return -1;
}

namespace {

// Element widths (digits) as modules, bars and spaces alternating.
std::string FromWidths(std::string_view widths, bool barFirst = true) {
  // Each digit is a run length: "3211" becomes "1110010". Only single digits work, as every
  // character is one element.
  std::string out;
  bool bar = barFirst;
  for (char w : widths) {
    out.append(w - '0', bar ? '1' : '0');
    bar = !bar;
  }
  return out;
}

// Wide-element flags ("1" wide) as modules, bars and spaces alternating.
std::string FromFlags(std::string_view flags, int narrow, int wide) {
  // Goes through a width string, so narrow and wide must each be at most 9. With 1 and 3, "00110"
  // becomes "11331" and then "101110001".
  std::string widths;
  for (char f : flags) widths += static_cast<char>('0' + (f == '1' ? wide : narrow));
  return FromWidths(widths);
}

std::string Key(char c) { return std::string(1, c); }

// Takes the second character as int because callers compute it, as in 'A' + c - 1, and a braced
// list would refuse the narrowing without the cast.
std::string Pair(char a, int b) { return {a, static_cast<char>(b)}; }

// Entry i joins keys[i] with patterns[i]. There must be at least as many patterns as keys, since
// the index is not checked.
std::vector<TableEntry> Keyed(std::string_view keys, const std::vector<std::string>& patterns) {
  std::vector<TableEntry> out;
  for (std::size_t i = 0; i < keys.size(); ++i) out.push_back({Key(keys[i]), patterns[i]});
  return out;
}

// Puts digit d at index d, so an encoder can use Pattern(d - '0') without a search.
std::vector<TableEntry> Digits(const std::vector<std::string>& patterns) {
  return Keyed("0123456789", patterns);
}

// Each digit has exactly two wide elements out of five. MakeItf stores these flags as they are,
// MakeCode25 expands them to modules.
constexpr std::array<const char*, 10> kTwoOfFive = {"00110", "10001", "01001", "11000", "00101",
                                                    "10100", "01100", "00011", "10010", "01010"};

// The entries stay as element widths, each adding up to 7 modules, because the parity flags decide
// how a digit is drawn. Blocks are reached by position, so their order must not change: parities
// for the leading digit of EAN-13, for UPC-E, then for the two-digit and five-digit add-ons.
PatternTable MakeEan() {
  const char* widths[] = {"3211", "2221", "2122", "1411", "1132",
                          "1231", "1114", "1312", "1213", "3112"};
  std::vector<std::string> setA;
  for (const char* w : widths) setA.push_back(w);
  auto flags = [](std::vector<std::string> list) {
    std::vector<TableEntry> out;
    // Keys count up from '0', which gives digits only as long as a list has at most ten items.
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back({Key('0' + i), list[i]});
    return out;
  };
  return PatternTable("EAN", Digits(setA),
                      {flags({"000000", "001011", "001101", "001110", "010011", "011001", "011100",
                              "010101", "010110", "011010"}),
                       flags({"111000", "110100", "110010", "110001", "101100", "100110", "100011",
                              "101010", "101001", "100101"}),
                       flags({"00", "01", "10", "11"}),
                       flags({"11000", "10100", "10010", "10001", "01100", "00110", "00011",
                              "01010", "01001", "00101"})});
}

PatternTable MakeItf() {
  // Kept as flags, not modules: the code interleaves two digits, one in the bars and one in the
  // spaces, so no digit has a module pattern of its own.
  return PatternTable("ITF", Digits({kTwoOfFive.begin(), kTwoOfFive.end()}));
}

// Code 39 in value order: nine wide-element flags per character.
constexpr std::string_view kCode39Keys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Item i belongs to kCode39Keys[i]; both lists must change together. "*", the start and stop
// character, comes last, so the 43 data characters keep the values 0 to 42 used for the check
// character.
const char* const kCode39Flags[44] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};

// The full-ASCII pairs of Code 39 for the codes 0 to 127; "-" and "." and
// the characters encoded directly read as themselves followed by a space.
std::vector<TableEntry> Code39FullAscii() {
  std::vector<TableEntry> out;
  for (int c = 0; c < 128; ++c) {
    // The characters $, % and + serve as shift prefixes, so as data they are written as pairs too:
    // "$" is the fourth from "!" and becomes "/D". Other examples are code 1 as "$A", code 27 as
    // "%A", "a" as "+A" and DEL as "%T".
    std::string pair(2, ' ');
    if (c == 0) pair = "%U";
    else if (c <= 26) pair = Pair('$', 'A' + c - 1);
    else if (c <= 31) pair = Pair('%', 'A' + c - 27);
    else if (c == ' ' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
      pair = std::string(1, char(c)) + " ";
    else if (c >= '!' && c <= ',') pair = Pair('/', 'A' + c - '!');
    else if (c == '/') pair = "/O";
    else if (c == ':') pair = "/Z";
    else if (c >= ';' && c <= '?') pair = std::string("%") + char('F' + c - ';');
    else if (c == '@') pair = "%V";
    else if (c >= '[' && c <= '_') pair = Pair('%', 'K' + c - '[');
    else if (c == '`') pair = "%W";
    else if (c >= 'a' && c <= 'z') pair = Pair('+', 'A' + c - 'a');
    else pair = Pair('%', 'P' + c - '{');  // { | } ~ DEL
    // The key is the decimal code, but the entries also stand in code order, so the code itself is
    // the index.
    out.push_back({std::to_string(c), pair});
  }
  return out;
}

PatternTable MakeCode39() {
  std::vector<std::string> patterns;
  // Three of the nine elements are wide, so each pattern has 6 + 3 * 3 = 15 modules. It starts and
  // ends with a bar; the gap between characters is not included.
  for (const char* f : kCode39Flags) patterns.push_back(FromFlags(f, 1, 3));
  return PatternTable("CODE39", Keyed(kCode39Keys, patterns), {Code39FullAscii()});
}

// The same patterns with "*" before "$".
PatternTable MakeCode3of9() {
  // Here "*" sits at 39 and moves "$" to 40, where CODE39 has "$" at 39 and "*" at 43. Positions
  // found in one table must not be used in the other. Every key must also occur in kCode39Keys,
  // because the result of find is used as an index unchecked.
  const std::string keys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
  std::vector<std::string> patterns;
  for (char k : keys) patterns.push_back(FromFlags(kCode39Flags[kCode39Keys.find(k)], 1, 3));
  return PatternTable("CODE3O9", Keyed(keys, patterns));
}

// Code 93: element widths of the 47 characters; "&", "'", "(" and ")" stand
// for the shift characters ($), (%), (/) and (+).
PatternTable MakeCode93() {
  const char* widths[47] = {"131112", "111213", "111312", "111411", "121113", "121212", "121311",
                            "111114", "131211", "141111", "211113", "211212", "211311", "221112",
                            "221211", "231111", "112113", "112212", "112311", "122112", "132111",
                            "111123", "111222", "111321", "121122", "131121", "212112", "212211",
                            "211122", "211221", "221121", "222111", "112122", "112221", "122121",
                            "123111", "121131", "311112", "311211", "321111", "112131", "113121",
                            "211131", "121221", "312111", "311121", "122211"};
  std::vector<std::string> patterns;
  // The six elements add up to 9 modules and end with a space; its last module is cut off.
  // "131112" gives "100010100" and is stored as "10001010", so whoever joins the characters has to
  // supply the ninth module.
  for (const char* w : widths) patterns.push_back(FromWidths(w).substr(0, 8));
  std::vector<TableEntry> fullAscii;
  for (int c = 0; c < 128; ++c) {
    std::string pair(2, ' ');
    // The first character is a class, not a barcode character: "0" means the character stands for
    // itself, and 1 to 4 select the shifts in the order of the last four keys, so class n is at
    // position 42 + n. "a" becomes "4A". The test for direct characters must precede the range
    // from "!" to ",", because $, % and + lie inside it yet need no shift here.
    if (c == 0) pair = "2U";
    else if (c <= 26) pair = Pair('1', 'A' + c - 1);
    else if (c <= 31) pair = Pair('2', 'A' + c - 27);
    else if (c == ' ' || c == '-' || c == '.' || c == '$' || c == '/' || c == '+' || c == '%' ||
             (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
      pair = "0 ";
    else if (c >= '!' && c <= ',') pair = Pair('3', 'A' + c - '!');
    else if (c == '/') pair = "3O";
    else if (c == ':') pair = "3Z";
    else if (c >= ';' && c <= '?') pair = std::string("2") + char('F' + c - ';');
    else if (c == '@') pair = "2V";
    else if (c >= '[' && c <= '_') pair = Pair('2', 'K' + c - '[');
    else if (c == '`') pair = "2W";
    else if (c >= 'a' && c <= 'z') pair = Pair('4', 'A' + c - 'a');
    else pair = Pair('2', 'P' + c - '{');
    fullAscii.push_back({std::to_string(c), pair});
  }
  return PatternTable("CODE93", Keyed("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%&'()", patterns),
                      {fullAscii});
}

PatternTable MakeCode128() {
  const char* widths[106] = {
      "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
      "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
      "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
      "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
      "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
      "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
      "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
      "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
      "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
      "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
      "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
      "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
  std::vector<TableEntry> entries;
  // Keys are the decimal values, so look patterns up by index, not by Find. Value 0, "212222",
  // becomes "11011001100", 11 modules. The stop character of the standard, which has seven
  // elements, is not in this table.
  for (int v = 0; v < 106; ++v) entries.push_back({std::to_string(v), FromWidths(widths[v])});
  return PatternTable("CODE128", std::move(entries));
}

// Telepen: the character with even parity in bit 7, bits sent from the least
// significant. A 1 is a narrow bar and a narrow space; two adjacent 0s are a
// wide bar and a narrow space; 0 1 0 is a wide bar and a wide space; a longer
// 0 1...1 0 opens and closes with a narrow bar and a wide space, the inner
// 1s between as narrow pairs. Narrow is 1 module, wide 3.
std::string TelepenPattern(int c) {
  int ones = 0;
  for (int b = 0; b < 7; ++b) ones += (c >> b) & 1;
  // Bit 7 makes the number of 1s even. Code 1 becomes 0x81, while "A" (0x41) already has two 1s
  // and stays.
  const int byte = c | ((ones & 1) << 7);
  std::string bits;
  for (int b = 0; b < 8; ++b) bits += ((byte >> b) & 1) ? '1' : '0';
  std::string out;
  std::size_t i = 0;
  // Every bit adds two modules on average, so each character comes to 16. "A" reads "10000010"
  // from the least significant bit and becomes "10", "1110", "1110", "111000". With an even number
  // of 1s in eight bits the 0s are even as well, and each branch for a 0 uses up two of them. This
  // is why bits[i + 1] exists and the search for the closing 0 ends inside the string.
  while (i < bits.size()) {
    if (bits[i] == '1') {
      out += "10";
      ++i;
    } else if (bits[i + 1] == '0') {
      out += "1110";
      i += 2;
    } else {
      std::size_t j = i + 1;
      while (bits[j] == '1') ++j;  // the closing 0 (even parity keeps 0s paired)
      const std::size_t inner = j - i - 1;
      if (inner == 1) {
        out += "111000";
      } else {
        out += "1000";
        // The first and last inner 1s are absorbed by the opening and closing parts, so only inner
        // - 2 pairs are added: "01110" becomes "1000", "10", "1000".
        for (std::size_t k = 2; k < inner; ++k) out += "10";
        out += "1000";
      }
      i = j + 1;
    }
  }
  return out;
}

PatternTable MakeTelepen() {
  std::vector<TableEntry> entries;
  for (int c = 0; c < 128; ++c) entries.push_back({std::to_string(c), TelepenPattern(c)});
  return PatternTable("TELEPEN", std::move(entries));
}

// These are finished modules, nine to a digit, beginning and ending with a bar. The gap between
// digits is not included.
PatternTable MakeCodeB() {
  return PatternTable(
      "CODEB", Digits({"101110001", "111010111", "111010001", "111011101", "111000101", "100011101",
                       "100010001", "100010111", "101110111", "101000111"}));
}

PatternTable MakeCode25() {
  std::vector<std::string> patterns;
  for (const char* flags : kTwoOfFive) {
    std::string p;
    for (int i = 0; i < 5; ++i) {
      // Only the bars carry data; the spaces are one module each and are placed between bars, not
      // after the last. "00110" becomes "1010111011101".
      if (i) p += '0';
      p += flags[i] == '1' ? "111" : "1";
    }
    patterns.push_back(p);
  }
  return PatternTable("CODE25", Digits(patterns));
}

// Code 11 in seven modules: a character with one wide element draws it 3
// modules wide, one with two wide elements draws them 2 modules wide.
PatternTable MakeCode11() {
  const std::string keys = "0123456789-";
  const char* flags[11] = {"00001", "10001", "01001", "11000", "00101", "10100",
                           "01100", "00011", "10010", "10000", "00100"};
  std::vector<std::string> patterns;
  for (const char* f : flags) {
    // The choice keeps all characters equally wide: one wide element gives 4 + 3 = 7 modules, two
    // give 3 + 2 * 2 = 7. "00001" becomes "1010111" and "10001" becomes "1101011".
    const int wideCount = (f[0] - '0') + (f[1] - '0') + (f[2] - '0') + (f[3] - '0') + (f[4] - '0');
    patterns.push_back(FromFlags(f, 1, wideCount == 1 ? 3 : 2));
  }
  return PatternTable("CODE11", Keyed(keys, patterns));
}

PatternTable MakeCodabar() {
  const std::string keys = "0123456789-$:/+ABCDTN*E";
  std::vector<std::string> flags = {"0000011", "0000110", "0001001", "1100000", "0010010",
                                    "1000010", "0100001", "0100100", "0110000", "1001000",
                                    "0001100", "0011000", "1000101", "1010001", "0010101",
                                    "0011010", "0101001", "0001011", "0001110"};
  // Brings the 19 flag sets up to the 23 keys that Keyed will index. Like ITF, this table holds
  // wide-element flags, not modules.
  for (int i = 0; i < 4; ++i) flags.push_back(flags[15 + i]);  // T N * E = A B C D
  return PatternTable("CODECB", Keyed(keys, flags));
}

// Here "1" and "0" are bar heights, not bars and spaces. Each digit has two full bars among five.
PatternTable MakePostnet() {
  return PatternTable("CODEPNET", Digits({"11000", "00011", "00101", "00110", "01001", "01010",
                                          "01100", "10001", "10010", "10100"}));
}

// RM4SCC: the character's row gives its ascenders, its column its descenders.
PatternTable MakeFourState() {
  const char* halves[6] = {"0011", "0101", "0110", "1001", "1010", "1100"};
  const std::string keys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> states;
  for (int v = 0; v < 36; ++v) {
    std::string s;
    for (int k = 0; k < 4; ++k)
      s += char('0' + 2 * (halves[v / 6][k] - '0') + (halves[v % 6][k] - '0'));
    states.push_back(s);
  }
  std::vector<TableEntry> matrix;
  // The same 6 by 6 square FourStateCheck computes with, as rows keyed "1" to "6"; row "1" is
  // "012345".
  for (int r = 0; r < 6; ++r) matrix.push_back({std::to_string(r + 1), keys.substr(r * 6, 6)});
  return PatternTable("CODE4ST", Keyed(keys, states), {matrix});
}

using TableMap = std::map<std::string, PatternTable, std::less<>>;

// Built once on first use, read-only afterwards; released with the library.
const TableMap& Tables() {
  // Initialising a local static is thread-safe in C++, so concurrent first calls build the map
  // once.
  static const TableMap tables = [] {
    TableMap m;
    for (PatternTable t : {MakeEan(), MakeItf(), MakeCode39(), MakeCode3of9(), MakeCode93(),
                           MakeCode128(), MakeTelepen(), MakeCodeB(), MakeCode25(), MakeCode11(),
                           MakeCodabar(), MakePostnet(), MakeFourState()})
      m.emplace(t.Name(), t);
    return m;
  }();
  return tables;
}

// Its content is empty and irrelevant; only its address counts, so there must be a single
// instance.
const QyBarModule kOwnModule{};

}  // namespace

const QyBarModule* OwnModule() { return &kOwnModule; }

const PatternTable* FindTable(const QyBarModule* module, std::string_view name) {
  // Checked before Tables() runs, so a null or foreign handle does not cause the tables to be
  // built.
  if (module != OwnModule()) return nullptr;
  const auto& tables = Tables();
  auto it = tables.find(name);
  // The pointer stays valid while the library is loaded, because the map is not changed after it
  // is built.
  return it == tables.end() ? nullptr : &it->second;
}

}  // namespace qybar
