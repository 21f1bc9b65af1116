// The extraction query dialog over design reports of the demo's text files:
// the connector selected, the databases listed, the SQL shown, and when
// "Modifier..." leads to the report's editing.
#include "datatools/gui/data_query_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "datatools/tests/wizard_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

class DataQueryForm : public testing::WizardFixture {
 protected:
  // A design report of the demo with `data` lines in its DATA section.
  std::unique_ptr<TDesignReport> Report(const std::string& name, const std::string& data) {
    std::ofstream(folder_ / name, std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
           "DATA\r\n"
        << data << "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
    auto report = std::make_unique<TDesignReport>(nullptr);
    report->Repository = repository_.get();
    report->ReportDir = folder_.string();
    report->SetReportName(name);
    report->LoadDesign();
    return report;
  }
};

TEST_F(DataQueryForm, ConnectorDatabaseAndTheEditButton) {
  TDataCursor cursor;
  cursor.SetConnectorName("TextFile");
  cursor.RegisterDatabase("Other", folder_.string(), "", "", false);
  struct Case {
    const char* name;
    const char* data;
    const char* connector;
    const char* database;
    bool edit;
  };
  const Case cases[] = {
      {"Tables.qnd", "\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n",
       "TextFile", "Demo", false},
      {"Sql.qnd",
       "\tSourceType=Sql\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
       "\tSql=\"SELECT Id, Montant FROM orders\"\r\n",
       "TextFile", "Demo", true},
      // Without a connector the text files are chosen.
      {"None.qnd", "\tSourceType=Tables\r\n", "TextFile", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = Report(c.name, c.data);
    TDlgDataQueryForm form;
    form.SetReport(*report);
    EXPECT_EQ(form.ConnectorName(), c.connector);
    EXPECT_EQ(form.cbConnector->findText("Memory"), -1);
    EXPECT_TRUE(form.cbDatabase->isEnabled());
    EXPECT_NE(form.cbDatabase->findText("Demo"), -1);
    if (*c.database) {
      EXPECT_EQ(form.DatabaseName(), c.database);
    }
    EXPECT_EQ(form.btEdit->isEnabled(), c.edit);
    EXPECT_FALSE(form.Changed);
    if (c.edit) {
      EXPECT_NE(form.meSql->toPlainText().indexOf("FROM orders"), -1);
      // Another database: the report no longer edits as it is.
      form.cbDatabase->setCurrentIndex(form.cbDatabase->findText("Other"));
      EXPECT_TRUE(form.Changed);
      EXPECT_FALSE(form.btEdit->isEnabled());
    }
    EXPECT_FALSE(form.eExtractionMode->text().isEmpty());
  }
}

TEST_F(DataQueryForm, EditLeadsToTheReportAndCloses) {
  auto report = Report("Sql.qnd",
                       "\tSourceType=Sql\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
                       "\tSql=\"SELECT Id FROM orders\"\r\n");
  TDlgDataQueryForm form;
  form.SetReport(*report);
  int edits = 0;
  form.EditReport = [&] { ++edits; };
  form.btEdit->click();
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The title bar's help button: the environment's what-is-this mode, in the
// query dialog and in the SQL editor it leads to.
TEST_F(DataQueryForm, TheHelpButtonStartsWhatIsThisMode) {
  TDlgDataQueryForm form;
  EXPECT_TRUE(form.windowFlags() & Qt::WindowContextHelpButtonHint);
  env_->WhatIsThisMode = false;
  QEvent enter(QEvent::EnterWhatsThisMode);
  QApplication::sendEvent(&form, &enter);
  EXPECT_TRUE(env_->WhatIsThisMode);
}

class DataQueryScreenshot : public DataQueryForm {};

TEST_F(DataQueryScreenshot, AnSqlReport) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN"))
    GTEST_SKIP() << "runs under Xvfb (sql_editor_screenshots)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  auto report = Report("Sql.qnd",
                       "\tSourceType=Sql\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
                       "\tSql=\"SELECT Id, Montant FROM orders WHERE Montant > 100\"\r\n");
  TDlgDataQueryForm form;
  form.SetReport(*report);
  form.show();
  QTest::qWait(200);
  EXPECT_TRUE(form.grab().save(QString::fromStdString((out / "data_query.png").string())));
}

}  // namespace
}  // namespace qy
