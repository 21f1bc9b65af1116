// Typed records: field definitions (with their five-line text form that
// crosses the connector interface), one record of typed values, the record
// file, and a sorted index of key records with key look-ups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/datatypes.h"
#include "lib/formats.h"
#include "lib/value.h"

namespace qy {

// Default size of a type's value (4 integer, 10 float, 8 date-time, 1 boolean).
std::uint16_t DefaultFieldSize(TDataType type);

struct TFieldDef {
  std::uint16_t DataFieldNo = 0;  // the source field in another list of definitions
  TDataType DataType = dtUnknown;
  std::string Name;
  std::uint16_t Size = 0;  // reserved length of a string, else the default size
  std::int8_t Way = 0;     // as an index key: 1 ascending, -1 descending, 0 ignored
};

class TQyFieldDefs {
 public:
  // Raises 34 when the name (ignoring case) is already defined.
  void AddFieldDef(std::string_view name, TDataType type, std::uint16_t size);
  void AddFieldDefAndNo(std::string_view name, TDataType type, std::uint16_t size,
                        std::uint16_t dataFieldNo);
  // Name, type and size of each definition of `other`.
  void Assign(const TQyFieldDefs& other);
  void Clear() {
    defs_.clear();
    positions_.clear();
  }
  int Count() const { return static_cast<int>(defs_.size()); }

  // Looked up by name in constant time (ignoring case): a table may have
  // tens of thousands of columns.
  int FieldNoByName(std::string_view name) const;  // -1 when absent
  int FindFieldNo(std::string_view name) const;    // raises 184 when absent
  // Renames definition i (no check that the name is free).
  void SetFieldName(int i, std::string_view name);
  // Whether a definition other than `self` has the name, its ASCII letters
  // compared without case.
  bool NameTakenBesides(std::string_view name, int self) const;

  const TFieldDef& Def(int i) const { return defs_.at(i); }
  // A definition to change; its name changes through SetFieldName only.
  TFieldDef& Def(int i) { return defs_.at(i); }
  std::uint16_t GetDataFieldNo(int i) const { return Def(i).DataFieldNo; }
  const std::string& GetFieldName(int i) const { return Def(i).Name; }
  std::uint16_t GetFieldSize(int i) const { return Def(i).Size; }
  // The stored type number's low seven bits.
  TDataType GetFieldType(int i) const { return static_cast<TDataType>(Def(i).DataType & 0x7F); }
  std::int8_t GetFieldWay(int i) const { return Def(i).Way; }

  // The field's window in a record file; RecordMemSize is the sum.
  std::size_t GetFieldMemSize(int i) const;
  std::size_t RecordMemSize() const;

  // The field-definition text: five CR LF-ended lines per field (name, type,
  // size, data field number, way).
  std::string GetText() const;
  void SetText(std::string_view text);

  // Same count and, position by position, same type and name (ignoring case).
  bool IsEqualTo(const TQyFieldDefs& other) const;

 private:
  std::vector<TFieldDef> defs_;
  // The positions of each upper-cased name, in step with every change to
  // defs_ (a rename may leave a name at two places).
  std::unordered_multimap<std::string, int> positions_;
};

// One value per field definition. A value is absent (nil: a null TValue) or
// present. A record holds its own values; a value shared from another record
// (see TDataIndex without CopyValues) is only borrowed, until the field is
// set.
class TDataRecord {
 public:
  TDataRecord(const TQyFieldDefs& defs, bool allocValues);
  ~TDataRecord();
  TDataRecord(const TDataRecord&) = delete;
  TDataRecord& operator=(const TDataRecord&) = delete;

  const TQyFieldDefs& Defs() const { return *defs_; }
  bool AllocValues() const { return allocValues_; }
  int Count() const { return static_cast<int>(values_.size()); }
  std::int32_t RecNo = 0;

  // A zero for a number or boolean field; texts stay nil until set.
  void AllocField(int i);
  void AllocFields();
  bool HasValue(int i) const { return !Value(i).IsNull(); }

  // Typed access to number and boolean fields: the value read as the asked
  // type (TValue's reads); 0/false when nil or a text field. Setters store
  // the value converted to the field's type and do nothing when nil.
  std::int32_t GetValueAsInteger(int i) const;
  TDateTime GetValueAsDateTime(int i) const;
  bool GetValueAsBoolean(int i) const;
  void SetValueAsInteger(int i, std::int32_t v);
  void SetValueAsDateTime(int i, TDateTime d);
  void SetValueAsBoolean(int i, bool b);

  // Text access: nullptr when nil.
  const std::string* GetValueAsPChar(int i) const;
  std::string GetValueAsLongString(int i) const;
  void SetValueAsPChar(int i, const std::string* text);  // nullptr stores nil
  void SetValueAsLongString(int i, std::string_view text);

  // Converting access by the field's type: text written into a record is read
  // in the internal format; text read out of it uses `fs`. Texts come out whole.
  long double GetValueAsFloat(int i) const;
  void SetValueAsFloat(int i, long double x, const TFormatSettings& fs);
  std::string GetValueAsString(int i, const TFormatSettings& fs) const;
  void SetValueAsString(int i, std::string_view s);

  // Copies field i into field j of `dest`; texts are copied whole.
  void CopyField(int i, TDataRecord& dest, int j) const;
  void CopyToRecord(TDataRecord& dest) const;
  bool IsEqualTo(const TDataRecord& other) const;
  bool IsFieldEqualTo(int i, const TDataRecord& other, int j) const;

  std::string ValueAsFormatted(int i, std::string_view format, const TFormatSettings& fs) const;

  // The record file: fields in order, numbers little-endian (floats as 10-byte
  // extended), texts NUL-terminated; no header, separator or length.
  void WriteToFile(int fd) const;
  // False at the end of the file or when the file ends inside the record.
  bool ReadFromFile(int fd);
  // The packed bytes of the record (what WriteToFile writes).
  std::string Packed() const;

  // The value of field i, borrowed from another record when shared.
  const TValue& Value(int i) const {
    const Slot& s = values_.at(i);
    return s.shared ? *s.shared : s.own;
  }
  // Stores `v` converted to the field's type (a null value makes it nil).
  void SetValue(int i, const TValue& v);
  // Makes value i borrow `other`'s value j (nil when it has none).
  void ShareValue(int i, const TDataRecord& other, int j);
  // Field i's own value, to be set as it stands, without conversion: a
  // record read back from a copy of its values.
  TValue& MutableValue(int i) { return Own(i); }

 private:
  struct Slot {
    TValue own;
    const TValue* shared = nullptr;
  };
  TDataType Type(int i) const { return defs_->GetFieldType(i); }
  // The field's own value, no longer shared. Inline: every value a row
  // read sets passes here.
  TValue& Own(int i) {
    Slot& s = values_.at(i);
    if (s.shared) [[unlikely]] {
      s.own = *s.shared;
      s.shared = nullptr;
    }
    return s.own;
  }
  void SetOwnedText(int i, std::string_view text);
  // Stores `v`, converted, into a present value of a non-text field.
  void SetPresent(int i, const TValue& v);

  const TQyFieldDefs* defs_;
  bool allocValues_;
  std::vector<Slot> values_;
};

// A record's key values as bytes that only these very values give, for a
// hash of groups beside a sorted index: nil, texts, integers and booleans,
// and with `floatsAndDates` floats and dates other than NaN (zero without its
// sign). False for any other value: only the index says which are equal.
bool ExactKeyBytes(const TDataRecord& keys, std::string& out, bool floatsAndDates);

// Compares two values of a key of `type` (TValue's Compare: nil first).
// Raises 2 ("CompareValues") for memo, image, unknown.
int CompareValues(const TValue& a, const TValue& b, TDataType type, bool caseSensitive);

// Key records (TDataRecord over KeyDefs) kept in key order.
class TDataIndex {
 public:
  explicit TDataIndex(const TQyFieldDefs& fieldDefs, bool sortedInsert = true,
                      bool copyValues = true);
  ~TDataIndex();
  TDataIndex(const TDataIndex&) = delete;
  TDataIndex& operator=(const TDataIndex&) = delete;

  const TQyFieldDefs& FieldDefs() const { return *fieldDefs_; }
  const TQyFieldDefs& KeyDefs() const { return keyDefs_; }
  bool CaseSensitive = true;
  bool SortedInsert;
  bool CopyValues;
  std::int64_t Position = 0;
  bool Reversed() const { return reversed_; }
  std::int64_t Count() const { return static_cast<std::int64_t>(items_.size()) + blockedCount_; }

  // Only while the index is empty (else message 2).
  void AddKeyDef(std::string_view name, std::int8_t way);
  void AddTypedKeyDef(std::string_view name, TDataType type, std::int8_t way);

  // Returns the position of the new key record.
  std::int64_t AddRecord(const TDataRecord& record);
  void Sort();
  void Reverse();
  // Of each run of equal keys the last record stays.
  void ReductToDistinct();
  void Clear();

  void First() { Position = 0; }
  void Next() { ++Position; }
  bool Eof() const { return Position >= Count(); }
  // nullptr outside 0..Count()-1.
  TDataRecord* CurrentKeys() const { return KeysAtPos(Position); }
  TDataRecord* KeysAtPos(std::int64_t i) const;

  // A key record for the searches, over KeyDefs, with its values allocated.
  std::unique_ptr<TDataRecord> NewKeyRecord() const;
  bool FindKeys(const TDataRecord& keys);
  bool FindNext();
  void FindBest(const TDataRecord& keys);
  std::int64_t FindInsertPosition(const TDataRecord& keys) const;

  int CompareItems(const TDataRecord& a, const TDataRecord& b) const;
  int CompareWithKeys(std::int64_t i, const TDataRecord& keys) const;

 private:
  using TItems = std::vector<std::unique_ptr<TDataRecord>>;

  int Compare(const TDataRecord& a, const TDataRecord& b, bool caseSensitive) const;
  void CheckEmpty(const char* routine) const;
  const TDataRecord& At(std::int64_t i) const;
  // The first position whose item is above `keys` (or equal, with `orEqual`).
  std::int64_t FirstAbove(const TDataRecord& keys, bool orEqual) const;
  std::int64_t InsertSorted(std::unique_ptr<TDataRecord> keys);
  std::int64_t BlockStart(std::size_t b) const { return b == 0 ? 0 : blockEnds_[b - 1]; }
  void MakeBlocks();
  void SplitBlock(std::size_t b);
  // Puts the items of the blocks back into one list.
  void Settle();

  const TQyFieldDefs* fieldDefs_;
  TQyFieldDefs keyDefs_;
  // The items in order. Once a sorted index has grown large and takes an
  // item inside, it holds its items in consecutive blocks instead (items_
  // then empty), so that an insertion moves one block's pointers and not
  // the whole list's; blockEnds_[b] is the position after block b. Sorting,
  // reversing and reducing put them back into one list.
  TItems items_;
  std::vector<TItems> blocks_;
  std::vector<std::int64_t> blockEnds_;
  std::int64_t blockedCount_ = 0;
  bool reversed_ = false;
};

}  // namespace qy
