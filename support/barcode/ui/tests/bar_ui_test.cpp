// qybarUi.so loaded as a program loads it: BarAsk's dialog driven through its
// widgets, BarCodew's picture on the X clipboard as xclip and zbarimg see it.
// Runs under Xvfb (the clipboard of another program needs a display).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "platform/dynlib.h"

namespace {

using FBarAsk = int32_t (*)(int32_t, int32_t);
using FBarCodew = int32_t (*)(int32_t, const char*, int32_t, int32_t, int32_t, const char*, int32_t,
                              int32_t);

class BarUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.Load(std::string(LUMI_SUITE_DIR) + "/bin/qybarUi.so")) << lib_.LastError();
    ASSERT_TRUE(lib_.Bind(barAsk_, "BarAsk"));
    ASSERT_TRUE(lib_.Bind(barCodew_, "BarCodew"));
  }
  // Answers the dialog once it shows.
  int Ask(int index, int flags, const std::function<void(QDialog&)>& answer) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      answer(*dialog);
    });
    return barAsk_(index, flags);
  }
  // Output of a program, the event loop running meanwhile so that this
  // program can serve its clipboard.
  static QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start(program, args);
    loop.exec();
    return p.readAllStandardOutput();
  }
  static QByteArray Clipboard(const char* type) {
    return Run("xclip", {"-selection", "clipboard", "-t", type, "-o"});
  }
  qy::DynLib lib_;
  FBarAsk barAsk_ = nullptr;
  FBarCodew barCodew_ = nullptr;
};

TEST_F(BarUiTest, TheDialogAnswersTheIndexAndTheFlagsItShows) {
  EXPECT_EQ(Ask(8, 3,
                [](QDialog& d) {
                  EXPECT_EQ(d.findChild<QComboBox*>("cbType")->currentText(), "Code-39");
                  EXPECT_TRUE(d.findChild<QCheckBox*>("chCheckDigit")->isChecked());
                  EXPECT_TRUE(d.findChild<QCheckBox*>("chShowText")->isChecked());
                  EXPECT_FALSE(d.findChild<QCheckBox*>("chExtra1")->isChecked());
                  EXPECT_EQ(d.findChild<QComboBox*>("cbType")->count(), 40);
                  if (const char* run = std::getenv("LUMI_SCREENSHOT_RUN")) {
                    std::filesystem::create_directories(std::string(run) + "/screenshots");
                    d.grab().save(QString(run) + "/screenshots/bar_ask.png");
                  }
                  d.findChild<QPushButton*>("btOk")->click();
                }),
            2051);
  // Orientation bits are not the dialog's: they are dropped.
  EXPECT_EQ(Ask(8, 64 + 1, [](QDialog& d) { d.findChild<QPushButton*>("btOk")->click(); }),
            8 * 256 + 1);
  EXPECT_EQ(Ask(8, 3, [](QDialog& d) { d.findChild<QPushButton*>("btCancel")->click(); }), -1);
}

TEST_F(BarUiTest, TheBarcodeGoesToTheClipboardInThreeFormats) {
  ASSERT_EQ(barCodew_(8, "LUMI42", 1, 1000, 10, "DejaVu Sans", 10, 0), 0);
  const QByteArray targets = Clipboard("TARGETS");
  for (const char* type : {"image/png", "image/svg+xml", "image/x-wmf"})
    EXPECT_TRUE(targets.contains(type)) << type << "\n" << targets.toStdString();
  const QByteArray png = Clipboard("image/png");
  const auto file = std::filesystem::temp_directory_path() / "lumi_bar_ui.png";
  std::ofstream(file, std::ios::binary) << png.toStdString();
  EXPECT_EQ(Run("zbarimg", {"--quiet", "--raw", QString::fromStdString(file.string())}),
            "LUMI42\n");
  // An unknown symbology: 2, and the clipboard keeps its picture.
  EXPECT_EQ(barCodew_(40, "X", 1, 1000, 10, "DejaVu Sans", 10, 0), 2);
  EXPECT_EQ(Clipboard("image/png"), png);
  std::filesystem::remove(file);
}

}  // namespace
