// The drawing routines: colour arithmetic, Lanczos resampling, caption
// wrapping and gradient bands; and a screenshot of a form holding every
// entry control, kept in the test output to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "lib/dates.h"
#include "lib/drawing.h"
#include "lib/gui/painting.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/repeat_button.h"
#include "lib/gui/spin_edit.h"

namespace qy {
namespace {

TEST(DrawingTest, ColoursConvertBetweenRgbAndHsl) {
  double h = 0, s = 0, l = 0;
  ColortoHSL(static_cast<std::int32_t>(RGB(255, 0, 0)), h, s, l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(l, 0.5);
  ColortoHSL(static_cast<std::int32_t>(RGB(128, 128, 128)), h, s, l);
  EXPECT_NEAR(l, 0.502, 0.001);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(HSLtoColor(0, 1, 0.5), RGB(255, 0, 0));
  for (TColor c : {RGB(12, 200, 99), RGB(250, 250, 3), RGB(0, 0, 1)}) {
    ColortoHSL(static_cast<std::int32_t>(c), h, s, l);
    EXPECT_EQ(HSLtoColor(h, s, l), c);
  }
  EXPECT_THROW(ColortoHSL(-1, h, s, l), std::out_of_range);
  EXPECT_EQ(InverseColor(static_cast<std::int32_t>(RGB(255, 255, 255))), 0u);
  EXPECT_EQ(InverseColor(-16), 0u);  // a system colour
  EXPECT_EQ(InverseColor(static_cast<std::int32_t>(RGB(0, 10, 255))), RGB(255, 245, 0));
}

TEST(DrawingTest, ResamplingKeepsColoursAndMirrorsAtTheEdges) {
  TBitmap24 one(1, 1);
  one.Pixels = {10, 100, 200};
  TBitmap24 nine(3, 3);
  ResampleBitmap(one, nine);
  for (int i = 0; i < 9; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(nine.Pixels[static_cast<std::size_t>(i * 3 + c)], one.Pixels[static_cast<std::size_t>(c)], 3);  // unnormalised weights

  TBitmap24 ramp(10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) ramp.At(x, y)[0] = ramp.At(x, y)[1] = ramp.At(x, y)[2] = static_cast<std::uint8_t>(x * 20);
  TBitmap24 same(10, 4);
  ResampleBitmap(ramp, same);
  for (std::size_t i = 0; i < ramp.Pixels.size(); ++i) EXPECT_NEAR(same.Pixels[i], ramp.Pixels[i], 1);

  // Contributors beyond the edges read mirrored columns.
  bool sawTen = false, sawMinusTwo = false;
  for (int i = 0; i < 10; ++i)
    for (const TContributor& k : ResampleContributors(i, 1, 10)) {
      EXPECT_GE(k.Index, 0);
      EXPECT_LT(k.Index, 10);
      sawTen |= i == 9 && k.Index == 9;
      sawMinusTwo |= i == 0 && k.Index == 2;
    }
  EXPECT_TRUE(sawTen);
  EXPECT_TRUE(sawMinusTwo);
  EXPECT_THROW(ResampleBitmap(TBitmap24(), same), std::runtime_error);
}

TEST(DrawingTest, CaptionsWrapAtBreakCharactersOrWithAHyphen) {
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
  // Two separators in a row: the empty piece takes no line.
  EXPECT_EQ(WrapCaptionLines("ab||cd", "|", true, 100, width), (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(WrapCaptionLines("a\r\nb", "", true, 100, width), (std::vector<std::string>{"a", "b"}));
  // Too wide: cut after the last break character, a space dropped.
  EXPECT_EQ(WrapCaptionLines("total amount", "", true, 80, width),
            (std::vector<std::string>{"total", "amount"}));
  EXPECT_EQ(WrapCaptionLines("a/b/cdefghij", "", true, 60, width),
            (std::vector<std::string>{"a/b", "/cdefghij"}));
  // No break character: split with "-".
  EXPECT_EQ(WrapCaptionLines("abcdefghij", "", true, 50, width), (std::vector<std::string>{"abcd-", "efghij"}));
  EXPECT_EQ(WrapCaptionLines("x", "", true, 5, width), std::vector<std::string>{});
  EXPECT_EQ(WrapCaptionLines("a|b", "|", false, 5, width), std::vector<std::string>{"a|b"});
}

TEST(PaintingTest, GradientBandsGoFromTheColourTowardsWhite) {
  QImage image(20, 95, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    FillColorGradientRect(painter, QRect(0, 0, 20, 95), RGB(0, 0, 255), 10, 10, 0, false);
  }
  EXPECT_EQ(image.pixelColor(5, 0), QColor(0, 0, 255).toRgb());
  EXPECT_EQ(image.pixelColor(5, 10).red(), 26);  // 25.5 rounds to the even 26
  EXPECT_EQ(image.pixelColor(5, 94).red(), 230);  // the tenth band, 5 pixels high
  {
    QPainter painter(&image);
    FillColorGradientRect(painter, QRect(0, 0, 20, 95), RGB(0, 0, 255), 10, 10, 0, true);
  }
  EXPECT_EQ(image.pixelColor(5, 0), QColor(255, 255, 255).toRgb());
  EXPECT_EQ(image.pixelColor(5, 94).red(), 26);
}

TEST(PaintingTest, WrappedTextReturnsTheHeightOfItsLines) {
  QImage image(200, 100, QImage::Format_RGB32);
  QPainter painter(&image);
  const int line = painter.fontMetrics().height();
  EXPECT_EQ(WrapTextRect(painter, QRect(0, 0, 200, 100), "one\r\n\r\ntwo", taLeftJustify, true, true, ""), 2 * line);
}

// A form with every entry control, grabbed offscreen into the test's
// output folder (ENTRY_SCREENSHOT_DIR).
TEST(ScreenshotTest, AFormWithEveryEntryControl) {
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
    FillColorGradientRect(painter, image.rect(), RGB(0, 64, 160), 6, 10, 0, false);
    WrapTextRect(painter, image.rect(), "Chiffre d'affaires du trimestre", taCenter, true, true, "");
  }
  canvas->setPixmap(QPixmap::fromImage(image));
  form.show();
  QApplication::processEvents();
  const std::filesystem::path folder = ENTRY_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(form.grab().save(QString::fromStdString((folder / "entry_controls.png").string())));
  period->DoOnDropDownClick();
  QApplication::processEvents();
  ASSERT_TRUE(period->Popup()->grab().save(QString::fromStdString((folder / "period_calendar.png").string())));
}

}  // namespace
}  // namespace qy
