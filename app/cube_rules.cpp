/*
 * Works out, without painting, where the cube's cells lie, which colours they take and what their
 * values show, and feeds the same displayed values to a report pipe. CubeLayout::Fit sets the
 * counts, origin and scroll flags on which CellRect, the colour kinds and the drop zones then
 * depend, so it has to run again when the panel or the cube changes. CubeValues turns a raw cell
 * into its displayed number, format and text colour. TCubeFrontPipe walks the Y values and asks
 * CubeValues for each number, which keeps report and screen alike.
 */
#include "app/cube_rules.h"

#include <algorithm>
#include <cmath>

namespace qy {
namespace {

struct THsl {
  double H = 0, S = 0, L = 0;
};

// Red is in the low byte. The hue comes out as a fraction of a full turn, 0 to 1, not in degrees.
THsl RgbToHsl(TColor c) {
  const double r = (c & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0,
               b = ((c >> 16) & 0xFF) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  THsl out;
  out.L = (hi + lo) / 2;
  const double d = hi - lo;
  // Greys leave here with hue and saturation 0; black and white would otherwise divide by zero
  // below.
  if (d <= 0) return out;
  out.S = out.L > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
  if (hi == r) out.H = (g - b) / d + (g < b ? 6 : 0);
  else if (hi == g) out.H = (b - r) / d + 2;
  else out.H = (r - g) / d + 4;
  out.H /= 6;
  return out;
}

// The callers shift the hue by a third of a turn either way, so t lies between -1/3 and 4/3 and a
// single wrap is enough.
double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

TColor HslToRgb(const THsl& c) {
  auto byte = [](double v) { return unsigned(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  if (c.S <= 0) return RGB(byte(c.L), byte(c.L), byte(c.L));
  const double q = c.L < 0.5 ? c.L * (1 + c.S) : c.L + c.S - c.L * c.S;
  const double p = 2 * c.L - q;
  return RGB(byte(HueToChannel(p, q, c.H + 1.0 / 3)), byte(HueToChannel(p, q, c.H)),
             byte(HueToChannel(p, q, c.H - 1.0 / 3)));
}

bool IsRunChar(char c) { return c == '#' || c == '0'; }

}  // namespace

TColor ShadeColor(TColor color, double factor) {
  THsl hsl = RgbToHsl(color);
  hsl.L = std::min(1.0, hsl.L * factor);
  return HslToRgb(hsl);
}

TCubePalette TCubePalette::Make(TColor axes, TColor data, TColor background) {
  TCubePalette p;
  p.Cells = {axes,
             data,
             ShadeColor(data, 0.9),
             ShadeColor(data, 0.75),
             ShadeColor(axes, 1.12),
             ShadeColor(axes, 0.85),
             background};
  // Each kind's top face is lighter and its side face darker than the cell itself, under the same
  // index, so one colour kind picks all three.
  for (std::size_t i = 0; i < p.Cells.size(); ++i) {
    p.TopFaces[i] = ShadeColor(p.Cells[i], 1.1);
    p.SideFaces[i] = ShadeColor(p.Cells[i], 0.9);
  }
  p.Floor = ShadeColor(background, 0.85);
  return p;
}

TCubeRect CubeLayout::CellRect(int column, int row, int layer) const {
  const int w = CellWidth;
  TCubeRect r;
  // Columns 0 and 1 have the header width, and the min(2, column) term adds their extra width to
  // whatever lies right of them. With 80 pixel cells, columns 0 to 3 start at 0, 130, 260 and 350
  // from the origin. Each layer back moves 30 right and 22 up.
  r.Left = OriginX + (kHeaderWidth - w) * std::min(2, column) + column * (w + kColumnGap) +
           layer * kLayerShift;
  r.Top = OriginY + row * kRowStep - layer * kLayerRise;
  const int width = column <= 1 ? kHeaderWidth : column > LastColumn ? ScrollCell : w;
  r.Right = r.Left + width;
  r.Bottom = r.Top + (row > LastRow ? ScrollCell : kRowHeight);
  return r;
}

int CubeLayout::CellColorKind(int c, int r, int k) const {
  // A selected column or row without its partner colours its cells on the front layer only, while
  // a single selected cell is coloured on any layer. This comes first so that a selection shows
  // over headers and totals too.
  if ((c == SelectedColumn && SelectedRow < 0 && k == 0) ||
      (r == SelectedRow && SelectedColumn < 0 && k == 0) ||
      (c == SelectedColumn && r == SelectedRow))
    return 5;
  if (r > LastRow || c > LastColumn) return 4;
  if ((c == 0 && r == 0) || (c == 0 && k == 0) || (r == 0 && k == 0)) return 0;
  if (r == 1 || c == 1) return k == 0 && TotalPage ? 3 : 2;
  return k > 0 || !TotalPage ? 1 : 2;
}

bool CubeLayout::DrawnOnLayer(int c, int r, int k) const {
  if (k == 0) return true;
  if (c == 0) return r <= 1;
  // The column test is for equality, so the scroll cells past LastColumn are left to the front
  // layer.
  if (c == LastColumn && r >= 1) return true;
  return c <= LastColumn && r == 1;
}

int CubeLayout::AxisDropZone(int x, int y) const {
  const TCubeRect corner = CellRect(0, 0, 0);
  const TCubeRect lastX = CellRect(LastColumn, 0, 0);
  // The X zone is tested before the Z zone and wins where they overlap, on the slanted top face
  // just right of the corner cell.
  if (TCubeRect{corner.Right, corner.Top - kFaceRise, lastX.Right, lastX.Bottom}.Contains(x, y))
    return 0;
  const TCubeRect lastY = CellRect(0, LastRow, 0);
  if (TCubeRect{corner.Left, corner.Bottom, lastY.Right + kFaceDepth, lastY.Bottom}.Contains(x, y))
    return 1;
  if (!HasZAxis()) return -1;
  const TCubeRect back = CellRect(0, 0, LayerCount - 1);
  if (!TCubeRect{corner.Left, back.Top - kFaceRise, back.Right, corner.Top}.Contains(x, y))
    return -1;
  // The box above only rules out distant points. A drop must also hit the top strip of some
  // layer's corner cell, since the staircase leaves empty areas inside the box.
  for (int k = 0; k < LayerCount; ++k) {
    const TCubeRect cell = CellRect(0, 0, k);
    if (TCubeRect{cell.Left, cell.Top - kFaceRise, cell.Right + kFaceDepth, cell.Top}.Contains(x,
                                                                                               y))
      return 2;
  }
  return -1;
}

void CubeLayout::Fit(int width, int height, int xCount, int yCount, int zCount, std::int64_t page,
                     bool keepOrigin) {
  const int nX = xCount + 2, nY = yCount + 2;
  LayerCount = 1;
  if (HasZAxis()) {
    const int byWidth = (width - CellRect(2, 0, 0).Right) / 34;
    // On the total page, -1, zCount - page counts the total page as well: five pages give up to 6
    // layers, while page 3 leaves 2. The inner cast to 64 bits matches page's type.
    LayerCount = int(std::max<std::int64_t>(
        1, std::min<std::int64_t>(zCount - page, std::max(height / kRowHeight, byWidth))));
  }
  const int w = CellWidth;
  const int columnsFit = (width - ScrollCell - 44 + w - kHeaderWidth - 68) / (w + kColumnGap);
  const int rowsFit = (height - ScrollCell - 255) / kRowStep;
  const bool hScrollShown = XScrolls;
  // The counts include the header and total cells and never fall below 3, even in a tiny panel. A
  // width of 800 with 80 pixel cells fits 625 / 90 = 6 columns; 10 X values need 12, so the
  // columns scroll.
  ColumnCount = std::max(3, std::min(nX, columnsFit));
  RowCount = std::max(3, std::min(nY, rowsFit));
  LastColumn = ColumnCount - 1;
  LastRow = RowCount - 1;
  XScrolls = ColumnCount < nX;
  YScrolls = RowCount < nY;
  if (!keepOrigin) {
    const int totalWidth =
        (ColumnCount - 1) * (w + kColumnGap) + ScrollCell + kHeaderWidth + LayerCount * kLayerShift;
    OriginX = std::max(44, int(std::lround((width - totalWidth) / 2.0)));
    int frontHeight = RowCount * kRowStep - 5;
    if (hScrollShown) frontHeight -= ScrollCell + 5;
    // The outer min comes last: keeping the bottom of the front face inside the panel matters more
    // than the 260 pixels of room above.
    OriginY = std::min(height - frontHeight,
                       std::max(260, int(std::lround((height - frontHeight) / 2.0))));
  }
  // Scrolling columns needs an extra row for the scroll cells, and scrolling rows an extra column.
  // LastColumn and LastRow stay as they were, which is how CellRect and CellColorKind recognise
  // scroll cells.
  if (XScrolls) ++RowCount;
  if (YScrolls) ++ColumnCount;
  const TCubeRect back = CellRect(0, RowCount - 1, LayerCount - 1);
  CornerX = back.Left + kFaceDepth;
  CornerY = back.Bottom - kFaceRise;
}

int CubeLayout::DraggedCellWidth(int startX, int x) const {
  // CellWidth must still be the width from the start of the drag. From 80, a drag from 300 to 250
  // gives 30, raised to 40.
  return std::max(kMinCellWidth, x + CellWidth - startX);
}

long double PercentOf(long double a, long double b) { return a == 0 ? 0 : b * 100 / a; }

// A percentage returns before the division and rounding; its whole is the total of the same row or
// column on the same page. Otherwise the division comes first, so the rounding digits apply to
// thousands.
long double CubeValues::DisplayedCellValue(const CellSource& cell, std::int64_t x, std::int64_t y,
                                           std::int64_t z) const {
  const long double v = cell(x, y, z);
  if (PercentMode == 1) return PercentOf(cell(-1, y, z), v);
  if (PercentMode == 2) return PercentOf(cell(x, -1, z), v);
  long double out = DivideBy1000 ? v / 1000 : v;
  if (RoundDigits != kNoRounding) out = QyRound(out, RoundDigits);
  return out;
}

std::string CubeColorName(TColor color) {
  std::string ident;
  // The length test also keeps substr from throwing on a shorter identifier.
  if (!ColorToIdent(color, ident) || ident.size() < 2) return "Black";
  return ident.substr(2);
}

std::string CubeValues::ValueFormat(bool withColours) const {
  std::string format = PercentMode != 0             ? "0%"
                       : RoundDigits == kNoRounding ? ValueFormatText
                                                    : RoundedFormat;
  if (!withColours || (LowColor == NormalColor && NormalColor == HighColor)) return format;
  // The colour part has the form {(upper;lower)High;Normal;Low}, upper bound first, followed by
  // the plain format.
  return "{(" + QyFloatToStr(UpperBound) + ";" + QyFloatToStr(LowerBound) + ")" +
         CubeColorName(HighColor) + ";" + CubeColorName(NormalColor) + ";" +
         CubeColorName(LowColor) + "}" + format;
}

// Both bounds count as normal. They are compared with the displayed number, so with division by
// 1000 they are in thousands.
TColor CubeValues::TextColor(long double displayed) const {
  if (displayed < LowerBound) return LowColor;
  return displayed <= UpperBound ? NormalColor : HighColor;
}

void CubeValues::SetRounding(std::int8_t digits) {
  RoundDigits = digits;
  // The rounded format is derived here and not when it is read, so SetRounding must be called
  // again after ValueFormatText changes.
  if (digits != kNoRounding) RoundedFormat = MakeRoundingFormat(ValueFormatText, digits);
}

// Mode 0 only leaves the percentages; it does not bring back the earlier division or rounding.
void CubeValues::SetPercentMode(std::uint8_t mode) {
  if (mode != 0) {
    DivideBy1000 = false;
    SetRounding(0);
  }
  PercentMode = mode;
}

std::string MakeRoundingFormat(const std::string& format, int digits) {
  std::string out = format;
  const std::size_t d = std::size_t(std::max(0, digits));
  std::size_t p = 0;
  // Each decimal point is handled, so all sections of a format are cut. "#,##0.000" with 1 digit
  // has a run of 3, loses two and becomes "#,##0.0"; with 0 digits the point goes too, leaving
  // "#,##0".
  while ((p = out.find('.', p)) != std::string::npos) {
    std::size_t run = p + 1 < out.size() ? 1 : 0;
    while (p + 1 + run < out.size() && IsRunChar(out[p + 1 + run])) ++run;
    if (run > d) out.erase(p + 1, run - d);
    if (d == 0) out.erase(p, 1);
    p += 2;
  }
  return out;
}

// A key already on another axis trades places with the target's key, so no axis is left empty. A
// key on no axis, or already on the target, is simply set.
TCubeAxisMove PlanAxisMove(int target, int keyAxis, bool hasZAxis) {
  using M = TCubeAxisMove;
  switch (target) {
    case 0: return keyAxis == 1 ? M::ExchangeXAndY : keyAxis == 2 ? M::ExchangeZAndX : M::SetX;
    case 1: return keyAxis == 0 ? M::ExchangeXAndY : keyAxis == 2 ? M::ExchangeYAndZ : M::SetY;
    default:
      if (keyAxis == 0) return hasZAxis ? M::ExchangeZAndX : M::XToThirdKey;
      if (keyAxis == 1) return hasZAxis ? M::ExchangeYAndZ : M::YToThirdKey;
      return M::SetZ;
  }
}

}  // namespace qy

namespace qy {

// The order must match the index Number takes, with the total last.
std::vector<std::string> TCubeFrontPipe::NumberFieldNames() const {
  std::vector<std::string> names;
  for (std::int64_t x = 0; x < model_.Count(0); ++x) names.push_back(model_.AxisValue(0, x));
  names.push_back("$Total");
  return names;
}

bool TCubeFrontPipe::OpenData() {
  // The row stands before the first record, so a MoveNext straight after opening lands on row 0.
  row_ = -1;
  return model_.Count(1) > 0;
}

bool TCubeFrontPipe::MoveFirst() {
  row_ = 0;
  return model_.Count(1) > 0;
}

// Steps before testing, so at the end the row equals the count and no longer names a record; YText
// and Number are meant for a row that was reached.
bool TCubeFrontPipe::MoveNext() { return ++row_ < model_.Count(1); }

long double TCubeFrontPipe::Number(std::size_t f) const {
  const auto cell = [this](std::int64_t x, std::int64_t y, std::int64_t z) {
    return model_.Cell(x, y, z);
  };
  // An index past the X values means the total, position -1: with three X values, f = 3 is
  // "$Total".
  const std::int64_t x = std::int64_t(f) < model_.Count(0) ? std::int64_t(f) : -1;
  return values_.DisplayedCellValue(cell, x, row_, model_.Page());
}

}  // namespace qy
