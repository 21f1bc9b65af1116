#include "report/run/files/load_choices.h"

#include <algorithm>
#include <filesystem>

#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/ui_service.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

// Whether the user may look for a missing file: the report allows changes
// to its content.
bool MayBrowse(const TReportDevice& device) {
  return device.LoadedReport && device.LoadedReport->Document().Retouches > rtVisual;
}

// The file the user chose for the missing one, as a portable name.
bool BrowseFor(const TReportDevice& device, const std::string& program, const std::string& full,
               std::string& chosen) {
  MsgMultiReset();
  MsgMultiAdd(LangStr(Msg::FileNotFoundColon) + " " + program);
  MsgMultiAdd("");
  MsgMultiAdd(LangStr(Msg::SearchYourself));
  if (!MsgMultiConfirmation()) return false;
  const auto file =
      UI().SelectFile({LangStr(Msg::SearchFileCaption), LangStr(Msg::AnyFileFilter), full});
  if (!file || file->empty()) return false;
  const std::string& folder = device.Report().ReportDir;
  chosen = Process().Env ? Environment().ExtractPortableFileName(*file, folder) : *file;
  return true;
}

}  // namespace

bool CheckOrBrowsePortableFileName(TReportDevice& device, std::string& name,
                                   const std::string& extension) {
  if (name.empty()) return false;
  std::string program = name, params;
  if (nocase::Equal(extension, ".exe")) ExtractCommandParams(name, program, params);
  const std::string full = device.ExpandPortableFileName(program, extension);
  if (std::filesystem::exists(full)) return false;
  std::string chosen;
  if (!MayBrowse(device) || !BrowseFor(device, program, full, chosen))
    RaiseError(Msg::FileNotFound, name);
  name = params.empty() ? chosen : chosen + " " + params;
  return true;
}

bool ChooseDesignDatabase(const std::string& connector, std::string& database) {
  // A mute run (batch, scheduled task, library, server) has nobody to ask,
  // whatever UI service the program installed: the load's own error stands.
  if (CurrentRun().qyMuteMode) return false;
  TLines names;
  try {
    TDataCursor cursor;
    cursor.SetConnectorName(connector);
    cursor.GetDatabaseNames(names);
  } catch (const ECorvalenError&) {
    return false;  // the connector cannot list them: the load's own error stands
  }
  if (names.empty()) return false;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return nocase::Upper(a) < nocase::Upper(b);
  });
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : "|") + n;
  const std::string prompt = LangStr(Msg::UnknownDatabaseForReport) + " " + database + "\n" +
                             LangStr(Msg::OtherDatabaseSameStructure) + "\n" +
                             LangStr(Msg::NewDatabaseLabel);
  const std::string chosen = EnterValue(LangStr(Msg::SelectDatabaseCaption), prompt, list, 0);
  if (chosen.empty()) return false;
  database = chosen;
  return true;
}

}  // namespace qy
