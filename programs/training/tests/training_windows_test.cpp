// The training windows as the designer drives them: a Python client sends
// the copy-data events and listens for the player's; QTest clicks the
// windows (offscreen). Under Xvfb the eight windows are photographed.
#include "programs/training/training_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>

#include "lib/config.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/tests/test_support.h"
#include "output/page/emf_writer.h"

namespace qy::training {
namespace {

namespace fs = std::filesystem;

class TrainingWindows : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    // Socket names are short: the runtime folder is a fresh one in /tmp.
    char runtime[] = "/tmp/trainingXXXXXX";
    ASSERT_TRUE(mkdtemp(runtime));
    runtime_ = runtime;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime_.string()));
    // The user's store, where "TrainingToDo" is read and written.
    fs::create_directories(folder_ / "bin");
    SetProgramFileName((folder_ / "bin" / "training").string());
    ini_ = (folder_ / "main.ini").string();
    std::ofstream(folder_ / "bin" / "lumidesk.ini") << "[General]\nMainConfig=" << ini_ << "\n";
    std::ofstream(ini_) << "[General]\nTrainingToDo=1,3\n";
    bool canEdit = false;
    InitConfiguration("", canEdit);
    fs::create_directories(folder_ / "suite" / "lang" / "fr");
  }
  void TearDown() override {
    fs::remove_all(runtime_);
    FreeConfiguration();
    FoundationTest::TearDown();
  }
  // A form as the program makes it, over the test's suite folder.
  std::unique_ptr<TMainTrainingForm> Form() {
    auto form = std::make_unique<TMainTrainingForm>(false);
    form->Player.SuitePath = (folder_ / "suite").string() + "/";
    form->Player.UserLanguage = "fr";
    form->Player.ToDo = ParseToDo("1,3");
    form->FavoritePath = (folder_ / "fav").string() + "/";
    return form;
  }
  QStringList Client(const QStringList& arguments) const {
    return QStringList{TRAINING_CLIENT} + arguments;
  }
  // Runs the client while the windows keep handling events; its output.
  std::string Run(const QStringList& arguments) {
    QProcess client;
    client.start("/usr/bin/python3", Client(arguments));
    while (client.state() != QProcess::NotRunning)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    return client.readAllStandardOutput().trimmed().toStdString();
  }
  int Send(int code, const QStringList& lines = {}) {
    return std::stoi(Run(QStringList{"send", QString::number(code)} + lines));
  }
  void MakeLessons() { Run({"lessons", QString::fromStdString(DataFile())}); }
  std::string DataFile() const { return (folder_ / "suite/lang/fr/Training.dat").string(); }
  std::string Stored(const std::string& name) {
    const TConfigCloser closer;
    OpenConfig(crUser, "", false);
    return ConfigAsString(name, false);
  }

  fs::path runtime_;
  std::string ini_;
};

// A 300 x 200 metafile: a red ellipse on white.
std::string Metafile() {
  page::PageDisplayList page;
  page.Width = 300;
  page.Height = 200;
  page::ShapeRecord ellipse;
  ellipse.Shape = page::ShapeRecord::Ellipse;
  ellipse.Rect = {50, 50, 250, 150};
  ellipse.Pen.Color = RGB(255, 0, 0);
  ellipse.Brush.Color = RGB(255, 0, 0);
  page.Records.push_back(ellipse);
  const std::vector<std::uint8_t> bytes = page::WriteEmf(page);
  return {bytes.begin(), bytes.end()};
}

const QStringList kLink = {"Title=Quillory", "ProductHelpFile=/nowhere/",
                           "EditorHandle=TQuilloryMainForm"};

// Each window's ellipse and its red outline lie whole in the window: none
// is cut at the bottom (those wider than their window keep straight sides).
TEST_F(TrainingWindows, EachEllipseIsWholeInsideItsWindow) {
  auto form = Form();
  for (TTrainingWindow* window : std::initializer_list<TTrainingWindow*>{
           form.get(), form->Start, form->End, form->Error, form->Message}) {
    SCOPED_TRACE(window->objectName().toStdString());
    EXPECT_TRUE(window->rect().contains(window->Outline()));
    EXPECT_TRUE(window->rect().contains(window->mask().boundingRect()));
  }
}

TEST_F(TrainingWindows, TheDesignerDrivesALesson) {
  MakeLessons();
  auto form = Form();
  form->Listen();
  form->show();
  // The player's own events go to the designer's class, where the client listens.
  QProcess designer;
  designer.start("/usr/bin/python3", Client({"listen"}));
  ASSERT_TRUE(designer.waitForReadyRead(30000));
  ASSERT_EQ(designer.readLine().trimmed(), "ready");

  EXPECT_EQ(Send(1, kLink + QStringList{"ExerID=21"}), 1);  // not an exercise: linked only
  EXPECT_EQ(form->Player.CurrentExercise, -1);
  EXPECT_EQ(form->windowTitle().toStdString(), LangStr(Msg::TrainingTitle) + " Quillory");
  for (int code : {0, 8, 10}) EXPECT_EQ(Send(code), 0) << code;

  EXPECT_EQ(Send(1, kLink + QStringList{"ExerID=1"}), 1);
  EXPECT_TRUE(form->Start->isVisible());
  EXPECT_FALSE(form->isVisible());
  QTest::mouseClick(form->Start->Ok, Qt::LeftButton);
  ASSERT_TRUE(form->VideoForm);
  TDlgVideoForm& video = *form->VideoForm;
  video.StopPrompt();  // no prompt window over the checks below
  EXPECT_TRUE(video.isVisible());
  EXPECT_FALSE(form->Start->isVisible());
  EXPECT_EQ(video.Player->source().fileName(), "Start.avi");
  EXPECT_TRUE(designer.waitForFinished(30000));
  EXPECT_EQ(designer.readAll().trimmed(), "8");

  QSignalSpy loads(video.Player, &QMediaPlayer::sourceChanged);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Send(4, {"Sequence=1", QString("SubTitle=Page %1").arg(i), "ClientHandle=0"}), 1);
  EXPECT_EQ(loads.count(), 1);
  EXPECT_EQ(video.Player->source().fileName(), "Clip1.avi");
  EXPECT_EQ(video.SubTitle->text(), "Page 0");
  // A step whose clip the lessons lack: placed left of the wizard window
  // found by its id, nothing played, and the step is not tried again.
  form->FindWindow = [](std::uintptr_t id) -> std::optional<QRect> {
    if (id == 77) return QRect(900, 400, 500, 300);
    return std::nullopt;
  };
  EXPECT_EQ(Send(4, {"Sequence=2", "SubTitle=Sans clip", "ClientHandle=77"}), 1);
  EXPECT_EQ(video.pos(), QPoint(900 - 592 - 10, 200));
  EXPECT_TRUE(video.Player->source().isEmpty());
  EXPECT_EQ(form->Player.CurrentSequence, 2);
  EXPECT_EQ(Send(4, {"Sequence=1", "SubTitle=Page", "ClientHandle=0"}), 1);

  EXPECT_EQ(Send(9), 0);
  EXPECT_TRUE(form->Error->isVisible());
  EXPECT_EQ(form->Error->Second->text().toStdString(), LangStr(Msg::TrainingClickOk));
  QTest::mouseClick(form->Error->Ok, Qt::LeftButton);

  const QStringList page = {"0", "Nom base de données=Tx_Demo", "Connecteur=TextFile"};
  EXPECT_EQ(Send(3, page), 1);
  EXPECT_FALSE(form->Error->isVisible());
  EXPECT_EQ(Send(3, page + QStringList{"Filtre=Pays"}), 0);
  EXPECT_EQ(form->Error->Second->text().toStdString(),
            LangStr(Msg::TrainingCheckItem) + "\r\nFiltre");
  QTest::mouseClick(form->Error->Ok, Qt::LeftButton);

  EXPECT_EQ(Send(5), 1);
  EXPECT_EQ(Stored("TrainingToDo"), "3");
  EXPECT_TRUE(form->End->isVisible());
  EXPECT_FALSE(video.isVisible());
}

TEST_F(TrainingWindows, ATruncatedLessonFileIsANumberedMessage) {
  std::ofstream(DataFile()) << "PK\x03\x04 not a whole archive";
  auto form = Form();
  form->Listen();
  EXPECT_EQ(Send(1, kLink + QStringList{"ExerID=2"}), 1);
  EXPECT_FALSE(form->Start->isVisible());
  // The error box of the failed start, with the file named.
  ASSERT_FALSE(ui_->asked.empty());
  const std::string shown = ui_->asked.back().text;
  EXPECT_NE(shown.find(LangStr(Msg::CantLoad)), std::string::npos) << shown;
  EXPECT_NE(shown.find(DataFile()), std::string::npos) << shown;
  EXPECT_EQ(Send(5), 1);
}

// A click on an exercise with an earlier one still to do asks first.
TEST_F(TrainingWindows, ChoosingAheadOfTheExercisesToDoAsks) {
  MakeLessons();
  auto form = Form();  // exercises 1 and 3 to do
  const auto click = [&](int row) {
    const QListWidgetItem* item = form->Exercises->item(row);
    QTest::mouseClick(form->Exercises->viewport(), Qt::LeftButton, {},
                      form->Exercises->visualItemRect(item).center());
  };
  form->show();
  ui_->buttons = {IDNO};
  click(4);
  EXPECT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(form->Player.CurrentExercise, -1);
  click(0);  // nothing before the first: no question
  EXPECT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(form->Player.CurrentExercise, 0);
  EXPECT_TRUE(form->Start->isVisible());
  EXPECT_FALSE(form->isVisible());
}

// The expected report is the lesson's metafile drawn, else its bitmap; with
// neither the button gives message 4.
TEST_F(TrainingWindows, TheExpectedResultIsTheLessonsPicture) {
  MakeLessons();
  auto form = Form();
  form->ChooseExercise(0);
  ASSERT_TRUE(form->VideoForm);
  const std::string folder = form->Player.TrainingFolder;
  QTest::mouseClick(form->VideoForm->Result, Qt::LeftButton);
  EXPECT_FALSE(form->ResultForm->isVisible());
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::FileNotFound)), std::string::npos);

  QImage bitmap(40, 30, QImage::Format_RGB32);
  bitmap.fill(Qt::green);
  bitmap.save(QString::fromStdString(folder + "Result.bmp"), "BMP");
  EXPECT_EQ(ResultPicture(folder).size(), QSize(40, 30));

  std::ofstream(folder + "Result.emf", std::ios::binary) << Metafile();
  QTest::mouseClick(form->VideoForm->Result, Qt::LeftButton);
  EXPECT_TRUE(form->ResultForm->isVisible());
  const QImage shown = form->ResultForm->Picture->pixmap().toImage();
  EXPECT_EQ(shown.size(), QSize(300, 200));
  EXPECT_EQ(shown.pixelColor(150, 100), QColor(Qt::red));  // the ellipse's middle
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::white));
  const QWidget* canvas = form->ResultForm->Scroll->widget();
  EXPECT_TRUE(canvas->rect().contains(form->ResultForm->Picture->geometry()));
}

// Skipped before its folder is made: the offscreen run of the same test
// must not empty the folder of the run under Xvfb.
class TrainingScreenshot : public TrainingWindows {
 protected:
  void SetUp() override {
    if (!std::getenv("LUMI_SCREENSHOT_RUN"))
      GTEST_SKIP() << "runs under Xvfb (training_screenshots)";
    TrainingWindows::SetUp();
  }
  void TearDown() override {
    if (std::getenv("LUMI_SCREENSHOT_RUN")) TrainingWindows::TearDown();
  }
};

// The eight windows, one picture of the whole screen each (the ellipse is
// the window's shape on the X server), on the first exercise.
TEST_F(TrainingScreenshot, EightWindows) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  MakeLessons();
  auto form = Form();
  const fs::path out = fs::path(run) / ".." / "screenshots";
  fs::create_directories(out);
  const auto shot = [&](QWidget* window, const char* name) {
    for (QWidget* other : QApplication::topLevelWidgets())
      if (other != window) other->hide();
    window->show();
    window->raise();
    QTest::qWait(500);
    const std::string file = (out / name).string() + ".png";
    EXPECT_EQ(QProcess::execute(LUMI_PROJECT_DIR "/testkit/xvfb.sh",
                                {"shot", run, QString::fromStdString(file)}),
              0);
    EXPECT_GT(fs::file_size(file), 1000u) << name;
  };
  shot(form.get(), "main");
  form->ChooseExercise(0);
  ASSERT_TRUE(form->VideoForm);
  shot(form->Start, "start");
  form->Player.ConfirmStart();
  form->VideoForm->StopPrompt();
  QTest::qWait(1500);
  shot(form->VideoForm, "video");
  form->HelpFile = (folder_ / "help").string() + "/";
  fs::create_directories(folder_ / "help");
  std::ofstream(folder_ / "help" / "Training1_-1.htm")
      << "<html><body><h2>Le clip de d&eacute;part</h2><p>Ouvrez l'assistant de conception "
         "de rapport.</p></body></html>";
  form->Comment->ShowComment(-1);
  shot(form->Comment, "comment");
  std::ofstream(form->Player.TrainingFolder + "Result.emf", std::ios::binary) << Metafile();
  form->ResultForm->ShowResult();
  shot(form->ResultForm, "result");
  form->Message->SetTexts(LangStr(Msg::TrainingYourTurn), LangStr(Msg::TrainingRepeatInWizard));
  shot(form->Message, "message");
  form->Error->SetTexts(LangStr(Msg::TrainingNotSame), LangStr(Msg::TrainingClickOk));
  shot(form->Error, "error");
  shot(form->End, "end");
}

}  // namespace
}  // namespace qy::training
