// The training link on the real main window: a fake training program
// listens under the training class on a thread and sends the designer its
// events while the window's event loop runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "app/main_form.h"
#include "app/training_connection.h"
#include "env/tests/data_test_support.h"
#include "lib/gui/welcome_window.h"
#include "lib/msg_names.h"
#include "lib/system/copydata.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class TrainingLinkTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // Sockets of this test alone, in a folder short enough for their names.
    char run[] = "/tmp/lumi-training-XXXXXX";
    ASSERT_NE(mkdtemp(run), nullptr);
    run_ = run;
    setenv("XDG_RUNTIME_DIR", run, 1);
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    QApplication::setApplicationName("Quillory");
    Store(crUser, ModuleName(), "Banner", "0");
    Store(crUser, ModuleName(), "Welcome", "0");
    env_->UserRights = 31;
  }
  TMainFormServices Services() {
    TMainFormServices s;
    s.DefaultPrinterExists = [] { return true; };
    s.OpenReport = [this](const std::string& file, const mainwin::Lines&, const std::string&) {
      opened.push_back(file);
    };
    return s;
  }
  // Sends an event to a main window from another thread while the window's
  // loop runs; the window's answer.
  static std::int64_t SendToDesigner(std::uint32_t code, const std::vector<std::string>* lines,
                                     const char* windowClass = training::kDesignerClass) {
    auto answer =
        std::async(std::launch::async, [=] { return SendCopyDataMsg(windowClass, code, lines); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
  }
  void TearDown() override {
    fs::remove_all(run_);
    DataTest::TearDown();
  }
  std::vector<std::string> opened;
  ScriptedUIService* ui_ = nullptr;
  fs::path run_;
};

TEST_F(TrainingLinkTest, EventsFromTheTrainingProgram) {
  TMainForm form(*env_, {}, Services());
  ASSERT_TRUE(form.Training && form.Training->Listening());
  // The start timer has not run yet.
  EXPECT_EQ(SendToDesigner(training::evStateQuery, nullptr), 0);
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
  EXPECT_EQ(SendToDesigner(training::evStateQuery, nullptr), 1);

  const std::string demo = env_->FavoriteLiveFolderPath("Demo");
  ASSERT_FALSE(demo.empty());
  const std::vector<std::string> outside{"../x.qnd"}, inside{"SalesByRegion.qnd"};
  EXPECT_EQ(SendToDesigner(training::evOpenDemoReport, &outside), 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(SendToDesigner(training::evOpenDemoReport, &inside), 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0]).filename(), "SalesByRegion.qnd");

  // An unknown event is answered and shown as 6.
  EXPECT_EQ(SendToDesigner(42, nullptr), 1);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::BadFunctionCall)), std::string::npos);

  // Event 8 lets the user go on.
  EXPECT_FALSE(form.Training->Link.NextAllowed);
  EXPECT_EQ(SendToDesigner(training::evNextAllowed, nullptr), 1);
  EXPECT_TRUE(form.Training->Link.NextAllowed);
}

TEST_F(TrainingLinkTest, ClosingTheDesignerStopsTheTraining) {
  CopyDataReceiver fake(training::kTrainingClass);
  ASSERT_TRUE(fake.Ok());
  std::mutex mutex;
  std::vector<std::uint32_t> received;
  std::atomic<bool> stop = false;
  std::thread listener([&] {
    while (!stop)
      fake.HandleOne(
          [&](const CopyDataMessage& m) {
            std::lock_guard lock(mutex);
            received.push_back(m.code);
            return std::int64_t(1);
          },
          50);
  });
  const fs::path program = folder_ / "bin" / "training";
  std::ofstream(program) << "#!/bin/sh\n";
  {
    TMainForm form(*env_, {}, Services());
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.FStarted; }));
    form.Training->Link.Start(program.string(), training::LinkLines("Quillory", "", ""));
    EXPECT_TRUE(form.Training->TrainingActive());
    // The training program closing (event 5) forgets the link; link again.
    EXPECT_EQ(SendToDesigner(training::evTrainingClosed, nullptr), 1);
    EXPECT_FALSE(form.Training->TrainingActive());
    form.Training->Link.Start(program.string(), training::LinkLines("Quillory", "", ""));
    form.close();
  }
  stop = true;
  listener.join();
  EXPECT_EQ(received,
            (std::vector<std::uint32_t>{training::evLinked, training::evLinked, training::evStop}));
}

// The data browsing program keeps the designer's link under its own class
// (both may be linked at once); the retouching program has none: what is sent
// to it gets the default answer 0 and closes its welcome page.
TEST_F(TrainingLinkTest, EachProgramsLink) {
  TMainForm designer(*env_, {}, Services());
  ASSERT_TRUE(designer.Training->Listening());
  {
    TMainFormServices services = Services();
    services.Product = TProduct::Browser;
    TMainForm browser(*env_, {}, services);
    ASSERT_TRUE(browser.Training->Listening()) << "beside a running designer";
    browser.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.FStarted; }));
    EXPECT_EQ(SendToDesigner(training::evStateQuery, nullptr, "TTidewellMainForm"), 1);
    const std::vector<std::string> lines =
        training::LinkLines("Tidewell", "", "", "TTidewellMainForm");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "EditorHandle=TTidewellMainForm"), lines.end());
  }
  TMainFormServices services = Services();
  services.Product = TProduct::Retoucher;
  TMainForm retoucher(*env_, {}, services);
  ASSERT_TRUE(retoucher.Training->Listening());
  EXPECT_FALSE(retoucher.Training->Linked());
  retoucher.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return retoucher.FStarted; }));
  // A welcome page of its own to close.
  fs::create_directories(folder_ / "help");
  std::ofstream(folder_ / "help" / "Welcome.htm") << "<html><body>Bienvenue</body></html>";
  env_->Help.HelpFile = (folder_ / "help").string() + "/";
  retoucher.ShowWelcomePage();
  ASSERT_TRUE(retoucher.Display_WelcomePage->isChecked());
  ASSERT_NE(OpenWebBrowser(), nullptr);
  const std::vector<std::string> inside{"SalesByRegion.qnd"};
  EXPECT_EQ(SendToDesigner(training::evOpenDemoReport, &inside, "TPagemenderMainForm"), 0);
  EXPECT_EQ(SendToDesigner(training::evStateQuery, nullptr, "TPagemenderMainForm"), 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(ui_->asked.empty());
  EXPECT_FALSE(retoucher.Display_WelcomePage->isChecked());
  EXPECT_EQ(OpenWebBrowser(), nullptr);
  // Nothing starts a training program from it.
  const fs::path program = folder_ / "bin" / "training";
  std::ofstream(program) << "#!/bin/sh\n";
  retoucher.Training->Help_TrainingClick();
  EXPECT_FALSE(retoucher.Training->TrainingActive());
}

}  // namespace
}  // namespace qy
