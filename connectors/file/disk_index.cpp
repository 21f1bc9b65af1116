/*
 * Keeps table indexes as B-tree keys on disk, each entry pairing a key string with a record
 * number. A file block owns one pair of files and numbers the indexes registered with it; an index
 * turns field values into fixed-width bytes that sort like the values. Indexes must be registered
 * before the block opens, because their key lengths fix the file's layout. Opening then either
 * accepts the existing file, when its time stamp equals the table's, or starts an empty one whose
 * indexes are filled record by record and validated. A search finds entries with an equal key,
 * then checks each candidate against the table's own record, since long strings are cut in the
 * key.
 */
#include "connectors/file/disk_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "connectors/file/generic_reader.h"
#include "connectors/framework/connector_info.h"
#include "connectors/framework/line_lists.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

// The folder of the temporary key files: made once per process, readable by
// its user only, removed when the process ends (its files go with their indexes).
class TPrivateTempFolder {
 public:
  const std::string& Path() {
    // Made at the first request, so a process that needs no temporary block leaves no folder.
    if (path_.empty()) path_ = MakeTempDir();
    return path_;
  }
  ~TPrivateTempFolder() {
    // rmdir removes only an empty folder, so blocks must have erased their files by now.
    if (!path_.empty()) ::rmdir(path_.c_str());
  }

 private:
  std::string path_;
};

std::int64_t ModifiedNanoseconds(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool Exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }

}  // namespace

const std::string& PrivateTempFolder() {
  static TPrivateTempFolder folder;
  return folder.Path();
}

// ----------------------------------------------------------------- file block

TBTreeFileBlock::TBTreeFileBlock(TGenericTable* table) : table_(table) {
  if (table && !table->TableName.empty()) {
    Temporary = false;
    FileBaseName = table->Reader.GetDatabaseFolder() + table->TableName;
  } else {
    const std::string name = GetTempFileName(PrivateTempFolder(), ".idx");
    // Drops the four characters of ".idx", because the base name is shared by both files and
    // extensions are added to it.
    FileBaseName = name.substr(0, name.size() - 4);
  }
}

TBTreeFileBlock::~TBTreeFileBlock() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the files of a temporary block are erased anyway.
    if (Temporary) {
      ::unlink(IndexFileName().c_str());
      ::unlink((FileBaseName + ".dat").c_str());
    }
  }
}

void TBTreeFileBlock::RaiseIsamError(const char* operation) const {
  std::string detail = std::string(operation) + "\r\n" + FileBaseName + "\r\n[IsamError " +
                       std::to_string(file_.LastError) + "]";
  RaiseError(Msg::InternalError, CutUtf8(detail, 255));
}

// Without a table the age is 0, which Open never accepts as up to date.
std::int64_t TBTreeFileBlock::OwnerFileAge() const { return table_ ? table_->GetFileAge() : 0; }

// Returns the key's number, counted from 1: the first index added gets 1, the second 2. The
// lengths add up to the file's data length, so nothing can be added once the file is open.
int TBTreeFileBlock::AddIndex(TBTreeIndex& index, int keyLength) {
  if (IsOpen() || int(Indexes.size()) >= btree::kMaxKeys || keyLength < 1 ||
      keyLength > btree::kMaxKeyLength)
    RaiseIsamError("TBTreeFileBlock.AddIndex");
  Indexes.push_back(&index);
  descriptors_.push_back({keyLength, true});
  dataLength_ += keyLength;
  return int(Indexes.size());
}

// Only the pointer goes; the descriptor stays, so the key numbers already given out and the file's
// layout remain valid.
void TBTreeFileBlock::RemoveIndex(TBTreeIndex& index) { std::erase(Indexes, &index); }

void TBTreeFileBlock::Open() {
  if (IsOpen() || descriptors_.empty()) return;
  dataLength_ = std::max(dataLength_, 21);
  const std::int64_t age = OwnerFileAge();
  // The stamps must be equal, not merely newer: a table replaced by an older copy also makes the
  // index stale. An age of 0 counts as unknown and forces a rebuild.
  UpToDate = !Temporary && age != 0 && Exists(IndexFileName()) &&
             ModifiedNanoseconds(IndexFileName()) == age;
  if (!UpToDate) Erase();
  // The first pass may meet a file that is damaged or has other keys and erase it; the second then
  // creates a new one from the descriptors.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!Exists(IndexFileName()) && !file_.Create(FileBaseName, dataLength_, descriptors_))
      RaiseIsamError("TBTreeFileBlock.Open");
    if (!file_.Open(FileBaseName)) {
      if (attempt == 0 && file_.LastError == btree::kBadFile) {
        Erase();  // a damaged or foreign file is made again
        UpToDate = false;
        continue;
      }
      RaiseIsamError("TBTreeFileBlock.Open");
    }
    // A file of other keys (the table's index lines changed) is not reused.
    bool same = file_.KeyCount() == int(descriptors_.size());
    // The file counts its keys from 1, the descriptors from 0.
    for (int k = 0; same && k < file_.KeyCount(); ++k)
      same = file_.KeyLength(k + 1) == descriptors_[std::size_t(k)].Length;
    if (same) break;
    file_.Close();
    Erase();
    UpToDate = false;
  }
  // Indexes in a reused file need no filling; in a new file they hold nothing yet and must be
  // built.
  for (TBTreeIndex* index : Indexes) {
    if (UpToDate) index->Built = true;
    else index->Invalidate();
  }
}

void TBTreeFileBlock::Close() {
  if (!IsOpen()) return;
  const bool ok = file_.Close();
  // Erased before the result of closing is reported, so a failed close does not skip the removal.
  if (Temporary) Erase();
  if (!ok) RaiseIsamError("TBTreeFileBlock.Close");
}

void TBTreeFileBlock::Erase() {
  if (IsOpen()) RaiseIsamError("TBTreeFileBlock.Erase");
  ::unlink(IndexFileName().c_str());
  ::unlink((FileBaseName + ".dat").c_str());
}

void TBTreeFileBlock::AddKey(int keyNumber, const std::string& key, std::int32_t ref) {
  if (!file_.AddKey(keyNumber, key, ref)) RaiseIsamError("TBTreeFileBlock.AddKey");
}

void TBTreeFileBlock::EmptyKey(int keyNumber) {
  if (!file_.EmptyKey(keyNumber)) RaiseIsamError("TBTreeFileBlock.EmptyKey");
}

// Returns the record number of an entry with this key, or -1 when there is none; other failures
// raise. The key is remembered so that FindNext can tell where the run of equal keys ends.
std::int64_t TBTreeFileBlock::FindKey(int keyNumber, const std::string& key) {
  std::int32_t ref = 0;
  if (file_.FindKey(keyNumber, key, ref)) {
    lastKey_ = key;
    return ref;
  }
  if (file_.LastError == btree::kNotFound) return -1;
  RaiseIsamError("TBTreeFileBlock.FindKey");
}

// Steps from the file's current position and gives -1 at the first different key. The remembered
// key is one for the whole block, so this must follow a FindKey on the same key number, with no
// other move between.
std::int64_t TBTreeFileBlock::FindNext(int keyNumber) {
  std::string key;
  std::int32_t ref = 0;
  if (file_.NextKey(keyNumber, key, ref)) return key == lastKey_ ? ref : -1;
  if (file_.LastError == btree::kEndOfKeys) return -1;
  RaiseIsamError("TBTreeFileBlock.FindNext");
}

// Running off the end in the direction walked is a normal -1; any other error raises under the
// caller's name.
std::int64_t TBTreeFileBlock::Step(int keyNumber, bool forward, const char* operation) {
  std::string key;
  std::int32_t ref = 0;
  if (forward ? file_.NextKey(keyNumber, key, ref) : file_.PrevKey(keyNumber, key, ref)) return ref;
  if (file_.LastError == (forward ? btree::kEndOfKeys : btree::kBeginOfKeys)) return -1;
  RaiseIsamError(operation);
}

std::int64_t TBTreeFileBlock::First(int keyNumber) {
  if (!file_.ResetPosition(keyNumber)) RaiseIsamError("TBTreeFileBlock.First");
  return Step(keyNumber, true, "TBTreeFileBlock.First");
}

// After a reset, a step back gives the last entry, just as a step forward gives the first.
std::int64_t TBTreeFileBlock::Last(int keyNumber) {
  if (!file_.ResetPosition(keyNumber)) RaiseIsamError("TBTreeFileBlock.Last");
  return Step(keyNumber, false, "TBTreeFileBlock.Last");
}

std::int64_t TBTreeFileBlock::Next(int keyNumber) {
  return Step(keyNumber, true, "TBTreeFileBlock.Next");
}
std::int64_t TBTreeFileBlock::Prior(int keyNumber) {
  return Step(keyNumber, false, "TBTreeFileBlock.Prior");
}

std::int64_t TBTreeFileBlock::ItemCount(int keyNumber) {
  std::int64_t count = 0;
  if (!file_.UsedKeys(keyNumber, count)) RaiseIsamError("TBTreeFileBlock.ItemCount");
  return count;
}

void TBTreeFileBlock::SetFileAge(std::int64_t stamp) {
  const bool wasOpen = IsOpen();
  // Closed before stamping, since writes made while closing would change the modification time
  // again.
  if (wasOpen && !file_.Close()) RaiseIsamError("TBTreeFileBlock.SetFileAge");
  // The access time is left alone. The stamp is split into seconds and nanoseconds: 1500000002
  // becomes 1 and 500000002.
  const timespec times[2] = {{0, UTIME_OMIT},
                             {time_t(stamp / 1000000000), long(stamp % 1000000000)}};
  if (::utimensat(AT_FDCWD, IndexFileName().c_str(), times, 0) != 0)
    RaiseIsamError("TBTreeFileBlock.SetFileAge");
  if (wasOpen && !file_.Open(FileBaseName)) RaiseIsamError("TBTreeFileBlock.SetFileAge");
}

void TBTreeFileBlock::MarkUpToDate() {
  if (UpToDate || Temporary || !IsOpen()) return;
  // Every key is written out before the stamp, so the stamp is the file's last change.
  if (!file_.Flush()) RaiseIsamError("TBTreeFileBlock.MarkUpToDate");
  SetFileAge(OwnerFileAge());
  UpToDate = true;
}

// ----------------------------------------------------------------- index

TBTreeIndex::TBTreeIndex(TGenericTable& table, bool temporary)
    : TCustomIndex(table), Temporary(temporary) {
  if (temporary && Library().TraceOn)
    ConnectorTrace("Création index BTree temporaire sur " + table.DisplayName());
}

TBTreeIndex::~TBTreeIndex() {
  // A shared block would otherwise keep a pointer to this destroyed index and use it when it
  // opens. A private block is destroyed with the index.
  if (block_ && !ownBlock_) block_->RemoveIndex(*this);
}

// Bytes a field takes in a key. An integer fills only 4 of its 10, the rest being padding; a
// string with no declared size gets 30, and types not listed get 0.
int TBTreeIndex::KeyPartWidth(const TQyFieldDefs& defs, int fieldNo) {
  switch (defs.GetFieldType(fieldNo)) {
    case dtString: return defs.GetFieldSize(fieldNo) == 0 ? 30 : defs.GetFieldSize(fieldNo);
    case dtInteger:
    case dtFloat:
    case dtDateTime: return 10;
    case dtBoolean: return 1;
    default: return 0;
  }
}

// Tests the length range that AddIndex enforces, without raising. A string of 20 plus an integer
// needs 30 bytes.
bool TBTreeIndex::Fits(const TGenericTable& table, const std::string& key) {
  int length = 0;
  for (const TKeyPart& part : ParseKeyExpression(table.FieldDefs, key)) {
    length += KeyPartWidth(table.FieldDefs, part.FieldNo);
  }
  return length >= 1 && length <= btree::kMaxKeyLength;
}

// Each key part records its table field number, its width and its direction, which BuildKey and
// Matches rely on.
void TBTreeIndex::SetUp(const std::string& key) {
  keyDefs_.Clear();
  for (const TKeyPart& part : ParseKeyExpression(Table.FieldDefs, key)) {
    const std::string& name = Table.FieldDefs.GetFieldName(part.FieldNo);
    keyDefs_.AddFieldDefAndNo(name, Table.FieldDefs.GetFieldType(part.FieldNo),
                              std::uint16_t(KeyPartWidth(Table.FieldDefs, part.FieldNo)),
                              std::uint16_t(part.FieldNo));
    keyDefs_.Def(keyDefs_.Count() - 1).Way = part.Way;
  }
  int length = 0;
  for (int i = 0; i < keyDefs_.Count(); ++i) length += keyDefs_.GetFieldSize(i);
  if (Temporary) {
    ownBlock_ = std::make_unique<TBTreeFileBlock>(nullptr);
    block_ = ownBlock_.get();
  } else {
    if (!Table.FileBlock) RaiseError(Msg::InternalError, "TBTreeIndex.SetUp");
    block_ = Table.FileBlock.get();
  }
  KeyNumber = block_->AddIndex(*this, length);
  // A private block has just this one key and can open at once. The table's block stays closed
  // here so that its other indexes can still be added.
  if (Temporary) block_->Open();
}

// Joins the parts, each at its fixed width, so that comparing bytes compares values part by part.
// A key record is numbered by key part, a table record by table field.
std::string TBTreeIndex::BuildKey(const TDataRecord& record, bool fromKeyRecord) const {
  std::string key;
  for (int i = 0; i < keyDefs_.Count(); ++i) {
    const int field = fromKeyRecord ? i : keyDefs_.GetDataFieldNo(i);
    const std::size_t width = keyDefs_.GetFieldSize(i);
    std::string part;
    switch (keyDefs_.GetFieldType(i)) {
      case dtString: part = LocaleUpperCase(record.GetValueAsLongString(field)); break;
      case dtInteger: {
        // Flipping the sign bit and writing the high byte first puts negatives before positives:
        // -1 gives 7F FF FF FF, 0 gives 80 00 00 00 and 1 gives 80 00 00 01.
        const std::uint32_t u = std::uint32_t(record.GetValueAsInteger(field)) ^ 0x80000000u;
        for (int b = 0; b < 4; ++b) part.push_back(char(std::uint8_t(u >> (24 - 8 * b))));
        break;
      }
      case dtFloat:
      case dtDateTime: {
        long double x = keyDefs_.GetFieldType(i) == dtFloat ? record.GetValueAsFloat(field)
                                                            : record.GetValueAsDateTime(field);
        if (x == 0) x = 0;  // -0 keys like 0
        unsigned char bytes[10];
        ExtendedToBytes(x, bytes);
        // Sign and exponent must come first to sort. Negative numbers are complemented so that
        // larger magnitudes come earlier, and others get the top bit set: -1 starts 40 00, 1
        // starts BF FF.
        std::reverse(bytes, bytes + 10);
        if (std::signbit(x)) {
          for (unsigned char& b : bytes) b = std::uint8_t(~b);
        } else {
          bytes[0] |= 0x80;
        }
        part.assign(reinterpret_cast<const char*>(bytes), 10);
        break;
      }
      case dtBoolean: part.push_back(record.GetValueAsBoolean(field) ? '\1' : '\0'); break;
      default: break;
    }
    // Longer strings are cut, so different values can share a key; Matches tells them apart.
    if (part.size() > width) part.resize(width);
    // Complemented bytes reverse the order, and the padding must be the highest byte: "A" becomes
    // 190, 255 and "AB" 190, 189, so "AB" comes before "A" as a descending order needs.
    if (keyDefs_.GetFieldWay(i) < 0) {
      for (char& c : part) c = char(255 - std::uint8_t(c));
      part.resize(width, char(255));
    } else {
      part.resize(width, ' ');
    }
    key += part;
  }
  return key;
}

void TBTreeIndex::Clear() {
  // The entries go before a rebuild, so that no key is held twice.
  CurrentID = -1;
  if (!block_ || !block_->IsOpen()) return;
  block_->EmptyKey(KeyNumber);
  // MarkUpToDate returns early while this is set, so it must be reset for the rebuilt file to be
  // flushed and stamped.
  block_->UpToDate = false;
}

void TBTreeIndex::AddRecord(const TDataRecord& record) {
  block_->AddKey(KeyNumber, BuildKey(record, false), record.RecNo);
}

// Call after the last AddRecord: for a table's own file this writes the stamp that lets a later
// opening reuse the keys.
void TBTreeIndex::Validate() {
  Built = true;
  if (!Temporary) block_->MarkUpToDate();
}

std::int64_t TBTreeIndex::ItemCount() const {
  return block_->IsOpen() ? block_->ItemCount(KeyNumber) : 0;
}

// Positions by rank are not supported; this and GetPosition always raise.
std::int64_t TBTreeIndex::GotoPosition(std::int64_t) {
  RaiseError(Msg::InternalError, "TBTreeIndex.GotoPosition");
}
std::int64_t TBTreeIndex::GetPosition() const {
  RaiseError(Msg::InternalError, "TBTreeIndex.GetPosition");
}

// Moves the table to the candidate record as a side effect. Strings are compared whole and without
// regard to case: in a width of 5, "Dupont" and "Dupond" both have the key "DUPON", but only one
// is the value searched.
bool TBTreeIndex::Matches(std::int64_t id, const TDataRecord& keys) {
  Table.GotoPosition(id);
  if (Table.State != 1 || !Table.HasRecord()) return false;
  for (int i = 0; i < keyDefs_.Count(); ++i) {
    if (keyDefs_.GetFieldType(i) != dtString) continue;  // other parts are exact in the key
    const std::string stored = Table.Record()->GetValueAsLongString(keyDefs_.GetDataFieldNo(i));
    const std::string searched = keys.GetValueAsLongString(i);
    if (LocaleUpperCase(stored) != LocaleUpperCase(searched)) return false;
  }
  return true;
}

// Passes over entries whose key is equal but whose record does not match, until one matches or the
// run ends with -1.
std::int64_t TBTreeIndex::Settle(std::int64_t id) {
  while (id >= 0 && !Matches(id, *searched_)) id = block_->FindNext(KeyNumber);
  return Land(id);
}

std::int64_t TBTreeIndex::FindKey(const TDataRecord& keys) {
  if (!searched_ || searched_->Count() != keys.Count())
    searched_ = std::make_unique<TDataRecord>(keyDefs_, true);
  // Copied because FindNext checks further candidates against these values after the caller's
  // record may have changed.
  keys.CopyToRecord(*searched_);
  return Settle(block_->FindKey(KeyNumber, BuildKey(keys, true)));
}

std::int64_t TBTreeIndex::FindNext() {
  // With no earlier search, or no current record, as after Clear, there is nothing to continue
  // from.
  if (!searched_ || CurrentID < 0) return Land(-1);
  return Settle(block_->FindNext(KeyNumber));
}

}  // namespace qy
