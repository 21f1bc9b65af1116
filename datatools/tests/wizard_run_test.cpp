// What the wizard's pages write runs: the value pick list of a demo column
// equals sqlite3's SELECT DISTINCT, and the sales report keyed by region
// after the processing page prints, through qydata, the totals of sqlite3's
// GROUP BY over the same CSV files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "datatools/process_page_rules.h"
#include "datatools/restriction_rules.h"
#include "datatools/selection_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"

namespace qy {
namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// sqlite3 over the demo's CSV files, each a table of its name.
std::string Sqlite(const std::string& sql) {
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  std::string command = "sqlite3 -separator '|' :memory: -cmd '.separator ;'";
  for (const char* t : {"customers", "orders"})
    command += " -cmd '.import " + data + t + ".csv " + t + "'";
  return Capture(command + " -cmd '.separator |' \"" + sql + "\"");
}

class WizardRun : public testing::WizardFixture {};

TEST_F(WizardRun, PickListEqualsSelectDistinct) {
  LoadSales();
  TMetaDatabase* demo = repository_->FindDatabase("Demo");
  ASSERT_NE(demo, nullptr);
  TMetaTable* customers = demo->FindTable("customers");
  ASSERT_NE(customers, nullptr);
  customers->Synchronize();
  TMetaField* region = customers->FindField("Region");
  ASSERT_NE(region, nullptr);
  const std::vector<std::string> expected =
      Lines(Sqlite("SELECT DISTINCT Region FROM customers WHERE Region <> '' ORDER BY Region"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(LoadPickValues(*region), expected);
}

TEST_F(WizardRun, TotalsPerRegionEqualGroupBy) {
  LoadSales();
  TDataEngine& e = Engine();
  UnselectWizardField(*Column("orders", "Jour"));  // page 2: the date is not wanted
  KeyCellClick(e, *Column("customers", "Region"));
  TProcessAsker asker;
  ValidateProcess(e, {}, asker);
  ASSERT_TRUE(report_->SaveDesign());
  const std::string out =
      Capture("XDG_CONFIG_HOME='" + (folder_ / "xdg").string() + "' '" + LUMI_SUITE_DIR +
              "/bin/qydata' --database 'Demo=" + LUMI_SOURCE_DIR + "/demo/data' '" +
              (folder_ / "Sales.qnd").string() + "' 2>&1");
  // qydata: a header line, then Region and the sum of Montant per row.
  std::map<std::string, double> got;
  const std::vector<std::string> rows = Lines(out);
  ASSERT_GT(rows.size(), 1u) << out;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::istringstream cells(rows[i]);
    std::string region, amount;
    std::getline(cells, region, '\t');
    std::getline(cells, amount, '\t');
    got[region] = std::stod(amount);
  }
  std::map<std::string, double> want;
  for (const std::string& row :
       Lines(Sqlite("SELECT c.Region, SUM(o.Montant) FROM customers c JOIN orders o "
                    "ON c.Id = o.Client GROUP BY c.Region"))) {
    const std::size_t bar = row.find('|');
    want[row.substr(0, bar)] = std::stod(row.substr(bar + 1));
  }
  ASSERT_EQ(got.size(), want.size()) << out;
  for (const auto& [region, sum] : want) EXPECT_NEAR(got[region], sum, 0.005) << region;
}

}  // namespace
}  // namespace qy
