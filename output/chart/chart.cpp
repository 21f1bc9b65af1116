/*
 * Lays out and paints a chart on a canvas, and tells which point lies under a position. One
 * rectangle shrinks step by step: the title takes its top, the legend one side, and the pie or the
 * axes chart gets what is left. The layout stays in the painter's fields, so the hit test has to
 * draw first and then reads the same centre, angles, front plane and category count. Both entry
 * points put the canvas's font, pen and brush back at the end.
 */
#include "output/chart/chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "lib/formats.h"

namespace qy::chart {

namespace {

using page::TPoint;
using page::TRect;

constexpr std::array<TColor, 16> kPalette = {
    RGB(255, 0, 0),     RGB(0, 128, 0),     RGB(255, 255, 0), RGB(0, 0, 255),
    RGB(255, 255, 255), RGB(128, 128, 128), RGB(255, 0, 255), RGB(0, 128, 128),
    RGB(0, 0, 128),     RGB(128, 0, 0),     RGB(0, 255, 0),   RGB(128, 128, 0),
    RGB(128, 0, 128),   RGB(192, 192, 192), RGB(0, 255, 255), RGB(0, 0, 0)};
constexpr TColor kBlack = RGB(0, 0, 0);
constexpr TColor kWallColor = RGB(224, 224, 224);
constexpr TColor kGridColor = RGB(128, 128, 128);
constexpr TColor kMarkFill = RGB(255, 255, 225);

// Takes each colour channel to 70 percent, rounded down: 255 becomes 178. Applied twice it gives
// the still darker outline of a pie's rim.
TColor Darker(TColor c) {
  const auto part = [c](int shift) { return unsigned(((c >> shift) & 0xFF) * 7 / 10); };
  return RGB(part(0), part(8), part(16));
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t Round(double v) { return std::int32_t(std::lround(v)); }

// Keeps the canvas's drawing state over one chart.
class TStateKeeper {
 public:
  // Copies the state at construction and writes it back in the destructor, so it is restored on
  // every way out, a thrown error included. The canvas must outlive the keeper.
  explicit TStateKeeper(page::TCanvas& canvas)
      : canvas_(canvas), font_(canvas.Font()), pen_(canvas.Pen), brush_(canvas.Brush) {}
  ~TStateKeeper() {
    canvas_.SetFont(font_);
    canvas_.Pen = pen_;
    canvas_.Brush = brush_;
  }
  TStateKeeper(const TStateKeeper&) = delete;
  TStateKeeper& operator=(const TStateKeeper&) = delete;

 private:
  page::TCanvas& canvas_;
  page::TFont font_;
  page::TPen pen_;
  page::TBrush brush_;
};

// One chart laid out on one canvas.
class TChartPainter {
 public:
  // One layout unit is a pixel at 96 pixels per inch and two at 192; below 96 it stays at one, so
  // gaps and lines do not shrink away. Chart and canvas are held by reference and must outlive the
  // painter.
  TChartPainter(const TChart& chart, page::TCanvas& canvas)
      : chart_(chart), canvas_(canvas), unit_(std::max(1.0, canvas.PixelsPerInch() / 96.0)) {}

  void Draw(const TRect& rect);
  // The point drawn under (x, y) by the last Draw.
  std::optional<std::size_t> PointAt(std::int32_t x, std::int32_t y) const;

 private:
  struct TLegendItem {
    std::string Text;
    TColor Color;
  };

  void UseFont(const page::TFont& font);
  // Replaces the whole brush, style included, so it also ends a bsClear set for drawing text.
  void Fill(TColor color) { canvas_.Brush = {color, page::TBrushStyle::bsSolid}; }
  void Outline(TColor color, std::int32_t width = 1,
               page::TPenStyle style = page::TPenStyle::psSolid) {
    // A width that scales to 0 still gives a pen of one pixel.
    canvas_.Pen = {color, std::max(1, Round(width * unit_)), style};
  }
  std::int32_t U(double v) const { return Round(v * unit_); }

  // The pointers lead into chart_.Series, which lets callers get a series' index back by
  // subtracting the start of that vector.
  std::vector<const TSeries*> ActiveSeries() const;
  // `index` is the place among all series, not among the active ones, so switching a series off
  // leaves the colours of the others as they were.
  TColor SeriesColor(const TSeries& s, std::size_t index) const {
    return s.Color.value_or(PaletteColor(index));
  }
  void DrawTitle(TRect& area);
  std::vector<TLegendItem> LegendItems() const;
  void DrawLegend(TRect& area);
  void DrawPie(const TRect& area);
  void DrawAxesChart(const TRect& area);
  void DrawMark(const TSeries& s, double value, TPoint anchor, bool below = false);

  // The axes chart's geometry: categories along one side of the front plane,
  // values along the other.
  bool horizontal_ = false;
  TRect front_;
  // How far the back plane lies to the right of the front plane and above it, in pixels; 0 in a
  // flat chart.
  std::int32_t depth_ = 0;
  TAxisScale scale_;
  std::size_t categories_ = 0;
  TPoint Map(double category, double value) const;
  // The pie's geometry: centre, radii and each slice's angles.
  bool pie_ = false;
  double cx_ = 0, cy_ = 0, rx_ = 0, ry_ = 0;
  // One start and end angle for each point of the pie's series, in point order, so the place in
  // this list is the point's index.
  std::vector<std::pair<double, double>> angles_;

  const TChart& chart_;
  page::TCanvas& canvas_;
  double unit_;
};

// Every text drawn or measured needs its font set here first, as widths and heights come from the
// canvas's current font. A size of 12 at 96 pixels per inch becomes 16 on a canvas of 72.
void TChartPainter::UseFont(const page::TFont& font) {
  page::TFont f = font;
  // Sizes are points at the chart's font resolution; the canvas turns points
  // into its own pixels, so the size changes by the ratio of the two.
  f.Size = std::max(1, Round(double(font.Size) * chart_.FontPixelsPerInch /
                             std::max(1, canvas_.PixelsPerInch())));
  canvas_.SetFont(f);
}

std::vector<const TSeries*> TChartPainter::ActiveSeries() const {
  std::vector<const TSeries*> list;
  for (const TSeries& s : chart_.Series)
    if (s.Active) list.push_back(&s);
  return list;
}

void TChartPainter::Draw(const TRect& rect) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  TRect area{rect.Left + U(4), rect.Top + U(4), rect.Right - U(4), rect.Bottom - U(4)};
  // The order matters: title and legend each cut their room off `area`, and the plot is fitted
  // into the rest.
  DrawTitle(area);
  if (chart_.LegendVisible) DrawLegend(area);
  // Leaves when too little room remains. The geometry fields then keep their starting values, and
  // PointAt finds no point.
  if (area.Width() <= U(8) || area.Height() <= U(8)) return;
  // The first active series decides the kind of chart. Without any active series the axes chart is
  // drawn, empty.
  const auto active = ActiveSeries();
  if (!active.empty() && active.front()->Kind == TSeriesKind::Pie) DrawPie(area);
  else DrawAxesChart(area);
}

void TChartPainter::DrawTitle(TRect& area) {
  if (!chart_.ShowTitle || chart_.Title.empty()) return;
  UseFont(chart_.TitleFont);
  const std::int32_t w = canvas_.TextWidth(chart_.Title);
  canvas_.TextOut(area.Left + (area.Width() - w) / 2, area.Top, chart_.Title);
  area.Top += canvas_.TextHeight(chart_.Title) + U(4);
}

std::vector<TChartPainter::TLegendItem> TChartPainter::LegendItems() const {
  std::vector<TLegendItem> items;
  const auto active = ActiveSeries();
  const auto withNumber = [this](std::string text, const TSeries& s, double value, double total) {
    switch (chart_.LegendTextStyle) {
      case TLegendTextStyle::Plain: return text;
      case TLegendTextStyle::Value: return text + "  " + chart_.ValueText(s, value);
      case TLegendTextStyle::Percent: {
        const double share = total != 0 ? 100.0 * value / total : 0;
        return text + "  " + FormatFloat("0.##", share, InternalFormat()) + " %";
      }
    }
    return text;
  };
  // Here the legend lists the points of the first active series alone, coloured by point index as
  // DrawPie colours its slices; otherwise it lists one item per active series.
  if (chart_.LegendShowsValues) {
    if (active.empty()) return items;
    const TSeries& s = *active.front();
    double total = 0;
    // Adds absolute values, so mixed signs cannot cancel the total to zero: 30 and -10 give 40 and
    // show as 75 % and -25 %.
    for (const TChartPoint& p : s.Points) total += std::fabs(p.Value);
    for (std::size_t i = 0; i < s.Points.size(); ++i)
      items.push_back(
          {withNumber(s.Points[i].Label, s, s.Points[i].Value, total), PaletteColor(i)});
    return items;
  }
  std::vector<double> sums;
  double total = 0;
  for (const TSeries* s : active) {
    double sum = 0;
    for (const TChartPoint& p : s->Points) sum += p.Value;
    sums.push_back(sum);
    // A series counts by the size of its sum. The sums themselves keep their sign, for the text
    // and the share.
    total += std::fabs(sum);
  }
  for (std::size_t i = 0; i < active.size(); ++i) {
    const std::size_t index = std::size_t(&*active[i] - chart_.Series.data());
    items.push_back(
        {withNumber(active[i]->Title, *active[i], sums[i], total), SeriesColor(*active[i], index)});
  }
  return items;
}

void TChartPainter::DrawLegend(TRect& area) {
  const std::vector<TLegendItem> items = LegendItems();
  if (items.empty()) return;
  UseFont(chart_.LegendFont);
  // With a text height of 14 and a unit of 1, a row is 16 high and its colour box 12.
  const std::int32_t line = canvas_.TextHeight("Ag") + U(2), box = line - U(4), pad = U(4);
  const bool vertical = chart_.LegendAlignment == TLegendAlignment::Left ||
                        chart_.LegendAlignment == TLegendAlignment::Right;
  std::vector<std::int32_t> widths;
  for (const TLegendItem& item : items) widths.push_back(box + pad + canvas_.TextWidth(item.Text));
  std::int32_t w = 0, h = 0;
  if (vertical) {
    w = *std::max_element(widths.begin(), widths.end()) + 2 * pad;
    h = std::int32_t(items.size()) * line + 2 * pad;
  } else {
    // The same step as the one that moves `x` along the row below; the two must change together or
    // the items run out of the frame.
    for (std::int32_t iw : widths) w += iw + 2 * pad;
    h = line + 2 * pad;
  }
  // A legend larger than the remaining area is cut to it, which keeps the frame inside and the
  // area's size from being exceeded.
  w = std::min(w, area.Width());
  h = std::min(h, area.Height());
  TRect legend;
  // Each case places the frame and takes its size plus a gap off `area`. The side written as 0 is
  // filled in after the switch: the bottom for left and right legends, the right edge for top and
  // bottom ones.
  switch (chart_.LegendAlignment) {
    case TLegendAlignment::Left:
      legend = {area.Left, area.Top + (area.Height() - h) / 2, area.Left + w, 0};
      area.Left += w + U(8);
      break;
    case TLegendAlignment::Right:
      legend = {area.Right - w, area.Top + (area.Height() - h) / 2, area.Right, 0};
      area.Right -= w + U(8);
      break;
    case TLegendAlignment::Top:
      legend = {area.Left + (area.Width() - w) / 2, area.Top, 0, area.Top + h};
      area.Top += h + U(8);
      break;
    case TLegendAlignment::Bottom:
      legend = {area.Left + (area.Width() - w) / 2, area.Bottom - h, 0, area.Bottom};
      area.Bottom -= h + U(8);
      break;
  }
  if (vertical) legend.Bottom = legend.Top + h;
  else legend.Right = legend.Left + w;
  // The shadow is the same rectangle moved right and down; it is drawn first so that the legend
  // covers all but its edge.
  if (chart_.LegendShadow > 0) {
    const std::int32_t d = chart_.LegendShadow;
    Outline(kGridColor);
    Fill(kGridColor);
    canvas_.Rectangle({legend.Left + d, legend.Top + d, legend.Right + d, legend.Bottom + d});
  }
  Outline(kBlack);
  Fill(RGB(255, 255, 255));
  canvas_.Rectangle(legend);
  std::int32_t x = legend.Left + pad, y = legend.Top + pad;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Outline(kBlack);
    Fill(items[i].Color);
    const std::int32_t boxTop = y + (line - box) / 2;
    canvas_.Rectangle({x, boxTop, x + box, boxTop + box});
    // Without a clear brush the text would paint its own background. The next item's Fill makes
    // the brush solid again.
    canvas_.Brush.Style = page::TBrushStyle::bsClear;
    canvas_.TextOut(x + box + pad, y, items[i].Text, legend);
    if (vertical) y += line;
    else x += widths[i] + 2 * pad;
  }
}

// Points along an ellipse's arc from angle a0 to a1 (radians, counter-clockwise
// from three o'clock, y pointing down the page).
void AddArc(std::vector<TPoint>& points, double cx, double cy, double rx, double ry, double a0,
            double a1) {
  // Steps of at most two degrees: an arc of three degrees takes two steps of 1.5. At least one
  // step is made, and both ends are included, so neighbouring slices share their corner points.
  const int steps = std::max(1, int(std::ceil((a1 - a0) / (std::numbers::pi / 90))));
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + (a1 - a0) * i / steps;
    points.push_back({Round(cx + rx * std::cos(a)), Round(cy - ry * std::sin(a))});
  }
}

void TChartPainter::DrawPie(const TRect& area) {
  const TSeries& s = *ActiveSeries().front();
  double total = 0;
  for (const TChartPoint& p : s.Points) total += std::fabs(p.Value);
  // With no points, or only zeros, there are no shares to divide; `pie_` stays false and PointAt
  // finds nothing.
  if (total <= 0) return;
  UseFont(s.MarksFont);
  const std::int32_t markRoom = s.ShowMarks ? canvas_.TextHeight("0") + U(6) : 0;
  // Depth flattens the ellipse and thickens the rim: at a depth of 50 the height factor is 0.8,
  // and a shorter side of 200 gives a rim of 12.
  const double tilt = chart_.View3D ? 1.0 - 0.4 * chart_.Depth / 100.0 : 1.0;
  const double thick =
      chart_.View3D ? std::min(area.Width(), area.Height()) * 0.12 * chart_.Depth / 100.0 : 0;
  // Takes the radius that fits both ways, after the room for marks and rim. A flat pie without
  // marks in 200 by 120 gets min(100, 60) = 60. The lower limit of 1 keeps PointAt from dividing
  // by zero.
  const double rx = std::max(1.0, std::min(area.Width() / 2.0 - markRoom * 2,
                                           (area.Height() - thick) / 2.0 / tilt - markRoom));
  const double ry = rx * tilt;
  // The centre is moved up by half the rim's thickness, since the rim hangs below the ellipse.
  const double cx = area.Left + area.Width() / 2.0, cy = area.Top + (area.Height() - thick) / 2.0;
  std::vector<std::pair<double, double>> angles;
  double a = 0;
  for (const TChartPoint& p : s.Points) {
    // Values 1 and 3 give a quarter turn from 0 and then the other three quarters. A negative
    // value takes a slice of its absolute size.
    const double sweep = 2 * std::numbers::pi * std::fabs(p.Value) / total;
    angles.emplace_back(a, a + sweep);
    a += sweep;
  }
  // Kept for PointAt, which needs the same numbers the slices were drawn with.
  pie_ = true;
  cx_ = cx, cy_ = cy, rx_ = rx, ry_ = ry;
  angles_ = angles;
  if (thick > 0) {
    // The rim: the part of each slice on the near half of the ellipse.
    for (std::size_t i = 0; i < angles.size(); ++i) {
      // Angles between pi and two pi lie below the centre on the page, the side turned to the
      // viewer. A slice from pi/2 to 3pi/2 shows its rim from pi to 3pi/2; one wholly in the upper
      // half shows none.
      const double from = std::max(angles[i].first, std::numbers::pi);
      const double to = std::min(angles[i].second, 2 * std::numbers::pi);
      if (to <= from) continue;
      std::vector<TPoint> band;
      AddArc(band, cx, cy, rx, ry, from, to);
      std::vector<TPoint> lower;
      AddArc(lower, cx, cy + thick, rx, ry, from, to);
      // The lower edge is added backwards so that the outline runs round the band instead of
      // crossing itself.
      band.insert(band.end(), lower.rbegin(), lower.rend());
      Outline(Darker(Darker(PaletteColor(i))));
      Fill(Darker(PaletteColor(i)));
      canvas_.Polygon(band);
    }
  }
  // The tops come after the rims, so they cover the edge where the two meet.
  for (std::size_t i = 0; i < angles.size(); ++i) {
    std::vector<TPoint> slice{{Round(cx), Round(cy)}};
    AddArc(slice, cx, cy, rx, ry, angles[i].first, angles[i].second);
    Outline(kBlack);
    Fill(PaletteColor(i));
    canvas_.Polygon(slice);
  }
  if (!s.ShowMarks) return;
  for (std::size_t i = 0; i < angles.size(); ++i) {
    // The mark sits outside the ellipse at the slice's middle angle; in the lower half it also
    // moves down by the rim's thickness to stay clear of it.
    const double mid = (angles[i].first + angles[i].second) / 2;
    const TPoint at{Round(cx + (rx + markRoom) * std::cos(mid)),
                    Round(cy - (ry + markRoom) * std::sin(mid) + (std::sin(mid) < 0 ? thick : 0))};
    DrawMark(s, s.Points[i].Value, at);
  }
}

// Categories count from 0 to categories_ along their axis, with point i filling i to i + 1. With
// four categories on a front 400 wide, 1.5 lies 150 from the left. Values grow upwards, or to the
// right when horizontal, where the first category is at the top. Needs `scale_`, `front_` and
// `categories_` set, and a scale whose ends differ.
TPoint TChartPainter::Map(double category, double value) const {
  const double share = (value - scale_.Min) / (scale_.Max - scale_.Min);
  const double per = categories_ ? 1.0 / double(categories_) : 1.0;
  if (horizontal_)
    return {Round(front_.Left + share * front_.Width()),
            Round(front_.Top + category * per * front_.Height())};
  return {Round(front_.Left + category * per * front_.Width()),
          Round(front_.Bottom - share * front_.Height())};
}

void TChartPainter::DrawAxesChart(const TRect& area) {
  const auto active = ActiveSeries();
  // The first active series sets the direction for the whole chart, whatever the kinds of the
  // others.
  horizontal_ = !active.empty() && active.front()->Kind == TSeriesKind::HorizBar;
  // Starting both at 0 keeps zero within the range, so bars and areas have their base on the axis.
  double low = 0, high = 0;
  categories_ = 0;
  std::vector<std::string> labels;
  for (const TSeries* s : active) {
    categories_ = std::max(categories_, s->Points.size());
    for (std::size_t i = 0; i < s->Points.size(); ++i) {
      low = std::min(low, s->Points[i].Value);
      high = std::max(high, s->Points[i].Value);
      // The first series that reaches a point gives its label: with two points in one series and
      // four in the next, labels three and four come from the second.
      if (labels.size() <= i) labels.push_back(s->Points[i].Label);
    }
  }
  scale_ = NiceScale(low, high);
  const TSeries* first = active.empty() ? nullptr : active.front();
  std::vector<std::string> valueLabels;
  // The extra half step keeps the last tick when repeated adding has drifted slightly past the
  // maximum. A value that is zero but for rounding is set to 0 so that it prints as such. The
  // number of labels also sets the number of grid lines and ticks later on.
  for (double v = scale_.Min; v <= scale_.Max + scale_.Step / 2; v += scale_.Step)
    valueLabels.push_back(first ? chart_.ValueText(*first, std::fabs(v) < scale_.Step / 1e6 ? 0 : v)
                                : std::string());
  UseFont(chart_.AxisFont);
  const std::int32_t textHeight = canvas_.TextHeight("Ag");
  const auto widest = [this](const std::vector<std::string>& texts) {
    std::int32_t w = 0;
    for (const std::string& t : texts) w = std::max(w, canvas_.TextWidth(t));
    return w;
  };
  TRect plot = area;
  // Category labels too wide for their slot take two rows, every other one
  // on the lower row.
  bool stagger = false;
  if (chart_.AxisVisible) {
    plot.Left += widest(horizontal_ ? labels : valueLabels) + U(6);
    // With four categories on 400 pixels and a unit of 1, labels wider than 96 go to two rows.
    // Asking for more than one category also keeps the division from meeting zero.
    if (!horizontal_ && categories_ > 1)
      stagger = widest(labels) > plot.Width() / std::int32_t(categories_) - U(4);
    plot.Bottom -= (stagger ? 2 : 1) * textHeight + U(6);
    // Value labels are centred on their ticks, so the topmost one reaches half a line above the
    // plot.
    plot.Top += textHeight / 2;
    plot.Right -= horizontal_ ? widest(valueLabels) / 2 : U(2);
  }
  if (plot.Width() <= 0 || plot.Height() <= 0) return;
  // A quarter of the shorter side at full depth: 300 pixels and a depth of 50 give 37.5, rounded
  // to 38.
  depth_ = chart_.View3D
               ? Round(std::min(plot.Width(), plot.Height()) * 0.25 * chart_.Depth / 100.0)
               : 0;
  // The front plane gives up `depth_` at the top and the right, so that the back plane, shifted by
  // as much, still ends at the plot's edges.
  front_ = {plot.Left, plot.Top + depth_, plot.Right - depth_, plot.Bottom};
  const TRect back{front_.Left + depth_, front_.Top - depth_, front_.Right + depth_,
                   front_.Bottom - depth_};
  // Walls: the back, and in 3-D the left side and the floor.
  if (chart_.BackColor) {
    Outline(*chart_.BackColor);
    Fill(*chart_.BackColor);
    canvas_.Rectangle(back);
  }
  if (depth_ > 0 && chart_.Walls) {
    Outline(kBlack);
    Fill(kWallColor);
    canvas_.Polygon({{front_.Left, front_.Bottom},
                     {back.Left, back.Bottom},
                     {back.Left, back.Top},
                     {front_.Left, front_.Top}});
    canvas_.Polygon({{front_.Left, front_.Bottom},
                     {front_.Right, front_.Bottom},
                     {back.Right, back.Bottom},
                     {back.Left, back.Bottom}});
  }
  // Only the frame is drawn here: a solid brush would paint over the walls and the back colour.
  if (chart_.Walls || chart_.BackColor) {
    Outline(kBlack);
    canvas_.Brush.Style = page::TBrushStyle::bsClear;
    canvas_.Rectangle(back);
  }
  // The grid on the back wall: at each value tick, and at each category.
  if (chart_.Grid) {
    Outline(kGridColor, 1, page::TPenStyle::psDot);
    for (std::size_t i = 0; i < valueLabels.size(); ++i) {
      // Map gives places on the front plane; adding the depth moves the line onto the back wall.
      const TPoint p = Map(0, scale_.Min + double(i) * scale_.Step);
      if (horizontal_) canvas_.DrawLine(p.X + depth_, back.Top, p.X + depth_, back.Bottom);
      else canvas_.DrawLine(back.Left, p.Y - depth_, back.Right, p.Y - depth_);
    }
    // Lines mark the borders between categories, so there is one more of them than there are
    // categories.
    for (std::size_t c = 0; c <= categories_; ++c) {
      const TPoint p = Map(double(c), scale_.Min);
      if (horizontal_) canvas_.DrawLine(back.Left, p.Y - depth_, back.Right, p.Y - depth_);
      else canvas_.DrawLine(p.X + depth_, back.Top, p.X + depth_, back.Bottom);
    }
  }
  // The series, bars side by side within a category.
  std::size_t bars = 0;
  // Counted beforehand, because the width of each bar depends on how many series share a category.
  for (const TSeries* s : active)
    if (s->Kind == TSeriesKind::VertBar || s->Kind == TSeriesKind::HorizBar) ++bars;
  std::size_t bar = 0;
  const TPoint shift{depth_, -depth_};
  for (const TSeries* s : active) {
    const std::size_t index = std::size_t(s - chart_.Series.data());
    const TColor color = SeriesColor(*s, index);
    // Bars and areas start at zero, or at the nearer end of the scale if zero lay outside it.
    const double base = std::clamp(0.0, scale_.Min, scale_.Max);
    if (s->Kind == TSeriesKind::VertBar || s->Kind == TSeriesKind::HorizBar) {
      // Bars fill 0.7 of a category with 0.15 free on either side: two series take 0.15 to 0.5 and
      // 0.5 to 0.85.
      const double width = 0.7 / double(bars);
      for (std::size_t i = 0; i < s->Points.size(); ++i) {
        const double c0 = double(i) + 0.15 + width * double(bar);
        const TPoint a = Map(c0, base), b = Map(c0 + width, s->Points[i].Value);
        // A negative value swaps the two corners, so they are put in order before the faces are
        // built from them.
        const TRect r{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
                      std::max(a.Y, b.Y)};
        // The right and top faces are drawn before the front, whose outline then closes the box.
        if (depth_ > 0) {
          Outline(kBlack);
          Fill(Darker(color));
          canvas_.Polygon({{r.Right, r.Bottom},
                           {r.Right + shift.X, r.Bottom + shift.Y},
                           {r.Right + shift.X, r.Top + shift.Y},
                           {r.Right, r.Top}});
          canvas_.Polygon({{r.Left, r.Top},
                           {r.Left + shift.X, r.Top + shift.Y},
                           {r.Right + shift.X, r.Top + shift.Y},
                           {r.Right, r.Top}});
        }
        Outline(kBlack);
        Fill(color);
        canvas_.Rectangle(r);
      }
      ++bar;
      continue;
    }
    std::vector<TPoint> points;
    // The half puts each point in the middle of its category, over its label.
    for (std::size_t i = 0; i < s->Points.size(); ++i)
      points.push_back(Map(double(i) + 0.5, s->Points[i].Value));
    if (s->Kind == TSeriesKind::Area && !points.empty()) {
      std::vector<TPoint> shape = points;
      // Closes the shape along the base from the last point back to the first: with three points
      // it goes down at 2.5 and returns at 0.5.
      const TPoint last = Map(double(points.size()) - 0.5, base);
      const TPoint firstBase = Map(0.5, base);
      shape.push_back(last);
      shape.push_back(firstBase);
      Outline(kBlack);
      Fill(color);
      canvas_.Polygon(shape);
    }
    if (s->Kind == TSeriesKind::Line || s->Kind == TSeriesKind::Area) {
      for (std::size_t i = 1; i < points.size(); ++i) {
        const TPoint p = points[i - 1], q = points[i];
        // With depth a line becomes a ribbon: each piece is joined to its copy on the back plane,
        // and LineWidth is not used.
        if (depth_ > 0) {
          Outline(kBlack);
          Fill(Darker(color));
          canvas_.Polygon({p, q, {q.X + shift.X, q.Y + shift.Y}, {p.X + shift.X, p.Y + shift.Y}});
        } else {
          Outline(color, s->LineWidth);
          canvas_.DrawLine(p.X, p.Y, q.X, q.Y);
        }
      }
    }
    if (s->Kind == TSeriesKind::Point) {
      // A square reaching `r` to each side of the point, with one more pixel at the right and the
      // bottom.
      const std::int32_t r = U(3);
      Outline(kBlack);
      Fill(color);
      for (const TPoint& p : points)
        canvas_.Rectangle({p.X - r, p.Y - r, p.X + r + 1, p.Y + r + 1});
    }
  }
  // The axes and their labels, drawn over the series.
  if (chart_.AxisVisible) {
    Outline(kBlack);
    canvas_.DrawLine(front_.Left, front_.Top, front_.Left, front_.Bottom + 1);
    canvas_.DrawLine(front_.Left, front_.Bottom, front_.Right + 1, front_.Bottom);
    UseFont(chart_.AxisFont);
    canvas_.Brush.Style = page::TBrushStyle::bsClear;
    for (std::size_t i = 0; i < valueLabels.size(); ++i) {
      const TPoint p = Map(0, scale_.Min + double(i) * scale_.Step);
      const std::int32_t w = canvas_.TextWidth(valueLabels[i]);
      if (horizontal_) {
        canvas_.DrawLine(p.X, front_.Bottom, p.X, front_.Bottom + U(3));
        canvas_.TextOut(p.X - w / 2, front_.Bottom + U(4), valueLabels[i]);
      } else {
        canvas_.DrawLine(front_.Left - U(3), p.Y, front_.Left, p.Y);
        canvas_.TextOut(front_.Left - U(4) - w, p.Y - textHeight / 2, valueLabels[i]);
      }
    }
    for (std::size_t c = 0; c < labels.size(); ++c) {
      const TPoint p = Map(double(c) + 0.5, scale_.Min);
      const std::int32_t w = canvas_.TextWidth(labels[c]);
      // With two rows the odd places go down one line, so the second label stands below the first
      // and the third is level with it again.
      const std::int32_t row = stagger && c % 2 ? textHeight : 0;
      if (horizontal_) canvas_.TextOut(front_.Left - U(4) - w, p.Y - textHeight / 2, labels[c]);
      else canvas_.TextOut(p.X - w / 2, front_.Bottom + U(4) + row, labels[c]);
    }
  }
  // Marks last, so that no series hides them.
  bar = 0;
  for (const TSeries* s : active) {
    const bool isBar = s->Kind == TSeriesKind::VertBar || s->Kind == TSeriesKind::HorizBar;
    if (s->ShowMarks) {
      const double width = bars ? 0.7 / double(bars) : 0;
      for (std::size_t i = 0; i < s->Points.size(); ++i) {
        // The middle of the bar: the second of two series gets 0.15 + 0.35 * 1.5 = 0.675, halfway
        // between 0.5 and 0.85.
        const double c = isBar ? double(i) + 0.15 + width * (double(bar) + 0.5) : double(i) + 0.5;
        TPoint at = Map(c, s->Points[i].Value);
        // Half the depth to the right and up puts the mark at the middle of the bar's top face or
        // of the ribbon.
        at.X += depth_ / 2;
        at.Y -= depth_ / 2;
        // Lines over bars mark their points underneath: the bars' marks stay clear.
        DrawMark(*s, s->Points[i].Value, at, !isBar && bars > 0);
      }
    }
    if (isBar) ++bar;
  }
}

// A value in a small box just beyond `anchor` (above it, or under it when
// `below`; right of it for horizontal bars; centred on it for pie slices).
void TChartPainter::DrawMark(const TSeries& s, double value, TPoint anchor, bool below) {
  const std::string text = chart_.ValueText(s, value);
  UseFont(s.MarksFont);
  const std::int32_t w = canvas_.TextWidth(text), h = canvas_.TextHeight(text), pad = U(2);
  TRect box;
  // Measured after the font is set, and tested first, since a pie's mark is centred on its anchor
  // whatever the direction of the axes.
  if (s.Kind == TSeriesKind::Pie)
    box = {anchor.X - w / 2 - pad, anchor.Y - h / 2 - pad, anchor.X + w / 2 + pad + 1,
           anchor.Y + h / 2 + pad};
  else if (horizontal_)
    box = {anchor.X + U(4), anchor.Y - h / 2 - pad, anchor.X + U(4) + w + 2 * pad,
           anchor.Y + h / 2 + pad};
  else if (below)
    box = {anchor.X - w / 2 - pad, anchor.Y + U(4), anchor.X + w / 2 + pad + 1,
           anchor.Y + U(4) + h + 2 * pad};
  else
    box = {anchor.X - w / 2 - pad, anchor.Y - U(4) - h - 2 * pad, anchor.X + w / 2 + pad + 1,
           anchor.Y - U(4)};
  Outline(kBlack);
  Fill(kMarkFill);
  canvas_.Rectangle(box);
  canvas_.Brush.Style = page::TBrushStyle::bsClear;
  canvas_.TextOut(box.Left + pad, box.Top + pad, text);
}

std::optional<std::size_t> TChartPainter::PointAt(std::int32_t x, std::int32_t y) const {
  if (pie_) {
    // Scaling by the radii turns the ellipse into a circle of radius 1, and its angles into those
    // AddArc draws with. At radii of 100 and 80, a place 50 right and 40 up becomes (0.5, 0.5),
    // inside the circle at 45 degrees.
    const double dx = (x - cx_) / rx_, dy = (cy_ - y) / ry_;
    if (dx * dx + dy * dy > 1) return std::nullopt;
    double a = std::atan2(dy, dx);
    // atan2 answers between -pi and pi, while the slices run from 0 to two pi.
    if (a < 0) a += 2 * std::numbers::pi;
    for (std::size_t i = 0; i < angles_.size(); ++i)
      if (a >= angles_[i].first && a < angles_[i].second) return i;
    // Reached when rounding leaves the last slice ending just short of the full turn. Slices of
    // value zero have equal ends and cannot match.
    return std::nullopt;
  }
  if (categories_ == 0 || front_.Width() <= 0 || front_.Height() <= 0) return std::nullopt;
  // The category band under the mouse, across the front plane and its depth.
  if (x < front_.Left || x > front_.Right + depth_ || y < front_.Top - depth_ || y > front_.Bottom)
    return std::nullopt;
  // Measured on the front plane alone. A place over the depth can pass the test above and still
  // fall outside the range here, which gives no point.
  const double share = horizontal_ ? double(y - front_.Top) / front_.Height()
                                   : double(x - front_.Left) / front_.Width();
  if (share < 0 || share >= 1) return std::nullopt;
  // A share below 1 keeps the index below categories_: 150 of 400 pixels with four categories
  // gives 1.5, so category 1. The index names the category, whichever series was hit.
  return std::size_t(share * double(categories_));
}

}  // namespace

std::string TChart::ValueText(const TSeries& series, double value) const {
  if (FormatValue) return FormatValue(value, series.ValueFormat);
  return FormatFloat(series.ValueFormat, value, InternalFormat());
}

// Starts over after the last colour: index 16 gives the first one again.
TColor PaletteColor(std::size_t index) { return kPalette[index % kPalette.size()]; }

// Rounds a range outwards to whole steps of 1, 2, 2.5 or 5 times a power of ten. From 0 to 87 with
// five ticks the raw step is 17.4, the step becomes 20 and the scale runs from 0 to 100. Limits
// that are not finite give a default scale.
TAxisScale NiceScale(double low, double high, int ticks) {
  if (!std::isfinite(low) || !std::isfinite(high)) return {};
  if (high < low) std::swap(low, high);
  // A single value has no width to divide, and the logarithm below needs more than zero. So 50 is
  // widened to 25 and 75, and zero gets a fixed scale.
  if (high == low) {
    if (high == 0) return {0, 1, 0.2};
    const double pad = std::fabs(high) / 2;
    low -= pad;
    high += pad;
  }
  const double raw = (high - low) / std::max(1, ticks);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  // The raw step is less than ten times the magnitude, so the last factor fits at the latest. The
  // small tolerance keeps a step that is exact but for rounding from jumping to the next size.
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (m * magnitude >= raw * (1 - 1e-9)) {
      step = m * magnitude;
      break;
    }
  // The tolerances keep a limit that lies on a step, give or take rounding, from adding an empty
  // step at either end.
  return {std::floor(low / step + 1e-9) * step, std::ceil(high / step - 1e-9) * step, step};
}

void DrawChart(const TChart& chart, page::TCanvas& canvas, const page::TRect& rect) {
  TStateKeeper keeper(canvas);
  TChartPainter(chart, canvas).Draw(rect);
}

// Finds the point by drawing the whole chart again, so the canvas is painted on as well. The
// chart, the rectangle and the canvas resolution must match those of the chart on view, or the
// answer belongs to another layout.
std::optional<std::size_t> ChartPointAt(const TChart& chart, page::TCanvas& canvas,
                                        const page::TRect& rect, std::int32_t x, std::int32_t y) {
  TStateKeeper keeper(canvas);
  TChartPainter painter(chart, canvas);
  painter.Draw(rect);
  return painter.PointAt(x, y);
}

}  // namespace qy::chart
