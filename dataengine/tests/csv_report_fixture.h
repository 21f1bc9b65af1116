// Reports of the kit's shop dictionary over CSV files that the test writes,
// read by the real text-file connector: each report has its own host, engine
// and primary dataset, on a database of its own folder. The memory
// connector is there for the pipes' tables.
#pragma once

#include <fstream>
#include <functional>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_data_formula.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/tests/engine_test_kit.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/config.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

class CsvKitPrimary : public KitPrimaryDataset {
 public:
  CsvKitPrimary(TCapabilityList* capabilities, TRealDataset* real)
      : KitPrimaryDataset(capabilities), real_(real) {}
  TRealDataset* Real() override { return real_; }

 private:
  TRealDataset* real_;
};

class CsvKitHost : public KitHost {
 public:
  std::unique_ptr<TEnginePrimaryDataset> NewPrimaryDataset() override {
    auto d = std::make_unique<CsvKitPrimary>(&capabilities, real);
    primary = d.get();
    return d;
  }
  std::unique_ptr<TEngineFormula> NewFormula(TGField& field) override {
    return std::make_unique<TEngineDataFormula>(field);
  }
  TPipeEvents* PipeEvents() override { return events; }
  void CloseJoinedReport(TDataEngine& joined) override { closed.push_back(&joined); }

  TRealDataset* real = nullptr;
  TPipeEvents* events = nullptr;
  std::vector<TDataEngine*> closed;
};

// One report: Customers with their Orders joined.
struct CsvReport {
  CsvKitHost host;
  std::unique_ptr<TRealDataset> primary;
  std::unique_ptr<TDataEngine> engine;
  TGDataset* customers = nullptr;
  TGDataset* orders = nullptr;
  std::string database;

  TGField* Use(TGDataset* d, const std::string& column) {
    TGField* g = d->FindGField(column);
    g->Select();
    return g;
  }
  TGField* Sum(TGDataset* d, const std::string& column) {
    TGField* g = Use(d, column);
    g->SetSummarized(true);
    g->SummaryMode = smSum;
    return g;
  }
  // Logs the primary dataset in to the report's database.
  void Login() {
    primary->DoLogin("TextFile", database, nullptr);
    host.capabilities = primary->MainCursor().DriverCapabilities;
  }
  // Runs the engine's statement through the connector, as the opening does.
  void Open() {
    Login();
    std::string sql;
    engine->MakeSqlQuery(sql);
    primary->SetSqlText(sql);
    primary->Open();
    engine->DataAccessMode = daDirect;
  }
};

class CsvReportTest : public FoundationTest {
 public:
  void SetUp() override {
    FoundationTest::SetUp();
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(LUMI_SUITE_DIR);
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
    // Descriptions are texts of the current language.
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    Process().Env->Connectors.Add("TextFile");
    Process().Env->Connectors.Add("Memory");
  }
  void TearDown() override {
    reports_.clear();
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }
  std::filesystem::path Folder(const std::string& database) const { return folder_ / database; }
  // The database `name` in its own folder: customers.csv and orders.csv.
  void MakeShop(const std::string& name, const std::string& customers, const std::string& orders) {
    std::filesystem::create_directories(Folder(name));
    std::ofstream(Folder(name) / "customers.csv", std::ios::binary) << customers;
    std::ofstream(Folder(name) / "orders.csv", std::ios::binary) << orders;
    std::ofstream(Folder(name) / (name + ".cvn"), std::ios::binary)
        << "[*Database]\nFileExtension=.csv\nFieldSeparator=,\nDecimalSeparator=.\nDateFormat=dd/"
           "mm/yyyy\n"
           "HasHeader=1\n[customers]\nId=Integer\nName=String\nCountry=String\nCity=String\n"
           "[orders]\nId=Integer\nCustomerId=Integer\nAmount=Float\nQty=Integer\nOrderDate="
           "DateTime\n";
  }
  // A report on the database `name`, Customers and Orders selected (Orders
  // alone when `ordersOnly`).
  CsvReport& NewReport(const std::string& name, bool ordersOnly = false) {
    auto r = std::make_unique<CsvReport>();
    r->database = name;
    r->primary = std::make_unique<TRealDataset>();
    r->primary->SetConnectorName("TextFile");
    r->primary->RegisterDatabase(name, Folder(name).string(), "", "", false);
    r->host.real = r->primary.get();
    FillShopDatabase(r->host.database);
    r->engine = std::make_unique<TDataEngine>(r->host);
    r->engine->Database = &r->host.database;
    r->engine->SetDataSourceType(dsTables);
    if (ordersOnly) {
      r->orders = r->engine->AddGDataset(r->host.database.FindDataset("Orders"), nullptr);
    } else {
      r->customers = r->engine->AddGDataset(r->host.database.FindDataset("Customers"), nullptr);
      r->customers->Select();
      r->orders = r->engine->AddGDataset(r->host.database.FindDataset("Orders"),
                                         r->host.database.FindDataset("Customers"));
      r->orders->Join = r->host.database.Join(0);
    }
    r->orders->Select();
    reports_.push_back(std::move(r));
    return *reports_.back();
  }
  // The records of a memory table, cells made comparable with sqlite3's.
  static std::vector<std::string> Rows(const TMemoryTable& table) {
    std::vector<std::string> rows;
    for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
      const TDataRecord& r = *table.GetRecords(p);
      std::string row;
      for (int i = 0; i < r.Count(); ++i)
        row +=
            (i ? "|" : "") +
            ComparableCell(r.HasValue(i) ? r.GetValueAsString(i, TFormatSettings::Internal()) : "");
      rows.push_back(row);
    }
    return rows;
  }
  // sqlite3 on the CSV files of the databases `a` and `b`: the views OA and
  // OB are their orders with the customers' columns.
  std::vector<std::string> Sqlite(const std::string& a, const std::string& b,
                                  const std::string& sql) {
    std::string script;
    for (const std::string& db : {a, b}) {
      const std::string tag = db == a ? "A" : "B";
      script += "CREATE TABLE C" + tag +
                "(Id INTEGER, Name TEXT, Country TEXT, City TEXT);\n"
                "CREATE TABLE R" +
                tag +
                "(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER, OrderDate TEXT);\n"
                ".mode csv\n.import --skip 1 " +
                (Folder(db) / "customers.csv").string() + " C" + tag +
                "\n"
                ".import --skip 1 " +
                (Folder(db) / "orders.csv").string() + " R" + tag +
                "\n"
                "CREATE VIEW O" +
                tag + " AS SELECT o.*, c.Name, c.Country, c.City FROM R" + tag + " o JOIN C" + tag +
                " c ON c.Id = o.CustomerId;\n";
    }
    std::ofstream(folder_ / "check.sql") << script << ".mode list\n" << sql << ";\n";
    return SqliteRows(folder_ / "check.sql", true);
  }

  std::unique_ptr<TEnvironment> env_;
  std::vector<std::unique_ptr<CsvReport>> reports_;
};

}  // namespace qy::testing
