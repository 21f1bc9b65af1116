// Composing pages with shapes, text annotations, bookmarks at a place,
// pictures from files and table grids.
#include <cmath>
#include <filesystem>
#include <numbers>

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_image.h"
#include "platform/picture/picture.h"

namespace qy {

// The arc of the ellipse inside the rectangle, counter-clockwise from the
// ray through (x3, y3) to the ray through (x4, y4), as cubic segments of at
// most a quarter turn; a pie closes on the centre.
void TPdfCanvas::DrawArcPath(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                             bool pie) {
  if (Skip()) return;
  OrderRect(x1, y1, x2, y2);
  // The second flag brings in the brush, which only a pie needs. An empty operator means there is
  // nothing to paint, so no path is written.
  const std::string op = AssignBrushAndPen(true, pie);
  if (op.empty()) return;
  const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
  const double a = (x2 - x1) / 2.0, b = (y2 - y1) / 2.0;
  // Angles as seen on the page, y upward.
  const double from = std::atan2(cy - y3, x3 - cx);
  // The end is raised by whole turns until it lies past the start, so two equal rays give the full
  // ellipse. A start of 90 degrees and an end of 0 become 90 to 360, a sweep of 270.
  double to = std::atan2(cy - y4, x4 - cx);
  while (to <= from) to += 2 * std::numbers::pi;
  // The small subtraction keeps rounding noise from adding a segment to an exact multiple of a
  // quarter turn: 270 degrees gives 3 segments, 100 degrees gives 2 of 50 each.
  const int segments = static_cast<int>(std::ceil((to - from) / (std::numbers::pi / 2) - 1e-9));
  const double step = (to - from) / segments;
  // Length of the control arms relative to the half-axes. For a quarter turn it is 4/3 * tan(22.5
  // degrees), about 0.5523, the constant Ellipse uses.
  const double k = 4.0 / 3 * std::tan(step / 4);
  auto at = [&](double t) { return std::pair{cx + a * std::cos(t), cy - b * std::sin(t)}; };
  auto [sx, sy] = at(from);
  std::string path = Point(sx, sy) + " m";
  for (int i = 0; i < segments; ++i) {
    const double t0 = from + i * step, t1 = t0 + step;
    const auto [px, py] = at(t0);
    const auto [qx, qy] = at(t1);
    // The control points lie on the tangents at both ends, forward from the first and back from
    // the second, so neighbouring segments join without a kink.
    path += " " + Point(px - k * a * std::sin(t0), py - k * b * std::cos(t0)) + " " +
            Point(qx + k * a * std::sin(t1), qy + k * b * std::cos(t1)) + " " + Point(qx, qy) +
            " c";
  }
  if (pie) {
    // The outline goes to the centre and back to the start explicitly, so the second straight edge
    // is drawn too.
    path += " " + Point(Rounded(cx), Rounded(cy)) + " l " + Point(sx, sy) + " l";
  }
  AddLine(path + " " + op);
}

void TPdfCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  DrawArcPath(x1, y1, x2, y2, x3, y3, x4, y4, false);
}

void TPdfCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  DrawArcPath(x1, y1, x2, y2, x3, y3, x4, y4, true);
}

void TPdfCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (Skip()) return;
  OrderRect(x1, y1, x2, y2);
  const std::string op = AssignBrushAndPen(true, true);
  if (op.empty()) return;
  const double a = Rounded((x2 - x1) / 2.0), b = Rounded((y2 - y1) / 2.0);
  constexpr double k = 0.5522847498;
  const double dx = Rounded(k * a), dy = Rounded(k * b);
  const double mx = x1 + a, my = y1 + b;
  // The quarters run from the left middle over the top, right and bottom back to the left. The
  // painting operator goes with the last one only.
  DrawEllipticCorner(x1, my, x1, my - dy, mx - dx, y1, mx, y1, "");
  DrawEllipticCorner(mx, y1, mx + dx, y1, x2, my - dy, x2, my, "");
  DrawEllipticCorner(x2, my, x2, my + dy, mx + dx, y2, mx, y2, "");
  DrawEllipticCorner(mx, y2, mx - dx, y2, x1, my + dy, x1, my, op);
  // The quarter curves leave out the middle, so the diamond between their four end points is
  // filled separately.
  if (brush_.Style != bsClear)
    AddLine(Point(x1, my) + " m " + Point(mx, y1) + " l " + Point(x2, my) + " l " + Point(mx, y2) +
            " l " + Point(x1, my) + " l f");
}

void TPdfCanvas::FillRect(const TPdfRect& r) {
  if (Skip()) return;
  // The pen is left out here: the rectangle is filled without an outline.
  const std::string op = AssignBrushAndPen(false, true);
  if (op.empty()) return;
  // The re operator starts from the lower left corner, hence Bottom for y and a height measured
  // upward.
  AddLine(PdfFloatToStr(UnitToPoint(r.Left)) + " " + PdfFloatToStr(YToPoint(r.Bottom)) + " " +
          PdfFloatToStr(UnitToPoint(r.Right - r.Left)) + " " +
          PdfFloatToStr(UnitToPoint(r.Bottom - r.Top)) + " re " + op);
}

void TPdfCanvas::Polyline(const std::vector<std::pair<int, int>>& points) {
  if (Skip()) return;
  if (points.size() < 2) box_.RaiseError("Bad parameters for method", "Polyline");
  const std::string op = AssignBrushAndPen(true, false);
  if (op.empty()) return;
  std::string path = Point(points.front().first, points.front().second) + " m";
  for (std::size_t i = 1; i < points.size(); ++i)
    path += " " + Point(points[i].first, points[i].second) + " l";
  AddLine(path + " " + op);
}

void TPdfCanvas::PolyBezier(const std::vector<std::pair<int, int>>& points) {
  if (Skip()) return;
  // One starting point and three more for the first curve are the least that draws anything.
  if (points.size() < 4) box_.RaiseError("Bad parameters for method", "PolyBezier");
  const std::string op = AssignBrushAndPen(true, false);
  if (op.empty()) return;
  std::string path = Point(points.front().first, points.front().second) + " m";
  // A trailing group of fewer than three points is left out.
  for (std::size_t i = 1; i + 2 < points.size(); i += 3)
    path += " " + Point(points[i].first, points[i].second) + " " +
            Point(points[i + 1].first, points[i + 1].second) + " " +
            Point(points[i + 2].first, points[i + 2].second) + " c";
  AddLine(path + " " + op);
}

void TPdfCanvas::PolyBezierTo(const std::vector<std::pair<int, int>>& points) {
  PolyBezier(points);
  if (box_.Aborted()) return;
  // Index of the last point really drawn. Eight points make two curves: 1 + 7 / 3 * 3 - 1 = 6, so
  // point 7, left out by PolyBezier, doesn't become the current position.
  const std::size_t last = 1 + (points.size() - 1) / 3 * 3 - 1;
  curX_ = points[last].first;
  curY_ = points[last].second;
}

void TPdfCanvas::Annotation(int x, int y, const std::string& text, TAnnotationType type) {
  if (Skip()) return;
  // Indexed directly by the annotation type, so the order must follow TAnnotationType and a new
  // type needs an entry here.
  static constexpr const char* kIcons[] = {"Comment",      "Help", "Insert",   "Key",
                                           "NewParagraph", "Note", "Paragraph"};
  const int n = BeginDic();
  WriteFile("/Type/Annot");
  WriteFile("/Subtype/Text");
  WriteFile(std::string("/Name/") + kIcons[type]);
  // Both corners are the same point: the rectangle only places the note and gives it no size.
  WriteFile("/Rect[" + Point(x, y) + " " + Point(x, y) + "]");
  WriteFile("/Contents" + EncodeText(text, 0, n));
  EndDic();
  annotations_.push_back(n);
}

void TPdfCanvas::PrintBookmark(int x, int y, const std::string& title, int level, bool open) {
  // SetBookmark has no such test of its own, so this keeps entries for skipped output out of the
  // outline.
  if (Skip()) return;
  SetBookmark(x, y, title.substr(0, std::min<std::size_t>(title.size(), 255)), level, open);
}

TPdfImage* TPdfCanvas::FindImageBySourceFileName(const std::string& fileName) {
  for (const auto& [name, image] : imagesByFile_)
    if (name == fileName) return image;
  return nullptr;
}

void TPdfCanvas::DrawFromFile(int x, int y, const std::string& fileName) {
  if (Skip()) return;
  // A file drawn before is taken from the document without touching the disk again, so a later
  // change to the file goes unnoticed.
  if (TPdfImage* image = FindImageBySourceFileName(fileName)) {
    StretchDrawPdfImage(TPdfRect{x, y, x, y}, *image);
    return;
  }
  // With an error code the test doesn't throw; a path that can't be examined counts as not found.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) box_.RaiseError("File not found", fileName);
  Picture picture;
  try {
    picture = Picture::LoadFromFile(fileName);
  } catch (const std::runtime_error&) {
    box_.RaiseError("File format not supported", fileName);
  }
  // The file is remembered only if Draw added an image, which is then the last in the list.
  // Otherwise the next call loads the file again.
  const std::size_t known = images_.size();
  Draw(x, y, &picture);
  if (images_.size() > known) imagesByFile_.emplace_back(fileName, images_.back().get());
}

// ---------------------------------------------------------------------------
// Grids

void TPdfCanvas::DefineCol(const std::string& gridName, int width, int hAlign, int vAlign,
                           bool wordWrap) {
  TPdfGrid& grid = FindGrid(gridName);
  TPdfGrid::TColDef col;
  col.Alignment = hAlign;
  // Brush and pen are copied as they stand now, so they must be set before the column is defined;
  // later changes to the canvas don't reach it.
  col.Brush = brush_;
  col.WordWrap = wordWrap;
  col.Pen = pen_;
  col.VerticalAlignment = vAlign;
  col.Width = width;
  grid.Cols.push_back(col);
}

void TPdfCanvas::DrawGrid(const std::string& gridName, int x, int y) {
  if (Skip()) return;
  TPdfGrid& grid = FindGrid(gridName);
  if (grid.Cols.empty()) box_.RaiseError("Grid Cols not defined", grid.Name());
  int total = 0;
  for (const auto& col : grid.Cols) total += col.Width;
  // With alignment 1, x is the right edge: x 2000 and total 1500 start at 500. Alignment 2 ignores
  // x and centres on the page: a width of 2100 gives 300. Otherwise x is the left edge.
  const int left = grid.Alignment == 1 ? x - total
                   : grid.Alignment == 2
                       ? static_cast<int>(Rounded((box_.PageWidth() - total) / 2.0))
                       : x;
  if (left < 0 || left + total > box_.PageWidth())
    box_.RaiseError("Grid too wide", grid.Name() + " (" + std::to_string(total) + ")");
  int colLeft = left;
  for (auto& col : grid.Cols) {
    col.Left = colLeft;
    colLeft += col.Width;
  }
  // Rows count from 0 again after each DrawGrid, so cells of an earlier drawing can no longer be
  // addressed. DrawRow relies on the column positions and CurrentY set here.
  grid.ClearRowDefs();
  grid.CurrentY = y;
}

void TPdfCanvas::DrawRow(const std::string& gridName, int height) {
  if (Skip()) return;
  TPdfGrid& grid = FindGrid(gridName);
  if (grid.Cols.empty()) box_.RaiseError("Grid Cols not defined", grid.Name());
  // Tested before the row is recorded, so a row that doesn't fit leaves the grid unchanged. One
  // that ends exactly at the page height still fits.
  if (grid.CurrentY < 0 || grid.CurrentY + height > box_.PageHeight())
    box_.RaiseError("Grid row out of page", grid.Name());
  const TPdfGrid::TRowDef row{height, grid.CurrentY};
  grid.Rows.push_back(row);
  grid.CurrentY += height;
  const TPdfBrush brush = brush_;
  const TPdfPen pen = pen_;
  // All backgrounds are painted before any line; otherwise the fill of the next column would cover
  // half of the line at its edge.
  for (const auto& col : grid.Cols) {
    if (col.Brush.Style == bsClear || col.Width <= 0 || height <= 0) continue;
    brush_ = col.Brush;
    pen_.Style = psClear;
    Rectangle(col.Left, row.Top, col.Left + col.Width, row.Top + height);
  }
  brush_ = brush;
  for (const auto& col : grid.Cols) {
    if (col.Pen.Style == psClear || col.Pen.Width <= 0) continue;
    pen_ = col.Pen;
    MoveTo(col.Left, row.Top);
    LineTo(col.Left, row.Top + height);
  }
  // Restored before the top edge is drawn, so that line uses the canvas pen and not that of the
  // last column.
  pen_ = pen;
  const auto& last = grid.Cols.back();
  MoveTo(grid.Cols.front().Left, row.Top);
  LineTo(last.Left + last.Width, row.Top);
}

void TPdfCanvas::TextToCell(const std::string& gridName, int col, int row,
                            const std::string& text) {
  if (Skip()) return;
  TPdfGrid& grid = FindGrid(gridName);
  // Called for its errors alone; the indexing below depends on it.
  CellPos(gridName, col, row, 0);  // checks the cell
  const auto& c = grid.Cols[std::size_t(col)];
  const auto& r = grid.Rows[std::size_t(row)];
  const int m = grid.Margin;
  if (c.WordWrap) {
    DrawText(c.Left + m, r.Top + m, c.Left + c.Width - m, r.Top + r.Height - m, c.Alignment,
             c.VerticalAlignment, text);
    return;
  }
  // One line, shortened from its end until it fits between the margins.
  std::string line = text;
  // A column narrower than its two margins leaves no room, and the text may then be cut down to
  // nothing.
  const int room = c.Width - 2 * m;
  while (!line.empty() && TextWidth(line) > room) {
    // One whole character off the end.
    std::size_t cut = line.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // The cut has moved back over UTF-8 continuation bytes to the lead byte, so a two-byte letter
    // goes as a whole.
    line.resize(cut);
  }
  const int w = TextWidth(line), th = TextHeight(line);
  // For a column at 100, 300 wide, with margin 10 and text 80 wide, right alignment gives 310,
  // centring 210 and left 110.
  int x = c.Alignment == 1   ? c.Left + c.Width - m - w
          : c.Alignment == 2 ? c.Left + static_cast<int>(Rounded((c.Width - w) / 2.0))
                             : c.Left + m;
  if (RightToLeft()) x += w;
  x = std::max(x, c.Left + m);
  int y = c.VerticalAlignment == 1   ? r.Top + r.Height - m - th
          : c.VerticalAlignment == 2 ? r.Top + static_cast<int>(Rounded((r.Height - th) / 2.0))
                                     : r.Top + m;
  // Text taller than its row starts at the top margin and runs over below: height 40, margin 5 and
  // text 50 would put bottom alignment at -15, which becomes 5.
  y = std::max(y, r.Top + m);
  TextOut(x, y, line);
  curY_ = y + LineHeight();
}

std::pair<int, int> TPdfCanvas::CellPos(const std::string& gridName, int col, int row, int corner) {
  TPdfGrid& grid = FindGrid(gridName);
  // Only rows drawn since the last DrawGrid exist, so a cell can't be addressed before its
  // DrawRow.
  if (col < 0 || col >= static_cast<int>(grid.Cols.size()) || row < 0 ||
      row >= static_cast<int>(grid.Rows.size()))
    box_.RaiseError("Invalid cell",
                    grid.Name() + "(" + std::to_string(col) + "," + std::to_string(row) + ")");
  if (corner < 0 || corner > 3) box_.RaiseError("Invalid corner", std::to_string(corner));
  const auto& c = grid.Cols[std::size_t(col)];
  const auto& r = grid.Rows[std::size_t(row)];
  // Corners go clockwise from the top left: 1 is top right, 2 bottom right, 3 bottom left.
  return {c.Left + (corner == 1 || corner == 2 ? c.Width : 0),
          r.Top + (corner == 2 || corner == 3 ? r.Height : 0)};
}

}  // namespace qy
