/*
 * Builds the three-page preferences dialog, fills it from the environment and writes the choices
 * back when the user accepts. The constructor creates the widgets, translates them and then loads
 * the values, in that order. Colours of the panels, margins, shown unit and report language are
 * kept in fields beside the widgets, since the widgets show them rounded, as a mere style, or not
 * at all. On acceptance done() settles the working log, gathers one record through Values() and
 * stores it. The user language is the exception: it is applied to the environment as soon as it is
 * picked.
 */
#include "app/preferences_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "env/environment.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/simple_controls.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/lists.h"
#include "lib/worklog.h"
#include "viewer/gui/model_gallery_form.h"

namespace qy {

namespace {

// The object name is set on each widget made here. A text number of 0 attaches none: such widgets
// get their caption elsewhere, as the radio buttons do in TranslateRadios(), or have none.
template <class W>
W* Make(QWidget* parent, const char* name, int text = 0) {
  auto* widget = new W(parent);
  widget->setObjectName(name);
  if (text) SetTextNumber(widget, text);
  return widget;
}

// An entry with an empty value counts as a missing one: both give the fallback.
std::string Pref(const TStringList& list, const std::string& name, const std::string& fallback) {
  const std::string value = TEnvironment::ValueOf(list, name);
  return value.empty() ? fallback : value;
}

bool BoolPref(const TStringList& list, const char* name, bool fallback) {
  return QyStrToBool(TEnvironment::ValueOf(list, name), false, fallback);
}

// Replaces the first line that starts with "name=", or appends one. The "=" belongs to the prefix,
// so "Training" compares the nine characters "Training=" and cannot hit a longer name such as
// "TrainingMode=". The comparison is case-sensitive, and later duplicates stay as they are.
void SetListValue(TStringList& list, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  for (std::string& line : list)
    if (line.compare(0, prefix.size(), prefix) == 0) {
      line = prefix + value;
      return;
    }
  list.push_back(prefix + value);
}

// The segments of a text separated by ";".
std::vector<QString> Segments(int number) {
  // Empty segments are kept, so positions stay stable: "a;;b" gives three entries, and an empty
  // text gives one empty entry. Callers must check the size before they index.
  std::vector<QString> out;
  for (const QString& s : QString::fromStdString(LangStr(std::uint16_t(number))).split(';'))
    out.push_back(s);
  return out;
}

// A TColor holds red in its lowest byte, then green, then blue, the reverse of the usual web
// order. 0xFF8000 therefore gives rgb(0,128,255).
QString ColorStyle(TColor color) {
  return QString("background-color: rgb(%1,%2,%3)")
      .arg(color & 0xFF)
      .arg((color >> 8) & 0xFF)
      .arg((color >> 16) & 0xFF);
}

}  // namespace

TDlgPreferencesForm::TDlgPreferencesForm(TEnvironment& env, std::string programKey,
                                         std::vector<std::string> reportLanguages,
                                         TServices services, QWidget* parent)
    : QDialog(parent),
      env_(env),
      programKey_(std::move(programKey)),
      reportLanguages_(std::move(reportLanguages)),
      services_(std::move(services)) {
  // A host can pass its own model chooser; without one the gallery is used. The colour chooser
  // gets no such default here: its absence is handled where a panel is clicked.
  if (!services_.ChooseModel)
    services_.ChooseModel = [](const std::string& name) {
      return ShowModelGallery(name, 255, true);
    };
  setObjectName("DlgPreferencesForm");
  SetTextNumber(this, Msg::PrefsTitle);
  pcPrefs = Make<QTabWidget>(this, "pcPrefs");
  BuildSoftwarePage();
  BuildReportsPage();
  BuildNewReportsPage();
  btOk = Make<QPushButton>(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Make<QPushButton>(this, "btCancel", Msg::CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcPrefs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Translation needs all pages built. The radio captions follow separately because several radios
  // share one text, which has to be cut up.
  TranslateForm(this);
  TranslateRadios();
  // Loading comes last, with the signals already connected. The combos use activated and the unit
  // radios clicked, which Qt emits for user actions only, so filling them here starts no language
  // change and no margin conversion.
  LoadValues();
}

void TDlgPreferencesForm::BuildSoftwarePage() {
  tabSoftware = Make<QWidget>(pcPrefs, "tabSoftware");
  pcPrefs->addTab(tabSoftware, QString::fromStdString(LangStr(Msg::PrefsSoftwarePage)));
  auto* page = new QGridLayout(tabSoftware);
  auto* language = Make<QGroupBox>(tabSoftware, "gbUserLanguage", Msg::PrefsUserLanguage);
  cbUserLanguage = Make<QComboBox>(language, "cbUserLanguage");
  (new QVBoxLayout(language))->addWidget(cbUserLanguage);
  page->addWidget(language, 0, 0);
  auto* display = new QVBoxLayout;
  chWantBannerForm = Make<QCheckBox>(tabSoftware, "chWantBannerForm", Msg::PrefsBanner);
  chWantWelcomePage = Make<QCheckBox>(tabSoftware, "chWantWelcomePage", Msg::PrefsWelcome);
  chWantHints = Make<QCheckBox>(tabSoftware, "chWantHints", Msg::PrefsHints);
  chWantProgressMessages =
      Make<QCheckBox>(tabSoftware, "chWantProgressMessages", Msg::PrefsProgressMessages);
  chDisplayErrorIDs = Make<QCheckBox>(tabSoftware, "chDisplayErrorIDs", Msg::PrefsErrorIDs);
  chWantLog = Make<QCheckBox>(tabSoftware, "chWantLog", Msg::PrefsWorkingLog);
  for (QCheckBox* box : {chWantBannerForm, chWantWelcomePage, chWantHints, chWantProgressMessages,
                         chDisplayErrorIDs, chWantLog})
    display->addWidget(box);
  display->addStretch();
  // The check boxes span rows 0 to 2, beside the language, training and wizard groups stacked in
  // column 0.
  page->addLayout(display, 0, 1, 3, 1);
  gbTraining = Make<QGroupBox>(tabSoftware, "gbTraining");
  chDisplayDemoFavorites =
      Make<QCheckBox>(gbTraining, "chDisplayDemoFavorites", Msg::PrefsDemoFavorites);
  chProposeTraining = Make<QCheckBox>(gbTraining, "chProposeTraining", Msg::PrefsTraining);
  auto* training = new QVBoxLayout(gbTraining);
  training->addWidget(chDisplayDemoFavorites);
  training->addWidget(chProposeTraining);
  page->addWidget(gbTraining, 1, 0);
  // The training offer depends on the demo favourites. Switching them off also clears the offer;
  // switching them on again only enables the box and does not bring the old tick back.
  connect(chDisplayDemoFavorites, &QCheckBox::toggled, this, [this](bool on) {
    chProposeTraining->setEnabled(on);
    if (!on) chProposeTraining->setChecked(false);
  });
  gbDesignWizard = Make<QGroupBox>(tabSoftware, "gbDesignWizard");
  chWantSqlTab = Make<QCheckBox>(gbDesignWizard, "chWantSqlTab", Msg::PrefsSqlTab);
  chWantJoinButton = Make<QCheckBox>(gbDesignWizard, "chWantJoinButton", Msg::PrefsJoinButton);
  auto* wizard = new QVBoxLayout(gbDesignWizard);
  wizard->addWidget(chWantSqlTab);
  wizard->addWidget(chWantJoinButton);
  page->addWidget(gbDesignWizard, 2, 0);
  rgRepositoryFeedMode = Make<QGroupBox>(tabSoftware, "rgRepositoryFeedMode");
  auto* feed = new QVBoxLayout(rgRepositoryFeedMode);
  // The position of a radio is the stored feed mode: Values() returns the index of the checked
  // one, and LoadValues() checks by the same index.
  for (int i = 0; i < 3; ++i) {
    rbFeedMode[i] = new QRadioButton(rgRepositoryFeedMode);
    rbFeedMode[i]->setObjectName(QString("rbFeedMode%1").arg(i));
    feed->addWidget(rbFeedMode[i]);
  }
  page->addWidget(rgRepositoryFeedMode, 3, 0, 1, 2);
  // Uses activated rather than currentIndexChanged, so that UserLanguageChosen() can put the combo
  // back after a failure without calling itself again.
  connect(cbUserLanguage, &QComboBox::activated, this, [this] { UserLanguageChosen(); });
}

void TDlgPreferencesForm::BuildReportsPage() {
  tabReports = Make<QWidget>(pcPrefs, "tabReports");
  pcPrefs->addTab(tabReports, QString::fromStdString(LangStr(Msg::PrefsReportsPage)));
  auto* page = new QGridLayout(tabReports);
  chDisplayBackground = Make<QCheckBox>(tabReports, "chDisplayBackground", Msg::PrefsBackground);
  chDisplayHyperlinks = Make<QCheckBox>(tabReports, "chDisplayHyperlinks", Msg::PrefsHyperlinks);
  page->addWidget(chDisplayBackground, 0, 0);
  page->addWidget(chDisplayHyperlinks, 1, 0);
  // The radios are children of the group box, and Qt makes radios exclusive among siblings, so
  // this pair does not disturb others.
  rgWeekStart = Make<QGroupBox>(tabReports, "rgWeekStart");
  rbSunday = Make<QRadioButton>(rgWeekStart, "rbSunday");
  rbMonday = Make<QRadioButton>(rgWeekStart, "rbMonday");
  auto* week = new QVBoxLayout(rgWeekStart);
  week->addWidget(rbSunday);
  week->addWidget(rbMonday);
  page->addWidget(rgWeekStart, 2, 0);
  auto* colors = new QFormLayout;
  std::vector<TQyColorCombo::TColorItem> basic;
  for (const auto& c : BasicColors()) basic.push_back({"", c.color});
  // Makes one link colour combo with the basic colours, adds it to the form with its label and
  // returns it. The rows appear in the order of the calls.
  auto combo = [&](const char* name, int text) {
    auto* c = Make<TQyColorCombo>(tabReports, name);
    c->AssignColors(basic);
    auto* label = Make<QLabel>(tabReports, "", text);
    colors->addRow(label, c);
    return c;
  };
  cbNormalLinkColor = combo("cbNormalLinkColor", Msg::PrefsNormalLinks);
  cbRunningLinkColor = combo("cbRunningLinkColor", Msg::PrefsRunningLinks);
  cbVisitedLinkColor = combo("cbVisitedLinkColor", Msg::PrefsVisitedLinks);
  // The order bubbles, axes, data, background is shared by these names, the texts, ColorPanels and
  // panelColors_. LoadValues(), RestoreDefaultColors() and Values() rely on it, so a change here
  // must be made there too.
  const char* panelNames[] = {"pnBubbleColor", "pnHypercubeAxesColor", "pnHypercubeDataColor",
                              "pnHypercubeBackColor"};
  const int panelTexts[] = {Msg::PrefsBubbles, Msg::PrefsCubeAxes, Msg::PrefsCubeData,
                            Msg::PrefsCubeBackground};
  for (int i = 0; i < 4; ++i) {
    ColorPanels[i] = Make<QPushButton>(tabReports, panelNames[i]);
    ColorPanels[i]->setFixedWidth(60);
    colors->addRow(Make<QLabel>(tabReports, "", panelTexts[i]), ColorPanels[i]);
    connect(ColorPanels[i], &QPushButton::clicked, this, [this, i] {
      // Stays empty when the user cancels, and the panel then keeps its colour. QColorDialog
      // reports a cancel as an invalid colour.
      std::optional<TColor> chosen;
      if (services_.ChooseColor) {
        chosen = services_.ChooseColor(panelColors_[i]);
      } else {
        const TColor c = panelColors_[i];
        const QColor q = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, c >> 16), this);
        if (q.isValid()) chosen = RGB(q.red(), q.green(), q.blue());
      }
      if (chosen) SetPanelColor(i, *chosen);
    });
  }
  page->addLayout(colors, 0, 1, 3, 1);
  btRestoreDefaultColors =
      Make<QPushButton>(tabReports, "btRestoreDefaultColors", Msg::PrefsRestoreColors);
  page->addWidget(btRestoreDefaultColors, 3, 1);
  page->setRowStretch(4, 1);
  connect(btRestoreDefaultColors, &QPushButton::clicked, this, [this] { RestoreDefaultColors(); });
}

void TDlgPreferencesForm::BuildNewReportsPage() {
  tabNewReports = Make<QWidget>(pcPrefs, "tabNewReports");
  pcPrefs->addTab(tabNewReports, QString::fromStdString(LangStr(Msg::PrefsNewReportsPage)));
  auto* page = new QGridLayout(tabNewReports);
  auto* form = new QFormLayout;
  cbReportLanguage = Make<QComboBox>(tabNewReports, "cbReportLanguage");
  form->addRow(Make<QLabel>(tabNewReports, "", Msg::PrefsReportLanguage), cbReportLanguage);
  cbModelName = Make<QComboBox>(tabNewReports, "cbModelName");
  btShowGallery = Make<QPushButton>(tabNewReports, "btShowGallery", Msg::PrefsGallery);
  auto* model = new QHBoxLayout;
  model->addWidget(cbModelName, 1);
  model->addWidget(btShowGallery);
  form->addRow(Make<QLabel>(tabNewReports, "", Msg::PrefsVisualModel), model);
  cbPaperSize = Make<QComboBox>(tabNewReports, "cbPaperSize");
  // The items follow the order of prefs::Papers(), because LoadValues() selects by the index that
  // prefs::FindPaper() returns. The code is only item data; what Values() saves is the name.
  for (const prefs::TPaper& paper : prefs::Papers()) cbPaperSize->addItem(paper.Name, paper.Code);
  form->addRow(Make<QLabel>(tabNewReports, "", Msg::PaperFormatCaption), cbPaperSize);
  // These two have the page itself as parent, while the unit radios sit in their own group box.
  // That keeps orientation and unit two independent choices.
  rbPortrait = Make<QRadioButton>(tabNewReports, "rbPortrait", Msg::PrefsPortrait);
  rbLandscape = Make<QRadioButton>(tabNewReports, "rbLandscape", Msg::PrefsLandscape);
  auto* orientation = new QHBoxLayout;
  orientation->addWidget(rbPortrait);
  orientation->addWidget(rbLandscape);
  form->addRow(new QLabel(tabNewReports), orientation);
  page->addLayout(form, 0, 0, 1, 2);
  rgUnit = Make<QGroupBox>(tabNewReports, "rgUnit");
  rbCm = Make<QRadioButton>(rgUnit, "rbCm");
  rbInch = Make<QRadioButton>(rgUnit, "rbInch");
  auto* unit = new QVBoxLayout(rgUnit);
  unit->addWidget(rbCm);
  unit->addWidget(rbInch);
  page->addWidget(rgUnit, 1, 0);
  auto* margins = new QFormLayout;
  // Left, top, right, bottom: the index in this list is also the index in Margins and margins_.
  const char* names[] = {"eLeftMargin", "eTopMargin", "eRightMargin", "eBottomMargin"};
  const int texts[] = {Msg::PrefsLeftMargin, Msg::PrefsTopMargin, Msg::PrefsRightMargin,
                       Msg::PrefsBottomMargin};
  for (int i = 0; i < 4; ++i) {
    Margins[i] = Make<TDecimalSpinBox>(tabNewReports, names[i]);
    Margins[i]->setDecimals(2);
    Margins[i]->setSingleStep(0.1);
    // Set before any value is loaded: a QDoubleSpinBox starts with the range 0 to 99.99 and would
    // clamp what lies outside. Negative margins are accepted.
    Margins[i]->setRange(-10000, 10000);
    // The C locale keeps the point as decimal sign, whatever the system's language.
    Margins[i]->setLocale(QLocale::c());
    margins->addRow(Make<QLabel>(tabNewReports, "", texts[i]), Margins[i]);
    // The editor shows two decimals; what the user types replaces the
    // whole value, a unit change converts the value kept.
    connect(Margins[i], &QDoubleSpinBox::valueChanged, this,
            [this, i](double value) { margins_[i] = value; });
  }
  page->addLayout(margins, 1, 1);
  page->setRowStretch(2, 1);
  // Reacts to clicked, not toggled: checking a radio from code while loading must not convert
  // margins that are already in that unit.
  connect(rbCm, &QRadioButton::clicked, this, [this] { UnitChosen(false); });
  connect(rbInch, &QRadioButton::clicked, this, [this] { UnitChosen(true); });
  // Only a choice by the user changes the kept code. Refilling the combo moves its selection but
  // leaves defaultReportLanguage_ alone.
  connect(cbReportLanguage, &QComboBox::activated, this,
          [this] { defaultReportLanguage_ = cbReportLanguage->currentText().toStdString(); });
  connect(btShowGallery, &QPushButton::clicked, this, [this] {
    if (!services_.ChooseModel) return;
    // No answer from the gallery, or a model that is not in the list, leaves the selection
    // unchanged.
    if (auto model = services_.ChooseModel(cbModelName->currentText().toStdString())) {
      const int index = cbModelName->findText(QString::fromStdString(*model));
      if (index >= 0) cbModelName->setCurrentIndex(index);
    }
  });
}

// The radio groups' items: the segments of their texts.
void TDlgPreferencesForm::TranslateRadios() {
  // If a translation has fewer than three segments, the remaining radios keep their present text.
  // The two-item groups below change only when both segments are there.
  const std::vector<QString> feed = Segments(Msg::PrefsFeedModes);
  for (int i = 0; i < 3 && i < int(feed.size()); ++i) rbFeedMode[i]->setText(feed[i]);
  const std::vector<QString> week = Segments(Msg::PrefsWeekStart);
  if (week.size() >= 2) {
    rbSunday->setText(week[0]);
    rbMonday->setText(week[1]);
  }
  const std::vector<QString> units = Segments(Msg::PrefsUnits);
  if (units.size() >= 2) {
    rbCm->setText(units[0]);
    rbInch->setText(units[1]);
  }
}

void TDlgPreferencesForm::LoadValues() {
  // Each item carries its index in Codes as data, which UserLanguageChosen() uses to find the code
  // behind the description.
  const TLangManager& languages = env_.LangManager;
  for (std::size_t i = 0; i < languages.Codes.size(); ++i)
    cbUserLanguage->addItem(QString::fromStdString(languages.Descriptions[i]), int(i));
  // Remembered so that done() can tell whether the language differs from the one the dialog opened
  // with.
  openingLanguage_ = env_.GetUserLanguage();
  cbUserLanguage->setCurrentIndex(languages.IndexOf(openingLanguage_));

  // The current state comes from several places: fields of env_, process-wide settings, the user's
  // list and, for the training group, MainParams. done() has to serve them accordingly.
  const TStringList& user = env_.UserPrefs;
  chWantHints->setChecked(env_.Hints);
  chWantProgressMessages->setChecked(Process().qyWantProgressMessages);
  chDisplayErrorIDs->setChecked(Process().qyDisplayErrorIDs);
  chWantLog->setChecked(LogActive());
  chWantBannerForm->setChecked(BoolPref(user, "Banner", true));
  chWantWelcomePage->setChecked(BoolPref(user, "Welcome", true));
  chWantSqlTab->setChecked(BoolPref(user, "SqlInWizard", true));
  chWantJoinButton->setChecked(BoolPref(user, "JoinInWizard", true));
  chDisplayDemoFavorites->setChecked(BoolPref(env_.MainParams, "DisplayDemoFavorites", true));
  chProposeTraining->setChecked(BoolPref(env_.MainParams, "Training", false));
  // Repeats the rule of the toggled handler, which is not enough here. With the favourites stored
  // as off, setChecked(false) on a still unticked box emits nothing, and a stored training offer
  // would stay ticked and enabled.
  chProposeTraining->setEnabled(chDisplayDemoFavorites->isChecked());
  if (!chDisplayDemoFavorites->isChecked()) chProposeTraining->setChecked(false);
  // Clamped so that some radio is always found: a stored 7 selects the last one, index 2.
  rbFeedMode[std::clamp(int(env_.RepositoryFeedMode), 0, 2)]->setChecked(true);
  chDisplayBackground->setChecked(env_.Background);
  chDisplayHyperlinks->setChecked(env_.Hyperlinks);
  (env_.WeekStartsOnMonday ? rbMonday : rbSunday)->setChecked(true);
  const auto& colors = env_.ConfigColors;
  cbNormalLinkColor->SetSelectedColor(colors[clNormalLink]);
  cbRunningLinkColor->SetSelectedColor(colors[clRunningLink]);
  cbVisitedLinkColor->SetSelectedColor(colors[clVisitedLink]);
  SetPanelColor(0, colors[clPopupBubbles]);
  SetPanelColor(1, colors[clHypercubeAxes]);
  SetPanelColor(2, colors[clHypercubeData]);
  SetPanelColor(3, colors[clHypercubeBackground]);

  // Without a stored report language the user language is taken. It must be set before
  // FillReportLanguages(), which selects the item by it.
  defaultReportLanguage_ = Pref(user, "DefaultReportLanguage", openingLanguage_);
  FillReportLanguages();
  // 0 is centimetres and 1 inches. A negative index leaves both radios unchecked, which Values()
  // passes on as -1.
  shownUnit_ = prefs::UnitIndex(Pref(user, "DefaultUnit", "Cm"));
  if (shownUnit_ >= 0) (shownUnit_ ? rbInch : rbCm)->setChecked(true);
  const prefs::TPaperChoice paper = prefs::ParsePaperSize(Pref(user, "DefaultPaperSize", ""));
  cbPaperSize->setCurrentIndex(prefs::FindPaper(paper.Name));
  // With no stored orientation neither radio is checked, and Values() gives orNone again.
  if (paper.Orientation != prefs::orNone)
    (paper.Orientation == prefs::orLandscape ? rbLandscape : rbPortrait)->setChecked(true);
  // The stored margins are taken to be in the stored unit, so they are shown without conversion.
  ShowMargins(prefs::ParseMargins(Pref(user, "DefaultMargins", "")));
  TStringList models;
  env_.GetModelNames(models, "", true, false);
  for (const std::string& m : models) cbModelName->addItem(QString::fromStdString(m));
  // A default model missing from the list falls back to the first entry.
  const int model = cbModelName->findText(QString::fromStdString(env_.DefaultModelName()));
  cbModelName->setCurrentIndex(model >= 0 ? model : 0);
}

// Sorts a copy, leaving the host's list in its own order. If the kept code is not among the
// languages the combo shows the first one, while defaultReportLanguage_ keeps its value.
void TDlgPreferencesForm::FillReportLanguages() {
  cbReportLanguage->clear();
  std::vector<std::string> sorted = reportLanguages_;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& code : sorted) cbReportLanguage->addItem(QString::fromStdString(code));
  const int index = cbReportLanguage->findText(QString::fromStdString(defaultReportLanguage_));
  cbReportLanguage->setCurrentIndex(index >= 0 ? index : 0);
}

// The value that counts is the one in panelColors_; the button's style only displays it and is
// never read back. Both must change together, so set panel colours through here.
void TDlgPreferencesForm::SetPanelColor(int index, TColor color) {
  panelColors_[index] = color;
  ColorPanels[index]->setStyleSheet(ColorStyle(color));
}

// The defaults come as three link colours followed by the four panels, the order Values() uses:
// panel 3, the background, is entry 6. Nothing is stored until the dialog is accepted.
void TDlgPreferencesForm::RestoreDefaultColors() {
  const auto defaults = prefs::TPreferences::DefaultColors();
  cbNormalLinkColor->SetSelectedColor(defaults[0]);
  cbRunningLinkColor->SetSelectedColor(defaults[1]);
  cbVisitedLinkColor->SetSelectedColor(defaults[2]);
  for (int i = 0; i < 4; ++i) SetPanelColor(i, defaults[3 + i]);
}

void TDlgPreferencesForm::UserLanguageChosen() {
  const int index = cbUserLanguage->currentData().toInt();
  // Read before the change, to restore the combo if the switch throws. An index outside Codes also
  // lands in the handler, since at() throws.
  const std::string previous = env_.GetUserLanguage();
  try {
    env_.SetUserLanguage(env_.LangManager.Codes.at(index));
  } catch (const std::exception& e) {
    cbUserLanguage->setCurrentIndex(env_.LangManager.IndexOf(previous));
    UnRaiseError(e);
    return;
  }
  TranslateForm(this);
  TranslateRadios();
  // The tab captions were set as plain strings when the pages were added, so they are renewed by
  // hand, in the order the constructor added them.
  pcPrefs->setTabText(0, QString::fromStdString(LangStr(Msg::PrefsSoftwarePage)));
  pcPrefs->setTabText(1, QString::fromStdString(LangStr(Msg::PrefsReportsPage)));
  pcPrefs->setTabText(2, QString::fromStdString(LangStr(Msg::PrefsNewReportsPage)));
  // A new user language also becomes the report language and replaces one picked earlier in the
  // dialog.
  defaultReportLanguage_ = env_.GetUserLanguage();
  FillReportLanguages();
}

void TDlgPreferencesForm::ShowMargins(const prefs::TMargins& margins) {
  for (int i = 0; i < 4; ++i) {
    // Blocks the valueChanged handler, which would write the editor's two-decimal figure into
    // margins_. A margin of 0.3937 shows as 0.39, yet the field keeps 0.3937.
    const QSignalBlocker quiet(Margins[i]);
    Margins[i]->setValue(double(margins[i]));
  }
  margins_ = margins;
}

void TDlgPreferencesForm::UnitChosen(bool inch) {
  // A click on the radio already checked emits clicked again; without this test the margins would
  // be converted a second time.
  if (shownUnit_ == int(inch)) return;
  // Converts the kept values, not the displayed ones, so switching back and forth does not pile up
  // the rounding to two decimals.
  ShowMargins(prefs::ConvertMargins(margins_, inch));
  shownUnit_ = int(inch);
}

prefs::TPreferences TDlgPreferencesForm::Values() const {
  prefs::TPreferences p;
  // Taken from the environment rather than the combo, because UserLanguageChosen() has already
  // applied it.
  p.UserLanguage = env_.GetUserLanguage();
  p.DisplayErrorIDs = chDisplayErrorIDs->isChecked();
  p.WorkingLog = chWantLog->isChecked();
  p.DisplayDemoFavorites = chDisplayDemoFavorites->isChecked();
  p.Training = chProposeTraining->isChecked();
  p.Banner = chWantBannerForm->isChecked();
  p.Welcome = chWantWelcomePage->isChecked();
  p.Hints = chWantHints->isChecked();
  p.ProgressMessages = chWantProgressMessages->isChecked();
  p.SqlInWizard = chWantSqlTab->isChecked();
  p.JoinInWizard = chWantJoinButton->isChecked();
  for (int i = 0; i < 3; ++i)
    if (rbFeedMode[i]->isChecked()) p.RepositoryFeedMode = i;
  p.WeekStartsOnMonday = rbMonday->isChecked();
  p.Background = chDisplayBackground->isChecked();
  p.Hyperlinks = chDisplayHyperlinks->isChecked();
  // Same order as prefs::TPreferences::DefaultColors(): normal, running and visited links, then
  // the four panels.
  p.Colors = {cbNormalLinkColor->GetSelectedColor(),
              cbRunningLinkColor->GetSelectedColor(),
              cbVisitedLinkColor->GetSelectedColor(),
              panelColors_[0],
              panelColors_[1],
              panelColors_[2],
              panelColors_[3]};
  p.DefaultReportLanguage = defaultReportLanguage_;
  p.Unit = rbInch->isChecked() ? 1 : rbCm->isChecked() ? 0 : -1;
  p.DefaultModel = cbModelName->currentText().toStdString();
  // With no paper selected the name is saved empty.
  p.Paper.Name = cbPaperSize->currentIndex() >= 0 ? cbPaperSize->currentText().toStdString() : "";
  p.Paper.Orientation = rbLandscape->isChecked()  ? prefs::orLandscape
                        : rbPortrait->isChecked() ? prefs::orPortrait
                                                  : prefs::orNone;
  p.Margins = margins_;
  return p;
}

// Compares the check box with the real state of the log and acts only when they differ. Returns
// false just when the user declines the activation; the box is then cleared, so the next OK finds
// nothing to ask.
bool TDlgPreferencesForm::WorkingLogAgreed() {
  if (chWantLog->isChecked() && !LogActive()) {
    if (!MsgConfirmation(Msg::PrefsLogActivate)) {
      chWantLog->setChecked(false);
      return false;
    }
    OpenWorkingLog();
    if (!CurrentRun().qyMuteMode) LogInfo("Log activation");
    MsgMultiReset();
    MsgMultiAdd(LangStr(Msg::WorkingLogActive));
    MsgMultiAdd(LangStr(Msg::PrefsLogWhere));
    MsgMultiInfo();
  } else if (!chWantLog->isChecked() && LogActive()) {
    // A copy, because the process setting is cleared below while the name is still needed for the
    // question and the removal.
    const std::string file = Process().qyWorkingLogFileName;
    if (MsgConfirmation(Msg::PrefsLogDeactivated, "//" + file)) {
      std::error_code ec;
      // The error_code form does not throw when the file cannot be deleted. That matters because
      // done() calls this method outside its try block.
      std::filesystem::remove(file, ec);
    } else {
      // When the file is kept, the closing entry has to be written before the file name is
      // cleared.
      LogInfo("Log deactivation");
    }
    ProcessSetup().qyWorkingLogFileName.clear();
  }
  return true;
}

// OK, Cancel and Escape all arrive here through accept() or reject(). Returning without calling
// QDialog::done() keeps the dialog open, as happens when the log is declined or storing fails.
void TDlgPreferencesForm::done(int result) {
  if (result != QDialog::Accepted) return QDialog::done(result);
  if (!WorkingLogAgreed()) return;
  const prefs::TPreferences p = Values();
  // A host program hides the groups, or removes the Reports page's tab (the
  // tab widget itself hides every page but the current one).
  const prefs::TVisibleParts visible{!gbTraining->isHidden(), !gbDesignWizard->isHidden(),
                                     pcPrefs->isTabVisible(pcPrefs->indexOf(tabReports))};
  try {
    ProcessSetup().qyDisplayErrorIDs = p.DisplayErrorIDs;
    // A hidden training group was not offered to the user, so its entries in MainParams stay
    // untouched.
    if (visible.Training) {
      SetListValue(env_.MainParams, "DisplayDemoFavorites", QyBoolToStr(p.DisplayDemoFavorites));
      SetListValue(env_.MainParams, "Training", QyBoolToStr(p.Training));
    }
    // The reload follows the write, so that env_ takes up the stored values. An exception in any
    // of these steps skips the rest, the Applied callback included.
    prefs::WritePreferences(prefs::PreferenceWrites(p, visible), programKey_);
    env_.SaveLastUserPrefs();
    env_.LoadUserPrefs(programKey_);
    env_.SetRepositoryFeedMode(TRepositoryFeedMode(p.RepositoryFeedMode));
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return;
  }
  // Tells the host whether the language differs from the opening one: switching away and back
  // again counts as no change. The call comes before the dialog closes.
  if (services_.Applied) services_.Applied(p.UserLanguage != openingLanguage_);
  QDialog::done(result);
}

}  // namespace qy
