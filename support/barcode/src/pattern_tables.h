// The character pattern tables of the barcode library, one per symbology
// family, found by name in the library's own module. Each table lists its
// entries (a key and a pattern) and, for some families, further blocks
// (parity selections, full-ASCII pairs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct QyBarModule;  // support/barcode/qybar_abi.h

namespace qybar {

struct TableEntry {
  std::string key;
  std::string pattern;
};

class PatternTable {
 public:
  PatternTable(std::string name, std::vector<TableEntry> entries,
               std::vector<std::vector<TableEntry>> blocks = {});

  const std::string& Name() const { return name_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Pattern(int index) const { return entries_.at(index).pattern; }
  const std::string& Key(int index) const { return entries_.at(index).key; }
  // Position of the entry whose key is the single character c, or -1.
  int Find(char c) const;
  // Further block b (0 is the first block after the entries).
  const std::vector<TableEntry>& Block(int b) const { return blocks_.at(b); }

 private:
  std::string name_;
  std::vector<TableEntry> entries_;
  std::vector<std::vector<TableEntry>> blocks_;
};

// The identity of the barcode library's module: the handle its exports hand
// out and the only one its tables are found in.
const QyBarModule* OwnModule();

// The table `name` ("EAN", "ITF", "CODE39", "CODE3O9", "CODE93", "CODE128",
// "TELEPEN", "CODEB", "CODE25", "CODE11", "CODECB", "CODEPNET", "CODE4ST")
// of `module`; null for another module or an unknown name.
const PatternTable* FindTable(const QyBarModule* module, std::string_view name);

}  // namespace qybar
