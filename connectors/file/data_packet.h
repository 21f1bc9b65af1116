// XML data packets: the file form of a client dataset, one table per file.
//
//   <DATAPACKET Version="2.0">
//     <METADATA><FIELDS><FIELD attrname="Nom" fieldtype="string" WIDTH="30"/>...</FIELDS>
//       <PARAMS/></METADATA>
//     <ROWDATA><ROW Nom="Zoé" .../>...</ROWDATA>
//   </DATAPACKET>
//
// A field's value is the ROW attribute named after the field; a missing
// attribute is a missing value. A ROW may carry a change-log state
// ("RowState"): a deleted row (2) is no row, and a modification (8) gives
// new values to the row before it. The file is scanned once when opened and
// each row parsed when it is read (xml_stream.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/file/xml_stream.h"
#include "lib/records.h"
#include "platform/fd.h"

namespace qy {

// The client dataset's field types that packets name.
enum class TPacketFieldType : std::uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftOraBlob,
  ftOraClob,
  ftTimeStamp,
  ftFMTBcd
};

TDataType FieldTypeToDataType(TPacketFieldType type);
TPacketFieldType DataTypeToFieldType(TDataType type);

struct TPacketField {
  std::string Name;
  std::string Attribute;  // its attribute in ROW elements; empty: RowAttributeName(Name)
  TPacketFieldType Type = TPacketFieldType::ftUnknown;
  int Width = 0;
};

// A packet file open for reading.
class TPacketFile {
 public:
  // Opens and checks the file: the document element DATAPACKET, with two
  // children METADATA then ROWDATA, METADATA's first child FIELDS, and no
  // FIELD with children of its own (nested data sets); names compared in
  // upper case. False when it is no such packet or cannot be read.
  bool Open(const std::string& path);
  // Applies the change log to the rows (each row parsed once); false when a
  // row cannot be parsed.
  bool ReadChangeLog();
  // Lets the file go.
  void Close();
  // The field descriptions; false when METADATA cannot be read.
  bool ReadFields(std::vector<TPacketField>& fields);
  // The rows the change log leaves.
  std::int64_t RowCount() const { return std::int64_t(rows_.size()); }
  // Calls `value` with each attribute of row n (from 0), the modification of
  // a changed row after its original values. False when it cannot be parsed.
  bool ReadRow(std::int64_t n,
               const std::function<void(std::string_view, std::string_view)>& value);
  // Writes the packet with `rows` (ROW elements) added to its rows into
  // `fd`, from the start.
  bool CopyWithRows(int fd, const std::string& rows);

 private:
  struct TRowPlace {
    std::int64_t Start, End;
    std::int64_t ChangeStart = -1, ChangeEnd = -1;
  };
  bool ParseRow(std::int64_t start, std::int64_t end,
                const std::function<void(std::string_view, std::string_view)>& value);

  UniqueFd fd_;
  TXmlScanner scanner_;
  TXmlSpan metadata_, rowData_;
  TXmlReaderCache rowReader_;
  std::vector<TRowPlace> rows_;
};

// True when the file is a data packet (TPacketFile::Open's rules).
bool IsDataPacket(const std::string& path);

// The text of a packet with these fields and no row, up to the point where
// rows go, and what follows them.
std::string PacketHead(const std::vector<TPacketField>& fields);
std::string PacketTail();
// Calls `value` with each attribute of a ROW element's text.
bool ReadRowElement(std::string text,
                    const std::function<void(std::string_view, std::string_view)>& value,
                    TXmlReaderCache* cache = nullptr);
// One ROW element for the record's present values.
std::string PacketRow(const std::vector<TPacketField>& fields, const TDataRecord& record);
// Stores a packet value into field i of the record by the field's type; a
// value that does not convert leaves the field empty, 0 or false.
void StorePacketValue(TDataRecord& record, int i, TPacketFieldType type, std::string_view value);

// The attribute name of a field in ROW elements: the name itself when it is
// a valid XML name, else with each other character written "_xHHHH_".
std::string RowAttributeName(const std::string& fieldName);

}  // namespace qy
