// The painter's drawing routines (gradient bands, wrapped captions) and a
// screenshot of a form holding every entry control, kept in the test output
// to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "lib/dates.h"
#include "lib/gui/painting.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/repeat_button.h"
#include "lib/gui/spin_edit.h"

namespace qy {
namespace {

// The 95 rows split into nine bands of 10 and a last one of 5. Band k, counted from 0, has moved k
// tenths of the way to white, so red is 255 * k / 10: 0 at the top, 25.5 in the second band and
// 229.5 in the last, which therefore stops short of white.
TEST(PaintingTest, GradientBandsGoFromTheColourTowardsWhite) {
  QImage image(20, 95, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The block ends the painter before the pixels are read and before a second painter opens on
    // the same image, as Qt allows one active painter per device.
    QPainter painter(&image);
    FillColorGradientRect(painter, QRect(0, 0, 20, 95), RGB(0, 0, 255), 10, 10, 0, false);
  }
  EXPECT_EQ(image.pixelColor(5, 0), QColor(0, 0, 255).toRgb());
  EXPECT_EQ(image.pixelColor(5, 10).red(), 26);   // 25.5 rounds to the even 26
  EXPECT_EQ(image.pixelColor(5, 94).red(), 230);  // the tenth band, 5 pixels high
  {
    QPainter painter(&image);
    FillColorGradientRect(painter, QRect(0, 0, 20, 95), RGB(0, 0, 255), 10, 10, 0, true);
  }
  // Reversed, the bands count down from ten tenths to one: pure white at the top and 25.5, rounded
  // to 26, at the bottom, so pure blue never appears.
  EXPECT_EQ(image.pixelColor(5, 0), QColor(255, 255, 255).toRgb());
  EXPECT_EQ(image.pixelColor(5, 94).red(), 26);
}

// The empty line between the two words adds no height: three lines in the string, two in the
// result. Measuring with the painter's own font keeps the check independent of the installed
// fonts.
TEST(PaintingTest, WrappedTextReturnsTheHeightOfItsLines) {
  QImage image(200, 100, QImage::Format_RGB32);
  QPainter painter(&image);
  const int line = painter.fontMetrics().height();
  EXPECT_EQ(
      WrapTextRect(painter, QRect(0, 0, 200, 100), "one\r\n\r\ntwo", taLeftJustify, true, true, ""),
      2 * line);
}

// A form with every entry control, grabbed offscreen into the test's
// output folder (ENTRY_SCREENSHOT_DIR).
TEST(ScreenshotTest, AFormWithEveryEntryControl) {
  // The form lives on the stack and is the parent of each control below, so its destructor deletes
  // them.
  QWidget form;
  form.resize(420, 260);
  const auto label = [&](const char* text, int y) { (new QLabel(text, &form))->move(10, y + 3); };
  label("TQyCombo", 10);
  auto* combo = new TQyCombo(&form);
  combo->setGeometry(140, 10, 200, 21);
  combo->AddItem("FR", "France");
  combo->AddItem("DE", "Allemagne");
  combo->SetItemIndex(0);
  auto* desc = new QLabel(&form);
  desc->setGeometry(345, 13, 70, 15);
  combo->DescLabel = desc;
  // Selects again now that the label is attached, since the first selection was made without it.
  combo->SetItemIndex(1);
  label("TQyColorCombo", 40);
  auto* colors = new TQyColorCombo(&form);
  colors->setGeometry(140, 40, 200, 22);
  colors->WantColorNames = true;
  colors->WantNewColor = true;
  colors->AssignColors({{"Navy", RGB(0, 0, 128)}, {"Teal", RGB(0, 128, 128)}});
  colors->setCurrentIndex(1);
  label("TQySpinEdit", 70);
  auto* spin = new TQySpinEdit(&form);
  spin->move(140, 70);
  spin->SetFormat("0.00");
  spin->SetValue(12.5);
  label("TQyPeriodEdit", 100);
  auto* period = new TQyPeriodEdit(&form);
  period->move(140, 100);
  period->SetPeriodicity(prMonth);
  period->SetDate(EncodeDate(2024, 3, 15));
  label("TRepeatButton", 130);
  auto* repeat = new TRepeatButton(&form);
  repeat->setGeometry(140, 130, 60, 22);
  repeat->setText("+1");
  label("TQyScrollBar", 160);
  auto* bar = new TQyScrollBar(Qt::Horizontal, &form);
  bar->setGeometry(140, 160, 200, 16);
  bar->SetFullRange(1000);
  bar->SetVisibleRange(100);
  bar->SetPosition(300);
  label("Gradient, wrapped text", 190);
  auto* canvas = new QLabel(&form);
  canvas->setGeometry(140, 190, 200, 60);
  QImage image(200, 60, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    // The gradient fills the whole image, so it has to be painted before the caption.
    FillColorGradientRect(painter, image.rect(), RGB(0, 64, 160), 6, 10, 0, false);
    WrapTextRect(painter, image.rect(), "Chiffre d'affaires du trimestre", taCenter, true, true,
                 "");
  }
  canvas->setPixmap(QPixmap::fromImage(image));
  form.show();
  QApplication::processEvents();
  const std::filesystem::path folder = ENTRY_SCREENSHOT_DIR;
  // QPixmap::save creates no folders and would return false without this one; an existing folder
  // is no error.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(form.grab().save(QString::fromStdString((folder / "entry_controls.png").string())));
  // The calendar is a widget of its own, so it is opened and grabbed separately. The asserts check
  // only that the pictures were written, not how they look.
  period->DoOnDropDownClick();
  QApplication::processEvents();
  ASSERT_TRUE(period->Popup()->grab().save(
      QString::fromStdString((folder / "period_calendar.png").string())));
}

}  // namespace
}  // namespace qy
