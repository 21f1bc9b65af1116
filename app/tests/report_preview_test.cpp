// The demo's SalesByRegion report opened from the main window: its preview
// in a document window through the preview device, page entry and keys on
// the real pages, a window id that names no window; the document window's
// tabs, views, close questions and close timer, a failed opening beside an
// open report, a "Display" run. Under Xvfb (LUMI_SCREENSHOT_RUN, the test
// main_window_screenshots) the empty main window, page 2 at 150 % split
// horizontally (compared with pdftoppm's rendering of our PDF of that page)
// and two document windows tiled are kept as screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "app/chart_viewer_form.h"
#include "app/connection_dialogs.h"
#include "app/cube_viewer_form.h"
#include "app/data_viewer_form.h"
#include "app/design_tab.h"
#include "app/live_viewer_form.h"
#include "app/main_form.h"
#include "app/main_menus.h"
#include "app/report_opener.h"
#include "app/report_outputs.h"
#include "app/script_viewer_form.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/memory/memory_table.h"
#include "designer/gui/block_viewer.h"
#include "designer/gui/design_toolbox.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/gui/property_pages.h"
#include "env/data_params.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/gui/view_bubble_form.h"
#include "env/real_dataset.h"
#include "lib/gui/bubble_form.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/suite_icons.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/system/facts.h"
#include "output/page/cairo_render.h"
#include "output/pdf/tests/tool_runner.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/report_field.h"
#include "report/run/data/report_data.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/files/report_file.h"
#include "report/run/quillory.h"
#include "viewer/active_area.h"
#include "viewer/archive_reader.h"
#include "viewer/gui/device_preview.h"
#include "viewer/gui/retouch_form.h"
#include "viewer/link_follower.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(LUMI_PROJECT_DIR) / "demo";
const fs::path kShots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
const mainwin::Lines kPeriod = {"Du=01/01/2024", "Au=30/06/2024"};

// The scripted boxes, with the interface thread's timers of the program (a
// preview's run lasts until its window closes, watched by a timer).
class TimedScriptedUI : public ScriptedUIService {
 public:
  // A Yes, No or Cancel question the test did not answer (whether to save
  // a changed report) is answered No: no test writes over the demo's reports.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    if (buttons.empty() && (flags & MB_BUTTONMASK) == MB_YESNOCANCEL) buttons.push_back(IDNO);
    return ScriptedUIService::MessageBox(text, caption, flags);
  }
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override {
    return QtUIService().StartTimer(intervalMs, std::move(onTick));
  }
  // The next calls let the events through for a while, as a busy machine's
  // progress window does: timers come due inside the run.
  void ProcessPendingMessages() override {
    ScriptedUIService::ProcessPendingMessages();
    if (slowCalls == 0) return;
    --slowCalls;
    QTest::qWait(30);
  }
  int slowCalls = 0;
};

class ReportPreviewTest : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    auto ui = std::make_unique<TimedScriptedUI>();
    ui_ = timedUi_ = ui.get();
    SetUIService(std::move(ui));
    QApplication::setApplicationName("Quillory");
    {
      // No banner, no welcome page: the start timer runs at once.
      TConfig store(Process().MainConfig->Location());
      store.Open(crUser, ModuleName(), false);
      store.Write("Banner", "0");
      store.Write("Welcome", "0");
    }
    env_->UserRights = 31;
    UseFrenchLanguage();
    TRealDataset registrar;
    registrar.SetConnectorName("TextFile");
    registrar.RegisterDatabase("Demo", (kDemo / "data").string(), "", "", false);
    repository_->Open();
    repository_->SetReportLanguage("fr");
    TMainFormServices services;
    services.DefaultPrinterExists = [] { return true; };
    services.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                                 const std::string& format) {
      opener_->OpenReport(file, params, format);
    };
    services.NewReport = [this](const std::string& folder) { newReports_.push_back(folder); };
    services.EditDictionary = [this](const std::string& connection) {
      dictionaries_.push_back(connection);
    };
    form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{}, services);
    opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
  }
  void TearDown() override {
    // What a test leaves unsaved is dropped, never written over its report.
    if (form_)
      for (QMdiSubWindow* child : form_->MdiArea()->subWindowList())
        if (auto* window = dynamic_cast<TLiveViewerForm*>(child))
          window->QuerySaveModified = nullptr;
    if (form_) form_->close();
    opener_.reset();
    form_.reset();
    DictionaryTest::TearDown();
  }
  void Start() {
    form_->resize(1280, 1000);
    form_->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
  }
  // Opens the report and waits for its first page.
  TPreviewForm* OpenSales() {
    CurrentRun().qyMuteMode = false;  // errors come to the scripted boxes
    opener_->OpenReport((kDemo / "SalesByRegion.qnd").string(), kPeriod, "");
    QList<QMdiSubWindow*> children = form_->MdiArea()->subWindowList();
    for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
    if (children.size() != 1) {
      ADD_FAILURE() << children.size() << " windows";
      return nullptr;
    }
    auto* window = dynamic_cast<TLiveViewerForm*>(children[0]);
    TPreviewForm* preview = window ? window->PreviewForm() : nullptr;
    if (!preview || !QTest::qWaitFor([&] {
          return preview->Source().PageShown() == 1 && preview->btNext->isEnabled();
        }))
      return nullptr;
    return preview;
  }

  void ExpectDockedWithItsCommands(QToolBar* bar, int kind,
                                   std::initializer_list<const char*> buttons);

  TimedScriptedUI* timedUi_ = nullptr;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TReportOpener> opener_;
  // The folders of the new reports asked of the main window.
  std::vector<std::string> newReports_;
  std::vector<std::string> dictionaries_;  // the dictionary editor's openings
};

TEST_F(ReportPreviewTest, SalesByRegionPreviewsPageByPage) {
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->windowTitle(), "Ventes par région");
  EXPECT_EQ(form_->FActiveViewKind, 2);
  // Page entry: shown once its timer has fired.
  preview->ePageNumber->selectAll();
  QTest::keyClicks(preview->ePageNumber, "2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 2; }, 5000));
  EXPECT_TRUE(preview->btFirst->isEnabled());
  // Ctrl+PgDn: the last page, and nothing further to turn to.
  QTest::keyClick(preview->ePageNumber, Qt::Key_PageDown, Qt::ControlModifier);
  const std::int32_t last = preview->Source().PageShown();
  EXPECT_GT(last, 2);
  EXPECT_FALSE(preview->btNext->isEnabled());
  EXPECT_FALSE(preview->btLast->isEnabled());
  EXPECT_EQ(preview->ePageNumber->text().toInt(), last);
  // A page past the end shows the last one.
  preview->ePageNumber->selectAll();
  QTest::keyClicks(preview->ePageNumber, "999");
  QTest::keyClick(preview->ePageNumber, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(preview->Source().PageShown(), 1);
  // Closing the document window ends the run and lists the report.
  form_->MdiArea()->subWindowList()[0]->close();
  EXPECT_EQ(opener_->RunningCount(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->FRecentFiles.empty(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener_->RunningCount() == 0; }));
  EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
  EXPECT_EQ(form_->FRecentFiles[0], (kDemo / "SalesByRegion.qnd").string());
  EXPECT_EQ(form_->FActiveViewKind, 0);
}

// The Design tab through the main window: its menus, a field dragged on its
// band, undone and redone from the Edit menu and with Ctrl+Z.
class DesignTabTest : public ReportPreviewTest {
 protected:
  void SetUp() override {
    ReportPreviewTest::SetUp();
    // The menus' captions and the undo states' names are the French texts.
    BindLanguageLibrary(TEST_SUITE, "fr");
    CurrentRun().Language = LanguageTexts(Process().Language);
    RegisterDesignTab(*form_);
  }
  void TearDown() override {
    ReportPreviewTest::TearDown();
    TLiveViewerForm::SetViewFactory(docwin::tabDesign, nullptr);
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
  }
  // Opens the report and enters its Design tab by the tab bar.
  TDesignTabView* OpenDesign() {
    if (!OpenSales()) return nullptr;
    window_ = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
    EXPECT_EQ(Caption("Display_DesignBar"), LangStr(Msg::RetouchBarMenu));
    window_->pcViewer->setCurrentIndex(docwin::tabDesign);
    EXPECT_EQ(window_->ActiveTab(), docwin::tabDesign);
    return dynamic_cast<TDesignTabView*>(window_->View(docwin::tabDesign));
  }
  std::string Caption(const char* item) {
    form_->UpdateMenus(true);
    return form_->Menus->Action(item)->text().toStdString();
  }
  TLiveViewerForm* window_ = nullptr;
};

TEST_F(DesignTabTest, AFieldDraggedOnTheDesignTabIsUndoneAndRedoneFromTheEditMenu) {
  Start();
  TDesignTabView* view = OpenDesign();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(form_->FActiveViewKind, 7);
  EXPECT_EQ(Caption("Display_DesignBar"), LangStr(Msg::PropertyEditorMenu));
  QAction* undo = form_->Menus->Action("Edit_Undo");
  QAction* redo = form_->Menus->Action("Edit_Redo");
  EXPECT_TRUE(undo->isVisible());
  EXPECT_FALSE(undo->isEnabled());  // the report as opened
  EXPECT_EQ(Caption("Edit_Undo"), LangStr(Msg::UndoMenu));

  TDesignViewerForm& design = view->Form();
  auto* component = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(component, nullptr);
  const auto x = [&] {
    return component->Design().FindBlock("Detail")->FieldByName("Client").AsField()->PX;
  };
  const std::int32_t before = x();
  const TReportField& client =
      *component->Design().FindBlock("Detail")->FieldByName("Client").AsField();
  QWidget* surface = design.BandNamed("Detail")->Surface();
  const QPoint from(design.Zoomed(client.CanvasPX() + client.GetPWidth() / 2),
                    design.Zoomed(client.PY() + client.GetPHeight() / 2) + 18);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  for (int dx : {10, 20, 30}) QTest::mouseMove(surface, from + QPoint(dx, 0));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(30, 0));
  EXPECT_EQ(x(), before + 30);
  // Named after the move, enabled without opening the menu.
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->text().toStdString(), LangStr(Msg::UndoMenu) + " Déplacement");

  undo->trigger();
  EXPECT_EQ(x(), before);
  EXPECT_EQ(Caption("Edit_Redo"), LangStr(Msg::RedoMenu) + " Déplacement");
  redo->trigger();
  EXPECT_EQ(x(), before + 30);
  EXPECT_FALSE(redo->isEnabled());
  // Ctrl+Z, the Edit menu's shortcut, from the band that has the keys.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(x(), before);

  // Back to the document: the preview's captions again.
  window_->pcViewer->setCurrentIndex(docwin::tabDocument);
  EXPECT_EQ(window_->ActiveTab(), docwin::tabDocument);
  EXPECT_EQ(Caption("Display_DesignBar"), LangStr(Msg::RetouchBarMenu));
  EXPECT_FALSE(form_->Menus->Action("Edit_Undo")->isVisible());
}

// Back on the Document tab the preview runs the report as designed: the
// page's client names start 30 design pixels further right.
TEST_F(DesignTabTest, TheDocumentTabRunsTheDesignAgain) {
  Start();
  TDesignTabView* view = OpenDesign();
  ASSERT_NE(view, nullptr);
  auto* component = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(component, nullptr);
  TPreviewDevice& device = *window_->PreviewForm()->Source().PreviewDevice();
  // The customers' names (second column of the demo's data).
  std::set<std::string> names;
  std::ifstream customers(kDemo / "data" / "customers.csv");
  for (std::string line; std::getline(customers, line);)
    if (const auto at = line.find(';'); at != std::string::npos)
      names.insert(line.substr(at + 1, line.find(';', at + 1) - at - 1));
  // Where client names are written on the page shown, in the page's pixels.
  const auto clientLeft = [&] {
    std::set<std::int32_t> lefts;
    for (const page::PageRecord& record : device.GetPreviewMetaFile()->Records)
      if (const auto* text = std::get_if<page::TextRecord>(&record);
          text && names.count(text->Text))
        lefts.insert(text->Origin.X);
    return lefts;
  };
  const std::set<std::int32_t> before = clientLeft();
  ASSERT_EQ(before.size(), 1u);
  const double scale = double(device.GetPreviewMetaFile()->PixelsPerInchX) /
                       component->Design().Device().PixelsPerInchX;
  TReportField& client = *component->Design().FindBlock("Detail")->FieldByName("Client").AsField();
  TDesignViewerForm& design = view->Form();
  QWidget* surface = design.BandNamed("Detail")->Surface();
  const QPoint from(design.Zoomed(client.CanvasPX() + client.GetPWidth() / 2),
                    design.Zoomed(client.PY() + client.GetPHeight() / 2) + 18);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  for (int dx : {10, 20, 30}) QTest::mouseMove(surface, from + QPoint(dx, 0));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(30, 0));
  ASSERT_EQ(component->UndoDescription(0), "Déplacement");
  EXPECT_EQ(clientLeft(), before);  // not before the tab is left

  window_->pcViewer->setCurrentIndex(docwin::tabDocument);
  ASSERT_EQ(window_->ActiveTab(), docwin::tabDocument);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->PreviewForm()->Source().PageShown() == 1; }));
  const std::set<std::int32_t> after = clientLeft();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NEAR(*after.begin() - *before.begin(), 30 * scale, 1.5);
}

// Translation mode from the Display menu: the tool box goes, its item loses
// the tick, the hints come on.
TEST_F(DesignTabTest, TranslationModeFromTheMenuTakesTheToolBoxAndGivesHints) {
  Start();
  TDesignTabView* view = OpenDesign();
  ASSERT_NE(view, nullptr);
  QAction* toolBox = form_->Menus->Action("Display_ToolBox");
  QAction* hints = form_->Menus->Action("Display_Hints");
  QAction* translation = form_->Menus->Action("Display_TranslationMode");
  if (hints->isChecked()) hints->trigger();
  form_->UpdateMenus(true);
  if (!toolBox->isChecked()) toolBox->trigger();
  form_->UpdateMenus(true);
  ASSERT_TRUE(toolBox->isChecked());
  ASSERT_TRUE(view->Form().ToolBox->isVisible());
  ASSERT_FALSE(hints->isChecked());
  ASSERT_TRUE(translation->isEnabled());
  translation->trigger();
  form_->UpdateMenus(true);
  EXPECT_TRUE(view->Form().InTranslationMode());
  EXPECT_TRUE(translation->isChecked());
  EXPECT_FALSE(toolBox->isChecked());
  EXPECT_FALSE(view->Form().ToolBox->isVisible());
  EXPECT_TRUE(hints->isChecked());
  // Left again: the hints stay as the user has them now.
  translation->trigger();
  form_->UpdateMenus(true);
  EXPECT_FALSE(view->Form().InTranslationMode());
  EXPECT_FALSE(translation->isChecked());
  EXPECT_TRUE(hints->isChecked());
}

TEST_F(DesignTabTest, ADataFieldInsertedTakesTheReportsFirstColumn) {
  Start();
  TDesignTabView* view = OpenDesign();
  ASSERT_NE(view, nullptr);
  auto* component = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(component, nullptr);
  const TDataEngine* engine = component->DataEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_FALSE(engine->FinalGFields.empty());
  design::TDesignCommands& commands = view->Form().Commands();
  TReportBlock& detail = *component->Design().FindBlock("Detail");
  const int before = detail.FieldCount();
  ASSERT_TRUE(commands.BeginFieldInsertion(design::fkData));
  const TReportField& made = commands.CreateField(detail, 0, 0);
  EXPECT_EQ(detail.FieldCount(), before + 1);
  EXPECT_EQ(made.SourceKind(), srData);
  EXPECT_EQ(made.DbFieldName, engine->FinalGFields.front()->Name);
}

// A view that records what the document window asks of it.
class RecordingView : public TViewerView {
 public:
  RecordingView(std::string name, std::vector<std::string>& record, TLiveViewerForm& window)
      : name_(std::move(name)), record_(record), window_(window) {}
  ~RecordingView() override { record_.push_back(name_ + " freed"); }
  QWidget* Panel() override { return &panel_; }
  void Enter() override {
    record_.push_back(name_ + " enter" + (window_.DesignTarget() ? " on target" : ""));
  }
  bool Leave() override {
    record_.push_back(name_ + " leave");
    return !refuseLeave;
  }
  bool CloseQuery() override {
    record_.push_back(name_ + " close?");
    return !refuseClose;
  }
  bool refuseLeave = false, refuseClose = false;

 private:
  std::string name_;
  std::vector<std::string>& record_;
  TLiveViewerForm& window_;
  QWidget panel_;
};

TEST_F(ReportPreviewTest, APreviewStartedWhileThePagesAreCountedShowsItsFirstPage) {
  // The document window's preview starts a tenth of a second after it is
  // shown; here that comes while the run counts its pages ("Page 1 / 43").
  Start();
  timedUi_->slowCalls = 20;
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(timedUi_->slowCalls, 0);
  ASSERT_NE(preview->Source().CurrentPage(), nullptr);
  // The page is painted, not the grey background alone.
  QWidget* box = preview->findChild<QWidget*>("pbClient2");
  ASSERT_NE(box, nullptr);
  const QImage shown = box->grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 3), QColor(Qt::white));
}

TEST_F(ReportPreviewTest, TheDocumentWindowMakesItsViewsOnFirstEntryAndAsksThemOnceOnClose) {
  std::vector<std::string> record;
  std::map<docwin::Tab, RecordingView*> views;
  const std::vector<std::pair<docwin::Tab, const char*>> made = {{docwin::tabScript, "script"},
                                                                 {docwin::tabDesign, "design"}};
  for (const auto& [tab, name] : made)
    TLiveViewerForm::SetViewFactory(tab, [&, tab, name](TLiveViewerForm& window) {
      auto view = std::make_unique<RecordingView>(name, record, window);
      views[tab] = view.get();
      return view;
    });
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  // A report with a document, full rights: Document, Script and Design; the
  // tabs without a view (cube, data, chart) stay hidden.
  const std::vector<bool> shown = {true, false, false, false, true, true};
  for (int tab = 0; tab < docwin::kTabCount; ++tab)
    EXPECT_EQ(window->TabVisible(docwin::Tab(tab)), shown[tab]) << tab;
  EXPECT_EQ(window->State(), docwin::stReady);
  EXPECT_EQ(window->ActiveViewKind(), 2);
  EXPECT_TRUE(views.empty());  // nothing made before its tab is entered

  // Design on an element: the view is made, entered with the target, which
  // then goes; the main window sees the design kind.
  auto* element = reinterpret_cast<TReportElement*>(window);
  window->DesignElement(element);
  EXPECT_EQ(window->ActiveTab(), docwin::tabDesign);
  EXPECT_EQ(window->DesignTarget(), nullptr);
  EXPECT_EQ(form_->FActiveViewKind, 7);
  // A refused leave keeps the tab, also when the tab bar was clicked.
  views[docwin::tabDesign]->refuseLeave = true;
  window->pcViewer->setCurrentIndex(docwin::tabDocument);
  EXPECT_EQ(window->ActiveTab(), docwin::tabDesign);
  EXPECT_EQ(window->pcViewer->currentIndex(), docwin::tabDesign);
  views[docwin::tabDesign]->refuseLeave = false;
  EXPECT_TRUE(window->ActivateTab(docwin::tabScript));
  EXPECT_TRUE(window->ActivateTab(docwin::tabDesign));  // the same view again
  EXPECT_EQ(record,
            (std::vector<std::string>{"design enter on target", "design leave", "design leave",
                                      "script enter", "script leave", "design enter"}));

  // Close: each view asked once, in order; a refusal keeps the window ready.
  record.clear();
  views[docwin::tabDesign]->refuseClose = true;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(window->State(), docwin::stReady);
  EXPECT_EQ(record, (std::vector<std::string>{"script close?", "design close?"}));
  views[docwin::tabDesign]->refuseClose = false;
  // A reload while in the script: leaving it frees the views, the document
  // shows again, and the tab wanted gets a new view.
  ASSERT_TRUE(window->ActivateTab(docwin::tabScript));
  window->SetRebuildPending();
  record.clear();
  ASSERT_TRUE(window->ActivateTab(docwin::tabDesign));
  EXPECT_EQ(record, (std::vector<std::string>{"script leave", "script freed", "design freed",
                                              "design enter"}));
  EXPECT_FALSE(window->RebuildPending());
  // The main window's round asks, then closes without asking again.
  record.clear();
  EXPECT_TRUE(form_->close());
  EXPECT_EQ(record, (std::vector<std::string>{"design close?", "design freed"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener_->RunningCount() == 0; }));
  EXPECT_EQ(form_->FRecentFiles.front(), (kDemo / "SalesByRegion.qnd").string());
  for (const auto& entry : made) TLiveViewerForm::SetViewFactory(entry.first, nullptr);
}

TEST_F(ReportPreviewTest, CloseLaterClosesOnlyAReadyWindow) {
  Start();
  ASSERT_NE(OpenSales(), nullptr);
  QPointer<TLiveViewerForm> window =
      dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  // While the report's data changes (a run), the timer lets it be.
  window->DeactivateViewers();
  EXPECT_EQ(form_->FActiveViewKind, 0);
  window->CloseLater();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->tmClose.isActive(); }));
  QApplication::processEvents();
  ASSERT_FALSE(window.isNull());
  window->ActivateViewers();
  EXPECT_EQ(form_->FActiveViewKind, 2);
  // The preview's own close button closes the whole window the same way.
  window->PreviewForm()->btClose->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
  EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
}

TEST_F(ReportPreviewTest, AFailedOpeningClosesNoOtherWindow) {
  Start();
  ASSERT_NE(OpenSales(), nullptr);
  const std::string missing = (kDemo / "missing.qnd").string();
  opener_->OpenReport(missing, {}, "");
  EXPECT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, MakeMsg(Msg::FileNotFound, missing, "", false));
  EXPECT_EQ(form_->ExitCode, 0);  // no batch run
  // The open report left the recent list; it comes back when it closes.
  EXPECT_TRUE(form_->FRecentFiles.empty());
}

// A file name without a name part is a new report, not a missing file.
TEST_F(ReportPreviewTest, AFileNameWithoutANamePartMakesANewReport) {
  Start();
  CurrentRun().qyMuteMode = false;
  for (const std::string& file : {std::string(), kDemo.string() + "/", (kDemo / ".qnd").string()})
    opener_->OpenReport(file, {}, "");
  EXPECT_EQ(newReports_, (std::vector<std::string>{"", "", ""}));
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
}

TEST_F(ReportPreviewTest, AReportThatFailsToRunStillOpensAndSaysItHasErrors) {
  // The demo report with a formula that does not read.
  const fs::path folder = fs::path(LUMI_TEST_BINARY_DIR) / "bad_formula";
  fs::create_directories(folder);
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string mark = "Formula=\"(";
  text.insert(text.find(mark) + mark.size(), "1 + + ");
  std::ofstream(folder / "Bad.qnd", std::ios::binary) << text;
  fs::copy_file(kDemo / "logo.png", folder / "logo.png", fs::copy_options::overwrite_existing);
  Start();
  form_->AddRecentFile((folder / "Bad.qnd").string());
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Bad.qnd").string(), kPeriod, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, MakeMsg(Msg::ReportHasErrors, "", ".", false));
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  EXPECT_EQ(window->State(), docwin::stReady);
  EXPECT_TRUE(form_->FRecentFiles.empty());  // open: out of the list
}

TEST_F(ReportPreviewTest, TheGlobalDictionaryOpensOnlyWithoutReports) {
  Start();
  QAction* dictionary = form_->Menus->Action("Tools_GlobalDictionary");
  ASSERT_TRUE(dictionary->isEnabled());
  dictionary->trigger();
  EXPECT_EQ(dictionaries_, std::vector<std::string>{""});
  ASSERT_NE(OpenSales(), nullptr);
  ui_->asked.clear();
  dictionary->trigger();
  EXPECT_EQ(dictionaries_.size(), 1u);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, MakeMsg(Msg::CloseReportsFirst, "", "", false));
}

TEST_F(ReportPreviewTest, ModelCommandsWantNoOtherReportAndKeepTheDefaultModel) {
  const fs::path models = env_->LocalModelPath();
  fs::create_directories(models);
  for (const char* name : {"Classic.qnd", "Ventes.qnd"})
    fs::copy_file(kDemo / "SalesByRegion.qnd", models / name, fs::copy_options::overwrite_existing);
  fs::copy_file(kDemo / "logo.png", models / "logo.png", fs::copy_options::overwrite_existing);
  Start();
  ASSERT_NE(OpenSales(), nullptr);
  form_->Tools_Models_NewClick();
  form_->Tools_Models_EditClick();
  const std::string refused = MakeMsg(Msg::CloseReportsFirst, "", "", false);
  ASSERT_EQ(ui_->asked.size(), 2u);
  EXPECT_EQ(ui_->asked[1].text, refused);
  form_->MdiArea()->subWindowList()[0]->close();
  ui_->asked.clear();

  // Deleting the open model: asked, its window closed, the file gone.
  opener_->OpenReport((models / "Ventes.qnd").string(), kPeriod, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  ui_->buttons.push_back(IDYES);
  form_->Tools_Models_DeleteClick();
  EXPECT_FALSE(fs::exists(models / "Ventes.qnd"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));
  std::vector<std::string> asked;
  for (const auto& question : ui_->asked) asked.push_back(question.text);
  EXPECT_EQ(asked,
            (std::vector<std::string>{MakeMsg(Msg::DeleteModelQuestion, "Ventes", " ?", false),
                                      MakeMsg(Msg::ModelDeleted, "", ".", false)}));
  EXPECT_TRUE(std::find(form_->FRecentFiles.begin(), form_->FRecentFiles.end(),
                        (models / "Ventes.qnd").string()) == form_->FRecentFiles.end());
  // The default model stays.
  ui_->asked.clear();
  opener_->OpenReport((models / "Classic.qnd").string(), kPeriod, "");
  form_->Tools_Models_DeleteClick();
  EXPECT_TRUE(fs::exists(models / "Classic.qnd"));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text, MakeMsg(Msg::DefaultModelUndeletable, "", "", false));
}

TEST_F(ReportPreviewTest, ClosingTheWindowOfADisplayRunEndsTheProgram) {
  form_.reset();
  opener_.reset();
  env_->MainParams = {"Display=1"};
  for (const std::string& line : kPeriod) env_->MainParams.push_back("PARAM_" + line);
  TMainFormServices services;
  services.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                               const std::string& format) {
    opener_->OpenReport(file, params, format);
  };
  form_ = std::make_unique<TMainForm>(
      *env_, std::vector<std::string>{(kDemo / "SalesByRegion.qnd").string()}, services);
  opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
  CurrentRun().qyMuteMode = false;
  Start();
  EXPECT_EQ(env_->UserRights, 1);
  EXPECT_FALSE(form_->FBatch);
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  // Only the display commands: no script, no design.
  EXPECT_FALSE(window->TabVisible(docwin::tabScript));
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }));
  EXPECT_EQ(env_->UserRights, 0);
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
}

// A report given alone on the command line (a double click on its file) is
// opened in an ordinary session: File Open and Reopen are there, and File
// Close brings the window back to no document, with its favourites, the
// report in the Reopen list.
TEST_F(ReportPreviewTest, AReportOpenedFromTheCommandLineClosesBackToTheMainWindow) {
  form_.reset();
  opener_.reset();
  env_->MainParams.clear();
  for (const std::string& line : kPeriod) env_->MainParams.push_back("PARAM_" + line);
  TMainFormServices services;
  services.DefaultPrinterExists = [] { return true; };
  services.OpenReport = [this](const std::string& file, const mainwin::Lines& params,
                               const std::string& format) {
    opener_->OpenReport(file, params, format);
  };
  const std::string sales = (kDemo / "SalesByRegion.qnd").string();
  form_ = std::make_unique<TMainForm>(*env_, std::vector<std::string>{sales}, services);
  opener_ = std::make_unique<TReportOpener>(*form_, repository_.get());
  CurrentRun().qyMuteMode = false;
  Start();
  EXPECT_EQ(env_->UserRights, 31);
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  EXPECT_TRUE(form_->File_Open->isVisible());
  EXPECT_TRUE(form_->File_Reopen->menuAction()->isVisible());
  EXPECT_TRUE(form_->Menus->Action("Display_Favorites")->isVisible());
  QAction* close = form_->Menus->Action("File_Close");
  ASSERT_TRUE(close->isEnabled());
  close->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));
  QTest::qWait(50);  // what the closing left to the event loop
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(env_->UserRights, 31);
  EXPECT_TRUE(form_->pnFavorites->isVisible());
  EXPECT_EQ(form_->tvFavorites->topLevelItemCount(), 2);
  ASSERT_FALSE(form_->FRecentFiles.empty());
  EXPECT_EQ(form_->FRecentFiles.front(), sales);
  EXPECT_TRUE(form_->File_Open->isEnabled());
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
}

TEST_F(ReportPreviewTest, AWindowIdThatNamesNoWindowIsRefused) {
  TQuillory report(nullptr);
  report.Repository = repository_.get();
  report.ReportDir = kDemo.string() + "/";
  report.SetReportName("SalesByRegion.qnd");
  for (const std::string& line : kPeriod) {
    const std::size_t equal = line.find('=');
    report.CommonParams().ParamByName(line.substr(0, equal)).SetAsString(line.substr(equal + 1));
  }
  report.SetChannel(chPreview);
  report.ChannelDevice = [](TQuillory& r, TOutputChannel) -> std::unique_ptr<TReportDevice> {
    return std::make_unique<TPreviewDevice>(r, PreviewWindowFactory(nullptr, 31));
  };
  report.SetPreviewWindow(0x7ffffff3, true);
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { report.RunReport(); }, &detail), Msg::InvalidExternalWindow) << detail;
  EXPECT_FALSE(report.Running());
}

// A preview in a window of its own is modal unless the component's switch
// is off; the run lasts until the window closes either way.
TEST_F(ReportPreviewTest, APreviewInItsOwnWindowIsModalUnlessSwitchedOff) {
  for (const bool modal : {true, false}) {
    SCOPED_TRACE(modal);
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = kDemo.string() + "/";
    report.SetReportName("SalesByRegion.qnd");
    for (const std::string& line : kPeriod) {
      const std::size_t equal = line.find('=');
      report.CommonParams().ParamByName(line.substr(0, equal)).SetAsString(line.substr(equal + 1));
    }
    report.SetChannel(chPreview);
    report.ModalPreview = modal;
    report.ChannelDevice = [](TQuillory& r, TOutputChannel) -> std::unique_ptr<TReportDevice> {
      return std::make_unique<TPreviewDevice>(r, PreviewWindowFactory(nullptr, 31));
    };
    report.RunReport();
    TPreviewForm* own = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TPreviewForm*>(top); form && form->isVisible()) own = form;
      return own != nullptr;
    }));
    EXPECT_EQ(own->windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal);
    EXPECT_TRUE(report.Running());
    own->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !report.Running(); }));
  }
}

// Under xcb Qt makes a window of any id without asking the X server: the
// server is asked, so a bad id is refused as offscreen, while the id of a
// real window gets the preview inside it.
void Shot(const char* run, const fs::path& file);

TEST_F(ReportPreviewTest, ExternalWindowIdsUnderXcb) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "runs under Xvfb (preview_external_window)";
  CurrentRun().qyMuteMode = true;
  QWidget outside;
  outside.resize(700, 500);
  outside.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&outside));
  for (const std::uintptr_t id : {std::uintptr_t(0x7ffffff3), std::uintptr_t(outside.winId())}) {
    SCOPED_TRACE(id);
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = kDemo.string() + "/";
    report.SetReportName("SalesByRegion.qnd");
    for (const std::string& line : kPeriod) {
      const std::size_t equal = line.find('=');
      report.CommonParams().ParamByName(line.substr(0, equal)).SetAsString(line.substr(equal + 1));
    }
    report.SetChannel(chPreview);
    report.ChannelDevice = [](TQuillory& r, TOutputChannel) -> std::unique_ptr<TReportDevice> {
      return std::make_unique<TPreviewDevice>(r, PreviewWindowFactory(nullptr, 31));
    };
    report.SetPreviewWindow(id, true);
    if (id != outside.winId()) {
      EXPECT_EQ(ErrorOf([&] { report.RunReport(); }), Msg::InvalidExternalWindow);
      EXPECT_FALSE(report.Running());
      continue;
    }
    report.RunReport();
    TPreviewForm* inside = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TPreviewForm*>(top);
          form && form->windowHandle() && form->windowHandle()->parent() &&
          form->windowHandle()->parent()->winId() == outside.winId())
        inside = form;
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return inside->Source().PageShown() == 1; }));
    EXPECT_EQ(inside->size(), outside.size());
    QTest::qWait(300);
    if (const char* run = std::getenv("LUMI_SCREENSHOT_RUN"))
      Shot(run, kShots / "preview_in_external_window.png");
    inside->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !report.Running(); }));
  }
}

// The number of demo customers of a town, read by Python's csv module.
int CustomersOf(const std::string& town) {
  const std::string command =
      "/usr/bin/python3 -c \"import csv,sys; print(sum(1 for r in "
      "csv.DictReader(open(sys.argv[1], encoding='utf-8'), delimiter=';') "
      "if r['Ville'] == sys.argv[2]))\" '" +
      (kDemo / "data" / "customers.csv").string() + "' '" + town + "'";
  FILE* out = ::popen(command.c_str(), "r");
  int count = -1;
  if (out && std::fscanf(out, "%d", &count) != 1) count = -1;
  if (out) ::pclose(out);
  return count;
}

// A view link: the view it names ("database.view", or a view of the
// report's database) shows its rows for the link's value in a balloon: one
// row as descriptions and values, several under a header row.
TEST_F(ReportPreviewTest, AViewLinkShowsTheViewsRowsForItsValueInABalloon) {
  TMetaDatabase* demo = repository_->LoadDatabase("Demo", "TextFile", nullptr);
  ASSERT_NE(demo, nullptr);
  auto* view = new TMetaView("Clients", demo->Views);
  view->SetSql({"SELECT Id, Nom, Ville FROM customers WHERE Ville = :Link ORDER BY Id"});
  TQuillory report(nullptr);
  report.Repository = repository_.get();
  report.DatabaseName = "Demo";
  LinkFollower follower(report, {});
  std::vector<std::pair<TMetaView*, std::string>> shown;
  follower.Hooks().ShowViewBubble = [&](TMetaView& v, const std::string& value) {
    shown.emplace_back(&v, value);
  };
  for (const char* name : {"Demo.Clients", "Clients", "Demo.Nope"}) {
    TFieldArea area;
    area.Kind = lkView;
    area.Name = name;
    area.Filter = "Brest";
    follower.Follow(area);
    EXPECT_EQ(area.Status, faRunning) << name;
  }
  ASSERT_EQ(shown.size(), 2u);  // no balloon for a view the database has not
  EXPECT_EQ(shown[0], std::make_pair(view, std::string("Brest")));
  EXPECT_EQ(shown[1].first, view);
  EXPECT_EQ(report.VisitedLinks.front(), "Demo.Clients|Brest");

  auto* one = new TMetaView("Client", demo->Views);
  one->SetSql({"SELECT Id, Nom, Ville FROM customers WHERE Id = :Link"});
  struct Case {
    TMetaView* view;
    std::string value, town;
    int columns, rows;  // of the grid
  };
  const int brest = CustomersOf("Brest");
  ASSERT_GT(brest, 1);
  for (const Case& c :
       {Case{view, "Brest", "Brest", 3, brest + 1}, Case{one, "2", "Grenoble", 2, 3}}) {
    SCOPED_TRACE(c.value);
    ShowViewBubble(*c.view, c.value, nullptr, QRect(20, 20, 0, 0));
    TBubbleForm* bubble = OpenBubble();
    ASSERT_NE(bubble, nullptr);
    QTableWidget* grid = bubble->Grid();
    ASSERT_EQ(grid->rowCount(), c.rows);
    EXPECT_GE(grid->columnCount(), c.columns);
    // The header, or the first description, names the first field.
    EXPECT_EQ(grid->item(0, 0)->text(), "Id");
    if (c.columns == 3) EXPECT_EQ(grid->item(1, 2)->text().toStdString(), c.town);
    else EXPECT_EQ(grid->item(2, 1)->text().toStdString(), c.town);
    if (const char* run = std::getenv("LUMI_SCREENSHOT_RUN")) {
      QTest::qWait(300);
      Shot(run, kShots / ("view_bubble_" + std::to_string(c.columns) + "_columns.png"));
    }
    CloseBubble();
  }
}

// The orders of the first half of 2024, read by Python's csv module.
int OrdersOfTheFirstHalf() {
  const std::string command =
      "/usr/bin/python3 -c \"import csv,sys,datetime as d; print(sum(1 for r in "
      "csv.DictReader(open(sys.argv[1], encoding='utf-8'), delimiter=';') "
      "if d.date(2024,1,1) <= d.datetime.strptime(r['Jour'], '%d/%m/%Y').date() <= "
      "d.date(2024,6,30)))\" '" +
      (kDemo / "data" / "orders.csv").string() + "'";
  FILE* out = ::popen(command.c_str(), "r");
  int count = -1;
  if (out && std::fscanf(out, "%d", &count) != 1) count = -1;
  if (out) ::pclose(out);
  return count;
}

// The preview's save-data button writes the report's rows to a text file
// named in the save dialog (the extension added), says so and offers it;
// a file already there is replaced only when the user agrees.
TEST_F(ReportPreviewTest, TheSaveDataItemsWriteTheReportsRowsAndOfferTheFile) {
  BindLanguageLibrary(TEST_SUITE, "fr");  // the items' captions
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(preview->popSaveData, nullptr);
  QStringList items;
  for (QAction* item : preview->popSaveData->actions()) items << item->objectName();
  EXPECT_EQ(items, (QStringList{"popSaveData_TextFile", "popSaveData_Excel", "popSaveData_Word",
                                "popSaveData_XML", "popSaveData_Special"}));
  EXPECT_EQ(preview->popSaveData->actions()[0]->text().toStdString(),
            "Enregistrer fichier &texte...");
  if (std::getenv("LUMI_SCREENSHOT_RUN")) {
    fs::create_directories(kShots);
    preview->popSaveData->popup(
        preview->btSaveData->mapToGlobal(QPoint(0, preview->btSaveData->height())));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(preview->popSaveData));
    QTest::qWait(300);
    QImage shot = preview->window()->grab().toImage();
    {
      QPainter painter(&shot);
      painter.drawPixmap(preview->btSaveData->mapTo(preview->window(), QPoint(0, 0)) +
                             QPoint(0, preview->btSaveData->height()),
                         preview->popSaveData->grab());
    }
    EXPECT_TRUE(shot.save(QString::fromStdString((kShots / "preview_save_data.png").string())));
    preview->popSaveData->hide();
  }
  const fs::path folder = fs::path(LUMI_TEST_BINARY_DIR) / "save_data";
  fs::remove_all(folder);
  fs::create_directories(folder);
  ui_->files = {(folder / "Ventes").string()};
  ui_->buttons = {IDNO};  // not opened
  preview->btSaveData->click();
  const fs::path written = folder / "Ventes.txt";
  ASSERT_TRUE(fs::exists(written));
  ASSERT_EQ(ui_->asked.size(), 2u);
  EXPECT_EQ(ui_->asked[0].kind, "SelectFile");
  EXPECT_EQ(ui_->asked[0].text, (kDemo / "SalesByRegion.txt").string());
  EXPECT_EQ(ui_->asked[0].caption, LangStr(Msg::SaveReportDataTitle));
  EXPECT_NE(ui_->asked[1].text.find(written.string()), std::string::npos) << ui_->asked[1].text;
  std::ifstream in(written);
  int lines = 0;
  for (std::string line; std::getline(in, line);) lines += !line.empty();
  EXPECT_EQ(lines, OrdersOfTheFirstHalf() + 1);  // a header line, a line an order

  // Already there: refused, nothing written; agreed, written again.
  fs::resize_file(written, 0);
  for (const int answer : {IDNO, IDYES}) {
    ui_->asked.clear();
    ui_->files = {written.string()};
    ui_->buttons = {answer, IDNO};
    preview->popSaveData->actions()[0]->trigger();
    ASSERT_GE(ui_->asked.size(), 2u);
    EXPECT_EQ(ui_->asked[1].text, MakeMsg(Msg::OverwriteFile, written.string(), " ?", false));
    EXPECT_EQ(fs::file_size(written) > 0, answer == IDYES);
  }
  // The Data menu's item saves as the button does.
  ui_->files = {(folder / "FromTheMenu").string()};
  ui_->buttons = {IDNO};
  form_->UpdateMenus(true);
  form_->Menus->Action("Data_Save")->trigger();
  EXPECT_TRUE(fs::exists(folder / "FromTheMenu.txt"));
}

// Customers 1 to 40 of the demo, one a page with its number and name, in
// two report languages.
std::string FortyPages() {
  std::string text;
  for (const char* line : {"Corvalen Report",
                           "Version=4.11",
                           "RESOURCES",
                           "\tLanguages=FR, EN",
                           "DOCUMENT",
                           "\tUnit=Cm",
                           "\tDefaultLanguage=FR",
                           "\tTitle=FR, \"Clients\"",
                           "\tPaperSize=A4",
                           "\tLeftMargin=1",
                           "\tRightMargin=1",
                           "\tTopMargin=1",
                           "\tBottomMargin=1",
                           "\tDefaultFieldMargins=0, 0",
                           "\tFont=Arial, 10, Black",
                           "DATA",
                           "\tSourceType=Tables",
                           "\tConnector=TextFile",
                           "\tDatabase=Demo",
                           "\tDataset=customers",
                           "\tField=Id, Integer, Data, customers, Id",
                           "\t\tStatus=Selected, Visible",
                           "\t\tSort=0, Asc",
                           "\t\tFilter=<=, Value, 40",
                           "\tField=Nom, String, Data, customers, Nom",
                           "\t\tStatus=Selected, Visible",
                           "REPORT",
                           "\tBlock=Detail",
                           "\t\tWidth=19",
                           "\t\tHeight=20",
                           "\t\tField=Id, Integer, Data, Id",
                           "\t\t\tWidth=2",
                           "\t\t\tHeight=0.5",
                           "\t\tField=Nom, String, Data, Nom",
                           "\t\t\tX=3",
                           "\t\t\tWidth=8",
                           "\t\t\tHeight=0.5"})
    text += std::string(line) + "\r\n";
  return text;
}

TEST_F(ReportPreviewTest, SearchAndLanguageOnAFortyPageReport) {
  Start();
  const fs::path file = folder_ / "clients.qnd";
  std::ofstream(file, std::ios::binary) << FortyPages();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport(file.string(), {}, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  TPreviewForm* preview = window->PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return preview->Source().PageShown() == 1 && preview->btNext->isEnabled(); }));
  TPreviewDevice* device = preview->Source().PreviewDevice();
  ASSERT_NE(device, nullptr);
  // "12" typed in the search box: the run stops on page 12, customer 12's
  // number framed; the menu's search next follows the button.
  ui_->values.push_back("12");
  form_->Menus->Action("Edit_Search")->trigger();
  EXPECT_EQ(preview->Source().PageShown(), 12);
  EXPECT_TRUE(preview->btSearch->isChecked());
  EXPECT_EQ(device->Areas().SelectedAreas().size(), 1u);
  EXPECT_TRUE(preview->btSearchNext->isEnabled());
  form_->UpdateMenus(true);
  EXPECT_TRUE(form_->Menus->Action("Edit_SearchNext")->isEnabled());
  // Nothing further: message 1387, the search over.
  preview->btSearchNext->click();
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_EQ(ui_->asked.back().text.find(MessageText(Msg::SearchEnded)), 0u)
      << ui_->asked.back().text;
  EXPECT_FALSE(preview->btSearch->isChecked());
  EXPECT_TRUE(device->Areas().SelectedAreas().empty());
  // The language menu lists both; English chosen on page 25 (beyond the
  // threshold of 20) shows page 1.
  ASSERT_EQ(preview->popLang->actions().size(), 2);
  preview->Source().ShowPage(25);
  preview->RefreshDisplay();
  ASSERT_EQ(preview->Source().PageShown(), 25);
  preview->findChild<QAction*>("popLang_EN")->trigger();
  EXPECT_EQ(preview->Source().PageShown(), 1);
  EXPECT_EQ(device->Report().ReportLanguage(), "EN");
  EXPECT_TRUE(preview->findChild<QAction*>("popLang_EN")->isChecked());
}

// ----- Under Xvfb

// Share of pixels of `a` farther than half the grey range from every pixel
// of `b` at most one pixel away (two rasterizers differ by an edge pixel).
double DifferentShare(const QImage& a, const QImage& b) {
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  long different = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          near =
              std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(std::clamp(x + dx, 0, w - 1),
                                                            std::clamp(y + dy, 0, h - 1)))) <= 128;
      if (!near) ++different;
    }
  return double(different) / (double(w) * h);
}

// The area of an element on the page shown, in the paint box's pixels.
QRect BoxRect(TPreviewForm& preview, const TReportElement& element) {
  TPreviewDevice& device = *preview.Source().PreviewDevice();
  const double scale = preview.Source().Scale();
  if (const auto* areas = device.Areas().Areas())
    for (const auto& area : *areas)
      if (dynamic_cast<TRetouchArea*>(area.get()) && area->Element == &element)
        return QRect(QPoint(int(std::lround(area->Left * scale)) + 16,
                            int(std::lround(area->Top * scale)) + 16),
                     QPoint(int(std::lround(area->Right * scale)) + 16,
                            int(std::lround(area->Bottom * scale)) + 16));
  return {};
}

void Shot(const char* run, const fs::path& file) {
  fs::create_directories(kShots);
  ASSERT_EQ(std::system(("'" LUMI_PROJECT_DIR "/testkit/xvfb.sh' shot '" + std::string(run) +
                         "' '" + file.string() + "'")
                            .c_str()),
            0);
}

TEST_F(ReportPreviewTest, ScreenshotsOfTheMainWindowAndPageTwoSplit) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (main_window_screenshots)";
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->move(0, 0);
  Start();
  QTest::qWait(300);
  Shot(run, kShots / "main_window_empty.png");

  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  preview->btNext->click();
  for (QAction* item : preview->popZoom->actions())
    if (item->objectName() == "popZoom_150") item->trigger();
  preview->btHSplit->click();
  ASSERT_EQ(preview->Source().PageShown(), 2);
  // Our PDF of the page shown, through pdftoppm at 144 dpi: 150 % of the
  // preview's 96 dpi, drawn by another rasterizer than the screen's cairo.
  page::WritePagesToPdf({preview->Source().CurrentPage()}, (kShots / "sales_page2.pdf").string());
  ASSERT_EQ(
      std::system(("pdftoppm -r 144 -png -singlefile '" + (kShots / "sales_page2.pdf").string() +
                   "' '" + (kShots / "sales_page2_pdftoppm").string() + "'")
                      .c_str()),
      0);
  QTest::qWait(300);
  const fs::path shot = kShots / "sales_page2_150_split.png";
  Shot(run, shot);

  const QImage screen(QString::fromStdString(shot.string()));
  const QImage reference(QString::fromStdString((kShots / "sales_page2_pdftoppm.png").string()));
  ASSERT_FALSE(screen.isNull());
  ASSERT_FALSE(reference.isNull());
  // No window manager: widget positions on the screen are the screenshot's.
  const QPoint origin = preview->pnClient1->box->mapToGlobal(QPoint(16, 16));
  const QRect pane(preview->pnClient1->mapToGlobal(QPoint(0, 0)),
                   QSize(preview->pnClient1->VisibleWidth(), preview->pnClient1->VisibleHeight()));
  const QRect visible = pane.intersected(QRect(origin, reference.size()));
  ASSERT_GT(visible.width(), 200);
  ASSERT_GT(visible.height(), 200);
  const QImage seen = screen.copy(visible);
  const QImage expected = reference.copy(visible.translated(-origin));
  seen.save(QString::fromStdString((kShots / "sales_pane1_seen.png").string()));
  expected.save(QString::fromStdString((kShots / "sales_pane1_expected.png").string()));
  EXPECT_LT(DifferentShare(seen, expected), 0.002);

  // A second report beside the first: two document windows tiled.
  opener_->OpenReport((kDemo / "Invoices.qnd").string(), {}, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 2);
  form_->Window_Tile->trigger();
  QTest::qWait(500);
  Shot(run, kShots / "two_windows_tiled.png");
  for (QMdiSubWindow* child : form_->MdiArea()->subWindowList())
    EXPECT_GT(child->width(), 300) << child->windowTitle().toStdString();
}

TEST_F(ReportPreviewTest, ScreenshotsOfTheRetouchPanel) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (main_window_screenshots)";
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  run_->Language = LanguageTexts(Process().Language);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->move(0, 0);
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  preview->SetStandardScale(1.0);
  preview->btRetouch->click();
  TRetouchForm* panel = preview->RetouchPanel();
  ASSERT_NE(panel, nullptr);
  TPreviewDevice& device = *preview->Source().PreviewDevice();
  TReportBlock& header = *device.LoadedReport->BlockList().FindBlock("PageHeader");
  auto& period = dynamic_cast<TReportField&>(header.FieldByName("Periode"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BoxRect(*preview, period).isNull(); }, 5000));
  QTest::qWait(300);
  Shot(run, kShots / "retouch_nothing_selected.png");
  QTest::mouseClick(preview->pnClient2->box, Qt::LeftButton, {},
                    BoxRect(*preview, period).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &period);
  QTest::qWait(300);
  Shot(run, kShots / "retouch_field_selected.png");
  // The background and border lists draw their items as samples.
  for (QComboBox* list : {panel->cbBrushStyle, panel->cbBorderStyle}) {
    list->showPopup();
    QTest::qWait(200);
    list->view()->grab().save(QString::fromStdString(
        (kShots / ("retouch_" + list->objectName().toStdString() + ".png")).string()));
    list->hidePopup();
  }
  // Hidden, the field is offered by the dialog.
  panel->popHideSelectedFields->trigger();
  ASSERT_FALSE(period.GetVisible());
  ASSERT_EQ(panel->Controller().HiddenFields().size(), 1u);
  QTest::qWait(300);
  Shot(run, kShots / "retouch_field_hidden.png");
  panel->OnHiddenFieldsDialog = [&](TDlgSelectHiddenFieldsForm& dialog) {
    dialog.lbFields->item(0)->setSelected(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(300);
    const fs::path file = kShots / "retouch_hidden_fields_dialog.png";
    Shot(run, file);
    // Without a compositor the dialog's own window is not painted on the
    // screen: its picture is laid where it opened.
    QImage screen(QString::fromStdString(file.string()));
    {
      QPainter painter(&screen);
      painter.drawPixmap(dialog.geometry().topLeft(), dialog.grab());
    }
    screen.save(QString::fromStdString(file.string()));
    dialog.accept();
  };
  panel->SelectHiddenFields();
  EXPECT_TRUE(period.GetVisible());
  EXPECT_EQ(panel->Controller().CurrentElement(), &period);
}

// A retouch made on the page becomes the design's last state; undone on the
// Design tab (the only change the design view made), the Document tab runs
// the report as it was before the retouch, not the retouched one it showed.
TEST_F(DesignTabTest, ARetouchUndoneOnTheDesignTabIsUndoneOnTheDocumentTab) {
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  window_ = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  auto* component = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(component, nullptr);
  preview->SetStandardScale(1.0);
  preview->btRetouch->click();
  ASSERT_NE(preview->RetouchPanel(), nullptr);
  TPreviewDevice& device = *preview->Source().PreviewDevice();
  const auto title = [](TDeviceReport& report) -> TReportField& {
    return *report.FindBlock("PageHeader")->FieldByName("Titre").AsField();
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !BoxRect(*preview, title(*device.LoadedReport)).isNull(); }, 5000));
  const std::int32_t width = title(*device.LoadedReport).GetPWidth();
  // Grip 7, the left edge's middle, dragged 20 pixels to the left.
  QWidget* box = preview->pnClient2->box;
  QTest::mouseClick(box, Qt::LeftButton, {},
                    BoxRect(*preview, title(*device.LoadedReport)).center());
  const QRect r = BoxRect(*preview, title(*device.LoadedReport));
  const QPoint grip(r.left(), (r.top() + r.bottom() + 1) / 2);
  QTest::mousePress(box, Qt::LeftButton, {}, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(20, 0)),
                   box->mapToGlobal(QPointF(grip - QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  QTest::mouseRelease(box, Qt::LeftButton, {}, grip - QPoint(20, 0));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return title(*device.LoadedReport).GetPWidth() == width + 20; }, 5000));

  // The Design tab holds the retouch as its last state, and undoes it.
  window_->pcViewer->setCurrentIndex(docwin::tabDesign);
  ASSERT_EQ(window_->ActiveTab(), docwin::tabDesign);
  auto* view = dynamic_cast<TDesignTabView*>(window_->View(docwin::tabDesign));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(title(component->Design()).GetPWidth(), width + 20);
  ASSERT_TRUE(view->Form().btUndo->isEnabled());
  view->Form().btUndo->click();
  EXPECT_EQ(title(component->Design()).GetPWidth(), width);

  window_->pcViewer->setCurrentIndex(docwin::tabDocument);
  ASSERT_EQ(window_->ActiveTab(), docwin::tabDocument);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 1; }));
  EXPECT_EQ(title(*device.LoadedReport).GetPWidth(), width);
}

// Insertion > Champ, like the pop-up's "Créer champ", waits for the click
// that places the field; Insertion > Champ spécial > Libellé too.
TEST_F(DesignTabTest, TheInsertMenusFieldGoesWhereTheNextClickFalls) {
  Start();
  TDesignTabView* view = OpenDesign();
  ASSERT_NE(view, nullptr);
  TDesignViewerForm& design = view->Form();
  auto* component = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(component, nullptr);
  TReportBlock& detail = *component->Design().FindBlock("Detail");
  QWidget* surface = design.BandNamed("Detail")->Surface();
  const struct {
    const char* item;
    const char* made;
    int x, y;
  } cases[] = {{"RMInsert_Field", "Field1", 400, 2},
               {"RMInsert_CustomField_Label", "Label1", 520, 4}};
  for (const auto& c : cases) {
    form_->UpdateMenus(true);
    QAction* item = form_->Menus->Action(c.item);
    ASSERT_TRUE(item->isEnabled()) << c.item;
    const int before = detail.FieldCount();
    item->trigger();
    EXPECT_EQ(detail.FieldCount(), before) << c.item;  // not before the click
    EXPECT_EQ(design.MouseMode(), mmInsertField) << c.item;
    QTest::mouseClick(surface, Qt::LeftButton, {},
                      QPoint(design.Zoomed(c.x), design.Zoomed(c.y) + 18));
    ASSERT_EQ(detail.FieldCount(), before + 1) << c.item;
    const TReportField& made = *detail.Fields(before).AsField();
    EXPECT_EQ(made.Name(), c.made);
    EXPECT_EQ(made.CanvasPX(), c.x) << c.item;
    EXPECT_EQ(made.PY(), c.y) << c.item;
    EXPECT_EQ(component->UndoDescription(0), "Créer champ");
  }
}

// Leaving with unsaved changes asks to save them: Annuler keeps the program
// and its report open, Non closes without writing, Oui (here from Quitter)
// writes the report first. Retouches made on the page are changes too.
TEST_F(DesignTabTest, ClosingWithUnsavedChangesAsksToSave) {
  const fs::path folder = folder_ / "closing";
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png");
  const fs::path file = folder / "Sales.qnd";
  fs::copy_file(kDemo / "SalesByRegion.qnd", file);
  // A field's statement in the file, up to the next field.
  const auto statement = [&file](const std::string& field) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("Field=" + field + ",");
    if (at == std::string::npos) return std::string();
    return text.substr(at, text.find("Field=", at + 1) - at);
  };
  const std::string client = statement("Client"), title = statement("Titre");
  ASSERT_FALSE(client.empty());
  const auto asked = [this] {
    return std::count_if(ui_->asked.begin(), ui_->asked.end(), [](const auto& a) {
      return a.text.find(LangStr(Msg::SaveReportChanges)) != std::string::npos;
    });
  };
  Start();
  CurrentRun().qyMuteMode = false;  // the questions come to the scripted boxes
  const auto open = [&]() -> TPreviewForm* {
    opener_->OpenReport(file.string(), kPeriod, "");
    window_ = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->currentSubWindow());
    TPreviewForm* preview = window_ ? window_->PreviewForm() : nullptr;
    if (!preview || !QTest::qWaitFor([&] { return preview->Source().PageShown() == 1; }))
      return nullptr;
    return preview;
  };
  ASSERT_NE(open(), nullptr);
  window_->pcViewer->setCurrentIndex(docwin::tabDesign);
  auto* view = dynamic_cast<TDesignTabView*>(window_->View(docwin::tabDesign));
  ASSERT_NE(view, nullptr);
  TDesignViewerForm& design = view->Form();
  auto* component = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(component, nullptr);
  const TReportField& moved =
      *component->Design().FindBlock("Detail")->FieldByName("Client").AsField();
  QWidget* surface = design.BandNamed("Detail")->Surface();
  const QPoint from(design.Zoomed(moved.CanvasPX() + moved.GetPWidth() / 2),
                    design.Zoomed(moved.PY() + moved.GetPHeight() / 2) + 18);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  for (int dx : {10, 20, 30}) QTest::mouseMove(surface, from + QPoint(dx, 0));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(30, 0));
  ASSERT_EQ(component->UndoDescription(0), "Déplacement");

  ui_->buttons = {IDCANCEL};
  EXPECT_FALSE(form_->close());
  EXPECT_EQ(asked(), 1);
  EXPECT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(statement("Client"), client);
  ui_->buttons = {IDNO};
  window_->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(statement("Client"), client);

  // A width typed and the window closed before the typing's delay is over.
  ASSERT_NE(open(), nullptr);
  window_->pcViewer->setCurrentIndex(docwin::tabDesign);
  view = dynamic_cast<TDesignTabView*>(window_->View(docwin::tabDesign));
  ASSERT_NE(view, nullptr);
  auto* typed = dynamic_cast<TDesignReport*>(&window_->Report());
  ASSERT_NE(typed, nullptr);
  view->Form().SelectElement(*typed->Design().FindBlock("Detail")->FieldByName("Client").AsField());
  TPropertyPages& pages = *view->Form().pcProps;
  pages.setCurrentWidget(pages.tabFieldBounds);
  pages.eFieldWidth->setFocus();
  pages.eFieldWidth->findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(pages.eFieldWidth->findChild<QLineEdit*>(), "7");
  ui_->buttons = {IDNO};
  window_->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().isEmpty(); }));
  EXPECT_EQ(asked(), 3);
  EXPECT_EQ(statement("Client"), client);

  // A retouch: the title in italics on the page.
  TPreviewForm* preview = open();
  ASSERT_NE(preview, nullptr);
  preview->btRetouch->click();
  TRetouchForm* panel = preview->RetouchPanel();
  ASSERT_NE(panel, nullptr);
  TPreviewDevice& device = *preview->Source().PreviewDevice();
  const TReportElement& shown =
      device.LoadedReport->BlockList().FindBlock("PageHeader")->FieldByName("Titre");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BoxRect(*preview, shown).isNull(); }, 5000));
  QTest::mouseClick(preview->pnClient2->box, Qt::LeftButton, {}, BoxRect(*preview, shown).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &shown);
  panel->btFontItalic->click();
  ui_->buttons = {IDYES};
  form_->Menus->Action("File_Exit")->trigger();
  EXPECT_EQ(asked(), 4);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_NE(statement("Titre").find("Italic"), std::string::npos) << statement("Titre");
  EXPECT_EQ(title.find("Italic"), std::string::npos);
}

TEST_F(DesignTabTest, ScreenshotOfTheDesignTab) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (main_window_screenshots)";
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->move(0, 0);
  Start();
  ASSERT_NE(OpenDesign(), nullptr);
  QTest::qWait(500);
  Shot(run, kShots / "design_tab.png");
}

// The demo's sales made by the builder, with two break keys (region,
// customer) and the amount summed: the Cube tab shows, its hypercube's grand total is what sqlite3
// sums over the same CSV files for the period, and the cube is drawn.
TEST_F(ReportPreviewTest, CubeTabOfTheSalesWithTwoKeys) {
  RegisterCubeTab();
  const fs::path folder = fs::temp_directory_path() / ("cube_tab_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png", fs::copy_options::overwrite_existing);
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string qnd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string amount =
      "\tField=Montant, Float, Data, orders, Montant\r\n\t\tStatus=Selected, Visible";
  const std::size_t at = qnd.find(amount);
  ASSERT_NE(at, std::string::npos);
  qnd.replace(at, amount.size(), amount + ", Totalized\r\n\t\tSummary=Sum");
  qnd.insert(qnd.find("REPORT\r\n"), "\tKey=Region\r\n\tKey=Nom\r\nBUILDER=Quillory\r\n");
  std::ofstream(folder / "Sales.qnd", std::ios::binary) << qnd;

  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  window->UpdateTabs();
  ASSERT_TRUE(window->TabVisible(docwin::tabCube));
  ASSERT_TRUE(window->ActivateTab(docwin::tabCube));
  auto* view = dynamic_cast<TCubeTabView*>(window->View(docwin::tabCube));
  ASSERT_NE(view, nullptr);
  TCubeViewerForm& cube = view->Form();
  EXPECT_EQ(cube.lbAxes->count(), 2);
  EXPECT_FALSE(cube.cbZValues->isVisible());
  EXPECT_GT(cube.Model().Count(0), 1);
  EXPECT_GT(cube.Model().Count(1), 1);

  const std::string script =
      ".mode csv\n.separator ;\n.import '" + (kDemo / "data/orders.csv").string() +
      "' orders\n.import '" + (kDemo / "data/customers.csv").string() +
      "' customers\n.mode list\nselect printf('%.2f', sum(cast(o.Montant as real))) from orders o "
      "join "
      "customers c on c.Id = o.Client where substr(o.Jour, 7, 4) || substr(o.Jour, 4, 2) || "
      "substr(o.Jour, 1, 2) between '20240101' and '20240630';\n";
  std::ofstream(folder / "sum.sql") << script;
  std::string expected;
  if (FILE* p =
          ::popen(("sqlite3 :memory: < '" + (folder / "sum.sql").string() + "'").c_str(), "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, p)) expected = buf;
    ::pclose(p);
  }
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  char total[64];
  std::snprintf(total, sizeof total, "%.2f", double(cube.Model().Cell(-1, -1, -1)));
  EXPECT_EQ(total, expected);
  EXPECT_FALSE(cube.BackBuffer().isNull());
  window->close();
  fs::remove_all(folder);
}

// The builder's sales report: its Data tab shows the rows in the data view
// with its tool bar docked, its Chart tab the chart view (the design bar
// open while no value is charted), and the tabs switch back and forth.
// The demo's sales written to `folder` as a builder's list grouped by
// region in paragraphs, the amounts totalled. With `builderFooters` the
// footers are named as the builder names them: the region's total after
// its data field, and a report footer the chart band is printed after.
void WriteGroupedSales(const fs::path& folder, bool builderFooters = false) {
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png", fs::copy_options::overwrite_existing);
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string qnd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string amount =
      "\tField=Montant, Float, Data, orders, Montant\r\n\t\tStatus=Selected, Visible";
  ASSERT_NE(qnd.find(amount), std::string::npos);
  qnd.replace(qnd.find(amount), amount.size(), amount + ", Totalized\r\n\t\tSummary=Sum");
  qnd.insert(qnd.find("REPORT\r\n"),
             "\tKey=Region\r\n\tKey=Nom\r\nBUILDER=Quillory\r\n\tLayout=Paragraph\r\n");
  if (builderFooters) {
    const std::string total = "Field=Total, Float, Calc, PrecalcSum, Montant, 1";
    ASSERT_NE(qnd.find(total), std::string::npos);
    qnd.replace(qnd.find(total), total.size(),
                "Field=Montant, Float, Calc, PrecalcSum, Montant, 1");
    qnd += "\tBlock=GroupFooter0\r\n\t\tWidth=18\r\n\t\tHeight=0.2\r\n";
  }
  std::ofstream(folder / "Sales.qnd", std::ios::binary) << qnd;
}

// The tab's toolbar is the one the main window shows, with the tab's
// commands on it, and the menus are the tab's kind of view.
void ReportPreviewTest::ExpectDockedWithItsCommands(QToolBar* bar, int kind,
                                                    std::initializer_list<const char*> buttons) {
  SCOPED_TRACE(bar->parentWidget() ? bar->parentWidget()->objectName().toStdString() : "");
  EXPECT_EQ(form_->FActiveViewKind, kind);
  EXPECT_TRUE(form_->Menus->Menu("Edit")->menuAction()->isVisible());
  EXPECT_EQ(bar->parentWidget(), form_->pnToolBarParent);
  EXPECT_TRUE(form_->pnToolBarContainer->isVisible());
  EXPECT_TRUE(bar->isVisible());
  EXPECT_GE(form_->pnToolBarContainer->height(), bar->sizeHint().height());
  for (const char* name : buttons) {
    auto* button = bar->findChild<QToolButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->isVisible()) << name;
  }
}

TEST_F(ReportPreviewTest, DataAndChartTabsOfTheSales) {
  RegisterDataTab();
  RegisterChartTab();
  const fs::path folder = fs::temp_directory_path() / ("data_tab_" + std::to_string(::getpid()));
  WriteGroupedSales(folder);

  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  window->UpdateTabs();
  ASSERT_TRUE(window->TabVisible(docwin::tabData));
  ASSERT_TRUE(window->TabVisible(docwin::tabChart));

  ASSERT_TRUE(window->ActivateTab(docwin::tabData));
  auto* data = dynamic_cast<TDataTabView*>(window->View(docwin::tabData));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(window->ActiveToolBar(), data->ToolBar());
  ExpectDockedWithItsCommands(data->Form().ToolBar, menus::kViewData,
                              {"btStopLoading", "btSearch", "btSearchNext", "btSpotLight",
                               "btExplorer", "btRecord", "btSaveData", "btSave", "btClose"});
  EXPECT_EQ(data->Form().State(), TDataViewerForm::stReady);
  QTableWidget* grid = data->Form().grData;
  ASSERT_GT(grid->columnCount(), 2);
  ASSERT_NE(grid->item(0, 1), nullptr);
  EXPECT_FALSE(grid->item(0, 1)->text().isEmpty());
  EXPECT_TRUE(data->Form().btExplorer->isEnabled());  // the builder's paragraphs group it
  // The main window's Edit menu reaches the view: the current row, one field a line.
  ASSERT_TRUE(data->RunMenuCommand("Edit_CopyRow"));
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(grid->horizontalHeaderItem(1)->text() +
                                                           "=" + grid->item(0, 1)->text() + "\n"));

  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  auto* chart = dynamic_cast<TChartTabView*>(window->View(docwin::tabChart));
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(window->ActiveToolBar(), chart->ToolBar());
  ExpectDockedWithItsCommands(
      chart->Form().ToolBar, menus::kViewChart,
      {"btFirst", "btPrev", "btNext", "btLast", "btLessPoints", "btMorePoints", "btUndoZoom",
       "btPrint", "btDesign", "btSave", "btWhatIsThis", "btClose"});
  EXPECT_EQ(chart->Form().Chart().Series.empty(), chart->Form().btDesign->isChecked());
  ASSERT_TRUE(chart->RunMenuCommand("Edit_Copy"));
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/x-emf"));
  // The report had no chart: the defaults the view gave it are no change,
  // leaving the tab asks nothing.
  ASSERT_TRUE(window->ActivateTab(docwin::tabData));
  EXPECT_TRUE(ui_->asked.empty());
  EXPECT_EQ(window->View(docwin::tabData), data);  // made once, shown again
  // A chart changed is offered once; "no" leaves the document as it is.
  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  EXPECT_TRUE(ui_->asked.empty());
  chart->Form().btType[2]->click();
  ui_->buttons.push_back(IDNO);
  ASSERT_TRUE(window->ActivateTab(docwin::tabData));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.find(MessageText(Msg::IntegrateChartQuestion)), 0u);
  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  ASSERT_TRUE(window->ActivateTab(docwin::tabData));
  EXPECT_EQ(ui_->asked.size(), 1u);
  ASSERT_TRUE(window->ActivateTab(docwin::tabDocument));
  window->close();
  fs::remove_all(folder);
}

// Every tool button of the document window's tabs shows a picture, with
// its French text as its tooltip: the preview's, the cube's, the data
// view's, the chart view's (its chart kinds too), the script view's and the
// design view's.
TEST_F(DesignTabTest, EveryToolButtonOfTheTabsShowsAPictureWithItsTextAsTooltip) {
  RegisterCubeTab();
  RegisterDataTab();
  RegisterChartTab();
  RegisterScriptTab(*form_);
  const fs::path folder = fs::temp_directory_path() / ("tab_icons_" + std::to_string(::getpid()));
  WriteGroupedSales(folder);
  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->PreviewForm(), nullptr);
  window->UpdateTabs();
  const auto bars = [&](docwin::Tab tab) -> std::vector<QWidget*> {
    TViewerView* view = window->View(tab);
    switch (tab) {
      case docwin::tabDocument: return {window->PreviewForm()->ToolBar};
      case docwin::tabChart:
        return {view->ToolBar(),
                dynamic_cast<TChartTabView&>(*view).Form().pnChartViewer->findChild<QToolBar*>(
                    "tbGraphType")};
      case docwin::tabScript:
        return {dynamic_cast<TScriptTabView&>(*view).Form().btSearch->parentWidget()};
      case docwin::tabDesign: return {dynamic_cast<TDesignTabView&>(*view).Form().tbDesign};
      default: return {view->ToolBar()};
    }
  };
  for (docwin::Tab tab : {docwin::tabDocument, docwin::tabCube, docwin::tabData, docwin::tabChart,
                          docwin::tabScript, docwin::tabDesign}) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(window->TabVisible(tab));
    ASSERT_TRUE(window->ActivateTab(tab));
    ASSERT_TRUE(tab == docwin::tabDocument || window->View(tab));
    int buttons = 0;
    for (QWidget* bar : bars(tab)) {
      ASSERT_NE(bar, nullptr);
      for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        if (button->objectName().startsWith("qt_")) continue;  // the toolbar's own
        SCOPED_TRACE(button->objectName().toStdString());
        ++buttons;
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->property(kSuiteIconProperty).toString().isEmpty());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_GT(button->toolTip().size(), 3) << button->toolTip().toStdString();
      }
    }
    EXPECT_GE(buttons, 4);
  }
  ASSERT_TRUE(window->ActivateTab(docwin::tabDocument));
  window->close();
  fs::remove_all(folder);
}

// On a desktop-sized X screen with a window manager, the main window
// maximised: the tabs are chosen by mouse clicks the X server delivers
// (xdotool); each tab's toolbar is on the screen below the menus, its
// pictures drawn (screenshots/tab_toolbar_*.png); leaving the chart tab
// unchanged asks nothing, changed it asks once.
TEST_F(DesignTabTest, TabToolBarsOnADesktop) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb with a window manager (tab_toolbars_on_a_desktop)";
  RegisterDataTab();
  RegisterChartTab();
  const fs::path folder = fs::temp_directory_path() / ("tab_bars_" + std::to_string(::getpid()));
  WriteGroupedSales(folder);
  form_->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->FStarted; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->width() > 1400; }, 5000)) << form_->width();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  TPreviewForm* preview = window->PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 1; }, 10000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  window->UpdateTabs();
  const auto click = [&](docwin::Tab tab) {
    QTabBar* bar = window->pcViewer->tabBar();
    const QPoint at = bar->mapToGlobal(bar->tabRect(tab).center());
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(at.x()) + " " +
                           std::to_string(at.y()) + " click 1")
                              .c_str()),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ActiveTab() == tab; }, 10000)) << tab;
    QTest::qWait(400);
  };
  // The toolbar on the screen: inside the main window under its menu bar,
  // and each of the named buttons shows a picture of several colours.
  const auto onScreen = [&](QWidget* bar, const char* shot,
                            std::initializer_list<const char*> buttons) {
    SCOPED_TRACE(shot);
    ASSERT_TRUE(bar->isVisible());
    const QRect global(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_TRUE(form_->geometry().contains(global)) << global.x() << "," << global.y();
    EXPECT_GE(global.top(), form_->menuBar()->mapToGlobal(QPoint(0, 0)).y() + 10);
    const fs::path file = kShots / ("tab_toolbar_" + std::string(shot) + ".png");
    QTest::qWait(500);
    Shot(run, file);
    const QImage screen(QString::fromStdString(file.string()));
    ASSERT_FALSE(screen.isNull());
    for (const char* name : buttons) {
      auto* button = bar->findChild<QToolButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      ASSERT_TRUE(button->isVisible()) << name;
      const QImage seen = screen.copy(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
      std::set<QRgb> colours;
      for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) colours.insert(seen.pixel(x, y));
      EXPECT_GT(colours.size(), 6u) << name;
    }
  };
  onScreen(preview->ToolBar, "document", {"btFirst", "btNext", "btZoom", "btHand", "btClose"});
  ui_->asked.clear();
  click(docwin::tabData);
  auto* data = dynamic_cast<TDataTabView*>(window->View(docwin::tabData));
  ASSERT_NE(data, nullptr);
  onScreen(data->Form().ToolBar, "data", {"btSearch", "btSpotLight", "btRecord", "btClose"});
  click(docwin::tabChart);
  auto* chart = dynamic_cast<TChartTabView*>(window->View(docwin::tabChart));
  ASSERT_NE(chart, nullptr);
  onScreen(chart->Form().ToolBar, "chart",
           {"btFirst", "btLessPoints", "btMorePoints", "btPrint", "btDesign", "btClose"});
  click(docwin::tabData);
  EXPECT_TRUE(ui_->asked.empty());
  click(docwin::tabChart);
  if (!chart->Form().btDesign->isChecked()) chart->Form().btDesign->click();
  QTest::qWait(300);
  Shot(run, kShots / "tab_toolbar_chart_design_bar.png");
  chart->Form().btType[2]->click();
  ui_->buttons.push_back(IDNO);
  click(docwin::tabData);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.find(MessageText(Msg::IntegrateChartQuestion)), 0u);
  click(docwin::tabDesign);
  auto* design = dynamic_cast<TDesignTabView*>(window->View(docwin::tabDesign));
  ASSERT_NE(design, nullptr);
  onScreen(design->Form().tbDesign, "design",
           {"btUndo", "btSearch", "btToolBox", "btProps", "btTranslationMode", "btQuery",
            "btSaveAs", "btClose"});
  click(docwin::tabDocument);
  window->close();
  fs::remove_all(folder);
}

// The document window closed while its Data tab loads the rest of the
// rows (the close comes in through the events the loading lets run), by
// itself or by the main window closing: the loading stops, and the window,
// its view and the report's engine stay until it has returned; then the
// window closes, and the main window with it when it was the one closed.
TEST_F(ReportPreviewTest, ClosingTheWindowWhileTheDataTabLoadsClosesItAfterTheLoading) {
  RegisterDataTab();
  const fs::path folder = fs::temp_directory_path() / ("data_close_" + std::to_string(::getpid()));
  WriteGroupedSales(folder);
  for (const bool mainClosed : {false, true}) {
    SCOPED_TRACE(mainClosed ? "main window closed" : "document window closed");
    Start();
    CurrentRun().qyMuteMode = false;
    opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
    ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
    QPointer<TLiveViewerForm> window =
        dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
    ASSERT_NE(window, nullptr);
    window->UpdateTabs();
    // The rows loaded a screenful at a time, as from a slow database.
    TDataEngine* engine = window->CurrentReport().ReportEngine();
    ASSERT_NE(engine, nullptr);
    engine->DropMemTable();
    engine->LoadMemTable(40, {});
    ASSERT_EQ(engine->MemTable()->Status, lsPreLoaded);
    ASSERT_TRUE(window->ActivateTab(docwin::tabData));
    auto* data = dynamic_cast<TDataTabView*>(window->View(docwin::tabData));
    ASSERT_NE(data, nullptr);
    TDataViewerForm& view = data->Form();
    int reports = 0;
    bool stayed = false;
    auto rest = view.LoadRest;
    view.LoadRest = [&, rest](const TLoadProgress& progress) {
      rest([&](std::int64_t row, bool& stop) {
        if (++reports == 2)
          QTimer::singleShot(0, window.data(), [&] {
            if (mainClosed) form_->close();
            else window->close();
            stayed = window && window->View(docwin::tabData) == data;
          });
        progress(row, stop);
      });
    };
    QTest::keyClick(view.grData, Qt::Key_End);
    ASSERT_TRUE(window);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(window->View(docwin::tabData), data);
    EXPECT_EQ(engine->MemTable()->Status, lsStopped);
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(form_->isVisible());
    // The close asked is carried out once the loading has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    EXPECT_TRUE(form_->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(form_->isVisible(), !mainClosed);
    for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  }
  fs::remove_all(folder);
}

// A changed chart goes into the document: leaving the Chart tab asks 12142,
// yes makes the chart band in the report the run holds and in the report
// held (the undo state "Graphique"), the preview runs again from page 1 and
// its run feeds the band one point per region, summing the region's amounts;
// a later change asks 12143 and "no" leaves the document's chart as it was.
// The tab's Query, Wizard and Save buttons run the main window's commands.
TEST_F(ReportPreviewTest, ChangedChartGoesIntoTheDocument) {
  RegisterChartTab();
  const fs::path folder = fs::temp_directory_path() / ("chart_tab_" + std::to_string(::getpid()));
  WriteGroupedSales(folder, true);
  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  auto* component = dynamic_cast<TDesignReport*>(&window->Report());
  ASSERT_NE(component, nullptr);
  TPreviewForm* preview = window->PreviewForm();
  ASSERT_NE(preview, nullptr);
  TDeviceReport& loaded = *preview->Source().PreviewDevice()->LoadedReport;
  window->UpdateTabs();
  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  auto* view = dynamic_cast<TChartTabView*>(window->View(docwin::tabChart));
  ASSERT_NE(view, nullptr);
  TChartViewerForm& chart = view->Form();

  // The main window's commands: Save is shown, the Query button follows
  // its command's state.
  QAction* query = form_->Menus->Action("Data_Query");
  ASSERT_NE(query, nullptr);
  EXPECT_FALSE(chart.btSave->isHidden());
  EXPECT_EQ(chart.btQuery->isHidden(), !query->isVisible());
  EXPECT_EQ(chart.btQuery->isEnabled(), query->isEnabled());
  query->setEnabled(!query->isEnabled());
  EXPECT_EQ(chart.btQuery->isEnabled(), query->isEnabled());
  query->setEnabled(!query->isEnabled());
  int saves = 0;
  QAction* save = form_->Menus->Action("File_Save");
  ASSERT_NE(save, nullptr);
  QObject::connect(save, &QAction::triggered, save, [&saves] { ++saves; });
  const bool saveEnabled = save->isEnabled();
  chart.btSave->click();
  EXPECT_EQ(saves, saveEnabled ? 1 : 0);
  ui_->asked.clear();
  ui_->fileBoxes.clear();

  // The amounts charted: a region's sum is one point.
  TMemoryTable& table = chart.Table();
  int amount = -1, region = -1;
  for (int f = 0; f < table.FieldDefs.Count(); ++f) {
    if (table.FieldDefs.GetFieldName(f) == "Montant") amount = f;
    if (table.FieldDefs.GetFieldName(f) == "Region") region = f;
  }
  ASSERT_GE(amount, 0);
  ASSERT_GE(region, 0);
  ASSERT_NE(chart.YFieldBoxes.at(std::size_t(amount)), nullptr);
  // The amounts alone (the defaults the view gave chart the order numbers too).
  for (int f = 0; f < table.FieldDefs.Count(); ++f)
    if (QCheckBox* box = chart.YFieldBoxes.at(std::size_t(f)))
      if (box->isChecked() != (f == amount)) box->click();
  ASSERT_EQ(chart.ValueGFields().size(), 1u);
  std::map<std::string, double> sums;
  for (std::int64_t r = 0; r < table.RecordCount(); ++r) {
    const TDataRecord& record = *table.GetRecords(r);
    sums[record.GetValueAsString(region, TFormatSettings::Internal())] +=
        double(record.GetValueAsFloat(amount));
  }
  ASSERT_GT(sums.size(), 1u);

  ui_->buttons.push_back(IDYES);
  ASSERT_TRUE(window->ActivateTab(docwin::tabDocument));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.find(MessageText(Msg::IntegrateChartQuestion)), 0u);
  auto* band = dynamic_cast<TGraphicBlock*>(loaded.FindBlock("Chart"));
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(band->YFieldCount(), 1);
  EXPECT_NE(loaded.FindBlock("ChartHeader"), nullptr);
  ASSERT_TRUE(component->HasDesign());
  EXPECT_NE(component->Design().FindBlock("Chart"), nullptr);
  auto* builder = dynamic_cast<TReportBuilder*>(component->Design().Builder());
  ASSERT_NE(builder, nullptr);
  EXPECT_TRUE(builder->Chart);
  ASSERT_TRUE(component->CanUndo());
  EXPECT_EQ(component->UndoDescription(0), LangStr(Msg::ViewerTabChart));
  EXPECT_TRUE(component->Design().Device().Modified);
  // The run from page 1 to the last page feeds the band.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return preview->Source().PageShown() == 1 && preview->btNext->isEnabled(); }, 10000));
  QTest::keyClick(preview->ePageNumber, Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->btNext->isEnabled(); }, 10000));
  EXPECT_GT(band->PrintCount, 0);  // after the report's footer
  ASSERT_FALSE(band->Chart.Series.empty());
  const chart::TSeries& points = band->Chart.Series[0];
  ASSERT_EQ(points.Points.size(), sums.size());
  double total = 0, expected = 0;
  for (const chart::TChartPoint& p : points.Points) total += p.Value;
  for (const auto& [name, sum] : sums) expected += sum;
  EXPECT_NEAR(total, expected, 0.01);
  for (const chart::TChartPoint& p : points.Points) {
    bool found = false;
    for (const auto& [name, sum] : sums) found = found || std::abs(sum - p.Value) < 0.005;
    EXPECT_TRUE(found) << p.Value;
  }

  // Once more: the document has its chart, "no" keeps it as it is, and the
  // same change is not asked twice.
  ui_->asked.clear();
  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  chart.btType[2]->click();
  ui_->buttons.push_back(IDNO);
  ASSERT_TRUE(window->ActivateTab(docwin::tabDocument));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.find(MessageText(Msg::KeepChartChangesQuestion)), 0u);
  EXPECT_EQ(band->GraphicType, grLine);
  EXPECT_EQ(component->UndoDescription(0), LangStr(Msg::ViewerTabChart));
  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  ASSERT_TRUE(window->ActivateTab(docwin::tabDocument));
  EXPECT_EQ(ui_->asked.size(), 1u);
  window->close();
  fs::remove_all(folder);
}

// A report written by hand names its fields as it likes and has no report
// footer: the chart put into it mirrors the region's title and the
// region's total, prints after an empty report footer made for it, and
// its run gives one point per region, each what sqlite3 sums over the
// demo's CSV files for the period. The chart defaults the view gave
// (the report had none) are offered once the user changes the chart.
TEST_F(ReportPreviewTest, ChartIntoAHandWrittenReportPrintsItsPoints) {
  RegisterChartTab();
  const fs::path folder = fs::temp_directory_path() / ("chart_hand_" + std::to_string(::getpid()));
  WriteGroupedSales(folder);
  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  TPreviewForm* preview = window->PreviewForm();
  ASSERT_NE(preview, nullptr);
  TDeviceReport& loaded = *preview->Source().PreviewDevice()->LoadedReport;
  ASSERT_EQ(loaded.FindBlock("GroupFooter0"), nullptr);
  window->UpdateTabs();
  ASSERT_TRUE(window->ActivateTab(docwin::tabChart));
  auto* view = dynamic_cast<TChartTabView*>(window->View(docwin::tabChart));
  ASSERT_NE(view, nullptr);
  TChartViewerForm& chart = view->Form();
  EXPECT_FALSE(chart.ChartChanged);  // the defaults are no change of the user's
  // The defaults chart the totalizable fields: the order numbers and the
  // amounts.
  ASSERT_EQ(chart.ValueGFields().size(), 2u);
  ASSERT_NE(chart.Chart().Series.size(), 0u);
  // The legend moved to the bottom: a change to offer.
  chart.cbLegendPosition->activated(3);
  EXPECT_TRUE(chart.ChartChanged);

  ui_->asked.clear();
  ui_->buttons.push_back(IDYES);
  ASSERT_TRUE(window->ActivateTab(docwin::tabDocument));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.find(MessageText(Msg::IntegrateChartQuestion)), 0u);
  auto* band = dynamic_cast<TGraphicBlock*>(loaded.FindBlock("Chart"));
  ASSERT_NE(band, nullptr);
  ASSERT_NE(band->XField(), nullptr);
  EXPECT_EQ(band->XField()->DbFieldName, "GroupHeader1.Titre");
  // The amounts mirror the region's total; the order numbers, which the
  // footer does not total, a hidden total made for the chart.
  ASSERT_EQ(band->YFieldCount(), 2);
  std::map<std::string, std::string> mirrored;
  for (int i = 0; i < band->YFieldCount(); ++i)
    mirrored[band->GetYFields(i)->Name()] = band->GetYFields(i)->DbFieldName;
  EXPECT_EQ(mirrored["Montant"], "GroupFooter1.Total");
  EXPECT_EQ(mirrored["Commande"], "GroupFooter1.Commande");
  ASSERT_NE(loaded.FindBlock("GroupFooter1")->FindField("Commande"), nullptr);
  TReportBlock* footer = loaded.FindBlock("GroupFooter0");
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(footer->GetPHeight(), 0);
  EXPECT_EQ(footer->PrintAfterFormula, "Chart");
  // The held report keeps the chart's roles by the chart fields' names.
  auto* component = dynamic_cast<TDesignReport*>(&window->Report());
  ASSERT_NE(component, nullptr);
  ASSERT_TRUE(component->HasDesign());
  component->UpdateFieldRoles();
  ASSERT_NE(component->ChartLabelField, nullptr);
  EXPECT_EQ(component->ChartLabelField->Name, "Region");

  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return preview->Source().PageShown() == 1 && preview->btNext->isEnabled(); }, 10000));
  QTest::keyClick(preview->ePageNumber, Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->btNext->isEnabled(); }, 10000));
  EXPECT_GT(band->PrintCount, 0);
  ASSERT_FALSE(band->Chart.Series.empty());

  std::ofstream(folder / "sums.sql")
      << ".mode csv\n.separator ;\n.import '" << (kDemo / "data/orders.csv").string()
      << "' orders\n.import '" << (kDemo / "data/customers.csv").string()
      << "' customers\n.mode list\nselect c.Region, sum(cast(o.Id as integer)), "
         "printf('%.2f', sum(cast(o.Montant as real))) "
         "from orders o join customers c on c.Id = o.Client where substr(o.Jour, 7, 4) || "
         "substr(o.Jour, 4, 2) || substr(o.Jour, 1, 2) between '20240101' and '20240630' "
         "group by c.Region;\n";
  // Region -> order numbers' sum, amounts' sum.
  std::map<std::string, std::pair<double, double>> expected;
  if (FILE* p =
          ::popen(("sqlite3 :memory: < '" + (folder / "sums.sql").string() + "'").c_str(), "r")) {
    char buf[256] = {};
    while (std::fgets(buf, sizeof buf, p)) {
      std::string line = buf;
      const auto amount = line.rfind('|');
      const auto orders = amount == std::string::npos ? amount : line.rfind('|', amount - 1);
      if (orders == std::string::npos) continue;
      expected[line.substr(0, orders)] = {std::stod(line.substr(orders + 1)),
                                          std::stod(line.substr(amount + 1))};
    }
    ::pclose(p);
  }
  ASSERT_GT(expected.size(), 3u);
  ASSERT_EQ(band->Chart.Series.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const chart::TSeries& series = band->Chart.Series[std::size_t(i)];
    const bool amounts = band->GetYFields(i)->Name() == "Montant";
    ASSERT_EQ(series.Points.size(), expected.size()) << series.Title;
    for (const chart::TChartPoint& p : series.Points) {
      ASSERT_EQ(expected.count(p.Label), 1u) << p.Label;
      const auto [orders, amount] = expected[p.Label];
      EXPECT_NEAR(p.Value, amounts ? amount : orders, 0.005) << series.Title << " " << p.Label;
    }
  }
  window->close();
  fs::remove_all(folder);
}

TEST_F(ReportPreviewTest, RetouchingSalesByRegionOnItsPage) {
  // The panel's texts come from the French language library.
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  run_->Language = LanguageTexts(Process().Language);
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  preview->SetStandardScale(1.0);
  preview->btRetouch->click();
  TRetouchForm* panel = preview->RetouchPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), preview->pnRetouchBarContainer);
  TPreviewDevice& device = *preview->Source().PreviewDevice();
  auto& title = dynamic_cast<TReportField&>(
      device.LoadedReport->BlockList().FindBlock("PageHeader")->FieldByName("Titre"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BoxRect(*preview, title).isNull(); }, 5000));
  QWidget* box = preview->pnClient2->box;
  QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, title).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &title);
  EXPECT_EQ(panel->cbFontColor->count(), 17);
  EXPECT_EQ(panel->cbFontColor->currentIndex(), 0);  // black
  EXPECT_FALSE(panel->pnDocument->isVisible());
  EXPECT_TRUE(panel->pnFont->isVisible());

  // Grip 7, the left edge's middle, dragged 20 pixels to the left.
  const std::int32_t width = title.GetPWidth();
  const QRect r = BoxRect(*preview, title);
  const QPoint grip(r.left(), (r.top() + r.bottom() + 1) / 2);
  QTest::mousePress(box, Qt::LeftButton, {}, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(20, 0)),
                   box->mapToGlobal(QPointF(grip - QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  QTest::mouseRelease(box, Qt::LeftButton, {}, grip - QPoint(20, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return title.GetPWidth() == width + 20; }, 5000));
  // The report ran again: the same page, the field selected again.
  EXPECT_EQ(preview->Source().PageShown(), 1);
  EXPECT_EQ(panel->Controller().CurrentElement(), &title);
  EXPECT_FALSE(BoxRect(*preview, title).isNull());

  // Font minus on 5 points gives 4, then 4.
  title.SetFontSize(5);
  panel->btFontSizeMinus->click();
  EXPECT_EQ(title.GetFontSize(), 4);
  panel->btFontSizeMinus->click();
  EXPECT_EQ(title.GetFontSize(), 4);
  EXPECT_EQ(panel->cbFontSize->currentText(), "4");

  // Without immediate refresh, the commands wait for the next click on the
  // page: one run then shows them all.
  TReportBlock& header = *device.LoadedReport->BlockList().FindBlock("PageHeader");
  auto& period = dynamic_cast<TReportField&>(header.FieldByName("Periode"));
  QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, period).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &period);
  panel->popImmediateRefresh->setChecked(false);
  auto boldItalicTexts = [&] {
    int count = 0;
    for (const page::PageRecord& record : device.GetPreviewMetaFile()->Records)
      if (const auto* text = std::get_if<page::TextRecord>(&record);
          text && text->Font.Weight >= 700 && text->Font.Italic)
        ++count;
    return count;
  };
  panel->btFontItalic->click();
  panel->btFontBold->click();
  panel->btFontSizePlus->click();
  EXPECT_TRUE(panel->Controller().RefreshPending());
  EXPECT_EQ(boldItalicTexts(), 0);
  QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, period).center());
  EXPECT_FALSE(panel->Controller().RefreshPending());
  EXPECT_GT(boldItalicTexts(), 0);
  panel->popImmediateRefresh->setChecked(true);

  // A title typed into the title field's value box: the model changes at
  // once, the page once the box has been left alone for a moment.
  QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, title).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &title);
  panel->eFieldValue->selectAll();
  QTest::keyClicks(panel->eFieldValue, "Ventes retouchees");
  EXPECT_EQ(title.GetAsString(), "Ventes retouchees");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->Controller().RefreshScheduled(); }, 5000));

  // The retouched report saved and run to PDF shows both.
  fs::copy_file(kDemo / "logo.png", folder_ / "logo.png");
  ASSERT_TRUE(SaveReportFile(*device.LoadedReport, (folder_ / "retouched.qnd").string()));
  {
    TQuillory run(nullptr);
    run.Repository = repository_.get();
    run.ReportDir = folder_.string();
    run.SetReportName("retouched.qnd");
    run.CommonParams().ParamByName("Du").SetValue("01/01/2024");
    run.CommonParams().ParamByName("Au").SetValue("30/06/2024");
    run.SetChannel(chPDF);
    run.ChannelParams = {"FileName=" + (folder_ / "retouched.pdf").string()};
    run.RunReport();
  }
  const std::string pdf = (folder_ / "retouched.pdf").string();
  EXPECT_NE(testing::RunTool({"pdftotext", "-l", "1", pdf, "-"}).output.find("Ventes retouchees"),
            std::string::npos);
  EXPECT_NE(testing::RunTool({"pdffonts", pdf}).output.find("BoldItalic"), std::string::npos);

  // A label inserted on the header says what to do, its value box shown.
  panel->popCreateField->actions()[1]->trigger();
  EXPECT_EQ(panel->Controller().InsertionKind(), ikLabel);
  QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, title).center());
  TReportField* label = panel->Controller().InsertedField();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetAsString(), "Tapez ici votre texte");
  EXPECT_EQ(panel->eFieldValue->text(), "Tapez ici votre texte");
  EXPECT_TRUE(panel->eFieldValue->hasFocus());
  EXPECT_EQ(panel->Controller().CurrentElement(), label);
  EXPECT_EQ(panel->nbFieldValue->currentWidget()->objectName(), "Standard");

  // Each kind of value has its page: a picture its file, a memo its file
  // (browsed for), a data field its column.
  const auto insert = [&](int kind, TReportField& at) {
    panel->popCreateField->findChild<QAction*>(QString("popCreateField_%1").arg(kind))->trigger();
    QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, at).center());
    return panel->Controller().InsertedField();
  };
  ASSERT_NE(insert(ikImage, period), nullptr);
  EXPECT_EQ(panel->nbFieldValue->currentWidget()->objectName(), "Image");
  EXPECT_TRUE(panel->btFieldImageBrowse->isVisibleTo(panel));
  TReportField* memo = insert(ikMemo, title);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(panel->nbFieldValue->currentWidget()->objectName(), "Memo");
  std::ofstream(folder_ / "note.txt") << "Une note";
  ui_->files = {(folder_ / "note.txt").string()};
  panel->btFieldMemoBrowse->click();
  EXPECT_EQ(ui_->fileBoxes.back().caption, LangStr(Msg::RetouchPickText));
  std::erase_if(ui_->asked, [](const auto& asked) { return asked.kind == "SelectFile"; });
  EXPECT_EQ(memo->GetAsString(), panel->eFieldMemoValue->text().toStdString());
  EXPECT_NE(memo->GetAsString().find("note.txt"), std::string::npos);
  // A rich-text file turns the font section off at once, a plain one on.
  EXPECT_TRUE(panel->pnFont->isVisibleTo(panel));
  std::ofstream(folder_ / "note.rtf") << "{\\rtf1\\ansi Une {\\b note}}";
  const auto typeMemo = [&](const fs::path& file) {
    const QString name = QString::fromStdString(file.string());
    panel->eFieldMemoValue->setText(name);
    emit panel->eFieldMemoValue->textEdited(name);
  };
  typeMemo(folder_ / "note.rtf");
  EXPECT_FALSE(panel->pnFont->isVisibleTo(panel));
  typeMemo(folder_ / "note.txt");
  EXPECT_TRUE(panel->pnFont->isVisibleTo(panel));
  auto& amount = dynamic_cast<TReportField&>(
      device.LoadedReport->BlockList().FindBlock("Detail")->FieldByName("Montant"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BoxRect(*preview, amount).isNull(); }, 5000));
  QTest::mouseClick(box, Qt::LeftButton, {}, BoxRect(*preview, amount).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &amount);
  EXPECT_EQ(panel->nbFieldValue->currentWidget()->objectName(), "Source");

  // Leaving retouch mode: the designer's report is the retouched one, one
  // undo state later.
  auto* design = dynamic_cast<TDesignReport*>(&preview->Source().PreviewDevice()->Report());
  ASSERT_NE(design, nullptr);
  const int states = design->UndoCount();
  preview->btRetouch->click();
  EXPECT_EQ(design->UndoCount(), states + 1);
  EXPECT_EQ(design->UndoDescription(0), "Retouche du document");
  EXPECT_EQ(dynamic_cast<TReportField&>(
                design->Design().BlockList().FindBlock("PageHeader")->FieldByName("Titre"))
                .GetAsString(),
            "Ventes retouchees");
  preview->btRetouch->click();
  ASSERT_EQ(preview->RetouchPanel(), panel);

  // The hidden-fields dialog cancelled: nothing selected, the panel usable.
  panel->OnHiddenFieldsDialog = [](TDlgSelectHiddenFieldsForm& dialog) {
    EXPECT_FALSE(dialog.btOK->isEnabled());
    dialog.reject();
  };
  panel->SelectHiddenFields();
  EXPECT_TRUE(panel->Controller().Selection().empty());
  EXPECT_TRUE(panel->Controller().EventsEnabled());
  EXPECT_TRUE(panel->pnDocument->isVisible());
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
}

// The File menu's own outputs of the shown report: an archive under a name
// with blanks (its icon beside it, the favourites shown) that the archive
// reader opens, and an HTML preview that Python's parser reads, in the
// program's temporary folder, gone once the program ends.
// A list the builder made over more columns than its paper holds: the
// build leaves the last ones hidden; unmasking every hidden field from the
// retouch panel shows what the body can take and names the others (6646).
TEST_F(ReportPreviewTest, UnmaskingOnABuiltListNamesWhatTheBodyCannotTake) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  run_->Language = LanguageTexts(Process().Language);
  const fs::path folder = fs::temp_directory_path() / ("built_list_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string qnd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qnd = qnd.substr(0, qnd.find("REPORT\r\n"));
  qnd.replace(qnd.find("PaperSize=A4"), 12, "PaperSize=A5");
  qnd.replace(qnd.find("LeftMargin=1.5"), 14, "LeftMargin=3.0");
  qnd.replace(qnd.find("RightMargin=1.5"), 15, "RightMargin=3.0");
  for (const char* column : {"Adresse", "CodePostal", "Ville"})
    qnd += "\tField=" + std::string(column) + ", String, Data, customers, " + column +
           "\r\n\t\tStatus=Selected, Visible\r\n";
  qnd +=
      "\tField=Quantite, Integer, Data, orders, Quantite\r\n\t\tStatus=Selected, Visible\r\n"
      "BUILDER=Quillory\r\n\tStyle=List\r\n\tLayout=Paragraph\r\n"
      "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  std::ofstream(folder / "List.qnd", std::ios::binary) << qnd;
  {
    // Built by its first run, then saved.
    TDesignReport built(nullptr);
    built.Repository = repository_.get();
    built.ReportDir = folder.string();
    built.CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
    built.CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("30/06/2024", true));
    built.SetReportName("List.qnd");
    built.LoadDesign();
    ASSERT_TRUE(built.GetBuilder());
    built.GetBuilder()->ClearBuilt();
    built.GetBuilder()->BuildReport();
    built.SetChannel(chPDF);
    built.ChannelParams = {"FileName=" + (folder / "List.pdf").string()};
    CurrentRun().qyMuteMode = false;
    built.Run();
    ASSERT_TRUE(built.SaveDesign());
  }
  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "List.qnd").string(), kPeriod, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  TPreviewForm* preview =
      dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0])->PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 1; }));
  preview->btRetouch->click();
  TRetouchForm* panel = preview->RetouchPanel();
  ASSERT_NE(panel, nullptr);
  TPreviewDevice& device = *preview->Source().PreviewDevice();
  TReportBlock& detail = *device.LoadedReport->BlockList().FindBlock("Detail");
  std::vector<std::string> hidden;
  for (int f = 0; f < detail.FieldCount(); ++f)
    if (TReportField* field = detail.Fields(f).AsField(); field && !field->GetVisible())
      hidden.push_back(field->GetDescription());
  ASSERT_FALSE(hidden.empty()) << "every column fits on the paper";
  ui_->asked.clear();
  panel->OnHiddenFieldsDialog = [](TDlgSelectHiddenFieldsForm& dialog) {
    for (int i = 0; i < dialog.lbFields->count(); ++i) dialog.lbFields->item(i)->setSelected(true);
    dialog.chUnmaskSelectedFields->setChecked(true);
    dialog.btOK->click();
  };
  emit panel->puRetouch->aboutToShow();  // the pop-up menu opening
  ASSERT_TRUE(panel->popSelectHiddenFields->isEnabled());
  panel->popSelectHiddenFields->trigger();
  std::vector<std::string> still;
  for (int f = 0; f < detail.FieldCount(); ++f)
    if (TReportField* field = detail.Fields(f).AsField(); field && !field->GetVisible())
      still.push_back(field->GetDescription());
  EXPECT_EQ(still, hidden);  // the body is as full as the build left it
  ASSERT_EQ(ui_->asked.size(), 1u);
  const std::string& text = ui_->asked[0].text;
  EXPECT_NE(text.find(LangStr(Msg::RetouchUnmaskNoRoom)), std::string::npos) << text;
  for (const std::string& name : still)
    EXPECT_NE(text.find("     " + name), std::string::npos) << name << "\n" << text;
  form_->close();
  fs::remove_all(folder);
}

TEST_F(ReportPreviewTest, ArchiveAndHtmlPreviewOfTheShownReport) {
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  const fs::path folder = fs::path(env_->LocalFavoritePath()) / "Archives" / "Sales";
  fs::create_directories(folder);
  const fs::path archive = folder / "Sales by region.rsl";
  ui_->files.push_back(archive.string());
  ASSERT_EQ(ArchiveReport(*form_, *preview), archive.string());
  TArchiveReader reader;
  reader.Open(archive.string());
  EXPECT_GT(reader.NumberOfPages(), 2);
  EXPECT_EQ(reader.GetTitle(), "Ventes par région");
  EXPECT_TRUE(form_->pnFavorites->isVisible());
  // Replacing it is asked first (610); no writes nothing.
  const auto written = fs::last_write_time(archive);
  ui_->files.push_back(archive.string());
  ui_->buttons.push_back(IDNO);
  EXPECT_EQ(ArchiveReport(*form_, *preview), std::nullopt);
  EXPECT_EQ(fs::last_write_time(archive), written);
  // A report's icon goes beside its archive, under the archive's name.
  std::ofstream(folder_ / "Mine.ico") << "icon";
  outputs::CopyReportIcon((folder_ / "Mine.qnd").string(), archive.string());
  EXPECT_TRUE(fs::exists(folder / "Sales by region.ico"));

  std::string opened;
  outputs::OpenPage = [&](const std::string& file) { opened = file; };
  const std::string page = HtmlPreview(*form_, *preview);
  outputs::OpenPage = {};
  EXPECT_EQ(opened, page);
  EXPECT_EQ((fs::path(page).parent_path() / "").string(), form_->FTempDir);
  EXPECT_TRUE(fs::path(page).filename().string().starts_with("__"));
  const std::string check =
      "/usr/bin/python3 -c \"import sys, html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "  tags = set()\n"
      "  def handle_starttag(self, tag, attrs): self.tags.add(tag)\n"
      "p = P(); p.feed(open(sys.argv[1], encoding='utf-8', errors='replace').read())\n"
      "sys.exit(0 if {'html', 'body'} <= p.tags else 1)\" '" +
      page + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
  form_->close();
  EXPECT_FALSE(fs::exists(page));
  for (const auto& asked : ui_->asked)
    if (asked.text.find(LangStr(Msg::OverwriteFile)) == std::string::npos)
      ADD_FAILURE() << asked.text;
}

// Data Wizard on the shown report works on a copy: cancelled, the window
// keeps its page and the report its undo history; confirmed, the report
// holds the edited state as a new undo state.
TEST_F(ReportPreviewTest, TheWizardWorksOnACopyOfTheShownReport) {
  // The demo's report, as the builder saves it.
  const fs::path folder = fs::temp_directory_path() / ("wizard_copy_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png", fs::copy_options::overwrite_existing);
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string qnd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qnd.insert(qnd.find("REPORT\r\n"), "BUILDER=Quillory\r\n");
  std::ofstream(folder / "Sales.qnd", std::ios::binary) << qnd;
  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  TPreviewForm* preview =
      dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0])->PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->btNext->isEnabled(); }));
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  auto& report = dynamic_cast<TDesignReport&>(window->CurrentReport());
  preview->btNext->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 2; }));
  const int states = report.HasDesign() ? report.UndoCount() : 0;
  bool confirm = false;
  int started = -1;
  form_->Menus->EditWithWizard = [&](TDesignReport& copy, int startPage) {
    started = startPage;
    EXPECT_NE(&copy, &report);
    copy.Design().Document().RepeatGroupHeaders = false;
    return confirm;
  };
  form_->Menus->WizardOnActiveReport();
  EXPECT_EQ(started, pgDatasource);
  EXPECT_EQ(preview->Source().PageShown(), 2);
  EXPECT_TRUE(report.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(report.UndoCount(), std::max(states, 1));
  confirm = true;
  form_->Menus->WizardOnActiveReport();
  EXPECT_FALSE(report.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(report.UndoCount(), std::max(states, 1) + 1);
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
  form_->close();
  fs::remove_all(folder);
}

// Data Query shows the query dialog on the shown report; its edit runs the
// SQL editor on a copy, which the report takes only when confirmed.
TEST_F(ReportPreviewTest, TheQueryCommandEditsACopyOfTheShownReport) {
  const fs::path folder = fs::temp_directory_path() / ("query_copy_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(kDemo / "logo.png", folder / "logo.png", fs::copy_options::overwrite_existing);
  std::ifstream in(kDemo / "SalesByRegion.qnd", std::ios::binary);
  std::string qnd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qnd.insert(qnd.find("REPORT\r\n"), "BUILDER=Quillory\r\n");
  std::ofstream(folder / "Sales.qnd", std::ios::binary) << qnd;
  Start();
  CurrentRun().qyMuteMode = false;
  opener_->OpenReport((folder / "Sales.qnd").string(), kPeriod, "");
  ASSERT_EQ(form_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->PreviewForm()->btNext->isEnabled(); }));
  auto& report = dynamic_cast<TDesignReport&>(window->CurrentReport());
  const int states = report.HasDesign() ? report.UndoCount() : 0;
  TDesignReport* shown = nullptr;
  std::vector<TDesignReport*> edited;
  bool confirm = false;
  form_->Menus->ShowDataQuery = [&](TDesignReport& r, const std::function<void()>& editSql) {
    shown = &r;
    editSql();  // "Modifier..."
    return std::optional<TMainMenus::TQueryConnection>();
  };
  form_->Menus->EditSqlOnCopy = [&](TDesignReport& copy) {
    edited.push_back(&copy);
    copy.Design().Document().RepeatGroupHeaders = false;
    return confirm;
  };
  form_->Menus->Action("Data_Query")->trigger();
  EXPECT_EQ(shown, &report);
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_NE(edited[0], &report);
  EXPECT_TRUE(report.Design().Document().RepeatGroupHeaders);
  confirm = true;
  form_->Menus->Action("Data_Query")->trigger();
  EXPECT_FALSE(report.Design().Document().RepeatGroupHeaders);
  EXPECT_EQ(report.UndoCount(), std::max(states, 1) + 1);
  form_->close();
  fs::remove_all(folder);
}

// Another database chosen in the query dialog: the report is bound to it
// and run again on the new rows in a window of its own; a database that
// cannot be loaded leaves the report and its history as they were.
TEST_F(ReportPreviewTest, AConnectionChosenInTheQueryDialogBindsTheReportAgain) {
  const fs::path branch = folder_ / "rebound";
  fs::create_directories(branch);
  for (const auto& entry : fs::directory_iterator(kDemo / "data")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (entry.path().filename() == "customers.csv")
      for (std::size_t at; (at = text.find("Bretagne")) != std::string::npos;)
        text.replace(at, 8, "Succursale Ouest");
    const bool description = entry.path().filename() == "Demo.cvn";
    std::ofstream(branch / (description ? fs::path("Rebound.cvn") : entry.path().filename()),
                  std::ios::binary)
        << text;
  }
  TRealDataset registrar;
  registrar.SetConnectorName("TextFile");
  registrar.RegisterDatabase("Rebound", branch.string(), "", "", false);
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  auto& report = dynamic_cast<TDesignReport&>(window->CurrentReport());
  const int states = report.HasDesign() ? report.UndoCount() : 0;
  std::string database = "Nowhere";
  form_->Menus->ShowDataQuery = [&](TDesignReport&, const std::function<void()>&) {
    return std::optional<TMainMenus::TQueryConnection>({"TextFile", database});
  };
  // A database the connector does not know: the error is shown, nothing changes.
  ui_->asked.clear();
  form_->Menus->Action("Data_Query")->trigger();
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find("Nowhere"), std::string::npos) << ui_->asked.back().text;
  EXPECT_EQ(report.GetDesignDatabaseName(), "Demo");
  EXPECT_EQ(report.UndoCount(), std::max(states, 1));

  database = "Rebound";
  ui_->asked.clear();
  // The window is replaced by one running the rebound report.
  form_->Menus->RunAgain = [this](TLiveViewerForm& w) { opener_->ShowAgain(w, false); };
  ui_->values = {"01/01/2024", "30/06/2024"};  // the run asks its period again
  form_->Menus->Action("Data_Query")->trigger();
  for (const auto& asked : ui_->asked)
    if (asked.kind == "MessageBox") ADD_FAILURE() << asked.text;
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->MdiArea()->subWindowList().size() == 1; }));
  window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  preview = window->PreviewForm();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return preview->Source().PageShown() == 1 && preview->btNext->isEnabled(); }));
  auto& rebound = dynamic_cast<TDesignReport&>(window->CurrentReport());
  EXPECT_NE(&rebound, &report);
  EXPECT_EQ(rebound.GetDesignDatabaseName(), "Rebound");
  EXPECT_EQ(rebound.GetDesignConnectorName(), "TextFile");
  // The region renamed in the new database is found in the shown report.
  ui_->values.push_back("Succursale Ouest");
  ui_->asked.clear();
  form_->Menus->Action("Edit_Search")->trigger();
  for (const auto& asked : ui_->asked)
    if (asked.kind == "MessageBox") ADD_FAILURE() << asked.text;  // 1386: not found
  ASSERT_NE(preview->Source().PreviewDevice(), nullptr);
  EXPECT_EQ(preview->Source().PreviewDevice()->Areas().SelectedAreas().size(), 1u);
  form_->close();
}

// A connection folder's database redirected from the redirect dialog: the
// demo's report then reads the other database (its regions renamed), until
// the route is removed.
TEST_F(ReportPreviewTest, ARedirectedDatabaseFeedsTheReport) {
  const fs::path branch = folder_ / "branch";
  fs::create_directories(branch);
  for (const auto& entry : fs::directory_iterator(kDemo / "data")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (entry.path().filename() == "customers.csv")
      for (std::size_t at; (at = text.find("Bretagne")) != std::string::npos;)
        text.replace(at, 8, "Succursale Ouest");
    const bool description = entry.path().filename() == "Demo.cvn";
    std::ofstream(branch / (description ? fs::path("Branch.cvn") : entry.path().filename()),
                  std::ios::binary)
        << text;
  }
  TRealDataset registrar;
  registrar.SetConnectorName("TextFile");
  registrar.RegisterDatabase("Branch", branch.string(), "", "", false);
  auto runToText = [&](const std::string& name) {
    TQuillory run(nullptr);
    run.Repository = repository_.get();
    run.ReportDir = kDemo.string() + "/";
    run.SetReportName("SalesByRegion.qnd");
    for (const std::string& line : kPeriod) {
      const std::size_t equal = line.find('=');
      run.CommonParams().ParamByName(line.substr(0, equal)).SetAsString(line.substr(equal + 1));
    }
    run.SetChannel(chPDF);
    run.ChannelParams = {"FileName=" + (folder_ / name).string()};
    run.RunReport();
    return testing::RunTool({"pdftotext", (folder_ / name).string(), "-"}).output;
  };
  {
    TDlgRedirectForm redirect(env_->DataRouter, "TextFile", "Demo", {"Demo", "Branch"});
    ASSERT_EQ(redirect.lbDatabases->count(), 2);  // no line for the folder's own database
    redirect.lbDatabases->setCurrentRow(1);
    redirect.accept();
  }
  const std::string routed = runToText("routed.pdf");
  EXPECT_NE(routed.find("Succursale Ouest"), std::string::npos) << routed;
  EXPECT_EQ(routed.find("Bretagne"), std::string::npos);
  {
    TDlgRedirectForm redirect(env_->DataRouter, "TextFile", "Demo", {"Demo", "Branch"});
    EXPECT_EQ(redirect.lbDatabases->currentRow(), 1);
    redirect.lbDatabases->setCurrentRow(0);  // no redirection
    redirect.accept();
  }
  const std::string home = runToText("home.pdf");
  EXPECT_NE(home.find("Bretagne"), std::string::npos) << home;
}

TEST_F(ReportPreviewTest, RetouchFormatsByTypeAndViewsOfALink) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  run_->Language = LanguageTexts(Process().Language);
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  TPreviewDevice& device = *preview->Source().PreviewDevice();
  device.ReportDocument()->DefineFormat("Euros", dtFloat, "# ##0.00 EUR");
  device.ReportDocument()->DefineFormat("Jour", dtDateTime, "dd/mm");
  preview->SetStandardScale(1.0);
  preview->btRetouch->click();
  TRetouchForm* panel = preview->RetouchPanel();
  ASSERT_NE(panel, nullptr);
  TReportBlock& detail = *device.LoadedReport->BlockList().FindBlock("Detail");
  // The amount offers the dictionary's float formats and the document's
  // own, after its current format.
  auto& amount = dynamic_cast<TReportField&>(detail.FieldByName("Montant"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !BoxRect(*preview, amount).isNull(); }, 5000));
  QTest::mouseClick(preview->pnClient2->box, Qt::LeftButton, {},
                    BoxRect(*preview, amount).center());
  ASSERT_EQ(panel->Controller().CurrentElement(), &amount);
  std::vector<std::string> expected = repository_->DisplayModelFormats(dtFloat);
  expected.push_back(":Euros");
  std::sort(expected.begin(), expected.end());
  expected.insert(expected.begin(), amount.Format());
  std::vector<std::string> items;
  for (int i = 0; i < panel->cbFormat->count(); ++i)
    items.push_back(panel->cbFormat->itemText(i).toStdString());
  EXPECT_EQ(items, expected);
  EXPECT_EQ(panel->cbFormat->currentText().toStdString(), amount.Format());
  // A pop-up view link with no view for the column's type says so and
  // offers only "[Néant]".
  panel->rbHyperlinkView->click();
  EXPECT_TRUE(amount.IsInteractive());
  EXPECT_EQ(amount.HyperlinkKind, lkView);
  EXPECT_TRUE(panel->cbHyperlinkView->isVisibleTo(panel));
  EXPECT_FALSE(panel->eHyperlink->isVisibleTo(panel));
  ASSERT_EQ(panel->cbHyperlinkView->count(), 1);
  EXPECT_EQ(panel->cbHyperlinkView->itemText(0).toStdString(), LangStr(Msg::NoneItem));
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.rfind(LangStr(Msg::NoSuitableView), 0), 0u);
  // With a float view in the dictionary and one of the report's own, both
  // are offered (sorted, a name once); the dictionary's one chosen is copied
  // into the report.
  auto* data = dynamic_cast<TReportData*>(device.LoadedReport->Data);
  ASSERT_NE(data, nullptr);
  TMetaDatabase* demo = repository_->LoadDatabase("Demo", "", nullptr);
  ASSERT_NE(demo, nullptr);
  auto* dictionaryView = new TMetaView("MontantsProches", demo->Views);
  dictionaryView->LinkType = dtFloat;
  dictionaryView->Sql = {"SELECT * FROM orders"};
  TReportView& own = data->DefineLocalView("AutresMontants");
  own.LinkType = dtFloat;
  panel->rbHyperlinkReport->click();
  panel->rbHyperlinkView->click();
  std::vector<std::string> offered;
  for (int i = 0; i < panel->cbHyperlinkView->count(); ++i)
    offered.push_back(panel->cbHyperlinkView->itemText(i).toStdString());
  EXPECT_EQ(offered, (std::vector<std::string>{LangStr(Msg::NoneItem), "AutresMontants",
                                               "MontantsProches"}));
  ASSERT_EQ(data->FindLocalView("MontantsProches"), nullptr);
  panel->cbHyperlinkView->activated(2);
  EXPECT_EQ(amount.Hyperlink, "MontantsProches");
  TReportView* copied = data->FindLocalView("MontantsProches");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->LinkType, dtFloat);
  EXPECT_EQ(copied->Sql, dictionaryView->Sql);
  ui_->asked.clear();
  // A report link browsed for: the chooser starts in the report's folder,
  // the link keeps the name portable.
  panel->rbHyperlinkReport->click();
  ASSERT_TRUE(panel->btHyperlinkBrowse->isVisibleTo(panel));
  ui_->files = {(kDemo / "Invoices.qnd").string()};
  panel->btHyperlinkBrowse->click();
  ASSERT_EQ(ui_->fileBoxes.size(), 1u);
  EXPECT_EQ(ui_->fileBoxes[0].caption, LangStr(Msg::RetouchPickReport));
  EXPECT_EQ(amount.Hyperlink, "Invoices.qnd");
  EXPECT_EQ(panel->eHyperlink->text(), "Invoices.qnd");
  // An anchored or isolated field: the anchor length box only for the former.
  EXPECT_EQ(panel->eAnchorLength->isVisibleTo(panel), amount.PosMode == pmAnchored);
  // The detail block's spacings typed in its boxes, in the document's unit;
  // a negative or a word leaves them.
  auto& floating = dynamic_cast<TFloatBlock&>(detail);
  panel->Controller().ClearSelection();
  panel->Controller().ToggleSelection(detail, nullptr);
  panel->Controller().DisplaySelection();
  ASSERT_TRUE(panel->pnSpacing->isVisibleTo(panel));
  const auto type = [&](QLineEdit* box, const char* text) {
    box->selectAll();
    QTest::keyClicks(box, text);
  };
  type(panel->eBlockTopSpacing, "0.5");
  type(panel->eBlockBottomSpacing, "1");
  EXPECT_EQ(floating.TopSpacing, detail.Device()->YToPy(0.5));
  EXPECT_EQ(floating.BottomSpacing, detail.Device()->YToPy(1));
  type(panel->eBlockTopSpacing, "-1");
  type(panel->eBlockBottomSpacing, "abc");
  EXPECT_EQ(floating.TopSpacing, detail.Device()->YToPy(0.5));
  EXPECT_EQ(floating.BottomSpacing, detail.Device()->YToPy(1));
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// The orders of the demo's customers between two days (yyyymmdd), as
// sqlite3 counts them over the CSV files.
std::string SqliteOrderCount(const fs::path& folder, const std::string& from,
                             const std::string& to) {
  const std::string script =
      ".mode csv\n.separator ;\n.import '" + (kDemo / "data/orders.csv").string() +
      "' orders\n.import '" + (kDemo / "data/customers.csv").string() +
      "' customers\n.mode list\nselect count(*) from orders o join customers c on c.Id = "
      "o.Client where substr(o.Jour, 7, 4) || substr(o.Jour, 4, 2) || substr(o.Jour, 1, 2) "
      "between '" +
      from + "' and '" + to + "';\n";
  std::ofstream(folder / "count.sql") << script;
  std::string counted;
  if (FILE* p =
          ::popen(("sqlite3 :memory: < '" + (folder / "count.sql").string() + "'").c_str(), "r")) {
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, p)) counted = buf;
    ::pclose(p);
  }
  while (!counted.empty() && counted.back() == '\n') counted.pop_back();
  return counted;
}

// The rows the run of the window reads now.
std::string RunRowCount(TLiveViewerForm& window) {
  TDataEngine* engine = window.CurrentReport().ReportEngine();
  if (!engine) return "no engine";
  TRealDataset& rows = engine->FinalDataset();
  int count = 0;
  for (rows.First(); !rows.GetEOF(); rows.Next()) ++count;
  rows.First();
  return std::to_string(count);
}

// Data › New parameters on an open preview: each parameter of the statement
// is asked again with its value proposed; the run reads the rows of the new
// period (as many as sqlite3 counts) and its pages are made again. A cancelled
// entry is no error and leaves the rows as they were.
TEST_F(ReportPreviewTest, NewParametersReopenThePreviewsData) {
  Start();
  TPreviewForm* preview = OpenSales();
  ASSERT_NE(preview, nullptr);
  auto* window = dynamic_cast<TLiveViewerForm*>(form_->MdiArea()->subWindowList()[0]);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(RunRowCount(*window), SqliteOrderCount(folder_, "20240101", "20240630"));
  preview->btNext->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Source().PageShown() == 2; }));
  QAction* command = form_->Menus->Action("Data_NewParams");
  ASSERT_NE(command, nullptr);
  form_->Menus->UpdateMenus(true);
  ASSERT_TRUE(command->isEnabled());

  ui_->asked.clear();
  ui_->values = {"01/03/2024", "31/03/2024"};
  command->trigger();
  std::vector<std::string> prompts;
  for (const auto& asked : ui_->asked) {
    if (asked.kind == "EnterValue") prompts.push_back(asked.text);
    else ADD_FAILURE() << asked.text;
  }
  EXPECT_EQ(prompts, (std::vector<std::string>{"Du", "Au"}));
  EXPECT_EQ(RunRowCount(*window), SqliteOrderCount(folder_, "20240301", "20240331"));
  // The page shown is made again from the new rows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->btNext->isEnabled(); }));
  EXPECT_EQ(preview->Source().PageShown(), 2);
  EXPECT_EQ(window->CurrentReport().CommonParams().FindParam("Du")->GetAsString(), "01/03/2024");

  // Cancelled at the first value: no box, the March rows stay.
  ui_->asked.clear();
  command->trigger();
  for (const auto& asked : ui_->asked)
    if (asked.kind != "EnterValue") ADD_FAILURE() << asked.text;
  EXPECT_EQ(RunRowCount(*window), SqliteOrderCount(folder_, "20240301", "20240331"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview->btNext->isEnabled(); }));
}

}  // namespace
}  // namespace qy
