// The detail of a cube's row, column or cell without a window: the values
// along one axis with their shares of the total, as the balloon's grid
// lists them, and the pipe-free arithmetic of its texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cube_rules.h"

namespace qy {

struct CubeDetail {
  // The axis listed: 0 the X values of a row, 1 the Y values of a column,
  // 2 the Z values of a cell.
  int Axis = 0;
  std::vector<long double> Values;  // the cube's raw sums, in axis order
  long double Sum = 0;
  // The highlighted value (grid row DetailRow + 2); -1 the total row.
  std::int64_t DetailRow = -1;
};

// The detail opened on column c and row r of the front face (-1 for the
// column or row detail handle): x, y and page are the cube positions the
// column, row and front layer stand for (-1 the totals).
CubeDetail MakeCubeDetail(TCubeModel& model, int column, int row, std::int64_t x, std::int64_t y,
                          std::int64_t page);

// Texts of a detail's value and of its share; a share of a zero total, or a
// value that does not format, is empty.
std::string FormatDetailValue(const CubeValues& values, long double v, const TFormatSettings& fs);
std::string FormatDetailPercent(long double total, long double v, const TFormatSettings& fs);

// The grid's rows: the heading (the axis caption, `valueWord`, "%"), the
// total, then one row per listed value.
using DetailGridRow = std::array<std::string, 3>;
std::vector<DetailGridRow> DetailGridRows(const CubeDetail& detail, TCubeModel& model,
                                          const CubeValues& values, const std::string& caption,
                                          const std::string& valueWord,
                                          const std::string& totalWord, const TFormatSettings& fs);

// The page a double click on grid row `gridRow` brings to the front: only
// in a cell detail, the total row giving the total page (-1). False when
// the click does nothing.
bool DetailDoubleClickPage(const CubeDetail& detail, int gridRow, std::int64_t& page);

// The grid's top row after a chart point i was clicked, with `visibleRows`
// rows on screen out of `rowCount`.
int DetailTopRowForPoint(int point, int topRow, int visibleRows, int rowCount);

// Where a press on the cube opens a detail. The front face's cell at
// (x, y): false outside every cell.
bool FrontCellAt(const CubeLayout& layout, int x, int y, int& column, int& row);
// The column whose detail handle (the 20 pixels above its header, 24
// pixels past its right) holds (x, y), from 1 (the totals); -1 for none.
int ColumnDetailHandleAt(const CubeLayout& layout, int x, int y);
// The row whose detail handle (24 pixels right of the last column, from
// 10 pixels above the row) holds (x, y), from 1 (the totals); -1 for none.
int RowDetailHandleAt(const CubeLayout& layout, int x, int y);

}  // namespace qy
