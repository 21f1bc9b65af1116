// The whole wizard, offscreen, over the demo's text files and dictionary
// joins: from the folder page through the data source (customers with
// their orders), the columns, the processing and the document to OK; the
// saved report's rows, printed by qydata, are sqlite3's join of the same
// CSV files.
#include "datatools/gui/report_wizard.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataengine/engine/gdataset.h"
#include "dataengine/engine/gfield.h"
#include "datatools/gui/document_page_form.h"
#include "datatools/gui/folder_page_form.h"
#include "datatools/gui/process_page_form.h"
#include "datatools/gui/select_page_form.h"
#include "datatools/gui/source_page_form.h"
#include "datatools/process_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/data_params.h"
#include "lib/conversions.h"
#include "lib/gui/tests/cut_texts.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/design/report_builder.h"

namespace qy {
namespace {

// Walks the report wizard page by page with simulated clicks, then compares the result with
// something obtained independently: sqlite3's rows, a list of cut texts, or the query the report
// had beforehand. WizLines runs a shell command and returns its non-empty output lines. A
// DemoFolders host supplies the folder tree, and what the pages choose ends up in report_ and its
// engine. Pages have to be passed in order, since each one after the first is reached by Next from
// the one before. The first two tests hold their wizard locally, while OrdersWizard keeps it in
// members that its helpers share.
std::vector<std::string> WizLines(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  // The count returned by fread drives both the loop and the append, so the length of the output
  // doesn't matter: 5000 bytes arrive as 4096, then 904, then the 0 that ends the loop.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> lines;
  std::istringstream in(out);
  // Blank lines are dropped: "a\n\nb\n" gives a and b.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Gives the wizard a fixed folder tree. Wherever it is used it is declared before the wizard, and
// so is destroyed after it.
class DemoFolders : public TWizardHost {
 public:
  // Returned by value, so a caller holds its own copy and sees later changes to folders only by
  // calling again.
  std::vector<TWizardFolder> FavoriteFolders() const override { return folders; }
  std::vector<TWizardFolder> folders;
};

// Adds nothing to WizardFixture: it names the suite and serves as the base of OrdersWizard.
class ReportWizard : public testing::WizardFixture {};

TEST_F(ReportWizard, CustomersWithTheirOrdersSavedAndRun) {
  CurrentRun().qyMuteMode = false;
  // The joins have to be in the dictionary before the wizard opens, because the test later expects
  // orders to be offered beside customers.
  AddDemoJoins(*repository_->FindDatabase("Demo"));
  DemoFolders host;
  // The last number is the depth in the tree: Favoris at 0 is the top-level item and Demo at 1 its
  // child, hence topLevelItem(0)->child(0) below.
  host.folders = {{"Favoris", (folder_ / "fav").string(), "", 0},
                  {"Demo", folder_.string(), "TextFile:Demo", 1}};
  std::unique_ptr<TDlgWizardForm> wizard = MakeReportWizard(host);
  wizard->Init(*report_, pgFolder, true);
  wizard->resize(760, 480);
  wizard->show();
  // Clicks are aimed with visualItemRect, which gives usable positions only once the lists are
  // shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  // Found by object name, so renaming the button in the form shows up here when the test runs, not
  // when it compiles.
  auto* next = wizard->findChild<QPushButton*>("btNext");
  // The cast is unchecked: it relies on the page number and the form class staying paired.
  auto* folders = static_cast<TDlgWizardFolderForm*>(wizard->Page(pgFolder));
  // The root has no database of its own: neither its choice nor Next.
  folders->tvFavorites->setCurrentItem(folders->tvFavorites->topLevelItem(0));
  EXPECT_FALSE(folders->rbFolderDatabase->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  folders->tvFavorites->setCurrentItem(folders->tvFavorites->topLevelItem(0)->child(0));
  folders->rbFolderDatabase->click();
  ASSERT_TRUE(next->isEnabled());
  next->click();
  ASSERT_EQ(wizard->CurrentPage(), pgDatasource);

  auto* source = static_cast<TDlgWizardDatasourceForm*>(wizard->Page(pgDatasource));
  EXPECT_FALSE(next->isEnabled());
  const auto customers = source->lbMainTable->findItems("customers", Qt::MatchExactly);
  ASSERT_EQ(customers.size(), 1);
  // The click goes to the viewport, which receives an item view's mouse events and whose
  // coordinates visualItemRect uses.
  QTest::mouseClick(source->lbMainTable->viewport(), Qt::LeftButton, {},
                    source->lbMainTable->visualItemRect(customers.first()).center());
  // Looked up only after the click on customers, because the tables offered here depend on the
  // main table; with orders as the main table, OrdersWithCustomers finds customers in this tree.
  const auto orders = source->tvJoinedTables->findItems("orders", Qt::MatchExactly);
  ASSERT_EQ(orders.size(), 1);
  QTest::mouseClick(source->tvJoinedTables->viewport(), Qt::LeftButton, {},
                    source->tvJoinedTables->visualItemRect(orders.first()).center());
  ASSERT_TRUE(next->isEnabled());
  // Columns, processing, document: each page's defaults.
  for (TWizardPage page : {pgSelect, pgProcess, pgDocument}) {
    next->click();
    // If the wizard refuses to move on, the last message it asked is printed with the failure.
    ASSERT_EQ(wizard->CurrentPage(), page) << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  }
  wizard->OkClick();
  ASSERT_EQ(wizard->result(), QDialog::Accepted)
      << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  // qydata is a separate process and reads the report from disk, so the design must be written
  // before the command runs.
  ASSERT_TRUE(report_->SaveDesign());

  // XDG_CONFIG_HOME keeps qydata's settings inside the test's folder, away from the user's own.
  // With 2>&1 an error message lands among the lines and becomes visible in the failed comparison.
  std::vector<std::string> got =
      WizLines("XDG_CONFIG_HOME='" + (folder_ / "xdg").string() + "' '" + LUMI_SUITE_DIR +
               "/bin/qydata' --database 'Demo=" + LUMI_SOURCE_DIR + "/demo/data' '" +
               (folder_ / "Orders.qnd").string() + "' 2>&1");
  // Stops the test here when there is no data row, so front() and erase() below always have a line
  // to work on.
  ASSERT_GT(got.size(), 1u);
  // Only columns of customers are expected, yet the join still sets the number of rows: a customer
  // with three orders is listed three times, in the report as in sqlite3's answer.
  EXPECT_EQ(got.front(), "Id\tNom\tAdresse\tCodePostal\tVille\tRegion");
  got.erase(got.begin());
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  // The order of the -cmd options matters: ";" splits the CSV files during the imports, then the
  // tab makes the printed rows look like qydata's. Importing into a table that doesn't exist yet
  // takes the column names from the first line of the file, which is how the query can name them.
  std::vector<std::string> want = WizLines(
      "sqlite3 :memory: -cmd '.separator ;' -cmd '.import " + data +
      "customers.csv customers' -cmd '.import " + data +
      "orders.csv orders' -cmd '.separator \"\\t\"' \"SELECT c.Id, c.Nom, c.Adresse, "
      "c.CodePostal, c.Ville, c.Region FROM customers c JOIN orders o ON c.Id = o.Client\"");
  // Neither side promises a row order, so both are sorted before they are compared.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  // A failed import would leave want empty or short; this bound reports that separately from a
  // mismatch.
  EXPECT_GT(want.size(), 10u);
  EXPECT_EQ(got, want);
}

// No page of the wizard cuts a text off (where it opens and whether a page
// grows it are seen on a desktop's screen: window_place_xvfb.sh).
TEST_F(ReportWizard, NoPageCutsATextOff) {
  CurrentRun().qyMuteMode = false;
  AddDemoJoins(*repository_->FindDatabase("Demo"));
  DemoFolders host;
  host.folders = {{"Favoris", (folder_ / "fav").string(), "", 0},
                  {"Demo", folder_.string(), "TextFile:Demo", 1}};
  std::unique_ptr<TDlgWizardForm> wizard = MakeReportWizard(host);
  wizard->Init(*report_, pgFolder, true);
  // There is no resize here, unlike in the other tests: the texts are measured at the size the
  // wizard opens with.
  wizard->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  // Pending layout work is finished before measuring. ADD_FAILURE doesn't stop the test, so one
  // run reports the cut texts of all the pages visited, each under its page's name.
  const auto check = [&](const char* page) {
    SCOPED_TRACE(page);
    QApplication::processEvents();
    for (const std::string& cut : testing::CutTexts(*wizard)) ADD_FAILURE() << cut;
  };
  check("folder");
  auto* next = wizard->findChild<QPushButton*>("btNext");
  auto* folders = static_cast<TDlgWizardFolderForm*>(wizard->Page(pgFolder));
  folders->tvFavorites->setCurrentItem(folders->tvFavorites->topLevelItem(0)->child(0));
  folders->rbFolderDatabase->click();
  next->click();
  ASSERT_EQ(wizard->CurrentPage(), pgDatasource);
  auto* source = static_cast<TDlgWizardDatasourceForm*>(wizard->Page(pgDatasource));
  // Runs from the last tab down to 0, for example 2, 1, 0, so that the first tab is in front again
  // when the table lists are clicked.
  for (int tab = source->pcDataSources->count() - 1; tab >= 0; --tab) {
    source->pcDataSources->setCurrentIndex(tab);
    // The temporary string lives until the call returns, which is enough because check doesn't
    // keep the pointer.
    check(source->pcDataSources->tabText(tab).toStdString().c_str());
  }
  const auto customers = source->lbMainTable->findItems("customers", Qt::MatchExactly);
  ASSERT_EQ(customers.size(), 1);
  QTest::mouseClick(source->lbMainTable->viewport(), Qt::LeftButton, {},
                    source->lbMainTable->visualItemRect(customers.first()).center());
  const auto orders = source->tvJoinedTables->findItems("orders", Qt::MatchExactly);
  ASSERT_EQ(orders.size(), 1);
  QTest::mouseClick(source->tvJoinedTables->viewport(), Qt::LeftButton, {},
                    source->tvJoinedTables->visualItemRect(orders.first()).center());
  for (const auto& [page, name] : {std::pair{pgSelect, "select"}, std::pair{pgProcess, "process"},
                                   std::pair{pgDocument, "document"}}) {
    next->click();
    ASSERT_EQ(wizard->CurrentPage(), page);
    check(name);
  }
  // Closing this way lets the selection page take its table windows back from the datasets while
  // wizard and report both still exist.
  wizard->reject();
}

// Open has to come first: it sets wizard_ and next_, which the page helpers use without checking.
class OrdersWizard : public ReportWizard {
 protected:
  void TearDown() override {
    // The wizard was opened on *report_, so it goes before the base fixture clears up.
    wizard_.reset();
    ReportWizard::TearDown();
  }
  void Open(TWizardPage start, bool isNew) {
    host_.folders = {{"Favoris", (folder_ / "fav").string(), "", 0},
                     {"Demo", folder_.string(), "TextFile:Demo", 1}};
    wizard_ = MakeReportWizard(host_);
    wizard_->Init(*report_, start, isNew);
    wizard_->resize(760, 480);
    wizard_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard_.get()));
    // Looked up at each Open, since the button belongs to the wizard just made.
    next_ = wizard_->findChild<QPushButton*>("btNext");
  }
  // Clicks Next and requires the given page to be current. A failed assertion returns from this
  // helper only, and the caller carries on.
  void Next(TWizardPage expected) {
    next_->click();
    ASSERT_EQ(wizard_->CurrentPage(), expected)
        << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  }
  // Through the folder page to the data source, then orders with their
  // customers (the dictionary's join).
  void OrdersWithCustomers() {
    Open(pgFolder, true);
    auto* folders = static_cast<TDlgWizardFolderForm*>(wizard_->Page(pgFolder));
    folders->tvFavorites->setCurrentItem(folders->tvFavorites->topLevelItem(0)->child(0));
    folders->rbFolderDatabase->click();
    Next(pgDatasource);
    auto* source = static_cast<TDlgWizardDatasourceForm*>(wizard_->Page(pgDatasource));
    const auto orders = source->lbMainTable->findItems("orders", Qt::MatchExactly);
    ASSERT_EQ(orders.size(), 1);
    QTest::mouseClick(source->lbMainTable->viewport(), Qt::LeftButton, {},
                      source->lbMainTable->visualItemRect(orders.first()).center());
    // The reverse of the first test: the same dictionary join is entered from the orders side.
    const auto customers = source->tvJoinedTables->findItems("customers", Qt::MatchExactly);
    ASSERT_EQ(customers.size(), 1);
    QTest::mouseClick(source->tvJoinedTables->viewport(), Qt::LeftButton, {},
                      source->tvJoinedTables->visualItemRect(customers.first()).center());
    Next(pgSelect);
  }
  // A click at x on the row of a column in its table's window.
  void ClickField(const std::string& dataset, const std::string& column, int x = 8) {
    auto* page = static_cast<TDlgWizardSelectForm*>(wizard_->Page(pgSelect));
    TVisualTable* table = page->TableOf(Engine().FindGDataset(dataset));
    ASSERT_TRUE(table) << dataset;
    TGField* field = Column(dataset, column);
    for (int row = 0; row < table->lbFields->count(); ++row) {
      // Rows are matched by the field pointer stored in the item, so neither the caption nor the
      // position in the list matters.
      if (table->lbFields->item(row)->data(Qt::UserRole).value<void*>() != field) continue;
      const QRect r = table->lbFields->visualItemRect(table->lbFields->item(row));
      // The x picks the zone of the row: 8 falls on the check zone and toggles the field, while a
      // point further right, such as 150, opens the restriction editor.
      QTest::mouseClick(table->lbFields->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
      return;
    }
    FAIL() << column;
  }
  // A click on cell `cell` of the processing page's row of a column.
  void ClickCell(const TGField* field, int cell) {
    auto* page = static_cast<TDlgWizardProcessForm*>(wizard_->Page(pgProcess));
    QListWidget* list = page->lbColumns;
    for (int row = 0; row < list->count(); ++row) {
      if (list->item(row)->data(Qt::UserRole).value<void*>() != field) continue;
      const QRect r = list->visualItemRect(list->item(row));
      // The x is the cell's bound plus 25 pixels, so a bound of 100 is clicked at 125; the y is
      // the middle of the row. The cell number indexes the array directly and must not be
      // negative.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        QPoint(kProcessBounds[std::size_t(cell)] + 25, r.center().y()));
      return;
    }
    FAIL() << field->Name;
  }
  // Runs report_ into a PDF in the test's folder and returns its path. The report must have the
  // parameters Du and Au; they, the channel and the file name are set before Run, which takes no
  // arguments.
  std::string RunToPdf(const std::string& name) {
    const std::string pdf = (folder_ / name).string();
    report_->CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
    report_->CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("30/06/2024", true));
    report_->SetChannel(chPDF);
    report_->ChannelParams = {"FileName=" + pdf};
    report_->Run();
    // LUMI_KEEP_PDF names an existing folder that receives a copy. Without overwrite_existing,
    // copy_file would throw on a file left by an earlier run.
    if (const char* keep = std::getenv("LUMI_KEEP_PDF"))
      std::filesystem::copy_file(pdf, std::string(keep) + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    return pdf;
  }
  // With -layout, pdftotext keeps a printed row on one line and pads it with blanks; splitting
  // into words and joining them again turns "Nord    12" into "Nord 12", so column widths don't
  // matter.
  std::vector<std::string> PdfLines(const std::string& pdf) {
    std::vector<std::string> lines;
    for (const std::string& line : WizLines("pdftotext -layout '" + pdf + "' -")) {
      std::string words;
      std::istringstream in(line);
      for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
      if (!words.empty()) lines.push_back(words);
    }
    return lines;
  }

  void ExistingReportRoad();

  DemoFolders host_;
  std::unique_ptr<TDlgWizardForm> wizard_;
  // Owned by the wizard, so it is valid only while the wizard of the last Open lives.
  QPushButton* next_ = nullptr;
};

// The wizard opened on a report the builder made shows that report's own
// query, with or without the dictionary's joins: its main table, the table
// it joins and its filter; the query is the same after the pages.
TEST_F(OrdersWizard, AnExistingReportShowsItsOwnQuery) {
  CurrentRun().qyMuteMode = false;
  // The round without joins must come first: AddDemoJoins changes the repository both rounds
  // share, and nothing takes the joins out again.
  for (const bool dictionaryJoins : {false, true}) {
    SCOPED_TRACE(dictionaryJoins ? "with the dictionary's joins" : "without joins");
    if (dictionaryJoins) AddDemoJoins(*repository_->FindDatabase("Demo"));
    ExistingReportRoad();
  }
}

void OrdersWizard::ExistingReportRoad() {
  // A failed assertion in the round before skips the reset at the end, so the old wizard is
  // dropped here, before the report it was opened on is replaced.
  wizard_.reset();
  // The stream is a temporary, closed at the end of the statement and so before LoadDesign reads
  // the file. The report carries its own join, Id = Client, which is why orders can appear even
  // when the dictionary has none.
  std::ofstream(folder_ / "List.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tParameter=Du, DateTime\r\n"
         "\tParameter=Au, DateTime\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
         "\tDataset=customers\r\n\tJoin\r\n\t\tTables=customers, orders\r\n"
         "\t\tKind=Inner\r\n\t\tItem=Id, =, Client\r\n"
         "\tField=Region, String, Data, customers, Region\r\n"
         "\t\tStatus=Selected, Visible\r\n\t\tSort=0, Asc\r\n"
         "\tField=Montant, Float, Data, orders, Montant\r\n"
         "\t\tStatus=Selected, Visible, Totalized\r\n"
         "\tField=Jour, DateTime, Data, orders, Jour\r\n\t\tStatus=Selected, Visible\r\n"
         "\t\tFilter=BETWEEN, Param, Du, Au\r\n"
         "BUILDER=Quillory\r\n\tStyle=List\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  report_ = std::make_unique<TDesignReport>(nullptr);
  // LoadDesign takes no arguments and finds its file through the folder and name, so these are set
  // first.
  report_->Repository = repository_.get();
  report_->ReportDir = folder_.string();
  report_->SetReportName("List.qnd");
  report_->LoadDesign();
  std::string before;
  // Taken before the wizard exists, so that a change made by its pages shows up as a difference.
  Engine().MakeSqlQuery(before);
  // As the demo's and the main window's wizard opens it: on its folder.
  Open(pgFolder, false);
  Next(pgDatasource);
  auto* source = static_cast<TDlgWizardDatasourceForm*>(wizard_->Page(pgDatasource));
  // Nothing has been clicked on this page: the selection must come from the report itself.
  const auto selected = source->lbMainTable->selectedItems();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.first()->text().toStdString(), "customers");
  const auto orders = source->tvJoinedTables->findItems("orders", Qt::MatchExactly);
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders.first()->checkState(0), Qt::Checked);
  ASSERT_TRUE(Engine().FindGDataset("orders"));
  // The filter must still be on the engine's column after the data source page has been filled.
  EXPECT_EQ(Column("orders", "Jour")->FilterOperator, sqBetween);
  Next(pgSelect);
  Next(pgProcess);
  std::string after;
  Engine().MakeSqlQuery(after);
  EXPECT_EQ(after, before);
  wizard_->reject();
  wizard_.reset();
}

}  // namespace
}  // namespace qy
