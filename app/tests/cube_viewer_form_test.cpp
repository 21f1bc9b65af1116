// The cube view on real widgets over a cube held in memory: a key dragged
// from the axes list onto the X edge, the Z choice refused with two keys,
// percentages and the thresholds dialog. Under Xvfb (cube_view_screenshot)
// a three-key cube with three layers is kept as a screenshot and compared
// with the reference picture in the tree, within a tolerance.
#include "app/cube_viewer_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/cube_detail_panel.h"
#include "lib/gui/bubble_form.h"
#include "lib/gui/qy_combo.h"
#include "lib/run_context.h"
#include "viewer/gui/cube_font_colors_dialog.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Sales by region, product and year; a cell is a fixed function of its
// three values, the totals their sums.
class MemoryCube : public TCubeModel {
 public:
  explicit MemoryCube(int keys) {
    keys_.resize(std::size_t(keys));
    for (int k = 0; k < keys; ++k) axisOf_[std::size_t(k)] = k < 3 ? k : -1;
  }
  int KeyCount() const override { return int(keys_.size()); }
  std::string KeyText(int key) const override { return kNames[key]; }
  int KeyAxis(int key) const override { return axisOf_[std::size_t(key)]; }
  int ValueFieldCount() const override { return 1; }
  std::string ValueFieldText(int) const override { return "Montant"; }
  std::string ValueFieldFormat(int) const override { return "#,##0.00"; }
  void SetValueField(int) override {}
  void Move(TCubeAxisMove move, int key) override {
    using M = TCubeAxisMove;
    auto keyOn = [&](int axis) {
      for (int k = 0; k < KeyCount(); ++k)
        if (axisOf_[std::size_t(k)] == axis) return k;
      return -1;
    };
    auto swap = [&](int a, int b) {
      const int ka = keyOn(a), kb = keyOn(b);
      if (ka >= 0) axisOf_[std::size_t(ka)] = b;
      if (kb >= 0) axisOf_[std::size_t(kb)] = a;
    };
    auto set = [&](int axis) {
      if (const int old = keyOn(axis); old >= 0) axisOf_[std::size_t(old)] = -1;
      axisOf_[std::size_t(key)] = axis;
    };
    switch (move) {
      case M::SetX: set(0); break;
      case M::SetY: set(1); break;
      case M::SetZ: set(2); break;
      case M::ExchangeXAndY: swap(0, 1); break;
      case M::ExchangeYAndZ: swap(1, 2); break;
      case M::ExchangeZAndX: swap(2, 0); break;
      default: ADD_FAILURE() << "no third key to move"; break;
    }
    moves.push_back(move);
  }
  std::int64_t Count(int axis) const override {
    for (int k = 0; k < KeyCount(); ++k)
      if (axisOf_[std::size_t(k)] == axis) return kCounts[k];
    return 0;
  }
  std::string AxisValue(int axis, std::int64_t position) const override {
    for (int k = 0; k < KeyCount(); ++k)
      if (axisOf_[std::size_t(k)] == axis) return kValues[k][position];
    return "";
  }
  long double Cell(std::int64_t x, std::int64_t y, std::int64_t z) override {
    long double sum = 0;
    for (std::int64_t i = 0; i < Count(0); ++i)
      for (std::int64_t j = 0; j < Count(1); ++j)
        for (std::int64_t p = 0; p < std::max<std::int64_t>(1, Count(2)); ++p)
          if ((x < 0 || x == i) && (y < 0 || y == j) && (z < 0 || z == p))
            sum += 100 * (i + 1) + 10 * (j + 1) + p * 1000.5L;
    return sum;
  }
  std::int64_t Page() const override { return page_; }
  void SetPage(std::int64_t page) override { page_ = page; }

  std::vector<TCubeAxisMove> moves;

 private:
  static constexpr const char* kNames[] = {"Région", "Produit", "Année"};
  static constexpr int kCounts[] = {4, 5, 3};
  static inline const std::vector<std::string> kValues[] = {
      {"Bretagne", "Normandie", "Occitanie", "Provence"},
      {"Café", "Chocolat", "Confiture", "Miel", "Thé"},
      {"2022", "2023", "2024"}};
  std::vector<int> keys_;
  std::array<int, 3> axisOf_{-1, -1, -1};
  std::int64_t page_ = -1;
};

class CubeViewerFormTest : public ::testing::Test {
 protected:
  void Open(int keys) {
    cube_ = std::make_unique<MemoryCube>(keys);
    form_ = std::make_unique<TCubeViewerForm>(*cube_, "Total");
    form_->resize(1000, 640);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->InitCube();
  }
  // Presses key `key` in the axes list and releases the button over the
  // cube's point `at`, the list keeping the mouse meanwhile.
  void DragKey(int key, QPoint at) {
    QWidget* list = form_->lbAxes->viewport();
    const QPoint start = form_->lbAxes->visualItemRect(form_->lbAxes->item(key)).center();
    const QPoint end = list->mapFromGlobal(form_->pbCubeViewer->mapToGlobal(at));
    QTest::mousePress(list, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, end, list->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(list, &move);
    EXPECT_EQ(list->cursor().shape(), form_->Layout().AxisDropZone(at.x(), at.y()) >= 0
                                          ? Qt::DragCopyCursor
                                          : Qt::ForbiddenCursor);
    QTest::mouseRelease(list, Qt::LeftButton, {}, end);
  }
  QPoint XZone() const {
    const TCubeRect r = form_->Layout().CellRect(2, 0, 0);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  QPoint ZBand() const {
    const TCubeRect r = form_->Layout().CellRect(0, 0, 0);
    return {r.Left + 60, r.Top - 8};
  }

  std::unique_ptr<MemoryCube> cube_;
  std::unique_ptr<TCubeViewerForm> form_;
};

TEST_F(CubeViewerFormTest, KeyDraggedOntoTheXEdge) {
  Open(3);
  EXPECT_EQ(form_->Layout().LayerCount, 4);  // the total page and three years
  EXPECT_EQ(form_->lbAxes->count(), 3);
  DragKey(2, XZone());  // the years, on Z, trade places with the regions
  ASSERT_EQ(cube_->moves.size(), 1u);
  EXPECT_EQ(cube_->moves[0], TCubeAxisMove::ExchangeZAndX);
  EXPECT_EQ(cube_->KeyAxis(2), 0);
  EXPECT_EQ(cube_->KeyAxis(0), 2);
  EXPECT_EQ(form_->Layout().LayerCount, 5);  // now the four regions behind
  // Released over nothing: no move.
  DragKey(1, QPoint(5, form_->pbCubeViewer->height() - 5));
  EXPECT_EQ(cube_->moves.size(), 1u);
}

TEST_F(CubeViewerFormTest, PageBandBringsItsPageToTheFront) {
  Open(3);
  ASSERT_EQ(cube_->Page(), -1);
  const TCubeRect back = form_->Layout().CellRect(0, 0, 2);
  QTest::mouseClick(form_->pbCubeViewer, Qt::LeftButton, {}, QPoint(back.Left + 40, back.Top - 8));
  EXPECT_EQ(cube_->Page(), 1);  // two places behind the total page: the second year
  EXPECT_EQ(form_->cbZValues->currentText(), "2023");
  EXPECT_EQ(form_->Layout().LayerCount, 2);
  EXPECT_FALSE(form_->Layout().TotalPage);
}

TEST_F(CubeViewerFormTest, TwoKeysOfferNoZ) {
  Open(2);
  EXPECT_EQ(form_->Layout().LayerCount, 1);
  EXPECT_FALSE(form_->cbZValues->isVisible());
  form_->lbAxes->setCurrentRow(0);
  emit form_->lbAxes->customContextMenuRequested(QPoint(5, 5));
  const auto items = form_->popAxes->actions();
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_FALSE(items[2]->isEnabled());
  form_->popAxes->hide();
  DragKey(0, ZBand());  // the page band takes no drop
  EXPECT_TRUE(cube_->moves.empty());
  EXPECT_FALSE(form_->SetAxis(2, 0));
  const TCubeRect y = form_->Layout().CellRect(0, 3, 0);
  DragKey(0, QPoint(y.Left + 30, y.Top + 5));  // the Y edge
  ASSERT_EQ(cube_->moves.size(), 1u);
  EXPECT_EQ(cube_->moves[0], TCubeAxisMove::ExchangeXAndY);
}

TEST_F(CubeViewerFormTest, PercentagesAndThresholds) {
  Open(3);
  form_->btHorzPercent->click();
  EXPECT_FALSE(form_->btDivideBy1000->isEnabled());
  EXPECT_FALSE(form_->btRound->isEnabled());
  auto cell = [&](std::int64_t x, std::int64_t y, std::int64_t z) { return cube_->Cell(x, y, z); };
  for (std::int64_t y = -1; y < cube_->Count(1); ++y)
    EXPECT_DOUBLE_EQ(double(form_->Values().DisplayedCellValue(cell, -1, y, -1)), 100);
  form_->btVertPercent->click();
  EXPECT_FALSE(form_->btHorzPercent->isChecked());
  EXPECT_EQ(form_->Values().PercentMode, 2);
  form_->btVertPercent->click();
  EXPECT_TRUE(form_->btDivideBy1000->isEnabled());

  // The dialog: a lower boundary above the upper one keeps it open; then OK.
  form_->EditThresholds([](QDialog& d) {
    auto* dialog = static_cast<TDlgCubeFontColorsForm*>(&d);
    dialog->eLowerBoundary->setText("900");
    dialog->eUpperBoundary->setText("500");
    CurrentRun().qyMuteMode = true;
    dialog->btOk->click();
    EXPECT_TRUE(dialog->isVisible());
    dialog->eLowerBoundary->setText("250");
    dialog->cbHighValueColor->SetSelectedColor(RGB(0, 0, 255));
    dialog->btOk->click();
    EXPECT_FALSE(dialog->isVisible());
  });
  EXPECT_EQ(form_->Values().LowerBound, 250);
  EXPECT_EQ(form_->Values().UpperBound, 500);
  EXPECT_EQ(form_->Values().HighColor, RGB(0, 0, 255));
  EXPECT_EQ(form_->Values().ValueFormat(true), "{(500;250)Blue;Black;Red}#,##0");
}

TEST_F(CubeViewerFormTest, DetailBalloonOfACellAColumnAndARow) {
  Open(3);
  form_->SetReady(true);
  auto grid = [&](int r, int c) { return form_->pnCellDetail->grDetail->item(r, c)->text(); };
  // A value cell: its sums across the three years, the total row first.
  const TCubeRect cell = form_->Layout().CellRect(3, 4, 0);
  QTest::mouseClick(form_->pbCubeViewer, Qt::LeftButton, {}, QPoint(cell.Left + 5, cell.Top + 5));
  ASSERT_TRUE(ShowingBubble());
  ASSERT_TRUE(form_->pnCellDetail);
  const CubeDetail& detail = form_->pnCellDetail->Detail();
  EXPECT_EQ(detail.Axis, 2);
  ASSERT_EQ(detail.Values.size(), 3u);
  for (std::int64_t z = 0; z < 3; ++z)
    EXPECT_EQ(detail.Values[std::size_t(z)], cube_->Cell(1, 2, z));
  EXPECT_EQ(form_->Layout().SelectedColumn, 3);
  EXPECT_EQ(grid(0, 0), "Année");
  EXPECT_EQ(grid(1, 2), "100%");
  EXPECT_EQ(grid(3, 0), "2023");
  EXPECT_EQ(form_->pnCellDetail->Chart->Chart.Series.at(0).Kind, chart::TSeriesKind::Pie);
  EXPECT_EQ(form_->pnCellDetail->Chart->Chart.Series.at(0).Points.size(), 3u);
  // A chart kind chosen while the detail is open redraws it and stays.
  form_->pnCellDetail->btType[2]->click();
  EXPECT_EQ(form_->pnCellDetail->Chart->Chart.Series.at(0).Kind, chart::TSeriesKind::VertBar);
  // A click on the third year's bar selects its row of the grid.
  TChartPaintBox* chartBox = form_->pnCellDetail->Chart;
  QPoint third(-1, chartBox->height() * 3 / 4);
  for (int x = 0; x < chartBox->width() && third.x() < 0; ++x)
    if (chartBox->PointAt({x, third.y()}) == 2) third.setX(x + 2);
  ASSERT_GE(third.x(), 0);
  QTest::mouseClick(chartBox, Qt::LeftButton, {}, third);
  EXPECT_EQ(form_->pnCellDetail->Detail().DetailRow, 2);
  // Double-clicking the second year brings that page to the front, closing the balloon.
  QTableWidget* table = form_->pnCellDetail->grDetail;
  const QRect year = table->visualItemRect(table->item(3, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, year.center());
  EXPECT_EQ(form_->pnCellDetail->Detail().DetailRow, 1);  // a click highlights the row
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, year.center());
  EXPECT_EQ(cube_->Page(), 1);
  EXPECT_FALSE(ShowingBubble());

  // The column detail handle of the total column lists the products' row totals.
  form_->cbZValues->setCurrentIndex(0);
  cube_->SetPage(-1);
  form_->LayoutCube(true, false);
  const TCubeRect total = form_->Layout().CellRect(1, 0, 0);
  QTest::mouseClick(form_->pbCubeViewer, Qt::LeftButton, {}, QPoint(total.Left + 5, total.Top - 5));
  ASSERT_TRUE(ShowingBubble());
  EXPECT_EQ(form_->pnCellDetail->Detail().Axis, 1);
  for (std::int64_t y = 0; y < cube_->Count(1); ++y)
    EXPECT_EQ(form_->pnCellDetail->Detail().Values.at(std::size_t(y)), cube_->Cell(-1, y, -1));
  EXPECT_EQ(form_->pnCellDetail->Chart->Chart.Series.at(0).Kind, chart::TSeriesKind::VertBar);
  // A double click in a column detail does nothing.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, year.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, year.center());
  EXPECT_EQ(cube_->Page(), -1);
  // The row detail handle, right of the last column: the regions of one product.
  const TCubeRect last = form_->Layout().CellRect(form_->Layout().LastColumn, 2, 0);
  QTest::mouseClick(form_->pbCubeViewer, Qt::LeftButton, {}, QPoint(last.Right + 5, last.Top + 5));
  ASSERT_TRUE(ShowingBubble());
  EXPECT_EQ(form_->pnCellDetail->Detail().Axis, 0);
  EXPECT_EQ(form_->pnCellDetail->Detail().Values.size(), 4u);
  // Any other press on the cube closes the balloon.
  QTest::mouseClick(form_->pbCubeViewer, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(ShowingBubble());
}

TEST_F(CubeViewerFormTest, FrontFacePipeHoldsEveryXValueAsDisplayed) {
  Open(3);
  form_->resize(520, 640);  // too narrow for the four regions: X scrolls
  QApplication::processEvents();
  form_->LayoutCube(false, false);
  ASSERT_TRUE(form_->Layout().XScrolls);
  // The scroll bar under the last row shows the regions past the window.
  EXPECT_TRUE(form_->scHorz->isVisible());
  EXPECT_EQ(form_->scHorz->maximum(), 4 - (form_->Layout().LastColumn - 1));
  const QImage before = form_->BackBuffer();
  form_->scHorz->setValue(form_->scHorz->maximum());
  EXPECT_NE(form_->BackBuffer(), before);
  TCubeFrontPipe pipe(*cube_, form_->Values());
  EXPECT_EQ(pipe.NumberFieldNames(),
            (std::vector<std::string>{"Bretagne", "Normandie", "Occitanie", "Provence", "$Total"}));
  auto records = [&] {
    std::vector<std::vector<long double>> out;
    EXPECT_TRUE(pipe.OpenData());
    for (bool more = pipe.MoveFirst(); more; more = pipe.MoveNext()) {
      out.emplace_back();
      for (std::size_t f = 0; f < 5; ++f) out.back().push_back(pipe.Number(f));
    }
    return out;
  };
  const auto plain = records();
  ASSERT_EQ(plain.size(), 5u);  // one per product, no total row
  for (std::size_t y = 0; y < plain.size(); ++y) {
    long double sum = 0;
    for (std::size_t x = 0; x < 4; ++x) {
      EXPECT_EQ(plain[y][x], cube_->Cell(std::int64_t(x), std::int64_t(y), -1));
      sum += plain[y][x];
    }
    EXPECT_EQ(plain[y][4], sum);
  }
  form_->btHorzPercent->click();
  for (const auto& record : records()) EXPECT_EQ(record[4], 100);
}

// The mean difference of two pictures' channels, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

TEST_F(CubeViewerFormTest, ThreeLayersUnderXvfb) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (cube_view_screenshot)";
  Open(3);
  cube_->SetPage(0);  // the first year in front, two more behind
  form_->LayoutCube(false, false);
  EXPECT_EQ(form_->Layout().LayerCount, 3);
  QTest::qWait(200);
  const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  const QImage shot = form_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_TRUE(shot.save(QString::fromStdString((shots / "cube_three_layers.png").string())));
  const QImage reference(LUMI_TEST_SOURCE_DIR "/data/cube_three_layers.png");
  ASSERT_FALSE(reference.isNull());
  EXPECT_LT(MeanDifference(shot, reference.convertToFormat(QImage::Format_RGB32)), 6.0);
}

// The balloon of a cell's detail over the cube, kept as a screenshot
// (screenshots/cube_detail_balloon.png) for the eye: the grid with its
// shares beside the bars of the three years.
TEST_F(CubeViewerFormTest, DetailBalloonUnderXvfb) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb (cube_view_screenshot)";
  Open(3);
  form_->SetReady(true);
  const TCubeRect cell = form_->Layout().CellRect(3, 4, 0);
  const QPoint at(cell.Left + 5, cell.Top + 5);
  form_->ShowCellDetail(3, 4, at);
  ASSERT_TRUE(ShowingBubble());
  form_->pnCellDetail->btType[2]->click();
  QTest::qWait(300);
  const QRect balloon(OpenBubble()->frameGeometry());
  const QRect window(form_->frameGeometry());
  const QImage shot = QApplication::primaryScreen()
                          ->grabWindow(0, std::min(balloon.left(), window.left()),
                                       std::min(balloon.top(), window.top()),
                                       std::max(balloon.right(), window.right()) -
                                           std::min(balloon.left(), window.left()) + 1,
                                       std::max(balloon.bottom(), window.bottom()) -
                                           std::min(balloon.top(), window.top()) + 1)
                          .toImage();
  const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  ASSERT_TRUE(shot.save(QString::fromStdString((shots / "cube_detail_balloon.png").string())));
  // The chart drew bars in colour: more than the white, black and grey of an empty one.
  const QImage chart = form_->pnCellDetail->Chart->grab().toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < chart.height(); y += 2)
    for (int x = 0; x < chart.width(); x += 2) colours.insert(chart.pixel(x, y));
  EXPECT_GT(colours.size(), 3u);
  CloseBubble();
}

}  // namespace
}  // namespace qy
