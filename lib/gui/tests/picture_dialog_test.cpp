// The picture open dialog's preview panel, driven without running it.
#include "lib/gui/picture_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <filesystem>
#include <stdexcept>

namespace qy {
namespace {

TEST(PicturePreviewTest, PicturesFitTheBoxWithoutGrowing) {
  struct Case {
    int w, h;
    TPreviewRect r;
  } cases[] = {
      {40, 20, {56, 60, 40, 20}},    // fits: unscaled, centred in 153 x 141
      {306, 100, {0, 0, 153, 50}},   // wider than high: the box's width
      {100, 282, {0, 0, 50, 141}},   // higher than wide: the box's height
      {200, 200, {0, 0, 141, 141}},  // square: the height
      {0, 0, {0, 0, 0, 0}},          // no picture
  };
  for (const Case& c : cases)
    EXPECT_EQ(PicturePreviewRect(153, 141, c.w, c.h), c.r) << c.w << "x" << c.h;
}

TEST(PicturePreviewTest, TheSelectedFileIsPreviewedWithItsSize) {
  const std::string png = std::string(LUMI_TEST_BINARY_DIR) + "/preview_40x20.png";
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  TQyOpenPictureDialog dialog;
  dialog.DoSelectionChange(QString::fromStdString(png));
  EXPECT_EQ(dialog.PictureLabel()->text(), "Image : (40x20)");
  EXPECT_TRUE(dialog.PreviewButton()->isEnabled());
  dialog.resize(800, 450);
  dialog.grab().save(
      QString::fromStdString(std::string(LUMI_TEST_BINARY_DIR) + "/picture_dialog.png"));

  dialog.DoSelectionChange(QString::fromStdString(png + ".absent"));
  EXPECT_EQ(dialog.PictureLabel()->text(), "Image :");
  EXPECT_FALSE(dialog.PreviewButton()->isEnabled());
  EXPECT_TRUE(dialog.Picture().isNull());

  // The owner's loader replaces the dialog's; what it throws shows no picture.
  int loads = 0;
  dialog.OnLoadPicture = [&](QObject*) {
    ++loads;
    if (loads == 2) throw std::runtime_error("unreadable");
    dialog.SetPicture(QImage(8, 6, QImage::Format_RGB32));
  };
  dialog.DoSelectionChange(QString::fromStdString(png));
  EXPECT_EQ(dialog.PictureLabel()->text(), "Image : (8x6)");
  dialog.DoSelectionChange(QString::fromStdString(png));
  EXPECT_EQ(dialog.PictureLabel()->text(), "Image :");
  EXPECT_FALSE(dialog.PreviewButton()->isEnabled());
  std::filesystem::remove(png);
}

}  // namespace
}  // namespace qy
