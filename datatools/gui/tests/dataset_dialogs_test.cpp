// The rows and columns dialogs offscreen: 1,000 rows shown with no status
// text, 1,001 rows shown as 1,000 with text 2101; a lone "&Fermer" button
// without Cancel; the column list of the first table when none is given,
// and of a view with the views' label; the pictures of the data-source
// page's dialogs under Xvfb.
#include "datatools/gui/dataset_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "datatools/gui/primary_sort_form.h"
#include "datatools/gui/save_view_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/real_dataset.h"
#include "lib/gui/dialogs.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

// The rows under test come from a text file that MakeRows writes. A dataset reads them by the
// names "TextFile", "Shop" and "Rows", so a test calls MakeRows before it sets the query.
class DatasetDialogs : public testing::WizardFixture {
 protected:
  // The text database "Shop" with a table "Rows" of `count` rows.
  void MakeRows(int count) {
    // Id counts from 1 and so equals a row's position: three rows give "1;r1", "2;r2" and "3;r3".
    // The checks on the last row shown rely on it.
    std::string csv = "Id:Integer;Label\r\n";
    for (int i = 1; i <= count; ++i) csv += std::to_string(i) + ";r" + std::to_string(i) + "\r\n";
    MakeShop({{"Rows", csv}});
  }
};

TEST_F(DatasetDialogs, AThousandRowsAtMost) {
  const struct {
    int rows;
    bool withCancel;
    int shown;
    bool status;
  } cases[] = {{1000, false, 1000, false}, {1001, true, 1000, true}, {3, false, 3, false}};
  for (const auto& c : cases) {
    MakeRows(c.rows);
    TRealDataset dataset;
    dataset.SetConnectorName("TextFile");
    dataset.SetDatabaseName("Shop");
    dataset.SetSQL({"SELECT * FROM Rows"});
    TDlgDisplayDatasetForm form(dataset, c.withCancel);
    // Prepare fills the grid and sets the buttons without a window on screen, so the checks can
    // follow at once.
    form.Prepare();
    EXPECT_EQ(form.Grid->rowCount(), c.shown) << c.rows;
    // The row at index shown - 1 has Id shown. With 1,001 rows the row at index 999 must read
    // 1000, which proves that the first rows are kept, in their order.
    EXPECT_EQ(form.Grid->item(c.shown - 1, 0)->text().toInt(), c.shown);
    EXPECT_EQ(form.laStatus->text(), c.status ? Q(LangStr(Msg::OnlyFirstThousandRows)) : "");
    // The form is never shown, so isVisible would be false for both cases. isVisibleTo tells
    // whether the button would appear along with the form.
    EXPECT_EQ(form.btCancel->isVisibleTo(&form), c.withCancel);
    EXPECT_EQ(form.btOk->text(), Q(LangStr(c.withCancel ? Msg::OkButton : Msg::CloseButton)));
  }
}

// The benchmark of the rows dialog: 1,000 rows of 40 columns read and shown
// (`./suite.sh bench` runs it with LUMI_DATASET_BENCH=1).
TEST_F(DatasetDialogs, AThousandRowsOfFortyColumns) {
  if (!std::getenv("LUMI_DATASET_BENCH")) GTEST_SKIP() << "LUMI_DATASET_BENCH=1 runs it";
  std::string csv = "C0:Integer";
  // C0 and then C1 to C39 make the 40 columns.
  for (int c = 1; c < 40; ++c) csv += ";C" + std::to_string(c);
  csv += "\r\n";
  for (int r = 1; r <= 1000; ++r) {
    csv += std::to_string(r);
    // A cell names its own row and column, so the single cell read at the end, "value 1000.39",
    // shows that neither rows nor columns have shifted.
    for (int c = 1; c < 40; ++c) csv += ";value " + std::to_string(r) + "." + std::to_string(c);
    csv += "\r\n";
  }
  MakeShop({{"Wide", csv}});
  TRealDataset dataset;
  dataset.SetConnectorName("TextFile");
  dataset.SetDatabaseName("Shop");
  dataset.SetSQL({"SELECT * FROM Wide"});
  TDlgDisplayDatasetForm form(dataset, false);
  // The clock starts after the file is written and the form built. It measures the time from show
  // to the first turn of the event loop.
  QElapsedTimer timer;
  timer.start();
  form.show();
  QTest::qWait(1);
  std::printf("1000 rows of 40 columns read and shown in %lld ms\n",
              static_cast<long long>(timer.elapsed()));
  // These two must stop the test on failure, since item(999, 39) is null in a smaller grid.
  ASSERT_EQ(form.Grid->rowCount(), 1000);
  ASSERT_EQ(form.Grid->columnCount(), 40);
  EXPECT_EQ(form.Grid->item(999, 39)->text(), "value 1000.39");
}

TEST_F(DatasetDialogs, ColumnsOfTheFirstTableOrOfAView) {
  TMetaDatabase* demo = repository_->FindDatabase("Demo");
  ASSERT_NE(demo, nullptr);
  TDlgShowDatasetFieldsForm tables(*demo, nullptr, 0);
  tables.Prepare();
  EXPECT_EQ(tables.cbDataset->currentText(), "customers");
  ASSERT_EQ(tables.grFields->rowCount(), 6);
  EXPECT_EQ(tables.grFields->item(0, 0)->text(), "Id");
  // The names of the data types are consecutive messages; the Id column's type is the second of
  // them.
  EXPECT_EQ(tables.grFields->item(0, 2)->text().toStdString(), LangStr(Msg::FirstDataTypeName + 1));
  auto* view = new TMetaView("Ventes", demo->Views);
  view->SetSql({"SELECT Id, Montant FROM orders"});
  // With 1 as last argument the dialog lists views and changes its label; the tables above used 0.
  TDlgShowDatasetFieldsForm views(*demo, view, 1);
  views.Prepare();
  EXPECT_EQ(views.laDataset->text().toStdString(), LangStr(Msg::FieldListViewLabel));
  EXPECT_EQ(views.cbDataset->currentText(), "Ventes");
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// Adds nothing to its base: a suite name of its own lets a test filter pick the pictures.
class SourceDialogsScreenshot : public DatasetDialogs {};

// The field list, the rows, the primary sort and the save-view dialogs.
TEST_F(SourceDialogsScreenshot, EachDialog) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  // Pictures are cut out of the whole screen. The frame is taken off before show, because changing
  // the flags hides a window, and geometry() then covers all of the dialog. A failed ASSERT leaves
  // this lambda alone, so the next picture is still tried.
  const auto shot = [&](QDialog& dialog, const char* name) {
    dialog.setWindowFlags(Qt::FramelessWindowHint);
    dialog.move(0, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    ASSERT_TRUE(dialog.screen()
                    ->grabWindow(0)
                    .toImage()
                    .copy(dialog.geometry())
                    .save(QString::fromStdString((out / name).string())));
    dialog.hide();
  };
  TMetaDatabase* demo = repository_->FindDatabase("Demo");
  TDlgShowDatasetFieldsForm fields(*demo, &demo->TableByName("orders"), 0);
  shot(fields, "field_list.png");
  // One row above the limit, so that the picture includes the status text.
  MakeRows(1001);
  TRealDataset rows;
  rows.SetConnectorName("TextFile");
  rows.SetDatabaseName("Shop");
  rows.SetSQL({"SELECT * FROM Rows"});
  TDlgDisplayDatasetForm display(rows, true);
  shot(display, "display_dataset.png");
  LoadSales();
  // The primary sort dialog works on the engine's query, so the SQL is set and turned into the
  // engine's view before the dialog is built.
  Engine().SqlLines = {"SELECT Id, Montant FROM orders ORDER BY Montant DESC"};
  Engine().ChangeSqlQuery(*Engine().UpdateTempMetaViewFromDesignSql(true));
  TDlgPrimarySortForm sort(Engine());
  shot(sort, "primary_sort.png");
  TDlgSaveViewForm save(*report_);
  save.Prepare();
  save.eViewName->setText("Ventes du mois");
  shot(save, "save_view.png");
}

}  // namespace
}  // namespace qy
