/*
 * Keeps several sorted key indexes in one paged file, each a B-tree whose leaves hold a key with a
 * 32-bit reference. Keyed operations run through Guarded, which checks arguments, sets width_ for
 * the chosen tree and turns a thrown TFailure into LastError. Below it, walks fetch nodes with
 * Load into cache_, where changes wait as dirty nodes until Trim, Flush or Close writes them. Each
 * tree also remembers a position, and its Generation tells Resync when that position must be
 * searched again. Page 0 is the header, so page number 0 means "none" in roots, leaf links and the
 * free list.
 */
#include "connectors/file/btree/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "platform/fd.h"

namespace qy::btree {

namespace {

// Part of the file format: the header stores it, and Open refuses an index whose header gives
// another size.
constexpr std::uint32_t kPageSize = 4096;
constexpr std::size_t kNodeHeader = 16;
constexpr std::size_t kMaxCachedNodes = 1024;
constexpr char kIndexMagic[8] = {'Q', 'Y', 'B', 'T', 'K', 'E', 'Y', '1'};
constexpr char kDataMagic[8] = {'Q', 'Y', 'B', 'T', 'D', 'A', 'T', '1'};
constexpr std::uint8_t kLeafPage = 1, kInnerPage = 2, kFreePage = 3;
// Every inner page has at least two children, so with 32-bit page numbers no
// sound tree is this deep: a walk that goes deeper follows child pointers
// that loop back, and the file is damaged.
constexpr int kMaxDepth = 64;

// Numbers are stored low byte first, whatever the machine's own order: Put32 of 4096 (0x1000)
// writes 00 10 00 00, and Get32 reads it back from the last byte to the first.
void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint16_t Get16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t Get64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Thrown inside the key file only; every public operation turns it into its code.
struct TFailure {
  int Code;
};

void CheckDepth(int depth) {
  if (depth > kMaxDepth) throw TFailure{kBadFile};
}

}  // namespace

// One page of a B-tree in memory: a leaf holds entries, an inner page holds
// n separators and n + 1 children (every entry of child i + 1 is at least
// separator i, every entry of child i is below it).
struct TKeyFile::Node {
  bool Leaf = true;
  std::uint32_t Prev = 0, Next = 0;  // leaf chain
  // Key length plus 4 bytes of reference, so 14 for a key of 10 bytes.
  std::size_t Width = 0;
  std::string Data;  // entries one after another, Width bytes each
  std::vector<std::uint32_t> Children;
  // Whoever changes a node must set this; a change without it is lost when the cache is dropped.
  bool Dirty = false;

  int Count() const { return int(Data.size() / Width); }
  std::string_view At(int i) const {
    return std::string_view(Data).substr(std::size_t(i) * Width, Width);
  }
  // For Width 14 a leaf holds (4096 - 16) / 14 = 291 entries. An inner page spends 4 bytes on the
  // extra child and 4 more per separator, which gives 4076 / 18 = 226 separators and 227 children.
  int Capacity() const {
    return Leaf ? int((kPageSize - kNodeHeader) / Width)
                : int((kPageSize - kNodeHeader - 4) / (Width + 4));
  }
  // First slot whose entry is >= target (lower) or > target (upper).
  int Bound(std::string_view target, bool upper) const {
    // For entries B, D, F and the target D the lower bound is 1 and the upper bound 2; a target
    // above F gives 3, which equals Count() and is not a valid slot. Inner pages are searched with
    // upper, because an entry equal to a separator lies in the child to its right.
    int lo = 0, hi = Count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const int c = At(mid).compare(target);
      if (c < 0 || (upper && c == 0)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
};

TKeyFile::TKeyFile() = default;

// A failed write has no caller to go to here; code that must know calls Close itself and looks at
// the result.
TKeyFile::~TKeyFile() { Close(); }

bool TKeyFile::Fail(int code) {
  LastError = code;
  return false;
}

// Key numbers start at 1; a number out of range gives 0.
int TKeyFile::KeyLength(int keyNumber) const {
  return keyNumber >= 1 && keyNumber <= KeyCount() ? keys_[std::size_t(keyNumber - 1)].Desc.Length
                                                   : 0;
}

bool TKeyFile::Create(const std::string& baseName, int dataLength,
                      const std::vector<TKeyDescriptor>& keys) {
  // All arguments are checked before a file is touched, since opening with O_TRUNC empties an
  // existing one. The new files are closed again at the end, so Open is a separate step.
  if (IsOpen()) return Fail(kAlreadyOpen);
  if (keys.empty() || int(keys.size()) > kMaxKeys) return Fail(kBadDescriptor);
  for (const auto& k : keys)
    if (k.Length < 1 || k.Length > kMaxKeyLength) return Fail(kBadDescriptor);
  unsigned char page[kPageSize] = {};
  std::memcpy(page, kIndexMagic, 8);
  Put32(page + 8, kPageSize);
  Put32(page + 12, std::uint32_t(keys.size()));
  Put32(page + 16, std::uint32_t(std::max(dataLength, 0)));
  // The free list is empty and the page count is 1 for this header itself, so the first node made
  // gets page 1.
  Put32(page + 20, 0);
  Put32(page + 24, 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A descriptor takes 16 bytes from offset 32 on: length at 0, duplicates flag at 2, root page
    // at 4, entry count at 8; the second key thus starts at 48. Root and count stay zero here,
    // which means an empty tree. Open and WriteHeader use the same layout and must change together
    // with this.
    unsigned char* d = page + 32 + i * 16;
    Put16(d, std::uint16_t(keys[i].Length));
    d[2] = keys[i].Duplicates ? 1 : 0;
  }
  const int fd = ::open((baseName + ".idx").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(kIoError);
  const bool ok = WriteAllAt(fd, page, kPageSize, 0);
  ::close(fd);
  if (!ok) return Fail(kIoError);
  unsigned char dat[16] = {};
  std::memcpy(dat, kDataMagic, 8);
  Put32(dat + 8, std::uint32_t(std::max(dataLength, 0)));
  const int dfd = ::open((baseName + ".dat").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (dfd < 0) return Fail(kIoError);
  const bool dok = WriteAllAt(dfd, dat, sizeof dat, 0);
  ::close(dfd);
  if (!dok) return Fail(kIoError);
  LastError = kOk;
  return true;
}

bool TKeyFile::Open(const std::string& baseName) {
  if (IsOpen()) return Fail(kAlreadyOpen);
  // The data file has to exist, but it is not read here; the descriptor kept in fd_ is that of the
  // index.
  if (::access((baseName + ".dat").c_str(), F_OK) != 0) return Fail(kIoError);
  const int fd = ::open((baseName + ".idx").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Fail(kIoError);
  unsigned char page[kPageSize];
  if (!ReadAllAt(fd, page, kPageSize, 0) || std::memcmp(page, kIndexMagic, 8) != 0 ||
      Get32(page + 8) != kPageSize || Get32(page + 12) < 1 || Get32(page + 12) > kMaxKeys) {
    ::close(fd);
    return Fail(kBadFile);
  }
  keys_.assign(Get32(page + 12), Tree{});
  dataLength_ = Get32(page + 16);
  freeHead_ = Get32(page + 20);
  pageCount_ = Get32(page + 24);
  // The header counts itself, so a sound count is at least 1, and a free list head at or beyond
  // the count would point outside the file.
  if (pageCount_ < 1 || freeHead_ >= pageCount_) {
    ::close(fd);
    keys_.clear();
    return Fail(kBadFile);
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const unsigned char* d = page + 32 + i * 16;
    keys_[i].Desc.Length = Get16(d);
    keys_[i].Desc.Duplicates = d[2] != 0;
    keys_[i].Root = Get32(d + 4);
    keys_[i].Count = Get64(d + 8);
    // A root of 0 passes, being an empty tree. On refusal keys_ is cleared, so no half-read
    // descriptors stay behind.
    if (keys_[i].Desc.Length < 1 || keys_[i].Desc.Length > kMaxKeyLength ||
        keys_[i].Root >= pageCount_) {
      ::close(fd);
      keys_.clear();
      return Fail(kBadFile);
    }
  }
  fd_ = fd;
  base_ = baseName;
  headerDirty_ = false;
  LastError = kOk;
  return true;
}

bool TKeyFile::WriteHeader() {
  unsigned char page[kPageSize] = {};
  std::memcpy(page, kIndexMagic, 8);
  Put32(page + 8, kPageSize);
  Put32(page + 12, std::uint32_t(keys_.size()));
  Put32(page + 16, dataLength_);
  Put32(page + 20, freeHead_);
  Put32(page + 24, pageCount_);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    unsigned char* d = page + 32 + i * 16;
    Put16(d, std::uint16_t(keys_[i].Desc.Length));
    d[2] = keys_[i].Desc.Duplicates ? 1 : 0;
    Put32(d + 4, keys_[i].Root);
    Put64(d + 8, keys_[i].Count);
  }
  if (!WriteAllAt(fd_, page, kPageSize, 0)) return false;
  // Cleared after success alone, so that a later Flush tries a failed header again.
  headerDirty_ = false;
  return true;
}

bool TKeyFile::Flush() {
  if (!IsOpen()) return Fail(kNotOpen);
  try {
    // Nodes go out before the header. A failed write leaves the loop with the remaining dirty
    // flags still set, so another Flush can carry on from there.
    for (auto& [page, node] : cache_)
      if (node->Dirty) WriteNode(page, *node);
    if (headerDirty_ && !WriteHeader()) throw TFailure{kIoError};
  } catch (const TFailure& f) {
    return Fail(f.Code);
  }
  LastError = kOk;
  return true;
}

bool TKeyFile::Close() {
  if (!IsOpen()) return true;
  // The file is closed and the cache dropped even when this fails; the result is then false and
  // LastError keeps the reason.
  const bool ok = Flush();
  ::close(fd_);
  fd_ = -1;
  cache_.clear();
  keys_.clear();
  return ok;
}

// ----- pages

void TKeyFile::WriteNode(std::uint32_t page, Node& node) {
  // Page layout: type at 0, entry count at 2, width at 4, Prev at 8, Next at 12. From 16 on come
  // the children, in inner pages, and then the entries. Load reads the same offsets.
  unsigned char buf[kPageSize] = {};
  buf[0] = node.Leaf ? kLeafPage : kInnerPage;
  Put16(buf + 2, std::uint16_t(node.Count()));
  Put16(buf + 4, std::uint16_t(node.Width));
  Put32(buf + 8, node.Prev);
  Put32(buf + 12, node.Next);
  // Checked before the copies below, which would otherwise run past buf. Insert lets a node exceed
  // its capacity by one entry for a moment, but splits it before the operation ends.
  if (kNodeHeader + (node.Leaf ? 0 : node.Children.size() * 4) + node.Data.size() > kPageSize)
    throw TFailure{kBadFile};
  unsigned char* p = buf + kNodeHeader;
  if (!node.Leaf)
    for (std::uint32_t child : node.Children) {
      Put32(p, child);
      p += 4;
    }
  std::memcpy(p, node.Data.data(), node.Data.size());
  if (!WriteAllAt(fd_, buf, kPageSize, off_t(page) * kPageSize)) throw TFailure{kIoError};
  node.Dirty = false;
}

void TKeyFile::Trim() {
  // Guarded calls this before its body takes a Node pointer, because clearing the cache destroys
  // the nodes. Within an operation the cache may therefore grow past the limit. The dirty nodes
  // are all written before the first one is dropped.
  if (cache_.size() < kMaxCachedNodes) return;
  for (auto& [page, node] : cache_)
    if (node->Dirty) WriteNode(page, *node);
  cache_.clear();
}

TKeyFile::Node* TKeyFile::Load(std::uint32_t page) {
  if (auto it = cache_.find(page); it != cache_.end()) {
    // A page reached from another key's tree (a damaged link) is not this one's.
    if (it->second->Width != width_) throw TFailure{kBadFile};
    return it->second.get();
  }
  // Page 0 is the header, so a child link of 0 is damage, as is one past the last page.
  if (page == 0 || page >= pageCount_) throw TFailure{kBadFile};
  unsigned char buf[kPageSize];
  if (!ReadAllAt(fd_, buf, kPageSize, off_t(page) * kPageSize)) throw TFailure{kIoError};
  auto node = std::make_unique<Node>();
  if (buf[0] != kLeafPage && buf[0] != kInnerPage) throw TFailure{kBadFile};
  node->Leaf = buf[0] == kLeafPage;
  const int n = Get16(buf + 2);
  node->Width = Get16(buf + 4);
  node->Prev = Get32(buf + 8);
  node->Next = Get32(buf + 12);
  // Entries of another width than the key's would not fit the page when
  // entries of the key's width join them.
  if (node->Width != width_) throw TFailure{kBadFile};
  // With Width 14 a leaf of 291 entries needs 4074 bytes and, with its header, fits in 4090; a
  // stored count of 292 would need 4104 and is refused before the copy reads past buf.
  std::size_t need = std::size_t(n) * node->Width + (node->Leaf ? 0 : std::size_t(n + 1) * 4);
  if (kNodeHeader + need > kPageSize) throw TFailure{kBadFile};
  const unsigned char* p = buf + kNodeHeader;
  if (!node->Leaf)
    for (int i = 0; i <= n; ++i, p += 4) node->Children.push_back(Get32(p));
  node->Data.assign(reinterpret_cast<const char*>(p), std::size_t(n) * node->Width);
  // The pointer outlives the move into the cache: the node stays at its place on the heap, and
  // later insertions into the map do not move it.
  Node* raw = node.get();
  cache_.emplace(page, std::move(node));
  return raw;
}

TKeyFile::Node* TKeyFile::NewNode(bool leaf, std::uint32_t& page) {
  // Freed pages are reused before the file grows, last freed first: with a head of 3 whose page
  // links to 5, this call hands out 3 and the next one 5.
  if (freeHead_ != 0) {
    page = freeHead_;
    // A free list that leads to a page in use, to itself or out of the file
    // would hand one page out twice.
    if (page >= pageCount_ || cache_.count(page)) throw TFailure{kBadFile};
    unsigned char buf[16];
    if (!ReadAllAt(fd_, buf, sizeof buf, off_t(page) * kPageSize) || buf[0] != kFreePage)
      throw TFailure{kBadFile};
    const std::uint32_t next = Get32(buf + 12);
    if (next == page || next >= pageCount_) throw TFailure{kBadFile};
    freeHead_ = next;
  } else {
    page = pageCount_++;
  }
  headerDirty_ = true;
  auto node = std::make_unique<Node>();
  node->Leaf = leaf;
  node->Width = width_;
  // Nothing is written to the page yet; the flag makes sure that it reaches the file even if the
  // node is not changed again.
  node->Dirty = true;
  Node* raw = node.get();
  cache_[page] = std::move(node);
  return raw;
}

void TKeyFile::FreePage(std::uint32_t page) {
  // Dropped from the cache first: a dirty node left there would later overwrite the free mark, and
  // NewNode would take the page for one in use.
  cache_.erase(page);
  unsigned char buf[kPageSize] = {};
  buf[0] = kFreePage;
  // The link to the next free page sits at offset 12, where NewNode reads it; 0 ends the list.
  Put32(buf + 12, freeHead_);
  if (!WriteAllAt(fd_, buf, kPageSize, off_t(page) * kPageSize)) throw TFailure{kIoError};
  freeHead_ = page;
  headerDirty_ = true;
}

void TKeyFile::FreeTree(std::uint32_t page, int depth) {
  CheckDepth(depth);
  Node* node = Load(page);
  if (!node->Leaf) {
    // Copied, since the recursion removes nodes from the cache. The page itself is freed after its
    // children, as its list leads to them.
    const std::vector<std::uint32_t> children = node->Children;
    for (std::uint32_t child : children) FreeTree(child, depth + 1);
  }
  FreePage(page);
}

// ----- entries

bool TKeyFile::CheckKey(int keyNumber, std::string_view key) {
  if (!IsOpen()) return Fail(kNotOpen);
  if (keyNumber < 1 || keyNumber > KeyCount()) return Fail(kBadKeyNumber);
  // A shorter key is accepted, because MakeEntry pads it. An empty one passes as well, which the
  // operations that take no key rely on.
  if (int(key.size()) > keys_[std::size_t(keyNumber - 1)].Desc.Length) return Fail(kKeyTooLong);
  return true;
}

std::string TKeyFile::MakeEntry(const Tree& t, std::string_view key, std::int32_t ref) const {
  // The key is padded with zero bytes to its full length, so keys that differ only in trailing
  // zero bytes make the same entry.
  std::string entry(std::size_t(t.Desc.Length) + 4, '\0');
  std::memcpy(entry.data(), key.data(), key.size());
  // The reference big-endian with its sign bit inverted: bytes order like numbers.
  const std::uint32_t u = std::uint32_t(ref) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i)
    entry[std::size_t(t.Desc.Length + i)] = char(std::uint8_t(u >> (24 - 8 * i)));
  return entry;
}

std::int32_t TKeyFile::RefOf(const std::string& entry) {
  std::uint32_t u = 0;
  for (std::size_t i = entry.size() - 4; i < entry.size(); ++i)
    u = (u << 8) | std::uint8_t(entry[i]);
  return std::int32_t(u ^ 0x80000000u);
}

// Puts the entry into the subtree under page. The result tells whether that page was split, and
// the caller then has to hang the new right page beside it; so a split climbs one level per
// return, and AddKey deals with one that reaches the root.
TKeyFile::Split TKeyFile::Insert(Tree& t, std::uint32_t page, const std::string& entry,
                                 bool& duplicate, int depth) {
  CheckDepth(depth);
  Node* node = Load(page);
  Split up;
  if (node->Leaf) {
    const int slot = node->Bound(entry, false);
    if (slot < node->Count() && node->At(slot) == entry) {
      duplicate = true;
      return up;
    }
    node->Data.insert(std::size_t(slot) * node->Width, entry);
    node->Dirty = true;
    if (node->Count() <= node->Capacity()) return up;
    // Split: the upper half moves to a new leaf linked after this one.
    std::uint32_t rightPage = 0;
    Node* right = NewNode(true, rightPage);
    node = Load(page);
    right->Width = node->Width;
    // With 292 entries 146 stay and 146 move. The separator handed up is a copy of the right
    // leaf's first entry, which remains in the leaf as well.
    const int half = node->Count() / 2;
    right->Data = node->Data.substr(std::size_t(half) * node->Width);
    node->Data.resize(std::size_t(half) * node->Width);
    right->Next = node->Next;
    right->Prev = page;
    // The old successor must point back to the new leaf, or a backward walk would miss the entries
    // just moved.
    if (node->Next) {
      Node* after = Load(node->Next);
      after->Prev = rightPage;
      after->Dirty = true;
    }
    node->Next = rightPage;
    up = {true, std::string(right->At(0)), rightPage};
    return up;
  }
  const int child = node->Bound(entry, true);
  const std::uint32_t childPage = node->Children[std::size_t(child)];
  Split below = Insert(t, childPage, entry, duplicate, depth + 1);
  if (!below.Happened) return up;
  node = Load(page);
  // The separator takes slot child and the new page slot child + 1, directly right of the page
  // that was split. This keeps n separators to n + 1 children.
  node->Data.insert(std::size_t(child) * node->Width, below.Separator);
  node->Children.insert(node->Children.begin() + child + 1, below.Page);
  node->Dirty = true;
  if (node->Count() <= node->Capacity()) return up;
  std::uint32_t rightPage = 0;
  Node* right = NewNode(false, rightPage);
  node = Load(page);
  right->Width = node->Width;
  // With 227 separators and 228 children half is 113: separator 113 goes up, and both pages end
  // with 113 separators and 114 children.
  const int half = node->Count() / 2;
  // The middle separator moves up; the right page takes what follows it.
  up = {true, std::string(node->At(half)), rightPage};
  right->Data = node->Data.substr(std::size_t(half + 1) * node->Width);
  right->Children.assign(node->Children.begin() + half + 1, node->Children.end());
  node->Data.resize(std::size_t(half) * node->Width);
  node->Children.resize(std::size_t(half) + 1);
  return up;
}

// Emptied leaves are stepped over; a chain that comes back to a leaf it
// passed is damaged.
bool TKeyFile::SettleForward(std::uint32_t& leaf, int& slot) {
  std::unordered_set<std::uint32_t> passed;
  while (leaf != 0) {
    Node* node = Load(leaf);
    if (slot < node->Count()) return true;
    // The insertion fails for a leaf already noted as empty, so a ring of empty leaves ends in an
    // error and not in an endless loop.
    if (!passed.insert(leaf).second) throw TFailure{kBadFile};
    leaf = node->Next;
    slot = 0;
  }
  return false;
}

bool TKeyFile::SettleBackward(std::uint32_t& leaf, int& slot) {
  std::unordered_set<std::uint32_t> passed;
  while (leaf != 0) {
    Node* node = Load(leaf);
    // INT32_MAX asks for the last entry and is cut down to it here. In an empty leaf this gives
    // -1, and the walk goes on to Prev.
    if (slot >= node->Count()) slot = node->Count() - 1;
    if (slot >= 0) return true;
    if (!passed.insert(leaf).second) throw TFailure{kBadFile};
    leaf = node->Prev;
    slot = INT32_MAX;
  }
  return false;
}

bool TKeyFile::LowerBound(Tree& t, const std::string& target, std::uint32_t& leaf, int& slot) {
  if (t.Root == 0) return false;
  std::uint32_t page = t.Root;
  Node* node = Load(page);
  for (int depth = 1; !node->Leaf; ++depth) {
    CheckDepth(depth);
    // An entry equal to a separator is in the right-hand child, hence the upper bound here, while
    // the slot in the leaf is a lower bound.
    page = node->Children[std::size_t(node->Bound(target, true))];
    node = Load(page);
  }
  leaf = page;
  slot = node->Bound(target, false);
  // A target above the last entry of its leaf gives a slot equal to Count(); the next entry in
  // order is then the first one of a following leaf.
  return SettleForward(leaf, slot);
}

bool TKeyFile::FirstEqual(Tree& t, std::string_view key, std::uint32_t& leaf, int& slot) {
  // With the lowest reference the target sorts at or before all entries of this key, so the lower
  // bound is the key's first entry if it has one. Otherwise the search lands on another key, which
  // the comparison of the key bytes detects.
  const std::string target = MakeEntry(t, key, INT32_MIN);
  const std::size_t length = std::size_t(t.Desc.Length);
  return LowerBound(t, target, leaf, slot) &&
         Load(leaf)->At(slot).substr(0, length) == std::string_view(target).substr(0, length);
}

bool TKeyFile::Land(Tree& t, std::uint32_t leaf, int slot, std::string& key, std::int32_t& ref) {
  Node* node = Load(leaf);
  t.State = 1;
  // The bytes are kept besides leaf and slot, because after a change to the tree Resync has to
  // search for them.
  t.Entry.assign(node->At(slot));
  t.Leaf = leaf;
  t.Slot = slot;
  t.Between = false;
  t.SeenGeneration = t.Generation;
  key = t.Entry.substr(0, std::size_t(t.Desc.Length));
  ref = RefOf(t.Entry);
  return true;
}

void TKeyFile::Resync(Tree& t) {
  if (t.State != 1 || t.SeenGeneration == t.Generation) return;
  // The tree changed: find the entry again (or where it was).
  std::uint32_t leaf = 0;
  int slot = 0;
  // Say the position is on B among A, B, C and B is deleted: the search lands on C and Between
  // becomes true. NextKey then returns C itself, and PrevKey the entry before it, A.
  if (LowerBound(t, t.Entry, leaf, slot)) {
    t.Leaf = leaf;
    t.Slot = slot;
    // When the entry itself went, the position stands between its neighbours.
    t.Between = Load(leaf)->At(slot) != t.Entry;
  } else {
    t.State = 2;  // everything from the entry on went
  }
  t.SeenGeneration = t.Generation;
}

// ----- operations

template <typename Body>
bool TKeyFile::Guarded(int keyNumber, std::string_view key, Body body) {
  if (!CheckKey(keyNumber, key)) return false;
  try {
    Trim();
    Tree& t = keys_[std::size_t(keyNumber - 1)];
    // Load refuses pages of another width and NewNode stamps this one on new nodes, so it must be
    // set before the body runs.
    width_ = std::size_t(t.Desc.Length) + 4;
    LastError = body(t);
  } catch (const TFailure& f) {
    LastError = f.Code;
  }
  return LastError == kOk;
}

bool TKeyFile::AddKey(int keyNumber, std::string_view key, std::int32_t ref) {
  return Guarded(keyNumber, key, [&](Tree& t) {
    std::uint32_t leaf = 0;
    int slot = 0;
    // This compares the key alone and refuses a second reference to it. The check in Insert
    // compares whole entries, so even a key that allows duplicates holds the same key and
    // reference just once.
    if (!t.Desc.Duplicates && FirstEqual(t, key, leaf, slot)) return int(kDuplicateKey);
    const std::string entry = MakeEntry(t, key, ref);
    if (t.Root == 0) {
      Node* root = NewNode(true, t.Root);
      root->Width = entry.size();
    }
    bool duplicate = false;
    Split s = Insert(t, t.Root, entry, duplicate);
    if (duplicate) return int(kDuplicateEntry);
    // The root was split, so a new root takes the old one as its left child and the new page as
    // its right. Growing at the top keeps the leaves at equal depth.
    if (s.Happened) {
      std::uint32_t page = 0;
      Node* root = NewNode(false, page);
      root->Width = entry.size();
      root->Data = s.Separator;
      root->Children = {t.Root, s.Page};
      t.Root = page;
    }
    ++t.Count;
    // Makes the remembered position stale; the next NextKey or PrevKey searches for it again in
    // Resync.
    ++t.Generation;
    headerDirty_ = true;
    return int(kOk);
  });
}

bool TKeyFile::DeleteKey(int keyNumber, std::string_view key, std::int32_t ref) {
  return Guarded(keyNumber, key, [&](Tree& t) {
    const std::string entry = MakeEntry(t, key, ref);
    std::uint32_t leaf = 0;
    int slot = 0;
    // The lower bound may be a later entry, hence the comparison, which includes the reference:
    // another reference under the same key does not count.
    if (!LowerBound(t, entry, leaf, slot) || Load(leaf)->At(slot) != entry)
      return int(kEntryMissing);
    // Pages are not merged: an emptied leaf stays in the chain and is stepped over.
    Node* node = Load(leaf);
    // The separators above stay unchanged. One of them may equal an entry that is gone, and it
    // still divides its neighbours correctly.
    node->Data.erase(std::size_t(slot) * node->Width, node->Width);
    node->Dirty = true;
    --t.Count;
    ++t.Generation;
    headerDirty_ = true;
    return int(kOk);
  });
}

bool TKeyFile::EmptyKey(int keyNumber) {
  return Guarded(keyNumber, {}, [&](Tree& t) {
    // The pages join the free list, which the keys of this file share, so another key may take
    // them next.
    if (t.Root) FreeTree(t.Root);
    t.Root = 0;
    t.Count = 0;
    t.State = 0;
    ++t.Generation;
    headerDirty_ = true;
    return int(kOk);
  });
}

bool TKeyFile::FindKey(int keyNumber, std::string_view key, std::int32_t& ref) {
  return Guarded(keyNumber, key, [&](Tree& t) {
    std::uint32_t leaf = 0;
    int slot = 0;
    if (FirstEqual(t, key, leaf, slot)) {
      std::string found;
      Land(t, leaf, slot, found, ref);
      return int(kOk);
    }
    // A miss also resets the position, so a NextKey after it starts at the first entry.
    t.State = 0;
    return int(kNotFound);
  });
}

bool TKeyFile::SearchKey(int keyNumber, std::string_view key, std::string& found,
                         std::int32_t& ref) {
  return Guarded(keyNumber, key, [&](Tree& t) {
    std::uint32_t leaf = 0;
    int slot = 0;
    if (LowerBound(t, MakeEntry(t, key, INT32_MIN), leaf, slot)) {
      Land(t, leaf, slot, found, ref);
      return int(kOk);
    }
    // Nothing is at or above the key: NextKey keeps answering kEndOfKeys from here, and PrevKey
    // gives the last entry.
    t.State = 2;
    return int(kEndOfKeys);
  });
}

bool TKeyFile::NextKey(int keyNumber, std::string& key, std::int32_t& ref) {
  return Guarded(keyNumber, {}, [&](Tree& t) {
    Resync(t);
    std::uint32_t leaf = 0;
    int slot = 0;
    bool any = false;
    if (t.State == 0) {
      // From the reset position: the leftmost leaf.
      if (t.Root) {
        leaf = t.Root;
        int depth = 0;
        for (Node* node = Load(leaf); !node->Leaf; node = Load(leaf)) {
          CheckDepth(++depth);
          leaf = node->Children.front();
        }
        any = SettleForward(leaf, slot);
      }
    } else if (t.State == 1) {
      leaf = t.Leaf;
      // When the entry itself is gone, Slot already names its successor, and adding 1 would skip
      // that one.
      slot = t.Between ? t.Slot : t.Slot + 1;
      any = SettleForward(leaf, slot);
    }
    if (any) {
      Land(t, leaf, slot, key, ref);
      return int(kOk);
    }
    t.State = 2;
    return int(kEndOfKeys);
  });
}

bool TKeyFile::PrevKey(int keyNumber, std::string& key, std::int32_t& ref) {
  return Guarded(keyNumber, {}, [&](Tree& t) {
    Resync(t);
    std::uint32_t leaf = 0;
    int slot = INT32_MAX;
    bool any = false;
    if (t.State == 0 || t.State == 2) {
      // From the reset position (or past the end): the rightmost leaf.
      if (t.Root) {
        leaf = t.Root;
        int depth = 0;
        for (Node* node = Load(leaf); !node->Leaf; node = Load(leaf)) {
          CheckDepth(++depth);
          leaf = node->Children.back();
        }
        any = SettleBackward(leaf, slot);
      }
    } else {
      leaf = t.Leaf;
      // Right in both cases: whether Slot names the entry or, after a deletion, its successor, the
      // slot before it is the predecessor.
      slot = t.Slot - 1;
      if (slot < 0) {
        leaf = Load(leaf)->Prev;
        slot = INT32_MAX;
      }
      any = SettleBackward(leaf, slot);
    }
    if (any) {
      Land(t, leaf, slot, key, ref);
      return int(kOk);
    }
    // Running off the front returns to the reset position, so one more PrevKey begins again at the
    // last entry. NextKey differs: at the end it stays there.
    t.State = 0;
    return int(kBeginOfKeys);
  });
}

bool TKeyFile::ResetPosition(int keyNumber) {
  return Guarded(keyNumber, {}, [](Tree& t) {
    t.State = 0;
    return int(kOk);
  });
}

bool TKeyFile::UsedKeys(int keyNumber, std::int64_t& count) {
  return Guarded(keyNumber, {}, [&](Tree& t) {
    // Taken from the counter that AddKey, DeleteKey and EmptyKey maintain, without a walk through
    // the leaves.
    count = std::int64_t(t.Count);
    return int(kOk);
  });
}

}  // namespace qy::btree
