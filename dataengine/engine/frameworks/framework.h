// TFramework: the fixed row plan of a report's first break key: chapters
// (level 2), paragraphs (level 1) and rows (level 0), each row gathering the
// primary rows that its include filters accept and its exclude filters do
// not. A framework lives in a ".fwk" script file of the report's folder
// (backup ".~fw"), written whole into a new file that replaces the old one.
//
// Filter values are written as plain segments, so a value holding a comma
// would come back as two values: such a value is refused when it is entered
// and when the framework is saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataengine/sql_types.h"
#include "env/db_fields.h"
#include "lib/datatypes.h"
#include "lib/persistent.h"

namespace qy {

class TDataEngine;
class TFrameworkItem;

class TFrameworkFilter {
 public:
  // The field number of a Remainder filter, which takes the rows no earlier
  // item took.
  static constexpr std::int32_t kRemainder = -1;

  std::int32_t FieldNumber = 0;  // in the framework's field list
  bool Exclude = false;
  TSQLOperator Operator = sqNone;
  std::vector<std::string> Values;

  bool IsRemainder() const { return FieldNumber == kRemainder; }
  // Written to the file: a Remainder filter or one with an operator.
  bool IsWritten() const { return IsRemainder() || Operator != sqNone; }
  // Appends a value; 43 for a value holding a comma.
  void AddValue(const std::string& value);

  // Binds the filter to its field and converts its values; false when it
  // cannot (a bad value, a field beyond the list).
  bool Init(const std::vector<TDbField*>& fields);
  // Tests the current value of its field; `taken`: an earlier item took the row.
  bool AcceptsCurrentRecord(bool taken) const;

 private:
  TDbField* field_ = nullptr;
  std::vector<std::int32_t> integers_;
  // A Float field's values come as doubles: its filter values are read to
  // the nearest double and compared with the value rounded to double, so
  // that the same decimal text on both sides compares equal.
  std::vector<double> floats_;
};

// The SQL text tests (upper-cased by the caller for string filters).
bool StartingWithFilter(const std::string& text, const std::string& pattern);
bool ContainingFilter(const std::string& text, const std::string& pattern);
bool LikeFilter(const std::string& text, const std::string& pattern);

class TFrameworkItem : public TQyPersistent {
 public:
  std::uint8_t Level = 0;  // 0 row, 1 paragraph, 2 chapter
  bool ToggleSign = false;
  // (language code, description), one per language that has a text.
  std::vector<std::pair<std::string, std::string>> Titles;
  std::vector<TFrameworkFilter> IncludeFilters;
  std::vector<TFrameworkFilter> ExcludeFilters;

  void SetLevel(std::uint8_t level);
  std::string GetDescription(const std::string& language) const;
  void SetDescription(const std::string& language, const std::string& text);
  // No description in any language and no filter with an operator.
  bool IsNull() const;
  // Row items only: no exclude filter accepts the row and an include filter does.
  bool AcceptsCurrentRecord(bool taken) const;
  // Editor support on `list` (one of this item's two lists): drops its empty
  // filters; then, unless it holds a Remainder filter, a row item gets one
  // new empty filter at its end when `addBlank`.
  void CompactFilters(std::vector<TFrameworkFilter>& list, bool addBlank);

  bool AnalyseScriptParam(TScript& script) override;
  void SaveToScript(TScript& script) const override;

 private:
  void ReadFilter(TScript& script, bool exclude, bool oldForm);
};

class TFramework : public TQyPersistent {
 public:
  // `engine`: the owner whose first key the plan is for; none for a plan
  // edited on its own.
  explicit TFramework(TDataEngine* engine = nullptr) : Engine(engine) {}

  TDataEngine* Engine;
  std::vector<std::string> Languages;
  // The language in which descriptions are read and written.
  std::string CurrentLanguage;
  TDataType KeyType = dtUnknown;
  bool Unicity = false;
  bool Exhaustivity = false;
  std::vector<std::unique_ptr<TFrameworkItem>> Items;
  // While rows are loaded: the fields the filters read (entry 0 the key's),
  // whether an item took the current row, and what the loading found.
  std::vector<TDbField*> FieldList;
  bool RowTaken = false;
  std::vector<std::string> ErrorLog;

  // Prepares the filters over `fields` for rows whose key is of `keyType`:
  // 216 for an incompatible key, 214 (the item's description in
  // `language`) for a filter that cannot be prepared.
  void Init(const std::vector<TDbField*>& fields, TDataType keyType, const std::string& language);
  // Tests the current row against a row item and notes a second taking
  // under Unicity.
  bool ItemAccepts(const TFrameworkItem& item);

  TFrameworkItem* InsertItem(int position);
  void DeleteItem(int position);
  std::uint8_t MaxItemLevel() const;

  const std::string& GetCurrentLanguage() const { return CurrentLanguage; }
  void SetCurrentLanguage(const std::string& code) { CurrentLanguage = code; }
  // The file of the engine's first key's framework; empty for "?".
  std::string FileName() const;
  // Shows the error log, when not empty, and offers to save it as text.
  void DisplayErrorLog();

  void LoadFromFile(const std::string& fileName);
  // Writes the file whole in place of the previous one (kept as ".~fw");
  // 43 for a filter value holding a comma, before anything is written.
  void SaveToFile(const std::string& fileName) const;

  bool AnalyseScriptParam(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;
  void FreeChild(TQyPersistent* child) override;
  void SaveToScript(TScript& script) const override;

 private:
  // The report's language when the plan has it, else the plan's first.
  void ChooseLanguage();
  // 216 when the key type does not suit the engine's first key.
  void CheckKeyType() const;
};

// The framework file of `name` in the report folder; empty for "?" (a
// framework kept in memory). A name that would leave the folder (a path
// separator, "..") is refused with 43.
std::string FrameworkFileName(const std::string& reportFolder, const std::string& name);

}  // namespace qy
