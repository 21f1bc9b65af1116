/*
 * Walks the page tree of an index file to give record positions in key order or for a searched
 * key. SetUp fixes the key fields and their total length, on which the item layout of a page
 * depends, so it must come before the first search. EnsureOpen then reads the root and makes one
 * page object per level, and the walks reload the lower ones as they move. The pages share
 * SearchKey and LeafPage through the index: a search starts at the root, a step at the current
 * leaf. Results pass through Arrive, where -1 means no record.
 */
#include "connectors/file/hf_index.h"

#include <cmath>
#include <cstring>

#include "connectors/file/hf_analysis.h"
#include "connectors/file/hf_data.h"
#include "connectors/file/hyperfile_reader.h"
#include "connectors/framework/connector_info.h"
#include "lib/dates.h"
#include "lib/messages.h"

namespace qy {

namespace {
constexpr std::size_t kHfPageSize = 1024;

// Puts the most significant byte first, so that comparing bytes orders unsigned numbers correctly:
// 258 in 4 bytes is 00 00 01 02.
std::string HfBigEndian(std::uint64_t v, int bytes) {
  std::string out(std::size_t(bytes), '\0');
  for (int k = bytes - 1; k >= 0; --k, v >>= 8) out[std::size_t(k)] = char(v & 0xFF);
  return out;
}

// An IEEE value that sorts as its bytes: the sign bit inverted for a
// positive value, every bit for a negative one.
std::string HfRealKey(std::uint64_t bits, int bytes, bool negative) {
  // As 4-byte values, 1.0 is 3F800000 and becomes BF800000, while -1.0 is BF800000 and becomes
  // 407FFFFF, which sorts lower.
  const std::uint64_t top = std::uint64_t(1) << (8 * bytes - 1);
  // Eight bytes are a case apart because shifting a 64-bit value by 64 is undefined.
  const std::uint64_t mask = bytes == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * bytes)) - 1;
  return HfBigEndian(negative ? ~bits & mask : bits ^ top, bytes);
}

// Keeps the last two digits only, so the year 2024 gives "24".
std::string HfTwoDigits(int v) {
  char s[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
  return s;
}
}  // namespace

// Builds one field's share of a key as exactly `size` bytes. The type comes from the table layout,
// while `field` is the value's place in the given record, which need not be a whole table record.
std::string HfKeyPart(const TDataRecord& record, int field, int hfType, int size, bool ansi) {
  std::string part;
  switch (hfType) {
    // The text goes back to the file's own character bytes, since the pages are compared byte by
    // byte.
    case 2: part = HfFileText(record.GetValueAsLongString(field), ansi); break;
    case 3:
    case 9: part = HfBigEndian(std::uint16_t(record.GetValueAsInteger(field)) ^ 0x8000u, 2); break;
    case 4:
    case 12: part = std::string(1, char(record.GetValueAsInteger(field))); break;
    case 5:
      // Inverting the sign bit puts negative numbers first: -1 becomes 7FFFFFFF, 0 becomes
      // 80000000 and 1 becomes 80000001.
      part = HfBigEndian(std::uint32_t(record.GetValueAsInteger(field)) ^ 0x80000000u, 4);
      break;
    case 6: {
      const float x = float(record.GetValueAsFloat(field));
      std::uint32_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      part = HfRealKey(bits, 4, x < 0);
      break;
    }
    case 7: {
      const double x = double(record.GetValueAsFloat(field));
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      part = HfRealKey(bits, 8, x < 0);
      break;
    }
    case 10:
    case 14: {
      int y, m, d;
      DecodeDate(record.GetValueAsDateTime(field), y, m, d);
      // Type 14 has the century in front: 15 March 2024 is "20240315" there and "240315" for type
      // 10.
      part = (hfType == 14 ? HfTwoDigits(y / 100) : std::string()) + HfTwoDigits(y) +
             HfTwoDigits(m) + HfTwoDigits(d);
      break;
    }
    case 11: {
      int h, n, s, ms;
      DecodeTime(record.GetValueAsDateTime(field), h, n, s, ms);
      // Seconds stay out of the key: 14:30:05 and 14:30:59 both give "1430".
      part = HfTwoDigits(h) + HfTwoDigits(n);
      break;
    }
    case 15: {
      const long double amount = record.GetValueAsFloat(field) * 1000000.0L;
      const long double limit = 9.2e18L;
      // Negated so that a NaN, for which every comparison is false, is refused too. The limit lies
      // just under the largest 64-bit integer, which llround must not exceed.
      if (!(std::fabs(amount) < limit))
        RaiseError(Msg::InternalError, "THyperfileIndex.ComputeKey");
      const std::int64_t v = std::llround(amount);
      // The two bytes in front carry the sign, 80 00 or 7F FF, so negative amounts sort first. 1.5
      // becomes 1500000, stored as 80 00 and then 00 00 00 00 00 16 E3 60.
      part = (amount >= 0 ? std::string{char(128), char(0)} : std::string{char(127), char(255)}) +
             HfBigEndian(std::uint64_t(v), 8);
      break;
    }
    case 16:
    case 19: part = std::string(1, char(record.GetValueAsBoolean(field) ? 1 : 0)); break;
    default: RaiseError(Msg::InternalError, "THyperfileIndex.ComputeKey");
  }
  // Fills with spaces or cuts to the field's size, so that the next part of a composite key starts
  // at a fixed offset.
  part.resize(std::size_t(size), ' ');
  return part;
}

// ----------------------------------------------------------------- pages

void THfIndexPage::LoadPage(std::uint32_t position) {
  const THfFile& file = index_.HfTable.IndexFile();
  pageData_ = file.ReadAt(position, kHfPageSize);
  if (pageData_.size() < kHfPageSize)
    RaiseError(Msg::InternalError, "THyperfileIndexPage.LoadPage");
  const THfBytes b{pageData_, Msg::FileCorrupted, file.Path()};
  // A page carries its own position in its first four bytes; a mismatch shows that the pointer did
  // not lead to the start of a page.
  if (b.U32(0) != position) RaiseError(Msg::InternalError, "THyperfileIndex.LoadPage");
  Level = b.U8(4);
  // Items start at byte 11 and take KeyLength + 5 bytes. With a 10-byte key, 67 items end at 1016
  // and fit, while 68 would end at 1031 and are refused. CompareItem relies on this check and
  // makes none of its own.
  ItemCount = b.U8(8);
  // The items must lie inside the page.
  if (11 + std::size_t(ItemCount) * std::size_t(index_.KeyLength + 5) > kHfPageSize)
    RaiseError(Msg::FileCorrupted, file.Path());
  CurrentItem = -1;
  // Loading an upper page clears the leaf, which is set again once a descent reaches level 0.
  index_.LeafPage = Level == 0 ? this : nullptr;
}

// Negative when the item's key sorts below SearchKey, positive when above. Bytes are compared
// unsigned, and a SearchKey shorter than KeyLength counts as filled with zeros.
int THfIndexPage::CompareItem(int i) const {
  const std::size_t at = 11 + std::size_t(i) * std::size_t(index_.KeyLength + 5);
  for (int k = 0; k < index_.KeyLength; ++k) {
    const int a = std::uint8_t(pageData_[at + std::size_t(k)]);
    const int b =
        k < int(index_.SearchKey.size()) ? std::uint8_t(index_.SearchKey[std::size_t(k)]) : 0;
    if (a != b) return a - b;
  }
  return 0;
}

std::uint32_t THfIndexPage::ItemPointer() const {
  // The pointer follows the key after one byte that is skipped: with a 10-byte key, item 2 starts
  // at 41 and its pointer at 52. CurrentItem must be on an item before this is called.
  const std::size_t at = 11 + std::size_t(CurrentItem) * std::size_t(index_.KeyLength + 5) +
                         std::size_t(index_.KeyLength) + 1;
  return THfBytes{pageData_, Msg::FileCorrupted, index_.HfTable.IndexFile().Path()}.U32(at);
}

std::int64_t THfIndexPage::RecordOffset() const {
  // Makes sense on a leaf only, where the pointer is a record number; on upper pages it is the
  // position of a child page. Widened first so that the product is computed in 64 bits.
  return std::int64_t(ItemPointer()) * index_.HfTable.RecordLength();
}

// Loads the page under CurrentItem into the single child object of this level, overwriting the
// page held there. The pages above keep their places, which is what lets a step climb back to
// them.
THfIndexPage& THfIndexPage::Descend(const char* routine) {
  if (!ChildPage) RaiseError(Msg::InternalError, routine);
  ChildPage->LoadPage(ItemPointer());
  // Each step goes one level down: a page that points elsewhere would
  // make the walk go round.
  if (ChildPage->Level != Level - 1)
    RaiseError(Msg::FileCorrupted, index_.HfTable.IndexFile().Path());
  return *ChildPage;
}

// Takes the first item not below SearchKey on each level. For keys 10, 20, 30 a search for 25
// picks 30, and only the leaf decides whether the key is really there. This relies on an upper
// item carrying the highest key of its child page.
std::int64_t THfIndexPage::FindKeys() {
  CurrentItem = -1;
  int cmp = -1;
  for (int i = 0; i < ItemCount; ++i)
    if ((cmp = CompareItem(i)) >= 0) {
      CurrentItem = i;
      break;
    }
  if (CurrentItem < 0) return -1;
  if (Level == 0) return cmp == 0 ? RecordOffset() : -1;
  return Descend("THyperfileIndexPage.FindKeys").FindKeys();
}

std::int64_t THfIndexPage::FindLastKeys() {
  // When even the last key is below SearchKey, nothing under this page can match, so no child is
  // loaded.
  if (ItemCount == 0 || CompareItem(ItemCount - 1) < 0) return -1;
  if (Level == 0) {
    CurrentItem = -1;
    for (int i = ItemCount - 1; i >= 0; --i)
      if (CompareItem(i) <= 0) {
        CurrentItem = i;
        break;
      }
    if (CurrentItem < 0) return -1;
    return CompareItem(CurrentItem) == 0 ? RecordOffset() : -1;
  }
  CurrentItem = 0;
  // Starts one before the last item, so that i + 1 stays inside the page.
  for (int i = ItemCount - 2; i >= 0; --i)
    if (CompareItem(i) <= 0) {
      CurrentItem = i + 1;
      break;
    }
  return Descend("THyperfileIndexPage.FindLastKeys").FindLastKeys();
}

// Moves on one item and reports it only if its key still equals SearchKey. At the end of a page
// the parent takes the step and loads the next child; upper pages compare nothing, the leaf does.
std::int64_t THfIndexPage::FindNext() {
  if (CurrentItem >= ItemCount - 1) return parent_ ? parent_->FindNext() : -1;
  ++CurrentItem;
  if (Level == 0) return CompareItem(CurrentItem) == 0 ? RecordOffset() : -1;
  THfIndexPage& child = Descend("THyperfileIndexPage.FindNext");
  // Placed before the first item, so the child's own step lands on item 0; an empty child passes
  // the step back up to this page.
  child.CurrentItem = -1;
  return child.FindNext();
}

std::int64_t THfIndexPage::FindPrior() {
  if (CurrentItem < 1) return parent_ ? parent_->FindPrior() : -1;
  --CurrentItem;
  if (Level == 0) return CompareItem(CurrentItem) == 0 ? RecordOffset() : -1;
  THfIndexPage& child = Descend("THyperfileIndexPage.FindPrior");
  // Placed one past the last item, so that the step back lands on the last one.
  child.CurrentItem = child.ItemCount;
  return child.FindPrior();
}

std::int64_t THfIndexPage::First() {
  if (ItemCount == 0) return -1;
  CurrentItem = 0;
  if (Level == 0) return RecordOffset();
  return Descend("THyperfileIndexPage.First").First();
}

std::int64_t THfIndexPage::Last() {
  if (ItemCount == 0) return -1;
  CurrentItem = ItemCount - 1;
  if (Level == 0) return RecordOffset();
  return Descend("THyperfileIndexPage.Last").Last();
}

// Climbs until some page has an item left, steps there and goes down along the first items of the
// children. Without a parent the walk is over and gives -1, with the places on the pages
// unchanged.
std::int64_t THfIndexPage::Next() {
  if (CurrentItem >= ItemCount - 1) return parent_ ? parent_->Next() : -1;
  ++CurrentItem;
  if (Level == 0) return RecordOffset();
  return Descend("THyperfileIndexPage.Next").First();
}

std::int64_t THfIndexPage::Prior() {
  // Covers both the first item and -1, the place of a page just loaded.
  if (CurrentItem < 1) return parent_ ? parent_->Prior() : -1;
  --CurrentItem;
  if (Level == 0) return RecordOffset();
  return Descend("THyperfileIndexPage.Prior").Last();
}

// ----------------------------------------------------------------- index

THyperfileIndex::THyperfileIndex(THyperfileTable& table, int indexNumber)
    : TCustomIndex(table), HfTable(table), IndexNumber(indexNumber) {
  Built = true;
}

void THyperfileIndex::SetUp(const std::string& key) {
  // Emptied first, so that a second call does not add to the earlier key.
  keyDefs_.Clear();
  keyFields_.clear();
  KeyLength = 0;
  const auto& fields = HfTable.Layout().Fields;
  for (const TKeyPart& part : ParseKeyExpression(Table.FieldDefs, key)) {
    // Field numbers from the definitions index the layout directly, so both lists must keep the
    // same order.
    const THfField& f = fields.at(std::size_t(part.FieldNo));
    keyDefs_.AddFieldDef(f.Name, Table.FieldDefs.GetFieldType(part.FieldNo), std::uint16_t(f.Size));
    keyFields_.push_back(part.FieldNo);
    // Sizes of 4 and 20 give a key of 24 bytes and thus page items of 29.
    KeyLength += f.Size;
  }
  // A longer key cannot be searched: the index is left out.
  if (keyFields_.empty() || KeyLength > kHfMaxKeyLength)
    RaiseError(Msg::InternalError, "THyperfileIndex.SetUp");
}

void THyperfileIndex::Close() {
  // Points into the page tree freed on the next line, so it must not outlive it.
  LeafPage = nullptr;
  root_.reset();
  atEnd_ = true;
}

std::int64_t THyperfileIndex::ItemCount() const {
  RaiseError(Msg::InternalError, "THyperfileIndex.ItemCount");
}

void THyperfileIndex::EnsureOpen() {
  // An open tree is kept, root page included, until Close; only then is the root read again.
  if (root_) return;
  const THfFile& file = HfTable.IndexFile();
  const std::string header = file.ReadAt(0, kHfPageSize);
  if (header.size() < kHfPageSize) RaiseError(Msg::InternalError, "THyperfileIndex.Open");
  // The header holds one four-byte root position per index from byte 46 on: index 2 has its own at
  // 54.
  const std::size_t at = 46 + 4 * std::size_t(IndexNumber);
  const std::uint32_t rootPosition =
      THfBytes{header, Msg::InternalError, "THyperfileIndex.Open"}.U32(at);
  if (rootPosition == 0) RaiseError(Msg::InternalError, "THyperfileIndex.Open");
  auto root = std::make_unique<THfIndexPage>(*this, nullptr);
  root->LoadPage(rootPosition);
  THfIndexPage* page = root.get();
  // Adds an empty page object for each level below the root, so a root of level 2 gets two. They
  // are filled by Descend.
  for (int level = root->Level; level > 0; --level) {
    page->ChildPage = std::make_unique<THfIndexPage>(*this, page);
    page = page->ChildPage.get();
  }
  // Stored last: if reading the root raises, root_ stays empty and the next call starts afresh.
  root_ = std::move(root);
  LeafPage = root_->Level == 0 ? root_.get() : nullptr;
}

// Mode 0 takes a whole table record and finds the values by field number. The other mode takes a
// record holding just the key values, in key order. Types and sizes come from the table layout in
// both, so the results can be compared.
std::string THyperfileIndex::ComputeKey(const TDataRecord& record, int mode) const {
  const auto& fields = HfTable.Layout().Fields;
  std::string key;
  for (std::size_t k = 0; k < keyFields_.size(); ++k) {
    const THfField& f = fields.at(std::size_t(keyFields_[k]));
    key += HfKeyPart(record, mode == 0 ? keyFields_[k] : int(k), f.HfType, f.Size,
                     HfTable.Layout().AnsiStrings);
  }
  return key;
}

// Notes whether the walk has ended and, for searches, moves the table to the record to compare its
// key. Without checkKey the table is not moved and the caller gets the position only.
std::int64_t THyperfileIndex::Arrive(std::int64_t position, bool checkKey) {
  atEnd_ = position < 0;
  if (atEnd_ || !checkKey) return position;
  HfTable.GotoPosition(position);
  // The record may have changed since the index was written (another
  // program updating the file): the key it carries must be the one searched.
  if (HfTable.State != 1 || !HfTable.HasRecord() || ComputeKey(*HfTable.Record(), 0) != SearchKey)
    RaiseError(HfTable.Reader.Secure ? Msg::CorruptIndexFile : Msg::DataAccessConflict,
               HfTable.DataFileName());
  return position;
}

std::int64_t THyperfileIndex::First() {
  EnsureOpen();
  // A reversed index swaps the direction of each walk, while the pages themselves stay in
  // ascending order.
  return Arrive(Reversed ? root_->Last() : root_->First(), false);
}

std::int64_t THyperfileIndex::Last() {
  EnsureOpen();
  return Arrive(Reversed ? root_->First() : root_->Last(), false);
}

std::int64_t THyperfileIndex::Next() {
  // A step needs a leaf reached by an earlier First, Last or search.
  if (!LeafPage) RaiseError(Msg::InternalError, "THyperfileIndex.Next");
  return Arrive(Reversed ? LeafPage->Prior() : LeafPage->Next(), false);
}

std::int64_t THyperfileIndex::Prior() {
  if (!LeafPage) RaiseError(Msg::InternalError, "THyperfileIndex.Prior");
  return Arrive(Reversed ? LeafPage->Next() : LeafPage->Prior(), false);
}

std::int64_t THyperfileIndex::GetPosition() const { return atEnd_ ? -1 : Table.Position; }

std::int64_t THyperfileIndex::FindKey(const TDataRecord& keys) {
  EnsureOpen();
  // Mode 1, as `keys` holds only the key values. SearchKey stays set, since FindNext and the check
  // in Arrive compare with it later.
  SearchKey = ComputeKey(keys, 1);
  return Arrive(Reversed ? root_->FindLastKeys() : root_->FindKeys(), true);
}

std::int64_t THyperfileIndex::FindNext() {
  // Unlike Next, a missing leaf is no error here: it counts as no further match.
  if (!LeafPage) return Arrive(-1, false);
  return Arrive(Reversed ? LeafPage->FindPrior() : LeafPage->FindNext(), true);
}

}  // namespace qy
