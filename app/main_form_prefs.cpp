// The main window's Tools Preferences command.
#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

#include "app/main_form.h"
#include "app/preferences_form.h"
#include "env/environment.h"
#include "lib/system/facts.h"

namespace qy {

// Hides controls and takes none away, so every member of the dialog still exists for the code that
// reads it. Other products get the dialog unchanged.
void TrimPreferencesForm(TDlgPreferencesForm& form, TProduct product) {
  if (product != TProduct::Retoucher) return;
  form.pcPrefs->setCurrentWidget(form.tabSoftware);
  for (QWidget* box :
       {static_cast<QWidget*>(form.rgRepositoryFeedMode), static_cast<QWidget*>(form.gbTraining),
        static_cast<QWidget*>(form.gbDesignWizard)})
    box->hide();
  form.pcPrefs->setTabVisible(form.pcPrefs->indexOf(form.tabNewReports), false);
  // The hypercube's axes, data and background colours, with their labels.
  for (std::size_t i = 1; i < form.ColorPanels.size(); ++i)
    for (QFormLayout* rows : form.tabReports->findChildren<QFormLayout*>())
      if (rows->indexOf(form.ColorPanels[i]) >= 0) rows->setRowVisible(form.ColorPanels[i], false);
}

void TMainForm::Tools_PreferencesClick() {
  TDlgPreferencesForm::TServices services;
  services.Applied = [this](bool languageChanged) {
    EnsureDefaultSettings();
    // setChecked does not emit triggered, so the menu item's own handler does not run here; the
    // check mark only follows the setting.
    Display_Hints->setChecked(env_.Hints);
    if (languageChanged) ApplyUserLanguage();
  };
  // The report languages offered are the dictionary's; without it, the
  // installed ones.
  std::vector<std::string> languages;
  if (services_.ReportLanguages) languages = services_.ReportLanguages();
  // An empty answer from the service counts like a missing service: both fall back to the
  // environment's codes.
  if (languages.empty()) languages = env_.LangManager.Codes;
  TDlgPreferencesForm form(env_, ModuleName(), languages, services, this);
  TrimPreferencesForm(form, Product());
  form.exec();
  // The result of exec is not looked at: the menus are brought up to date after a cancelled dialog
  // too.
  UpdateMenuVisibility();
}

}  // namespace qy
