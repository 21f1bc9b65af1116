// The questions asked before a changed report is left, answered by a
// scripted UI service; the save dialog is the test's chooser.
#include "report/run/files/save_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/tests/test_support.h"
#include "platform/scripted_ui_service.h"
#include "report/run/files/report_file.h"
#include "report/run/quillory.h"
#include "report/run/tests/run_test_devices.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The baseline the tests compare file bytes with: a file still equal to it has not been saved
// over.
const std::string kSavedReport =
    "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tRetouches=3\r\n\tPaperSize=A4\r\nREPORT\r\n"
    "\tBlock=Detail\r\n\t\tHeight=0.5\r\n";

class SaveChangesTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    CurrentRun().qyMuteMode = false;
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    // The texts are fetched after the library is bound to French, since the tests look for French
    // wording in the questions.
    run_->Language = LanguageTexts(Process().Language);
    report_ = std::make_unique<TQuillory>(nullptr);
    device_ = std::make_unique<testing::PageTestDevice>(*report_);
    holder_ = std::make_unique<TDeviceReport>(*device_, *report_);
    file_ = folder_ / "sales.qnd";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded. Binary mode keeps the line ends as written.
    std::ofstream(file_, std::ios::binary) << kSavedReport;
    LoadReportFile(*holder_, file_.string());
    // Folder and name together lead back to file_, which is where a plain save writes.
    report_->ReportDir = folder_.string();
    report_->SetReportName("sales.qnd");
    report_->FolderGiven = true;
    // Answers are taken from the front of chosen_, and an empty list stands for a closed dialog.
    // The call is recorded first, so a cancelled dialog is counted in dialogs_ too.
    hooks_.ChooseFileName = [this](const std::string& caption, const std::string& filter,
                                   const std::string& proposed) -> std::optional<std::string> {
      dialogs_.push_back(caption + "|" + filter + "|" + proposed);
      if (chosen_.empty()) return std::nullopt;
      std::string next = chosen_.front();
      chosen_.erase(chosen_.begin());
      return next;
    };
  }
  void TearDown() override {
    // The holder was built on the device and the report, and the device on the report, so they go
    // in reverse order.
    holder_.reset();
    device_.reset();
    report_.reset();
    FoundationTest::TearDown();
  }
  // The report changed: a block more, so that the saved file differs.
  void Change() {
    // The counter runs through the whole test, giving Block1, Block2 and so on, so repeated
    // changes never reuse a name.
    holder_->CreateStandardBlock("Block" + std::to_string(++changes_));
    device_->SetModified(true);
  }
  // Gives an empty string for a file that cannot be opened, which also differs from kSavedReport.
  std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path file_;
  std::unique_ptr<TQuillory> report_;
  std::unique_ptr<testing::PageTestDevice> device_;
  std::unique_ptr<TDeviceReport> holder_;
  int changes_ = 0;
  TSaveChangesHooks hooks_;
  std::vector<std::string> chosen_, dialogs_;
};

TEST_F(SaveChangesTest, TheAnswersOfTheQuestionDecideWhetherTheReportIsSaved) {
  struct Case {
    bool withCancel;
    int button;
    int answer;
    bool saved, modifiedAfter;
  };
  // No means different things: without a Cancel button it answers cancel and the report stays
  // modified, with one it answers no and the modified mark is dropped.
  const Case cases[] = {
      {false, IDYES, kAnswerYes, true, false},      {false, IDNO, kAnswerCancel, false, true},
      {true, IDYES, kAnswerYes, true, false},       {true, IDNO, kAnswerNo, false, false},
      {true, IDCANCEL, kAnswerCancel, false, true},
  };
  for (const Case& c : cases) {
    // An earlier case may have saved over the file. Without the baseline put back, the No case
    // after the first Yes would look saved.
    std::ofstream(file_, std::ios::binary) << kSavedReport;
    Change();
    ui_->buttons = {c.button};
    ui_->asked.clear();
    EXPECT_EQ(SaveChanges(*holder_, true, c.withCancel, false, hooks_), c.answer) << c.button;
    ASSERT_EQ(ui_->asked.size(), 1u);
    // The expected text stops before an accented letter, so the check does not depend on its
    // encoding.
    EXPECT_NE(ui_->asked[0].text.find("Enregistrer les modifications effectu"), std::string::npos);
    EXPECT_EQ(Bytes(file_) != kSavedReport, c.saved) << c.withCancel << " " << c.button;
    EXPECT_EQ(device_->Modified, c.modifiedAfter) << c.withCancel << " " << c.button;
    EXPECT_TRUE(device_->PrintingAllowed);
  }
  // Nothing changed: nothing asked, nothing saved.
  device_->Modified = false;
  ui_->asked.clear();
  EXPECT_EQ(SaveChanges(*holder_, true, true, false, hooks_), kAnswerYes);
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(SaveChangesTest, ScriptErrorsAndAFolderNeverGivenChangeTheQuestion) {
  TScriptErrorList errors(1);
  report_->ScriptErrors = &errors;
  Change();
  ui_->buttons = {IDNO};
  // The second argument asks for no question, yet script errors bring one up all the same.
  EXPECT_EQ(SaveChanges(*holder_, false, true, false, hooks_), kAnswerNo);
  EXPECT_NE(ui_->asked.back().text.find("contient des erreurs"), std::string::npos);
  // Ends the error case and also drops the pointer to a local list, which the report would
  // outlive.
  report_->ScriptErrors = nullptr;
  // Without asking and without errors, the report is saved at once.
  Change();
  ui_->asked.clear();
  EXPECT_EQ(SaveChanges(*holder_, false, true, false, hooks_), kAnswerYes);
  EXPECT_TRUE(ui_->asked.empty());
  EXPECT_NE(Bytes(file_), kSavedReport);
  // A report built in memory asks for its definition, then for a file.
  report_->FolderGiven = false;
  report_->HeldInMemory = true;
  Change();
  ui_->buttons = {IDYES};
  // The name is given without an extension; the checks below expect .qnd to be added to both the
  // file and the report's name.
  chosen_ = {(folder_ / "new report").string()};
  EXPECT_EQ(SaveChanges(*holder_, true, true, false, hooks_), kAnswerYes);
  EXPECT_NE(ui_->asked.back().text.find("Enregistrer la d"), std::string::npos);
  // The saves before this one opened no dialog, because the folder was given then.
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0], "Enregistrer le rapport|Rapport Lumidesk 4|*.qnd|" + file_.string());
  EXPECT_TRUE(fs::exists(folder_ / "new report.qnd"));
  EXPECT_EQ(report_->ReportName(), "new report.qnd");
  EXPECT_TRUE(report_->FolderGiven);
}

TEST_F(SaveChangesTest, TheSaveDialogConfirmsAnExistingFileAndCancelsWhenClosed) {
  Change();
  const fs::path other = folder_ / "other.qnd";
  std::ofstream(other, std::ios::binary) << "keep";
  // "Save as": the existing file is refused once, then another name chosen.
  ui_->buttons = {IDYES, IDNO};
  chosen_ = {other.string(), (folder_ / "third.qnd").string()};
  EXPECT_EQ(SaveChanges(*holder_, true, true, true, hooks_), kAnswerYes);
  EXPECT_EQ(Bytes(other), "keep");
  EXPECT_TRUE(fs::exists(folder_ / "third.qnd"));
  EXPECT_EQ(dialogs_.size(), 2u);
  // The dialog closed: cancel, and the report stays modified.
  Change();
  ui_->buttons = {IDYES};
  // chosen_ was used up above, so the chooser returns no name.
  EXPECT_EQ(SaveChanges(*holder_, true, true, true, hooks_), kAnswerCancel);
  EXPECT_TRUE(device_->Modified);
  // Without a chooser of the program's the UI service chooses; its file
  // chooser closed (as the mute service's always is) cancels.
  ui_->buttons = {IDYES};
  ui_->files = {std::nullopt};
  EXPECT_EQ(SaveChanges(*holder_, true, true, true, {}), kAnswerCancel);
  ASSERT_EQ(ui_->fileBoxes.size(), 1u);
  EXPECT_EQ(ui_->fileBoxes[0].caption, "Enregistrer le rapport");
  EXPECT_TRUE(ui_->fileBoxes[0].save);  // a chooser where a new name may be typed
  // No new change is needed: the cancelled attempts left the report modified, so the question
  // comes again.
  ui_->buttons = {IDYES};
  ui_->files = {(folder_ / "fourth.qnd").string()};
  EXPECT_EQ(SaveChanges(*holder_, true, true, true, {}), kAnswerYes);
  EXPECT_TRUE(fs::exists(folder_ / "fourth.qnd"));
}

TEST_F(SaveChangesTest, AChangedSubReportIsOfferedUnderItsOwnFile) {
  const fs::path sub = folder_ / "detail.qnd";
  std::ofstream(sub, std::ios::binary) << kSavedReport;
  // The sub-report changed while it was the current context; the main
  // report's blocks did not.
  device_->LoadDataContext(sub.string(), nullptr, true);
  // LoadedReport is the sub-report at this point, so the block goes there and the main report
  // keeps its saved content.
  device_->LoadedReport->CreateStandardBlock("Extra");
  device_->SetModified(true);
  device_->RestoreMainDataContext();
  // No has to come first: it leaves the sub-report unsaved, so the second pass still has something
  // to ask. After Yes there would be no question.
  for (const int button : {IDNO, IDYES}) {
    ui_->buttons = {button};
    ui_->asked.clear();
    // Refusing to save the sub-report still answers yes, unlike No for the main report, which
    // answers no when Cancel is offered.
    EXPECT_EQ(SaveChanges(*holder_, true, true, false, hooks_), kAnswerYes);
    ASSERT_EQ(ui_->asked.size(), 1u);
    EXPECT_NE(ui_->asked[0].text.find("sous-rapport"), std::string::npos);
    EXPECT_NE(ui_->asked[0].text.find("detail.qnd"), std::string::npos);
    EXPECT_EQ(Bytes(sub) != kSavedReport, button == IDYES);
    EXPECT_EQ(Bytes(file_), kSavedReport);
    // Whatever was loaded to save the sub-report, the main report is the current one again
    // afterwards.
    EXPECT_EQ(device_->LoadedReport, holder_.get());
    EXPECT_FALSE(device_->Modified);
    // Set by hand for the next pass and for the check after the loop, where the device is marked
    // modified and still no question is asked.
    device_->Modified = true;
  }
  // Saved, the sub-report is not asked about again.
  ui_->asked.clear();
  EXPECT_EQ(SaveChanges(*holder_, true, true, false, hooks_), kAnswerYes);
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(SaveChangesTest, AFailedSaveAnswersCancelAndKeepsTheReportModified) {
  Change();
  // Neither folder exists, so the file cannot be written there.
  report_->ReportDir = (folder_ / "missing" / "folder").string();
  ui_->buttons = {IDYES};
  // The user said Yes, but a caller that leaves on yes would lose the changes, so the failure is
  // answered as cancel.
  EXPECT_EQ(SaveChanges(*holder_, true, true, false, hooks_), kAnswerCancel);
  EXPECT_TRUE(device_->Modified);
}

TEST_F(SaveChangesTest, AReportProtectedAtLoadIsOfferedItsProtectionAgain) {
  holder_->Document().ProtectedAtLoad = true;
  bool protectedAgain = false;
  hooks_.Protect = [&] { protectedAgain = true; };
  Change();
  // The first button answers the protection question and runs the hook, the second declines the
  // save, which gives the final no.
  ui_->buttons = {IDYES, IDNO};
  EXPECT_EQ(SaveChanges(*holder_, true, true, false, hooks_), kAnswerNo);
  EXPECT_TRUE(protectedAgain);
  EXPECT_NE(ui_->asked[0].text.find("re-prot"), std::string::npos);
}

TEST_F(SaveChangesTest, AVersion2ReportSavedKeepsItsOriginalAndSaysSo) {
  std::ofstream(folder_ / "old.qy2", std::ios::binary) << "Version=2.5\r\n";
  report_->ReportVersion = "2.5";
  Change();
  // Called directly, without the save question, so the one message counted below comes from the
  // save itself.
  ASSERT_TRUE(SaveToFile(*holder_, (folder_ / "old").string()));
  EXPECT_EQ(report_->ReportName(), "old.qnd");
  EXPECT_NE(Bytes(folder_ / "old.qnd").find("Version=3.03b"), std::string::npos);
  EXPECT_EQ(Bytes(folder_ / "old.qy2"), "Version=2.5\r\n");
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find("old.qy2"), std::string::npos) << ui_->asked[0].text;
  EXPECT_FALSE(device_->Modified);
}

}  // namespace
}  // namespace qy
