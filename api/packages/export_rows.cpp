/*
 * Writes the rows of an engine's final table to a text file and keeps the default export options
 * as one comma-separated preference. ExportData takes each field's text to ExportLine, which
 * quotes it and gathers the row, and ExportLine passes finished lines to ExportFile. The cursor
 * and the file are held by objects whose destructors undo them, so an error raised halfway through
 * the rows still restores the one and closes the other. The two preference functions work on lists
 * of "name=value" lines and share only SetExportParam and the word tables.
 */
#include "api/packages/export_rows.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "dataengine/engine/data_engine.h"
#include "env/db_fields.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/system/facts.h"
#include "platform/text.h"

namespace qy {
namespace {

// The hourglass while the rows are written, the former cursor after.
struct ExportHourGlass {
  ExportHourGlass() { HourGlass(); }
  ~ExportHourGlass() { RestoreCursor(); }
  ExportHourGlass(const ExportHourGlass&) = delete;
  ExportHourGlass& operator=(const ExportHourGlass&) = delete;
};

// The text file being written; closed on every path.
class ExportFile {
 public:
  // Both modes are binary, so the "\r\n" that WriteLine adds reaches the file unchanged. When the
  // open fails the constructor throws, and the destructor does not run.
  ExportFile(const std::string& name, bool append)
      : name_(name), file_(std::fopen(name.c_str(), append ? "ab" : "wb")) {
    if (!file_) throw std::system_error(errno, std::generic_category(), name);
  }
  ~ExportFile() {
    if (file_) std::fclose(file_);
  }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // The line and its end; 77 when the disk takes less.
  void WriteLine(const std::string& line) {
    const std::string text = line + "\r\n";
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
      RaiseError(Msg::DiskFull, name_);
  }
  void Close() {
    std::FILE* file = file_;
    // Cleared before the close, because the destructor still runs when the throw below leaves, and
    // would otherwise close the same file twice.
    file_ = nullptr;
    if (std::fclose(file) != 0) throw std::system_error(errno, std::generic_category(), name_);
  }

 private:
  std::string name_;
  std::FILE* file_;
};

// The line being made: values between separators, written at the row's end
// (with CR as separator, after every value). It grows as long lines need.
class ExportLine {
 public:
  ExportLine(ExportFile& file, char separator) : file_(file), separator_(separator) {}
  void Put(const std::string& value) {
    if (!line_.empty()) line_ += separator_;
    line_ += QuotedExportValue(value, separator_);
    // With CR each value leaves at once as its own line, so EndRow has nothing to write for that
    // separator.
    if (separator_ == '\r') Write();
  }
  void EndRow() {
    if (separator_ != '\r') Write();
  }

 private:
  void Write() {
    if (line_.empty()) return;
    file_.WriteLine(line_);
    line_.clear();
  }
  ExportFile& file_;
  char separator_;
  std::string line_;
};

// The value of "name=value" in `list` (name ignoring case) replaced, or
// the line added.
void SetExportParam(std::vector<std::string>& list, const std::string& name,
                    const std::string& value) {
  for (std::string& line : list) {
    const auto equal = line.find('=');
    // A line without "=" never matches. Only the first match is replaced, and it takes the
    // spelling of `name`: "separator=TAB" becomes "Separator=Comma".
    if (equal != std::string::npos && SameTextAscii(line.substr(0, equal), name)) {
      line = name + "=" + value;
      return;
    }
  }
  list.push_back(name + "=" + value);
}

const char* const kSeparatorWords[] = {"TAB", "Semicolon", "Comma", "CRLF", "Fixed"};
const char* const kHeaderWords[] = {"None", "Names", "Descriptions"};
const char* const kFlagWords[] = {"Append", "GroupBlocks", "ConstantFields", "MemoFields"};

bool HoldsWord(const std::vector<std::string>& words, const char* word) {
  for (const std::string& w : words)
    if (SameTextAscii(w, word)) return true;
  return false;
}

}  // namespace

// With ";" as separator, a;b becomes "a;b" in quotes, and 5" pipe becomes "5"" pipe". A value with
// none of the four characters, an empty one included, comes back unchanged.
std::string QuotedExportValue(const std::string& value, char separator) {
  if (value.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos)
    return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void ExportData(TDataEngine& engine, const std::string& fileName, char separator, bool header,
                bool append) {
  ExportHourGlass hourGlass;
  // Checked before the file is opened, so a blank name creates nothing.
  if (Trim(fileName).empty()) RaiseError(Msg::BadFileName, fileName);
  // Without `append` an existing file is emptied here, before the first row is read.
  ExportFile file(fileName, append);
  ExportLine line(file, separator);
  TRealDataset& rows = engine.FinalDataset();
  const int fieldCount = rows.GetFieldCount();
  if (header) {
    for (int i = 0; i < fieldCount; ++i) line.Put(rows.GetFields(i).Name);
    line.EndRow();
  }
  for (rows.First(); !rows.GetEOF(); rows.Next()) {
    for (int i = 0; i < fieldCount; ++i) line.Put(rows.GetFields(i).GetAsString());
    line.EndRow();
  }
  // Closed explicitly because buffered text may fail to reach the disk only now; the destructor
  // would drop that error.
  file.Close();
}

void LoadUserPrefExportParams(std::vector<std::string>& params) {
  TEnvironment& env = Environment();
  if (!env.DecodeUserPref("DefaultExport")) return;
  const std::vector<std::string>& words = env.UserPrefSegments;
  // When several separator words are present, the last one in table order wins, since each call
  // replaces the line before: "TAB" with "Comma" leaves "Separator=Comma". The header words behave
  // alike.
  for (const char* word : kSeparatorWords)
    if (HoldsWord(words, word)) SetExportParam(params, "Separator", word);
  for (const char* word : kHeaderWords)
    if (HoldsWord(words, word)) SetExportParam(params, "Header", word);
  // Flags are only switched on; one that the preference lacks keeps whatever `params` already
  // says.
  for (const char* word : kFlagWords)
    if (HoldsWord(words, word)) SetExportParam(params, word, "1");
}

void SaveUserPrefExportParams(const std::vector<std::string>& params) {
  // The values are stored bare, without their names, and loading recognises them by the word
  // tables. Separator "Comma", header "Names" and Append=1 give "Comma,Names,Append".
  std::vector<std::string> words = {TEnvironment::ValueOf(params, "Separator"),
                                    TEnvironment::ValueOf(params, "Header")};
  for (const char* word : kFlagWords)
    if (TEnvironment::ValueOf(params, word) == "1") words.push_back(word);
  std::string value;
  for (const std::string& word : words)
    if (!word.empty()) value += (value.empty() ? "" : ",") + word;
  TEnvironment& env = Environment();
  // The list in memory is updated first, so the new value holds there even when no main
  // configuration exists to write to.
  SetExportParam(env.UserPrefs, "DefaultExport", value);
  if (!Process().MainConfig) return;
  TConfigCloser closer;
  OpenConfig(crUser, ModuleName(), false);
  WriteStringConfig("DefaultExport", value);
}

}  // namespace qy
