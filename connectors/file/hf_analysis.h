// A HyperFile analysis: the description of a database's tables (names,
// descriptions, data files), its field dictionary and, per table, the field
// layout of its records and (version 5) its keys. The analysis lies in a
// ".wdd" file, in a ".wdl" library or in a library embedded in an ".exe";
// versions 4 and 5 of the layout are read. Every position read from the
// file is checked: bad data raises message 2 or 3, never a read out of range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connectors/file/hf_file.h"
#include "lib/strings.h"

namespace qy {

struct THfCatalogueTable {
  std::string Name;
  std::string Description;
  // The data file name with its extension (a folder in front from ".rep").
  std::string File;
  // Version 4: the table definition; version 5: the table's field entries.
  std::int64_t DefinitionPosition = 0;
  int FieldEntryCount = 0;  // version 5
  int RecordLength = 0;     // version 5
};

struct THfDictionaryEntry {
  std::string Name;
  // "key=value" lines: the field's rich definition.
  TLines Properties;
};

struct THfField {
  std::string Name;
  int HfType = 0;
  int Size = 0;
  int Position = 0;
  TLines RichDef;
};

struct THfKey {
  // The key's place among the table's keys: its root page in the index file.
  int Number = 0;
  std::string FieldName;
  std::string Expression;  // field names joined by ";"
  bool Unique = false;
  bool Composite = false;
};

struct THfTableLayout {
  std::vector<THfField> Fields;
  std::vector<THfKey> Keys;
  bool AnsiStrings = false;
};

// Composite keys hold at most this many components, and keys at most this
// many bytes.
constexpr int kHfMaxKeyComponents = 21;
constexpr int kHfMaxKeyLength = 255;

class THfAnalysis {
 public:
  // Opens the file of `location` and finds the analysis in it: 4 missing,
  // 11 not opened, 8720 not an analysis, 8722 a library without one.
  void Open(const std::string& location);
  void Close() { File.Close(); }
  bool IsOpen() const { return File.IsOpen(); }
  // Reads the catalogue and the field dictionary.
  void LoadCatalogue();
  // The directory file ".rep": a table's line puts a folder in front of its
  // data file (the first line of a table wins); 3 when it cannot be read.
  void ApplyRepFile(const std::string& path);
  // The fields and keys of catalogue table `table`.
  THfTableLayout TableLayout(std::size_t table) const;
  // A library's base in an executable: the position of the second
  // "MTPC SOFT " signature; 8720 when there is none.
  std::int64_t FindEmbeddedLibrary() const;

  THfFile File;
  std::string Location;
  std::int64_t Offset = 0;
  int Version = 0;
  int SubVersion = 0;
  std::vector<THfCatalogueTable> Tables;
  std::vector<THfDictionaryEntry> Dictionary;

 private:
  std::int64_t FindAnalysis() const;
  std::int64_t LibraryAnalysis(std::int64_t base) const;
  void LoadWdd4();
  void LoadWdd5();
  void LoadDictionaryWdd4(std::int64_t position);
  THfTableLayout LayoutWdd4(const THfCatalogueTable& table) const;
  THfTableLayout LayoutWdd5(const THfCatalogueTable& table) const;
  std::string CompositeKey(std::uint32_t position) const;
  // Bytes at A + relative position, checked to be `count` long.
  std::string ReadRelative(std::int64_t relative, std::size_t count,
                           const std::string& detail) const;
};

// The data type of an HfType (7 none for an unknown type).
int HfTypeToDataType(int hfType);
// A version-5 display mask in the system's notation.
std::string ConvertHfFormat(std::string mask);
// The stored width of a field: its size, plus the zero byte of texts,
// dates and times.
int HfStoredWidth(int hfType, int size);

}  // namespace qy
