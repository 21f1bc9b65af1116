// The preferences dialog of the designer program: the program's language,
// display options, support switches, the design wizard's options, the report
// display options and colours, and the defaults of new reports. The rules
// and the key table are preferences_rules.h's; OK writes them and makes the
// environment read them again, Cancel writes nothing (a language chosen in
// the dialog has been loaded already).
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/preferences_rules.h"
#include "lib/conversions.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qy {

class TEnvironment;
class TQyColorCombo;

class TDlgPreferencesForm : public QDialog {
 public:
  struct TServices {
    // The model gallery on a model name: the model chosen, none on Cancel
    // (unset: the gallery with the shared models).
    std::function<std::optional<std::string>(const std::string &)> ChooseModel;
    // After OK: the main window's defaults, its Hints item, its language
    // applied to every window when it changed.
    std::function<void(bool languageChanged)> Applied;
    // The colour dialog on a colour (tests answer it).
    std::function<std::optional<TColor>(TColor)> ChooseColor;
  };
  // `programKey`: the program's key in the configuration (ProgramKeyName);
  // `reportLanguages`: the dictionary's languages.
  TDlgPreferencesForm(TEnvironment &env, std::string programKey,
                      std::vector<std::string> reportLanguages, TServices services = {},
                      QWidget *parent = nullptr);

  QTabWidget *pcPrefs;
  QWidget *tabSoftware, *tabReports, *tabNewReports;
  QComboBox *cbUserLanguage;
  QCheckBox *chDisplayErrorIDs, *chWantLog, *chDisplayDemoFavorites, *chProposeTraining;
  QCheckBox *chWantBannerForm, *chWantWelcomePage, *chWantHints, *chWantProgressMessages;
  QCheckBox *chWantSqlTab, *chWantJoinButton, *chDisplayBackground, *chDisplayHyperlinks;
  QGroupBox *gbTraining, *gbDesignWizard, *rgRepositoryFeedMode, *rgWeekStart, *rgUnit;
  std::array<QRadioButton *, 3> rbFeedMode{};
  QRadioButton *rbSunday, *rbMonday, *rbCm, *rbInch, *rbPortrait, *rbLandscape;
  TQyColorCombo *cbNormalLinkColor, *cbRunningLinkColor, *cbVisitedLinkColor;
  // Bubbles, cube axes, cube data, cube background.
  std::array<QPushButton *, 4> ColorPanels{};
  QPushButton *btRestoreDefaultColors, *btShowGallery, *btOk, *btCancel;
  QComboBox *cbReportLanguage, *cbModelName, *cbPaperSize;
  std::array<QDoubleSpinBox *, 4> Margins{};  // left, top, right, bottom

  // What the controls show.
  prefs::TPreferences Values() const;
  void RestoreDefaultColors();
  void done(int result) override;

 private:
  void BuildSoftwarePage();
  void BuildReportsPage();
  void BuildNewReportsPage();
  void LoadValues();
  void TranslateRadios();
  void UserLanguageChosen();
  void UnitChosen(bool inch);
  void ShowMargins(const prefs::TMargins &margins);
  bool WorkingLogAgreed();
  void SetPanelColor(int index, TColor color);
  void FillReportLanguages();

  TEnvironment &env_;
  std::string programKey_;
  std::vector<std::string> reportLanguages_;
  TServices services_;
  std::string openingLanguage_, defaultReportLanguage_;
  std::array<TColor, 4> panelColors_{};
  int shownUnit_ = -1;
  prefs::TMargins margins_{};
};

}  // namespace qy
