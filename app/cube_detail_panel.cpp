/*
 * Shows a cube detail as a grid beside a chart and keeps the two in step. Fill stores the detail
 * and its formatted rows and must supply both together, because PaintGrid and RefreshChart read
 * them by position, value i matching row i + 2. The chart holds only one page of values, set by
 * firstPoint_ and pointsPerPage_, and the tool buttons change these and rebuild the series. Clicks
 * in the grid or on a chart point move detail_.DetailRow, and PaintGrid then recolours the grid.
 */
#include "app/cube_detail_panel.h"

#include <cairo.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "output/page/display_list.h"

namespace qy {
namespace {

// Used both to size the rows and to count the visible ones in VisibleRows, so the two must not
// drift apart.
constexpr int kDetailRowHeight = 18;

// Button texts are read only where the program's texts are bound.
std::string DetailText(int number, const char* fallback) {
  return LangTextsBound() ? LangStr(std::uint16_t(number)) : std::string(fallback);
}

// A small picture of each chart kind for its button (the name is its hint).
QIcon ChartKindIcon(int kind) {
  // All shapes are drawn in a 16 by 16 grid. The case numbers are the values of ChartType.
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 160), 1.5));
  p.setBrush(QColor(220, 40, 40));
  switch (kind) {
    case 0: p.drawPolyline(QPolygonF({{1, 13}, {5, 6}, {10, 10}, {15, 2}})); break;
    case 1: p.drawPolygon(QPolygonF({{1, 15}, {1, 10}, {6, 4}, {11, 8}, {15, 3}, {15, 15}})); break;
    case 2:
      // Heights are 4, 8 and 12, and each top is 14 minus the height, so the three bars share a
      // base line at 14.
      for (int i = 0; i < 3; ++i) p.drawRect(QRectF(1 + 5 * i, 14 - 4 * (i + 1), 4, 4 * (i + 1)));
      break;
    case 3:
      for (int i = 0; i < 3; ++i) p.drawRect(QRectF(1, 1 + 5 * i, 4 * (i + 1), 4));
      break;
    // Qt counts pie angles in sixteenths of a degree, counterclockwise from three o'clock:
    // starting at 90 and spanning 270 leaves the upper right quarter open.
    case 4: p.drawPie(QRectF(1, 1, 14, 14), 90 * 16, 270 * 16); break;
    default:
      for (const QPointF at : {QPointF(3, 12), QPointF(7, 6), QPointF(11, 9), QPointF(13, 3)})
        p.drawEllipse(at, 1.8, 1.8);
      break;
  }
  return QIcon(picture);
}

}  // namespace

// Draws in two stages: DrawChart records into a display list, then cairo renders that list into
// the image. Sizes below 1 are raised to 1, so a collapsed widget still gives a valid image.
QImage TChartPaintBox::Picture(QSize size) const {
  const int w = std::max(1, size.width()), h = std::max(1, size.height());
  page::PageDisplayList list;
  list.Width = w;
  list.Height = h;
  page::DisplayListCanvas canvas(list);
  chart::DrawChart(Chart, canvas, page::TRect{0, 0, w, h});
  // This format has the same memory layout as CAIRO_FORMAT_ARGB32, which lets cairo write straight
  // into the image's own pixels without a copy or conversion.
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32,
                                                                 w, h, int(image.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  page::RenderPage(list, cr, 1.0);
  // The surface only borrows the pixels, so context and surface are released before the image
  // leaves the function.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return image;
}

// Lays the chart out on a scratch canvas with the widget's size, the same rectangle Picture uses,
// so that the hit test agrees with what is on screen. The index counts from the start of the shown
// page; -1 means no point was hit.
int TChartPaintBox::PointAt(QPoint at) const {
  page::PageDisplayList scratch;
  scratch.Width = std::max(1, width());
  scratch.Height = std::max(1, height());
  page::DisplayListCanvas canvas(scratch);
  const auto point = chart::ChartPointAt(
      Chart, canvas, page::TRect{0, 0, scratch.Width, scratch.Height}, at.x(), at.y());
  return point ? int(*point) : -1;
}

void TChartPaintBox::mousePressEvent(QMouseEvent* event) {
  // Without a handler, or for other buttons, the press takes the default route; a left press
  // beside the points calls nothing.
  if (event->button() != Qt::LeftButton || !OnPointClicked) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  if (const int point = PointAt(at); point >= 0) OnPointClicked(point, at);
}

void TChartPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The picture is rendered anew on each paint, so a change to Chart needs only update() to become
  // visible.
  p.drawImage(0, 0, Picture(size()));
}

TCubeDetailPanel::TCubeDetailPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("pnCellDetail");
  resize(473, 313);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  grDetail = new QTableWidget(14, 3, this);
  grDetail->setObjectName("grDetail");
  grDetail->setFixedWidth(220);
  grDetail->horizontalHeader()->hide();
  grDetail->verticalHeader()->hide();
  grDetail->verticalHeader()->setDefaultSectionSize(kDetailRowHeight);
  // The share column holds "100%" in the grid's font.
  grDetail->setColumnWidth(0, 78);
  grDetail->setColumnWidth(1, 76);
  grDetail->setColumnWidth(2, 44);
  grDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt's own selection is off because PaintGrid colours the highlighted row from DetailRow.
  grDetail->setSelectionMode(QAbstractItemView::NoSelection);
  grDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(grDetail);
  connect(grDetail, &QTableWidget::cellClicked, this, [this](int row, int) {
    // The heading and the total give -2 and -1, which PaintGrid shows as no highlight.
    detail_.DetailRow = row - 2;
    PaintGrid();
  });
  connect(grDetail, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    std::int64_t page = -1;
    // DetailDoubleClickPage refuses details other than a cell's, and the heading row; the total
    // row passes on page -1.
    if (DetailDoubleClickPage(detail_, row, page) && OnPageChosen) OnPageChosen(page);
  });
  auto* chartPanel = new QWidget(this);
  chartPanel->setObjectName("pnChart");
  layout->addWidget(chartPanel, 1);
  BuildToolBars(chartPanel);
}

void TCubeDetailPanel::BuildToolBars(QWidget* chartPanel) {
  auto* column = new QVBoxLayout(chartPanel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* pages = new QToolBar(chartPanel);
  pages->setObjectName("ToolBar1");
  auto* kinds = new QToolBar(chartPanel);
  kinds->setObjectName("tbGraphType");
  column->addWidget(pages);
  column->addWidget(kinds);
  Chart = new TChartPaintBox(chartPanel);
  Chart->setObjectName("Chart");
  Chart->Chart.ShowTitle = false;
  Chart->Chart.LegendVisible = false;
  Chart->Chart.BackColor = RGB(255, 255, 255);
  Chart->Chart.Walls = false;
  // A click on a point selects its row of the grid.
  Chart->OnPointClicked = [this](int point, QPoint) { ChartPointClicked(firstPoint_ + point); };
  column->addWidget(Chart, 1);
  auto button = [](QToolBar* bar, const char* name, const std::string& text) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(QString::fromStdString(text));
    bar->addWidget(b);
    return b;
  };
  btFirst = button(pages, "btFirst", "|<");
  btPrev = button(pages, "btPrev", "<");
  btNext = button(pages, "btNext", ">");
  btLast = button(pages, "btLast", ">|");
  btLessPoints = button(pages, "btLessPoints", "-");
  btMorePoints = button(pages, "btMorePoints", "+");
  btUndoZoom = button(pages, "btUndoZoom", "1:1");
  connect(btFirst, &QToolButton::clicked, this, [this] { GoToPoint(0); });
  connect(btPrev, &QToolButton::clicked, this, [this] { GoToPoint(firstPoint_ - pointsPerPage_); });
  connect(btNext, &QToolButton::clicked, this, [this] { GoToPoint(firstPoint_ + pointsPerPage_); });
  connect(btLast, &QToolButton::clicked, this, [this] {
    const int n = int(detail_.Values.size());
    // Finds the start of the last page, full or partial: 20 values at 6 per page give 18, and 18
    // values give 12. With no values the result is negative and GoToPoint raises it to 0.
    GoToPoint(n - (n % pointsPerPage_ ? n % pointsPerPage_ : pointsPerPage_));
  });
  connect(btLessPoints, &QToolButton::clicked, this, [this] {
    // The floor of 6 also keeps the divisor of the last-page calculation above zero. The first
    // point stays where it is.
    pointsPerPage_ = std::max(6, pointsPerPage_ - 6);
    RefreshChart();
  });
  connect(btMorePoints, &QToolButton::clicked, this, [this] {
    pointsPerPage_ += 6;
    RefreshChart();
  });
  // The chart has no zoom of its own: undoing it shows the first page again.
  connect(btUndoZoom, &QToolButton::clicked, this, [this] { GoToPoint(0); });
  // The position in this table is the ChartType value and also the number ChartKindIcon draws, so
  // entries cannot be reordered alone. A text number of 0 means there is no message and the
  // fallback is used.
  static const struct {
    int text;
    const char* fallback;
  } kinds_[] = {{Msg::ChartKindLines, "Lines"},   {Msg::ChartKindAreas, "Areas"},
                {Msg::ChartKindVertBars, "Bars"}, {Msg::ChartKindHorzBars, "Horizontal bars"},
                {Msg::ChartKindPie, "Pie"},       {0, "Points"}};
  for (int k = 0; k < 6; ++k) {
    const std::string name = "btType" + std::to_string(k);
    QToolButton* b = button(kinds, name.c_str(),
                            kinds_[k].text ? DetailText(kinds_[k].text, kinds_[k].fallback)
                                           : std::string(kinds_[k].fallback));
    b->setToolTip(b->text());
    b->setIcon(ChartKindIcon(k));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setChecked(k == ChartType);
    // `k` is captured by value, because the loop variable is gone when the click arrives.
    connect(b, &QToolButton::clicked, this, [this, k] {
      ChartType = std::uint8_t(k);
      RefreshChart();
    });
    btType[std::size_t(k)] = b;
  }
  bt2D = button(kinds, "bt2D", "2D");
  bt3D = button(kinds, "bt3D", "3D");
  for (QToolButton* b : {bt2D, bt3D}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
  }
  bt2D->setChecked(true);
  connect(bt2D, &QToolButton::clicked, this, [this] {
    // The dimension is a setting of the chart and not of its series, so a repaint is enough and
    // RefreshChart is not needed.
    Chart->Chart.View3D = false;
    Chart->update();
  });
  connect(bt3D, &QToolButton::clicked, this, [this] {
    Chart->Chart.View3D = true;
    Chart->update();
  });
}

// Takes copies, so the caller's detail and rows may go away afterwards. The page returns to the
// start, while chart kind and points per page carry over from the previous detail.
void TCubeDetailPanel::Fill(const CubeDetail& detail, const std::vector<DetailGridRow>& rows) {
  detail_ = detail;
  rows_ = rows;
  firstPoint_ = 0;
  for (std::size_t k = 0; k < btType.size(); ++k) btType[k]->setChecked(int(k) == ChartType);
  // One row more than fits whole also covers the strip left at the bottom, so a short detail still
  // fills the grid with blank rows.
  grDetail->setRowCount(std::max(VisibleRows() + 1, int(rows.size())));
  PaintGrid();
  RefreshChart();
}

int TCubeDetailPanel::VisibleRows() const {
  // Counts whole rows only: a viewport of 100 pixels gives 5.
  return grDetail->viewport()->height() / kDetailRowHeight;
}

// Row 0 centred on the fixed colour, row 1 (the total) bold on it, the
// highlighted value row in the highlight colours; rows past the last value empty.
void TCubeDetailPanel::PaintGrid() {
  const QPalette& pal = grDetail->palette();
  for (int r = 0; r < grDetail->rowCount(); ++r) {
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = grDetail->item(r, c);
      // Items are created on first use and then reused; setItem hands them to the table, which
      // deletes them. Since they are reused, every property has to be set again on each pass.
      if (!item) {
        item = new QTableWidgetItem;
        grDetail->setItem(r, c, item);
      }
      item->setText(r < int(rows_.size())
                        ? QString::fromStdString(rows_[std::size_t(r)][std::size_t(c)])
                        : QString());
      item->setTextAlignment(r == 0   ? Qt::AlignCenter
                             : c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                      : Qt::AlignRight | Qt::AlignVCenter);
      QFont font = grDetail->font();
      font.setBold(r == 1);
      item->setFont(font);
      // The test for r >= 2 keeps heading and total plain when DetailRow is -2 or -1.
      const bool highlighted = r >= 2 && r == detail_.DetailRow + 2;
      item->setBackground(r < 2         ? pal.color(QPalette::Button)
                          : highlighted ? pal.color(QPalette::Highlight)
                                        : pal.color(QPalette::Base));
      item->setForeground(highlighted ? pal.color(QPalette::HighlightedText)
                                      : pal.color(QPalette::WindowText));
    }
  }
}

void TCubeDetailPanel::GoToPoint(int first) {
  const int n = int(detail_.Values.size());
  // The lower limit is applied last: with no values n - 1 is -1, and the outer max turns it into
  // 0.
  firstPoint_ = std::max(0, std::min(first, n - 1));
  RefreshChart();
}

// Rebuilds the single series from the current page; called after each change of page, page size,
// kind or data.
void TCubeDetailPanel::RefreshChart() {
  chart::TChart& chart = Chart->Chart;
  chart.Series.clear();
  chart::TSeries series;
  series.Kind = chart::TSeriesKind(ChartType);
  series.ShowMarks = false;
  const int n = int(detail_.Values.size());
  // The last page may be shorter than pointsPerPage_. Labels come from the first grid column two
  // rows further down, and a value without a row gets an empty label.
  for (int i = firstPoint_; i < std::min(n, firstPoint_ + pointsPerPage_); ++i)
    series.Add(double(detail_.Values[std::size_t(i)]),
               std::size_t(i) + 2 < rows_.size() ? rows_[std::size_t(i) + 2][0] : std::string());
  chart.Series.push_back(std::move(series));
  Chart->update();
}

// `point` is an index into all values, already shifted by the page start. The highlight is set
// first and painted last, after any scrolling.
void TCubeDetailPanel::ChartPointClicked(int point) {
  detail_.DetailRow = point;
  const int top = grDetail->rowAt(0);
  const int visible = VisibleRows();
  // rowAt gives -1 when no row lies at the top edge, and this counts as row 0. The row count
  // includes the blank filler rows added by Fill.
  const int row = DetailTopRowForPoint(point, std::max(0, top), visible, grDetail->rowCount());
  if (row != top) grDetail->scrollToItem(grDetail->item(row, 0), QAbstractItemView::PositionAtTop);
  PaintGrid();
}

}  // namespace qy
