/*
 * Finds the description of a set of tables, in a file of its own or inside a library or program,
 * and turns it into table names, field layouts and keys. Open settles where the analysis starts
 * (Offset) and which version it has; LoadCatalogue then fills Tables and Dictionary, and
 * TableLayout works out the fields of one table. Both layout readers refer to dictionary entries
 * by index, so the catalogue must be loaded before a layout is asked for, and Dictionary must keep
 * its stored order. ApplyRepFile comes between the two when folders are to be put before the
 * tables' file names.
 */
#include "connectors/file/hf_analysis.h"

#include <algorithm>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/fd.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qy {

namespace {
// Size of one read, both for the signature search and for a version 4 table definition. The search
// takes a shorter read as the end of the file.
constexpr std::size_t kHfBlock = 65535;
constexpr std::size_t kHfHeader = 379;
constexpr std::string_view kHfSignature = "MTPC SOFT ";
const char* const kHfWdd4 = "THyperfileReader.LoadDbTableNamesWdd4";
const char* const kHfWdd5 = "THyperfileReader.LoadDbTableNamesWdd5";

// Analysis texts are Windows characters.
std::string HfAnalysisText(const THfBytes& b, std::size_t at, std::size_t width) {
  return utf8::FromWindows1252(b.Text(at, width));
}

bool HfEndsWithNoCase(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         SameTextAscii(text.substr(text.size() - end.size()), std::string(end));
}

// Replaces the first line whose key matches without regard to case, keeping its place, or adds one
// at the end. Layouts rely on this to override a property copied from the dictionary without
// leaving two lines for one key.
void HfPut(TLines& lines, const std::string& key, const std::string& value) {
  const std::string head = key + "=";
  for (std::string& line : lines)
    if (line.size() >= head.size() && SameTextAscii(line.substr(0, head.size()), head)) {
      line = head + value;
      return;
    }
  lines.push_back(head + value);
}

// Only 'J' depends on the size: 6 gives type 10, any other size type 14. An unknown letter gives
// 0, which HfTypeToDataType sends to its default.
int HfTypeOfLetter(char letter, int size) {
  switch (letter) {
    case '$': return 15;
    case '6': return 10;
    case '8': return 14;
    case 'A':
    case 'T': return 2;
    case 'B': return 12;
    case 'C':
    case 'S': return 4;
    case 'D': return 7;
    case 'E':
    case 'L':
    case 'O': return 3;
    case 'F': return 19;
    case 'G':
    case 'Z': return 5;
    case 'H': return 11;
    case 'I':
    case 'K': return 17;
    case 'J': return size == 6 ? 10 : 14;
    case 'M': return 16;
    case 'P': return 9;
    case 'R': return 6;
    default: return 0;
  }
}

// Types stored with one byte more than their declared size. HfStoredWidth adds that byte, and
// LayoutWdd4 takes it off first because its sizes include it: a type 2 field of size 10 fills 11
// bytes.
bool HfHasZeroByte(int hfType) {
  return hfType == 2 || hfType == 10 || hfType == 11 || hfType == 14;
}
}  // namespace

int HfStoredWidth(int hfType, int size) { return size + (HfHasZeroByte(hfType) ? 1 : 0); }

// Types without a case here, such as 0 for an unknown letter and the 18 LayoutWdd4 assigns, end in
// the default.
int HfTypeToDataType(int hfType) {
  switch (hfType) {
    case 2: return 0;
    case 3:
    case 4:
    case 5:
    case 9:
    case 12: return 1;
    case 6:
    case 7:
    case 15: return 2;
    case 10:
    case 11:
    case 14: return 3;
    case 19: return 4;
    case 16: return 5;
    case 17: return 6;
    default: return 7;
  }
}

// Turns a mask with decimal comma and no-break space into one with decimal point and comma, and
// forces a digit before the point. With _ for the no-break space, "9_999,99" becomes "#_###,##",
// then "#_###.##", then "#,###.##" and at last "#,##0.##".
std::string ConvertHfFormat(std::string mask) {
  auto replaceAll = [&](std::string_view from, std::string_view to) {
    for (std::size_t at = mask.find(from); at != std::string::npos;
         at = mask.find(from, at + to.size()))
      mask.replace(at, from.size(), to);
  };
  replaceAll("9", "#");
  // Must run before the no-break spaces become commas, or those new commas would be turned into
  // points as well.
  replaceAll(",", ".");
  replaceAll("\xA0", ",");
  replaceAll("#.", "0.");
  return mask;
}

// ----------------------------------------------------------------- location

void THfAnalysis::Open(const std::string& location) {
  Close();
  Location = location;
  // Emptied before the file is opened, so that a failed opening does not leave the tables of the
  // previous location behind.
  Tables.clear();
  Dictionary.clear();
  File.Open(location);
  Offset = FindAnalysis();
  const std::string header = File.ReadAt(Offset, kHfHeader);
  if (header.size() < kHfHeader) RaiseError(Msg::NotAnAnalysisFile, location);
  const THfBytes b{header, Msg::NotAnAnalysisFile, location};
  const std::string name = AsciiUpperCase(b.Text(28));
  // The version comes from the name in the analysis header, not from Location, whose ending tells
  // nothing about it for a library or a program. Any name without the .WD5 ending counts as
  // version 4, which has no subversion.
  Version = HfEndsWithNoCase(name, ".WD5") ? 5 : 4;
  SubVersion = Version == 5 ? b.U8(2) : 0;
}

// The ending of Location chooses the search: a .wdd is the analysis itself, a .wdl holds it as a
// library entry, and an .exe holds such a library further in. File must be open already for the
// last two.
std::int64_t THfAnalysis::FindAnalysis() const {
  if (HfEndsWithNoCase(Location, ".wdd")) return 0;
  if (HfEndsWithNoCase(Location, ".wdl")) return LibraryAnalysis(0);
  if (HfEndsWithNoCase(Location, ".exe")) return LibraryAnalysis(FindEmbeddedLibrary());
  RaiseError(Msg::NotAnAnalysisFile, Location);
}

// Walks the library's directory of 48-byte entries and takes the first one named as a .WDD.
// Positions in the library count from its own start, so base is added to each: with base 1000,
// entry 2 is read at 1000 + 128 + 96 = 1224.
std::int64_t THfAnalysis::LibraryAnalysis(std::int64_t base) const {
  const std::string head = File.ReadExactly(base + 116, 2, Msg::NotAnAnalysisFile, Location);
  const int entries = THfBytes{head, Msg::NotAnAnalysisFile, Location}.U16(0);
  for (int e = 0; e < entries; ++e) {
    const std::string entry =
        File.ReadExactly(base + 128 + 48 * std::int64_t(e), 48, Msg::FileCorrupted, Location);
    const THfBytes b{entry, Msg::FileCorrupted, Location};
    if (HfEndsWithNoCase(AsciiUpperCase(b.Text(0, 23)), ".WDD")) return base + b.U32(23);
  }
  RaiseError(Msg::NoTableDescriptionInFile, Location);
}

// Returns the position of the second signature in the file; the first is counted and passed over.
// The file is read in overlapping blocks, so its size does not matter to memory.
std::int64_t THfAnalysis::FindEmbeddedLibrary() const {
  int found = 0;
  std::int64_t block = 0;
  std::int64_t nextCheck = 0;  // positions before it were compared already
  for (;;) {
    const std::string data = File.ReadAt(block, kHfBlock);
    const std::string_view view(data);
    for (std::size_t at = view.find(kHfSignature, std::size_t(nextCheck - block));
         at != std::string_view::npos; at = view.find(kHfSignature, at + 1)) {
      if (++found == 2) return block + std::int64_t(at);
      nextCheck = block + std::int64_t(at) + 1;
    }
    // The last block of the file has been searched to its end.
    if (data.size() < kHfBlock) RaiseError(Msg::NotAnAnalysisFile, Location);
    // The last start compared in a full block is 65535 - 10 = 65525, which is also where the next
    // block begins. Moving nextCheck to 65526 keeps a signature at that very place from being
    // counted twice and returned as the second.
    nextCheck = std::max(nextCheck, block + std::int64_t(kHfBlock - kHfSignature.size() + 1));
    // Steps back by the length of the signature, so one cut by the end of this block is found
    // whole in the next.
    block += std::int64_t(kHfBlock - kHfSignature.size());
  }
}

// Reads at a position counted from the start of the analysis. A short read raises an error, so
// callers can index all the bytes they asked for; the error names Location when detail is empty.
std::string THfAnalysis::ReadRelative(std::int64_t relative, std::size_t count,
                                      const std::string& detail) const {
  std::string out = File.ReadAt(Offset + relative, count);
  if (out.size() < count) RaiseError(Msg::FileCorrupted, detail.empty() ? Location : detail);
  return out;
}

// ----------------------------------------------------------------- catalogue

void THfAnalysis::LoadCatalogue() {
  Tables.clear();
  Dictionary.clear();
  if (Version == 5) LoadWdd5();
  else LoadWdd4();
}

void THfAnalysis::LoadWdd4() {
  const std::string header = File.ReadAt(Offset, 32);
  if (header.size() < 32) RaiseError(Msg::InternalError, kHfWdd4);
  const THfBytes h{header, Msg::InternalError, kHfWdd4};
  const std::uint32_t pointers = h.U32(19), names = h.U32(27);
  // The list has no stored count: a name starting with a zero byte ends it. Name and pointer share
  // the index i, which therefore advances over skipped entries too.
  for (std::int64_t i = 0;; ++i) {
    const std::string entry = ReadRelative(names + 43 * i, 43, {});
    if (entry[0] == '\0') break;
    if (entry[0] == '?') continue;  // a removed table keeps its place in both arrays
    const THfBytes b{entry, Msg::FileCorrupted, Location};
    THfCatalogueTable t;
    t.Name = HfAnalysisText(b, 0, 9);
    t.Description = HfAnalysisText(b, 9, 34);
    const std::string pointer = ReadRelative(pointers + 4 * i, 4, {});
    t.DefinitionPosition = Offset + THfBytes{pointer, Msg::FileCorrupted, Location}.U32(0);
    Tables.push_back(std::move(t));
  }
  for (THfCatalogueTable& t : Tables) {
    const std::string definition = File.ReadAt(t.DefinitionPosition, kHfBlock);
    const THfBytes b{definition, Msg::FileCorrupted, Location};
    t.File = HfAnalysisText(b, 9, 531 - 9) + "." + HfAnalysisText(b, 531, 5);
  }
  const std::string dictionary = File.ReadAt(Offset + 35, 4);
  if (dictionary.size() < 4) RaiseError(Msg::InternalError, kHfWdd4);
  LoadDictionaryWdd4(THfBytes{dictionary, Msg::InternalError, kHfWdd4}.U32(0));
}

// Reads entries until a zero name or the end of the file, which is no error here. Each entry is
// kept, since LayoutWdd4 finds them by their place.
void THfAnalysis::LoadDictionaryWdd4(std::int64_t position) {
  for (std::int64_t at = Offset + position;; at += 45) {
    const std::string entry = File.ReadAt(at, 45);
    if (entry.size() < 45 || entry[0] == '\0') break;
    const THfBytes b{entry, Msg::FileCorrupted, Location};
    THfDictionaryEntry d;
    d.Name = HfAnalysisText(b, 0, 11);
    HfPut(d.Properties, "Description", HfAnalysisText(b, 11, 32));
    const std::uint8_t align = b.U8(43);
    // Brings the stored codes to those LoadWdd5 writes for its letters: 0 becomes "1" as for 'D',
    // 1 becomes "0" as for 'G', and 2 stays "2" as for 'C'. Other codes give an empty value.
    HfPut(d.Properties, "Alignment", align == 0 ? "1" : align == 1 ? "0" : align == 2 ? "2" : "");
    Dictionary.push_back(std::move(d));
  }
}

void THfAnalysis::LoadWdd5() {
  const std::string header = File.ReadAt(Offset, 32);
  if (header.size() < 32) RaiseError(Msg::InternalError, kHfWdd5);
  // The subversion decides the record sizes here and in LayoutWdd5. With any other value, every
  // record after the first would be read from the wrong place.
  if (SubVersion != 1 && SubVersion != 2) RaiseError(Msg::InternalError, kHfWdd5);
  const std::size_t recordSize = SubVersion == 1 ? 889 : 904;
  const THfBytes h{header, Msg::InternalError, kHfWdd5};
  const std::uint32_t tables = h.U32(10), dictionary = h.U32(16);
  const int tableCount = h.U16(14), entryCount = h.U16(20);
  for (int i = 0; i < tableCount; ++i) {
    const std::string record = ReadRelative(tables + std::int64_t(recordSize) * i, recordSize, {});
    const THfBytes b{record, Msg::FileCorrupted, Location};
    if (b.U8(870) != 0) continue;
    THfCatalogueTable t;
    t.Name = HfAnalysisText(b, 2, 31);
    t.File = HfAnalysisText(b, 33, 555 - 33) + "." + HfAnalysisText(b, 589, 870 - 589);
    t.Description = HfAnalysisText(b, 555, 589 - 555);
    t.RecordLength = b.U16(873);
    // Made absolute here, so LayoutWdd5 reads from it without adding Offset again.
    t.DefinitionPosition = Offset + b.U32(877);
    t.FieldEntryCount = b.U16(881);
    Tables.push_back(std::move(t));
  }
  // The count is declared, so a short entry is an error, unlike in version 4. No entry may be
  // skipped: field and key descriptions refer to them by index.
  for (int e = 0; e < entryCount; ++e) {
    const std::string entry = File.ReadAt(Offset + dictionary + 2 + 108 * std::int64_t(e), 108);
    if (entry.size() < 108) RaiseError(Msg::InternalError, "LoadDbTableNamesWdd5");
    const THfBytes b{entry, Msg::FileCorrupted, Location};
    THfDictionaryEntry d;
    d.Name = HfAnalysisText(b, 0, 31);
    const int size = b.U16(97);
    HfPut(d.Properties, "Description", HfAnalysisText(b, 31, 31));
    // The mask's no-break space is a Windows character: converted before the text is.
    HfPut(d.Properties, "Format", utf8::FromWindows1252(ConvertHfFormat(b.Text(62, 31))));
    HfPut(d.Properties, "Size", std::to_string(size));
    // The stored flag is the reverse of the property: 0 gives "1", visible, and 1 gives "0".
    HfPut(d.Properties, "Visible", std::to_string(1 - int(b.U8(99))));
    // Stored as a number because LayoutWdd5 reads it back as one; the size goes along for the
    // letter whose type depends on it.
    HfPut(d.Properties, "HfType", std::to_string(HfTypeOfLetter(char(b.U8(93)), size)));
    const char align = char(b.U8(105));
    HfPut(d.Properties, "Alignment",
          align == 'G'   ? "0"
          : align == 'D' ? "1"
          : align == 'C' ? "2"
                         : "");
    Dictionary.push_back(std::move(d));
  }
}

void THfAnalysis::ApplyRepFile(const std::string& path) {
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) RaiseError(Msg::FileCorrupted, path);
  // A table follows the first line that names it. Without these marks a later line of the same
  // name could still act on a table whose first line had no folder.
  std::vector<bool> done(Tables.size(), false);
  for (const std::string& raw : SplitLines(*text)) {
    const std::string line = utf8::FromWindows1252(raw);
    const std::string name = Trim(line.substr(0, 11));
    const std::string folder = line.size() > 51 ? Trim(line.substr(51, 65)) : std::string();
    for (std::size_t i = 0; i < Tables.size(); ++i)
      if (!done[i] && SameTextAscii(Tables[i].Name, name)) {
        done[i] = true;
        // A file name that already holds a path is left as it is, though its table still counts as
        // done.
        if (!folder.empty() && Tables[i].File.find_first_of("/\\") == std::string::npos)
          Tables[i].File = WithEndSlash(folder) + Tables[i].File;
      }
  }
}

// ----------------------------------------------------------------- tables

THfTableLayout THfAnalysis::TableLayout(std::size_t table) const {
  if (table >= Tables.size()) RaiseError(Msg::InternalError, "TGenericTable.TableIndex");
  return Version == 5 ? LayoutWdd5(Tables[table]) : LayoutWdd4(Tables[table]);
}

// Decodes a version 4 definition: n five-byte descriptors from 608, a count k, k blocks of 34
// bytes, then one dictionary number per field. With n = 3 and k = 2 the numbers start at 610 + 15
// + 68 = 693.
THfTableLayout THfAnalysis::LayoutWdd4(const THfCatalogueTable& table) const {
  const char* const where = "THyperfileTable.LoadFieldDefsWdd4";
  const std::string definition = File.ReadAt(table.DefinitionPosition, kHfBlock);
  const THfBytes b{definition, Msg::InternalError, where};
  THfTableLayout layout;
  layout.AnsiStrings = b.U8(591) == 2;
  const int recordLength = b.U16(536), n = b.U8(539);
  const int k = b.U16(608 + 5 * std::size_t(n));
  int position = 1;
  for (int i = 0; i < n && position < recordLength; ++i) {
    const std::size_t at = 608 + 5 * std::size_t(i);
    // Type and size share two bytes: the high half of the second is the type, its low half the top
    // of a 12-bit size. Bytes 0x0B 0x20 give type 2 and size 11, which becomes 10 below; the field
    // still advances position by 11.
    int hfType = b.U8(at + 1) >> 4;
    int size = b.U8(at) + 256 * (b.U8(at + 1) & 0x0F);
    if (HfHasZeroByte(hfType)) {
      if (size < 1) RaiseError(Msg::InternalError, where);
      --size;
    } else if (hfType == 15) {
      // The stored type has four bits, so types above 15 are told apart by the size of a type 15
      // field: 1 means 16, 32 means 17, 10 stays 15, and any other size means 18. The three new
      // types fill 4 bytes in the record.
      if (size == 1) hfType = 16, size = 4;
      else if (size == 32) hfType = 17, size = 4;
      else if (size != 10) hfType = 18, size = 4;
    }
    // Stored numbers are two above the index in Dictionary: 2 is entry 0, and anything lower is
    // refused below.
    const int number =
        b.U16(610 + 5 * std::size_t(n) + 34 * std::size_t(k) + 2 * std::size_t(i)) - 2;
    if (number < 0 || number >= int(Dictionary.size())) RaiseError(Msg::InternalError, where);
    const THfDictionaryEntry& entry = Dictionary[std::size_t(number)];
    THfField f{entry.Name, hfType, size, position, entry.Properties};
    // A version 4 dictionary entry carries no type, so it is added to the field's own properties;
    // the entry, which other fields may share, stays unchanged.
    HfPut(f.RichDef, "HfType", std::to_string(hfType));
    layout.Fields.push_back(std::move(f));
    position += HfStoredWidth(hfType, size);
  }
  return layout;
}

// Joins the names of the key's components with ';', the form key expressions have: indexes naming
// A and B give "A;B". LayoutWdd5 calls it inside its try block, so a description refused here need
// not cost the table its fields.
std::string THfAnalysis::CompositeKey(std::uint32_t position) const {
  const std::string description = File.ReadAt(position, 46);
  if (description.size() < 46)
    RaiseError(Msg::InternalError, "THyperfileTable.LoadFieldDefsWdd5 #3");
  const THfBytes b{description, Msg::InternalError, "THyperfileTable.LoadFieldDefsWdd5 #3"};
  const int count = b.U16(2);
  // Checked before the indexes are read, since the count decides how far into the 46 bytes the
  // loop goes.
  if (count < 1 || count > kHfMaxKeyComponents) RaiseError(Msg::FileCorrupted, Location);
  std::string expression;
  for (int j = 0; j < count; ++j) {
    const int index = b.U16(4 + 2 * std::size_t(j));
    if (index >= int(Dictionary.size()))
      RaiseError(Msg::InternalError, "THyperfileTable.LoadFieldDefsWdd5 #4");
    if (j) expression += ';';
    expression += Dictionary[std::size_t(index)].Name;
  }
  return expression;
}

// Builds the fields from the table's entries and the dictionary, adding up the positions as it
// goes, since they are not read from the entries. An entry with several occurrences becomes that
// many fields, and one with a key kind also adds a key.
THfTableLayout THfAnalysis::LayoutWdd5(const THfCatalogueTable& table) const {
  const std::size_t entrySize = SubVersion == 1 ? 20 : 33;
  THfTableLayout layout;
  int position = 1, keys = 0;
  for (int j = 0; j < table.FieldEntryCount; ++j) {
    const std::string entry =
        File.ReadAt(table.DefinitionPosition + std::int64_t(entrySize) * j, entrySize);
    if (entry.size() < entrySize)
      RaiseError(Msg::InternalError, "THyperfileTable.LoadFieldDefsWdd5 #1");
    const THfBytes b{entry, Msg::InternalError, "THyperfileTable.LoadFieldDefsWdd5 #1"};
    const int index = b.U16(2);
    if (index >= int(Dictionary.size()))
      RaiseError(Msg::InternalError, "THyperfileTable.LoadFieldDefsWdd5 #2");
    const THfDictionaryEntry& d = Dictionary[std::size_t(index)];
    const int hfType = QyStrToInt(ValueOf(d.Properties, "HfType"), false);
    // Types 16 to 18 take 4 bytes in the record whatever size the dictionary declares, as in
    // LayoutWdd4.
    const int size =
        (hfType >= 16 && hfType <= 18) ? 4 : QyStrToInt(ValueOf(d.Properties, "Size"), false);
    const int occurrences = b.U8(6);
    const bool visible = QyStrToBool(ValueOf(d.Properties, "Visible"), false, true);
    std::string name = d.Name;
    for (int i = 1; i <= occurrences; ++i) {
      name = d.Name;
      if (occurrences > 1) {
        // The underscore keeps the occurrence number apart from a digit ending the name: A1 twice
        // gives A1_1 and A1_2, while Tel gives Tel1 and Tel2.
        if (!name.empty() && name.back() >= '0' && name.back() <= '9') name += '_';
        name += std::to_string(i);
      }
      if (visible && position < table.RecordLength) {
        THfField f{name, hfType, size, position, d.Properties};
        if (occurrences > 1)
          HfPut(f.RichDef, "Description",
                ValueOf(d.Properties, "Description") + " " + std::to_string(i));
        layout.Fields.push_back(std::move(f));
      }
      // Advances for fields left out of the layout too: a hidden field still fills its bytes, and
      // skipping them would shift every field after it.
      position += HfStoredWidth(hfType, size);
    }
    const int kind = b.U8(4);
    if (kind == 0) continue;
    // A key that cannot be described is left out: the table still reads,
    // and the keys after it keep their own root pages.
    const int number = keys++;
    try {
      const std::uint32_t composite = b.U32(14);
      THfKey key;
      key.Number = number;
      key.FieldName = name;
      // A zero position means a key on one field, whose name is then the whole expression.
      key.Expression = composite ? CompositeKey(composite) : name;
      key.Unique = kind == 1;
      key.Composite = composite != 0;
      layout.Keys.push_back(std::move(key));
    } catch (const ECorvalenError&) {
    }
  }
  return layout;
}

}  // namespace qy
