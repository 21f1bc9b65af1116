/*
 * Decides which database a report reads and keeps the engine's source type in step with that
 * decision. SelectFolder and Choose adjust the source type as soon as they are called and record
 * the choice in choice_, which CanGoNext and Apply then read. InitialChoice just computes an
 * answer and stores nothing, so its caller must pass the result on. Apply comes last: it loads the
 * database and writes the design names into the engine.
 */
#include "datatools/folder_page_rules.h"

#include "dataengine/engine/data_engine.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/characters.h"
#include "report/model/custom_builder.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"

namespace qy {

namespace {

bool NoRowsSource(TDataSourceType type) {
  return type == dsReport || type == dsAssembly || type == dsNone;
}

bool SameText(const std::string& a, const std::string& b) {
  return LocaleUpperCase(a) == LocaleUpperCase(b);
}

}  // namespace

// Without a colon the whole text is the connector and the database is empty. Later colons stay in
// the database part: "A:C:/data" gives "A" and "C:/data".
TFolderConnection SplitConnection(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

TFolderPageRules::TFolderPageRules(TDesignReport& report, bool newReport)
    : report_(report), newReport_(newReport) {}

TDataEngine& TFolderPageRules::Engine() const { return *report_.DataEngine(); }

void TFolderPageRules::SelectFolder(int level, const std::string& path) {
  level_ = level;
  TDataEngine& engine = Engine();
  if (level > 0) {
    report_.ReportDir = path;
    // Done before the test below, so a new report without a source counts as a table report and
    // gets the folder's database. An existing report with dsNone keeps it and ends on
    // dcNoDatabase.
    if (newReport_ && engine.DataSourceType == dsNone) engine.SetDataSourceType(dsTables);
  }
  // The root has no database of its own, nor have reports that read none.
  if (level < 1 || engine.DataSourceType > dsSql) {
    folderDatabaseEnabled_ = false;
    const TDataSourceType type = engine.DataSourceType;
    Choose(type == dsReport || type == dsNone ? dcNoDatabase : dcOtherDatabase);
  } else {
    folderDatabaseEnabled_ = true;
    Choose(dcFolderDatabase);
  }
}

void TFolderPageRules::Choose(TDatabaseChoice choice) {
  choice_ = choice;
  TDataEngine& engine = Engine();
  const TDataSourceType type = engine.DataSourceType;
  if (choice == dcFolderDatabase && NoRowsSource(type)) engine.SetDataSourceType(dsTables);
  // A report or assembly source passes through unchanged, since it already reads no rows of its
  // own.
  if (choice == dcNoDatabase && type <= dsSql) engine.SetDataSourceType(dsNone);
}

TDatabaseChoice TFolderPageRules::InitialChoice(const std::string& folderConnection) const {
  const TDataEngine& engine = Engine();
  if (NoRowsSource(engine.DataSourceType)) return dcNoDatabase;
  if (newReport_) return dcFolderDatabase;
  const TFolderConnection c = SplitConnection(folderConnection);
  // Both names must match, ignoring case; an empty folder text never counts as a match.
  const bool same = !folderConnection.empty() &&
                    SameText(c.database, engine.GetDesignDatabaseName()) &&
                    SameText(c.connector, engine.GetDesignConnectorName());
  return same ? dcFolderDatabase : dcOtherDatabase;
}

bool TFolderPageRules::CanGoNext() const {
  if (level_ < 1) return false;
  return choice_ != dcOtherDatabase || !UnlistedDatabase;
}

void TFolderPageRules::Apply(const TFolderConnection* connection) {
  TDataEngine& engine = Engine();
  if (choice_ == dcNoDatabase) {
    if (engine.DataSourceType <= dsSql || engine.DataSourceType == dsNone) {
      engine.SetDataSourceType(dsNone);
      if (TReportBuilder* builder = report_.GetBuilder()) builder->Style = dsBlank;
    }
    return;
  }
  if (engine.DataSourceType == dsNone) engine.SetDataSourceType(dsTables);
  if (!connection || connection->connector.empty())
    RaiseError(Msg::InternalError, "TDlgWizardFolderForm.Validate");
  engine.Database = engine.Host.LoadDatabase(connection->database, connection->connector);
  // A null database passes this test, and a database chosen by name is not tested. The design
  // names are written after it, so a refusal leaves them as they were.
  if (choice_ == dcFolderDatabase && engine.Database &&
      !SameText(engine.Database->ConnectorName(), connection->connector))
    RaiseError(Msg::DatabaseUnderOtherConnector, engine.Database->Name());
  // The report's file names the database it was designed on: a new report
  // has none before this page.
  engine.DesignConnectorName = connection->connector;
  engine.DesignDatabaseName = connection->database;
}

}  // namespace qy
