// The cube view over a report opened through the real dictionary, dataset
// and text-file connector: its cells, row, column and grand totals equal
// what sqlite3 sums with GROUP BY on the same CSV file, text axes whose
// values differ only in letter case forming one value; exchanging axes
// keeps every cell, and a page reads its own cells and totals.
#include "dataengine/engine/cube/hypercube.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_env_host.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"
#include "lib/script.h"

namespace qy::testing {
namespace {

// Regions and products written in several letter cases.
const char* kSales =
    "Id:Integer;Region;Product;Year:Integer;Amount:Float\r\n"
    "1;North;Bike;2023;10.5\r\n2;NORTH;bike;2023;4\r\n3;north;Car;2024;100\r\n4;South;Bike;2024;7."
    "25\r\n"
    "5;south;CAR;2023;30\r\n6;East;Bike;2023;1\r\n7;North;car;2024;2.5\r\n8;SOUTH;bike;2024;8\r\n"
    "9;East;Boat;2024;50\r\n10;north;BIKE;2024;3\r\n11;South;Boat;2023;12\r\n12;EAST;boat;2023;6."
    "75\r\n";

std::vector<std::string> SalesSection(int keys) {
  std::vector<std::string> lines = {
      "DATA",
      "\tSourceType=Tables",
      "\tConnector=TextFile",
      "\tDatabase=Shop",
      "\tDataset=Sales",
      "\tField=Region, String, Data, Sales, Region",
      "\t\tStatus=Selected, Visible",
      "\tField=Product, String, Data, Sales, Product",
      "\t\tStatus=Selected, Visible",
      "\tField=Year, Integer, Data, Sales, Year",
      "\t\tStatus=Selected, Visible",
      "\tField=Amount, Float, Data, Sales, Amount",
      "\t\tStatus=Selected, Visible, Totalized",
      "\t\tSummary=Sum",
  };
  const char* names[] = {"Region", "Product", "Year"};
  for (int k = 0; k < keys; ++k) lines.push_back(std::string("\tKey=") + names[k]);
  return lines;
}

class CubeHost : public TEnvEngineHost {
 public:
  using TEnvEngineHost::TEnvEngineHost;
  bool HasReportBuilder() const override { return true; }
};

std::string Amount(long double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", double(x));
  return buf;
}

// A value as sqlite3 writes it: lower case, numbers without the user
// format's thousand separator.
std::string Lower(std::string s) {
  for (std::size_t p; (p = s.find("\u00A0")) != std::string::npos;) s.erase(p, 2);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class HypercubeTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    temp_ = folder_ / "tmp";
    std::filesystem::create_directories(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
    MakeShop({{"Sales", kSales}});
    repository_->Open();
    host_ = std::make_unique<CubeHost>(*env_, *repository_);
  }
  void TearDown() override {
    engine_.reset();
    host_.reset();
    unsetenv("TMPDIR");
    DictionaryTest::TearDown();
  }
  TDataEngine& Open(int keys) {
    engine_ = std::make_unique<TDataEngine>(*host_);
    host_->SetEngine(engine_.get());
    TMemScript script(smRead);
    script.Version = "4.1";
    script.Lines = SalesSection(keys);
    script.SetStart(1);
    engine_->LoadFromScript(script);
    engine_->OpenData(false);
    return *engine_;
  }
  // sqlite3's sums on the same file: lower-cased keys joined by "|" -> amount.
  std::map<std::string, std::string> Sums(const std::string& keys, const std::string& where = "1") {
    std::ofstream(folder_ / "cube.sql")
        << "CREATE TABLE Sales(Id INTEGER, Region TEXT, Product TEXT, Year INTEGER, "
           "Amount REAL);\n.separator ;\n.import --skip 1 "
        << (data_ / "Sales.csv").string() << " Sales\n.mode list\nSELECT " << keys
        << ", printf('%.2f', SUM(Amount)) FROM Sales WHERE " << where << " GROUP BY " << keys
        << ";\n";
    FILE* p =
        ::popen(("sqlite3 :memory: < " + (folder_ / "cube.sql").string() + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    std::map<std::string, std::string> sums;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const auto bar = line.rfind('|');
      if (bar == std::string::npos) ADD_FAILURE() << line;
      else sums[line.substr(0, bar)] = line.substr(bar + 1);
    }
    return sums;
  }
  // Every cell and total of the selected page, keyed as Sums keys them.
  static std::map<std::string, std::string> Cells(THypercube& cube, std::int64_t z) {
    std::map<std::string, std::string> cells;
    for (std::int64_t x = -1; x < cube.XCount(); ++x)
      for (std::int64_t y = -1; y < cube.YCount(); ++y) {
        const long double v = cube.GetCellValue(x, y, z);
        if (v == 0 && x >= 0 && y >= 0) continue;  // sqlite3 has no row for an empty cell
        const std::string xs = x < 0 ? "*" : Lower(cube.XValueText(x));
        const std::string ys = y < 0 ? "*" : Lower(cube.YValueText(y));
        cells[xs + "|" + ys] = Amount(v);
      }
    return cells;
  }
  std::map<std::string, std::string> Expected(const std::string& x, const std::string& y,
                                              const std::string& where = "1") {
    std::map<std::string, std::string> expected;
    for (const auto& [k, v] : Sums("lower(" + x + "), lower(" + y + ")", where)) expected[k] = v;
    for (const auto& [k, v] : Sums("lower(" + x + ")", where)) expected[k + "|*"] = v;
    for (const auto& [k, v] : Sums("lower(" + y + ")", where)) expected["*|" + k] = v;
    for (const auto& [k, v] : Sums("'*'", where)) expected["*|*"] = v;
    return expected;
  }

  std::filesystem::path temp_;
  std::unique_ptr<CubeHost> host_;
  std::unique_ptr<TDataEngine> engine_;
};

TEST_F(HypercubeTest, CellsAndTotalsEqualSqliteGroupByWithoutRegardToCase) {
  TDataEngine& e = Open(2);
  ASSERT_TRUE(e.CanShowCube());
  ASSERT_TRUE(e.CanShowChart());
  THypercube* cube = e.GetHypercube();
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(e.GetHypercube(), cube);  // kept while the table lives
  ASSERT_EQ(cube->AxisChoices.size(), 2u);
  ASSERT_EQ(cube->ValueChoices.size(), 1u);
  cube->InitAxes();
  ASSERT_TRUE(cube->AllStepsDone());
  EXPECT_EQ(cube->ZGField(), nullptr);
  EXPECT_EQ(cube->XCount(), 3);  // east, north, south
  EXPECT_EQ(cube->YCount(), 3);  // bike, boat, car
  EXPECT_EQ(Cells(*cube, -1), Expected("Region", "Product"));
  // Every row's cells add up to its total.
  for (std::int64_t x = 0; x < cube->XCount(); ++x) {
    long double sum = 0;
    for (std::int64_t y = 0; y < cube->YCount(); ++y) sum += cube->GetCellValue(x, y, -1);
    EXPECT_EQ(Amount(sum), Amount(cube->GetCellValue(x, -1, -1))) << cube->XValueText(x);
  }

  // Bad addresses are refused; closing the data frees the cube with the table.
  for (auto [x, y, z] :
       {std::array<std::int64_t, 3>{0, -2, -1}, {3, 0, -1}, {-1, -1, 0}, {0, 0, 0}}) {
    try {
      cube->GetCellValue(x, y, z);
      ADD_FAILURE() << x << " " << y << " " << z;
    } catch (const ECorvalenError& error) {
      EXPECT_EQ(error.Number(), Msg::InternalError);
    }
  }
  EXPECT_THROW(cube->SetPage(0), ECorvalenError);  // no page axis
  EXPECT_THROW(cube->ExchangeYAndZ(), ECorvalenError);
  e.CloseData(false, false);
  EXPECT_EQ(e.GetHypercube(), nullptr);
}

TEST_F(HypercubeTest, ExchangingAxesKeepsTheCells) {
  THypercube& cube = *Open(2).GetHypercube();
  cube.InitAxes();
  const auto initial = Cells(cube, -1);
  TGField* x = cube.XGField();
  cube.ExchangeXAndY();
  EXPECT_EQ(cube.YGField(), x);
  EXPECT_EQ(Cells(cube, -1), Expected("Product", "Region"));
  cube.ExchangeXAndY();
  EXPECT_EQ(cube.XGField(), x);
  EXPECT_EQ(Cells(cube, -1), initial);
}

TEST_F(HypercubeTest, PagesReadTheirOwnCellsAndTotals) {
  THypercube& cube = *Open(3).GetHypercube();
  cube.InitAxes();
  ASSERT_NE(cube.ZGField(), nullptr);
  ASSERT_EQ(cube.ZCount(), 2);
  EXPECT_EQ(Lower(cube.ZValueText(0)), "2023");
  EXPECT_EQ(Cells(cube, -1), Expected("Region", "Product"));

  cube.SetPage(1);  // 2024
  EXPECT_EQ(Cells(cube, 1), Expected("Region", "Product", "Year = 2024"));
  // Another page's cells come from the cube index; its totals are not read.
  std::map<std::string, std::string> page2023;
  for (std::int64_t x = 0; x < cube.XCount(); ++x)
    for (std::int64_t y = 0; y < cube.YCount(); ++y)
      if (const long double v = cube.GetCellValue(x, y, 0); v != 0)
        page2023[Lower(cube.XValueText(x)) + "|" + Lower(cube.YValueText(y))] = Amount(v);
  EXPECT_EQ(page2023, Sums("lower(Region), lower(Product)", "Year = 2023"));
  EXPECT_EQ(cube.GetCellValue(-1, -1, 0), 0);

  // Exchanging Y and Z shows all pages again; exchanging back restores the cube.
  cube.ExchangeYAndZ();
  EXPECT_EQ(cube.Page(), -1);
  EXPECT_EQ(Cells(cube, -1), Expected("Region", "Year"));
  cube.ExchangeYAndZ();
  EXPECT_EQ(Cells(cube, -1), Expected("Region", "Product"));
  cube.ExchangeZAndX();
  EXPECT_EQ(Cells(cube, -1), Expected("Year", "Product"));
}

}  // namespace
}  // namespace qy::testing
