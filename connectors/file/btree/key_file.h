// The B-tree key file: the disk indexes of the file connectors. One key file
// is a pair of files named by a base name with ".idx" (the B-trees) and
// ".dat" (a small header only: no data record is ever stored). A key file
// holds up to 100 independent keys (key numbers 1..n), each an ordered set
// of entries (key bytes of a fixed declared length, 32-bit reference).
//
// Entries order by their key bytes (shorter keys compare as if padded with
// zero bytes), then by reference, so among equal keys the lowest reference
// comes first. Each key number has one position for stepping through its
// entries. Every operation answers a success flag and leaves a code in
// LastError: 0, or one of the codes below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qy::btree {

enum TKeyFileError : int {
  kOk = 0,
  kIoError = 9901,          // reading or writing a file failed
  kBadFile = 9902,          // the file is not a key file or is damaged
  kNotOpen = 9903,          // the key file is not open
  kAlreadyOpen = 9904,      // open or create on an open key file
  kBadKeyNumber = 9905,     // no such key number
  kKeyTooLong = 9906,       // longer than the key's declared length
  kBadDescriptor = 9907,    // key length not 1..255, no key, too many keys
  kDuplicateKey = 10230,    // the key exists and its key number refuses duplicates
  kDuplicateEntry = 10231,  // the same key with the same reference exists
  kNotFound = 10200,        // FindKey: no entry equals the key
  kEntryMissing = 10210,    // DeleteKey: no such key and reference
  kEndOfKeys = 10250,       // stepping past the last entry
  kBeginOfKeys = 10260,     // stepping before the first entry
};

constexpr int kMaxKeys = 100;
constexpr int kMaxKeyLength = 255;

struct TKeyDescriptor {
  int Length = 0;          // 1..255 bytes
  bool Duplicates = true;  // equal keys with different references allowed
};

class TKeyFile {
 public:
  TKeyFile();
  ~TKeyFile();
  TKeyFile(const TKeyFile&) = delete;
  TKeyFile& operator=(const TKeyFile&) = delete;

  // Creates both files (replacing any previous ones), closed.
  bool Create(const std::string& baseName, int dataLength, const std::vector<TKeyDescriptor>& keys);
  bool Open(const std::string& baseName);
  // Writes what is pending and closes both files.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Flush();

  int KeyCount() const { return int(keys_.size()); }
  int KeyLength(int keyNumber) const;

  bool AddKey(int keyNumber, std::string_view key, std::int32_t ref);
  bool DeleteKey(int keyNumber, std::string_view key, std::int32_t ref);
  // Removes every entry of a key number.
  bool EmptyKey(int keyNumber);
  // Positions on the first entry equal to the key (lowest reference).
  bool FindKey(int keyNumber, std::string_view key, std::int32_t& ref);
  // Positions on the first entry whose key is at least `key` (range start);
  // kEndOfKeys when there is none.
  bool SearchKey(int keyNumber, std::string_view key, std::string& found, std::int32_t& ref);
  // Steps to the next or previous entry; from the reset position Next gives
  // the first entry and Prev the last.
  bool NextKey(int keyNumber, std::string& key, std::int32_t& ref);
  bool PrevKey(int keyNumber, std::string& key, std::int32_t& ref);
  bool ResetPosition(int keyNumber);
  bool UsedKeys(int keyNumber, std::int64_t& count);

  int LastError = kOk;

 private:
  struct Node;
  struct Tree {
    TKeyDescriptor Desc;
    std::uint32_t Root = 0;
    std::uint64_t Count = 0;
    std::uint64_t Generation = 0;
    // Position: 0 reset, 1 on Entry, 2 after the last.
    int State = 0;
    std::string Entry;
    std::uint32_t Leaf = 0;
    int Slot = 0;
    bool Between = false;  // the entry went: the position is just before Slot
    std::uint64_t SeenGeneration = 0;
  };
  struct Split {
    bool Happened = false;
    std::string Separator;
    std::uint32_t Page = 0;
  };

  bool Fail(int code);
  // Checks the key number and key, runs `body` on its tree and keeps the code
  // it returns (or the failure it throws) in LastError.
  template <typename Body>
  bool Guarded(int keyNumber, std::string_view key, Body body);
  bool CheckKey(int keyNumber, std::string_view key);
  std::string MakeEntry(const Tree& t, std::string_view key, std::int32_t ref) const;
  static std::int32_t RefOf(const std::string& entry);

  Node* Load(std::uint32_t page);
  Node* NewNode(bool leaf, std::uint32_t& page);
  void FreePage(std::uint32_t page);
  // Page walks deeper than any sound tree throw kBadFile (looping pointers).
  void FreeTree(std::uint32_t page, int depth = 0);
  void WriteNode(std::uint32_t page, Node& node);
  bool WriteHeader();
  void Trim();

  Split Insert(Tree& t, std::uint32_t page, const std::string& entry, bool& duplicate,
               int depth = 0);
  // First entry >= target: leaf page and slot; false when none.
  bool LowerBound(Tree& t, const std::string& target, std::uint32_t& leaf, int& slot);
  // The first entry whose key equals `key` (lowest reference).
  bool FirstEqual(Tree& t, std::string_view key, std::uint32_t& leaf, int& slot);
  bool SettleForward(std::uint32_t& leaf, int& slot);
  bool SettleBackward(std::uint32_t& leaf, int& slot);
  bool Land(Tree& t, std::uint32_t leaf, int slot, std::string& key, std::int32_t& ref);
  // Brings the position back to its entry after the tree changed.
  void Resync(Tree& t);

  int fd_ = -1;
  std::string base_;
  std::uint32_t dataLength_ = 0;
  std::uint32_t pageCount_ = 1;
  std::uint32_t freeHead_ = 0;
  bool headerDirty_ = false;
  std::size_t width_ = 0;  // entry width of the key being worked on: every page loaded has it
  std::vector<Tree> keys_;
  std::unordered_map<std::uint32_t, std::unique_ptr<Node>> cache_;
};

}  // namespace qy::btree
