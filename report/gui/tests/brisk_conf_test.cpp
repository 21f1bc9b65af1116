/*
 * Tests the editor of printer driver files at two levels: its rules without a window, then the
 * form driven by mouse clicks. The rules tests cover the three notations for control sequences and
 * the translation of a test text into bytes. The form tests start from a small driver file written
 * by the fixture, change fields, and then check the driver file, the print output or the message
 * boxes recorded by a scripted UI service.
 */
#include "report/gui/brisk_conf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/printer/brisk_printer.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as two bytes, which the comparisons below count on. A file that can't
// be opened reads as an empty string.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives the message number of the error `f` throws, or 0 when it returns normally. Exceptions of
// other types pass through and fail the test.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST(BriskConfRules, NotationsShowAndReadTheSlots) {
  TBriskConfRules rules;
  using M = TBriskConfRules;
  // The escape byte stands in a literal of its own because \x takes every hex digit that follows:
  // "\x1be" would be read as one number, not as ESC and "e".
  const struct {
    M::TDisplayMode mode;
    int slot;
    const char* typed;
    std::string bytes;  // read back
    std::int32_t error;
  } cases[] = {
      {M::dmCharacter, 0, "esc, e",
       "\x1b"
       "e",
       0},
      {M::dmCharacter, 0, "ESC,E",
       "\x1b"
       "E",
       0},
      // The character 1, the byte 128.
      {M::dmCharacter, 0, "1,128", "1\x80", 0},
      {M::dmHexadecimal, 0, "1B, 45",
       "\x1b"
       "E",
       0},
      {M::dmHexadecimal, 0, "1b", "", Msg::BriskBadSequence},
      {M::dmDecimal, 0, "27, 300", "", Msg::BriskBadSequence},
      {M::dmDecimal, 0, "27,x", "", Msg::BriskBadSequence},
      // Semi-graphic slots hold one byte.
      {M::dmDecimal, 21, "196,197", "", Msg::BriskOneCharOnly},
  };
  // The cases share one rules object, so a refused entry also shows that the slot is emptied: slot
  // 0 holds ESC E when "1b" is tried, and must be "" afterwards.
  for (const auto& c : cases) {
    rules.DisplayMode = c.mode;
    rules.SlotTexts[c.slot] = c.typed;
    EXPECT_EQ(ErrorOf([&] { rules.EnterSeq(c.slot); }), c.error) << c.typed;
    EXPECT_EQ(rules.Sequences[c.slot], c.bytes) << c.typed;
  }
  // The same two bytes are shown in each notation: a named control character and a letter, then
  // two hex pairs.
  rules.Sequences[0] =
      "\x1b"
      "E";
  rules.DisplayMode = M::dmCharacter;
  EXPECT_EQ(rules.DisplaySeq(0), "ESC, E");
  rules.DisplayMode = M::dmHexadecimal;
  EXPECT_EQ(rules.DisplaySeq(0), "1B, 45");
}

TEST(BriskConfRules, TestTextTranslation) {
  TBriskConfRules rules;
  rules.Sequences[2] = "\r\n";
  rules.Sequences[15] =
      "\x1b"
      "E";
  // Special character 1 is replaced by the bytes of slot 61, so the "~" in the text below comes
  // out as "#".
  rules.SetSpecialChar(1, "~");
  rules.Sequences[61] = "#";
  // Names in any case; a name that is no key prints nothing; a "<"
  // without its ">" runs on across the line end.
  EXPECT_EQ(rules.TranslateTest({"a<bold/BEGIN>b<Nothing>~", "x<open", "y>z"}),
            "a\x1b"
            "Eb#\r\nx\r\nz\r\n");
  // A hundred lines of ten characters, each with the two-byte line end set above, come to 1200
  // bytes, too many for the translation.
  const std::vector<std::string> tooLong(100, std::string(10, 'a'));
  EXPECT_EQ(ErrorOf([&] { rules.TranslateTest(tooLong); }), Msg::InternalError);
}

// Gives each test a fresh driver folder, the French texts and a UI service that answers boxes
// without showing them.
class BriskConfForm : public ::testing::Test {
 protected:
  void SetUp() override {
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    auto service = std::make_unique<ScriptedUIService>();
    // The raw pointer is kept to read the recorded boxes; ownership goes to SetUIService, so it is
    // valid until TearDown replaces the service.
    ui_ = service.get();
    SetUIService(std::move(service));
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "work" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "drivers");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // form reads it. The [Custom] section is there to show that saving keeps sections the form has
    // no fields for.
    std::ofstream(folder_ / "drivers" / "Epson.bpr")
        << "[General]\nDescription=Epson\nPort=LPT1\nFileName=" << (folder_ / "out.txt").string()
        << "\nBegin=27,69\n[Custom]\nKeep=1\n";
  }
  // The form goes first, while the service and the language texts it was opened with are still in
  // place.
  void TearDown() override {
    form_.reset();
    SetUIService(nullptr);
    ResetProcessState();
  }
  TBriskConfForm& Open(bool allowRename = false) {
    TBriskSetup setup;
    setup.DriverFolder = (folder_ / "drivers").string() + "/";
    const std::vector<std::string> none;
    form_ = std::make_unique<TBriskConfForm>(setup.DriverFolder,
                                             std::make_unique<TBriskPrinter>("", &none, setup));
    // The driver's name is set before show(), and the tests find the fields filled from that file
    // afterwards.
    form_->DriverName = "Epson.bpr";
    form_->AllowRename = allowRename;
    form_->show();
    return *form_;
  }
  // The texts of the boxes shown so far.
  std::string Shown() const {
    std::string all;
    for (const auto& a : ui_->asked) all += a.text + "\n";
    return all;
  }

  fs::path folder_;
  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TBriskConfForm> form_;
};

TEST_F(BriskConfForm, CharacterNotationAndAnInvalidField) {
  TBriskConfForm& form = Open();
  // A port that names a file opens as a file port.
  EXPECT_TRUE(form.rbPorts[7]->isChecked());
  EXPECT_EQ(form.eSeq[0]->text(), "27, 69");
  QTest::mouseClick(form.btCharacter, Qt::LeftButton);
  EXPECT_EQ(form.eSeq[0]->text(), "ESC, E");
  form.eSeq[0]->setText("esc, e");
  QTest::mouseClick(form.btDecimal, Qt::LeftButton);
  EXPECT_EQ(form.eSeq[0]->text(), "27, 101");
  // One bad field stops the whole change of notation: a box appears, Decimal stays checked, and
  // the valid first field stays "27, 101" too.
  form.eSeq[1]->setText("27,x");
  QTest::mouseClick(form.btHexadecimal, Qt::LeftButton);
  EXPECT_NE(Shown().find(LangStr(Msg::BriskBadSequence)), std::string::npos) << Shown();
  EXPECT_TRUE(form.btDecimal->isChecked());
  EXPECT_EQ(form.eSeq[0]->text(), "27, 101");
}

TEST_F(BriskConfForm, AFontGapKeepsTheFontsBeforeIt) {
  TBriskConfForm& form = Open();
  // Each font has two slots from 5 on: font 1 has 5 and 6, font 2 has 7 and 8, font 3 has 9 and
  // 10. Filling the first and third leaves the gap at font 2.
  form.eSeq[5]->setText("15");
  form.eSeq[6]->setText("18");
  form.eDensity[0]->setValue(17);
  form.eSeq[9]->setText("27,77");
  form.eSeq[10]->setText("27,80");
  form.eDensity[2]->setValue(12);
  QTest::mouseClick(form.btOk, Qt::LeftButton);
  EXPECT_NE(Shown().find(LangStr(Msg::BriskFontGap)), std::string::npos) << Shown();
  EXPECT_NE(Shown().find("Police 3"), std::string::npos) << Shown();
  const std::string text = ReadAll(folder_ / "drivers" / "Epson.bpr");
  EXPECT_NE(text.find("[Font 1]"), std::string::npos) << text;
  EXPECT_EQ(text.find("[Font 3]"), std::string::npos) << text;
  EXPECT_NE(text.find("Port=FILE"), std::string::npos) << text;
  EXPECT_NE(text.find("NewLine=13,10"), std::string::npos) << text;
  EXPECT_NE(text.find("[Custom]"), std::string::npos) << text;
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(BriskConfForm, ARenameWritesTheNewFileAndDeletesTheOld) {
  TBriskConfForm& form = Open(true);
  form.eDriverName->setText("Receipt");
  // Called directly, since setText moves no focus and so doesn't count as leaving the field.
  form.eDriverNameExit();
  QTest::mouseClick(form.btOk, Qt::LeftButton);
  EXPECT_TRUE(fs::exists(folder_ / "drivers" / "Receipt.bpr"));
  EXPECT_FALSE(fs::exists(folder_ / "drivers" / "Epson.bpr"));
}

TEST_F(BriskConfForm, TestPrintSendsTheTranslatedText) {
  TBriskConfForm& form = Open();
  form.eChar[0]->setText("~");
  // The field is in decimal notation, so "35" is the byte of "#". The expected output is then ESC
  // E from the file's Begin=27,69, "A", "#" and a line end.
  form.eSeq[61]->setText("35");
  QTest::mouseClick(form.btTest, Qt::LeftButton);
  ASSERT_TRUE(form.TestForm->isVisible());
  form.TestForm->meTest->setPlainText("<General/Begin>A~");
  QTest::mouseClick(form.TestForm->btPrint, Qt::LeftButton);
  EXPECT_EQ(ReadAll(folder_ / "out.txt"),
            "\x1b"
            "EA#\r\n");
  // A text past the buffer: message 2, nothing sent.
  fs::remove(folder_ / "out.txt");
  form.TestForm->meTest->setPlainText(QString(1100, 'a'));
  QTest::mouseClick(form.TestForm->btPrint, Qt::LeftButton);
  EXPECT_NE(Shown().find(LangStr(Msg::InternalError)), std::string::npos) << Shown();
  EXPECT_FALSE(fs::exists(folder_ / "out.txt"));
}

TEST_F(BriskConfForm, ScreenshotsOfBothWindows) {
  TBriskConfForm& form = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.TestForm->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.TestForm));
  fs::create_directories(PRINT_DIALOG_SCREENSHOT_DIR);
  // The platform's name goes into the file name, so that offscreen and Xvfb runs don't overwrite
  // each other's pictures.
  const std::string platform = QApplication::platformName().toStdString();
  EXPECT_TRUE(form.grab().save(QString::fromStdString(std::string(PRINT_DIALOG_SCREENSHOT_DIR) +
                                                      "/brisk_conf_" + platform + ".png")));
  EXPECT_TRUE(form.TestForm->grab().save(QString::fromStdString(
      std::string(PRINT_DIALOG_SCREENSHOT_DIR) + "/brisk_conf_test_" + platform + ".png")));
}

}  // namespace
}  // namespace qy
