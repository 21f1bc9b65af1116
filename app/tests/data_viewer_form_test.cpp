// The data view on real widgets over the memory table of the demo's
// SalesByRegion report: the grid holds one screenful and follows the keys
// and the wheel, search, sorting and spotlight act on the table, a cell's
// web or mail address goes through the link policy, and the explorer of a
// tree cut at its limit leaves its selection alone. Under Xvfb
// (data_view_screenshot) the view with its two panes is kept as
// screenshots/data_view_panes.png.
#include "app/data_viewer_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/memory/memory_table.h"
#include "designer/tests/design_fixture.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

constexpr int kRegion = 0, kName = 1, kOrder = 2, kAmount = 3;

class DataViewerFormTest : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    report_ = std::make_unique<TDesignReport>(nullptr);
    report_->CommonParams().ParamByName("Du").SetAsString("01/01/2024");
    report_->CommonParams().ParamByName("Au").SetAsString("31/12/2024");
    LoadDesign(*report_);
    engine_ = report_->DataEngine();
    ASSERT_NE(engine_, nullptr);
    engine_->OpenData(false);
    table_ = &LoadDataForView(*engine_, 40);
    ASSERT_GT(table_->RecordCount(), 100);
  }
  void TearDown() override {
    form_.reset();
    // The report's data go before the environment their connectors are in.
    report_.reset();
    DesignFixture::TearDown();
  }
  void Open(std::vector<int> groups = {}) {
    form_ = std::make_unique<TDataViewerForm>(*table_, "Ventes", std::move(groups));
    form_->resize(900, 480);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->FormShow();
  }
  QString Cell(int row, int column) const {
    const QTableWidgetItem* item = form_->grData->item(row, column);
    return item ? item->text() : QString();
  }
  std::vector<std::string> MessagesAsked() const {
    std::vector<std::string> texts;
    for (const auto& a : ui_->asked)
      if (a.kind == "MessageBox") texts.push_back(a.text);
    return texts;
  }

  std::unique_ptr<TDesignReport> report_;
  TDataEngine* engine_ = nullptr;
  TMemoryTable* table_ = nullptr;
  std::unique_ptr<TDataViewerForm> form_;
  ScriptedUIService* ui_ = nullptr;
};

// The grid holds a screenful read from the table; End, Home, the wheel and
// the arrows move through it, and the table is left as it was.
TEST_F(DataViewerFormTest, TheGridHoldsOneScreenfulOfTheTable) {
  const std::int64_t count = table_->RecordCount();
  const TDataRecord* first = table_->GetRecords(0);
  Open();
  const int rows = form_->VisibleRows();
  ASSERT_GT(rows, 5);
  EXPECT_LT(rows, 40);
  EXPECT_EQ(form_->grData->rowCount(), rows + (table_->TotalRecord ? 1 : 0));
  auto expectScreenFrom = [&](std::int64_t top) {
    EXPECT_EQ(form_->TopRecord(), top);
    for (int row = 0; row < rows; row += rows - 1)
      for (int column : {kRegion + 1, kOrder + 1, kAmount + 1})
        EXPECT_EQ(Cell(row, column).toStdString(),
                  form_->CellText(top + row, form_->FieldOfColumn(column)))
            << "row " << row << " column " << column;
  };
  expectScreenFrom(0);
  QTest::keyClick(form_->grData, Qt::Key_End);
  expectScreenFrom(count - rows);
  EXPECT_EQ(form_->CurrentRecord(), count - 1);
  QTest::keyClick(form_->grData, Qt::Key_Home);
  expectScreenFrom(0);
  form_->WheelScroll(true);
  form_->WheelScroll(true);
  expectScreenFrom(2);
  form_->WheelScroll(false);
  expectScreenFrom(1);
  QTest::keyClick(form_->grData, Qt::Key_PageDown);
  expectScreenFrom(1 + rows - 1);
  // The record pane shows the current record's fields.
  form_->btRecord->click();
  auto* order = static_cast<QLineEdit*>(form_->RecordControls[kOrder]);
  EXPECT_EQ(order->text().toStdString(), form_->CellText(form_->CurrentRecord(), kOrder));
  form_.reset();
  EXPECT_EQ(table_->RecordCount(), count);
  EXPECT_EQ(table_->GetRecords(0), first);
}

// Search: a number is found as an integer equal to it or a number equal to
// three decimals; "Fin de recherche" after the last match disables Search
// next. Three header clicks sort ascending, descending, then naturally.
TEST_F(DataViewerFormTest, SearchSortAndSpotlightWorkOnTheTable) {
  Open();
  const long double amount = table_->GetRecords(7)->GetValueAsFloat(kAmount);
  // The amount written with a fourth decimal off still matches.
  const std::string wanted = std::to_string(double(amount) + 0.0004);
  std::vector<std::int64_t> expected;
  for (std::int64_t p = 0; p < table_->RecordCount(); ++p) {
    const TDataRecord& r = *table_->GetRecords(p);
    if (TDataSearch::Make(wanted).MatchesNumber(dtFloat, r.GetValueAsFloat(kAmount)))
      expected.push_back(p);
  }
  ASSERT_FALSE(expected.empty());
  form_->Search(wanted);
  std::vector<std::int64_t> found;
  while (form_->FoundRecord() >= 0) {
    found.push_back(form_->FoundRecord());
    EXPECT_EQ(form_->CurrentRecord(), form_->FoundRecord());
    EXPECT_TRUE(form_->btSearchNext->isEnabled());
    form_->SearchNext();
  }
  EXPECT_EQ(found, expected);
  EXPECT_FALSE(form_->btSearchNext->isEnabled());
  ASSERT_FALSE(MessagesAsked().empty());
  EXPECT_NE(MessagesAsked().back().find(LangStr(Msg::SearchEnded)), std::string::npos);
  form_->Search("\"zzz-nowhere\"");
  EXPECT_NE(MessagesAsked().back().find(LangStr(Msg::SearchValueNotFound)), std::string::npos);

  const TDataRecord* natural = table_->GetRecords(0);
  const int column = form_->ColumnOfField(kAmount);
  auto amounts = [&] {
    std::vector<long double> values;
    for (std::int64_t p = 0; p < table_->RecordCount(); ++p)
      values.push_back(table_->GetRecords(p)->GetValueAsFloat(kAmount));
    return values;
  };
  form_->grData->horizontalHeader()->sectionClicked(column);
  const auto up = amounts();
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_EQ(form_->SortColumn(), column);
  form_->grData->horizontalHeader()->sectionClicked(column);
  const auto down = amounts();
  EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
  form_->grData->horizontalHeader()->sectionClicked(column);
  EXPECT_EQ(form_->SortColumn(), 0);
  EXPECT_EQ(table_->GetRecords(0), natural);

  // Spotlight on the current region keeps that region's records only.
  form_->GotoRecord(0, kRegion);
  const std::string region = table_->GetRecords(0)->GetValueAsLongString(kRegion);
  std::int64_t inRegion = 0;
  for (std::int64_t p = 0; p < table_->RecordCount(); ++p)
    inRegion += table_->GetRecords(p)->GetValueAsLongString(kRegion) == region;
  const std::int64_t all = table_->RecordCount();
  form_->btSpotLight->click();
  EXPECT_EQ(table_->RecordCount(), inRegion);
  EXPECT_EQ(form_->CounterText().toStdString(),
            FormatFloat("#,##0", inRegion, TFormatSettings::French()));
  form_->btSpotLight->click();
  EXPECT_EQ(table_->RecordCount(), all);
}

// A web or mail address in a cell opens through the link policy: plain
// schemes open, another scheme asks first and never opens where nobody may
// answer; each followed link is visited.
TEST_F(DataViewerFormTest, CellAddressesGoThroughTheLinkPolicy) {
  const char* texts[] = {"https://example.org/a", "ventes@example.org", "its://manuel/aide",
                         "its://manuel/refus"};
  for (int i = 0; i < 4; ++i) table_->GetRecords(i)->SetValueAsLongString(kName, texts[i]);
  Open();
  std::vector<std::string> opened;
  form_->OpenAddress = [&](const std::string& address) {
    opened.push_back(address);
    return true;
  };
  const int column = form_->ColumnOfField(kName);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(form_->CellLinkKind(row, column), clInternet);
  EXPECT_EQ(form_->CellLinkKind(4, column), clNone);
  form_->FollowCellLink(0, column);
  form_->FollowCellLink(1, column);
  ui_->buttons.push_back(IDYES);  // yes: the user confirms the unusual scheme
  form_->FollowCellLink(2, column);
  form_->LinkPolicy.Mute = true;  // nobody may answer: refused without a question
  const std::size_t asked = ui_->asked.size();
  form_->FollowCellLink(3, column);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a", "mailto:ventes@example.org",
                                              "its://manuel/aide"}));
  EXPECT_EQ(ui_->asked.size(), asked + 1);  // the refusal reported, nothing asked
  EXPECT_TRUE(form_->VisitedLinks().contains("ventes@example.org"));
  EXPECT_EQ(form_->ActiveLink(), "its://manuel/refus");
  // A cell that is no link opens nothing.
  form_->FollowCellLink(4, column);
  EXPECT_EQ(opened.size(), 3u);
}

// Grouped on the order number, the tree stops at its limit of nodes: a
// record past the tree leaves the explorer's selection as it was.
TEST_F(DataViewerFormTest, AClickPastACutTreeLeavesTheSelection) {
  Open({kOrder});
  form_->btExplorer->click();
  ASSERT_FALSE(form_->Explorer().Complete);
  EXPECT_EQ(form_->Explorer().Nodes.size(), TExplorerTree::kMaxNodes + 1);
  QTreeWidgetItem* root = form_->tvExplorer->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  QTreeWidgetItem* node = root->child(3);
  form_->tvExplorer->setCurrentItem(node);
  form_->tvExplorer->itemClicked(node, 0);
  EXPECT_EQ(form_->CurrentRecord(), form_->Explorer().Nodes[4].Record);
  QTest::keyClick(form_->grData, Qt::Key_End);
  EXPECT_EQ(form_->CurrentRecord(), table_->RecordCount() - 1);
  EXPECT_EQ(form_->tvExplorer->currentItem(), node);
  QTest::keyClick(form_->grData, Qt::Key_Home);
  EXPECT_EQ(form_->tvExplorer->currentItem(), root->child(0));
}

// The sort column's cells share one gradient over the grid, white at the
// top to silver at the bottom, turned over when the order is reversed; a
// stopped loading's estimate blinks in red.
TEST_F(DataViewerFormTest, SortColumnGradientAndBlinkingCounter) {
  Open();
  const int column = form_->ColumnOfField(kAmount);
  auto shade = [&](int row) {
    const QImage shot = form_->grData->viewport()->grab().toImage();
    const QRect cell = form_->grData->visualRect(form_->grData->model()->index(row, column));
    return qGray(shot.pixel(cell.left() + 2, cell.center().y()));
  };
  const int last = form_->VisibleRows() - 1;
  form_->grData->setCurrentCell(last / 2, form_->ColumnOfField(kRegion));
  EXPECT_EQ(shade(0), shade(last));  // unsorted: plain cells
  form_->SortByColumn(column);
  EXPECT_GT(shade(0), shade(last) + 20);
  form_->SortByColumn(column);  // reversed
  EXPECT_LT(shade(0) + 20, shade(last));
  form_->SortByColumn(column);  // natural order
  EXPECT_EQ(shade(0), shade(last));

  form_.reset();
  ASSERT_EQ(table_->Status, lsLoaded);
  table_->Status = lsStopped;
  Open();
  EXPECT_EQ(form_->CounterColor(), "red");
  EXPECT_FALSE(form_->CounterText().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form_->CounterBlanked(); }, 3000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->CounterBlanked(); }, 3000));
  EXPECT_EQ(form_->pnCounter->text(), form_->CounterText());
  table_->Status = lsLoaded;
  form_->btSpotLight->click();  // any refresh of the counter
  form_->btSpotLight->click();
  EXPECT_FALSE(form_->tmCounterBlink.isActive());
  EXPECT_EQ(form_->CounterColor(), "lime");
}

// A partly loaded table is completed by the first End, the loading
// reporting every 100 records: the counter runs in lime, and pressing
// btStopLoading meanwhile stops it with the records loaded so far (red
// estimate); releasing the button loads them again in full.
TEST_F(DataViewerFormTest, StopLoadingStopsTheRestAndReleasingLoadsItAgain) {
  const std::int64_t all = table_->RecordCount();
  engine_->DropMemTable();
  engine_->LoadMemTable(40, {});
  ASSERT_EQ(engine_->MemTable()->Status, lsPreLoaded);
  table_ = engine_->MemTable();
  Open();
  int reports = 0;
  bool press = true;
  QString running;
  form_->LoadRest = [&](const TLoadProgress& progress) {
    engine_->LoadMemTable(0, [&](std::int64_t row, bool& stop) {
      // The user presses the button while the loading lets the events run,
      // once 100 records are in.
      if (++reports == 2 && press)
        QTimer::singleShot(0, form_.get(), [&] {
          running = form_->CounterColor();
          form_->btStopLoading->click();
        });
      progress(row, stop);
    });
  };
  EXPECT_EQ(form_->CounterColor(), "yellow");
  QTest::keyClick(form_->grData, Qt::Key_End);
  EXPECT_EQ(running, "lime");
  EXPECT_EQ(table_->Status, lsStopped);
  EXPECT_EQ(table_->RecordCount(), 100);
  EXPECT_EQ(form_->CurrentRecord(), 99);  // End went to the last record loaded
  EXPECT_TRUE(form_->btStopLoading->isChecked());
  EXPECT_EQ(form_->CounterColor(), "red");
  EXPECT_TRUE(form_->tmCounterBlink.isActive());
  // Scrolling keeps what was loaded; releasing the button loads it all.
  QTest::keyClick(form_->grData, Qt::Key_Home);
  EXPECT_EQ(table_->Status, lsStopped);
  reports = 0;
  press = false;
  form_->btStopLoading->click();
  EXPECT_FALSE(form_->btStopLoading->isChecked());
  EXPECT_EQ(table_->Status, lsLoaded);
  EXPECT_EQ(table_->RecordCount(), all);
  EXPECT_EQ(reports, int((all + 99) / 100));
  EXPECT_EQ(form_->CounterColor(), "lime");
  EXPECT_EQ(form_->CounterText().toStdString(),
            FormatFloat("#,##0", static_cast<long double>(all), TFormatSettings::French()));
}

// The window closed while the rest of the table loads (the close comes in
// through the events the loading lets run): the loading stops as
// btStopLoading stops it, the window stays until the loading has returned,
// and then it closes.
TEST_F(DataViewerFormTest, ACloseWhileLoadingStopsTheLoadingAndClosesAfterIt) {
  engine_->DropMemTable();
  engine_->LoadMemTable(40, {});
  ASSERT_EQ(engine_->MemTable()->Status, lsPreLoaded);
  table_ = engine_->MemTable();
  Open();
  int reports = 0;
  bool loading = false, shownAfterClose = false;
  form_->LoadRest = [&](const TLoadProgress& progress) {
    engine_->LoadMemTable(0, [&](std::int64_t row, bool& stop) {
      if (++reports == 2)
        QTimer::singleShot(0, form_.get(), [&] {
          loading = table_->Status == lsLoading;
          form_->close();
          shownAfterClose = form_->isVisible();
        });
      progress(row, stop);
    });
  };
  QTest::keyClick(form_->grData, Qt::Key_End);
  EXPECT_TRUE(loading);
  EXPECT_TRUE(shownAfterClose);
  EXPECT_EQ(table_->Status, lsStopped);
  EXPECT_EQ(table_->RecordCount(), 100);
  EXPECT_EQ(reports, 2);
  // The close asked is carried out from the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form_->isVisible(); }));
  // Closed without a loading, it closes at once.
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  EXPECT_TRUE(form_->close());
  EXPECT_FALSE(form_->isVisible());
}

// The headers show the columns' captions, not the report's field names,
// also for a table copied straight from the primary rows.
TEST_F(DataViewerFormTest, HeadersShowTheColumnsCaptions) {
  Open();
  int described = 0;
  for (int f = 0; f < table_->FieldDefs.Count(); ++f) {
    const TEngineMetaField* meta = DataFieldMeta(*table_, f);
    ASSERT_NE(meta, nullptr) << f;
    const std::string header =
        form_->grData->horizontalHeaderItem(form_->ColumnOfField(f))->text().toStdString();
    EXPECT_EQ(header, meta->Description().empty() ? table_->FieldDefs.GetFieldName(f)
                                                  : meta->Description());
    described += header != table_->FieldDefs.GetFieldName(f);
  }
  EXPECT_GT(described, 0);
}

// A memo panel widens by its right edge in proportion to the mouse, in the
// highlight colour while dragged; a picture grows by its corner keeping its
// proportions, and the mouse near the left or top edge changes nothing.
TEST_F(DataViewerFormTest, RecordPanelsResizeByTheirEdges) {
  QWidget host;
  host.resize(700, 500);
  auto* memo = new TRecordPanel(new QTextEdit, false, &host);
  memo->setFixedSize(300, 180);
  auto* picture = new TRecordPanel(new QLabel, true, &host);
  picture->setFixedSize(150, 150);
  picture->move(320, 0);
  int resized = 0;
  memo->Resized = picture->Resized = [&] { ++resized; };
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  auto drag = [](QWidget* w, QPoint from, std::vector<QPoint> to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (QPoint at : to) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton,
                       Qt::LeftButton, {});
      QApplication::sendEvent(w, &move);
    }
  };
  // The cursors say which edge a press takes.
  QMouseEvent hover(QEvent::MouseMove, QPointF(297, 90), memo->mapToGlobal(QPointF(297, 90)),
                    Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(memo, &hover);
  EXPECT_EQ(memo->cursor().shape(), Qt::SizeHorCursor);
  drag(memo, {297, 90}, {{396, 90}});
  EXPECT_TRUE(memo->Resizing());
  EXPECT_EQ(memo->palette().color(QPalette::Window), memo->palette().color(QPalette::Highlight));
  EXPECT_EQ(memo->size(), QSize(400, 180));  // 300 x 396 / 297
  QTest::mouseRelease(memo, Qt::LeftButton, {}, {396, 90});
  EXPECT_FALSE(memo->Resizing());
  EXPECT_EQ(memo->palette().color(QPalette::Window), memo->palette().color(QPalette::Mid));
  EXPECT_EQ(resized, 1);
  // A press inside the content resizes nothing.
  QTest::mousePress(memo, Qt::LeftButton, {}, {150, 90});
  EXPECT_FALSE(memo->Resizing());

  // The picture's right edge is its corner: the larger ratio for both sides.
  drag(picture, {147, 75}, {{10, 80}});
  EXPECT_EQ(picture->size(), QSize(150, 150));  // near the left edge: unchanged
  QTest::mouseRelease(picture, Qt::LeftButton, {}, {10, 80});
  drag(picture, {147, 75}, {{196, 80}});
  EXPECT_EQ(picture->size(), QSize(200, 200));
  QTest::mouseRelease(picture, Qt::LeftButton, {}, {196, 80});
  EXPECT_EQ(resized, 3);
}

// Under Xvfb: the view grouped by region with the explorer and the record pane.
TEST_F(DataViewerFormTest, PanesUnderXvfb) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb (data_view_screenshot)";
  Open({kRegion});
  form_->resize(1100, 560);
  form_->btExplorer->click();
  form_->btRecord->click();
  form_->GotoRecord(12, kAmount);
  QTest::qWait(200);
  const fs::path shots = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(shots);
  ASSERT_TRUE(form_->grab().save(QString::fromStdString((shots / "data_view_panes.png").string())));
}

}  // namespace
}  // namespace qy
