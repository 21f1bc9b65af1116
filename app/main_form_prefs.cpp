// The main window's Tools Preferences command.
#include <QAction>

#include "app/main_form.h"
#include "app/preferences_form.h"
#include "env/environment.h"
#include "lib/system/facts.h"

namespace qy {

void TMainForm::Tools_PreferencesClick() {
  TDlgPreferencesForm::TServices services;
  services.ChooseModel = services_.ChooseModel;
  services.Applied = [this](bool languageChanged) {
    EnsureDefaultSettings();
    Display_Hints->setChecked(env_.Hints);
    if (languageChanged) ApplyUserLanguage();
  };
  // The report languages offered are the dictionary's; without it, the
  // installed ones.
  std::vector<std::string> languages;
  if (services_.ReportLanguages) languages = services_.ReportLanguages();
  if (languages.empty()) languages = env_.LangManager.Codes;
  TDlgPreferencesForm form(env_, ModuleName(), languages, services, this);
  form.exec();
  UpdateMenuVisibility();
}

}  // namespace qy
