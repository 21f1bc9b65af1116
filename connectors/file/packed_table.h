// Packed tables: the output table of a query. A row is kept as the bytes of
// its values one after another (per value its kind, with a nil mark, then
// its payload) in large blocks, so that a result of millions of rows costs
// about the size of its values and not a record object per row. The current
// record is one buffer the row is read into; the row takes what the buffer
// holds when it is posted, or when the table leaves it after the reader
// wrote into it. A move reads no value: the row's values are set into the
// record when it is first asked for (Record()), and a whole native row is
// read from the row's bytes while they are not. A row's identifier is its
// position.
//
// A large result that is the rows of one file as they stand may instead be
// packed when it is read (SetRowSource): the table then holds the rows of one
// chunk at a time, packed again from the file when a read leaves that chunk,
// so that reading a result of millions of rows forward (a report) costs no
// memory per row. Anything else than reading by position (writing, sorting,
// indexing, values looked at in place) first packs every row as above.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/file/generic_table.h"

namespace qy {

// One value of a packed row seen in place: its kind, nil or not, and its
// payload (the text points into the row).
struct TPackedValue {
  TDataType Type = dtUnknown;
  bool Nil = true;
  std::int32_t Integer = 0;
  long double Float = 0;
  double Date = 0;
  bool Boolean = false;
  std::string_view Text;
  // The value of a record field seen the same way.
  static TPackedValue Of(const TValue& v);
  TValue ToValue() const;
};

// -1, 0 or 1 as TValue's Compare gives for the two values (byte by byte texts).
int ComparePacked(const TPackedValue& a, const TPackedValue& b);

class TPackedTable;

// The rows of a result packed on demand, in chunks of consecutive rows.
class TPackedRowSource {
 public:
  virtual ~TPackedRowSource() = default;
  virtual std::int64_t RowCount() const = 0;
  // Adds the rows of the chunk that holds `row` to `out` (StartRow, the
  // values, FinishRow) and returns the number of that chunk's first row.
  virtual std::int64_t PackChunk(std::int64_t row, TPackedTable& out) = 0;
  // True when PackChunk may run on another thread than the table's reader,
  // one call at a time, while that reader reads the table's chunk in hand
  // (it then touches nothing the table or RowCount use): the table packs the
  // next chunk ahead on a worker thread as a forward reading nears it.
  virtual bool PacksAhead() const { return false; }
};

class TPackedTable : public TGenericTable {
 public:
  explicit TPackedTable(TGenericReader& reader);
  ~TPackedTable() override;

  void Rewind() override;
  void ReadNext() override { GotoPosition(Position + 1); }
  void GotoPosition(std::int64_t id) override;
  std::int64_t RecordCount() override;
  // A new row, present at once, with zero numbers and no texts.
  void Append() override;
  void Post() override;
  // A row added from values instead of the record (a query's plain rows):
  // StartRow, PutValue for every field in order (a value of the field's
  // type, or null), then FinishRow adds the row as Append, filling the
  // record and Post would add it. The record's values are not set.
  void StartRow();
  void PutValue(const TValue& value, TDataType fieldType);
  // A present value of the field's type, as PutValue writes it.
  // The bytes of a float's payload (the x87 extended value's ten).
  static constexpr std::size_t kFloatBytes = 10;
  // A cell (its kind byte, then the payload) that holds a nil.
  static bool CellIsNil(const char* cell) {
    return (static_cast<unsigned char>(*cell) & 0x80) != 0;
  }
  // Written here, without a call: a text file's reading puts every value.
  void PutInteger(std::int32_t v) { PutNumber(dtInteger, &v, 4); }
  void PutFloat(long double v) { PutNumber(dtFloat, &v, kFloatBytes); }
  void PutDateTime(double v) { PutNumber(dtDateTime, &v, 8); }
  void PutBoolean(bool v) {
    const char x = v ? '\1' : '\0';
    PutNumber(dtBoolean, &x, 1);
  }
  // `type` is the field's text type (string, memo or image).
  void PutText(std::string_view text, TDataType type) {
    // The kind byte, the length in 7-bit groups (one for a short text), the bytes.
    if (text.size() >= 0x80) return PutLongText(text, type);
    char* at = row_.Space(2 + text.size());
    at[0] = static_cast<char>(type);
    at[1] = static_cast<char>(text.size());
    if (!text.empty()) std::memcpy(at + 2, text.data(), text.size());
  }
  void FinishRow();
  void DeleteRecord() override;
  void Empty() override;
  void LoadFieldDefs() override {}
  std::unique_ptr<TCustomIndex> CreateIndex(const std::string& key) override;
  bool ReadNativeRowInPlace(TNativeRow& row) override;

  std::int64_t RowCount() const {
    return source_ ? source_->RowCount() : std::int64_t(rows_.size());
  }
  // The rows from now on come from `source`, packed a chunk at a time as
  // they are read. The table's own rows stay as the chunk in hand when they
  // are the source's first chunk (`firstChunk`), else they go.
  void SetRowSource(std::unique_ptr<TPackedRowSource> source, bool firstChunk);
  bool PacksOnDemand() const { return source_ != nullptr; }
  // Value `field` of row `row`, read in place.
  TPackedValue FieldValue(std::int64_t row, int field) const;
  // Where each field starts in every row when all fields before it have a
  // fixed length; set again with the first row after Empty.
  void PlaceFields();
  bool HasFixedPlace(int field) const {
    return std::size_t(field) < fixedPlaces_.size() && fixedPlaces_[std::size_t(field)] >= 0;
  }
  // Where each value of row `row` starts (its kind byte), found in one pass
  // over the row, every row packed first: the cells a query's aggregates
  // change where they lie.
  void CellsOf(std::int64_t row, std::vector<char*>& cells);
  // The cell of `field` in row `row`, a field with a fixed place.
  char* FixedCellOf(std::int64_t row, int field);
  // Change a number of field `field` in its cell, as the record's setters
  // would: a nil value stays nil. The current record, when it is that row,
  // is not told.
  void AddToFloatAt(char* cell, int field, long double x) const;
  void SetNumberAt(char* cell, int field, std::int32_t n) const;
  // What MIN (`max` false) and MAX do to a number or date field: `v`, a
  // present value of the field's type, replaces the cell's value when it is
  // below it (above it), the two compared as floats.
  void KeepExtremeAt(char* cell, int field, const TValue& v, bool max) const;
  // The same steps for a field whose type the caller gives (a query's
  // aggregates added in place, once a row): a float field's sum, a count
  // into an integer or float field, MIN or MAX of an integer field (false,
  // nothing done, when the cell holds another kind: KeepExtremeAt reads it).
  static void AddFloatAtCell(char* cell, long double x);
  static void SetCountAtCell(char* cell, TDataType type, std::int32_t n);
  static bool KeepIntegerExtremeAtCell(char* cell, std::int32_t v, bool max);
  // Puts the rows in the order of a key expression ("A;-B"); rows of equal
  // keys keep their order, as an index built over them gives it. The table
  // is left on no row, its indexes to be built again.
  void SortRows(const std::string& key);
  // Makes the rows' own order, sorted on `key` by SortRows, the current
  // index of that key: it holds no copy of the keys, and searches them in
  // the rows. Rows appended later come after the others.
  void UseRowOrderAsIndex(const std::string& key);
  // -1, 0 or 1: the key values of `keys` against those of row `row` on the
  // fields of `parts` (each part's way applied).
  int CompareRowKeys(std::int64_t row, const std::vector<TKeyPart>& parts,
                     const TDataRecord& keys) const;

 private:
  // Where a row starts: block number (high bits) and offset in the block.
  using TPlace = std::uint64_t;
  const char* RowBytes(TPlace place) const;
  std::size_t RowSize(const char* row) const;
  // Writes the current record into its row (in place when the length is
  // the same, else as new bytes for that row).
  void Store();
  TPlace Allocate(std::size_t size);
  void Encode(const TDataRecord& record, std::string& out) const;
  void Decode(const char* row, TDataRecord& record) const;
  // Stores the current record if the reader wrote into it.
  void KeepWrites();
  // The row a move left due (dueAt_) decoded into the record.
  void FillRecord() override;
  // The due row's values set now: before anything that moves, frees or
  // changes the rows' bytes, and before a move that leaves the record on no
  // row (it keeps the values of the row it leaves, as it always did).
  void Settle() {
    if (recordDue_) FillRecord();
  }
  TPackedValue ValueIn(const char* row, int field) const;
  // A part of a sort key: its field, its fixed place (-1 none), its way.
  struct TSortPart {
    int Field, Place, Way;
    TDataType Type;
  };
  // Sorts the rows on keys of numbers and dates turned into words that
  // order as the values do; false (nothing done) for other keys.
  bool SortByWords(const std::vector<TSortPart>& parts);
  // Copies the rows, once sorted, into new blocks in their order.
  void LayRowsInOrder();

  // Packs every row of the source (see SetRowSource), which then goes.
  void PackAllRows();
  // The chunk after the one in hand, packed ahead on a worker thread into a
  // table of its own (PacksAhead sources): at most two chunks are packed at
  // once. StartAhead begins it; JoinAhead waits for the worker, or gives it
  // up when it has not begun (it then packs nothing); DropAhead does that and
  // forgets what it packed. Every use of the source other than RowCount
  // comes after JoinAhead.
  struct TAhead;
  void StartAhead();
  void JoinAhead();
  void DropAhead();
  // Swaps the packed rows and their storage with `other`'s.
  void SwapRows(TPackedTable& other);
  // The place of row `id` (of the chunk in hand, packed first when it is
  // another chunk of the source).
  TPlace PlaceOf(std::int64_t id);

  std::vector<TPlace> rows_;
  // The place of the current row while its values are due (recordDue_).
  TPlace dueAt_ = 0;
  std::unique_ptr<TPackedRowSource> source_;
  std::unique_ptr<TAhead> ahead_;
  std::int64_t base_ = 0;  // the row number of rows_[0] while rows come from source_
  bool filling_ = false;   // a source is adding the rows of a chunk
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t current_ = 0;   // the shared block rows are added to
  std::size_t lastUsed_ = 0;  // bytes used in it
  std::size_t lastSize_ = 0;  // and its size (0: none yet)
  std::string scratch_;
  // The row StartRow begins: its bytes, appended to without a call per
  // value, the storage kept from row to row.
  struct TRowBuffer {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
    void append(const char* p, std::size_t n) {
      if (n == 0) return;
      if (Size + n > Capacity) Grow(Size + n);
      std::memcpy(Bytes.get() + Size, p, n);
      Size += n;
    }
    // `n` bytes more at the end, to be written.
    char* Space(std::size_t n) {
      if (Size + n > Capacity) Grow(Size + n);
      char* at = Bytes.get() + Size;
      Size += n;
      return at;
    }
    void Grow(std::size_t need);
  };
  [[gnu::always_inline]] void PutNumber(TDataType kind, const void* payload, std::size_t size) {
    char* at = row_.Space(1 + size);
    at[0] = static_cast<char>(kind);
    std::memcpy(at + 1, payload, size);
  }
  void PutLongText(std::string_view text, TDataType type);
  TRowBuffer row_;
  // The bytes of a new row (numbers zero, texts nil), for the field
  // definitions of blankFields_ fields.
  std::string blank_;
  std::vector<TValue> blankValues_;
  int blankFields_ = -1;
  std::vector<int> fixedPlaces_;
  // How ReadNativeRowInPlace finds and reads the asked values, made for one
  // list of asked fields and types over the field types it was made with:
  // each read compares both with the plan's (a few instructions a value)
  // and makes it again when either differs. Used by the reading thread only
  // (the pack-ahead worker fills a table of its own).
  struct TNativePlan {
    static constexpr int kMost = 64;
    int Count = -1;  // the asked list it was made for
    std::uint16_t Fields[kMost];
    std::uint8_t Asked[kMost];
    std::uint8_t Types[kMost];  // the types of fields 0..Last
    int FieldCount = -1;        // FieldDefs.Count() then
    bool InPlace = false;       // false: every row goes through the record
    int Last = -1;
    // Fields before WalkFrom lie at fixed places; from it to Last each cell
    // is found after the one before (Sizes: a cell's bytes, 0 a text).
    int WalkFrom = 0;
    int WalkPlace = 0;  // where the cell of WalkFrom lies
    std::uint8_t Sizes[kMost];
    // Per asked value: its cell's fixed place (-1: found by the walk), and
    // what is read: no text (a text asked of another field), the field's
    // text, or the asked type (dtInteger to dtBoolean) read from the cell
    // when its kind byte is that type.
    int Places[kMost];
    std::uint8_t Ops[kMost];
  };
  void MakeNativePlan(const TNativeRow& row);
  TNativePlan plan_;
};

}  // namespace qy
