// The operations of the configuration form on a file connector's reader:
// its settings, the tables found and catalogued, a table's analysis with its
// samples, the edit of its field definitions, and the moves of the
// definition file when a database gets a new name.
#include <filesystem>

#include "connectors/file/generic_reader.h"
#include "connectors/framework/file_form_wire.h"
#include "connectors/framework/line_lists.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy {

namespace {

constexpr int kSampleCount = 10;

std::string FlagText(bool value) { return value ? "1" : "0"; }

// The types every sample value of field `f` reads as; text always fits.
unsigned CandidateTypes(const std::vector<std::vector<std::string>>& rows, std::size_t f,
                        const TFormatSettings& fs) {
  unsigned mask = 1u << dtString;
  for (int t = dtInteger; t <= dtBoolean; ++t) {
    bool fits = true;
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

void TGenericReader::ApplyFormSettings(const TLines& settings) {
  auto has = [&](const char* name) { return IndexOfName(settings, name) >= 0; };
  auto text = [&](const char* name) { return ValueOf(settings, name); };
  if (has("FileExtension")) {
    std::string extension = text("FileExtension");
    if (!extension.empty() && extension[0] != '.') extension = "." + extension;
    DefaultExtension = extension;
  }
  if (has("DropDefaultExtensions")) DropDefaultExtensions = text("DropDefaultExtensions") == "1";
  if (has("FieldSeparator") && !text("FieldSeparator").empty())
    FieldSeparator = text("FieldSeparator")[0];
  if (has("HasHeader")) HasHeader = text("HasHeader") == "1";
  for (auto [name, field] : {std::pair{"DecimalSeparator", &DecimalSeparator},
                             {"ThousandSeparator", &ThousandSeparator},
                             {"DateFormat", &DateFormat},
                             {"DateSeparator", &DateSeparator},
                             {"TimeSeparator", &TimeSeparator},
                             {"BooleanFormat", &BooleanFormat}})
    if (has(name)) *field = text(name);
  SetFileFormats();
}

std::string TGenericReader::AnalyseForForm(const std::string& table) {
  TQyFieldDefs scratch;
  const int result = AnalyseTable(table, scratch);
  TLines lines = {"Result=" + std::to_string(result)};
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

void TGenericReader::SetFormField(const std::string& argument) {
  const auto parts = filewire::SplitParts(argument);
  if (parts.size() != 3) RaiseError(Msg::InternalError, "SetField");
  TGenericTable& table = Current("SetField");
  const int index = QyStrToInt(parts[0], -1);
  if (index < 0 || index >= table.FieldDefs.Count()) RaiseError(Msg::InternalError, "SetField");
  TFieldDef& def = table.FieldDefs.Def(index);
  if (!parts[1].empty()) def.Name = CheckedFieldName(parts[1], table.FieldDefs, index);
  if (!parts[2].empty()) {
    const auto type = TDataType(QyStrToInt(parts[2], dtString));
    def.DataType = type;
    def.Size = type == dtString ? 0 : DefaultFieldSize(type);
  }
}

// A renamed database's definition file follows its new name.
void TGenericReader::MoveDefinitions(const std::string& argument) {
  const auto parts = filewire::SplitParts(argument);
  if (parts.size() != 2) RaiseError(Msg::InternalError, "MoveDefinitions");
  for (const auto& name : parts)
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "..")
      RaiseError(Msg::ForbiddenCharacter, name);
  CloseDefinitionFile();
  const std::string folder = GetDatabaseFolder();
  const std::string from = folder + parts[0] + ".cvn", to = folder + parts[1] + ".cvn";
  std::error_code ec;
  if (!std::filesystem::exists(from, ec) || SameTextAscii(from, to)) return;
  std::filesystem::rename(from, to, ec);
  if (ec) RaiseError(Msg::FileNotFound, from);
}

std::string TGenericReader::Perform(const std::string& verb, const std::string& argument) {
  if (verb == "Settings") return JoinLines(FormSettings());
  if (verb == "ApplySettings") ApplyFormSettings(SplitLines(argument));
  else if (verb == "WriteSettings") WriteDatabaseSettings();
  else if (verb == "TableFiles") return JoinLines(ListTableFiles());
  else if (verb == "Catalogue") {
    ReadTableList();
    return JoinLines(TableNames);
  } else if (verb == "Analyse") return AnalyseForForm(argument);
  else if (verb == "SetField") SetFormField(argument);
  else if (verb == "SaveFieldDefs") Current("SaveFieldDefs").SaveFieldDefs();
  else if (verb == "DropTable") {
    CurrentTable.reset();
    if (DefinitionFile) DefinitionFile->EraseSection(argument);
    ReadTableList();
  } else if (verb == "MoveDefinitions") MoveDefinitions(argument);
  else if (verb == "CloseDefinitions") CloseDefinitionFile();
  else return TDataReader::Perform(verb, argument);
  return {};
}

}  // namespace qy
