// Generic tables: one table of a generic reader with its field definitions,
// one current record, a storage position, its indexes (one current), an
// equality filter and a key record for searches. Storage kinds derive from it
// (memory tables, text-file tables). A filter acts through the indexes only:
// they hold just the records the filter accepts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataengine/query_model.h"
#include "lib/formats.h"
#include "lib/records.h"

namespace qy {

class TGenericReader;
class TGenericTable;
class TBTreeFileBlock;
class TPackedTable;
class TNativeRow;

// One part of a key expression: a field and its direction (1 or -1).
struct TKeyPart {
  int FieldNo = 0;
  std::int8_t Way = 1;
};
// The parts of a key expression ("A;-B"); "#" has none. A part naming a
// field the definitions lack raises 184.
std::vector<TKeyPart> ParseKeyExpression(const TQyFieldDefs& defs, const std::string& key);
// A valid field name made of `name` for field `self` of `defs`: without the
// characters ' & " ( ) + - * / \ , ; . = and outer blanks, "Champ" when
// nothing is left, with 1, 2... appended while another field has the name.
std::string CheckedFieldName(std::string name, const TQyFieldDefs& defs, int self);

// An index of a table: per accepted record, its key values and identifier.
class TCustomIndex {
 public:
  explicit TCustomIndex(TGenericTable& table) : Table(table) {}
  virtual ~TCustomIndex() = default;
  TCustomIndex(const TCustomIndex&) = delete;
  TCustomIndex& operator=(const TCustomIndex&) = delete;

  // Builds the key definitions from a key expression ("A;-B", "#" natural order).
  virtual void SetUp(const std::string& key) = 0;
  virtual const TQyFieldDefs& KeyDefs() const = 0;
  virtual void Clear() = 0;
  virtual void AddRecord(const TDataRecord& record) = 0;
  virtual void Validate() { Built = true; }
  void Invalidate() { Built = false; }
  virtual void Close() {}
  virtual std::int64_t ItemCount() const = 0;
  // Navigation; each move returns the identifier of the entry reached, -1 for none.
  virtual std::int64_t First() = 0;
  virtual std::int64_t Last() = 0;
  virtual std::int64_t Next() = 0;
  virtual std::int64_t Prior() = 0;
  virtual std::int64_t GotoPosition(std::int64_t rank) = 0;
  virtual std::int64_t GetPosition() const = 0;
  virtual std::int64_t FindKey(const TDataRecord& keys) = 0;
  virtual std::int64_t FindNext() = 0;
  virtual bool Bof() const = 0;
  virtual bool Eof() const = 0;

  TGenericTable& Table;
  bool Built = false;
  bool Reversed = false;
};

// A sorted list of key records in memory.
class TMemIndex : public TCustomIndex {
 public:
  TMemIndex(TGenericTable& table, bool sortedInsert);
  void SetUp(const std::string& key) override;
  const TQyFieldDefs& KeyDefs() const override { return index_.KeyDefs(); }
  void Clear() override;
  void AddRecord(const TDataRecord& record) override {
    integerKeys_.reset();
    index_.AddRecord(record);
  }
  void Validate() override;
  std::int64_t ItemCount() const override { return index_.Count(); }
  std::int64_t First() override { return Move(0); }
  std::int64_t Last() override { return Move(index_.Count() - 1); }
  std::int64_t Next() override { return Move(index_.Position + 1); }
  std::int64_t Prior() override { return Move(index_.Position - 1); }
  std::int64_t GotoPosition(std::int64_t rank) override { return Move(rank); }
  std::int64_t GetPosition() const override { return index_.Position; }
  std::int64_t FindKey(const TDataRecord& keys) override;
  std::int64_t FindNext() override;
  bool Bof() const override { return index_.Position < 0; }
  bool Eof() const override { return index_.Position >= index_.Count(); }

 private:
  std::int64_t Move(std::int64_t position);
  std::int64_t Current() const;
  // An index on one integer field finds its keys in plain arrays of their
  // values (a join's look-up per row compares no records). False when the
  // index is of another kind or the key is nil: the records are searched.
  bool FindIntegerKey(const TDataRecord& keys, std::int64_t& id);
  void BuildIntegerKeys();
  TDataIndex index_;
  // The keys in index order (nil as the lowest number) with their record
  // identifiers; when the keys are dense, the first position of each key
  // from the lowest on (-1: none). Built at the first look-up after a
  // change, left empty when the index does not fit.
  struct TIntegerKeys {
    std::vector<std::int64_t> Keys;
    std::vector<std::int32_t> RecNos;
    std::vector<std::int32_t> FirstAt;
    std::int64_t Low = 0;
  };
  std::optional<TIntegerKeys> integerKeys_;
};

class TGenericTable {
 public:
  explicit TGenericTable(TGenericReader& reader);
  virtual ~TGenericTable();
  TGenericTable(const TGenericTable&) = delete;
  TGenericTable& operator=(const TGenericTable&) = delete;

  // ----- Storage (supplied by subclasses) -----
  virtual void Rewind() { State = 3; }
  // Reads the record after the current one (State 1) or leaves none (State 3).
  virtual void ReadNext() = 0;
  // Moves to the record with this identifier.
  virtual void GotoPosition(std::int64_t id) = 0;
  virtual std::int64_t RecordCount();
  virtual void Append();
  virtual void Post();
  virtual void DeleteRecord();
  virtual void Empty();
  virtual void Open();
  // Opens the table to read it through (a query's source): a table that
  // has no storage yet is an error here.
  virtual void OpenToRead() { Open(); }
  virtual void Close();
  virtual void Flush() {}
  virtual std::string GetBlobFolder() const { return {}; }
  virtual bool CheckStructure() { return true; }
  virtual void LoadFieldDefs();
  // A temporary index: on disk for big tables when the reader's LargeTables
  // option is on, else in memory.
  virtual std::unique_ptr<TCustomIndex> CreateIndex(const std::string& key);
  // A persistent disk index of the table's definition section ("*INDEX" lines).
  void CreatePersistentIndex(const std::string& key);
  // Date stamp of the table file (nanoseconds), 0 when the table has none.
  virtual std::int64_t GetFileAge() const { return 0; }

  // ----- Navigation -----
  void First();
  void Next();
  void Last();
  void Prior();
  bool Bof() const;
  bool Eof() const { return State != 1; }
  bool IsActive() const { return State != 0; }
  // Leaves the table on no record with every value empty, 0 or false (a
  // failed outer-join look-up).
  void ClearRecord();
  std::int64_t GetRecordID() const;
  void GotoRecordID(std::int64_t id);

  // ----- Indexes and searches -----
  void SetIndex(const std::string& key);
  void SetRange(const std::string& key, const std::vector<std::string>& values);
  bool HasIndex(const std::string& key) const;
  static std::string InvertKey(const std::string& key);
  void RefreshIndexes();
  void InvalidateIndexes();
  void ClearIndexes();
  void EditKeys();
  // Looks the key record up in the current index; true on a record.
  bool FindKeys();
  bool FindNext();
  void SetFilter(const std::vector<std::string>& names, const std::vector<std::string>& values);
  void CancelFilter();
  TCustomIndex* CurrentIndex() const { return currentIndex_; }

  // ----- Definitions -----
  void SetTableName(const std::string& name);
  // The name without loading definitions (new tables).
  void AssignName(const std::string& name) { TableName = name; }
  std::string TableFileName() const;
  virtual void SaveFieldDefs();
  // The name written in definition files for a type ("String", ... "None").
  static const std::string& TypeName(int type);
  // A field's value in a definition section: its type name, with its length
  // after a comma for a string of declared length ("String,5").
  static std::string DefinitionValue(const TQyFieldDefs& defs, int field);
  // Reads a table section; false when it has no key.
  bool ReadTableSection(const std::string& section);
  std::string DisplayName() const { return TableName.empty() ? "(temp)" : TableName; }
  virtual void DeleteTable();
  // Analysis of the table's values against its definitions: 0 failure, 1
  // unchanged, 2 changed, 3 new, 4 no field. A declared type the values
  // still fit stays, with its length; the others take the first type the
  // values fit.
  int ConfigureFields(TQyFieldDefs& result);
  // The first `count` records as the file's texts, field by field, whatever
  // the fields' types (the samples the configuration form shows).
  std::vector<std::vector<std::string>> SampleTexts(int count);
  bool HasHeader();
  static std::string DefaultFieldName(int fieldNo);

  // Splits one text line into Record (fields by type, with the reader's
  // formats). While ReadColumns is set only the fields it marks are read;
  // the others keep the empty values SetReadColumns gave them.
  void ParseLine(std::string_view line);
  // Puts the fields `columns` of one text line, in that order, into `out` as
  // one new row, each value as ParseLine stores it in the record.
  void PackLine(std::string_view line, const std::vector<int>& columns, TPackedTable& out);
  // Reads every record from the first, in storage order, straight into new
  // rows of `out` (the fields `columns` of each, as PackLine puts them): a
  // query that copies columns as they stand needs no record per row. False,
  // with nothing read, for a table that cannot (all but text files) or that
  // is read through an index.
  virtual bool PackRows(const std::vector<int>&, TPackedTable&) { return false; }
  // While on, a table that parses its records keeps those it parsed (up to
  // a bound) and shows a record read again without parsing it again: a
  // query's joined table, found through its index at every row of the
  // master. The table is neither written nor given other read columns
  // meanwhile. Off forgets them, the current record's values kept.
  virtual void KeepRecordsRead(bool) {}
  // Limits the reading of lines to the fields a query uses (`columns[i]`
  // set: field i is read); an empty list reads every field again.
  void SetReadColumns(std::vector<char> columns);
  const std::vector<char>& ReadColumns() const { return readColumns_; }
  // The file a memo or image value names: a bare name of the table's blob
  // folder, given ".rtf"/".txt" (memo) or ".jpg"/".bmp" (image) when it has
  // no extension; empty for an empty value or one that holds a path.
  std::string BlobPath(std::string_view value, TDataType type) const;

  TGenericReader& Reader;
  // Lent to the executors of other readers (a memory table read by name):
  // its end is told to every executor of the library, not only its reader's.
  std::atomic<bool> Lent{false};
  TQyFieldDefs FieldDefs;
  // The current record (nullptr: none), owned by the table (OwnRecord) or a
  // stored row. A table may set the values of the row it moved to only when
  // they are first asked for (a packed table's rows read forward, the values
  // read straight from the row's bytes): every read and write of the current
  // record goes through here, and nothing keeps the pointer past a move.
  TDataRecord* Record() {
    if (recordDue_) [[unlikely]]
      FillRecord();
    return record_;
  }
  bool HasRecord() const { return record_ != nullptr; }
  // Reads the fields `row` asks, each as TGenericReader::ReadNativeRow reads
  // it from the record, from where the table keeps the current row when its
  // values are not yet in the record; false, nothing read, when they are (or
  // a value needs the record's converting read, or a field is not the table's).
  virtual bool ReadNativeRowInPlace(TNativeRow&) { return false; }
  std::unique_ptr<TDataRecord> OwnRecord;
  std::unique_ptr<TDataRecord> KeyRecord;
  std::int64_t Position = -1;
  std::uint8_t State = 0;
  std::uint8_t EditState = 0;
  // Set when the reader wrote into the current record: a table that keeps
  // its rows apart from that record stores the writes when it leaves it.
  bool RecordWritten = false;
  bool RangeActive = false;
  std::string TableName;
  TQFilter Filter{nullptr};
  // The key file shared by the persistent indexes, opened with the table file.
  std::unique_ptr<TBTreeFileBlock> FileBlock;
  std::vector<std::pair<std::string, std::unique_ptr<TCustomIndex>>> Indexes;

 protected:
  // Makes `record` the current record, its values as they stand.
  void SetRecord(TDataRecord* record) {
    record_ = record;
    recordDue_ = false;
  }
  bool IsOwnRecord() const { return record_ && record_ == OwnRecord.get(); }
  // Sets the values of the current row into the record, which a move left
  // due (recordDue_), and clears recordDue_.
  virtual void FillRecord() { recordDue_ = false; }
  bool recordDue_ = false;
  // The record the table reads into, created over FieldDefs on first use
  // (a new one has empty values, none due).
  TDataRecord& OwnBuffer();
  // Every value of the own record empty, 0 or false; the state stays.
  void ClearValues();
  void MoveTo(std::int64_t id);

 private:
  // Cuts a line into its first `count` fields (fields_), as ParseLine reads them.
  void SplitLine(std::string_view line, int count);
  // Reads field i's text as its type and hands the value to `sink`.
  template <typename Sink>
  void ReadField(int i, std::string_view text, Sink& sink);
  // The same for a field of type `type`, read in the settings `fs`.
  template <typename Sink>
  void ReadFieldAs(TDataType type, std::string_view text, const TFormatSettings& fs, Sink& sink);

  TDataRecord* record_ = nullptr;
  TCustomIndex* currentIndex_ = nullptr;
  std::vector<char> readColumns_;
  // While the read columns are limited: the fields read and their types,
  // worked out once instead of at every line.
  struct TReadField {
    int Field;
    TDataType Type;
  };
  std::vector<TReadField> readPlan_;
  // The fields of readPlan_ read from a line in one pass, each integer and
  // plain decimal converted as it is scanned and set where the record holds
  // it; false, nothing left to rely on, for a line with a quoted field
  // before the last one read (SplitLine reads it).
  bool ParsePlanned(std::string_view line, TDataRecord& rec);
  // Planned field k read from its text by its full reading (a text, or a
  // number that is not plain), apart from the scan: it is seldom a number.
  [[gnu::noinline]] void ReadPlannedField(std::size_t k, std::string_view value, TDataRecord& rec);
  // PackLine in one pass over the line: each field of `columns` converted
  // as it is scanned (plain integers, decimals and dates, texts as they
  // stand) and put into the row, any other value through its full reading;
  // false, the row to be packed again from the start, for a line with a
  // quoted field before the last one packed.
  bool PackPlanned(std::string_view line, const std::vector<int>& columns, TPackedTable& out);
  // Where each field of the line PackPlanned reads starts (columns out of order).
  std::vector<const char*> fieldStarts_;
  // Where the record planRecord_ holds each planned field's own value.
  std::vector<TValue*> planSlots_;
  const TDataRecord* planRecord_ = nullptr;
  // The fields of the line last split: views of the line, or of unquoted_
  // for the quoted ones.
  std::vector<std::string_view> fields_;
  std::string unquoted_;
  // Where day, month and year stand in the date format last read with.
  std::string dateOrderFormat_;
  int dateOrder_[3] = {-1, -1, -1};
  // The reader's FileFormatsVersion the order was worked out for (0: other
  // formats, compared again at the next date).
  std::uint64_t dateOrderVersion_ = 0;
  // Sets dateOrder_ for the short date format of `fs`.
  void KnowDateOrder(const TFormatSettings& fs);
  // A plain date of the planned scan read without the date reader: the
  // three numbers as FastDate takes them, the day counted from the first of
  // its year, whose serial is kept for the year last read.
  bool PlannedDate(const char*& p, const char* end, char sep, const TFormatSettings& fs,
                   TDateTime& out);
  int planYear_ = 0;
  std::int64_t planYearStart_ = 0;
  bool planYearLeap_ = false;
};

}  // namespace qy
