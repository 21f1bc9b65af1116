// The text and visual export dialogs driven through their widgets with
// QTest (offscreen; boxes answered by a scripted UI service, never shown),
// and their screenshots under Xvfb.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "lib/gui/ani_pict.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/tests/cut_texts.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "platform/text.h"
#include "report/gui/export_dialog.h"
#include "report/gui/visual_export_dialog.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Shared by both dialogs' tests: an empty folder per test, French texts and a scripted UI service
// whose answers and file names the tests queue up.
class ExportDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "work" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    auto ui = std::make_unique<ScriptedUIService>();
    // Borrowed pointer: the service itself is handed over on the next line, and ui_ serves to
    // queue answers and read the boxes asked.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
  }
  void TearDown() override { ResetProcessState(); }

  // Opens the text dialog on "Name=value" lines. They are set before show(), since the dialog's
  // fields are expected to reflect them once it is exposed.
  std::unique_ptr<TExportDialogForm> OpenText(std::vector<std::string> options, bool document) {
    auto form = std::make_unique<TExportDialogForm>();
    form->Options() = std::move(options);
    form->DocumentExport = document;
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // A click on the button's box: a radio button takes clicks on its box and
  // its text only.
  static void Click(QWidget* button) {
    // Without a position QTest clicks the centre of the widget, which on a wide button can lie
    // past its text. Six pixels from the left edge is on the box.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  // Types with real key events, so the dialog reacts to each intermediate text as it does for a
  // user, the empty one after Delete included.
  static void Type(TQySpinEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  static std::string Text(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    // The cast is unchecked: `w` has to be a TQySpinEdit whenever it isn't a QLineEdit.
    return static_cast<TQySpinEdit*>(w)->text().toStdString();
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ScriptedUIService* ui_ = nullptr;
  fs::path folder_;
};

TEST_F(ExportDialogs, TheTextDialogShowsTheSeparatorOfAWordOrANumber) {
  // A separator may be given as a number or as a word in any case. "Separator=2" selects the
  // semicolon, and an unknown word such as "x" falls back to the tab.
  const std::pair<const char*, int> cases[] = {
      {"Separator=2", TExportDialogRules::siSemicolon},
      {"Separator=x", TExportDialogRules::siTab},
      {"Separator=comma", TExportDialogRules::siComma},
      {"FileName=a.txt", TExportDialogRules::siTab},  // no separator: the tab
  };
  for (const auto& [option, item] : cases) {
    auto form = OpenText({option}, true);
    EXPECT_TRUE(form->rbSeparator[item]->isChecked()) << option;
  }
  // The word and the number 2 mean the same header choice, the button at index 2.
  for (const char* header : {"Header=Descriptions", "Header=2"}) {
    auto form = OpenText({header}, true);
    EXPECT_TRUE(form->rbHeader[2]->isChecked()) << header;
  }
}

TEST_F(ExportDialogs, FixedWidthIsSavedAndShownAgain) {
  const std::string file = (folder_ / "out.txt").string();
  auto form = OpenText({"FileName=" + file, "Source=Document"}, true);
  EXPECT_TRUE(form->gbSpecial->isEnabled());
  EXPECT_FALSE(form->eFieldWidth->isVisible());
  // Choosing fixed width does three things at once: it shows the width field, turns out.txt into
  // out.prn and moves the file filter to its third entry.
  Click(form->rbSeparator[TExportDialogRules::siFixed]);
  EXPECT_TRUE(form->eFieldWidth->isVisible());
  EXPECT_EQ(Text(form->eFileName), (folder_ / "out.prn").string());
  EXPECT_EQ(form->Rules().DefaultExt, "prn");
  EXPECT_EQ(form->Rules().FilterIndex, 3);
  Type(form->eFieldWidth, "15");
  Click(form->btOK);
  ASSERT_EQ(form->result(), QDialog::Accepted);
  // A copy of the lines, since they are both checked here and given to a second dialog, which must
  // come up in the same state.
  const std::vector<std::string> saved = form->Options();
  EXPECT_TRUE(Has(saved, "Separator=Fixed"));
  EXPECT_TRUE(Has(saved, "FieldWidth=15"));
  // Unchecked inclusions and replace mode leave no line.
  for (const char* key :
       {"Append", "GroupBlocks", "ColHeaderBlocks", "UserBlocks", "ConstantFields", "MemoFields"})
    EXPECT_EQ(IndexOfName(saved, key), -1) << key;
  auto again = OpenText(saved, true);
  EXPECT_TRUE(again->rbSeparator[TExportDialogRules::siFixed]->isChecked());
  EXPECT_EQ(Text(again->eFieldWidth), "15");

  // Comma: the CSV extension, the width hidden; a dataset export greys the
  // inclusions.
  Click(again->rbSeparator[TExportDialogRules::siComma]);
  EXPECT_EQ(Text(again->eFileName), (folder_ / "out.csv").string());
  EXPECT_FALSE(again->eFieldWidth->isVisible());
  // The inclusions concern document exports, so choosing the dataset as the source disables their
  // group.
  Click(again->rbSourceDataset);
  EXPECT_FALSE(again->gbSpecial->isEnabled());
}

TEST_F(ExportDialogs, AnEmptyFileNameKeepsTheTextDialogOpen) {
  auto form = OpenText({"FileName="}, false);
  Click(form->btOK);
  EXPECT_TRUE(form->isVisible());
  // Exactly one box was asked: the request for a file name, with the dialog still open behind it.
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::EnterFileName)), std::string::npos)
      << ui_->asked[0].text;
  // An existing file is replaced only when the user says so.
  const std::string file = (folder_ / "old.txt").string();
  // The unnamed stream closes at once, so the file exists on disk when OK looks for it.
  std::ofstream(file) << "old";
  form->eFileName->setText(QString::fromStdString(file));
  // The answers are used in order: No at the first click leaves the dialog open, Yes at the second
  // accepts it.
  ui_->buttons = {IDNO, IDYES};
  Click(form->btOK);
  EXPECT_TRUE(form->isVisible());
  Click(form->btOK);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(ExportDialogs, OptionFilesGoOutAndComeBack) {
  auto form = OpenText({"FileName=x.txt", "Separator=Semicolon", "Append=1"}, true);
  const std::string file = (folder_ / "ExportParams.txt").string();
  // One name for the save box and one for the load box, both the same file, so the second dialog
  // reads what the first wrote.
  ui_->files = {file, file};
  Click(form->btSave);
  ASSERT_TRUE(fs::exists(file));
  // Starts without options, so the semicolon, the append mode and the name checked below can come
  // from the loaded file alone.
  auto other = OpenText({}, true);
  Click(other->btLoad);
  EXPECT_TRUE(other->rbSeparator[TExportDialogRules::siSemicolon]->isChecked());
  EXPECT_TRUE(other->rbWriteMode[1]->isChecked());
  EXPECT_EQ(Text(other->eFileName), "x.txt");
}

// ----- The visual export dialog

class VisualExport : public ExportDialogs {
 protected:
  // The form works on choice_ itself and writes the result there on OK. As a fixture member,
  // choice_ outlives the form, and tests can set fields such as Send before calling this.
  std::unique_ptr<TVisualExportDialogForm> Open() {
    choice_.ReportName = (folder_ / "Sales.qnd").string();
    choice_.PreviewPage = 2;
    auto form = std::make_unique<TVisualExportDialogForm>(choice_);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  TVisualExportChoice choice_;
};

TEST_F(VisualExport, TheFileNameFollowsTheFormatPagesAndCompression) {
  auto form = Open();
  const std::string base = (folder_ / "Sales").string();
  EXPECT_EQ(Text(form->eFileName), base + ".pdf");
  // With JPEG and pages 3 to 5 the name takes the first page's number: "Sales", the word for a
  // page, then 3. Compression replaces all that with "Sales.zip".
  Click(form->rbFormat[TVisualExportRules::fmJpeg]);
  Type(form->eStartPage, "3");
  Type(form->eEndPage, "5");
  EXPECT_EQ(Text(form->eFileName), base + " " + LangStr(Msg::PageText) + " 3.jpg");
  Click(form->chCompress);
  EXPECT_EQ(Text(form->eFileName), base + ".zip");
  // A start typed above the end raises the end.
  Type(form->eEndPage, "4");
  // The end is 4 when 7 is typed as the start, so the end follows to 7 and the range is never
  // reversed.
  Type(form->eStartPage, "7");
  EXPECT_EQ(Text(form->eEndPage), "7");
  Click(form->rbAll);
  EXPECT_TRUE(form->rbAll->isChecked());
  EXPECT_EQ(Text(form->eStartPage), "");
  Click(form->btOK);
  // All pages are handed back as start 1 and end 0. The file name keeps the format's extension,
  // .jpg, and compression is told by its own flag rather than by .zip.
  EXPECT_EQ(choice_.StartPage, 1);
  EXPECT_EQ(choice_.EndPage, 0);
  EXPECT_TRUE(choice_.Compress);
  EXPECT_EQ(choice_.FileName, base + ".jpg");
}

TEST_F(VisualExport, ANameTypedWithItsExtensionKeepsOneExtension) {
  // Each key rebuilds the name with the format's extension after the caret:
  // the extension typed in full meets the one already there.
  auto form = Open();
  const std::string typed = (folder_ / "Ventes.pdf").string();
  form->eFileName->setFocus();
  form->eFileName->selectAll();
  QTest::keyClick(form->eFileName, Qt::Key_Delete);
  QTest::keyClicks(form->eFileName, QString::fromStdString(typed));
  // Typing ".pdf" letter by letter has to run into the proposed ".pdf" and not give
  // "Ventes.pdf.pdf".
  EXPECT_EQ(Text(form->eFileName), typed);
  Click(form->btOK);
  EXPECT_EQ(choice_.FileName, typed);
}

TEST_F(VisualExport, HtmlIsRefusedToCrossTabsAndSendingUsesAFolderOfItsOwn) {
  choice_.HtmlAllowed = false;
  choice_.Send = true;
  auto form = Open();
  EXPECT_FALSE(form->rbFormat[TVisualExportRules::fmHtml]->isEnabled());
  EXPECT_FALSE(form->gbFileName->isVisible());
  EXPECT_TRUE(form->pnImage->isVisible());
  // Kept as a copy, so that the folder can still be looked up after the form has been cancelled.
  // The folder exists while the form is open and must be gone after Cancel.
  const std::string temp = form->Rules().TempFolder;
  ASSERT_FALSE(temp.empty());
  EXPECT_TRUE(fs::is_directory(temp));
  Click(form->btCancel);
  EXPECT_FALSE(fs::exists(temp));
}

// The dialogs as drawn, for a person to look at (Xvfb).
TEST(ExportDialogScreen, TheDialogsAsDrawn) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  fs::create_directories(EXPORT_DIALOG_SCREENSHOT_DIR);
  TExportDialogForm text;
  // The /tmp path is just text to draw: nothing is exported, as the dialog isn't accepted.
  text.Options() = {"FileName=/tmp/Sales.txt", "Source=Document", "Separator=Fixed"};
  text.DocumentExport = true;
  text.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
  EXPECT_TRUE(text.grab().save(EXPORT_DIALOG_SCREENSHOT_DIR "/export_dialog.png"));
  // Each text reported as cut adds a failure of its own without stopping the test, so one run
  // lists them all and still takes the second picture.
  for (const std::string& cut : testing::CutTexts(text)) ADD_FAILURE() << cut;
  TVisualExportChoice choice;
  choice.ReportName = "/tmp/Sales.qnd";
  TVisualExportDialogForm visual(choice);
  visual.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&visual));
  EXPECT_TRUE(visual.grab().save(EXPORT_DIALOG_SCREENSHOT_DIR "/visual_export_dialog.png"));
  for (const std::string& cut : testing::CutTexts(visual)) ADD_FAILURE() << cut;
  ResetProcessState();
}

}  // namespace
}  // namespace qy
