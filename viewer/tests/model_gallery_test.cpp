// The model gallery's sample drawn once per model of a suite folder: every
// model gives page 1 with the sample's customers in its own look; a model
// that cannot be read leaves its row empty without stopping the others.
#include "viewer/model_gallery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "platform/fonts/font_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::DictionaryTest;

class ModelGalleryTest : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    fs::create_directories(suite_ / "Models");
    const fs::path shipped = fs::path(LUMI_SUITE_DIR) / "Models" / "Classic.qnd";
    for (const char* name : {"Sobre", "Classic"})
      fs::copy_file(shipped, suite_ / "Models" / (std::string(name) + ".qnd"));
  }
  static bool Shows(const page::PageDisplayList& page, const std::string& text) {
    for (const auto& record : page.Records)
      if (const auto* t = std::get_if<page::TextRecord>(&record); t && t->Text == text) return true;
    return false;
  }
};

TEST_F(ModelGalleryTest, EveryModelGivesItsFirstPage) {
  // A model the run refuses (an unknown unit): its row stays empty.
  std::ofstream(suite_ / "Models" / "Broken.qnd")
      << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Furlong\r\n";
  const std::vector<std::string> models = GalleryModelNames(*env_, false);
  ASSERT_EQ(models, (std::vector<std::string>{"Broken", "Classic", "Sobre"}));
  const std::vector<TGalleryRow> rows = DrawGalleryRows(models, repository_.get());
  ASSERT_EQ(rows.size(), 3u);
  for (const TGalleryRow& row : rows) {
    SCOPED_TRACE(row.Model);
    ASSERT_EQ(row.Drawn, row.Model != "Broken");
    if (!row.Drawn) continue;
    EXPECT_GT(row.Page.Width, 0);
    EXPECT_TRUE(Shows(row.Page, "Atelier Morvan"));
    EXPECT_TRUE(Shows(row.Page, "Belgique"));
    EXPECT_TRUE(Shows(row.Page, "a.morvan@exemple.fr"));
  }
  EXPECT_EQ(GalleryRowOf(rows, "sobre"), 2);
  EXPECT_EQ(GalleryRowOf(rows, "Absent"), 0);
}

TEST(ModelGalleryGeometry, FiveRowsShowAtOnce) {
  const TGalleryGeometry g = GalleryGeometry(500, 1, 210.0 / 297.0);
  EXPECT_EQ(g.RowHeight, 99);
  EXPECT_EQ(g.ThumbnailHeight, 75);
  EXPECT_EQ(g.ColumnWidth, 73);  // 75 x 0.707, rounded, plus 20
}

}  // namespace
}  // namespace qy
