// The panel of the cube's detail balloon: the grid of the listed values
// with their shares (the total row first) and their chart, drawn by the
// report's chart painter, with its page, points and kind buttons.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

#include "app/cube_detail.h"
#include "output/chart/chart.h"

class QTableWidget;
class QToolButton;

namespace qy {

// Draws a chart over the whole widget.
class TChartPaintBox : public QWidget {
 public:
  explicit TChartPaintBox(QWidget* parent) : QWidget(parent) {}
  chart::TChart Chart;
  // The chart as it is drawn at `size`.
  QImage Picture(QSize size) const;
  // The point of the chart under `at` (widget pixels), or -1.
  int PointAt(QPoint at) const;
  // A left press on a point: its index and the press position.
  std::function<void(int point, QPoint at)> OnPointClicked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class TCubeDetailPanel : public QWidget {
 public:
  explicit TCubeDetailPanel(QWidget* parent = nullptr);

  // Lists `detail` with the grid's texts `rows` (heading and total first).
  void Fill(const CubeDetail& detail, const std::vector<DetailGridRow>& rows);
  // The chart of the page of points shown, of the kind ChartType.
  void RefreshChart();
  const CubeDetail& Detail() const { return detail_; }
  // Points of the chart page shown: from FirstPoint, PointsPerPage of them.
  int FirstPoint() const { return firstPoint_; }
  int PointsPerPage() const { return pointsPerPage_; }

  // 0 lines, 1 areas, 2 vertical bars, 3 horizontal bars, 4 pie, 5 points;
  // kept for later details.
  std::uint8_t ChartType = 4;
  // A double click on a cell detail's row: the page to bring to the front.
  std::function<void(std::int64_t page)> OnPageChosen;

  QTableWidget* grDetail = nullptr;
  TChartPaintBox* Chart = nullptr;
  std::array<QToolButton*, 6> btType{};
  QToolButton *bt2D = nullptr, *bt3D = nullptr;
  QToolButton *btFirst = nullptr, *btPrev = nullptr, *btNext = nullptr, *btLast = nullptr,
              *btLessPoints = nullptr, *btMorePoints = nullptr, *btUndoZoom = nullptr;

  // A chart point clicked: its grid row highlighted and scrolled into view.
  void ChartPointClicked(int point);

 private:
  void BuildToolBars(QWidget* chartPanel);
  void PaintGrid();
  int VisibleRows() const;
  void GoToPoint(int first);

  CubeDetail detail_;
  std::vector<DetailGridRow> rows_;
  int firstPoint_ = 0, pointsPerPage_ = 20;
};

}  // namespace qy
