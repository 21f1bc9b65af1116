/*
 * Opens a component's report in an external editing program and rewrites old report files in the
 * current script form. For editing, the component's state is flattened into an argument vector,
 * with connection lines passed through a file, and the program is started detached. Converting
 * reads and translates the whole file before anything is written, then saves a copy of the old
 * text and swaps the new text in by a rename.
 */
#include "api/packages/component_edit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "env/data_params.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/app_info.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "report/run/data/qy2_data_source.h"
#include "report/run/files/report_file.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Without a loaded environment the folder of the running program is used instead.
std::string ProgramFolder() {
  return WithEndSlash(Process().Env ? Environment().BinPath() : paths::FolderOf(ProgramFileName()));
}

// The editing program: the editor's own when the suite has it, else the
// suite's editors in order.
std::string EditingProgram(const std::string& editor) {
  const std::string folder = ProgramFolder();
  const std::string own = ExtractFilePrefix(paths::NameOf(editor));
  for (const std::string& name :
       {own, std::string("Quillory"), std::string("Tidewell"), std::string("Pagemender")}) {
    // An empty editor name leaves nothing to look for, and "." or ".." would name a folder; in
    // each case the suite's own list decides.
    if (name.empty() || name == "." || name == "..") continue;
    const std::string found = paths::FindInFolderNoCase(folder, name);
    if (!found.empty() && FileExists(found)) return found;
  }
  RaiseError(Msg::NoReportEditor);
}

// The connection lines in a file of the user's alone: a command line shows
// in the process list, a file of mode 0600 does not.
std::string ConnectionParamsFile(const std::vector<std::string>& lines) {
  const std::string file = GetTempFileName(GetTempDir(), ".txt");
  ::chmod(file.c_str(), 0600);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  // Without O_CREAT this opens only a file that already exists, so the mode set above is in force
  // before the connection lines are written. O_CLOEXEC keeps the descriptor out of started
  // programs.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.Get() < 0 || !WriteAll(fd.Get(), text)) RaiseError(Msg::CantCreateFile, file);
  return file;
}

}  // namespace

// The program comes first because EditReport names argv[0] in its error. Building the vector has a
// side effect: when the component has connection lines, each call writes a new parameter file.
std::vector<std::string> EditReportArguments(TQuillory& component, const std::string& editor,
                                             const std::vector<std::string>& extra) {
  std::vector<std::string> argv{EditingProgram(editor), component.QualifiedReportName()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const std::string designConnector = component.GetDesignConnectorName();
  const std::string designDatabase = component.GetDesignDatabaseName();
  // One differing part is enough, and the argument then carries both. With design database
  // "Sales", connector "Main" and database "Test" it reads "Switch=Sales=Main:Test".
  if (component.ConnectorName != designConnector || component.DatabaseName != designDatabase)
    argv.push_back("Switch=" + designDatabase + "=" + component.ConnectorName + ":" +
                   component.DatabaseName);
  if (!component.ConnectionLines.empty())
    argv.push_back("ConnectionParamsFile=" + ConnectionParamsFile(component.ConnectionLines));
  if (TDataParams* params = component.GetParams())
    for (int i = 0; i < params->Count(); ++i) {
      const TDataParam* param = params->GetParam(i);
      // Null is turned into an empty text before the value is read, so null and empty parameters
      // are both left out below.
      const std::string value = param->GetIsNull() ? "" : param->GetAsString();
      if (!value.empty()) argv.push_back("Param_" + param->Name() + "=" + value);
    }
  return argv;
}

void EditReport(TQuillory& component, const std::string& editor,
                const std::vector<std::string>& extra) {
  const std::vector<std::string> argv = EditReportArguments(component, editor, extra);
  if (!StartDetached(argv)) RaiseError(Msg::CantLoad, argv[0]);
}

void ConvertFromQy2(TQuillory& component) {
  const std::string file = component.QualifiedReportName();
  if (!FileExists(file)) RaiseError(Msg::FileNotFound, file);
  TQy2RealDataSource data;
  std::string version;
  std::unique_ptr<TMemScript> converted = ConvertQy2File(file, data, version);
  // A null result means the text was not recognised; nothing has been written at this point.
  if (!converted) RaiseError(Msg::UnexpectedFileType, file);
  // The copy is made before the report is replaced, so a failure here leaves the original in
  // place: "sales.rep" is kept as "sales.qy2".
  CopyFile(file, std::filesystem::path(file).replace_extension(".qy2").string());
  std::string text = "Corvalen Report\r\nVersion=" + Process().qyVersionText + "\r\n";
  for (const std::string& line : converted->Lines) text += line + "\r\n";
  // The new text goes to a file in the same folder, so the report is replaced by one rename and is
  // not left half written.
  const std::string temporary = file + ".new";
  {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // Close is checked too, because some file systems report a write error only then. It must
    // succeed before the rename below.
    if (fd.Get() < 0 || !WriteAll(fd.Get(), text) || !fd.Close())
      RaiseError(Msg::CantCreateFile, file);
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) RaiseError(Msg::CantCreateFile, file);
}

}  // namespace qy
