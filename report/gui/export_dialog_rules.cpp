/*
 * Holds the state the text export dialog shows and turns it to and from the name=value lines in
 * Options. Display reads those lines through the text device's own decoder into the fields, the
 * form changes the fields, and Save builds the list anew from them. Options therefore lags behind
 * the fields until Save runs. Option files take the same two paths, one line per option.
 */
#include "report/gui/export_dialog_rules.h"

#include <filesystem>
#include <fstream>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "platform/fd.h"
#include "platform/text.h"
#include "report/run/devices/text_device.h"

namespace qy {
namespace {

// Indexed by TSeparatorItem, so the words must stay in the order of that enumeration.
const char* const kSeparatorWords[] = {"TAB", "Semicolon", "Comma", "CRLF", "Fixed"};
const char* const kHeaderWords[] = {"None", "Names", "Descriptions"};
// Indexed by TInclusion; Save walks this table and Include with the same index.
const char* const kInclusionKeys[] = {"GroupBlocks", "ConstantFields", "MemoFields", "UserBlocks",
                                      "ColHeaderBlocks"};

// Replaces the line in place when the name is already there, so setting an option again does not
// add a second line for it.
void SetLine(std::vector<std::string>& options, const std::string& name, const std::string& value) {
  const int at = IndexOfName(options, name);
  if (at >= 0) options[std::size_t(at)] = name + "=" + value;
  else options.push_back(name + "=" + value);
}

}  // namespace

void TExportDialogRules::Show() {
  if (IndexOfName(Options, "Separator") < 0) SetLine(Options, "Separator", "TAB");
  Display();
}

// A separator that matches no case is shown as the tab.
void TExportDialogRules::Display() {
  const TTextExportOptions o = TTextDevice::DecodeExportParams(Options);
  SourceDataset = o.SourceIsDataset;
  switch (o.Separator) {
    case ';': Separator = siSemicolon; break;
    case ',': Separator = siComma; break;
    case TTextDevice::kOneValuePerLine: Separator = siCrLf; break;
    case TTextDevice::kFixedWidth: Separator = siFixed; break;
    default: Separator = siTab;
  }
  FieldWidth = o.FieldWidth;
  Header = o.HeaderMode;
  Append = o.AppendMode;
  Include[inGroupBlocks] = o.GroupBlocks;
  Include[inConstantFields] = o.ConstantFields;
  Include[inMemoFields] = o.MemoFields;
  Include[inUserBlocks] = o.UserBlocks;
  Include[inColHeaderBlocks] = o.ColHeaderBlocks;
  FileName = o.FileName;
}

void TExportDialogRules::SeparatorClicked(int item) {
  Separator = item;
  switch (item) {
    case siComma: DefaultExt = "csv", FilterIndex = 2; break;
    case siFixed: DefaultExt = "prn", FilterIndex = 3; break;
    default: DefaultExt = "txt", FilterIndex = 1;
  }
  // "out.txt" becomes "out.csv" for the comma, and "out" gains the extension too. An empty name is
  // left alone, as it would otherwise turn into ".csv".
  if (!FileName.empty())
    FileName = std::filesystem::path(FileName).replace_extension("." + DefaultExt).string();
}

void TExportDialogRules::Save() {
  // Lines that Save does not write itself are dropped here. Comma, field names, no flags and
  // "out.csv" give Source=Dataset, Separator=Comma, Header=Names, FileName=out.csv.
  Options.clear();
  Options.push_back(std::string("Source=") + (SourceDataset ? "Dataset" : "Document"));
  Options.push_back(std::string("Separator=") + kSeparatorWords[Separator]);
  if (Separator == siFixed && DocumentExport)
    Options.push_back("FieldWidth=" + std::to_string(FieldWidth));
  Options.push_back(std::string("Header=") + kHeaderWords[Header]);
  if (Append) Options.push_back("Append=1");
  for (int i = 0; i < kInclusions; ++i)
    if (Include[i]) Options.push_back(std::string(kInclusionKeys[i]) + "=1");
  Options.push_back("FileName=" + FileName);
}

bool TExportDialogRules::CloseQuery() const {
  if (Trim(FileName).empty()) RaiseError(Msg::EnterFileName);
  // The question comes last in the condition, so it is asked only when an existing file would be
  // replaced, not when appending.
  if (!Append && FileExists(FileName) && !MsgConfirmation(Msg::OverwriteFile, FileName))
    return false;
  return true;
}

void TExportDialogRules::LoadOptionFile(const std::string& file) {
  const auto text = ReadWholeFile(file);
  if (!text) RaiseError(Msg::FileNotFound, file);
  // Options is replaced only once the file has been read; a missing file leaves the shown state as
  // it was.
  Options = SplitLines(*text);
  LastOptionFile = file;
  Display();
}

bool TExportDialogRules::SaveOptionFile(const std::string& file) {
  Save();
  if (FileExists(file) && !MsgConfirmation(Msg::OverwriteFile, file)) return false;
  // Binary mode keeps the written CR LF as it is, where text mode on Windows would add a second
  // CR.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : Options) out << line << "\r\n";
  out.close();
  // Tested after the close, so a failed flush is reported as well as a failed open.
  if (!out) RaiseError(Msg::CantOpenFile, file);
  return true;
}

std::string TExportDialogRules::ProposedOptionFile(const std::string& defaultFolder) const {
  if (!LastOptionFile.empty()) return LastOptionFile;
  return WithEndSlash(defaultFolder) + "ExportParams.txt";
}

}  // namespace qy
