// The data-source page in the wizard's frame, offscreen, over the demo's
// text files with their dictionary joins: the joined tables' tree (reversed
// joins, tables joined elsewhere not offered, unselecting drops the tables
// below), the SQL tab, the tab rules and the refusals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dataengine/engine/data_engine.h"
#include "datatools/gui/source_page_form.h"
#include "datatools/gui/sql_editor_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {
namespace {

class SourcePage : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    CurrentRun().qyMuteMode = false;
    AddDemoJoins(*repository_->FindDatabase("Demo"));
    form_ = std::make_unique<TDlgWizardForm>(host_);
    auto page = std::make_unique<TDlgWizardDatasourceForm>();
    page_ = page.get();
    form_->SetPage(std::move(page));
    form_->Init(*report_, pgDatasource, true);
    form_->resize(760, 460);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    form_.reset();
    WizardFixture::TearDown();
  }
  void ChooseMain(const char* table) {
    const auto items = page_->lbMainTable->findItems(table, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    const QRect r = page_->lbMainTable->visualItemRect(items.first());
    QTest::mouseClick(page_->lbMainTable->viewport(), Qt::LeftButton, {}, r.center());
  }
  // The tree as "path:state" lines, children under their parents.
  std::vector<std::string> Tree() const {
    std::vector<std::string> lines;
    for (QTreeWidgetItemIterator it(page_->tvJoinedTables); *it; ++it) {
      std::string path = (*it)->text(0).toStdString();
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
        path = p->text(0).toStdString() + "/" + path;
      lines.push_back(path + (TDlgWizardDatasourceForm::NodeDataset(*it)->Selected ? "+" : ""));
    }
    return lines;
  }
  void Click(const std::string& path) {
    for (QTreeWidgetItemIterator it(page_->tvJoinedTables); *it; ++it) {
      std::string p = (*it)->text(0).toStdString();
      for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
        p = up->text(0).toStdString() + "/" + p;
      if (p != path) continue;
      const QRect r = page_->tvJoinedTables->visualItemRect(*it);
      QTest::mouseClick(page_->tvJoinedTables->viewport(), Qt::LeftButton, {}, r.center());
      return;
    }
    FAIL() << path;
  }

  TWizardHost host_;
  std::unique_ptr<TDlgWizardForm> form_;
  TDlgWizardDatasourceForm* page_ = nullptr;
};

TEST_F(SourcePage, JoinedTablesTree) {
  ChooseMain("customers");
  EXPECT_EQ(Engine().DataSourceType, dsTables);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"invoices", "orders"}));
  // The dictionary joins orders to customers: seen from customers, reversed.
  const TGDataset* orders = TDlgWizardDatasourceForm::NodeDataset(
      page_->tvJoinedTables->findItems("orders", Qt::MatchExactly).first());
  ASSERT_NE(orders->Join, nullptr);
  EXPECT_EQ(orders->Join->Table1()->Name(), "customers");
  EXPECT_EQ(orders->Join->Items().front().Column1->Name(), "Id");

  Click("orders");
  Click("invoices");
  Click("invoices/invoice_lines");
  EXPECT_EQ(Tree(), (std::vector<std::string>{"invoices+", "invoices/invoice_lines+",
                                              "invoices/invoice_lines/products", "orders+",
                                              "orders/products"}));
  // Products joined under orders is no longer offered under the lines.
  Click("orders/products");
  EXPECT_EQ(Tree(), (std::vector<std::string>{"invoices+", "invoices/invoice_lines+", "orders+",
                                              "orders/products+"}));
  // Leaving invoices out drops the lines below it.
  Click("invoices");
  EXPECT_EQ(Tree(), (std::vector<std::string>{"invoices", "orders+", "orders/products+",
                                              "orders/products/invoice_lines"}));
  EXPECT_EQ(Engine().SelectedGDatasetCount(), 3);

  // The SQL tab shows what the engine builds.
  page_->pcDataSources->setCurrentWidget(page_->tabSql);
  std::string sql;
  Engine().MakeSqlQuery(sql);
  std::erase(sql, '\r');
  EXPECT_EQ(page_->meSql->toPlainText().toStdString(), sql);
  EXPECT_NE(sql.find("products"), std::string::npos);
}

// "Modifier requête..." on the SQL tab opens the visual SQL editor; its
// query, run and accepted, becomes the report's.
TEST_F(SourcePage, TheSqlTabOpensTheSqlEditor) {
  page_->pcDataSources->setCurrentWidget(page_->tabSql);
  // "caption|hint": the button shows the caption, the hint is its tooltip.
  EXPECT_EQ(page_->btSaveAsView->text().toStdString(), "&Enregistrer comme vue...");
  EXPECT_EQ(page_->btSaveAsView->toolTip().left(22).toStdString(), "Enregistrer la requête");
  ASSERT_TRUE(page_->btEdit->isEnabled());
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<TDlgSqlEditorForm*>(QApplication::activeModalWidget());
    if (!editor) return;
    opened = true;
    editor->ShowRows = [](const TSqlRunResult& rows, bool validate) {
      return validate && !rows.rows.empty();
    };
    editor->meSql->setPlainText("SELECT Id, Nom FROM customers");
    ui_->buttons = {IDYES};  // run it now to validate it
    editor->btOk->click();
  });
  page_->btEdit->click();
  ASSERT_TRUE(opened);
  EXPECT_EQ(Engine().SqlLines, (std::vector<std::string>{"SELECT Id, Nom FROM customers"}));
  EXPECT_EQ(Engine().DataSourceType, dsSql);
  EXPECT_NE(page_->meSql->toPlainText().indexOf("customers"), -1);
}

TEST_F(SourcePage, TabRulesAndRefusals) {
  EXPECT_FALSE(page_->CanGoNext());
  // An assembly left empty falls back to tables.
  page_->pcDataSources->setCurrentWidget(page_->tabAssembly);
  EXPECT_EQ(Engine().DataSourceType, dsAssembly);
  page_->pcDataSources->setCurrentWidget(page_->tabTables);
  EXPECT_EQ(Engine().DataSourceType, dsTables);
  // The report itself, named through a link, is refused from its assembly.
  const auto self = folder_ / "Orders.qnd";
  std::filesystem::create_symlink(self, folder_ / "Link.qnd");
  std::ofstream(folder_ / "Other.qnd") << "x";
  page_->pcDataSources->setCurrentWidget(page_->tabAssembly);
  // Both chosen at once in the add button's file chooser, in the report's folder.
  ui_->files.push_back((folder_ / "Link.qnd").string() + "\n" + (folder_ / "Other.qnd").string());
  page_->btAssemblyAdd->click();
  ASSERT_FALSE(ui_->fileBoxes.empty());
  EXPECT_EQ(ui_->fileBoxes.back().caption, LangStr(Msg::ChooseAssembledReportsTitle));
  EXPECT_EQ(std::filesystem::path(ui_->fileBoxes.back().fileName).parent_path(), folder_);
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::CurrentReportInAssembly)), std::string::npos);
  ASSERT_EQ(page_->lbAssembly->count(), 1);
  EXPECT_EQ(Engine().AssemblyReports.size(), 1u);
  EXPECT_TRUE(page_->CanGoNext());
  ASSERT_TRUE(page_->btAssemblyRemove->isEnabled());
  page_->btAssemblyRemove->click();
  EXPECT_TRUE(Engine().AssemblyReports.empty());
  // An empty assembly for a new report is confirmed first; "no" keeps the page.
  ASSERT_EQ(Engine().DataSourceType, dsAssembly);
  ASSERT_TRUE(form_->NewReport());
  ui_->buttons.push_back(IDNO);
  EXPECT_THROW(page_->Validate(false), ECorvalenError);
  // A missing source report holds the tabs and cannot be validated.
  page_->pcDataSources->setCurrentWidget(page_->tabReport);
  page_->eSourceReport->setText("Missing.qnd");
  EXPECT_EQ(Engine().DataSourceType, dsReport);
  page_->pcDataSources->setCurrentWidget(page_->tabTables);
  EXPECT_EQ(page_->pcDataSources->currentWidget(), page_->tabReport);
  try {
    page_->Validate(false);
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::SourceReportUndefined);
  }
}

class SourcePageScreenshot : public SourcePage {};

// The tables tab with customers, their orders joined and the products below
// them offered, and the assembly tab with a report.
TEST_F(SourcePageScreenshot, TablesAndAssembly) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 760, 460);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  ChooseMain("customers");
  Click("orders");
  const auto shot = [&](const char* name) {
    QTest::qWait(200);
    ASSERT_TRUE(form_->screen()
                    ->grabWindow(0)
                    .toImage()
                    .copy(0, 0, 760, 460)
                    .save(QString::fromStdString((out / name).string())));
  };
  shot("wizard_source_tables.png");
  page_->pcDataSources->setCurrentWidget(page_->tabAssembly);
  std::ofstream(folder_ / "Other.qnd") << "x";
  page_->AddAssemblyFiles({(folder_ / "Other.qnd").string()});
  shot("wizard_source_assembly.png");
}

}  // namespace
}  // namespace qy
