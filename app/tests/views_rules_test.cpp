// The rules of the data, cube and chart views without a window: the cube's
// formats, percentages and geometry (sums from sqlite3 over the demo's CSV
// files), the data view's search and header clicks (orders checked against
// sqlite3 ORDER BY), the explorer's node limit and the chart settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

#include "app/chart_view_rules.h"
#include "app/cube_detail.h"
#include "app/cube_rules.h"
#include "app/data_view_rules.h"

namespace qy {
namespace {

// sqlite3's output lines for `script` (run in memory from the folder `dir`).
std::vector<std::string> Sqlite(const std::string& script, const std::filesystem::path& dir) {
  // The process id separates test programs running at once and the counter separates calls within
  // one, so no two scripts share a file name.
  static int calls = 0;
  const auto file =
      std::filesystem::temp_directory_path() /
      ("views_rules_" + std::to_string(::getpid()) + "_" + std::to_string(++calls) + ".sql");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before sqlite3 reads it.
  std::ofstream(file) << script;
  // The script's .import lines use relative paths, so the shell must be in `dir` first; && keeps
  // sqlite3 from running when the folder can't be entered.
  const std::string command = "cd '" + dir.string() + "' && sqlite3 :memory: < " + file.string();
  std::vector<std::string> lines;
  // When popen fails the result is simply empty, which callers see as no rows.
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
      // sqlite3 ends rows with \r\n in csv mode and \n in list mode; the loop below strips both so
      // that callers can convert the text directly.
      std::string line = buf;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines.push_back(line);
    }
    ::pclose(p);
  }
  std::filesystem::remove(file);
  return lines;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream in(line);
  // getline yields no part after a final separator: "1|2|" gives two parts, not three. An empty
  // line gives none.
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

TEST(CubeRules, RoundingFormats) {
  const struct {
    const char* format;
    int digits;
    const char* expected;
  } cases[] = {
      {"#,##0.00", -3, "#,##0"},
      {"#,##0.00", 0, "#,##0"},
      {"#,##0.00", 1, "#,##0.0"},
      {"#,##0.00", 2, "#,##0.00"},
      {"#,##0.00", 3, "#,##0.00"},
      {"0.000 €", 1, "0.0 €"},
      {"0.##", 0, "0"},
      {"0.00;-0.00", 1, "0.0;-0.0"},
      {"#,##0", 2, "#,##0"},
  };
  // The digits can only take decimals away from a format: 1 turns two decimals into one, 3 leaves
  // them at two, and a negative count removes them all. Both sections of a format with a semicolon
  // are shortened.
  for (const auto& c : cases)
    EXPECT_EQ(MakeRoundingFormat(c.format, c.digits), c.expected) << c.format << " " << c.digits;
}

TEST(CubeRules, DisplayedValueRoundsDividesAndColours) {
  CubeValues v;
  v.ValueFormatText = "#,##0.00";
  auto cell = [](std::int64_t, std::int64_t, std::int64_t) -> long double { return 1234567.891L; };
  // Until a rounding is set the cell's value comes back unchanged, with all its decimals.
  EXPECT_EQ(v.DisplayedCellValue(cell, 0, 0, -1), 1234567.891L);
  EXPECT_EQ(v.ValueFormat(false), "#,##0.00");
  // The prefix gives the upper and lower thresholds, then the colours for high, middle and low
  // values. The text after the brace is the plain format.
  EXPECT_EQ(v.ValueFormat(true), "{(0;0)Black;Black;Red}#,##0.00");
  v.SetRounding(-3);
  // -3 rounds to thousands: 1234567.891 becomes 1235000, and the format loses its decimals with
  // it.
  EXPECT_EQ(v.DisplayedCellValue(cell, 0, 0, -1), 1235000);
  EXPECT_EQ(v.ValueFormat(false), "#,##0");
  v.DivideBy1000 = true;
  v.SetRounding(1);
  // The division comes before the rounding: 1234567.891 / 1000 = 1234.567891, then one decimal
  // gives 1234.6. Rounding first would leave 1234.5679.
  EXPECT_DOUBLE_EQ(double(v.DisplayedCellValue(cell, 0, 0, -1)), 1234.6);

  // Thresholds 0 and 0, red, black, black: negatives red, the rest black.
  const TColor red = RGB(255, 0, 0);
  EXPECT_EQ(v.TextColor(-0.5), red);
  EXPECT_EQ(v.TextColor(0), TColor(0));
  EXPECT_EQ(v.TextColor(3), TColor(0));
  v.LowerBound = 10;
  v.UpperBound = 100;
  v.HighColor = RGB(0, 0, 255);
  const std::string coloured = v.ValueFormat(true);
  // One value lies in each band for the loop below: 5 is under 10, 50 is between the bounds and
  // 500 is over 100.
  EXPECT_EQ(coloured, "{(100;10)Blue;Black;Red}#,##0.0");
  // The report format reads the prefix back to the same colours.
  for (auto [value, colour] : {std::pair{5.0L, red}, {50.0L, TColor(0)}, {500.0L, v.HighColor}}) {
    // A start value equal to none of the expected colours, so a call that leaves it untouched
    // can't pass.
    TColor found = 12345;
    EXPECT_TRUE(FindFormatColor(coloured, value, found));
    EXPECT_EQ(found, colour) << double(value);
  }
  // With one colour for all three bands the thresholds decide nothing, so the prefix disappears
  // even though the bounds still differ.
  v.LowColor = v.NormalColor = v.HighColor = RGB(0, 128, 0);
  EXPECT_EQ(v.ValueFormat(true), "#,##0.0");
}

// The demo's orders summed by region (rows) and product (columns), as
// sqlite3 sums them; -1 stands for a total.
struct DemoCube {
  // Keyed by {product, region}, both counted from 0. The totals are stored as entries of their own
  // under -1 and are not added up on reading.
  std::map<std::pair<std::int64_t, std::int64_t>, long double> cells;
  std::int64_t xs = 0, ys = 0;
  // The page is ignored, so page 0 and the total page give the same sum. A pair without orders has
  // no entry and reads as 0.
  long double operator()(std::int64_t x, std::int64_t y, std::int64_t) const {
    auto it = cells.find({x, y});
    return it == cells.end() ? 0 : it->second;
  }
};

DemoCube LoadDemoCube() {
  // The files are imported with semicolons, then the output switches to | for Split. dense_rank()
  // - 1 gives indexes from 0 in the order of the names, the products being cast to integers so
  // that 10 follows 9. The totals queries rank the same products and regions as the detail query,
  // so their indexes agree.
  const std::string script =
      ".mode csv\n.separator ;\n.import data/orders.csv orders\n.import data/customers.csv "
      "customers\n"
      "create temp view v as select c.Region r, o.Produit p, cast(o.Montant as real) m\n"
      "  from orders o join customers c on c.Id = o.Client;\n"
      ".mode list\n.separator |\n"
      "select dense_rank() over (order by p) - 1, dense_rank() over (order by r) - 1, m from\n"
      "  (select r, cast(p as integer) p, sum(m) m from v group by r, p);\n"
      "select -1, dense_rank() over (order by r) - 1, m from (select r, sum(m) m from v group by "
      "r);\n"
      "select dense_rank() over (order by p) - 1, -1, m from\n"
      "  (select cast(p as integer) p, sum(m) m from v group by p);\n"
      "select -1, -1, sum(m) from v;\n";
  DemoCube cube;
  for (const auto& line : Sqlite(script, LUMI_PROJECT_DIR "/demo")) {
    auto f = Split(line, '|');
    // An error text or a NULL sum doesn't give three parts and is left out, before stoll could
    // throw on it.
    if (f.size() != 3) continue;
    const std::int64_t x = std::stoll(f[0]), y = std::stoll(f[1]);
    cube.cells[{x, y}] = std::stold(f[2]);
    // The size is the highest index plus one; a total's -1 gives 0 here and so never enlarges the
    // cube.
    cube.xs = std::max(cube.xs, x + 1);
    cube.ys = std::max(cube.ys, y + 1);
  }
  return cube;
}

TEST(CubeRules, PercentagesOverTheDemoSums) {
  const DemoCube cube = LoadDemoCube();
  // Without sqlite3 or the demo files the cube would be empty and most loops below would check
  // nothing, so the test stops here.
  ASSERT_GT(cube.xs, 3);
  ASSERT_GT(cube.ys, 3);
  CubeValues v;
  v.ValueFormatText = "#,##0.00";
  v.DivideBy1000 = true;
  // Switching to shares of the row also clears the division by 1000 and sets the rounding to the
  // unit, as the next three checks show.
  v.SetPercentMode(1);
  EXPECT_FALSE(v.DivideBy1000);
  EXPECT_EQ(v.RoundDigits, 0);
  EXPECT_EQ(v.ValueFormat(false), "0%");
  // Starting at -1 includes the row of totals, whose shares must also add up to 100.
  for (std::int64_t y = -1; y < cube.ys; ++y) {
    EXPECT_NEAR(double(v.DisplayedCellValue(cube, -1, y, -1)), 100, 1e-9) << y;
    long double sum = 0;
    for (std::int64_t x = 0; x < cube.xs; ++x) sum += v.DisplayedCellValue(cube, x, y, -1);
    // The shares are added unrounded although the format shows whole percents: three equal shares
    // rounded to 33 would give 99. The tolerance is wider than above because errors add up over
    // the columns.
    EXPECT_NEAR(double(sum), 100, 1e-6) << y;
  }
  // Mode 2 divides by the column's total instead, so now the total row reads 100 for each product
  // and for the total column.
  v.SetPercentMode(2);
  for (std::int64_t x = -1; x < cube.xs; ++x)
    EXPECT_NEAR(double(v.DisplayedCellValue(cube, x, -1, -1)), 100, 1e-9) << x;
  v.SetPercentMode(0);
  EXPECT_EQ(v.RoundDigits, 0);  // the rounding stays at the unit
  // DivideBy1000 was cleared by the percent mode and is not restored by mode 0, so the sum is only
  // rounded.
  EXPECT_EQ(v.DisplayedCellValue(cube, 0, 0, -1), QyRound(cube(0, 0, 0), 0));
  // A share of a zero total counts as 0.
  EXPECT_EQ(PercentOf(0, 5), 0);
}

// The demo sums as a two-key cube (products across, regions down).
class DemoCubeModel : public TCubeModel {
 public:
  // Keeps a reference, not a copy: the DemoCube must outlive the model.
  explicit DemoCubeModel(const DemoCube& cube) : cube_(cube) {}
  int KeyCount() const override { return 2; }
  std::string KeyText(int key) const override { return key == 0 ? "Produit" : "Région"; }
  // Key 0 lies on axis 0 and key 1 on axis 1. Move does nothing, so this holds for the model's
  // whole life.
  int KeyAxis(int key) const override { return key; }
  int ValueFieldCount() const override { return 1; }
  std::string ValueFieldText(int) const override { return "Montant"; }
  std::string ValueFieldFormat(int) const override { return "#,##0.00"; }
  void SetValueField(int) override {}
  void Move(TCubeAxisMove, int) override {}
  // Axis 2 has no values, which fits Page() staying at -1, the total page.
  std::int64_t Count(int axis) const override {
    return axis == 0 ? cube_.xs : axis == 1 ? cube_.ys : 0;
  }
  std::string AxisValue(int axis, std::int64_t i) const override {
    return (axis == 0 ? "P" : "R") + std::to_string(i);
  }
  // Indexes of -1 pass straight through, so totals come from sqlite3's own sums.
  long double Cell(std::int64_t x, std::int64_t y, std::int64_t z) override {
    return cube_(x, y, z);
  }
  std::int64_t Page() const override { return -1; }
  void SetPage(std::int64_t) override {}

 private:
  const DemoCube& cube_;
};

TEST(CubeDetail, RowColumnAndCellDetailsOverTheDemoSums) {
  const DemoCube sums = LoadDemoCube();
  DemoCubeModel model(sums);
  const TFormatSettings fs = TFormatSettings::French();
  // The column detail of the total column lists the row totals.
  const CubeDetail column = MakeCubeDetail(model, 1, -1, -1, -1, -1);
  EXPECT_EQ(column.Axis, 1);
  EXPECT_EQ(column.DetailRow, -1);
  ASSERT_EQ(std::int64_t(column.Values.size()), sums.ys);
  for (std::int64_t y = 0; y < sums.ys; ++y) EXPECT_EQ(column.Values[y], sums(-1, y, -1)) << y;
  // The row totals are added in another order than sqlite3 adds the orders, so the last bits may
  // differ; the single values above are copies and compare exactly.
  EXPECT_NEAR(double(column.Sum), double(sums(-1, -1, -1)), 1e-6);
  // A row detail lists that row's products; the raw sums, not percentages.
  CubeValues values;
  // Going to percentages and back leaves the rounding at the unit. Without kNoRounding the total
  // below would be shown without its two decimals.
  values.ValueFormatText = "#,##0.00";
  values.SetPercentMode(1);
  values.SetPercentMode(0);
  values.SetRounding(CubeValues::kNoRounding);
  const CubeDetail row = MakeCubeDetail(model, -1, 3, -1, 1, -1);
  EXPECT_EQ(row.Axis, 0);
  ASSERT_EQ(std::int64_t(row.Values.size()), sums.xs);
  // Here y is fixed at 1, so Values is indexed by product and entry 2 is product 2 of that region.
  EXPECT_EQ(row.Values[2], sums(2, 1, -1));
  const auto grid = DetailGridRows(row, model, values, "Produit", "Valeur", "Total", fs);
  // Two rows precede the products, the titles and the total. Product i is therefore at grid[i +
  // 2], which puts P2 at grid[4].
  ASSERT_EQ(std::int64_t(grid.size()), sums.xs + 2);
  EXPECT_EQ(grid[0], (DetailGridRow{"Produit", "Valeur", "%"}));
  EXPECT_EQ(grid[1][0], "Total");
  EXPECT_EQ(grid[1][1], FormatNum("#,##0.00", sums(-1, 1, -1), fs));
  EXPECT_EQ(grid[1][2], "100%");
  EXPECT_EQ(grid[4][0], "P2");
  EXPECT_EQ(grid[4][2], FormatNum("0", sums(2, 1, -1) * 100 / row.Sum, fs) + "%");
  // A zero total leaves the shares empty.
  EXPECT_EQ(FormatDetailPercent(0, 5, fs), "");
}

TEST(CubeDetail, ValueTextsDoubleClicksAndChartPoints) {
  const TFormatSettings fs = TFormatSettings::French();
  CubeValues v;
  v.ValueFormatText = "0.00";
  EXPECT_EQ(FormatDetailValue(v, 1234.567L, fs), "1234,57");
  v.DivideBy1000 = true;
  // 1234.567 / 1000 = 1.234567, shown with the format's two decimals; the rounding to one decimal
  // below then gives 1,2.
  EXPECT_EQ(FormatDetailValue(v, 1234.567L, fs), "1,23");
  v.SetRounding(1);
  EXPECT_EQ(FormatDetailValue(v, 1234.567L, fs), "1,2");
  v.ValueFormatText = v.RoundedFormat = "\"";  // does not format: empty
  EXPECT_EQ(FormatDetailValue(v, 1, fs).find('1'), std::string::npos);

  // Only a cell detail's double click brings a page forward; its total row the total page.
  const struct {
    // A page's grid row is its index plus 2, after the title row and the total row: row 4 gives
    // page 2 and row 1 gives -1. The title row, and details along axis 0 or 1, do nothing.
    int axis, gridRow;
    bool acts;
    std::int64_t page;
  } clicks[] = {{2, 1, true, -1}, {2, 2, true, 0},  {2, 4, true, 2},
                {2, 0, false, 0}, {0, 3, false, 0}, {1, 1, false, 0}};
  for (const auto& c : clicks) {
    CubeDetail d;
    d.Axis = c.axis;
    std::int64_t page = 99;
    EXPECT_EQ(DetailDoubleClickPage(d, c.gridRow, page), c.acts) << c.axis << " " << c.gridRow;
    if (c.acts) {
      EXPECT_EQ(page, c.page);
    }
  }
  // A chart point outside the visible rows scrolls its grid row into view.
  const struct {
    // Point p is at grid row p + 2. With 10 rows visible from 0, point 7 is at row 9 and nothing
    // moves, while point 8 is at row 10 and becomes the top. Point 37 would ask for row 39, but
    // the top stops at 40 - 10 = 30. Point 3 lies above top 20, so row 5 becomes the top.
    int point, top, visible, rows, expected;
  } points[] = {{0, 0, 10, 40, 0},
                {7, 0, 10, 40, 0},
                {8, 0, 10, 40, 10},
                {37, 0, 10, 40, 30},
                {3, 20, 10, 40, 5}};
  for (const auto& p : points)
    EXPECT_EQ(DetailTopRowForPoint(p.point, p.top, p.visible, p.rows), p.expected) << p.point;
}

TEST(CubeRules, CellGeometryAndColourKinds) {
  CubeLayout l;
  l.OriginX = 100;
  l.OriginY = 200;
  l.LastColumn = 4;
  l.LastRow = 5;
  l.LayerCount = 3;
  l.KeyCount = 3;
  const struct {
    // Columns 0 and 1 are 120 wide and the others 80, with gaps of 10: column 2 starts at 100 +
    // 130 + 130 = 360. Rows are 25 high with gaps of 5, so row 3 starts at 200 + 3 * 30 = 290.
    // Each layer back moves 30 right and 22 up. One past the last column or row is a strip 23
    // thick.
    int c, r, k, left, top, width, height;
  } rects[] = {
      {0, 0, 0, 100, 200, 120, 25}, {1, 0, 0, 230, 200, 120, 25}, {2, 3, 0, 360, 290, 80, 25},
      {3, 0, 0, 450, 200, 80, 25},  {5, 0, 0, 630, 200, 23, 25},  {0, 6, 0, 100, 380, 120, 23},
      {0, 0, 2, 160, 156, 120, 25},
  };
  for (const auto& c : rects) {
    const TCubeRect r = l.CellRect(c.c, c.r, c.k);
    EXPECT_EQ(r.Left, c.left) << c.c << "," << c.r << "," << c.k;
    EXPECT_EQ(r.Top, c.top) << c.c << "," << c.r << "," << c.k;
    EXPECT_EQ(r.Right - r.Left, c.width) << c.c << "," << c.r << "," << c.k;
    EXPECT_EQ(r.Bottom - r.Top, c.height) << c.c << "," << c.r << "," << c.k;
  }

  // Total page in front: data 2, totals 3; a single page: 1 and 2.
  const struct {
    bool total;
    // Column 0 and row 0 are headers (kind 0), and one past the last column or row is kind 4. The
    // front total page shifts data and totals up by one; on layer 1 behind it they are 1 and 2
    // again.
    int c, r, k, kind;
  } kinds[] = {
      {true, 2, 2, 0, 2}, {true, 1, 2, 0, 3},  {true, 2, 1, 0, 3},  {true, 2, 2, 1, 1},
      {true, 1, 1, 1, 2}, {false, 2, 2, 0, 1}, {false, 1, 3, 0, 2}, {true, 0, 3, 0, 0},
      {true, 0, 0, 2, 0}, {true, 5, 2, 0, 4},  {true, 2, 6, 0, 4},
  };
  for (const auto& c : kinds) {
    l.TotalPage = c.total;
    EXPECT_EQ(l.CellColorKind(c.c, c.r, c.k), c.kind) << c.total << " " << c.c << "," << c.r;
  }
  l.SelectedColumn = 3;  // a selected column shows on the front face only
  // The loop left TotalPage true, so this cell would be kind 2 if its column were not selected.
  EXPECT_EQ(l.CellColorKind(3, 4, 0), 5);
  EXPECT_EQ(l.CellColorKind(3, 4, 1), 1);
  // A back layer draws its outline only.
  EXPECT_TRUE(l.DrawnOnLayer(0, 1, 1));
  EXPECT_FALSE(l.DrawnOnLayer(0, 2, 1));
  EXPECT_TRUE(l.DrawnOnLayer(2, 1, 1));
  EXPECT_FALSE(l.DrawnOnLayer(2, 2, 1));
  EXPECT_TRUE(l.DrawnOnLayer(4, 5, 1));
  // Columns never narrower than 40.
  EXPECT_EQ(l.DraggedCellWidth(500, 300), 40);
  // Dragging from 500 to 530 adds 30 to the width of 80. Dragging to 300 would give -120, hence
  // the minimum above.
  EXPECT_EQ(l.DraggedCellWidth(500, 530), 110);
}

TEST(CubeRules, DropZonesAndAxisMoves) {
  CubeLayout l;
  l.OriginX = 100;
  l.OriginY = 200;
  l.LastColumn = 4;
  l.LastRow = 5;
  l.LayerCount = 3;
  l.KeyCount = 3;
  EXPECT_EQ(l.AxisDropZone(300, 210), 0);  // over the X headers
  // The top face rises 22 above the headers, which start at 200, so 185 still belongs to it.
  EXPECT_EQ(l.AxisDropZone(300, 185), 0);  // over their top faces
  EXPECT_EQ(l.AxisDropZone(150, 300), 1);  // over the Y headers
  EXPECT_EQ(l.AxisDropZone(150, 190), 2);  // the front page band
  // Layer 2 is 60 right and 44 up, so its header starts at (160, 156) and this point lies 10 above
  // it, as the previous one does for the front layer.
  EXPECT_EQ(l.AxisDropZone(190, 146), 2);  // the band of the last layer
  EXPECT_EQ(l.AxisDropZone(400, 400), -1);
  // Two keys: no Z axis, the page band refuses the drop.
  l.KeyCount = 2;
  l.LayerCount = 1;
  EXPECT_EQ(l.AxisDropZone(150, 190), -1);
  EXPECT_EQ(l.AxisDropZone(300, 210), 0);

  using M = TCubeAxisMove;
  const struct {
    // `target` is the axis dropped on, `on` the key's present axis (-1 for none) and `z` tells
    // whether a Z axis exists. A key that changes axis trades places with the one there. Without a
    // Z axis there is nothing to trade with, so {2, 0, false} gives XToThirdKey.
    int target, on;
    bool z;
    M move;
  } moves[] = {
      {0, 0, true, M::SetX},          {0, 1, true, M::ExchangeXAndY},
      {0, 2, true, M::ExchangeZAndX}, {0, -1, true, M::SetX},
      {1, 0, true, M::ExchangeXAndY}, {1, 1, true, M::SetY},
      {1, 2, true, M::ExchangeYAndZ}, {1, -1, false, M::SetY},
      {2, 0, true, M::ExchangeZAndX}, {2, 0, false, M::XToThirdKey},
      {2, 1, true, M::ExchangeYAndZ}, {2, 1, false, M::YToThirdKey},
      {2, 2, true, M::SetZ},          {2, -1, true, M::SetZ},
  };
  for (const auto& c : moves)
    EXPECT_EQ(PlanAxisMove(c.target, c.on, c.z), c.move) << c.target << " " << c.on << " " << c.z;
}

TEST(CubeRules, ShadesKeepHueAndCapLightness) {
  const TCubePalette p = TCubePalette::Make();
  EXPECT_EQ(p.Cells[0], RGB(170, 170, 255));
  EXPECT_EQ(p.Cells[6], RGB(255, 240, 192));
  EXPECT_EQ(ShadeColor(RGB(200, 200, 200), 0.9), RGB(180, 180, 180));
  EXPECT_EQ(ShadeColor(RGB(255, 255, 255), 1.5), RGB(255, 255, 255));
  // The factor scales the lightness and keeps the hue: 255 * 0.4 = 102. White can't go past 255
  // and black stays black at any factor.
  EXPECT_EQ(ShadeColor(RGB(255, 0, 0), 0.4), RGB(102, 0, 0));
  EXPECT_EQ(ShadeColor(RGB(0, 0, 0), 2), RGB(0, 0, 0));
  // Darker side faces, lighter top faces, the floor under the background.
  for (std::size_t i = 0; i < p.Cells.size(); ++i) {
    // The three channels added up serve as a measure of lightness. Equality is allowed below
    // because a colour already at a limit can't change further.
    auto light = [](TColor c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
    EXPECT_LE(light(p.SideFaces[i]), light(p.Cells[i])) << i;
    EXPECT_GE(light(p.TopFaces[i]), light(p.Cells[i])) << i;
  }
}

// A 10,000-record table of a text, an integer and a number per record.
struct SearchRow {
  std::string text;
  std::int64_t integer;
  long double number;
};

std::vector<SearchRow> SearchRows() {
  std::vector<SearchRow> rows;
  for (int i = 0; i < 10000; ++i)
    rows.push_back({"item " + std::to_string(i * 7 + 3), i % 97 + 20, 20 + (i % 1000) / 100.0L});
  rows[4000] = {"no match", 12, 99};
  // Rounded to three decimals, 12.0004 and 11.9996 are 12.000 and must be found, while 12.001 must
  // not. Their integers are 99, so a hit can come only from the number.
  rows[5000] = {"nothing", 99, 12.0004L};
  rows[6000] = {"nothing", 99, 12.001L};
  rows[7000] = {"nothing", 99, 11.9996L};
  return rows;
}

TEST(DataViewRules, SearchFindsTextsIntegersAndNumbersToThreeDecimals) {
  const auto rows = SearchRows();
  auto find = [&](const std::string& value) {
    const TDataSearch s = TDataSearch::Make(value);
    std::vector<std::string> hits;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // Each hit is labelled by its kind and record; the first letter alone later tells texts from
      // values.
      if (s.MatchesText(dtString, rows[r].text)) hits.push_back("text " + std::to_string(r));
      if (s.MatchesNumber(dtInteger, rows[r].integer)) hits.push_back("int " + std::to_string(r));
      if (s.MatchesNumber(dtFloat, rows[r].number)) hits.push_back("num " + std::to_string(r));
    }
    return hits;
  };
  const auto plain = find("12");
  auto has = [](const std::vector<std::string>& hits, const std::string& h) {
    return std::find(hits.begin(), hits.end(), h) != hits.end();
  };
  EXPECT_TRUE(has(plain, "int 4000"));
  EXPECT_TRUE(has(plain, "num 5000"));
  EXPECT_TRUE(has(plain, "num 7000"));
  EXPECT_FALSE(has(plain, "num 6000"));
  std::size_t texts = 0;
  // Counts the texts holding "12" without TDataSearch, as the expected number of text hits.
  for (const auto& r : rows) texts += r.text.find("12") != std::string::npos;
  EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](auto& h) { return h[0] == 't'; }),
            std::ptrdiff_t(texts));
  // Quotes restrict the search to texts: the size equals the text count, so record 4000's integer
  // 12 is no longer a hit.
  const auto quoted = find("\"12\"");
  EXPECT_EQ(quoted.size(), texts);
  EXPECT_TRUE(std::all_of(quoted.begin(), quoted.end(), [](auto& h) { return h[0] == 't'; }));
  // Booleans and pictures are never searched; texts are compared upper-cased.
  const TDataSearch s = TDataSearch::Make("abc");
  EXPECT_FALSE(s.MatchesText(dtBoolean, "abc"));
  EXPECT_FALSE(s.MatchesText(dtImage, "abc"));
  EXPECT_TRUE(s.MatchesText(dtMemo, "xxABCxx"));
  // "abc" is not a number and must not be taken for 0.
  EXPECT_FALSE(s.MatchesNumber(dtInteger, 0));
}

TEST(DataViewRules, ThreeHeaderClicksSortLikeSqlite) {
  // The view applies each step to the table; here to a vector of the CSV's
  // rows, compared with sqlite3's order of the same file.
  const auto dir =
      std::filesystem::temp_directory_path() / ("views_rules_sort_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::pair<std::int64_t, std::string>> rows;
  {
    // The stream lives in its own block, so the file is complete and closed before sqlite3 imports
    // it.
    std::ofstream csv(dir / "t.csv");
    csv << "id;name\n";
    for (int i = 0; i < 10000; ++i) {
      // 10007 is prime and i stays below it, so all the names differ and their order has no ties.
      // They sort as text: "n10" comes before "n2".
      rows.push_back({i, "n" + std::to_string((i * 7919) % 10007)});
      csv << i << ";" << rows.back().second << "\n";
    }
  }
  auto ordered = [&](const char* order) {
    std::vector<std::int64_t> ids;
    // .import takes the column names from the first line. The ids may be stored as text, hence the
    // casts in the orders below; without them 10 would sort before 2.
    for (const auto& l : Sqlite(std::string(".mode csv\n.separator ;\n.import t.csv t\n") +
                                    "select id from t order by " + order + ";\n",
                                dir))
      ids.push_back(std::stoll(l));
    return ids;
  };
  // Holds record indexes, not rows. Record i has id i, so the vector compares directly with
  // sqlite3's ids.
  std::vector<std::int64_t> shown(rows.size());
  std::iota(shown.begin(), shown.end(), 0);
  int sortColumn = 0;
  bool reversed = false;
  const std::vector<std::vector<std::int64_t>> expected = {
      ordered("name, cast(id as integer)"), ordered("name desc, cast(id as integer) desc"),
      ordered("cast(id as integer)")};
  for (int click = 0; click < 3; ++click) {
    // Column 2 is clicked each time. The state goes from (0, false) to (2, false) to (2, true) and
    // back, giving Ascending, Reverse and Natural in turn.
    switch (NextSortStep(2, sortColumn, reversed)) {
      case TSortStep::Ascending:
        std::stable_sort(shown.begin(), shown.end(),
                         [&](auto a, auto b) { return rows[a].second < rows[b].second; });
        sortColumn = 2;
        break;
      case TSortStep::Reverse:
        // The shown order is turned round rather than sorted again, so ids of equal names would be
        // reversed too, which is why the expected query has both keys descending.
        std::reverse(shown.begin(), shown.end());
        reversed = true;
        break;
      case TSortStep::Natural:
        std::sort(shown.begin(), shown.end());
        sortColumn = 0;
        reversed = false;
        break;
    }
    EXPECT_EQ(shown, expected[std::size_t(click)]) << "click " << click + 1;
  }
  // A click on column 0 returns to the natural order whatever is sorted. One on another column
  // starts ascending, even when the old one was reversed.
  EXPECT_EQ(NextSortStep(0, 3, false), TSortStep::Natural);
  EXPECT_EQ(NextSortStep(1, 3, true), TSortStep::Ascending);
  std::filesystem::remove_all(dir);
}

TEST(DataViewRules, ExplorerFallsBackToOneLevelPastFiveHundredNodes) {
  // The nodes for two levels would be 1 + 20 + 60 = 81, then 1 + 300 + 600 = 901; the last table
  // has 800 groups by itself.
  std::vector<std::vector<std::string>> few, many, huge;
  for (int g = 0; g < 20; ++g)
    for (int s = 0; s < 3; ++s) few.push_back({"G" + std::to_string(g), "S" + std::to_string(s)});
  for (int g = 0; g < 300; ++g)
    for (int s = 0; s < 2; ++s) many.push_back({"G" + std::to_string(g), "S" + std::to_string(s)});
  for (int g = 0; g < 800; ++g) huge.push_back({"G" + std::to_string(g), "S"});

  const TExplorerTree two = BuildGroupTree("Doc", few);
  EXPECT_TRUE(two.Complete);
  EXPECT_EQ(two.Levels, 2);
  EXPECT_EQ(two.Nodes.size(), 1u + 20 + 60);
  EXPECT_EQ(two.Nodes[two.NodeOf("G4", "S2").value()].Record, 4 * 3 + 2);

  const TExplorerTree one = BuildGroupTree("Doc", many);
  EXPECT_TRUE(one.Complete);
  EXPECT_EQ(one.Levels, 1);
  EXPECT_EQ(one.Nodes.size(), 301u);
  // Only the group has a node, so S1 (record 301) leads to the group's first record, 150 * 2 =
  // 300.
  EXPECT_EQ(one.Nodes[one.NodeOf("G150", "S1").value()].Record, 300);

  // Over 500 groups: one level as far as it goes; a record past it has no
  // node, and the view leaves the selection unchanged.
  const TExplorerTree partial = BuildGroupTree("Doc", huge);
  EXPECT_FALSE(partial.Complete);
  EXPECT_EQ(partial.Levels, 1);
  // The document's node plus the first 500 groups, G0 to G499.
  EXPECT_EQ(partial.Nodes.size(), 501u);
  EXPECT_TRUE(partial.NodeOf("G499", "S").has_value());
  EXPECT_FALSE(partial.NodeOf("G700", "S").has_value());
}

TEST(ChartViewRules, SettingsRoundTrip) {
  TChartSettings s = {"Look=3D", "Legend=Top"};
  // 50 is the depth read when the setting is absent, so it is not stored, and writing it later
  // removes an existing line.
  WriteChartDepth(s, 50);
  EXPECT_FALSE(ChartSetting(s, "Depth"));
  WriteChartDepth(s, 51);
  EXPECT_EQ(ChartSetting(s, "Depth").value_or(""), "51");
  EXPECT_EQ(std::count(s.begin(), s.end(), "Depth=51"), 1);
  WriteChartDepth(s, 50);
  EXPECT_FALSE(ChartSetting(s, "Depth"));

  std::int32_t kind = 0;
  ChooseChartKind(s, kind, 4);  // a pie moves the legend right
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(ChartSetting(s, "Legend").value_or(""), "Right");
  WriteChartLegend(s, 0);
  // The kind is already 4, so choosing it again keeps the user's legend on the left.
  ChooseChartKind(s, kind, 4);
  EXPECT_EQ(ChartSetting(s, "Legend").value_or(""), "Left");
  WriteChartLegend(s, 4);
  EXPECT_FALSE(ChartSetting(s, "Legend"));

  const TChartOptions absent = TChartOptions::Read({});
  EXPECT_FALSE(absent.ThreeD);
  EXPECT_EQ(absent.Depth, 50);
  // Axis and walls are on unless switched off, whereas the options on the next line are off unless
  // switched on.
  EXPECT_TRUE(absent.Axis && absent.Walls);
  EXPECT_FALSE(absent.Grid || absent.Marks || absent.Trend);
  EXPECT_EQ(absent.Legend, "");
  const TChartOptions read =
      TChartOptions::Read({"Look=3D", "Depth=70", "Axis=0", "Grid=1", "Legend=Bottom"});
  EXPECT_TRUE(read.ThreeD);
  EXPECT_EQ(read.Depth, 70);
  EXPECT_FALSE(read.Axis);
  EXPECT_TRUE(read.Grid);
  EXPECT_EQ(read.Legend, "Bottom");
}

TEST(ChartViewRules, PeriodsPagingAndGroupSums) {
  // The period is recognised only with the leading underscore and an integer field; the two prNone
  // cases each lack one of these.
  EXPECT_EQ(ChartPeriodicity("_Quarter", dtInteger), prQuarter);
  EXPECT_EQ(ChartPeriodicity("_10Days", dtInteger), pr10Days);
  EXPECT_EQ(ChartPeriodicity("_Quarter", dtString), prNone);
  EXPECT_EQ(ChartPeriodicity("Quarter", dtInteger), prNone);
  // Each of the next three lines changes one argument of this accepted case, and each change alone
  // refuses the trend.
  EXPECT_TRUE(ChartTrendAllowed(prMonth, 1, false));
  EXPECT_FALSE(ChartTrendAllowed(prMonth, 2, false));
  EXPECT_FALSE(ChartTrendAllowed(prMonth, 1, true));
  EXPECT_FALSE(ChartTrendAllowed(prNone, 1, false));
  EXPECT_EQ(FewerChartPoints(36), 30);
  // The steps are of 6 with a minimum of 6: 10 - 6 would leave 4.
  EXPECT_EQ(FewerChartPoints(10), 6);
  EXPECT_EQ(MoreChartPoints(6), 12);

  const auto points = GroupChartPoints({"a", "a", "b", "c", "c", "c"}, {"A1", "A2", "B", "C"},
                                       {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}});
  ASSERT_TRUE(points);
  // A group takes the label of its first record (0, 2 and 3), so "A2" is dropped and records 4 and
  // 5 need no label. The values are added: c gives 4 + 5 + 6 = 15.
  EXPECT_EQ(points->Labels, (std::vector<std::string>{"A1", "B", "C"}));
  EXPECT_EQ(points->Series[0], (std::vector<long double>{3, 3, 15}));
  EXPECT_EQ(points->Series[1], (std::vector<long double>{30, 30, 150}));
  // 255 series are the most accepted; one more gives no result at all.
  EXPECT_FALSE(GroupChartPoints({"a"}, {}, std::vector<std::vector<long double>>(256)));
  EXPECT_TRUE(GroupChartPoints({"a"}, {}, std::vector<std::vector<long double>>(255)));
}

}  // namespace
}  // namespace qy
