// The folder page's choices over a design report: the tree and the radio
// buttons against the source type, when the page is complete, and what
// validation writes into the report.
#include "datatools/folder_page_rules.h"

#include <gtest/gtest.h>

#include "dataengine/engine/data_engine.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/msg_names.h"
#include "report/run/design/report_builder.h"

namespace qy {
namespace {

// Drives TFolderPageRules against the fixture's report and reads the effects back from that
// report's data engine. Selecting a folder or choosing a database changes the engine's source type
// at once, so the tests can check it without validating the page. Apply comes last: it binds the
// database given as a connection, or blanks the document when no database was chosen.
class FolderPageRules : public testing::WizardFixture {};

TEST_F(FolderPageRules, TreeSelectionAgainstTheSourceType) {
  struct Case {
    bool isNew;
    TDataSourceType type;
    int level;
    bool folderEnabled;
    TDatabaseChoice choice;
    TDataSourceType after;
  };
  // Level 0 is the root, levels 1 and 2 are folders. Only a new report moves from dsNone to
  // dsTables; an existing one keeps its type.
  const Case cases[] = {
      // The root: no database of its own, Next stays off.
      {true, dsTables, 0, false, dcOtherDatabase, dsTables},
      {true, dsNone, 0, false, dcNoDatabase, dsNone},
      {false, dsReport, 0, false, dcNoDatabase, dsReport},
      // A folder: a new report without data starts reading tables.
      {true, dsNone, 1, true, dcFolderDatabase, dsTables},
      {false, dsNone, 1, false, dcNoDatabase, dsNone},
      {false, dsSql, 2, true, dcFolderDatabase, dsSql},
      {false, dsAssembly, 1, false, dcOtherDatabase, dsAssembly},
  };
  for (const Case& c : cases) {
    // All cases share one report, so the source type is set again before the rules object is
    // built.
    report_->DataEngine()->SetDataSourceType(c.type);
    TFolderPageRules rules(*report_, c.isNew);
    rules.SelectFolder(c.level, "/favourites/Sales");
    EXPECT_EQ(rules.FolderDatabaseEnabled(), c.folderEnabled) << int(c.type) << " " << c.level;
    EXPECT_EQ(rules.Choice(), c.choice) << int(c.type) << " " << c.level;
    EXPECT_EQ(report_->DataEngine()->DataSourceType, c.after) << int(c.type) << " " << c.level;
    EXPECT_EQ(rules.CanGoNext(), c.level > 0);
  }
  EXPECT_EQ(report_->ReportDir, "/favourites/Sales");
}

TEST_F(FolderPageRules, CompletenessAndFinish) {
  TFolderPageRules rules(*report_, true);
  rules.SelectFolder(1, folder_.string());
  rules.Choose(dcOtherDatabase);
  EXPECT_TRUE(rules.CanGoNext());
  rules.UnlistedDatabase = true;  // "[Base non répertoriée]" keeps Next off
  EXPECT_FALSE(rules.CanGoNext());
  EXPECT_FALSE(rules.CanFinish());
  // UnlistedDatabase is still true here, yet the page can finish: choosing no database outranks
  // the flag.
  rules.Choose(dcNoDatabase);
  EXPECT_EQ(report_->DataEngine()->DataSourceType, dsNone);
  EXPECT_TRUE(rules.CanFinish());  // a report without data ends here
  rules.Choose(dcFolderDatabase);
  EXPECT_EQ(report_->DataEngine()->DataSourceType, dsTables);
  EXPECT_FALSE(rules.CanFinish());
}

TEST_F(FolderPageRules, InitialChoiceOfAnExistingReport) {
  report_->DataEngine()->DesignDatabaseName = "Demo";
  report_->DataEngine()->DesignConnectorName = "TextFile";
  TFolderPageRules rules(*report_, false);
  // Connector and database are both compared without regard to case.
  EXPECT_EQ(rules.InitialChoice("textfile:DEMO"), dcFolderDatabase);
  EXPECT_EQ(rules.InitialChoice("TextFile:Other"), dcOtherDatabase);
  EXPECT_EQ(rules.InitialChoice(""), dcOtherDatabase);
  EXPECT_EQ(TFolderPageRules(*report_, true).InitialChoice(""), dcFolderDatabase);
  // The rules were built before this change and still see it, and the report source wins even over
  // a matching connection.
  report_->DataEngine()->SetDataSourceType(dsReport);
  EXPECT_EQ(rules.InitialChoice("TextFile:Demo"), dcNoDatabase);
  // Only the first colon separates, so a database name may hold colons itself.
  const TFolderConnection c = SplitConnection("Odbc:dsn:with:colons");
  EXPECT_EQ(c.connector, "Odbc");
  EXPECT_EQ(c.database, "dsn:with:colons");
}

TEST_F(FolderPageRules, ApplyBindsTheDatabaseOrBlanksTheDocument) {
  TFolderPageRules rules(*report_, true);
  rules.SelectFolder(1, folder_.string());
  const TFolderConnection demo{"TextFile", "Demo"};
  rules.Apply(&demo);
  ASSERT_NE(report_->DataEngine()->Database, nullptr);
  EXPECT_EQ(report_->DataEngine()->Database->Name(), "Demo");
  // A database choice needs a connection, so null raises InternalError; after dcNoDatabase the
  // same null is accepted.
  EXPECT_EQ(ErrorOf([&] { rules.Apply(nullptr); }), Msg::InternalError);

  rules.Choose(dcNoDatabase);
  rules.Apply(nullptr);
  EXPECT_EQ(report_->DataEngine()->DataSourceType, dsNone);
  EXPECT_EQ(report_->GetBuilder()->Style, dsBlank);
}

}  // namespace
}  // namespace qy
