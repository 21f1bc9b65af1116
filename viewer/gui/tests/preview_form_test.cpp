// The preview window driven by QTest on real widgets: page entry with its
// delayed timer, keys, zoom clicks, the zoom menu, split panes and the hand
// tool, over pages held in memory. Under Xvfb (LUMI_SCREENSHOT_RUN set by
// the screenshot test) it also shows page 2 at 150 % split horizontally and
// compares the screen with pdftoppm's rendering of that page's PDF.
#include "viewer/gui/preview_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "lib/gui/repeat_button.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "platform/scripted_ui_service.h"
#include "viewer/area_set.h"
#include "viewer/gui/tests/test_pages.h"
#include "viewer/page_buffer.h"
#include "viewer/retouch_panel.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class PreviewFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = std::make_unique<MemoryPreviewSource>(testing::NumberedPages(9), "Ventes");
    form_ = std::make_unique<TPreviewForm>(*source_);
    form_->resize(900, 700);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    // The start timer shows page 1.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return source_->PageShown() == 1 && form_->btNext->isEnabled(); }));
  }
  void TearDown() override { form_.reset(); }
  // A click in the middle of pane 2's page box.
  void ClickPage(Qt::MouseButton button = Qt::LeftButton) {
    QWidget* box = form_->pnClient2->box;
    QTest::mouseClick(box, button, {}, QPoint(60, 60));
  }

  std::unique_ptr<MemoryPreviewSource> source_;
  std::unique_ptr<TPreviewForm> form_;
};

TEST_F(PreviewFormTest, StartShowsPageOneWithItsToolbar) {
  EXPECT_EQ(form_->windowTitle(), "Ventes");
  EXPECT_EQ(form_->ePageNumber->text(), "1");
  EXPECT_FALSE(form_->btFirst->isEnabled());
  EXPECT_FALSE(form_->btPrevious->isEnabled());
  EXPECT_TRUE(form_->btLast->isEnabled());
  EXPECT_EQ(form_->CheckedZoomTag(), 0);  // normal, 100 %
  EXPECT_DOUBLE_EQ(source_->Scale(), 1.0);
  EXPECT_EQ(form_->PaneCursor(), preview::kCurZoom);
  EXPECT_FALSE(TPreviewForm::SuiteCursor(preview::kCurZoom).pixmap().isNull());
  EXPECT_FALSE(TPreviewForm::SuiteCursor(preview::kCurAnchorDown).pixmap().isNull());
}

TEST_F(PreviewFormTest, PageEntryShowsThePageWhenItsTimerFires) {
  form_->ePageNumber->setFocus();
  form_->ePageNumber->selectAll();
  QTest::keyClicks(form_->ePageNumber, "4");
  EXPECT_EQ(source_->PageShown(), 1);  // not before the delay
  EXPECT_TRUE(form_->tmPageEntry.isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_->PageShown() == 4; }, 5000));
  EXPECT_EQ(form_->ePageNumber->text(), "4");
  EXPECT_TRUE(form_->btFirst->isEnabled());
  EXPECT_TRUE(form_->btNext->isEnabled());

  // Beyond the end: the last page; letters never reach the entry.
  form_->ePageNumber->selectAll();
  QTest::keyClicks(form_->ePageNumber, "x99");
  EXPECT_EQ(form_->ePageNumber->text(), "99");
  ASSERT_TRUE(QTest::qWaitFor([&] { return source_->PageShown() == 9; }, 5000));
  EXPECT_FALSE(form_->btNext->isEnabled());
}

TEST_F(PreviewFormTest, PageKeysOfTheEntry) {
  QTest::keyClick(form_->ePageNumber, Qt::Key_PageDown);
  EXPECT_EQ(source_->PageShown(), 2);
  QTest::keyClick(form_->ePageNumber, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(source_->PageShown(), 9);
  EXPECT_FALSE(form_->btNext->isEnabled());
  EXPECT_FALSE(form_->btLast->isEnabled());
  // Disabled: consumed, nothing happens.
  QTest::keyClick(form_->ePageNumber, Qt::Key_PageDown);
  EXPECT_EQ(source_->PageShown(), 9);
  QTest::keyClick(form_->ePageNumber, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(source_->PageShown(), 1);

  // Ctrl+Up zooms by 10 % and leaves the checked item as it was.
  QTest::keyClick(form_->ePageNumber, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(source_->Scale(), 1.1);
  EXPECT_EQ(form_->CheckedZoomTag(), 0);
  // Down scrolls pane 2 by a small step; Home goes back.
  QTest::keyClick(form_->ePageNumber, Qt::Key_Down);
  EXPECT_EQ(form_->pnClient2->vert->Position(), 50);
  QTest::keyClick(form_->ePageNumber, Qt::Key_Home);
  EXPECT_EQ(form_->pnClient2->vert->Position(), 0);
}

TEST_F(PreviewFormTest, ClicksZoomByTenPercentWithinTheLimits) {
  ClickPage();
  EXPECT_DOUBLE_EQ(source_->Scale(), 1.1);
  EXPECT_EQ(form_->CheckedZoomTag(), -1);  // 110 % has no item
  ClickPage(Qt::RightButton);
  EXPECT_DOUBLE_EQ(source_->Scale(), 1.0);
  EXPECT_EQ(form_->CheckedZoomTag(), 100);
  form_->SetStandardScale(3.0);
  ClickPage();
  EXPECT_DOUBLE_EQ(source_->Scale(), 3.0);
  EXPECT_EQ(form_->CheckedZoomTag(), 300);
  // The page box follows the scale: the page plus its margins.
  EXPECT_EQ(form_->pnClient2->box->width(), 794 * 3 + 32);
}

TEST_F(PreviewFormTest, ZoomMenuItemsAndFit) {
  for (QAction* item : form_->popZoom->actions())
    if (item->objectName() == "popZoom_50") item->trigger();
  EXPECT_DOUBLE_EQ(source_->Scale(), 0.5);
  EXPECT_EQ(form_->CheckedZoomTag(), 50);
  form_->popZoom_FitWidth->trigger();
  const preview::FitPercents fit = form_->Fit();
  EXPECT_GT(fit.width, fit.page);
  EXPECT_DOUBLE_EQ(source_->Scale(), fit.width / 100.0);
  // The page fits the width: no horizontal bar.
  EXPECT_FALSE(form_->pnClient2->horz->isVisible());
  form_->btZoom->click();
  EXPECT_DOUBLE_EQ(source_->Scale(), 1.0);
}

TEST_F(PreviewFormTest, SplitPanesContinueThePageAndUnsplit) {
  form_->btHSplit->click();
  ASSERT_EQ(form_->Split(), preview::SplitMode::Horizontal);
  EXPECT_TRUE(form_->pnClient1->isVisible());
  EXPECT_FALSE(form_->btHand->isEnabled());
  EXPECT_EQ(form_->Splitter->orientation(), Qt::Vertical);
  // Pane 1 takes two thirds; pane 2 shows the page right below it.
  const int h1 = form_->pnClient1->VisibleHeight();
  EXPECT_NEAR(form_->pnClient1->height(), form_->pnClientContainer->height() * 2 / 3, 8);
  EXPECT_EQ(form_->pnClient2->vert->Position(),
            preview::ContinuationPosition(0, h1, form_->Splitter->handleWidth(),
                                          form_->VertOffset(2), form_->VertOffset(1)));
  // Scrolling pane 1 and moving the splitter keeps the continuation.
  form_->pnClient1->vert->SetPosition(100);
  form_->Splitter->setSizes({300, form_->pnClientContainer->height() - 300});
  form_->SplitWindow(preview::SplitMode::Horizontal);
  form_->pnClient1->vert->SetPosition(100);
  QTest::qWait(0);
  const QList<int> sizes = form_->Splitter->sizes();
  form_->Splitter->setSizes({sizes[0] - 40, sizes[1] + 40});
  emit form_->Splitter->splitterMoved(sizes[0] - 40, 1);
  EXPECT_EQ(form_->pnClient2->vert->Position(), 100 + form_->pnClient1->VisibleHeight() +
                                                    form_->Splitter->handleWidth() +
                                                    form_->VertOffset(2) - form_->VertOffset(1));
  // The vertical split button raises the horizontal one.
  form_->btVSplit->click();
  EXPECT_EQ(form_->Split(), preview::SplitMode::Vertical);
  EXPECT_FALSE(form_->btHSplit->isChecked());
  form_->btVSplit->click();
  EXPECT_EQ(form_->Split(), preview::SplitMode::None);
  EXPECT_FALSE(form_->pnClient1->isVisible());
  EXPECT_TRUE(form_->btHand->isEnabled());
}

TEST_F(PreviewFormTest, HandToolDragsThePage) {
  form_->SetStandardScale(2.0);
  form_->btHand->click();
  EXPECT_EQ(form_->PaneCursor(), preview::kCurHandFlat);
  QWidget* box = form_->pnClient2->box;
  // Presses are tracked by hand: press, move, release.
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(form_->PaneCursor(), preview::kCurHandGrab);
  QMouseEvent move(QEvent::MouseMove, QPointF(250, 220), box->mapToGlobal(QPointF(250, 220)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  EXPECT_EQ(form_->pnClient2->horz->Position(), 50);
  EXPECT_EQ(form_->pnClient2->vert->Position(), 80);
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(250, 220));
  EXPECT_EQ(form_->PaneCursor(), preview::kCurHandFlat);
  EXPECT_DOUBLE_EQ(source_->Scale(), 2.0);  // the hand never zooms
}

TEST_F(PreviewFormTest, ColumnButtonsTurnPages) {
  form_->SetStandardScale(1.0);
  form_->pnClient2->btNext->click();  // to the bottom first
  EXPECT_EQ(source_->PageShown(), 1);
  EXPECT_TRUE(form_->pnClient2->vert->AtFullStroke());
  form_->pnClient2->btNext->click();  // at the bottom: the next page, at its top
  EXPECT_EQ(source_->PageShown(), 2);
  EXPECT_EQ(form_->pnClient2->vert->Position(), 0);
  form_->pnClient2->btPrev->click();  // at the top: the previous page, at its bottom
  EXPECT_EQ(source_->PageShown(), 1);
  EXPECT_TRUE(form_->pnClient2->vert->AtFullStroke());
}

// ----- Under Xvfb

// The fraction of pixels of `a` whose grey differs by more than half the
// range from every pixel of `b` at most one pixel away: two rasterizers put
// an edge a pixel apart, and a thin line half grey over two rows or solid
// on one; ink where the other has paper still counts.
double DifferentShare(const QImage& a, const QImage& b) {
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  long different = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int bx = std::clamp(x + dx, 0, w - 1), by = std::clamp(y + dy, 0, h - 1);
          near = std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(bx, by))) <= 128;
        }
      if (!near) ++different;
    }
  return double(different) / (double(w) * h);
}

TEST(PreviewScreenshot, PageTwoAt150PercentSplitHorizontally) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (preview_screenshot test)";
  std::vector<page::PageDisplayList> pages = testing::NumberedPages(3);
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  page::WritePagesToPdf({&pages[1]}, (out / "page2.pdf").string());
  MemoryPreviewSource source(std::move(pages), "Ventes");
  TPreviewForm form(source);
  form.setGeometry(0, 0, 1280, 1024);
  form.setWindowFlags(Qt::FramelessWindowHint);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.PageShown() == 1 && form.btNext->isEnabled(); }));
  form.btNext->click();
  for (QAction* item : form.popZoom->actions())
    if (item->objectName() == "popZoom_150") item->trigger();
  form.btHSplit->click();
  ASSERT_EQ(source.PageShown(), 2);
  QTest::qWait(300);
  const std::string shot = (out / "preview_page2_150_split.png").string();
  ASSERT_EQ(
      std::system(("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
                      .c_str()),
      0);
  // pdftoppm at 144 dpi: the page at 150 % of its 96-dpi pixels.
  ASSERT_EQ(std::system(("pdftoppm -r 144 -png -singlefile '" + (out / "page2.pdf").string() +
                         "' '" + (out / "page2_pdftoppm").string() + "'")
                            .c_str()),
            0);
  const QImage screen(QString::fromStdString(shot));
  const QImage reference(QString::fromStdString((out / "page2_pdftoppm.png").string()));
  ASSERT_FALSE(screen.isNull());
  ASSERT_FALSE(reference.isNull());
  // Pane 1 shows the page's top-left corner at the box margin.
  const QPoint origin = form.pnClient1->box->mapTo(&form, QPoint(16, 16));
  const QRect visible =
      QRect(form.pnClient1->mapTo(&form, QPoint(0, 0)),
            QSize(form.pnClient1->VisibleWidth(), form.pnClient1->VisibleHeight()))
          .intersected(QRect(origin, reference.size()));
  ASSERT_GT(visible.width(), 200);
  ASSERT_GT(visible.height(), 200);
  const QImage seen = screen.copy(visible);
  const QImage expected = reference.copy(visible.translated(-origin));
  seen.save(QString::fromStdString((out / "pane1_seen.png").string()));
  expected.save(QString::fromStdString((out / "pane1_expected.png").string()));
  EXPECT_LT(DifferentShare(seen, expected), 0.002);
  // Pane 2 continues below pane 1: its first visible line is the page's row
  // right after pane 1's last one.
  const int pane2Row = form.pnClient2->vert->Position() - 16;
  const int pane1LastRow = form.pnClient1->VisibleHeight() - 16 - 1;
  EXPECT_EQ(pane2Row, pane1LastRow + 1 + form.Splitter->handleWidth());
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// The retouch panel's side: the sizes a grip drag asks for.
class SizePanel : public TRetouchPanel {
 public:
  std::int32_t width = -1, height = -1;
  int applied = 0;
  void TakeReportFields(const std::vector<TReportElement*>&) override {}
  void ClearSelection() override {}
  void ToggleSelection(TReportObject&, TReportElement*) override {}
  bool IsSelected(const TReportObject&) const override { return true; }
  void DisplaySelection() override {}
  void PopupMenu(std::int32_t, std::int32_t) override {}
  std::int32_t InsertionKind() const override { return -1; }
  void LeaveInsertion() override {}
  void InsertField(TReportObject&, std::int32_t, std::int32_t) override {}
  void SetSelectionWidth(std::int32_t w) override { width = w; }
  void SetSelectionHeight(std::int32_t h) override { height = h; }
  void ApplyChanges() override { ++applied; }
  bool CanMoveSelection() const override { return false; }
  std::int32_t StartMove(std::int32_t, std::int32_t) override { return 0; }
  bool EndMove(std::int32_t, std::int32_t) override { return false; }
  void SetMarginEdits(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void RecalcBlockLayout() override {}
  void ApplyDocumentChange() override {}
};

class SizedElement : public TReportObject {
 public:
  using TReportObject::TReportObject;
  void CheckMinimumWidth() override {}
};

// Pages in memory with one retouch area, current, on page 1.
class RetouchSource : public MemoryPreviewSource {
 public:
  RetouchSource() : MemoryPreviewSource(testing::NumberedPages(2), "Ventes") {
    services.Retouch = &panel;
    element.SetPWidth(200);
    element.SetPHeight(50);
    auto area = std::make_unique<TRetouchArea>();
    area->Element = &element;
    area->SetRect({100, 100, 300, 150});
    retouch = area.get();
    buffer.Add(1, nullptr).Areas.push_back(std::move(area));
    areas.SetCurrentPage(0);
    areas.SetCurrentRetouchArea(retouch);
  }
  AreaSet* Areas() override { return &areas; }
  TAreaServices* Services() override { return &services; }

  SizePanel panel;
  SizedElement element{nullptr};
  TAreaServices services;
  PageBuffer buffer{10};
  AreaSet areas{buffer, services};
  TRetouchArea* retouch = nullptr;
};

TEST(PreviewRetouch, DraggingTheLeftMiddleGripLeftAsksForThatMuchMoreWidth) {
  RetouchSource source;
  TPreviewForm form(source);
  form.resize(900, 700);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.PageShown() == 1 && form.btNext->isEnabled(); }));
  form.btRetouch->click();
  ASSERT_EQ(form.PaneCursor(), preview::kCurRetouch);
  QWidget* box = form.pnClient2->box;
  // Grip 7, the left edge's middle: page (100, 125), at 100 % and the box margin.
  const QPoint grip(100 + 16, 125 + 16);
  QTest::mousePress(box, Qt::LeftButton, {}, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(20, 0)),
                   box->mapToGlobal(QPointF(grip - QPoint(20, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(box, &move);
  EXPECT_EQ(source.retouch->DragOffsetX, -20);
  EXPECT_EQ(source.panel.width, -1);  // nothing asked while dragging
  QTest::mouseRelease(box, Qt::LeftButton, {}, grip - QPoint(20, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.panel.applied == 1; }));
  EXPECT_EQ(source.panel.width, 220);
  EXPECT_EQ(source.panel.height, -1);
  EXPECT_DOUBLE_EQ(source.Scale(), 1.0);  // a press in retouch mode never zooms
}

// A link area that counts its runs instead of following the link.
class CountingLink : public TFieldArea {
 public:
  int runs = 0;
  void Run(TAreaServices&, TMouseButton, TShiftState, std::int32_t, std::int32_t) override {
    ++runs;
  }
};

// Pages in memory with one link on page 1, its text painted by the window.
class LinkSource : public MemoryPreviewSource {
 public:
  LinkSource() : MemoryPreviewSource(testing::NumberedPages(2), "Ventes") {
    auto area = std::make_unique<CountingLink>();
    area->SetRect({400, 1000, 600, 1030});
    link = area.get();
    buffer.Add(1, nullptr).Areas.push_back(std::move(area));
    areas.SetCurrentPage(0);
  }
  AreaSet* Areas() override { return &areas; }
  TAreaServices* Services() override { return &services; }
  std::vector<PreviewLinkText> LinkTexts() const override {
    PreviewLinkText text;
    text.Text = "Voir la facture";
    text.Origin = {416, 1016};
    text.Clip = {416, 1016, 616, 1046};
    text.Font.Size = 12;
    text.Font.Color = 0x0000FF;  // red
    return {text};
  }

  TAreaServices services;
  PageBuffer buffer{10};
  AreaSet areas{buffer, services};
  CountingLink* link = nullptr;
};

TEST(PreviewLinks, HoverShowsTheHandAClickRunsTheLinkAndItsTextIsPainted) {
  LinkSource source;
  TPreviewForm form(source);
  std::string status;
  form.OnStatusText = [&](const std::string& text) { status = text; };
  form.resize(900, 1200);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.PageShown() == 1 && form.btNext->isEnabled(); }));
  QWidget* box = form.pnClient2->box;
  const QPoint over(500 + 16, 1015 + 16), beside(100 + 16, 1015 + 16);
  QMouseEvent hover(QEvent::MouseMove, QPointF(over), box->mapToGlobal(QPointF(over)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(box, &hover);
  EXPECT_EQ(form.PaneCursor(), preview::kCurHandPoint);
  QMouseEvent away(QEvent::MouseMove, QPointF(beside), box->mapToGlobal(QPointF(beside)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(box, &away);
  EXPECT_EQ(form.PaneCursor(), preview::kCurZoom);
  EXPECT_EQ(status, "Ventes");

  QTest::mouseClick(box, Qt::LeftButton, {}, over);
  EXPECT_EQ(source.link->runs, 1);
  EXPECT_DOUBLE_EQ(source.Scale(), 1.0);  // the link took the click: no zoom

  // The link's text is over the page in its colour, inside its clip.
  const QImage shot = box->grab().toImage();
  auto redIn = [&](const QRect& r) {
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (QColor(shot.pixel(x, y)).red() > 150 && QColor(shot.pixel(x, y)).green() < 100) ++red;
    return red;
  };
  EXPECT_GT(redIn(QRect(QPoint(416, 1016), QPoint(615, 1045))), 40);
  EXPECT_EQ(redIn(QRect(QPoint(0, 1047), QPoint(box->width() - 1, 1060))), 0);
}

// A report whose document forbids retouching.
class LockedSource : public MemoryPreviewSource {
 public:
  LockedSource() : MemoryPreviewSource(testing::NumberedPages(2), "Ventes") {}
  int RetouchLevel() const override { return 0; }
  std::string ReportName() const override { return "ventes.qnd"; }
};

TEST(PreviewRetouch, ADocumentWithoutRetouchesKeepsTheButtonUpAndSaysWhy) {
  auto ui = std::make_unique<ScriptedUIService>();
  ScriptedUIService& asked = *ui;
  TRunContext run(std::move(ui));
  TRunScope scope(run);
  LockedSource source;
  TPreviewForm form(source);
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.PageShown() == 1 && form.btNext->isEnabled(); }));
  EXPECT_FALSE(form.btRetouch->isEnabled());
  // Pressed all the same (by a key or a program): raised again, message 6623.
  form.btRetouch->setEnabled(true);
  form.btRetouch->click();
  EXPECT_FALSE(form.btRetouch->isChecked());
  EXPECT_EQ(form.PaneCursor(), preview::kCurZoom);
  ASSERT_EQ(asked.asked.size(), 1u);
  EXPECT_EQ(asked.asked[0].text, ECorvalenError(Msg::RetouchForbidden, "ventes.qnd").Message());
}

}  // namespace
}  // namespace qy
