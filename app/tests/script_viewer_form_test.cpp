/*
 * The tests load a demo design into a report, open the script viewer on it and press its real
 * buttons. A scripted UI service supplies input values and records the messages shown, while the
 * form's replaceable hooks stand in for the replace, confirm and print dialogs. Edits go straight
 * into the text document and reach the report when the Test button is pressed or edit mode is
 * left, so checks compare the editor, the error list and the report's script. The printing tests
 * read the resulting PDF back with command-line tools.
 */
#include "app/script_viewer_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "designer/gui/small_dialogs_form.h"
#include "designer/tests/design_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and gathers its standard output. The exit status is dropped,
// so a tool that fails or is absent shows up as empty or short text, which the callers' checks
// then reject.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

int Count(const QString& text, const QString& part) { return int(text.count(part)); }

class ScriptViewerFormTest : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    // The raw pointer is taken before ownership moves to the service registry; tests use it to
    // queue answers and read messages.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    LoadDesign(report_);
    // The form works on the report by reference, so the design is loaded first and the script is
    // shown only once both exist.
    form_ = std::make_unique<TScriptViewerForm>(report_);
    form_->resize(952, 656);
    form_->LoadScript();
  }
  void TearDown() override {
    // The form goes before the base fixture tears down, while the report it refers to is still
    // alive.
    form_.reset();
    DesignFixture::TearDown();
  }
  // Blocks count from 0 with the two header lines included, so script line index n sits at block n
  // + 2.
  QTextBlock Line(int i) const { return form_->meScript->document()->findBlockByNumber(i); }
  // The editor's line (from 0) that starts with `start`.
  int LineStarting(const QString& start) const {
    // Leading blanks are ignored but case is not. The first match wins, and -1 means that no line
    // starts this way.
    for (QTextBlock b = form_->meScript->document()->begin(); b.isValid(); b = b.next())
      if (b.text().trimmed().startsWith(start)) return b.blockNumber();
    return -1;
  }
  void Edit() {
    // The button toggles: one click enters edit mode, and a later one tries to apply the script
    // and leave.
    form_->btEdit->click();
    ASSERT_TRUE(form_->Editing());
  }
  // Inserts a line before editor line `line`.
  void InsertLine(int line, const QString& text) {
    // The cursor starts at the beginning of the block, so the added newline pushes the old line
    // down intact.
    QTextCursor cursor(Line(line));
    cursor.insertText(text + "\n");
  }

  TDesignReport report_{nullptr};
  std::unique_ptr<TScriptViewerForm> form_;
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(ScriptViewerFormTest, TheScriptBelowItsHeaderAndReadOnly) {
  const TMemScript& script = *report_.CurrentScript();
  ASSERT_GT(script.Lines.size(), 10u);
  // The two extra blocks are the header lines, which the report's own script does not hold.
  EXPECT_EQ(form_->meScript->document()->blockCount(), int(script.Lines.size()) + 2);
  EXPECT_EQ(Line(0).text().toStdString(), "Corvalen Report");
  EXPECT_EQ(Line(1).text().toStdString(), "Version=" + report_.ReportVersion);
  EXPECT_EQ(Line(2).text().toStdString(), script.Lines[0]);
  EXPECT_TRUE(form_->meScript->isReadOnly());
  EXPECT_FALSE(form_->lbErrors->isVisible());
  EXPECT_FALSE(form_->btTest->isEnabled());
  EXPECT_FALSE(form_->meScript->document()->isModified());
  // Nothing changed: applying rebuilds nothing and adds no undo state.
  const int states = report_.UndoCount();
  form_->ApplyScript(true);
  EXPECT_EQ(report_.UndoCount(), states);
}

TEST_F(ScriptViewerFormTest, TheHeaderLinesAreNeverApplied) {
  Edit();
  QTextCursor cursor(Line(1));
  // Selecting the line without its break keeps the header at two lines; only its wording changes.
  cursor.select(QTextCursor::LineUnderCursor);
  cursor.insertText("Version=nonsense");
  // Copied by value, because applying may replace the lines in the report.
  const std::vector<std::string> before = report_.CurrentScript()->Lines;
  form_->btEdit->click();  // leaves edit mode: applies strictly
  EXPECT_FALSE(form_->Editing());
  EXPECT_EQ(report_.ScriptErrorCount(), 0);
  EXPECT_EQ(report_.CurrentScript()->Lines, before);
  // Unlike applying in the read-only view, leaving edit mode records an undo state, even though
  // the resulting lines are equal.
  EXPECT_EQ(report_.UndoDescription(0), LangStr(Msg::ScriptUndoState));
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(ScriptViewerFormTest, ABadStatementTurnsItsLineRedAndTheMessageSelectsIt) {
  // The window has to be really shown: a child of a hidden form is not visible, and the mouse
  // clicks below need laid-out positions.
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  Edit();
  const int title = LineStarting("Title=");
  // Blocks 0 and 1 are the header, so a bad line inserted before a title beyond block 2 is part of
  // the applied script.
  ASSERT_GT(title, 2);
  InsertLine(title, "NoSuchStatement=12");
  // Testing applies the text but stays in edit mode, so the error list and the colours can be
  // examined while the text remains editable.
  form_->btTest->click();
  ASSERT_GT(report_.ScriptErrorCount(), 0);
  EXPECT_TRUE(form_->lbErrors->isVisible());
  EXPECT_FALSE(form_->btWizard->isEnabled());
  EXPECT_TRUE(form_->Editing());  // kept until the script is valid
  EXPECT_EQ(form_->lbErrors->count(), report_.ScriptErrorCount());
  const int bad = LineStarting("NoSuchStatement");
  // A mark is the number, from 1, of the line's first message; 0 means the line has none. The
  // failure text shows where the report placed the error.
  ASSERT_EQ(form_->LineMark(bad), 1)
      << (*report_.ScriptErrors)[0].message << " line " << (*report_.ScriptErrors)[0].lineNumber;
  // This handle is used again for the click further down, which works because the text is not
  // edited in between.
  const QTextBlock badBlock = Line(bad);
  EXPECT_EQ(badBlock.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
  // The next line is checked too, so red spreading past the bad line would be caught.
  EXPECT_EQ(Line(bad + 1).begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
  EXPECT_EQ(form_->LineMark(bad + 1), 0);

  // A click on the message selects its line.
  form_->meScript->moveCursor(QTextCursor::Start);
  QListWidgetItem* item = form_->lbErrors->item(0);
  QTest::mouseClick(form_->lbErrors->viewport(), Qt::LeftButton, {},
                    form_->lbErrors->visualItemRect(item).center());
  EXPECT_EQ(form_->meScript->textCursor().selectedText(), "NoSuchStatement=12");
  // A click on another line, then on the red line, selects its message.
  form_->lbErrors->setCurrentRow(-1);
  const QRect redLine = form_->meScript->cursorRect(QTextCursor(badBlock));
  QTest::mouseClick(form_->meScript->viewport(), Qt::LeftButton, {}, redLine.center());
  EXPECT_EQ(form_->lbErrors->currentRow(), 0);

  // Leaving edit mode with the error: refused with 15212, still editable.
  form_->btEdit->click();
  EXPECT_TRUE(form_->Editing());
  ASSERT_FALSE(ui_->asked.empty());
  // The message is searched for rather than compared, since the recorded text may hold more than
  // that sentence.
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::InvalidScript)), std::string::npos);
  // Mended: the list goes and the view is read-only again.
  QTextCursor cursor(Line(LineStarting("NoSuchStatement")));
  // In a block that is not the first, this selection takes in the preceding break, so removing it
  // leaves no empty line behind.
  cursor.select(QTextCursor::BlockUnderCursor);
  cursor.removeSelectedText();
  form_->btEdit->click();
  EXPECT_FALSE(form_->Editing());
  EXPECT_EQ(report_.ScriptErrorCount(), 0);
  EXPECT_FALSE(form_->lbErrors->isVisible());
  EXPECT_TRUE(form_->btWizard->isEnabled());
}

TEST_F(ScriptViewerFormTest, ReplaceAllVisitsEachOldOccurrenceOnce) {
  Edit();
  const QString before = form_->meScript->toPlainText();
  const int occurrences = Count(before, "Width=");
  ASSERT_GT(occurrences, 2);
  form_->AskReplace = [](const QString&) {
    // The two flags ask for replacing and for confirmation. Lower-case "width=" still finds
    // "Width=", and the new text holds the searched text twice, which would never end if inserted
    // text were searched again.
    return TScriptViewerForm::TReplaceChoice{u"width=", u"Width=Width=", true, false};
  };
  form_->btSearch->click();
  EXPECT_FALSE(form_->btSearch->isChecked());
  const QString after = form_->meScript->toPlainText();
  EXPECT_EQ(Count(after, "Width=Width="), occurrences);
  // With 3 occurrences before, 6 are expected: each became two, and none was visited again.
  EXPECT_EQ(Count(after, "Width="), 2 * occurrences);
}

// The designer's replace dialog asks, the selection as its search value.
TEST_F(ScriptViewerFormTest, TheReplaceDialogStartsFromTheSelection) {
  Edit();
  form_->meScript->setPlainText("Corvalen Report\nVersion=4\nAAA aaa");
  QTextCursor cursor(form_->meScript->document());
  // The two header lines take 16 and 10 characters with their breaks, so the third line starts at
  // position 26.
  cursor.setPosition(int(QString("Corvalen Report\nVersion=4\n").size()));
  cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 3);
  form_->meScript->setTextCursor(cursor);
  QString offered;
  // The click on the search button blocks inside the modal dialog, so the timer is set beforehand
  // and fires from the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TDlgReplaceForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    offered = dialog->eSearchValue->text();
    dialog->chWantReplace->click();
    dialog->eReplaceValue->setText("b");
    dialog->chWantConfirmation->setChecked(false);
    dialog->btOK->click();
  });
  form_->btSearch->click();
  EXPECT_EQ(offered, "AAA");
  // "AAA" is the search value taken from the selection, and "aaa" is replaced too because case is
  // ignored.
  EXPECT_EQ(form_->meScript->toPlainText().toStdString(), "Corvalen Report\nVersion=4\nb b");
}

TEST_F(ScriptViewerFormTest, AnsweringNoOffersTheMatchAtTheSecondLetter) {
  Edit();
  form_->meScript->setPlainText("Corvalen Report\nVersion=4\nAAA");
  form_->AskReplace = [](const QString&) {
    return TScriptViewerForm::TReplaceChoice{u"aa", u"b", true, true};
  };
  std::vector<int> offered;
  std::vector<scriptview::TReplaceAnswer> answers{scriptview::TReplaceAnswer::No,
                                                  scriptview::TReplaceAnswer::Yes};
  // The hook runs while the match is selected, so the selection start tells which match is being
  // offered: 26, then 27.
  form_->ConfirmReplace = [&] {
    offered.push_back(form_->meScript->textCursor().selectionStart());
    return answers.at(offered.size() - 1);
  };
  form_->btSearch->click();
  const int start = int(QString("Corvalen Report\nVersion=4\n").size());
  EXPECT_EQ(offered, (std::vector<int>{start, start + 1}));
  EXPECT_EQ(form_->meScript->toPlainText().toStdString(), "Corvalen Report\nVersion=4\nAb");
}

TEST_F(ScriptViewerFormTest, ReadOnlySearchAndItsEnd) {
  // Read-only, the button asks for just a search value, and this queued one answers it.
  ui_->values.push_back("title=");
  form_->btSearch->click();
  // The button stays down while a search is under way and comes up when it ends, which is what
  // stops the loop below.
  ASSERT_TRUE(form_->btSearch->isChecked());
  EXPECT_TRUE(form_->btSearchNext->isEnabled());
  EXPECT_EQ(form_->meScript->textCursor().selectedText(), "Title=");
  while (form_->btSearch->isChecked()) form_->btSearchNext->click();
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::SearchEnded)), std::string::npos);
  ui_->values.push_back("NotInTheScriptAtAll");
  form_->btSearch->click();
  // A value without a single match never starts a search, and its message differs from the one for
  // reaching the end.
  EXPECT_FALSE(form_->btSearch->isChecked());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::SearchValueNotFound)), std::string::npos);
}

TEST_F(ScriptViewerFormTest, PrintingGivesTheLinesOnceACopy) {
  form_->AskPrint = [] { return TScriptPrintChoice{"", 2}; };
  const fs::path pdf = folder_ / "printed.pdf";
  std::string title;
  form_->SubmitPrint = [&](const std::string&, const std::string& file, const std::string& t,
                           bool) {
    // The file is copied during the call, so the checks below do not depend on how long the form
    // keeps it.
    fs::copy_file(file, pdf);
    title = t;
  };
  form_->btPrint->click();
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(title, report_.GetTitle());
  const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
  const std::string first = report_.CurrentScript()->Lines[0];
  // The header is printed once a copy, so counting its first line counts the sets.
  std::size_t sets = 0;
  for (std::size_t p = text.find("Corvalen Report"); p != std::string::npos;
       p = text.find("Corvalen Report", p + 1))
    ++sets;
  EXPECT_EQ(sets, 2u) << text.substr(0, 300);
  EXPECT_NE(text.find(first), std::string::npos);
  // Missing output converts to 0, which the next check refuses.
  const int pages = std::atoi(CommandOutput("qpdf --show-npages '" + pdf.string() + "'").c_str());
  EXPECT_GT(pages, 1);
  EXPECT_EQ(pages % 2, 0);  // two equal sets
}

// The print button on the private CUPS server's capture printer (the test
// script_view_print_to_cups starts it); skipped elsewhere.
TEST_F(ScriptViewerFormTest, PrintsToTheCupsQueue) {
  const char* run = std::getenv("LUMI_CUPS_RUN");
  if (!run) GTEST_SKIP() << "needs the private CUPS server (script_view_print_to_cups)";
  // Gives the first line of a file in the run folder, or an empty string when the file does not
  // exist.
  auto runFile = [&](const std::string& name) {
    std::ifstream in(fs::path(run) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (const std::string why = runFile("unavailable"); !why.empty())
    GTEST_SKIP() << "no CUPS server can run here: " << why;
  // Set before printing, so the CUPS client talks to the private server and not to the machine's
  // own.
  setenv("CUPS_SERVER", runFile("cups.server").c_str(), 1);
  const fs::path jobs = fs::path(run) / "jobs";
  auto captured = [&] {
    std::set<std::string> files;
    if (fs::exists(jobs))
      for (const auto& entry : fs::directory_iterator(jobs))
        if (entry.path().extension() == ".pdf") files.insert(entry.path().string());
    return files;
  };
  // Jobs already captured are noted first; the one looked for is a PDF outside this set.
  const std::set<std::string> before = captured();
  form_->AskPrint = [] { return TScriptPrintChoice{"LumiPdf", 2}; };
  form_->btPrint->click();
  std::string job;
  // Polls at most 600 times with 50 ms pauses, about 30 seconds, because the queue handles the job
  // in its own time.
  for (int wait = 0; wait < 600 && job.empty(); ++wait) {
    for (const std::string& file : captured())
      if (!before.contains(file)) job = file;
    if (job.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(job.empty()) << "no job reached " << jobs;
  const std::string text = CommandOutput("pdftotext '" + job + "' -");
  std::size_t sets = 0;
  for (std::size_t p = text.find("Corvalen Report"); p != std::string::npos;
       p = text.find("Corvalen Report", p + 1))
    ++sets;
  EXPECT_EQ(sets, 2u);
  EXPECT_NE(text.find(report_.CurrentScript()->Lines[0]), std::string::npos);
}

// Under Xvfb: the script view with an error listed and its line red.
TEST_F(ScriptViewerFormTest, ScreenshotWithAnError) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (script_view_screenshot test)";
  form_->setWindowFlags(Qt::FramelessWindowHint);
  // Without a frame and placed at the origin, the form starts exactly at the corner of the virtual
  // screen.
  form_->setGeometry(0, 0, 952, 656);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  Edit();
  InsertLine(LineStarting("Title="), "NoSuchStatement=12");
  form_->btTest->click();
  form_->lbErrors->setCurrentRow(0);
  // Keeps the event loop running so that the new colours and the list are painted before the
  // picture is taken.
  QTest::qWait(300);
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  const std::string shot = (out / "script_view_errors.png").string();
  EXPECT_EQ(
      std::system(("'" LUMI_TESTKIT_DIR "/xvfb.sh' shot '" + std::string(run) + "' '" + shot + "'")
                      .c_str()),
      0);
}

}  // namespace
}  // namespace qy
