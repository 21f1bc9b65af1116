// The control's property pages on real widgets, offscreen: what a page
// fills in and what it writes at once or on Apply; under Xvfb, a screenshot
// of each page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "api/activex/page_rules.h"
#include "api/activex/property_pages.h"
#include "api/activex/quilry.h"
#include "platform/app_info.h"

namespace qy::ocx {
namespace {

namespace fs = std::filesystem;

const char kReport[] = LUMI_TEST_SOURCE_DIR "/../../flat/tests/Blocks.qnd";

// The channel list has no item for value 1, so from there on an item's index is one less than its
// value: index 1 is channel 2 and index 7 is channel 8. Parities have no such gap.
TEST(PageRules, ItemsNameTheValuesAndAChannelWithoutItemStays) {
  const auto channels = EnumerationItems("enumOutputChannel");
  ASSERT_EQ(channels.size(), 15u);
  EXPECT_EQ(channels[0], "0 - CH_PREVIEW");
  EXPECT_EQ(channels[1], "2 - CH_PRINTER");
  EXPECT_EQ(EnumerationItems("enumPageParity").back(), "2 - PA_EVEN");
  EXPECT_FALSE(ItemOfValue("enumOutputChannel", 1));
  EXPECT_EQ(ItemOfValue("enumOutputChannel", 8), 7);
  EXPECT_EQ(AppliedChannel(7, 2), 8);
  // Without a chosen item, or with an index past the list, the second argument, the control's
  // present channel, is kept.
  EXPECT_EQ(AppliedChannel(std::nullopt, 5), 5);
  EXPECT_EQ(AppliedChannel(99, 5), 5);
}

struct ControlPropertyPages : ::testing::Test {
  // Runs before each test body, so the program's file name is set before a control is built.
  void SetUp() override { SetProgramFileName(std::string(LUMI_SUITE_DIR) + "/bin/pages_test"); }
};

TEST_F(ControlPropertyPages, GeneralFillsTheReportLanguageFromTheDesign) {
  TQuilry control;
  control.put_ReportName(kReport);
  // The language must be empty before the dialog opens; otherwise the "FR" found afterwards would
  // not show that the page filled it in.
  ASSERT_EQ(control.ReportLanguage(), "");
  // Building the dialog is enough to write the design's language into the control: neither showing
  // it nor Apply is needed.
  TPropertyPagesDialog dialog(control);
  // The cast is unchecked, so these tests depend on the order of the pages: 0 general, 1 data, 2
  // output.
  auto& general = *static_cast<TPropGeneralForm*>(dialog.Page(0));
  EXPECT_EQ(dialog.Tabs()->tabText(0), "General");
  EXPECT_EQ(dialog.Tabs()->tabText(3), "SubReports");
  EXPECT_EQ(control.ReportLanguage(), "FR");
  EXPECT_EQ(general.cbReportLanguage->currentText(), "FR");
  EXPECT_EQ(general.eReportName->text(), kReport);
}

TEST_F(ControlPropertyPages, NoConnectorWritesEmptyNamesAtOnce) {
  TQuilry control;
  const QString connectors = control.ConnectorNames();
  ASSERT_GT(control.ItemCount(connectors), 0) << control.Error().text;
  // Takes the first connector this system offers, so the test does not depend on a particular one
  // being there.
  const QString connector = control.Items(connectors, 0);
  control.put_ConnectorName(connector);
  control.put_DatabaseName("Ventes");
  control.put_Sql("SELECT *\r\nFROM T");
  TPropertyPagesDialog dialog(control);
  auto& data = *static_cast<TPropDataForm*>(dialog.Page(1));
  EXPECT_EQ(data.cbConnectorName->currentText(), connector);
  EXPECT_EQ(control.ConnectorName(), connector);
  // QPlainTextEdit hands its lines back with LF alone, while the control keeps CR LF, so the two
  // texts differ by design.
  EXPECT_EQ(data.meSql->toPlainText(), "SELECT *\nFROM T");
  // Clearing the choice writes at once, without Apply, and empties the database name along with
  // the connector.
  data.cbConnectorName->setCurrentIndex(-1);
  EXPECT_EQ(control.ConnectorName(), "");
  EXPECT_EQ(control.DatabaseName(), "");
  EXPECT_TRUE(data.Modified());
  // Without a database chosen, Apply writes the SQL and leaves the database.
  control.put_DatabaseName("Stock");
  data.meSql->setPlainText("SELECT 1");
  data.Apply();
  EXPECT_EQ(control.DatabaseName(), "Stock");
  EXPECT_EQ(control.Sql(), "SELECT 1");
}

TEST_F(ControlPropertyPages, OutputWritesItsChoicesAndKeepsAChannelWithoutItem) {
  TQuilry control;
  control.put_Channel(TQuilry::CH_PDF);
  TPropertyPagesDialog dialog(control);
  auto& output = *static_cast<TPropOutputForm*>(dialog.Page(2));
  EXPECT_EQ(output.cbChannel->currentText(), "8 - CH_PDF");
  EXPECT_EQ(output.switches.size(), 10u);
  EXPECT_TRUE(output.switches[0]->isChecked());  // WantBackground
  // The value serves as the index here because the parities run from 0 without a gap. That would
  // not hold for the channels.
  output.cbPageParity->setCurrentIndex(TQuilry::PA_EVEN);
  output.switches[0]->setChecked(false);
  // With no item chosen, Apply has to keep the channel the control already has, CH_PDF.
  output.cbChannel->setCurrentIndex(-1);
  output.Apply();
  EXPECT_EQ(control.PageParity(), 2);
  EXPECT_FALSE(control.WantBackground());
  EXPECT_EQ(control.Channel(), TQuilry::CH_PDF);
  output.cbChannel->setCurrentIndex(0);
  output.Apply();
  EXPECT_EQ(control.Channel(), TQuilry::CH_PREVIEW);
}

// Every page has the one size of a property page, and its controls fit in
// it: none is squeezed below its least size or drawn past the page's edge.
TEST_F(ControlPropertyPages, EveryPageHoldsItsControlsInThePagesSize) {
  TQuilry control;
  TPropertyPagesDialog dialog(control);
  dialog.show();
  // Positions and sizes are only settled once the window is really shown, so the measuring waits
  // for that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (int i = 0; i < dialog.Tabs()->count(); ++i) {
    // A tab widget lays out the page in front, so each page is brought forward before it is
    // measured.
    dialog.Tabs()->setCurrentIndex(i);
    TPropertyPage* page = dialog.Page(i);
    SCOPED_TRACE(page->windowTitle().toStdString());
    EXPECT_EQ(page->size(), QSize(370, 313));
    ASSERT_NE(page->layout(), nullptr);
    // Carries out any layout work still pending, so that the sizes read below are final.
    page->layout()->activate();
    const QSize least = page->layout()->totalMinimumSize();
    EXPECT_LE(least.width(), 370);
    EXPECT_LE(least.height(), 313);
    for (QWidget* child : page->findChildren<QWidget*>()) {
      // Hidden widgets take no place on the page, so their position says nothing. isVisibleTo asks
      // about the page alone, whatever the state of the window around it.
      if (!child->isVisibleTo(page) || child->parentWidget() == nullptr) continue;
      // The search also returns nested widgets, whose positions are relative to their own parents;
      // mapTo turns them into page coordinates first.
      const QRect onPage(child->mapTo(page, QPoint(0, 0)), child->size());
      EXPECT_TRUE(page->rect().contains(onPage)) << child->objectName().toStdString();
    }
  }
}

TEST_F(ControlPropertyPages, ScreenshotOfEachPage) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  // Only the run that sets the variable takes pictures; an ordinary offscreen run reports the test
  // as skipped.
  if (!run) GTEST_SKIP() << "runs under Xvfb (activex_pages_screenshot test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  TQuilry control;
  control.put_ReportName(kReport);
  TPropertyPagesDialog dialog(control);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (int i = 0; i < dialog.Tabs()->count(); ++i) {
    dialog.Tabs()->setCurrentIndex(i);
    // Lets the event loop paint the newly chosen tab before it is grabbed.
    QTest::qWait(50);
    const QString file =
        QString::fromStdString((out / ("page_" + std::to_string(i) + ".png")).string());
    EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
  }
}

}  // namespace
}  // namespace qy::ocx
