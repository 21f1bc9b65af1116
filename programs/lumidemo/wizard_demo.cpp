/*
 * Shows the report wizard in a Qt application of its own, over the demo's text-file database, and
 * turns the outcome into an exit code. RunDemoWizard registers the database, opens the repository,
 * completes its joins and loads the report, writing a minimal script first when there is none. The
 * wizard then works on that loaded report, which is rebuilt and saved only when the wizard returns
 * true. A cancelled wizard and an ECorvalenError raised after the application is set up both end
 * in a line on standard output and 1.
 */
#include "programs/lumidemo/wizard_demo.h"

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "datatools/gui/report_wizard.h"
#include "env/data_cursor.h"
#include "env/dictionary/QyRepository.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/startup.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"

namespace {

namespace fs = std::filesystem;

// The favourites the wizard's first page shows: the demo folder, and the
// folder of the report bound to the demo database.
class TDemoWizardHost : public qy::TWizardHost {
 public:
  std::vector<qy::TWizardFolder> FavoriteFolders() const override { return folders; }
  std::vector<qy::TWizardFolder> folders;
};

// The demo dictionary's joins, added when missing; true when one was.
bool AddDemoDictionaryJoins(qy::TMetaDatabase& demo) {
  using namespace qy;
  const struct {
    const char *name, *table1, *column1, *table2, *column2;
  } joins[] = {{"orders-customers", "orders", "Client", "customers", "Id"},
               {"orders-products", "orders", "Produit", "products", "Id"},
               {"invoices-customers", "invoices", "Client", "customers", "Id"},
               {"invoice_lines-invoices", "invoice_lines", "Facture", "invoices", "Id"},
               {"invoice_lines-products", "invoice_lines", "Produit", "products", "Id"}};
  bool added = false;
  for (const auto& j : joins) {
    // A join is recognised by its name alone: one already there under that name is kept whatever
    // it links. A second run therefore finds all the names, adds nothing and returns false.
    bool present = false;
    for (int i = 0; i < demo.JoinCount() && !present; ++i)
      present = demo.GetJoins(i)->Name == j.name;
    if (present) continue;
    auto* join = new TMetaJoin(j.name, demo.Joins);
    TMetaTable& t1 = demo.TableByName(j.table1);
    TMetaTable& t2 = demo.TableByName(j.table2);
    t1.Synchronize();
    t2.Synchronize();
    join->SetTable1(&t1);
    join->SetTable2(&t2);
    join->AddItem(&t1.FieldByName(j.column1), joEqual, &t2.FieldByName(j.column2));
    join->SetModified();
    added = true;
  }
  return added;
}

// A report of the demo database with nothing chosen yet.
void WriteNewDemoReport(const fs::path& file) {
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // LoadDesign reads it. Binary mode keeps the CR LF line ends as written.
  std::ofstream(file, std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
         "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
}

}  // namespace

int RunDemoWizard(const std::string& demoFolder, const std::string& reportFile, int& argc,
                  char** argv) {
  using namespace qy;
  // Qt needs the application object before any widget; declared outside the try block, it also
  // outlives everything created inside.
  QApplication app(argc, argv);
  SetUIService(std::make_unique<QtUIService>());
  try {
    // The start-up's notices (the working log is on) are not the user's
    // business here; the wizard's questions are.
    CurrentRun().qyMuteMode = true;
    TProgramEnvironment env;
    CurrentRun().qyMuteMode = false;
    TDataCursor data;
    data.SetConnectorName("TextFile");
    data.RegisterDatabase("Demo", (fs::path(demoFolder) / "data").string(), "", "", false);
    TRepository repository(*env);
    repository.Open();
    TMetaDatabase* demo = repository.LoadDatabase("Demo", "TextFile", nullptr);
    if (!demo) RaiseError(Msg::UnknownDatabase, "Demo");
    if (AddDemoDictionaryJoins(*demo)) repository.Save(false, false);

    // Made absolute so that a bare "FILE.qnd" still has a parent folder, which becomes ReportDir
    // below.
    const fs::path file = fs::absolute(reportFile);
    fs::create_directories(file.parent_path());
    // Taken before the script is written, since afterwards the file exists in either case; a
    // cancel relies on it to remove only a file made here.
    const bool isNew = !fs::exists(file);
    if (isNew) WriteNewDemoReport(file);
    TDesignReport report(nullptr);
    report.Repository = &repository;
    report.ReportDir = file.parent_path().string();
    report.SetReportName(file.filename().string());
    report.LoadDesign();
    TDemoWizardHost host;
    host.folders = {{"Favoris", fs::absolute(demoFolder).string(), "", 0},
                    {"Demo", report.ReportDir, "TextFile:Demo", 1}};
    if (!RunReportWizard(host, report, isNew)) {
      if (isNew) fs::remove(file);
      std::cout << "Wizard cancelled\n";
      return 1;
    }
    // A report without a builder is saved as the wizard left it. Otherwise what was built before
    // is cleared first, so that the new build replaces it.
    if (TReportBuilder* builder = report.GetBuilder()) {
      builder->ClearBuilt();
      builder->BuildReport();
    }
    if (!report.SaveDesign()) RaiseError(Msg::CantOpenFile, file.string());
    std::cout << file.string() << "\n";
  } catch (const ECorvalenError& e) {
    std::cout << "Wizard failed: [" << e.Number() << "] " << e.what() << "\n";
    return 1;
  }
  return 0;
}
