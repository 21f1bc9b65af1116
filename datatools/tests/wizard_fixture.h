// A report with a builder over the demo's orders, held for design by a
// TDesignReport, for the wizard's tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include "dataengine/engine/data_engine.h"
#include "env/data_cursor.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/fonts/font_service.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"

namespace qy::testing {

// Builds on the dictionary fixture's folder and repository: SetUp registers the demo data, opens
// the repository and loads a small report without a dataset. A test that needs joined tables and
// selected columns calls LoadSales, which puts another report in its place, and then reaches the
// data through Engine and Column.
class WizardFixture : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    // The windows' captions and messages are the French texts.
    UseFrenchLanguage();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    // Filled from the process language after the French texts are chosen and the library is bound;
    // TearDown undoes both.
    CurrentRun().Language = LanguageTexts(Process().Language);
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    // The reports below name their data only as connector TextFile and database Demo, so that name
    // has to be registered before they are loaded.
    cursor.RegisterDatabase(
        "Demo", (std::filesystem::path(LUMI_SOURCE_DIR) / "demo" / "data").string(), "", "", false);
    repository_->Open();
    // Binary mode writes the CRLF line ends exactly as spelled here.
    std::ofstream(folder_ / "Orders.qnd", std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
           "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
           "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
    report_ = std::make_unique<TDesignReport>(nullptr);
    // Repository, folder and name are set before LoadDesign, which takes no arguments and so
    // depends on them.
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("Orders.qnd");
    report_->LoadDesign();
  }
  // The report becomes customers joined to their orders, with Region,
  // Montant and Jour selected (the demo's sales).
  void LoadSales() {
    // The join's Item pairs its columns in the order of Tables: customers.Id equals orders.Client.
    std::ofstream(folder_ / "Sales.qnd", std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
           "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
           "\tDataset=customers\r\n\tJoin\r\n\t\tTables=customers, orders\r\n\t\tKind=Inner\r\n"
           "\t\tItem=Id, =, Client\r\n"
           "\tField=Region, String, Data, customers, Region\r\n\t\tStatus=Selected, Visible\r\n"
           "\tField=Montant, Float, Data, orders, Montant\r\n\t\tStatus=Selected, Visible\r\n"
           "\tField=Jour, DateTime, Data, orders, Jour\r\n\t\tStatus=Selected, Visible\r\n"
           "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
    // Replaces and destroys the report loaded by SetUp, so an engine reference or field pointer
    // fetched earlier is no longer valid after this call.
    report_ = std::make_unique<TDesignReport>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("Sales.qnd");
    report_->LoadDesign();
  }
  // The demo's dictionary joins: orders and invoices to their customers,
  // orders and invoice lines to their products, lines to their invoices.
  static void AddDemoJoins(TMetaDatabase& demo) {
    // Each row starts with the table holding the reference and ends with the one referred to, so
    // the first reads orders.Client = customers.Id.
    const struct {
      const char *name, *table1, *column1, *table2, *column2;
    } joins[] = {{"orders-customers", "orders", "Client", "customers", "Id"},
                 {"orders-products", "orders", "Produit", "products", "Id"},
                 {"invoices-customers", "invoices", "Client", "customers", "Id"},
                 {"invoice_lines-invoices", "invoice_lines", "Facture", "invoices", "Id"},
                 {"invoice_lines-products", "invoice_lines", "Produit", "products", "Id"}};
    for (const auto& j : joins) {
      auto* join = new TMetaJoin(j.name, demo.Joins);
      TMetaTable& t1 = demo.TableByName(j.table1);
      TMetaTable& t2 = demo.TableByName(j.table2);
      // The two sides must match the item added below, whose left field comes from t1 and right
      // field from t2. TableByName needs all the named tables in the dictionary passed in.
      join->SetTable1(&t1);
      join->SetTable2(&t2);
      join->AddItem(&t1.FieldByName(j.column1), joEqual, &t2.FieldByName(j.column2));
    }
  }
  TDataEngine& Engine() const { return *report_->DataEngine(); }
  // The dataset must be one the loaded report has, such as "orders" after LoadSales, because the
  // result of FindGDataset is used directly.
  TGField* Column(const std::string& dataset, const std::string& column) const {
    return Engine().FindGDataset(dataset)->FindGField(column);
  }

  void TearDown() override {
    // The report holds a plain pointer to the repository, so it goes before the base class cleans
    // up. The run's texts are then cleared before their library is unbound, the reverse of SetUp.
    report_.reset();
    CurrentRun().Language = {};
    UnbindLanguageLibrary();
    DictionaryTest::TearDown();
  }

  std::unique_ptr<TDesignReport> report_;
};

}  // namespace qy::testing
