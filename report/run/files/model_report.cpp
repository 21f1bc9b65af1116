/*
 * Turns a model name into the path of a file, falling back on another model with a warning, and
 * loads a model file through LoadReportFile into a report that has its own component and device.
 */
#include "report/run/model_report.h"

#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "report/run/files/report_file.h"

namespace qy {

namespace {

bool ModelFileExists(const std::string& file) { return !file.empty() && FileExists(file); }

}  // namespace

std::string FindOrReplaceModelName(const std::string& name) {
  if (!Process().Env) RaiseError(Msg::NoVisualModelInstalled);
  TEnvironment& env = Environment();
  std::string file = env.ModelFileName(name);
  if (ModelFileExists(file)) return file;
  // The replacement is "Classic" when its file exists, else the first name GetModelNames lists; an
  // empty list raises the error.
  file = env.ModelFileName("Classic");
  if (!ModelFileExists(file)) {
    TStringList names;
    env.GetModelNames(names, "", true, false);
    if (names.empty()) RaiseError(Msg::NoVisualModelInstalled);
    file = env.ModelFileName(names.front());
  }
  MsgMultiReset();
  MsgMultiAdd(LangStr(Msg::UnknownVisualModel) + " " + name);
  // Only the bare name is shown: "/m/Classic.ext" gives "Classic". Without a slash, npos + 1 wraps
  // to 0 and the whole name is kept.
  std::string taken = file.substr(file.find_last_of('/') + 1);
  taken = taken.substr(0, taken.rfind('.'));
  MsgMultiAdd(LangStr(Msg::ReplacedByModel) + " " + taken);
  MsgMultiWarning(false);
  return file;
}

TModelReport::TModelReport(const std::string& fileName, const std::string& language,
                           std::int32_t pixelsPerInchX, std::int32_t pixelsPerInchY) {
  if (pixelsPerInchX > 0 && pixelsPerInchY > 0) {
    component_.DefaultDevice().PixelsPerInchX = pixelsPerInchX;
    component_.DefaultDevice().PixelsPerInchY = pixelsPerInchY;
  }
  const std::string::size_type slash = fileName.find_last_of('/');
  if (slash != std::string::npos) component_.ReportDir = fileName.substr(0, slash);
  component_.SetReportName(fileName.substr(slash == std::string::npos ? 0 : slash + 1));
  LoadReportFile(report_, fileName, dvLoadModel);
  // Tested after the load, against the languages the component then knows; an unknown language is
  // passed over without an error.
  if (!language.empty() && component_.Languages.IndexOf(language) >= 0)
    component_.SetReportLanguage(language);
}

}  // namespace qy
