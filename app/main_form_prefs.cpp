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
  // The report languages offered are the installed ones.
  TDlgPreferencesForm form(env_, ModuleName(), env_.LangManager.Codes, services, this);
  form.exec();
  UpdateMenuVisibility();
}

}  // namespace qy
