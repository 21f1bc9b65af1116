// The retouching program: the designer's main window reduced to opening
// reports and archives, their preview, retouching, printing and exports
// (its product settings: app/product_rules.h). Started from a network
// share on a machine where the suite is not installed, it offers the
// workstation installation and ends; at the first start of a deployed user
// site ("AutoInstall=1") it finalises the site.
//
//   pagemender [REPORT|ARCHIVE [NAME=VALUE ...] [/FORMAT]]
//
// The exit status is 0, or 1 when a command-line run with a format failed
// (the working log says why). On a platform without a screen (offscreen,
// minimal) nobody can answer a box: the program runs as with "Mute"; the
// site finalisation then runs with the paths the site proposes, and the
// workstation installation is not offered.
#include "env/environment.h"
#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "programs/main_window_program.h"
#include "programs/pagemender/setup_forms.h"
#include "programs/pagemender/site_finalise.h"
#include "programs/pagemender/start_rules.h"

namespace {

using namespace qy;

// A deployed site names its suite folder by a placeholder until its first
// start: the folder is known only here, and the environment needs it to
// load, so it is put in before anything reads the configuration.
void ResolveSiteFolder() {
  const std::string file =
      paths::FindInFolderNoCase(paths::FolderOf(ProgramFileName()), "Lumidesk.ini");
  if (file.empty() || !pagemender::HasSuitePlaceholder(TConfig(file))) return;
  const std::string suite = pagemender::SiteSuiteOfProgram(ProgramFileName());
  pagemender::ResolveSuitePlaceholder(file, suite);
  LogInfo("Site folder = " + suite);
}

void LocalInstallation(TMainForm& main) {
  if (CurrentRun().qyMuteMode) {
    LogInfo("Workstation installation: the suite is not installed on this machine");
    return;
  }
  TDlgLocalInstallForm form(main.Env().GetPath(), main.Env().VersionText(), &main);
  form.exec();
}

void RunAutoInstall(TMainForm& main) {
  TEnvironment& env = main.Env();
  TDlgAutoInstallForm form(env.GetPath(), *Process().MainConfig, env.VersionText(), &main);
  // Nobody to answer: the dialog is confirmed as it opened.
  if (CurrentRun().qyMuteMode) form.accept();
  else form.exec();
  env.LoadMainParams();
  if (form.CreateLinkNow() && !CurrentRun().qyMuteMode) main.ShowConfiguration(6);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  try {
    ResolveSiteFolder();
  } catch (const std::exception& e) {
    LogError(e.what());
  }
  TMainWindowProgram program;
  program.Product = TProduct::Retoucher;
  program.DictionaryServices = false;
  program.DataWarehouse = false;
  TMainForm* mainForm = nullptr;
  program.AddServices = [&mainForm](TMainFormServices& services) {
    services.NotInstalledHere = [] {
      return pagemender::DecideThisStart(ProgramFileName()).notInstalledHere;
    };
    services.LocalInstallation = [&mainForm] {
      if (mainForm) LocalInstallation(*mainForm);
    };
    services.RunAutoInstall = [&mainForm] {
      if (mainForm) RunAutoInstall(*mainForm);
    };
  };
  program.SetUp = [&mainForm](TMainForm& main, TReportOpener&) { mainForm = &main; };
  return RunMainWindowProgram(argc, argv, program);
}
