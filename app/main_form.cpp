/*
 * Runs the program's main window from construction to closing. The constructor builds the widgets
 * and menus and prepares the session; the first show then starts a one-shot timer, whose handler
 * waits for the banner, settles the rights and opens the report given as argument. Commands do
 * their outside work through optional callbacks in services_, which are tested before use.
 * FStarted, FClosingChildren and FClosing tell the shared methods which phase the window is in, so
 * the same reset can show the favourites, end a batch run or do nothing. Closing first asks the
 * document windows, then saves the preferences and removes the temporary folder.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <filesystem>

#include "app/favorites_tree.h"
#include "app/live_viewer_form.h"
#include "app/main_menus.h"
#include "app/small_dialogs.h"
#include "app/training_connection.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/gui/translate.h"
#include "lib/gui/welcome_window.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/system/facts.h"
#include "lib/worklog.h"
#include "platform/paths.h"
#include "report/run/quillory.h"
#include "viewer/gui/preview_form.h"

namespace qy {

using namespace mainwin;

namespace {

// The user's mark that the missing printer was said (removed once a printer
// is found again).
const char* const kNoPrinterWarned = "NoPrinterWarned";

}  // namespace

// What the welcome page's command links do in this window: the user
// language, the start-up preference, the help pages.
class TMainForm::TWelcomeCommands : public TWelcomeHost {
 public:
  explicit TWelcomeCommands(TMainForm& main) : main_(main) {}
  std::string HelpPagesFolder() const override { return main_.env_.Help.HelpFile; }
  void SetUserLanguage(const std::string& code) override {
    main_.env_.SetUserLanguage(code);
    main_.ApplyUserLanguage();
    UI().ProcessPendingMessages();
  }
  void HideWelcomePage() override {
    TStringList& prefs = main_.env_.UserPrefs;
    // Old entries go before the new one is added, so the list keeps a single "Welcome=" line for
    // the next reader, such as the start timer's handler.
    std::erase_if(prefs, [](const std::string& line) { return line.starts_with("Welcome="); });
    prefs.push_back("Welcome=0");
    {
      // The inner block ends the closer's life before the message box below opens and waits for
      // the user.
      TConfigCloser closer;
      OpenConfig(crUser, ModuleName(), false);
      WriteBooleanConfig("Welcome", false);
    }
    MsgInformation(Msg::PrefsTakeEffectNextStart);
    main_.UpdateMenus(true);
  }
  void ShowHelpTopic(const std::string& helpFile, const std::string& page) override {
    THelp& help = main_.env_.Help;
    help.ShowHelpTopic(helpFile.empty() ? "" : main_.env_.LangFileName(helpFile), page);
  }
  // setChecked does not emit triggered, so unticking the item here does not run the menu command
  // that closes the page again.
  void WelcomeClosed() override { main_.Display_WelcomePage->setChecked(false); }

 private:
  TMainForm& main_;
};

// The order matters: the favourites tree needs its widget, BuildMenus creates the actions, and
// FormCreate, which hides, disables and titles them, comes last. The start timer is only prepared
// here; showEvent starts it.
TMainForm::TMainForm(TEnvironment& env, std::vector<std::string> arguments,
                     TMainFormServices services, QWidget* parent)
    : QMainWindow(parent),
      env_(env),
      arguments_(std::move(arguments)),
      services_(std::move(services)) {
  setObjectName("MainForm");
  SetTextNumber(this, Msg::MainFormCaption);
  // The design size is a floor: on a larger screen the window takes most of
  // it, so that a page and the panels beside it fit, inside the screen.
  resize(911, 565);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    // 17/20 is 85 percent: a free area of 1920 x 1040 gives 1632 x 884, while 1024 x 600 would
    // give 870 x 510 and so keeps the floor of 911 x 565.
    resize(std::max(911, free.width() * 17 / 20), std::max(565, free.height() * 17 / 20));
    // rect() is relative to the window itself, so its centre is half the size; subtracting it from
    // the screen's centre gives the top left corner of a centred window.
    move(free.center() - rect().center());
  }
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pnToolBarContainer = new QWidget(central);
  pnToolBarContainer->setObjectName("pnToolBarContainer");
  pnToolBarContainer->setFixedHeight(41);
  pnToolBarParent = new QWidget(pnToolBarContainer);
  pnToolBarParent->setObjectName("pnToolBarParent");
  (new QVBoxLayout(pnToolBarContainer))->addWidget(pnToolBarParent);
  pnToolBarContainer->layout()->setContentsMargins(0, 0, 0, 0);
  new QVBoxLayout(pnToolBarParent);
  pnToolBarParent->layout()->setContentsMargins(0, 0, 0, 0);
  pnToolBarContainer->hide();
  column->addWidget(pnToolBarContainer);

  auto* row = new QHBoxLayout();
  column->addLayout(row, 1);
  pnFavorites = new QWidget(central);
  pnFavorites->setObjectName("pnFavorites");
  pnFavorites->setFixedWidth(300);
  auto* favorites = new QVBoxLayout(pnFavorites);
  favorites->setContentsMargins(0, 0, 0, 0);
  auto* titleRow = new QHBoxLayout();
  pnFavoritesTitle = new QLabel(pnFavorites);
  pnFavoritesTitle->setObjectName("pnFavoritesTitle");
  pnFavoritesTitle->setFixedHeight(24);
  pnFavoritesTitle->setStyleSheet("font-weight: bold; padding: 5px");
  SetTextNumber(pnFavoritesTitle, Msg::FavoritesTitle);
  btHideFavorites = new QToolButton(pnFavorites);
  btHideFavorites->setObjectName("btHideFavorites");
  btHideFavorites->setText("x");
  btHideFavorites->setFixedSize(19, 18);
  btHideFavorites->setAutoRaise(true);
  titleRow->addWidget(pnFavoritesTitle, 1);
  titleRow->addWidget(btHideFavorites);
  favorites->addLayout(titleRow);
  tvFavorites = new QTreeWidget(pnFavorites);
  tvFavorites->setObjectName("tvFavorites");
  tvFavorites->setHeaderHidden(true);
  tvFavorites->setIndentation(25);
  favorites->addWidget(tvFavorites, 1);
  Favorites = std::make_unique<TFavoritesTree>(*tvFavorites, env_.LocalFavoritePath(),
                                               env_.SharedFavoritePath, env_.GetUserLanguage());
  Favorites->OpenReport = [this](const std::string& file,
                                 const std::vector<std::string>& connections) {
    std::string others;
    // The first connection travels alone and the rest are joined: A, B, C become "A" and "B;C".
    // With a single connection the second text stays empty.
    for (std::size_t i = 1; i < connections.size(); ++i)
      others += (i > 1 ? ";" : "") + connections[i];
    // Without the favourites callback the report still opens through the general one, but the
    // connections are not passed on.
    if (services_.OpenFavoriteReport)
      services_.OpenFavoriteReport(file, connections.empty() ? "" : connections.front(), others);
    else if (services_.OpenReport) services_.OpenReport(file, {}, "");
  };
  Favorites->NewReport = [this](const std::string& folder) { NewReport(folder); };
  // mdiArea_ is created further down. The lambda reads the member when it is called, so nothing
  // may ask this question before the area exists.
  Favorites->ReportsOpen = [this] { return !mdiArea_->subWindowList().isEmpty(); };
  InstallFavoriteCommands();
  pnFavorites->hide();
  connect(btHideFavorites, &QToolButton::clicked, this, [this] { HideFavorites(); });
  row->addWidget(pnFavorites);
  mdiArea_ = new QMdiArea(central);
  mdiArea_->setObjectName("MdiArea");
  row->addWidget(mdiArea_, 1);
  setCentralWidget(central);

  StatusPanel0 = new QLabel(this);
  StatusPanel1 = new QLabel(this);
  StatusPanel0->setFixedWidth(600);
  StatusPanel1->setFixedWidth(100);
  statusBar()->setFixedHeight(25);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1);

  tmStart.setInterval(100);
  tmStart.setSingleShot(true);
  connect(&tmStart, &QTimer::timeout, this, [this] { tmStartTimer(); });
  tmHint.setInterval(500);

  BuildMenus();
  FormCreate();
}

// The menus go first: closing the children on the way out must not update
// them.
TMainForm::~TMainForm() {
  // No slot bound to this window's life runs from here on.
  aliveContext_.reset();
  // The page's window calls back into this one as it goes.
  if (TDlgWebBrowserForm* page = OpenWebBrowser(); page && welcomeCommands_) CloseWebBrowser();
  delete Menus;
  // The null pointer is what makes UpdateMenus, UpdateMenuVisibility and ShowToolBar return at
  // once when a call still reaches them.
  Menus = nullptr;
}

// Creates the entries this class handles through its own members, then leaves the rest to
// TMainMenus. The local helpers set the object name along with the caption.
void TMainForm::BuildMenus() {
  auto item = [this](QMenu* menu, QAction** action, const char* name, int text,
                     const char* caption) {
    *action = menu->addAction(caption);
    (*action)->setObjectName(name);
    // Zero stands for no message number: the item then keeps the caption given here.
    if (text) SetTextNumber(*action, text);
  };
  auto top = [this](const char* name, const char* caption) {
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(name);
    return menu;
  };
  File = top("File", "&Fichier");
  item(File, &File_Open, "File_Open", 0, "&Ouvrir...");
  File_Reopen = File->addMenu("&Rouvrir");
  File_Reopen->setObjectName("File_Reopen");
  File->addSeparator();
  item(File, &File_Exit, "File_Exit", 0, "&Quitter");
  Display = top("Display", "&Affichage");
  item(Display, &Display_WelcomePage, "Display_WelcomePage", 0, "Page d'&accueil");
  Display_WelcomePage->setCheckable(true);
  item(Display, &Display_Hints, "Display_Hints", 0, "&Bulles d'aide");
  Display_Hints->setCheckable(true);
  Tools = top("Tools", "&Outils");
  item(Tools, &Tools_Favorites, "Tools_Favorites", Msg::FavoritesTitle, "&Favoris");
  WindowMenu = top("Window", "Fe&nêtre");
  Help = top("Help", "&?");
  item(Help, &Help_About, "Help_About", 0, "A &propos de...");

  connect(File_Open, &QAction::triggered, this, [this] { File_OpenClick(false); });
  // Exit goes through close() and so through closeEvent, with the same questions and saving as the
  // window's close button.
  connect(File_Exit, &QAction::triggered, this, &QWidget::close);
  connect(Display_WelcomePage, &QAction::triggered, this, [this] {
    // Qt flips a checkable action before it emits triggered, so a ticked item here means that the
    // user has just asked for the page.
    if (Display_WelcomePage->isChecked()) ShowWelcomePage();
    else CloseWelcomePage();
  });
  connect(Tools_Favorites, &QAction::triggered, this, [this] {
    if (pnFavorites->isVisible()) HideFavorites();
    else ShowFavorites("");
  });
  // The table's other menus and items, and their commands.
  Menus = new TMainMenus(*this, env_);
  // These two actions are looked up by name in the table, so they can be fetched only after
  // TMainMenus has been constructed.
  Window_Cascade = Menus->Action("Window_Arrange_Cascade");
  Window_Tile = Menus->Action("Window_Arrange_Horz");
}

// Prepares the session in numbered steps. Each number is appended to CreationSteps before its
// step's work, so the list also shows where a creation that threw had got to.
void TMainForm::FormCreate() {
  // 1. The title the program gave, the icon files.
  CreationSteps.push_back(1);
  // Set first because the printer warning, the plain banner and the window title further down all
  // use it.
  FBaseTitle = QApplication::applicationName().toStdString();
  env_.SetModuleType(ProductSettings(Product()).moduleType);
  Help_About->setProperty("imageIndex", AboutImageIndex(Product()));
  FIconFiles.clear();
  // 2. A missing default printer is not fatal here: the preview works
  // without one; printing says so when asked.
  CreationSteps.push_back(2);
  // Without the callback the check is skipped altogether; a missing callback does not count as a
  // missing printer.
  if (services_.DefaultPrinterExists) CheckDefaultPrinter(services_.DefaultPrinterExists());
  // 3. Menus hidden and disabled until the start timer.
  CreationSteps.push_back(3);
  for (QMenu* menu : {File, Display, Tools, WindowMenu, Help})
    menu->menuAction()->setVisible(false);
  UpdateMenus(false);
  // 4. The recent list, the texts, Alt+F4.
  CreationSteps.push_back(4);
  FRecentFiles.clear();
  TranslateForm(this);
  File_Exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  // 5. The user's preferences of this program.
  CreationSteps.push_back(5);
  // Must come before the banner switch, the default settings and the recent list, which all work
  // on env_.UserPrefs.
  env_.LoadUserPrefs(ModuleName());
  // 6. The banner, for a start without arguments.
  CreationSteps.push_back(6);
  if (SwitchOn(env_.UserPrefs, "Banner") && arguments_.empty()) ShowBanner();
  // 7. The repository.
  CreationSteps.push_back(7);
  if (services_.OpenRepository) services_.OpenRepository();
  // 8. Defaults of new reports; where the program runs from.
  CreationSteps.push_back(8);
  EnsureDefaultSettings();
  // A missing callback gives false, and the start then goes on as for an installed program.
  FNotInstalledHere = services_.NotInstalledHere && services_.NotInstalledHere();
  // 9. The training favourites folder belongs to the training link, which
  // this program does not have yet.
  CreationSteps.push_back(9);
  // 10. The title: base + " 4", then an add-in's title.
  CreationSteps.push_back(10);
  std::string title = FBaseTitle + " 4";
  const std::string addinTitle = env_.MainLibraries.GetAppTitle();
  if (!addinTitle.empty()) title += " " + addinTitle;
  QApplication::setApplicationDisplayName(QString::fromStdString(title));
  setWindowTitle(QString::fromStdString(title));
  // 11. The cache folder.
  CreationSteps.push_back(11);
  try {
    FCacheFolder = GetShellFolderDir("Cache");
  } catch (const std::exception&) {
    // No cache folder is not an error: AddRecentFile passes the empty text on as it is.
    FCacheFolder.clear();
  }
  // 12. The recent reports, then the Reopen menu.
  CreationSteps.push_back(12);
  // The list is filled before the menu is built, since BuildReopenMenu makes its entries from
  // FRecentFiles.
  FRecentFiles = ReadRecentFiles(env_.UserPrefs);
  BuildReopenMenu();
  // The training program's favourites folder, and its link (the retouching
  // program only listens, to close its welcome page).
  const TProductSettings& product = ProductSettings(Product());
  if (product.trainingLink) {
    try {
      // A failure here is only logged, so the connection object below is still made and the window
      // still opens.
      training::EnsureTrainingFolder(env_.LocalFavoritePath());
    } catch (const std::exception& e) {
      LogError(e.what());
    }
  }
  Training = new TTrainingConnection(*this, env_, product.windowClass, product.trainingLink);
  Training->OpenReport = [this](const std::string& path) {
    if (services_.OpenReport) services_.OpenReport(path, {}, "");
  };
}

// Every start logs a missing printer; the user is told once (the mark in
// the user's settings), never by a batch or mute run, and again only after a
// printer was found in between.
void TMainForm::CheckDefaultPrinter(bool found) {
  const TConfig* store = Process().MainConfig.get();
  const TConfigKey user{crUser, ""};
  try {
    if (found) {
      if (store && store->ValueExistsAt(user, kNoPrinterWarned))
        store->DeleteValueAt(user, kNoPrinterWarned);
      return;
    }
    const std::string text = MakeMsg(Msg::NoPrinterInstalled, "", ".", false);
    LogError(text);
    // The rights are worked out from the arguments here because this runs during construction,
    // before ReadCommandLineMode has put the command line's rights into env_.UserRights.
    const bool batch = CommandLineRights(!arguments_.empty(), env_.MainParams, 31) == 0;
    if (batch || CurrentRun().qyMuteMode) return;
    // Without a settings store there is no mark to read or write, so an interactive start without
    // a printer shows the box each time.
    if (store) {
      if (store->ReadValue(user, kNoPrinterWarned, false) == "1") return;
      store->WriteValue(user, kNoPrinterWarned, "1");
    }
    UI().MessageBox(text, FBaseTitle, MB_OK | MB_ICONWARNING);
  } catch (const std::exception& e) {
    LogError(e.what());  // a store that cannot be written: said at each start
  }
}

void TMainForm::SetDefaultSetting(const std::string& name, const std::string& value) {
  // The namespace is needed: inside the class the member of the same name hides the free function.
  mainwin::SetDefaultSetting(env_.UserPrefs, name, value);
}

void TMainForm::EnsureDefaultSettings() { mainwin::EnsureDefaultSettings(env_.UserPrefs); }

// Makes the folder on the first request and returns the same one afterwards. The result refers to
// the member, which FormClose empties once it has deleted the folder, so a caller that needs the
// path longer must copy it.
const std::string& TMainForm::EnsureTempDir() {
  if (FTempDir.empty()) FTempDir = MakeTempDir();
  return FTempDir;
}

void TMainForm::ShowBanner() {
  if (!arguments_.empty()) return;
  // Cleared before a banner exists, because tmStartTimer waits on this flag. The two banners made
  // in this method report their end through BannerDone, one by its callback and the other by a
  // timer.
  bannerDone_ = false;
  if (services_.CreateBanner) banner_ = services_.CreateBanner();
  if (!banner_ && Product() == TProduct::Designer) {
    auto* banner = new TDlgBannerForm(env_);
    banner->OnDone = [this] { BannerDone(); };
    banner_ = banner;
  }
  if (!banner_) {
    // A plain banner: the program's name for three seconds.
    auto* label = new QLabel(QString::fromStdString(FBaseTitle), nullptr,
                             Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("font-size: 28pt; background: white; border: 1px solid gray");
    label->resize(400, 200);
    QTimer::singleShot(3000, this, [this] { BannerDone(); });
    banner_ = label;
  }
  banner_->show();
  UI().ProcessPendingMessages();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window can be shown more than once; a show that comes while the timer is pending or after
  // the start is over must not start the session again.
  if (FStarted || tmStart.isActive()) return;
  QApplication::restoreOverrideCursor();
  tmStart.start();
}

// The second half of the start, run once the window is on screen. It needs an event loop, as the
// wait for the banner depends on events being processed.
void TMainForm::tmStartTimer() {
  tmStart.stop();
  startTimerRan_ = true;
  while (banner_ && !bannerDone_) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  delete banner_;
  // FormCloseQuery refuses while banner_ is set, so the pointer must be null before any close()
  // further down can succeed.
  banner_ = nullptr;
  // Comes before the menus and the tests below, which depend on the rights the command line
  // leaves. Rights of 0 skip the whole interactive part: favourites, welcome page and
  // installation.
  ReadCommandLineMode();
  UpdateMenuVisibility();
  Display_Hints->setChecked(env_.Hints);
  if (env_.UserRights != 0) {
    ResetToNoDocument();
    UI().ProcessPendingMessages();
    if (SwitchOn(env_.UserPrefs, "Welcome") && mdiArea_->subWindowList().isEmpty())
      ShowWelcomePage();
    // Not installed here: the workstation installation, then the end.
    if (FNotInstalledHere) {
      Tools_Config_LocalInstallationClick();
      FCloseAfterStart = true;
    }
    if (!FCloseAfterStart && services_.RunAutoInstall &&
        ValueOf(env_.MainParams, "AutoInstall") == "1")
      services_.RunAutoInstall();
  }
  // Set before the report is opened. With arguments, the earlier ResetToNoDocument did not show
  // the favourites; from here on the same call does, for instance when the report below fails to
  // open.
  FStarted = true;
  if (!arguments_.empty()) {
    // "Switch=DATABASE=CONNECTOR:DATABASE" routes a database for the run.
    if (const std::string change = ValueOf(env_.MainParams, "Switch"); !change.empty())
      env_.DataRouter.Switches.push_back(change);
    const std::string format = ValueOf(env_.MainParams, "Format");
    // Rights of 0 mark a batch run: the report is opened with its format, and the window closes at
    // the end of this method.
    FBatch = env_.UserRights == 0;
    FCloseAfterStart = FBatch;
    if (services_.OpenReport)
      services_.OpenReport(arguments_.front(), CommandLineReportParams(env_.MainParams), format);
    // A report that did not open leaves the session without a document.
    if (!FCloseAfterStart && mdiArea_->subWindowList().isEmpty()) ResetToNoDocument();
  }
  if (FCloseAfterStart) close();
}

void TMainForm::Tools_Config_LocalInstallationClick() {
  CloseWelcomePage();
  try {
    if (!mdiArea_->subWindowList().isEmpty()) RaiseError(Msg::CloseReportsFirst);
    // With a report open, the error raised above skips this call and ends in the handler below, so
    // it does not leave the command. The model, dictionary and warehouse commands follow the same
    // pattern.
    if (services_.LocalInstallation) services_.LocalInstallation();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TMainForm::ReadCommandLineMode() {
  if (arguments_.empty()) return;
  // The session's present rights go in and the result replaces them. Without arguments the method
  // has already returned and they stay as they were.
  env_.UserRights = CommandLineRights(true, env_.MainParams, env_.UserRights);
}

void TMainForm::UpdateMenuVisibility() {
  if (Menus) Menus->UpdateMenuVisibility();
}

void TMainForm::ShowToolBar(QWidget* toolbar, const std::string& report,
                            const std::vector<std::string>& databases) {
  if (Menus) Menus->ShowToolBar(toolbar, report, databases);
}

void TMainForm::UpdateMenus(bool enabled) {
  if (!Menus) return;
  Menus->UpdateMenus(enabled);
  // Can only switch the entry off: it stays enabled when the table has just left it enabled, the
  // caller wants the menus enabled and there is a recent file to offer.
  File_Reopen->menuAction()->setEnabled(File_Reopen->menuAction()->isEnabled() && enabled &&
                                        !FRecentFiles.empty());
}

// Rebuilds the submenu from scratch, so it has to be called after every change to FRecentFiles
// that should be visible. Clearing the menu also deletes the old actions it owns, together with
// their connections.
void TMainForm::BuildReopenMenu() {
  File_Reopen->clear();
  for (std::size_t i = 0; i < FRecentFiles.size(); ++i) {
    // A copy, captured by value below: the list may have been reordered or shortened by the time
    // the entry is chosen, so an index or reference could point to another report.
    const std::string path = FRecentFiles[i];
    QAction* item =
        File_Reopen->addAction(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(path)));
    // Names count from 0 and captions from 1: the first entry is File_Reopen0 and reads "1"
    // followed by its path.
    item->setObjectName(QString("File_Reopen%1").arg(i));
    connect(item, &QAction::triggered, this, [this, path] {
      CloseWelcomePage();
      if (services_.OpenReport) services_.OpenReport(path, {}, "");
    });
  }
  File_Reopen->menuAction()->setEnabled(!FRecentFiles.empty() && File_Open->isEnabled());
}

void TMainForm::AddRecentFile(const std::string& path) {
  std::string cache = FCacheFolder;
  // "/home/u/Cache" becomes "/home/u/Cache/". An empty folder stays empty, as adding the slash
  // would turn it into the root directory.
  if (!cache.empty() && cache.back() != '/') cache += '/';
  if (AddRecentFileOutside(FRecentFiles, path, cache)) BuildReopenMenu();
}

void TMainForm::RemoveRecentFile(const std::string& path) {
  // A path that is not in the list removes nothing; the menu is then rebuilt with the same
  // entries.
  std::erase(FRecentFiles, path);
  BuildReopenMenu();
}

// Brings the window to the state without a document. The active view is forgotten in every case,
// so the wheel has no target left; what follows depends on the phase. While the children are being
// closed it stops there, with rights of 0 it closes the window, and otherwise it clears the
// toolbar and status and may show the favourites.
void TMainForm::ResetToNoDocument() {
  FActiveViewKind = 0;
  activeView_ = nullptr;
  if (FClosingChildren) return;
  if (env_.UserRights == 0) {
    close();
    return;
  }
  if (FClosing) return;
  pnToolBarContainer->hide();
  SetStatusText("");
  StatusPanel1->clear();
  // The favourites: at an interactive start, and once the start is over
  // whenever no document is left (a session started on a report too).
  if ((arguments_.empty() || FStarted) && (env_.UserRights & 8) &&
      ProductSettings(Product()).favorites)
    ShowFavorites("");
  UpdateMenus(true);
}

bool TMainForm::CommandLineRun() const {
  if (arguments_.empty()) return false;
  // Starts from 31 instead of env_.UserRights, so the answer does not depend on what
  // ReadCommandLineMode has already stored. A command line that leaves 31 unchanged counts as an
  // ordinary session opened on a report.
  return CommandLineRights(true, env_.MainParams, 31) != 31;
}

void TMainForm::ShowFavorites(const std::string& folder) {
  pnFavorites->show();
  if (Favorites) Favorites->LoadFavorites(folder.empty() ? env_.DefaultFavoritePath : folder);
  UpdateMenus(true);
  // The tree is not visible while the main window itself is hidden, even after the panel's show(),
  // and then it is not given the focus.
  if (tvFavorites->isVisible()) tvFavorites->setFocus();
}

void TMainForm::HideFavorites() {
  pnFavorites->hide();
  UpdateMenus(true);
}

void TMainForm::ShowWelcomePage() {
  if (!arguments_.empty()) return;
  // The page "Welcome" of the program's help pages; a program without one
  // shows no window (a failure here is not the user's to see).
  const std::string folder = env_.Help.HelpFile;
  if (folder.empty() || !FileExists(WithEndSlash(folder) + "Welcome.htm")) {
    // The menu command has already ticked the item when it gets here, so the tick is taken back
    // when there is no page to show.
    Display_WelcomePage->setChecked(false);
    return;
  }
  // Made on first use and kept in a member, because the page holds on to it for its callbacks
  // after this method has returned.
  if (!welcomeCommands_) welcomeCommands_ = std::make_unique<TWelcomeCommands>(*this);
  try {
    DisplayWebBrowser("Welcome", *welcomeCommands_, this);
  } catch (const std::exception& e) {
    LogError(e.what());
  }
  // Asks whether a page is really open instead of assuming it, so the tick is also right after a
  // failure that was only logged.
  Display_WelcomePage->setChecked(OpenWebBrowser() != nullptr);
}

void TMainForm::CloseWelcomePage() {
  CloseWebBrowser();
  Display_WelcomePage->setChecked(false);
}

void TMainForm::SetStatusText(const std::string& text) {
  StatusPanel0->setText(QString::fromStdString(text));
}

void TMainForm::ApplyUserLanguage() {
  // This caption is put together from a message and the program's name, so it is composed again
  // here in the new language.
  Help_About->setText(QString::fromStdString(LangStr(Msg::AboutMenu) + " " + FBaseTitle + "..."));
  TranslateForm(this);
  for (QMdiSubWindow* child : mdiArea_->subWindowList())
    if (child->widget()) TranslateForm(child->widget());
  // If the choice cannot be stored, the failure is logged and the new language still holds for
  // this session.
  try {
    TConfigCloser closer;
    OpenConfig(crUser, "", false);
    WriteStringConfig("UserLanguage", env_.GetUserLanguage());
  } catch (const std::exception& e) {
    LogError(e.what());
  }
}

// Kind and view belong together: ForwardWheel chooses by the kind and then casts the view, so both
// must be set in one call.
void TMainForm::SetActiveView(int kind, QWidget* view) {
  FActiveViewKind = kind;
  activeView_ = view;
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Refreshes the menus when the window becomes active again. Before FStarted they must stay as
  // FormCreate left them, disabled until the start timer.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FStarted) UpdateMenus(true);
}

void TMainForm::wheelEvent(QWheelEvent* event) {
  // A negative angle is a turn downwards: -120 gives true and 120 gives false.
  ForwardWheel(event->angleDelta().y() < 0);
  event->accept();
}

void TMainForm::ForwardWheel(bool down) {
  // The cast gives null when no view is set or when it is not a preview; the wheel step is then
  // dropped.
  if (WheelTargetOf(FActiveViewKind) == kWheelPreview)
    if (auto* preview = dynamic_cast<TPreviewForm*>(activeView_)) preview->Scroll(down);
}

void TMainForm::File_OpenClick(bool sample) {
  CloseWelcomePage();
  OpenFileBox box;
  box.caption = LangStr(Msg::OpenReportTitle);
  box.filter =
      OpenReportFilter(env_.HasCustomDefaultReportExtension() ? env_.DefaultReportExtension : "",
                       LangStr(Msg::FilesLabel), LangStr(Msg::ReportFileFilter));
  // No name proposed: the chooser opens in the folder.
  box.fileName = sample ? env_.FavoriteLiveFolderPath("Demo") : env_.DefaultReportDir;
  if (!box.fileName.empty() && box.fileName.back() != '/') box.fileName += '/';
  const auto file = UI().SelectFile(box);
  // A cancelled chooser returns no file, and the method ends without opening anything.
  if (file && services_.OpenReport)
    services_.OpenReport(WithDefaultExtension(*file, env_.DefaultReportExtension), {}, "");
}

// ----- Models

void TMainForm::Tools_Models_EditClick() {
  CloseWelcomePage();
  try {
    if (!mdiArea_->subWindowList().isEmpty()) RaiseError(Msg::CloseReportsFirst);
    if (!services_.ChooseModel) return;
    // Choosing no model ends the command quietly. A chosen one is opened through the same callback
    // as any report, only with its model file name.
    if (const auto model = services_.ChooseModel(env_.DefaultModelName());
        model && services_.OpenReport)
      services_.OpenReport(env_.ModelFileName(*model), {}, "");
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TMainForm::EditDictionary(const std::string& connection) {
  CloseWelcomePage();
  try {
    if (!mdiArea_->subWindowList().isEmpty()) RaiseError(Msg::CloseReportsFirst);
    if (services_.EditDictionary) services_.EditDictionary(connection);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TMainForm::Tools_DataWarehouseAdministrationClick() {
  CloseWelcomePage();
  try {
    if (!mdiArea_->subWindowList().isEmpty()) RaiseError(Msg::CloseReportsFirst);
    if (!services_.AdministerDataWarehouse) return;
    // A favourites folder made for the warehouse is new on the disk: the
    // tree reads its roots again instead of keeping the nodes it has.
    auto reload = [this] {
      if (!Favorites) return;
      InvalidateFavorites(1);
      Favorites->LoadFavorites();
    };
    // The callback can refresh the tree while the administration is still going on. The second
    // call after it covers a service that did not use it; an error skips both that call and the
    // menu update.
    services_.AdministerDataWarehouse(reload);
    reload();
    // The warehouse commands follow the warehouse and its update lists.
    UpdateMenus(true);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TMainForm::Tools_Models_NewClick() {
  CloseWelcomePage();
  try {
    if (!mdiArea_->subWindowList().isEmpty()) RaiseError(Msg::CloseReportsFirst);
    if (!services_.CreateModel) return;
    if (const auto file = services_.CreateModel(); file && services_.OpenReport)
      services_.OpenReport(*file, {}, "");
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TMainForm::Tools_Models_DeleteClick() {
  CloseWelcomePage();
  try {
    auto* window = dynamic_cast<TLiveViewerForm*>(mdiArea_->activeSubWindow());
    // Without an active document window the last one in the area's list is taken; with no window
    // at all the command only updates the menus.
    if (!window && !mdiArea_->subWindowList().isEmpty())
      window = dynamic_cast<TLiveViewerForm*>(mdiArea_->subWindowList().back());
    if (window) {
      // Name and prefix are copied while the window exists, because closing it may take the report
      // away and both are still needed afterwards.
      const std::string file = window->Report().QualifiedReportName();
      const std::string prefix = paths::WithoutExtension(paths::NameOf(file));
      // Compared in upper case, so "Standard" and "STANDARD" count as the same model and the
      // default one is protected however its file name is written.
      if (AsciiUpperCase(prefix) == AsciiUpperCase(env_.DefaultModelName()))
        RaiseError(Msg::DefaultModelUndeletable);
      if (MsgConfirmation(Msg::DeleteModelQuestion, prefix)) {
        // Deleted: nothing to save, nothing to keep in the recent list.
        window->QuerySaveModified = nullptr;
        window->close();
        std::erase(FRecentFiles, file);
        BuildReopenMenu();
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        MsgInformation(Msg::ModelDeleted);
      }
    }
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  // Stands after the handler, so the menus are updated after a refusal, an error and a deletion
  // alike.
  UpdateMenus(true);
}

// ----- Closing

bool TMainForm::FormCloseQuery() {
  // While the banner is up, tmStartTimer is still waiting for it, so the window may not close yet.
  if (banner_) return false;
  // Keeps ResetToNoDocument from showing the favourites or calling close() again as the document
  // windows go. It is taken back when the closing is refused and stays set when it succeeds.
  FClosingChildren = true;
  try {
    if (services_.SaveRepository) services_.SaveRepository();
    // The loop walks this copy from the newest window to the oldest, so windows leaving the area
    // do not shift the indexes.
    const QList<QMdiSubWindow*> children = mdiArea_->subWindowList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
      if (!children[i]->close()) {
        // A window that closes once its view's loading has returned takes
        // the main window with it then.
        auto* document = dynamic_cast<TLiveViewerForm*>(children[i]);
        if (document && document->CloseDeferred()) {
          // The deferred close can come much later; the guarded pointer turns null if the main
          // window has been destroyed by then. Otherwise close() starts the whole query again for
          // the windows still open.
          QPointer<TMainForm> self = this;
          document->AfterDeferredClose = [self] {
            if (self) self->close();
          };
        }
        // Leads to the same handler as a repository that cannot be saved: the flag is reset and
        // the main window stays. Windows closed before this one are not opened again.
        throw std::runtime_error("a document window stays open");
      }
  } catch (const std::exception&) {
    FClosingChildren = false;
    return false;
  }
  return true;
}

void TMainForm::FormClose() {
  // Set before anything else: from here on ResetToNoDocument leaves the panels alone, and a
  // further close event returns at once.
  FClosing = true;
  if (Training) Training->StopTraining();
  tvFavorites->hide();
  tvFavorites->clear();
  // The recent files are written into UserPrefs first, since the save below is what stores the
  // preferences.
  WriteRecentFiles(env_.UserPrefs, FRecentFiles);
  try {
    env_.SaveLastUserPrefs();
  } catch (const std::exception& e) {
    LogError(e.what());
  }
  CloseWelcomePage();
  // The test keeps an empty path away from DelTree when no temporary folder was ever requested.
  // The document windows have already closed by now.
  if (!FTempDir.empty()) DelTree(FTempDir, false);
  FTempDir.clear();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Reached by a second close after FormClose has run. A close event is accepted by default, so
  // returning lets it pass without saving and cleaning up twice.
  if (FClosing) return;
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

}  // namespace qy
