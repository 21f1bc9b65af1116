/*
 * Reads and writes XML data packets: a DATAPACKET element holding METADATA, which describes the
 * fields, and ROWDATA, whose ROW elements carry the values as attributes. Opening a packet scans
 * it once and keeps just the byte offsets of its parts; fields and rows are parsed later by
 * reading those offsets again through the same descriptor, so a packet must be opened successfully
 * before anything else is asked of it. Writing goes the other way through free functions that
 * return text: a head, one text for each record, then a tail, or finished rows spliced into a copy
 * of an open packet. Both directions share one table of type names and the mapping between packet
 * types and data types.
 */
#include "connectors/file/data_packet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "lib/dates.h"
#include "platform/nocase.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// An empty SubType marks the plain form of a field type, which is written without a SUBTYPE
// attribute.
struct TPacketTypeName {
  TPacketFieldType Type;
  const char* FieldType;
  const char* SubType;
};

// Each field type's attributes; the first entry of a "fieldtype" without
// SUBTYPE is what an unknown SUBTYPE falls back to.
constexpr std::array<TPacketTypeName, 24> kPacketTypeNames = {{
    {TPacketFieldType::ftString, "string", ""},
    {TPacketFieldType::ftFixedChar, "string", "FixedChar"},
    {TPacketFieldType::ftWideString, "string.uni", ""},
    {TPacketFieldType::ftSmallint, "i2", ""},
    {TPacketFieldType::ftInteger, "i4", ""},
    {TPacketFieldType::ftAutoInc, "i4", "Autoinc"},
    {TPacketFieldType::ftWord, "ui2", ""},
    {TPacketFieldType::ftLargeint, "i8", ""},
    {TPacketFieldType::ftFloat, "r8", ""},
    {TPacketFieldType::ftCurrency, "r8", "Money"},
    {TPacketFieldType::ftBCD, "fixed", ""},
    {TPacketFieldType::ftFMTBcd, "fixedFMT", ""},
    {TPacketFieldType::ftDate, "date", ""},
    {TPacketFieldType::ftTime, "time", ""},
    {TPacketFieldType::ftDateTime, "dateTime", ""},
    {TPacketFieldType::ftTimeStamp, "SQLdateTime", ""},
    {TPacketFieldType::ftBoolean, "boolean", ""},
    {TPacketFieldType::ftBytes, "bin.hex", ""},
    {TPacketFieldType::ftMemo, "bin.hex", "Text"},
    {TPacketFieldType::ftFmtMemo, "bin.hex", "Formatted"},
    {TPacketFieldType::ftGraphic, "bin.hex", "Graphics"},
    {TPacketFieldType::ftBlob, "bin.hex", "Binary"},
    {TPacketFieldType::ftOraBlob, "bin.hex", "Oracle BLOB"},
    {TPacketFieldType::ftOraClob, "bin.hex", "Oracle CLOB"},
}};

// The exact pair wins wherever it stands in the table. Otherwise the plain form answers: "i4" with
// an unlisted SUBTYPE gives ftInteger, "bin.hex" with one gives ftBytes. An unlisted field type
// gives ftUnknown. Case does not matter.
TPacketFieldType PacketTypeOf(const std::string& fieldType, const std::string& subType) {
  TPacketFieldType fallback = TPacketFieldType::ftUnknown;
  for (const TPacketTypeName& n : kPacketTypeNames) {
    if (!nocase::Equal(n.FieldType, fieldType)) continue;
    if (nocase::Equal(n.SubType, subType)) return n.Type;
    if (!*n.SubType && fallback == TPacketFieldType::ftUnknown) fallback = n.Type;
  }
  return fallback;
}

// Null for a type that has no row in the table, such as ftUnknown, so callers must test the
// result.
const TPacketTypeName* PacketNameOf(TPacketFieldType type) {
  for (const TPacketTypeName& n : kPacketTypeNames)
    if (n.Type == type) return &n;
  return nullptr;
}

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four digits of 6 bits each. At the end of the
// input the missing bytes count as zero and their digits become "=": the single byte "A" (0x41)
// gives 16, 16 and two pads, "QQ==".
std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64Digits[(v >> 18) & 63];
    out += kBase64Digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64Digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64Digits[v & 63] : '=';
  }
  return out;
}

// None when the text is no base64 (blanks and line ends are allowed).
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  std::uint32_t v = 0;
  // Counts the low bits of v that are not written yet. Bits already used stay above them and do no
  // harm, as the output is masked to 8 bits and v is unsigned. "QQ==" gives v = 16 with 6 bits,
  // then 1040 with 12; 1040 >> 4 is 65, "A", and the 4 bits left over are dropped.
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    // strchr also finds the terminating zero of the digit string, so a zero byte must be kept from
    // it or it would pass as digit 64.
    const char* p = c ? std::strchr(kBase64Digits, c) : nullptr;
    // After the first "=" only blanks and further "=" may follow. The padding itself is not
    // required.
    if (!p || padding) return std::nullopt;
    v = (v << 6) | std::uint32_t(p - kBase64Digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((v >> bits) & 0xFF);
    }
  }
  return out;
}

std::string EscapeAttribute(std::string_view text) {
  std::string in(text);
  // The packet head declares UTF-8, so text that is not valid UTF-8 is converted as a whole from
  // Windows-1252 before it is escaped.
  if (!utf8::IsValid(in)) in = utf8::FromWindows1252(in);
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Tabs and line ends go out as character references because an XML parser turns literal ones
      // inside an attribute value into blanks.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Other control characters cannot be written in XML at all.
        out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
  }
  return out;
}

// Bytes from 0x80 up pass, so UTF-8 letters of several bytes stay whole in a name. Digits, "-" and
// "." are refused in first place only, as XML demands.
bool IsNameByte(unsigned char c, bool first) {
  if (std::isalpha(c) || c == '_' || c >= 0x80) return true;
  return !first && (std::isdigit(c) || c == '-' || c == '.');
}

// Answers -1 when the range runs past the end or holds anything but digits, so callers can ask for
// positions without checking the length first.
int DigitsAt(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "YYYYMMDD" (or "YYYY-MM-DD") and "HH:MM:SS" with optional milliseconds,
// joined by "T" in a date-time.
std::optional<double> PacketDate(std::string_view s) {
  std::size_t p = 0;
  double date = 0;
  const bool dashed = s.size() >= 10 && s[4] == '-';
  // A colon at index 2 tells a time alone from a date, as both can have 8 characters: "12:30:00"
  // against "20240611". With a time alone, date stays 0 and p stays at the start.
  if (s.size() >= 8 && s[2] != ':') {
    const int y = DigitsAt(s, 0, 4), m = DigitsAt(s, dashed ? 5 : 4, 2),
              d = DigitsAt(s, dashed ? 8 : 6, 2);
    if (y < 0 || m < 0 || d < 0 || !TryEncodeDate(y, m, d, date)) return std::nullopt;
    p = dashed ? 10 : 8;
    if (p < s.size() && (s[p] == 'T' || s[p] == ' ')) ++p;
    // A date with nothing behind it is a whole day.
    if (p >= s.size()) return date;
  }
  // For "20240611T08:15:30250" p is 9 here, so the hour is read at 9, the minute at 12, the second
  // at 15 and the milliseconds at 17.
  const int h = DigitsAt(s, p, 2), mi = DigitsAt(s, p + 3, 2), sec = DigitsAt(s, p + 6, 2);
  if (h < 0 || mi < 0 || sec < 0) return std::nullopt;
  int ms = 0;
  std::size_t q = p + 8;
  // Milliseconds may follow the seconds directly, as PacketDateText writes them, or after a point
  // or comma. Fewer than three characters, or other characters than digits, count as 0.
  if (q < s.size() && (s[q] == '.' || s[q] == ',')) ++q;
  if (q + 3 <= s.size()) ms = std::max(0, DigitsAt(s, q, 3));
  double time = 0;
  if (!TryEncodeTime(h, mi, sec, ms, time)) return std::nullopt;
  return date + time;
}

std::string PacketDateText(double value, TPacketFieldType type) {
  int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, mi, s, ms);
  char text[40];
  if (type == TPacketFieldType::ftDate) std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
  else if (type == TPacketFieldType::ftTime)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%03d", h, mi, s, ms);
  else std::snprintf(text, sizeof text, "%04d%02d%02dT%02d:%02d:%02d%03d", y, m, d, h, mi, s, ms);
  return text;
}

}  // namespace

bool ReadRowElement(std::string text,
                    const std::function<void(std::string_view, std::string_view)>& value,
                    TXmlReaderCache* cache) {
  // A row alone ("<ROW .../>") or wrapped in the packet's document element.
  TXmlNodes nodes(std::move(text), cache);
  while (nodes.Next())
    if (nodes.IsStart() && nodes.Depth() <= 1) {
      // A document element that is not ROW is taken for the wrapper and passed over. The next
      // start tag, one level down, is then used whatever its name, and nothing after it is read.
      if (nodes.Depth() == 0 && !nocase::Equal(nodes.LocalName(), "ROW")) continue;
      nodes.Attributes(value);
      return true;
    }
  return false;
}

// ftBytes and ftUnknown have no data type and give dtUnknown; PacketRow writes no attribute for
// such fields and StorePacketValue stores nothing.
TDataType FieldTypeToDataType(TPacketFieldType type) {
  using T = TPacketFieldType;
  switch (type) {
    case T::ftString:
    case T::ftFixedChar:
    case T::ftWideString: return dtString;
    case T::ftSmallint:
    case T::ftInteger:
    case T::ftWord:
    case T::ftAutoInc:
    case T::ftLargeint: return dtInteger;
    case T::ftFloat:
    case T::ftCurrency:
    case T::ftBCD:
    case T::ftFMTBcd: return dtFloat;
    case T::ftDate:
    case T::ftTime:
    case T::ftDateTime:
    case T::ftTimeStamp: return dtDateTime;
    case T::ftBoolean: return dtBoolean;
    case T::ftMemo:
    case T::ftFmtMemo:
    case T::ftOraBlob:
    case T::ftOraClob: return dtMemo;
    case T::ftBlob:
    case T::ftGraphic: return dtImage;
    default: return dtUnknown;
  }
}

// Not an exact inverse of FieldTypeToDataType: several packet types share one data type, so
// ftSmallint comes back as ftInteger and ftDate as ftDateTime.
TPacketFieldType DataTypeToFieldType(TDataType type) {
  switch (type) {
    case dtString: return TPacketFieldType::ftString;
    case dtInteger: return TPacketFieldType::ftInteger;
    case dtFloat: return TPacketFieldType::ftFloat;
    case dtDateTime: return TPacketFieldType::ftDateTime;
    case dtBoolean: return TPacketFieldType::ftBoolean;
    case dtMemo: return TPacketFieldType::ftMemo;
    case dtImage: return TPacketFieldType::ftGraphic;
    default: return TPacketFieldType::ftUnknown;
  }
}

// Bytes not allowed in an XML name are written as their code: "Unit Price" becomes
// "Unit_x0020_Price" and "1st" becomes "_x0031_st". An empty name becomes "_", since an attribute
// needs a name.
std::string RowAttributeName(const std::string& fieldName) {
  std::string out;
  for (std::size_t i = 0; i < fieldName.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(fieldName[i]);
    if (IsNameByte(c, out.empty())) {
      out += char(c);
    } else {
      // One byte's code takes exactly 7 characters and the closing zero.
      char code[8];
      std::snprintf(code, sizeof code, "_x%04X_", c);
      out += code;
    }
  }
  return out.empty() ? "_" : out;
}

// ----------------------------------------------------------------- reading

bool TPacketFile::Open(const std::string& path) {
  // Whatever a previous packet left is dropped first, so a failed open cannot leave its rows
  // behind.
  rows_.clear();
  metadata_ = {};
  rowData_ = {};
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_.IsOpen()) return false;
  bool valid = true, rootOk = false, metadataChildSeen = false;
  int children = 0;
  // The checks rely on an element being reported when it ends: its child count and end offset are
  // known by then, and the children of METADATA arrive before METADATA itself. The depth of 3
  // reaches the single FIELD elements.
  const bool scanned = scanner_.Scan(fd_.Get(), 3, [&](const TXmlSpan& span) {
    auto is = [](const std::string& name, const char* expected) {
      return nocase::Equal(name, expected);
    };
    if (span.Depth == 0) {
      rootOk = is(span.Name, "DATAPACKET") && span.ChildCount == 2;
    } else if (span.Depth == 1) {
      // The order is fixed: METADATA, which must have children, then ROWDATA. A third child or
      // another name makes the packet invalid.
      ++children;
      if (children == 1 && is(span.Name, "METADATA") && span.ChildCount > 0) metadata_ = span;
      else if (children == 2 && is(span.Name, "ROWDATA")) rowData_ = span;
      else valid = false;
    } else if (span.Depth == 2 && is(span.Parent, "ROWDATA")) {
      // Only the offsets are kept, not the text, so memory grows with the number of rows and not
      // with their size. Other elements inside ROWDATA are ignored.
      if (is(span.Name, "ROW")) rows_.push_back({span.Start, span.End});
    } else if (span.Depth == 2 && is(span.Parent, "METADATA")) {
      // FIELDS first: the first child of METADATA ends before the others.
      if (!metadataChildSeen && !is(span.Name, "FIELDS")) valid = false;
      metadataChildSeen = true;
    } else if (span.Depth == 3 && span.ChildCount > 0 && is(span.Parent, "FIELDS")) {
      valid = false;  // nested data sets
    }
  });
  // A span whose Name is still empty was not met during the scan.
  if (!scanned || !valid || !rootOk || metadata_.Name.empty() || rowData_.Name.empty()) {
    rows_.clear();
    return false;
  }
  return true;
}

void TPacketFile::Close() {
  fd_.Reset();
  rows_.clear();
  // clear() keeps the vector's memory, which can be large after a packet with many rows.
  rows_.shrink_to_fit();
  metadata_ = {};
  rowData_ = {};
}

// Changes which rows exist and so their numbers; it has to run after Open and before rows are read
// by number. Take rows A, B with state 2, C and D with state 8: B is dropped, D is attached to C,
// and two rows remain. On failure rows_ is left as it was, because the new list replaces it only
// at the end.
bool TPacketFile::ReadChangeLog() {
  // A deleted row goes; a modification belongs to the row before it.
  std::vector<TRowPlace> kept;
  kept.reserve(rows_.size());
  for (const TRowPlace& place : rows_) {
    TXmlSpan span;
    span.Start = place.Start;
    span.End = place.End;
    span.Depth = 2;
    std::string text = ElementText(fd_.Get(), span, scanner_);
    // Most rows carry no state: only those that name one are parsed here.
    const char* const key = "rowstate";
    // Only the text is lowered, since the key is in lower case already. A hit inside some value
    // costs a needless parse and nothing more, as the attribute's name is checked below.
    const bool named = std::search(text.begin(), text.end(), key, key + 8, [](char a, char b) {
                         return std::tolower(static_cast<unsigned char>(a)) == b;
                       }) != text.end();
    if (!named) {
      if (text.empty()) return false;
      kept.push_back(place);
      continue;
    }
    // Stays 0, an ordinary row, when the attribute is absent or not a number.
    int state = 0;
    if (!ReadRowElement(
            std::move(text),
            [&](std::string_view name, std::string_view value) {
              if (nocase::Equal(name, "RowState"))
                std::from_chars(value.data(), value.data() + value.size(), state);
            },
            &rowReader_))
      return false;
    if (state & 2) continue;
    // A modification with no kept row before it is kept as a row of its own; back() on the empty
    // list would be undefined.
    if ((state & 8) && !kept.empty()) {
      kept.back().ChangeStart = place.Start;
      kept.back().ChangeEnd = place.End;
      continue;
    }
    kept.push_back(place);
  }
  rows_ = std::move(kept);
  return true;
}

bool TPacketFile::ReadFields(std::vector<TPacketField>& fields) {
  fields.clear();
  TXmlNodes nodes(ElementText(fd_.Get(), metadata_, scanner_));
  // Stays -1 until FIELDS has started, so no end tag can stop the loop too early. Once FIELDS
  // ends, the rest of METADATA is not read.
  int fieldsDepth = -1;
  bool firstChild = true;
  while (nodes.Next()) {
    if (nodes.IsEnd() && nodes.Depth() == fieldsDepth) break;
    if (!nodes.IsStart()) continue;
    // METADATA is at depth 1 in the wrapped text; FIELDS its first child.
    if (nodes.Depth() == 2 && firstChild) {
      firstChild = false;
      if (!nocase::Equal(nodes.LocalName(), "FIELDS")) return false;
      // A packet without any field is accepted and leaves the list empty.
      if (nodes.IsEmptyElement()) break;
      fieldsDepth = 2;
    } else if (nodes.Depth() == 3 && fieldsDepth == 2) {
      std::string attrName, fieldName, fieldType, subType, width;
      nodes.Attributes([&](std::string_view name, std::string_view value) {
        if (nocase::Equal(name, "attrname")) attrName = value;
        else if (nocase::Equal(name, "fieldname")) fieldName = value;
        else if (nocase::Equal(name, "fieldtype")) fieldType = value;
        else if (nocase::Equal(name, "SUBTYPE")) subType = value;
        else if (nocase::Equal(name, "WIDTH")) width = value;
      });
      TPacketField f;
      // PacketHead writes "fieldname" only when it differs from the attribute name, so without one
      // the attribute name is the field's name. Attribute keeps the name that the rows use.
      f.Name = fieldName.empty() ? attrName : fieldName;
      f.Attribute = attrName;
      f.Type = PacketTypeOf(fieldType, subType);
      std::from_chars(width.data(), width.data() + width.size(), f.Width);
      fields.push_back(f);
    }
  }
  // Next also ends the loop on damaged text, so only Failed tells that from a normal end.
  return !nodes.Failed();
}

bool TPacketFile::ParseRow(std::int64_t start, std::int64_t end,
                           const std::function<void(std::string_view, std::string_view)>& value) {
  TXmlSpan span;
  span.Start = start;
  span.End = end;
  span.Depth = 2;
  return ReadRowElement(ElementText(fd_.Get(), span, scanner_), value, &rowReader_);
}

// A row with a modification is delivered in two passes, the row first and its change second. With
// A="1" B="2" and a change B="3", the callback gets A=1, B=2 and then B=3, so it must let the
// later value win.
bool TPacketFile::ReadRow(std::int64_t n,
                          const std::function<void(std::string_view, std::string_view)>& value) {
  if (n < 0 || n >= RowCount()) return false;
  const TRowPlace& place = rows_[std::size_t(n)];
  if (!ParseRow(place.Start, place.End, value)) return false;
  return place.ChangeStart < 0 || ParseRow(place.ChangeStart, place.ChangeEnd, value);
}

// Writes the open packet to `out` with `rows` added behind its last row; the source file is only
// read. `rows` goes in as it stands, so it must be finished ROW elements as PacketRow returns
// them. After a failure `out` may hold part of the copy.
bool TPacketFile::CopyWithRows(int out, const std::string& rows) {
  auto copy = [&](std::int64_t from, std::int64_t to) {
    std::vector<char> buffer(1 << 16);
    while (from < to) {
      const std::size_t n =
          std::size_t(std::min<std::int64_t>(to - from, std::int64_t(buffer.size())));
      if (!ReadAllAt(fd_.Get(), buffer.data(), n, from) || !WriteAll(out, buffer.data(), n))
        return false;
      from += std::int64_t(n);
    }
    return true;
  };
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) return false;
  // Where ROWDATA's end tag starts; an empty "<ROWDATA/>" is written out whole.
  const std::int64_t tailBytes = std::min<std::int64_t>(rowData_.End - rowData_.Start, 512);
  std::string tail(std::size_t(tailBytes), '\0');
  if (!ReadAllAt(fd_.Get(), tail.data(), tail.size(), rowData_.End - tailBytes)) return false;
  // The last "</" inside the element is its own end tag, so 512 bytes are plenty. For ROWDATA from
  // 300 to 1000 the tail starts at 488; "</ROWDATA>" is found at 502 in it, and the new rows go in
  // at 990.
  const auto close = tail.rfind("</");
  if (close == std::string::npos) {
    return copy(0, rowData_.Start) && WriteAll(out, "<ROWDATA>" + rows + "</ROWDATA>") &&
           copy(rowData_.End, st.st_size);
  }
  const std::int64_t at = rowData_.End - tailBytes + std::int64_t(close);
  return copy(0, at) && WriteAll(out, rows) && copy(at, st.st_size);
}

// Runs the same scan as Open, so a file counts as a packet exactly when Open would accept it.
bool IsDataPacket(const std::string& path) {
  TPacketFile file;
  return file.Open(path);
}

// ----------------------------------------------------------------- writing

std::string PacketHead(const std::vector<TPacketField>& fields) {
  // The text ends inside an open ROWDATA: the rows must follow it, and PacketTail must close it.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  for (const TPacketField& f : fields) {
    const std::string attribute = RowAttributeName(f.Name);
    text += "<FIELD attrname=\"" + EscapeAttribute(attribute) + "\"";
    // The real name is added only when coding changed it; ReadFields depends on this to restore
    // names such as "Unit Price".
    if (attribute != f.Name) text += " fieldname=\"" + EscapeAttribute(f.Name) + "\"";
    const TPacketTypeName* n = PacketNameOf(f.Type);
    // A type without a table row is written as plain "bin.hex", which reads back as ftBytes.
    text += std::string(" fieldtype=\"") + (n ? n->FieldType : "bin.hex") + "\"";
    if (n && *n->SubType) text += std::string(" SUBTYPE=\"") + n->SubType + "\"";
    if (FieldTypeToDataType(f.Type) == dtString)
      text += " WIDTH=\"" + std::to_string(f.Width > 0 ? f.Width : 255) + "\"";
    text += "/>";
  }
  return text + "</FIELDS><PARAMS/></METADATA>\n<ROWDATA>";
}

std::string PacketTail() { return "</ROWDATA></DATAPACKET>\n"; }

// Field i takes its value from column i of the record, so both must be in the same order; the
// shorter of the two ends the row.
std::string PacketRow(const std::vector<TPacketField>& fields, const TDataRecord& record) {
  std::string row = "<ROW";
  for (int i = 0; i < int(fields.size()) && i < record.Count(); ++i) {
    // A missing value writes no attribute at all, which keeps it apart from an empty string.
    if (!record.HasValue(i)) continue;
    const TPacketField& f = fields[std::size_t(i)];
    std::string value;
    switch (FieldTypeToDataType(f.Type)) {
      case dtString:
      case dtImage: value = record.GetValueAsLongString(i); break;
      case dtMemo: value = EncodeBase64(record.GetValueAsLongString(i)); break;
      case dtInteger: value = std::to_string(record.GetValueAsInteger(i)); break;
      case dtFloat: {
        char text[64];
        // to_chars gives the shortest text that reads back as the same double and uses a point
        // whatever the locale.
        const auto r = std::to_chars(text, text + sizeof text, double(record.GetValueAsFloat(i)));
        value.assign(text, r.ptr);
        break;
      }
      case dtDateTime:
        // Day 0 is no date: the value stays missing.
        if (record.GetValueAsDateTime(i) == 0) continue;
        value = PacketDateText(record.GetValueAsDateTime(i), f.Type);
        break;
      case dtBoolean: value = record.GetValueAsBoolean(i) ? "TRUE" : "FALSE"; break;
      // The continue belongs to the field loop, so the field is skipped without an attribute.
      default: continue;
    }
    // A name read from a packet is used unchanged, so added rows match its FIELD entries; a field
    // without one gets the coded name that PacketHead writes.
    row += " " + (f.Attribute.empty() ? RowAttributeName(f.Name) : f.Attribute) + "=\"" +
           EscapeAttribute(value) + "\"";
  }
  return row + "/>\n";
}

// The counterpart of PacketRow for one value. Text that cannot be read does not fail the call but
// becomes 0, no date or false.
void StorePacketValue(TDataRecord& record, int i, TPacketFieldType type, std::string_view value) {
  switch (FieldTypeToDataType(type)) {
    case dtString:
    case dtImage: record.SetValueAsLongString(i, value); break;
    case dtMemo: {
      const auto text = DecodeBase64(value);
      // A memo that is not base64 is stored as it stands instead of being lost.
      record.SetValueAsLongString(i, text ? *text : std::string(value));
      break;
    }
    case dtInteger: {
      // Read as 64 bits so that a number too large for the record is noticed: 3000000000 is stored
      // as 0 and not wrapped to a negative value.
      std::int64_t v = 0;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
      const bool ok = r.ec == std::errc() && v >= INT32_MIN && v <= INT32_MAX;
      record.SetValueAsInteger(i, ok ? std::int32_t(v) : 0);
      break;
    }
    case dtFloat: {
      double v = 0;
      if (std::from_chars(value.data(), value.data() + value.size(), v).ec != std::errc()) v = 0;
      record.SetValue(i, TValue::Float(v));
      break;
    }
    // An unreadable date becomes 0, which PacketRow treats as no date and leaves out.
    case dtDateTime: record.SetValueAsDateTime(i, PacketDate(value).value_or(0)); break;
    case dtBoolean:
      record.SetValueAsBoolean(i, nocase::Equal(value, "TRUE") || value == "1");
      break;
    default: break;
  }
}

}  // namespace qy
