#include "lib/gui/suite_icons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QToolButton>
#include <map>

namespace qy {
namespace {

// The share of a picture's pixels that are not transparent.
double InkedShare(const QImage& image) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 64;
  return double(inked) / (image.width() * image.height());
}

bool ThemeInstalled(const QString& theme) {
  for (const QString& path : QIcon::themeSearchPaths())
    if (QFile::exists(QDir(path).filePath(theme + "/index.theme"))) return true;
  return false;
}

// Every picture of the table is shipped at both sizes, is drawn (not an
// empty or blank file) and is its own: no two commands look alike.
TEST(SuiteIcons, EachCommandHasItsOwnPictureAtBothSizes) {
  const std::vector<std::string> names = SuiteIconNames();
  ASSERT_GT(names.size(), 40u);
  std::map<QByteArray, std::string> seen;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const QIcon icon = OwnSuiteIcon(name);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(24, 24)));
    EXPECT_TRUE(sizes.contains(QSize(48, 48)));
    const QImage image = icon.pixmap(QSize(24, 24)).toImage();
    ASSERT_EQ(image.size(), QSize(24, 24));
    EXPECT_GT(InkedShare(image), 0.08);
    const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    const auto [at, fresh] = seen.emplace(bits, name);
    EXPECT_TRUE(fresh) << "looks like " << at->second;
  }
  EXPECT_TRUE(SuiteIcon("no-such-command").isNull());
}

// Where the desktop has no icon theme, every command still shows a
// picture: the suite's own.
TEST(SuiteIcons, WithoutAThemeTheSuitesOwnPicturesShow) {
  (void)SuiteIcon("first");  // the theme set up first, as in the programs
  const QString theme = QIcon::themeName();
  QIcon::setThemeName("no-such-theme");
  for (const std::string& name : SuiteIconNames()) {
    SCOPED_TRACE(name);
    const QIcon icon = SuiteIcon(name);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(24, 24)).toImage(),
              OwnSuiteIcon(name).pixmap(QSize(24, 24)).toImage());
  }
  QIcon::setThemeName(theme);
}

// With the Adwaita theme the suite installs, every standard name of the
// table is one the theme has, and the theme's picture is the one shown.
TEST(SuiteIcons, TheStandardNamesAreTheThemes) {
  (void)SuiteIcon("first");
  if (!ThemeInstalled("Adwaita")) GTEST_SKIP() << "the Adwaita icon theme is not installed";
  EXPECT_EQ(QIcon::themeName(), "Adwaita");
  int standard = 0;
  for (const std::string& name : SuiteIconNames()) {
    const std::string theme = SuiteIconThemeName(name);
    if (theme.empty()) continue;
    SCOPED_TRACE(name + " " + theme);
    ++standard;
    EXPECT_TRUE(QIcon::hasThemeIcon(QString::fromStdString(theme)));
    EXPECT_NE(SuiteIcon(name).pixmap(QSize(24, 24)).toImage(),
              OwnSuiteIcon(name).pixmap(QSize(24, 24)).toImage());
  }
  EXPECT_GT(standard, 15);
}

TEST(SuiteIcons, AToolButtonShowsThePictureAndKeepsItsCaptionAsTooltip) {
  QToolButton button;
  button.setText("Imprimer");
  button.setToolButtonStyle(Qt::ToolButtonTextOnly);
  SetToolIcon(button, "print");
  EXPECT_FALSE(button.icon().isNull());
  EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(button.toolTip(), "Imprimer");
  EXPECT_EQ(button.property(kSuiteIconProperty).toString(), "print");
  QToolButton hinted;
  hinted.setText("P");
  hinted.setToolTip("Imprimer le rapport");
  SetToolIcon(hinted, "print");
  EXPECT_EQ(hinted.toolTip(), "Imprimer le rapport");
}

}  // namespace
}  // namespace qy
