// The model gallery on real widgets over a suite folder of three models:
// three thumbnails drawn, the current model's row chosen (the first for an
// unknown name), a double click choosing and closing, Cancel giving nothing,
// a second showing replacing the first's rows. Under Xvfb it is kept as a
// screenshot.
#include "viewer/gui/model_gallery_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>
#include <filesystem>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/environment.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/fonts/font_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class ModelGalleryForm : public testing::DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    fs::create_directories(suite_ / "Models");
    for (const char* name : {"Sobre", "Classic", "Aurore"})
      fs::copy_file(fs::path(LUMI_SUITE_DIR) / "Models" / "Classic.qnd",
                    suite_ / "Models" / (std::string(name) + ".qnd"));
  }
  // Pixels of the thumbnail that are not white: the page drew something.
  static int Inked(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return inked;
  }
  // Runs the modal gallery, `act` done on it once shown.
  std::optional<std::string> Show(const std::string& name,
                                  const std::function<void(TDlgModelGalleryForm&)>& act) {
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TDlgModelGalleryForm*>(w); form && form->isVisible())
          act(*form);
    });
    return ShowModelGallery(name, 255, true);
  }
};

TEST_F(ModelGalleryForm, ShowsEveryModelAndChoosesOne) {
  TDlgModelGalleryForm form;
  form.ModelName = "Classic";
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(form.Rows().size(), 3u);
  EXPECT_EQ(form.grGallery->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(form.Rows()[std::size_t(row)].Drawn);
    EXPECT_GT(Inked(form.Thumbnail(row)), 200);
  }
  EXPECT_EQ(form.grGallery->currentRow(), 1);  // Aurore, Classic, Sobre
  EXPECT_EQ(form.laModelName->text(), "Classic");
  // Five rows show at once; the large preview keeps the page's shape.
  EXPECT_NEAR(form.grGallery->rowHeight(0) * 5, form.grGallery->viewport()->height(), 6);
  EXPECT_NEAR(double(form.imCurrent->width()) / form.imCurrent->height(), 210.0 / 297.0, 0.01);
  form.grGallery->setCurrentCell(2, 0);
  EXPECT_EQ(form.ModelName, "Sobre");
  EXPECT_EQ(form.laModelName->text(), "Sobre");
  form.hide();

  // Showing again draws the sample again and replaces the rows.
  form.ModelName = "Unknown";
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.Rows().size(), 3u);
  EXPECT_EQ(form.grGallery->currentRow(), 0);
  EXPECT_EQ(form.ModelName, "Aurore");
}

TEST_F(ModelGalleryForm, DoubleClickChoosesAndCancelKeepsNothing) {
  const auto chosen = Show("Classic", [](TDlgModelGalleryForm& form) {
    QTableWidget* grid = form.grGallery;
    const QRect cell = grid->visualRect(grid->model()->index(2, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  });
  EXPECT_EQ(chosen, "Sobre");
  const auto cancelled = Show("Classic", [](TDlgModelGalleryForm& form) {
    form.grGallery->setCurrentCell(0, 0);
    form.btCancel->click();
  });
  EXPECT_EQ(cancelled, std::nullopt);
}

// F1 shows the gallery's help page; the title bar's help button starts the
// environment's what-is-this mode.
TEST_F(ModelGalleryForm, HelpContextAndWhatIsThis) {
  TDlgModelGalleryForm form;
  std::vector<int> shown;
  form.ShowHelp = [&](int context) { shown.push_back(context); };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::keyClick(&form, Qt::Key_F1);
  EXPECT_EQ(shown, std::vector<int>{14200});
  EXPECT_TRUE(form.windowFlags() & Qt::WindowContextHelpButtonHint);
  Environment().WhatIsThisMode = false;
  QWhatsThis::enterWhatsThisMode();
  QWhatsThis::leaveWhatsThisMode();
  EXPECT_TRUE(Environment().WhatIsThisMode);
  Environment().WhatIsThisMode = false;
}

TEST_F(ModelGalleryForm, Screenshot) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (model_gallery_screenshot test)";
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  CurrentRun().Language = LanguageTexts(Process().Language);
  {
    TDlgModelGalleryForm form;
    form.ModelName = "Classic";
    form.move(20, 20);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(300);
    const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(out);
    const QImage shot = form.screen()->grabWindow(0).toImage().copy(
        0, 0, form.frameGeometry().right() + 40, form.frameGeometry().bottom() + 40);
    ASSERT_TRUE(shot.save(QString::fromStdString((out / "model_gallery.png").string())));
  }
  CurrentRun().Language = {};
  UnbindLanguageLibrary();
}

}  // namespace
}  // namespace qy
