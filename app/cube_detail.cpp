/*
 * Collects the cube values along one axis and turns them into grid texts, and maps clicks and
 * pointer positions back to cube cells. MakeCubeDetail produces the raw values and their sum, from
 * which DetailGridRows formats the lines. Two grid rows, heading and total, precede the values, so
 * value i sits on grid row i + 2 throughout.
 */
#include "app/cube_detail.h"

#include <algorithm>

namespace qy {

CubeDetail MakeCubeDetail(TCubeModel& model, int column, int row, std::int64_t x, std::int64_t y,
                          std::int64_t page) {
  CubeDetail d;
  // A negative column wins over a negative row: (-1, 3) lists axis 0, (2, -1) axis 1 and (2, 3)
  // axis 2.
  d.Axis = column < 0 ? 0 : row < 0 ? 1 : 2;
  // Only a cell detail starts with a highlight, on the layer now in front.
  d.DetailRow = d.Axis == 2 ? page : -1;
  const std::int64_t count = model.Count(d.Axis);
  d.Values.reserve(std::size_t(std::max<std::int64_t>(0, count)));
  for (std::int64_t i = 0; i < count; ++i) {
    const long double v = d.Axis == 0   ? model.Cell(i, y, page)
                          : d.Axis == 1 ? model.Cell(x, i, page)
                                        : model.Cell(x, y, i);
    d.Values.push_back(v);
    d.Sum += v;
  }
  return d;
}

std::string FormatDetailValue(const CubeValues& values, long double v, const TFormatSettings& fs) {
  // Division comes before rounding, so RoundDigits applies to the thousands shown: 1234567 is
  // rounded as 1234.567.
  if (values.DivideBy1000) v /= 1000;
  try {
    if (values.RoundDigits == CubeValues::kNoRounding)
      return FormatNum(values.ValueFormatText, v, fs);
    return FormatNum(values.RoundedFormat, QyRound(v, values.RoundDigits), fs);
  } catch (const std::exception&) {
    return "";
  }
}

std::string FormatDetailPercent(long double total, long double v, const TFormatSettings& fs) {
  if (total == 0) return "";
  try {
    // The factor 100 is applied here: 50 out of 200 hands 25 to the format.
    return FormatNum("0%", v * 100 / total, fs);
  } catch (const std::exception&) {
    return "";
  }
}

std::vector<DetailGridRow> DetailGridRows(const CubeDetail& detail, TCubeModel& model,
                                          const CubeValues& values, const std::string& caption,
                                          const std::string& valueWord,
                                          const std::string& totalWord, const TFormatSettings& fs) {
  std::vector<DetailGridRow> rows;
  rows.push_back({caption, valueWord, "%"});
  rows.push_back({totalWord, FormatDetailValue(values, detail.Sum, fs),
                  FormatDetailPercent(detail.Sum, detail.Sum, fs)});
  for (std::size_t i = 0; i < detail.Values.size(); ++i)
    rows.push_back({model.AxisValue(detail.Axis, std::int64_t(i)),
                    FormatDetailValue(values, detail.Values[i], fs),
                    FormatDetailPercent(detail.Sum, detail.Values[i], fs)});
  return rows;
}

bool DetailDoubleClickPage(const CubeDetail& detail, int gridRow, std::int64_t& page) {
  if (detail.Axis != 2 || gridRow < 1) return false;
  // Row 1 gives -1, the total page, and row 2 gives page 0; the heading was refused above.
  page = gridRow - 2;
  return true;
}

// Keeps the grid still when the row is already visible. Otherwise the row goes to the top, limited
// so that the last page stays full: point 10 with 5 of 14 rows visible wants row 12 and gets 9.
int DetailTopRowForPoint(int point, int topRow, int visibleRows, int rowCount) {
  const int row = point + 2;
  if (row >= topRow && row < topRow + visibleRows) return topRow;
  return std::max(0, std::min(row, rowCount - visibleRows));
}

bool FrontCellAt(const CubeLayout& layout, int x, int y, int& column, int& row) {
  for (int c = 0; c <= layout.LastColumn; ++c) {
    // Column edges are taken from row 0 and are half open, so a shared border belongs to the
    // right-hand column.
    const TCubeRect top = layout.CellRect(c, 0, 0);
    if (x < top.Left || x >= top.Right) continue;
    for (int r = 0; r <= layout.LastRow; ++r) {
      const TCubeRect cell = layout.CellRect(c, r, 0);
      if (y >= cell.Top && y < cell.Bottom) {
        column = c;
        row = r;
        return true;
      }
    }
    return false;
  }
  return false;
}

// Where handle ranges overlap, the lower column wins because the search runs upwards.
int ColumnDetailHandleAt(const CubeLayout& layout, int x, int y) {
  for (int c = 1; c <= layout.LastColumn; ++c) {
    const TCubeRect r = layout.CellRect(c, 0, 0);
    if (x >= r.Left && x < r.Right + CubeLayout::kFaceDepth && y >= r.Top - CubeLayout::kFaceRise &&
        y < r.Top)
      return c;
  }
  return -1;
}

int RowDetailHandleAt(const CubeLayout& layout, int x, int y) {
  const int left = layout.CellRect(layout.LastColumn, 0, 0).Right;
  if (x < left || x >= left + CubeLayout::kFaceDepth) return -1;
  for (int row = 1; row <= layout.LastRow; ++row) {
    const TCubeRect r = layout.CellRect(0, row, 0);
    // The extra 10 pixels can reach into the row above, which is tested first and keeps them.
    if (y >= r.Top - 10 && y < r.Bottom) return row;
  }
  return -1;
}

}  // namespace qy
