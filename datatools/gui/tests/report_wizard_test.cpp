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
#include <cstdio>
#include <sstream>

#include "datatools/gui/folder_page_form.h"
#include "datatools/gui/source_page_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/gui/tests/cut_texts.h"
#include "lib/run_context.h"

namespace qy {
namespace {

std::vector<std::string> WizLines(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

class DemoFolders : public TWizardHost {
 public:
  std::vector<TWizardFolder> FavoriteFolders() const override { return folders; }
  std::vector<TWizardFolder> folders;
};

class ReportWizard : public testing::WizardFixture {};

TEST_F(ReportWizard, CustomersWithTheirOrdersSavedAndRun) {
  CurrentRun().qyMuteMode = false;
  AddDemoJoins(*repository_->FindDatabase("Demo"));
  DemoFolders host;
  host.folders = {{"Favoris", (folder_ / "fav").string(), "", 0},
                  {"Demo", folder_.string(), "TextFile:Demo", 1}};
  std::unique_ptr<TDlgWizardForm> wizard = MakeReportWizard(host);
  wizard->Init(*report_, pgFolder, true);
  wizard->resize(760, 480);
  wizard->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  auto* next = wizard->findChild<QPushButton*>("btNext");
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
  QTest::mouseClick(source->lbMainTable->viewport(), Qt::LeftButton, {},
                    source->lbMainTable->visualItemRect(customers.first()).center());
  const auto orders = source->tvJoinedTables->findItems("orders", Qt::MatchExactly);
  ASSERT_EQ(orders.size(), 1);
  QTest::mouseClick(source->tvJoinedTables->viewport(), Qt::LeftButton, {},
                    source->tvJoinedTables->visualItemRect(orders.first()).center());
  ASSERT_TRUE(next->isEnabled());
  // Columns, processing, document: each page's defaults.
  for (TWizardPage page : {pgSelect, pgProcess, pgDocument}) {
    next->click();
    ASSERT_EQ(wizard->CurrentPage(), page) << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  }
  wizard->OkClick();
  ASSERT_EQ(wizard->result(), QDialog::Accepted)
      << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  ASSERT_TRUE(report_->SaveDesign());

  std::vector<std::string> got =
      WizLines("XDG_CONFIG_HOME='" + (folder_ / "xdg").string() + "' '" + LUMI_SUITE_DIR +
               "/bin/qydata' --database 'Demo=" + LUMI_SOURCE_DIR + "/demo/data' '" +
               (folder_ / "Orders.qnd").string() + "' 2>&1");
  ASSERT_GT(got.size(), 1u);
  EXPECT_EQ(got.front(), "Id\tNom\tAdresse\tCodePostal\tVille\tRegion");
  got.erase(got.begin());
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  std::vector<std::string> want = WizLines(
      "sqlite3 :memory: -cmd '.separator ;' -cmd '.import " + data +
      "customers.csv customers' -cmd '.import " + data +
      "orders.csv orders' -cmd '.separator \"\\t\"' \"SELECT c.Id, c.Nom, c.Adresse, "
      "c.CodePostal, c.Ville, c.Region FROM customers c JOIN orders o ON c.Id = o.Client\"");
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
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
  wizard->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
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
  for (int tab = source->pcDataSources->count() - 1; tab >= 0; --tab) {
    source->pcDataSources->setCurrentIndex(tab);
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
  wizard->reject();
}

}  // namespace
}  // namespace qy
