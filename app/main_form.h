// The designer program's main window: an MDI frame whose children are the
// document windows, with the menu bar, a toolbar panel, the favourites panel
// and a two-panel status bar. Its creation runs twelve steps in a fixed
// order; the start timer, once the window is painted, waits for the banner,
// builds the menus and runs the command line. Rules: app/main_rules.h.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_rules.h"
#include "app/product_rules.h"
#include "viewer/gui/model_gallery_form.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTreeWidget;
class QToolButton;

namespace qy {

class TFavorite;
class TFavoritesTree;

class TDesignReport;
class TDocument;
class TDlgConfigForm;
class TRepository;
class TDlgPreferencesForm;
class TEnvironment;
class TMainMenus;
class TTrainingConnection;

// What the main window reaches outside itself; each may be missing.
struct TMainFormServices {
  // Whether the system has a default printer (CUPS).
  std::function<bool()> DefaultPrinterExists;
  // Opens the repository (the dictionaries).
  std::function<void()> OpenRepository;
  // Saves the modified dictionaries, asking; throws on Cancel.
  std::function<void()> SaveRepository;
  // Opens a report in a document window: the file, the report parameters
  // (name=value) and the output format ("" for the preview).
  std::function<void(const std::string& file, const mainwin::Lines& params,
                     const std::string& format)>
      OpenReport;
  // A favourite's report with its folder's main connection ("connector:
  // database", replacing the report's own database) and the other ones
  // (";"-separated); OpenReport serves when this is not set.
  std::function<void(const std::string& file, const std::string& mainConnection,
                     const std::string& otherConnections)>
      OpenFavoriteReport;
  // The banner window; it reports done through BannerDone().
  std::function<QWidget*()> CreateBanner;
  // The model gallery on a model name: the model chosen, none on Cancel.
  std::function<std::optional<std::string>(const std::string& modelName)> ChooseModel =
      [](const std::string& name) { return ShowModelGallery(name, 255, false); };
  // The report languages of the dictionary (none while it is closed).
  std::function<std::vector<std::string>()> ReportLanguages;
  // The new-model dialog: the file of the model it made, none on Cancel.
  std::function<std::optional<std::string>()> CreateModel;
  // A new report through the report wizard, in a favourites folder ("" for
  // the default one).
  std::function<void(const std::string& folder)> NewReport;
  // Without NewReport, File New runs its steps here: the report wizard on a
  // report (`isNew` for a new one) from a start page (a TWizardPage), true
  // on OK; the new report shown in a document window; the repository the
  // new reports read their databases from.
  std::function<bool(TDesignReport& report, int startPage, bool isNew)> RunWizard;
  // ShowNewReport is true when the window shows.
  std::function<bool(std::unique_ptr<TDesignReport> report)> ShowNewReport;
  TRepository* Repository = nullptr;
  // The protection dialog on a report's document; true on OK (the document
  // then protected).
  std::function<bool(TDocument& document)> ProtectReport;
  // Data Save view: the save-view dialog on a report's query.
  std::function<void(TDesignReport& report)> SaveView;
  // Data Save to the data warehouse: the dialog naming the table and its
  // description (both proposed); false on Cancel.
  std::function<bool(std::string& table, std::string& description)> NameWarehouseTable;
  // The dictionary editor on the global dictionary ("") or on a
  // connection's ("connector:database").
  std::function<void(const std::string& connection)> EditDictionary;
  // The data warehouse administration, with the repository re-opened
  // around it; `favoritesChanged` when it made a favourites folder.
  std::function<void(const std::function<void()>& favoritesChanged)> AdministerDataWarehouse;
  // The program the window is: its title, module type, menus and views.
  TProduct Product = TProduct::Designer;
  // The retouching program's installation steps at start: whether it runs
  // from the network on a machine without the suite's machine key (asked
  // once at creation), the workstation installation dialog, and the site
  // finalisation a deployed site asks for ("AutoInstall=1").
  std::function<bool()> NotInstalledHere;
  std::function<void()> LocalInstallation;
  std::function<void()> RunAutoInstall;
};

// The settings dialogs as each program shows them: the retouching program's
// preferences without repository feed, training, design wizard, new-report
// page and hypercube colours; the browsing program's configuration with
// only its directories and access-rights pages.
void TrimPreferencesForm(TDlgPreferencesForm& form, TProduct product);
void TrimConfigForm(TDlgConfigForm& form, TProduct product);

class TMainForm : public QMainWindow {
 public:
  // `arguments`: the command line's arguments (without the program).
  TMainForm(TEnvironment& env, std::vector<std::string> arguments, TMainFormServices services,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // ----- Operations other windows call
  void EnsureDefaultSettings();
  void SetDefaultSetting(const std::string& name, const std::string& value);
  // The program's temporary folder, made on first call.
  const std::string& EnsureTempDir();
  void ShowBanner();
  void ReadCommandLineMode();
  void ResetToNoDocument();
  void ShowWelcomePage();
  void CloseWelcomePage();
  void ApplyUserLanguage();
  void UpdateMenus(bool enabled);
  // Docks a view's toolbar in the toolbar panel (none: hides the panel) and
  // shows the report and its databases in the status bar.
  void ShowToolBar(QWidget* toolbar, const std::string& report,
                   const std::vector<std::string>& databases = {});
  void UpdateMenuVisibility();
  void BuildReopenMenu();
  // A report was closed: it becomes the newest recent report (unless it
  // lies in the cache folder).
  void AddRecentFile(const std::string& path);
  // A report opened: it leaves the recent list while open.
  void RemoveRecentFile(const std::string& path);
  // File Open (`sample`: File Open Sample, in the demo favourites).
  void File_OpenClick(bool sample);
  // The models (report files of the models folders): edit one from the
  // gallery, make a new one, delete the open one. Edit and New want no
  // report open (12141).
  void Tools_Models_EditClick();
  // The dictionary editor, refused while a report is open (12141).
  void EditDictionary(const std::string& connection);
  void Tools_Models_NewClick();
  // Refused while reports are open; the favourites read again afterwards.
  void Tools_DataWarehouseAdministrationClick();
  void Tools_Models_DeleteClick();
  // A new report (the wizard), in a favourites folder or "" (the opening of
  // a file name without a name part comes here too).
  void NewReport(const std::string& folder);
  // While the training program is linked, new reports go to the Live
  // favourites' "Training" folder: `folder` becomes it (told with 12128
  // when it was another) and its node is selected.
  void SelectTrainingFavorite(std::string& folder);
  // The folder of new reports without one: the first folder under the
  // Live root (internal error 2 without one).
  std::string DefaultFavoriteDir() const;
  // The preferences dialog (preferences_form.h); after OK the defaults, the
  // Hints item and the language follow.
  void Tools_PreferencesClick();
  // Favourites' properties, a new folder, a connection redirected; the
  // configuration dialog; the user site (0) or web site (1) builder.
  void InstallFavoriteCommands();
  bool ShowFavoriteProperties(TFavorite& favorite);
  void FavoritePropertiesClick();
  void FavoriteNewFolderClick();
  void FavoriteRedirectClick();
  void Tools_ConfigurationClick();
  // The configuration dialog opened on one of its pages (6: the link files).
  void ShowConfiguration(int page);
  void Tools_BuildSiteClick(int kind);
  // Started with arguments: no banner, welcome page or favourites at the
  // start.
  bool CommandLineMode() const { return !arguments_.empty(); }
  // A command-line run: a "Format" (batch) or "Display" run, which has no
  // Open and Reopen commands and ends with its report. A report given alone
  // (a double click on its file) opens in an ordinary session instead.
  bool CommandLineRun() const;
  // The favourites panel shown with the favourites read again, that folder
  // (relative to the favourites folder; "": the default favourite folder)
  // selected; hidden.
  void ShowFavorites(const std::string& folder);
  void HideFavorites();
  // The program's exit status: 1 once a batch run failed.
  int ExitCode = 0;
  // The banner says it is done (animation looped, or its 3 seconds ran out).
  void BannerDone() { bannerDone_ = true; }
  // The active view, by kind (2: the preview), takes the wheel.
  void SetActiveView(int kind, QWidget* view);
  QMdiArea* MdiArea() const { return mdiArea_; }
  void SetStatusText(const std::string& text);
  // The menu bar's table and commands (main_menus.h).
  TMainMenus* Menus = nullptr;
  // The training program link (a child of the window).
  TTrainingConnection* Training = nullptr;
  bool StartTimerRan() const { return startTimerRan_; }
  TEnvironment& Env() const { return env_; }
  TProduct Product() const { return services_.Product; }
  const TMainFormServices& Services() const { return services_; }
  // The workstation installation dialog; refused (12141) while a report is
  // open.
  void Tools_Config_LocalInstallationClick();

  // ----- State, as the window names it
  std::string FBaseTitle;
  mainwin::Lines FRecentFiles;
  mainwin::Lines FIconFiles;
  std::string FCacheFolder;
  std::string FTempDir;
  bool FBatch = false;
  bool FClosing = false;
  bool FClosingChildren = false;
  bool FStarted = false;
  // Set at creation: started from the network where the suite is not
  // installed (the retouching program only).
  bool FNotInstalledHere = false;
  // The start timer closes the window once it has run.
  bool FCloseAfterStart = false;
  int FActiveViewKind = 0;
  // The creation steps in the order they ran (1 … 12).
  std::vector<int> CreationSteps;

  // ----- Controls
  QWidget* pnToolBarContainer;
  QWidget* pnToolBarParent;
  QWidget* pnFavorites;
  QLabel* pnFavoritesTitle;
  QToolButton* btHideFavorites;
  QTreeWidget* tvFavorites;
  // The favourites shown in tvFavorites.
  std::unique_ptr<TFavoritesTree> Favorites;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  QMenu *File, *Display, *Tools, *WindowMenu, *Help;
  QMenu* File_Reopen;
  QAction *File_Open, *File_Exit, *Display_WelcomePage, *Display_Hints, *Tools_Favorites,
      *Window_Cascade, *Window_Tile, *Help_About;
  QTimer tmStart;
  QTimer tmHint;
  QWidget* Banner() const { return banner_; }
  // The context for a connection whose slot calls into this window: it goes
  // as soon as this window's destruction begins, before the document windows
  // (children of the window) go with it.
  QObject* AliveContext() const { return aliveContext_.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void FormCreate();
  void BuildMenus();
  void tmStartTimer();
  bool FormCloseQuery();
  void FormClose();
  void ForwardWheel(bool down);
  void CheckDefaultPrinter(bool found);
  void ProposeTraining(std::string& folder);

  TEnvironment& env_;
  std::vector<std::string> arguments_;
  TMainFormServices services_;
  QMdiArea* mdiArea_;
  QWidget* banner_ = nullptr;
  bool bannerDone_ = false;
  bool startTimerRan_ = false;
  QWidget* activeView_ = nullptr;
  class TWelcomeCommands;
  std::unique_ptr<TWelcomeCommands> welcomeCommands_;
  std::unique_ptr<QObject> aliveContext_ = std::make_unique<QObject>();
};

}  // namespace qy
