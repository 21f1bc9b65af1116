// The data view's picture fields on real widgets: the record pane reads the
// current record's picture back through the memory table (from the row the
// record was copied from) and keeps its proportions; Copy puts the picture
// on the clipboard; a record without picture, or whose picture the report
// no longer holds, shows none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/data_viewer_form.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/data_pipe.h"
#include "dataengine/engine/gdataset.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/memory/memory_table.h"
#include "dataengine/tests/engine_test_kit.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/picture/picture.h"
#include "platform/scripted_ui_service.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// The program's rows, pulled: a code and a picture handle (0: none).
class ItemRows : public TPipeEvents {
 public:
  std::vector<std::pair<std::string, std::int32_t>> rows;
  bool Assigned() const override { return true; }
  void PipeAction(TPipeAction action, bool& success) override {
    if (action == ppMoveFirst) success = !rows.empty() && (row_ = 0, true);
    else if (action == ppMoveNext) success = ++row_ < rows.size();
  }
  void PipeRetrieve(int field, TValue& value) override {
    const auto& [code, handle] = rows.at(row_);
    value = field == 0 ? TValue::Text(code)
            : handle   ? TValue::Integer(handle)
                       : TValue::Null(dtImage);
  }

 private:
  std::size_t row_ = 0;
};

class ItemsHost : public testing::KitHost {
 public:
  TPipeEvents* PipeEvents() override { return &items; }
  ItemRows items;
};

class DataViewPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    host_.database.Table("Items").Add("Code", dtString).Add("Photo", dtImage);
    engine_ = std::make_unique<TDataEngine>(host_);
    engine_->Database = &host_.database;
    engine_->SetDataSourceType(dsTables);
    TGDataset* items = engine_->AddGDataset(host_.database.FindDataset("Items"), nullptr);
    items->Select();
    items->FindGField("Code")->Select();
    items->FindGField("Photo")->Select();
    // A wide picture (red left half) and a tall one; "B" has none; "D" a
    // handle the report does not hold.
    Picture wide(40, 20, Picture::PixelFormat::pf24bit, 0x0000FF);
    wide.FillRect(0, 0, 20, 20, 0xFF0000);
    const std::int32_t first = report_.HoldPipePicture(std::make_shared<Picture>(wide));
    const std::int32_t second =
        report_.HoldPipePicture(std::make_shared<Picture>(10, 30, Picture::PixelFormat::pf24bit));
    host_.items.rows = {{"C", second}, {"A", first}, {"B", 0}, {"D", 99}};
    engine_->PipeInit(true);
    engine_->PipeDefine("Code", dtString);
    engine_->PipeDefine("Photo", dtImage);
    engine_->PipeOpen();
    TRealDataset& rows = *engine_->Pipe().Dataset();
    rows.Open();
    table_ = std::make_unique<TMemoryTable>(*engine_, rows);
    for (TGField* g : engine_->PrimaryGFields) table_->AddTableField(g->Name, g->DataType(), g, -1);
    table_->Open();
    table_->LoadData(0);
    ASSERT_EQ(table_->RecordCount(), 4);
    form_ = std::make_unique<TDataViewerForm>(*table_, "Articles", std::vector<int>{});
    form_->ViewedReport = &report_;
    form_->resize(900, 480);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->FormShow();
  }
  void TearDown() override {
    form_.reset();
    table_.reset();
    engine_.reset();
  }
  // A click on the picture cell of the record whose code is `code`; the
  // record pane then shows that record.
  void ClickPicture(const char* code) {
    QTableWidget* grid = form_->grData;
    for (int row = 0; row < grid->rowCount(); ++row) {
      if (!grid->item(row, 1) || grid->item(row, 1)->text() != code) continue;
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                        grid->visualItemRect(grid->item(row, 2)).center());
      EXPECT_EQ(qobject_cast<QLineEdit*>(form_->RecordControls.at(0))->text(), code);
      return;
    }
    ADD_FAILURE() << "no record " << code;
  }
  QLabel* Pane() const { return qobject_cast<QLabel*>(form_->RecordControls.at(1)); }

  TQuillory report_{nullptr};
  ItemsHost host_;
  std::unique_ptr<TDataEngine> engine_;
  std::unique_ptr<TMemoryTable> table_;
  std::unique_ptr<TDataViewerForm> form_;
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(DataViewPictureTest, TheRecordPaneAndCopyReadEachRecordsPicture) {
  ASSERT_EQ(form_->grData->item(0, 2)->text().toStdString(),
            "[" + LangStr(Msg::DataViewPicture) + "]");
  form_->btRecord->click();
  // C: the tall picture, the panel as wide as the proportions give at its
  // height.
  ClickPicture("C");
  QLabel* pane = Pane();
  ASSERT_NE(pane, nullptr);
  ASSERT_FALSE(pane->pixmap().isNull());
  EXPECT_EQ(pane->pixmap().size(), QSize(10, 30));
  QWidget* panel = pane->parentWidget();
  EXPECT_EQ(panel->width(), int(std::lround(panel->height() * 10.0 / 30.0)));

  // A: the wide one, its left half red; copied as a picture.
  ClickPicture("A");
  ASSERT_FALSE(pane->pixmap().isNull());
  EXPECT_EQ(pane->pixmap().size(), QSize(40, 20));
  EXPECT_EQ(panel->width(), panel->height() * 2);
  form_->CopyCell();
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), QSize(40, 20));
  EXPECT_EQ(copied.pixel(5, 10), qRgb(255, 0, 0));
  EXPECT_EQ(copied.pixel(35, 10), qRgb(0, 0, 255));

  // B has no picture; D's the report does not hold: none, and no box.
  ClickPicture("B");
  EXPECT_TRUE(pane->pixmap().isNull());
  ClickPicture("D");
  EXPECT_TRUE(pane->pixmap().isNull());
  // Back to C after them: its own picture again.
  ClickPicture("C");
  ASSERT_FALSE(pane->pixmap().isNull());
  EXPECT_EQ(pane->pixmap().size(), QSize(10, 30));
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
}

// Under Xvfb (data_view_screenshot): the record pane with the wide picture.
TEST_F(DataViewPictureTest, PicturePaneUnderXvfb) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb (data_view_screenshot)";
  form_->btRecord->click();
  ClickPicture("A");
  QTest::qWait(200);
  const std::filesystem::path shots = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  ASSERT_TRUE(
      form_->grab().save(QString::fromStdString((shots / "data_view_picture.png").string())));
}

}  // namespace
}  // namespace qy
