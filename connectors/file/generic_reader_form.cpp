// The operations of the configuration form on a file connector's reader:
// its settings, the tables found and catalogued, a table's analysis with its
// samples, the edit of its field definitions, and the moves of the
// definition file when a database gets a new name. What the analyses and
// edits change in the tables' definitions is kept in memory and written to
// the definition file only when the form saves (its OK); a Cancel forgets it.
#include <algorithm>
#include <filesystem>

#include "connectors/file/generic_reader.h"
#include "connectors/framework/file_form_wire.h"
#include "connectors/framework/line_lists.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy {

namespace {

// The upper limit handed to SampleTexts; the types offered for a field rest on these samples
// alone, not on the whole table.
constexpr int kSampleCount = 10;

std::string FlagText(bool value) { return value ? "1" : "0"; }

// Table names compare without regard to case, as in the definition file.
int IndexOfNoCase(const TLines& names, const std::string& name) {
  // The first match wins, and the -1 for a missing name is why callers test the result against
  // zero.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameTextAscii(names[i], name)) return int(i);
  return -1;
}

// The types every sample value of field `f` reads as; text always fits.
unsigned CandidateTypes(const std::vector<std::vector<std::string>>& rows, std::size_t f,
                        const TFormatSettings& fs) {
  // Bit t of the mask stands for the TDataType with value t. The text bit is set before any test,
  // so the result is never zero.
  unsigned mask = 1u << dtString;
  // Types are tried by their enumeration value, so apart from text only those from dtInteger to
  // dtBoolean can be offered.
  for (int t = dtInteger; t <= dtBoolean; ++t) {
    bool fits = true;
    // A row too short for the field and an empty value rule nothing out, so a column with no
    // sample values keeps every type. One value that does not fit is enough to reject a type.
    for (const auto& row : rows)
      if (f < row.size() && !row[f].empty() && !FitsType(row[f], TDataType(t), false, fs)) {
        fits = false;
        break;
      }
    if (fits) mask |= 1u << t;
  }
  return mask;
}

}  // namespace

// Builds Name=value lines whose names ApplyFormSettings looks up again, so a rename must be made
// in both. Definitions only reports whether a definition file is open and is not read back.
TLines TGenericReader::FormSettings() {
  return {"FileExtension=" + DefaultExtension,
          "DropDefaultExtensions=" + FlagText(DropDefaultExtensions),
          "FieldSeparator=" + std::string(1, FieldSeparator),
          "HasHeader=" + FlagText(HasHeader),
          "DecimalSeparator=" + DecimalSeparator,
          "ThousandSeparator=" + ThousandSeparator,
          "DateFormat=" + DateFormat,
          "DateSeparator=" + DateSeparator,
          "TimeSeparator=" + TimeSeparator,
          "BooleanFormat=" + BooleanFormat,
          "Definitions=" + FlagText(DefinitionFile != nullptr)};
}

// Works as a partial update: a setting missing from the lines keeps its present value. Only
// members change here; saving them is left to the WriteSettings verb.
void TGenericReader::ApplyFormSettings(const TLines& settings) {
  auto has = [&](const char* name) { return IndexOfName(settings, name) >= 0; };
  auto text = [&](const char* name) { return ValueOf(settings, name); };
  if (has("FileExtension")) {
    std::string extension = text("FileExtension");
    // Both "csv" and ".csv" end up as ".csv", while an empty extension stays empty.
    if (!extension.empty() && extension[0] != '.') extension = "." + extension;
    DefaultExtension = extension;
  }
  if (has("DropDefaultExtensions")) DropDefaultExtensions = text("DropDefaultExtensions") == "1";
  // Only the first character counts, and an empty value is passed over because there would be no
  // character to take.
  if (has("FieldSeparator") && !text("FieldSeparator").empty())
    FieldSeparator = text("FieldSeparator")[0];
  if (has("HasHeader")) HasHeader = text("HasHeader") == "1";
  // The first entry spells out std::pair so that the type of the whole list can be deduced from
  // it. Unlike the field separator, an empty value is stored here.
  for (auto [name, field] : {std::pair{"DecimalSeparator", &DecimalSeparator},
                             {"ThousandSeparator", &ThousandSeparator},
                             {"DateFormat", &DateFormat},
                             {"DateSeparator", &DateSeparator},
                             {"TimeSeparator", &TimeSeparator},
                             {"BooleanFormat", &BooleanFormat}})
    if (has(name)) *field = text(name);
  // Comes after the last assignment, since the formats have to follow the new separators and
  // patterns.
  SetFileFormats();
}

bool TGenericReader::FormChanged(const std::string& table) const {
  return IndexOfNoCase(formChanged_, table) >= 0;
}

// Repeated calls are harmless, as a name is added only when absent. Marking a table changed also
// takes it off formDropped_, so no name stands in both lists; unmarking it does not put it back
// there.
void TGenericReader::MarkFormChanged(const std::string& table, bool changed) {
  const int i = IndexOfNoCase(formChanged_, table);
  if (changed && i < 0) formChanged_.push_back(table);
  if (!changed && i >= 0) formChanged_.erase(formChanged_.begin() + i);
  if (changed)
    if (const int d = IndexOfNoCase(formDropped_, table); d >= 0)
      formDropped_.erase(formDropped_.begin() + d);
}

void TGenericReader::SelectFormTable(const std::string& table) {
  if (CurrentTable && CurrentTable->TableName == table) return;
  // A changed table the form leaves waits with its definitions.
  if (CurrentTable && FormChanged(CurrentTable->TableName)) {
    // The executor may still refer to the current table, so it goes before the table changes
    // hands.
    SqlExec.reset();
    formTables_.push_back(std::move(CurrentTable));
  }
  // The search follows the push_back above, which could otherwise invalidate the iterator.
  const auto kept = std::find_if(formTables_.begin(), formTables_.end(),
                                 [&](const auto& t) { return t->TableName == table; });
  if (kept == formTables_.end()) {
    // As for an analysis: a table not catalogued yet is accepted.
    const bool wasCreating = Creating;
    // SelectTable can throw, so the flag gets its former value back on both ways out.
    Creating = true;
    try {
      SelectTable(table);
    } catch (...) {
      Creating = wasCreating;
      throw;
    }
    Creating = wasCreating;
    return;
  }
  SqlExec.reset();
  CurrentTable = std::move(*kept);
  // The move left a null pointer in this slot, and the searches through formTables_ dereference
  // each entry.
  formTables_.erase(kept);
}

// Discards the copies in memory and the changed mark, so that WriteFormDefinitions has nothing to
// save for the table and erases its section instead. The definition file is untouched until then.
void TGenericReader::DropFormTable(const std::string& table) {
  if (CurrentTable && SameTextAscii(CurrentTable->TableName, table)) CurrentTable.reset();
  std::erase_if(formTables_, [&](const auto& t) { return SameTextAscii(t->TableName, table); });
  MarkFormChanged(table, false);
  if (IndexOfNoCase(formDropped_, table) < 0) formDropped_.push_back(table);
}

// Takes the catalogued names, leaves out the dropped ones and appends changed ones not yet listed.
// With a and b catalogued, b dropped and A and c changed, the result is a, c.
TLines TGenericReader::FormCatalogue() {
  ReadTableList();
  TLines names;
  for (const std::string& name : TableNames)
    if (IndexOfNoCase(formDropped_, name) < 0) names.push_back(name);
  for (const std::string& name : formChanged_)
    if (IndexOfNoCase(names, name) < 0) names.push_back(name);
  return names;
}

void TGenericReader::WriteFormDefinitions() {
  if (DefinitionFile) {
    for (const std::string& name : formDropped_) DefinitionFile->EraseSection(name);
    for (const std::string& name : formChanged_) {
      // A changed table is either current or waiting in formTables_, because SelectFormTable moves
      // the object between the two.
      if (CurrentTable && CurrentTable->TableName == name) {
        CurrentTable->SaveFieldDefs();
        continue;
      }
      for (const auto& t : formTables_)
        if (t->TableName == name) t->SaveFieldDefs();
    }
  }
  formChanged_.clear();
  formDropped_.clear();
  formTables_.clear();
  // Sections may have come and gone, so the list of names is read anew.
  ReadTableList();
}

void TGenericReader::ForgetFormDefinitions() {
  // The current table holds the definitions forgotten: it is read again.
  if (CurrentTable && FormChanged(CurrentTable->TableName)) {
    SqlExec.reset();
    CurrentTable.reset();
  }
  // Cleared only after the test above, which needs formChanged_ to tell whether the current table
  // must go.
  formChanged_.clear();
  formDropped_.clear();
  formTables_.clear();
}

// Answers with one Result line, then a Field line per field (name, type number, mask of possible
// types), then a Row line per sample.
std::string TGenericReader::AnalyseForForm(const std::string& table) {
  TQyFieldDefs scratch;
  int result = 0;
  try {
    SelectFormTable(table);
    result = AnalyseTable(table, scratch, false);
  } catch (...) {
    // A failed analysis leaves the table's definitions cleared: not kept.
    MarkFormChanged(table, false);
    CurrentTable.reset();
    throw;
  }
  // A result of 0 or 1 leaves the table's mark as it was.
  if (result > 1) MarkFormChanged(table, true);
  TLines lines = {"Result=" + std::to_string(result)};
  // Without a current table there are no fields or samples to show, so the result goes back alone.
  if (!CurrentTable) return JoinLines(lines);
  Creating = true;
  std::vector<std::vector<std::string>> rows;
  try {
    rows = CurrentTable->SampleTexts(kSampleCount);
  } catch (...) {
    Creating = false;
    throw;
  }
  Creating = false;
  const TQyFieldDefs& defs = CurrentTable->FieldDefs;
  for (int i = 0; i < defs.Count(); ++i)
    lines.push_back(
        "Field=" +
        filewire::JoinParts({defs.GetFieldName(i), std::to_string(defs.GetFieldType(i)),
                             std::to_string(CandidateTypes(rows, std::size_t(i), FileFormats()))}));
  for (const auto& row : rows) lines.push_back("Row=" + filewire::JoinParts(row));
  return JoinLines(lines);
}

// Takes three parts: field index, new name and new type number, where an empty name or type leaves
// that property alone. The table is not marked as changed here; that is the work of the
// KeepFieldDefs verb.
void TGenericReader::SetFormField(const std::string& argument) {
  const auto parts = filewire::SplitParts(argument);
  if (parts.size() != 3) RaiseError(Msg::InternalError, "SetField");
  TGenericTable& table = Current("SetField");
  // An index that is not a number becomes -1 and fails the same range check.
  const int index = QyStrToInt(parts[0], -1);
  if (index < 0 || index >= table.FieldDefs.Count()) RaiseError(Msg::InternalError, "SetField");
  if (!parts[1].empty())
    table.FieldDefs.SetFieldName(index, CheckedFieldName(parts[1], table.FieldDefs, index));
  TFieldDef& def = table.FieldDefs.Def(index);
  // The size is settled before the type is stored, since the comparison needs the old type.
  if (!parts[2].empty()) {
    const auto type = TDataType(QyStrToInt(parts[2], dtString));
    // The same type chosen again keeps its declared length.
    if (type != def.DataType) def.Size = type == dtString ? 0 : DefaultFieldSize(type);
    def.DataType = type;
  }
}

// A renamed database's definition file follows its new name.
void TGenericReader::MoveDefinitions(const std::string& argument) {
  const auto parts = filewire::SplitParts(argument);
  if (parts.size() != 2) RaiseError(Msg::InternalError, "MoveDefinitions");
  // Both names become part of a path, so a separator could lead out of the database folder. They
  // are checked before the definition file is closed, so a refusal changes nothing.
  for (const auto& name : parts)
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..")
      RaiseError(Msg::ForbiddenCharacter, name);
  CloseDefinitionFile();
  const std::string folder = GetDatabaseFolder();
  const std::string from = folder + parts[0] + ".cvn", to = folder + parts[1] + ".cvn";
  std::error_code ec;
  // A database without a definition file has nothing to move, which is no error.
  if (!std::filesystem::exists(from, ec) || SameTextAscii(from, to)) return;
  // The error_code form does not throw a filesystem exception, so a failure is reported through
  // the program's own message.
  std::filesystem::rename(from, to, ec);
  if (ec) RaiseError(Msg::FileNotFound, from);
}

// Verbs with an answer return at once, the others fall through to the empty string, and unknown
// ones go to the base class. Edits gather through Analyse, KeepFieldDefs and DropTable until
// WriteDefinitions or ForgetDefinitions ends them.
std::string TGenericReader::Perform(const std::string& verb, const std::string& argument) {
  if (verb == "Settings") return JoinLines(FormSettings());
  if (verb == "ApplySettings") ApplyFormSettings(SplitLines(argument));
  else if (verb == "WriteSettings") WriteDatabaseSettings();
  else if (verb == "TableFiles") return JoinLines(ListTableFiles());
  else if (verb == "Catalogue") return JoinLines(FormCatalogue());
  else if (verb == "Analyse") return AnalyseForForm(argument);
  else if (verb == "SetField") SetFormField(argument);
  else if (verb == "KeepFieldDefs") MarkFormChanged(Current("KeepFieldDefs").TableName, true);
  else if (verb == "DropTable") DropFormTable(argument);
  else if (verb == "WriteDefinitions") WriteFormDefinitions();
  else if (verb == "ForgetDefinitions") ForgetFormDefinitions();
  else if (verb == "MoveDefinitions") MoveDefinitions(argument);
  else if (verb == "CloseDefinitions") CloseDefinitionFile();
  else return TDataReader::Perform(verb, argument);
  return {};
}

}  // namespace qy
