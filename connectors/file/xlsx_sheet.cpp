/*
 * Reads a zip workbook part by part: small parts whole into memory, sheets and shared strings
 * through scratch files. Loading follows the relationships from the archive's root to the workbook
 * part, and from there to the formats, the strings and the sheets. Opening a sheet unpacks its
 * part and scans it once, noting where the rows lie, so that a later read parses a single row from
 * its offsets. The archive, formats, date base and strings sit in one block shared by the workbook
 * and its sheets; it is filled before a sheet opens, except for the strings, which wait for the
 * first cell that needs them.
 */
#include "connectors/file/xlsx_sheet.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "connectors/file/xml_stream.h"
#include "lib/dates.h"
#include "platform/fd.h"
#include "platform/nocase.h"

namespace qy {

namespace {

constexpr int kMaxSheetRow = 1048576;
constexpr int kMaxSheetColumn = 16384;
// Small parts (workbook, relationships, styles) are read whole.
constexpr std::int64_t kMaxSmallPartBytes = 64 << 20;

struct ZipCloser {
  // The archive is only read, so it is closed by discarding, which writes nothing back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using TZip = std::unique_ptr<zip_t, ZipCloser>;
using TZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The zip entry of a part, names compared without regard to case.
TZipFile OpenPart(zip_t* zip, const std::string& name, std::int64_t& size) {
  const zip_int64_t index = zip_name_locate(zip, name.c_str(), ZIP_FL_NOCASE);
  zip_stat_t st;
  if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0) return nullptr;
  // An archive entry may not state its size; -1 then passes the caller's size test, and the bytes
  // are counted while reading.
  size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : -1;
  return TZipFile(zip_fopen_index(zip, zip_uint64_t(index), 0));
}

std::optional<std::string> ReadSmallPart(zip_t* zip, const std::string& name) {
  std::int64_t size = 0;
  TZipFile f = OpenPart(zip, name, size);
  // The stated size refuses a large part before a byte is unpacked; the test in the loop holds the
  // same limit when the size is unknown or wrong.
  if (!f || size > kMaxSmallPartBytes) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (zip_int64_t n; (n = zip_fread(f.get(), buffer, sizeof buffer)) > 0;) {
    text.append(buffer, std::size_t(n));
    if (std::int64_t(text.size()) > kMaxSmallPartBytes) return std::nullopt;
  }
  return text;
}

// Unpacks a part into a scratch file; an empty descriptor on failure.
UniqueFd UnpackPart(zip_t* zip, const std::string& name) {
  std::int64_t size = 0;
  TZipFile f = OpenPart(zip, name, size);
  if (!f) return {};
  UniqueFd fd(NewScratchFile());
  if (!fd.IsOpen()) return {};
  std::vector<char> buffer(1 << 16);
  std::int64_t total = 0;
  // The loop also runs for a negative count, a read error, so that it ends in failure and not as a
  // normal end of the part. That test must come before WriteAll, where the count is cast to an
  // unsigned size.
  for (zip_int64_t n; (n = zip_fread(f.get(), buffer.data(), buffer.size())) != 0;) {
    total += n;
    if (n < 0 || total > kMaxXlsxPartBytes || !WriteAll(fd.Get(), buffer.data(), std::size_t(n)))
      return {};
  }
  return fd;
}

// A relationship target made a part name, relative to the source part's folder.
std::string ResolveTarget(const std::string& sourcePart, std::string target) {
  std::vector<std::string> parts;
  if (!target.empty() && target[0] == '/') {
    target.erase(0, 1);
  } else {
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml". A target with a leading slash starts from the archive's root
    // instead.
    const auto slash = sourcePart.rfind('/');
    if (slash != std::string::npos) target = sourcePart.substr(0, slash + 1) + target;
  }
  std::size_t start = 0;
  while (start <= target.size()) {
    auto end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    const std::string piece = target.substr(start, end - start);
    if (piece == "..") {
      // From "xl/workbook.xml", "../custom/a.xml" drops "xl" and gives "custom/a.xml". A ".." with
      // nothing left to drop is ignored, so the name stays within the archive.
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part name gives "_rels/.rels",
// the relationships of the package itself.
std::string RelationshipsOf(const std::string& part) {
  const auto slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// Used on relationship types, which are long URIs whose beginning differs between variants of the
// format while the last segment stays the same.
bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

struct TRelationship {
  std::string Type, Target;
};

// Id -> relationship, targets resolved against `part`.
std::map<std::string, TRelationship> ReadRelationships(zip_t* zip, const std::string& part) {
  std::map<std::string, TRelationship> out;
  auto text = ReadSmallPart(zip, RelationshipsOf(part));
  // A part without relationships is normal and gives an empty map.
  if (!text) return out;
  TXmlNodes nodes(std::move(*text));
  // External targets lie outside the archive and are left out. If an Id occurs twice, the later
  // entry replaces the earlier.
  while (nodes.Next())
    if (nodes.IsStart() && nodes.LocalName() == "Relationship" &&
        nodes.Attribute("TargetMode") != "External")
      out[nodes.Attribute("Id")] = {nodes.Attribute("Type"),
                                    ResolveTarget(part, nodes.Attribute("Target"))};
  return out;
}

// An empty value counts as on, because a bare "b" or "i" element in a font already switches the
// style on.
bool IsOn(const std::string& value) { return value.empty() || (value != "0" && value != "false"); }

// Blanks and a leading plus are stripped because from_chars accepts neither. The number must fill
// the rest: "12" and "+12" give 12, "12 kg" gives none.
std::optional<double> ParseNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  double d = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return d;
}

// The styles that matter here: per cell format, whether it shows a date and
// whether its font is bold or italic.
struct TCellFormat {
  bool IsDate = false;
  bool Styled = false;
};

// The result is indexed by the format number a cell carries in its "s" attribute, so an entry is
// added for each "xf" in order. An "xf" looks up number formats and fonts gathered earlier in the
// same pass, which relies on those sections standing before "cellXfs", as the format orders them.
// A missing part gives an empty list.
std::vector<TCellFormat> ReadStyles(zip_t* zip, const std::string& part) {
  std::vector<TCellFormat> formats;
  auto text = ReadSmallPart(zip, part);
  if (!text) return formats;
  std::map<int, std::string> codes;
  std::vector<bool> styledFonts;
  std::string section;
  int sectionDepth = -1;
  TXmlNodes nodes(std::move(*text));
  while (nodes.Next()) {
    // The depth tells the end of the section itself from the ends of the elements inside it.
    if (nodes.IsEnd() && nodes.Depth() == sectionDepth) {
      section.clear();
      sectionDepth = -1;
      continue;
    }
    if (!nodes.IsStart()) continue;
    const std::string_view name = nodes.LocalName();
    if (sectionDepth < 0 && (name == "numFmts" || name == "fonts" || name == "cellXfs")) {
      if (!nodes.IsEmptyElement()) {
        section = name;
        sectionDepth = nodes.Depth();
      }
    } else if (section == "numFmts" && name == "numFmt") {
      codes[std::atoi(nodes.Attribute("numFmtId").c_str())] = nodes.Attribute("formatCode");
    } else if (section == "fonts" && name == "font" && nodes.Depth() == sectionDepth + 1) {
      // One entry per font, plain ones included, keeps the position equal to the "fontId" that
      // refers to it.
      styledFonts.push_back(false);
    } else if (section == "fonts" && (name == "b" || name == "i") && !styledFonts.empty()) {
      // Belongs to the font last added, so the "font" start must have been seen first.
      if (IsOn(nodes.Attribute("val"))) styledFonts.back() = true;
    } else if (section == "cellXfs" && name == "xf" && nodes.Depth() == sectionDepth + 1) {
      const int numFmt = std::atoi(nodes.Attribute("numFmtId").c_str());
      const int font = std::atoi(nodes.Attribute("fontId").c_str());
      TCellFormat f;
      const auto code = codes.find(numFmt);
      // A code written in the file decides. Without one, the number does: 14 counts as a date, 2
      // does not.
      f.IsDate = code != codes.end()
                     ? IsDateFormatCode(code->second)
                     : (numFmt >= 14 && numFmt <= 22) || (numFmt >= 45 && numFmt <= 47);
      // A font number out of range reads as not styled.
      f.Styled =
          font >= 0 && std::size_t(font) < styledFonts.size() && styledFonts[std::size_t(font)];
      formats.push_back(f);
    }
  }
  return formats;
}

// The workbook-wide parts a sheet reads through.
struct TXlsxShared {
  // Held by shared pointer from the workbook and its sheets, so the archive stays open while
  // either lives.
  TZip Zip;
  std::vector<TCellFormat> Formats;
  bool Date1904 = false;
  std::string StringsPart;
  // The shared strings, unpacked on first need: one span per string.
  bool StringsLoaded = false;
  UniqueFd Strings;
  TXmlScanner StringsScanner;
  std::vector<std::pair<std::int64_t, std::int64_t>> StringSpans;
  TXmlReaderCache StringsReader;

  // A number outside the list gives the default format, neither date nor styled; this also covers
  // a workbook without styles.
  TCellFormat Format(int index) const {
    return index >= 0 && std::size_t(index) < Formats.size() ? Formats[std::size_t(index)]
                                                             : TCellFormat();
  }

  void LoadStrings() {
    // Set before the work starts, so a failed load is not tried again for each text cell.
    StringsLoaded = true;
    if (StringsPart.empty()) return;
    Strings = UnpackPart(Zip.get(), StringsPart);
    if (!Strings.IsOpen()) return;
    // Only byte offsets are kept in memory, the texts staying in the scratch file. Depth 1 means
    // directly under the root, so a string's position in the list is the index the cells use.
    const bool ok = StringsScanner.Scan(Strings.Get(), 1, [&](const TXmlSpan& span) {
      if (span.Depth == 1 && span.Name == "si") StringSpans.emplace_back(span.Start, span.End);
    });
    // Spans from a scan that failed are dropped, and lookups then give empty texts.
    if (!ok) StringSpans.clear();
  }

  std::string SharedString(long index) {
    if (!StringsLoaded) LoadStrings();
    // An index outside the table gives an empty text, which MakeCell turns into an empty cell.
    if (index < 0 || std::size_t(index) >= StringSpans.size()) return {};
    TXmlSpan span;
    std::tie(span.Start, span.End) = StringSpans[std::size_t(index)];
    span.Depth = 1;
    TXmlNodes nodes(ElementText(Strings.Get(), span, StringsScanner), &StringsReader);
    std::string text;
    // Depth of the phonetic run being skipped, -1 outside one. A string may be split into
    // formatted runs, each with its own "t"; their texts are joined, so "Net " and "sales" give
    // "Net sales".
    int skipDepth = -1;
    bool inText = false;
    while (nodes.Next()) {
      const std::string_view name = nodes.LocalName();
      if (nodes.IsStart() && !nodes.IsEmptyElement()) {
        // Phonetic runs are reading aids, not part of the text.
        if (name == "rPh" && skipDepth < 0) skipDepth = nodes.Depth();
        if (name == "t") inText = true;
      } else if (nodes.IsEnd()) {
        // Only the end at the recorded depth stops the skipping; elements nested in the phonetic
        // run do not.
        if (nodes.Depth() == skipDepth) skipDepth = -1;
        if (name == "t") inText = false;
      } else if (nodes.IsText() && inText && skipDepth < 0) {
        text += nodes.Value();
      }
    }
    return text;
  }
};

class TXlsxSheet : public TWorksheet {
 public:
  TXlsxSheet(std::shared_ptr<TXlsxShared> shared, UniqueFd fd)
      : shared_(std::move(shared)), fd_(std::move(fd)) {}

  // Finds the rows and the used range; false when the part is no sheet.
  bool Load() {
    int previous = 0;
    // Once a row fails, the callback ignores the spans that still come, and Load fails after the
    // scan.
    bool parsed = true;
    TSheetRow row;
    const bool ok = scanner_.Scan(fd_.Get(), 2, [&](const TXmlSpan& span) {
      // The root is depth 0 and "sheetData" depth 1, so its rows are at depth 2; the parent's name
      // keeps out other elements at that depth.
      if (!parsed || span.Depth != 2 || span.Name != "row" || span.Parent != "sheetData") return;
      // A row without a number follows the one before it: after row 5 it is row 6. Parse
      // overwrites this when the row names its own.
      int number = previous + 1;
      if (!Parse(span, number, row)) {
        parsed = false;
        return;
      }
      previous = number;
      bool any = false;
      for (std::size_t c = 0; c < row.Cells.size(); ++c)
        if (row.Cells[c].Kind != TCellKind::Empty) {
          any = true;
          lastColumn_ = std::max(lastColumn_, int(c) + 1);
        }
      // Rows holding just formats do not extend the used range.
      if (any) lastRow_ = std::max(lastRow_, number);
      // Noted even without values, since ReadRow still has to report whether the row is styled.
      rows_.push_back({number, span.Start, span.End});
    });
    if (!ok || !parsed) return false;
    // Rows are written in order; a file that does not is read in order all the same.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const TRowPlace& a, const TRowPlace& b) { return a.Row < b.Row; });
    // ReadRow's binary search needs this order. The stable sort leaves rows with the same number
    // in file order, so the search meets the first one written.
    return true;
  }

  int LastRow() const override { return lastRow_; }
  int LastColumn() const override { return lastColumn_; }

  bool ReadRow(int row, TSheetRow& out) override {
    out.Cells.clear();
    // A row the sheet does not hold has no format of its own, so format 0 decides whether it is
    // styled.
    out.Styled = shared_->Format(0).Styled;
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const TRowPlace& p, int r) { return p.Row < r; });
    if (it == rows_.end() || it->Row != row) return true;
    TXmlSpan span;
    span.Start = it->Start;
    span.End = it->End;
    span.Depth = 2;
    // Starts as the wanted row, so a row without its "r" attribute gets the number that Load
    // worked out for it.
    int number = row;
    return Parse(span, number, out);
  }

 private:
  // A row's number and its byte offsets in the unpacked part; the cells are parsed again on each
  // read.
  struct TRowPlace {
    int Row;
    std::int64_t Start, End;
  };

  // Parses one row element; `number` comes in as the number a row without
  // its "r" attribute takes and goes out as the row's number.
  bool Parse(const TXmlSpan& span, int& number, TSheetRow& out) {
    out.Cells.clear();
    TXmlNodes nodes(ElementText(fd_.Get(), span, scanner_), &rowReader_);
    // A cellStyle of -1 means that the cell names no format, and a skipDepth of -1 that no
    // phonetic run is open.
    int rowStyle = 0, column = 0, cellStyle = -1, skipDepth = -1;
    std::string type, value, inlineText;
    bool inValue = false, inInline = false, inText = false;
    // Stores the cell gathered so far, once its value is complete. A false result, for a column
    // out of range, fails the whole row.
    auto finish = [&] {
      if (column < 1 || column > kMaxSheetColumn) return false;
      // Grows but never shrinks, so cells the row leaves out stay Empty: with A1 and D1 written
      // there are four cells, the middle two empty.
      if (std::size_t(column) > out.Cells.size()) out.Cells.resize(std::size_t(column));
      out.Cells[std::size_t(column - 1)] = MakeCell(type, value, inlineText, cellStyle);
      // A written first cell has its own format (0 when it names none); the
      // row's format stands only for a first cell the row does not write.
      if (column == 1) out.Styled = shared_->Format(cellStyle < 0 ? 0 : cellStyle).Styled;
      return true;
    };
    while (nodes.Next()) {
      const std::string_view name = nodes.LocalName();
      if (nodes.IsStart()) {
        // The row stands at depth 1 in the text parsed here, not at the 2 it had in the scan of
        // the sheet.
        if (name == "row" && nodes.Depth() == 1) {
          const std::string r = nodes.Attribute("r");
          if (!r.empty()) number = std::atoi(r.c_str());
          if (number < 1 || number > kMaxSheetRow) return false;
          // The row's format number applies only when "customFormat" is on; otherwise rowStyle
          // stays 0.
          if (nodes.Attribute("customFormat") == "1" || nodes.Attribute("customFormat") == "true")
            rowStyle = std::atoi(nodes.Attribute("s").c_str());
          out.Styled = shared_->Format(rowStyle).Styled;
        } else if (name == "c") {
          const std::string ref = nodes.Attribute("r");
          // A cell without a reference takes the column after the one before it: after "C7",
          // column 3, it is column 4.
          column = ref.empty() ? column + 1 : ColumnOfReference(ref);
          type = nodes.Attribute("t");
          cellStyle = nodes.HasAttribute("s") ? std::atoi(nodes.Attribute("s").c_str()) : -1;
          // The texts are gathered across nodes, so they must be emptied for each cell or the last
          // cell's value would carry over.
          value.clear();
          inlineText.clear();
          // An empty cell element is stored at its start; one with content waits for its end, when
          // the value is known.
          if (nodes.IsEmptyElement() && !finish()) return false;
        } else if (!nodes.IsEmptyElement()) {
          if (name == "v") inValue = true;
          else if (name == "is") inInline = true;
          else if (name == "t") inText = true;
          else if (name == "rPh" && skipDepth < 0) skipDepth = nodes.Depth();
        }
      } else if (nodes.IsEnd()) {
        if (nodes.Depth() == skipDepth) skipDepth = -1;
        if (name == "v") inValue = false;
        else if (name == "is") inInline = false;
        else if (name == "t") inText = false;
        else if (name == "c" && !finish()) return false;
      } else if (nodes.IsText()) {
        // Text counts inside "v", or inside a "t" within "is"; blanks between elements fall
        // outside both and are ignored.
        if (inValue) value += nodes.Value();
        else if (inInline && inText && skipDepth < 0) inlineText += nodes.Value();
      }
    }
    // Cells may already be stored when the XML turns out to be malformed, so the caller must go by
    // the result.
    return !nodes.Failed();
  }

  // The "t" attribute chooses how the raw text is read. Without a known type the cell is a number
  // if the text parses as one, and otherwise the text itself.
  TCell MakeCell(const std::string& type, const std::string& value, const std::string& inlineText,
                 int style) {
    TCell cell;
    if (type == "s") {
      const auto index = ParseNumber(value);
      if (index) {
        // The value is an index, not a text; the first such cell makes SharedString unpack the
        // table.
        cell.Text = shared_->SharedString(long(*index));
        cell.Kind = TCellKind::Text;
      }
    } else if (type == "inlineStr") {
      cell.Text = inlineText;
      cell.Kind = TCellKind::Text;
    } else if (type == "str" || type == "e") {
      // Formula results that are texts, and error values such as "#N/A", are kept as written.
      cell.Text = value;
      cell.Kind = TCellKind::Text;
    } else if (type == "b") {
      if (!value.empty()) {
        cell.Kind = TCellKind::Boolean;
        cell.Number = (value == "1" || value == "true") ? 1 : 0;
      }
    } else if (type == "d") {
      if (const auto d = ParseIsoDate(value)) {
        cell.Kind = TCellKind::Date;
        cell.Number = *d;
      } else if (!value.empty()) {
        // A date text that ParseIsoDate does not accept is kept as text rather than lost.
        cell.Kind = TCellKind::Text;
        cell.Text = value;
      }
    } else if (const auto n = ParseNumber(value)) {
      // Dates are stored as plain numbers, so the cell's format alone tells them apart; a cell
      // that names none uses format 0.
      const bool isDate = shared_->Format(style < 0 ? 0 : style).IsDate;
      cell.Kind = isDate ? TCellKind::Date : TCellKind::Number;
      // In a workbook counting from 1 January 1904, day 0 is serial 1462 counted from 30 December
      // 1899. Only dates are shifted; amounts stay as they are.
      cell.Number = *n + (isDate && shared_->Date1904 ? 1462 : 0);
    } else if (!value.empty()) {
      cell.Kind = TCellKind::Text;
      cell.Text = value;
    }
    // An empty text is no value: the cell reads as empty.
    if (cell.Kind == TCellKind::Text && cell.Text.empty()) cell.Kind = TCellKind::Empty;
    return cell;
  }

  std::shared_ptr<TXlsxShared> shared_;
  UniqueFd fd_;
  TXmlScanner scanner_;
  TXmlReaderCache rowReader_;
  // Sorted by row number once Load succeeds.
  std::vector<TRowPlace> rows_;
  int lastRow_ = 0, lastColumn_ = 0;
};

class TXlsxWorkbook : public TWorkbook {
 public:
  explicit TXlsxWorkbook(std::shared_ptr<TXlsxShared> shared) : shared_(std::move(shared)) {}

  bool Load() {
    zip_t* zip = shared_->Zip.get();
    // The usual place, used when the package's relationships name no main document.
    std::string workbook = "xl/workbook.xml";
    for (const auto& [id, rel] : ReadRelationships(zip, ""))
      if (EndsWith(rel.Type, "/officeDocument")) workbook = rel.Target;
    const auto rels = ReadRelationships(zip, workbook);
    for (const auto& [id, rel] : rels) {
      if (EndsWith(rel.Type, "/styles")) shared_->Formats = ReadStyles(zip, rel.Target);
      // Formats are read at once because parsing a row needs them; for the strings only the part's
      // name is kept, as that table can be large and LoadStrings fetches it on demand.
      if (EndsWith(rel.Type, "/sharedStrings")) shared_->StringsPart = rel.Target;
    }
    auto text = ReadSmallPart(zip, workbook);
    if (!text) return false;
    TXmlNodes nodes(std::move(*text));
    bool root = false;
    while (nodes.Next()) {
      if (!nodes.IsStart()) continue;
      // The root's name is checked so that another kind of document in a zip archive is not taken
      // for a workbook.
      if (nodes.Depth() == 0) root = nodes.LocalName() == "workbook";
      if (nodes.LocalName() == "workbookPr") {
        const std::string v = nodes.Attribute("date1904");
        shared_->Date1904 = v == "1" || v == "true";
      } else if (nodes.LocalName() == "sheet") {
        // A sheet whose relationship is missing keeps its name in the list but gets an empty part
        // name, which OpenSheet passes over.
        const auto rel = rels.find(nodes.Attribute("id"));
        sheets_.push_back(
            {nodes.Attribute("name"), rel == rels.end() ? std::string() : rel->second.Target});
      }
    }
    return root && !nodes.Failed();
  }

  std::vector<std::string> SheetNames() const override {
    std::vector<std::string> names;
    for (const auto& [name, part] : sheets_) names.push_back(name);
    return names;
  }

  std::unique_ptr<TWorksheet> OpenSheet(const std::string& name) override {
    for (const auto& [sheetName, part] : sheets_) {
      if (!nocase::Equal(sheetName, name) || part.empty()) continue;
      // Each opening unpacks the part anew, so two sheet objects never share a descriptor, even
      // for the same sheet.
      UniqueFd fd = UnpackPart(shared_->Zip.get(), part);
      if (!fd.IsOpen()) return nullptr;
      auto sheet = std::make_unique<TXlsxSheet>(shared_, std::move(fd));
      // A sheet with one unreadable row is refused here, before a caller has read part of it.
      if (!sheet->Load()) return nullptr;
      return sheet;
    }
    return nullptr;
  }

 private:
  std::shared_ptr<TXlsxShared> shared_;
  std::vector<std::pair<std::string, std::string>> sheets_;
};

}  // namespace

// Scans for the first date or time letter that counts: "dd/mm/yyyy" is a date at once, while
// "0.00" runs to its end without one.
bool IsDateFormatCode(const std::string& code) {
  // Only the first section (positive numbers) tells; quoted texts, escaped
  // characters and bracketed colours or locales are no date parts, but the
  // elapsed-time brackets ("[h]") are.
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '\\' || c == '_' || c == '*') ++i;
    else if (c == ';') return false;
    else if (c == '[') {
      const auto end = code.find(']', i);
      if (end == std::string::npos) return false;
      // Reading the next character is within bounds, as a closing bracket was found after this
      // one. "[h]:mm" is a date here; for "[Red]0.00" the scan goes on behind the bracket.
      const char inner = char(std::tolower(static_cast<unsigned char>(code[i + 1])));
      if (inner == 'h' || inner == 'm' || inner == 's') return true;
      i = end;
    } else if (std::strchr("dmyhsDMYHS", c)) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<TWorkbook> OpenXlsxWorkbook(const std::string& path) {
  int error = 0;
  TZip zip(zip_open(path.c_str(), ZIP_RDONLY, &error));
  if (!zip) return nullptr;
  auto shared = std::make_shared<TXlsxShared>();
  // The archive moves into the shared block and stays open after loading, because sheets and
  // strings are unpacked from it later.
  shared->Zip = std::move(zip);
  auto workbook = std::make_unique<TXlsxWorkbook>(shared);
  // Returning null here releases the workbook and the shared block, which closes the archive.
  if (!workbook->Load()) return nullptr;
  return workbook;
}

}  // namespace qy
