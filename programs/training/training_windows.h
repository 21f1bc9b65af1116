// The training program's eight windows: yellow, cut to an ellipse with a red
// outline, on top of other programs and moved by dragging them anywhere. The
// main window owns the others, listens for the designer's events and plays
// them on the player.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programs/training/training_player.h"

class QListWidget;
class QMediaPlayer;
class QPushButton;
class QScrollArea;
class QSlider;
class QTextBrowser;
class QToolButton;
class QVideoWidget;

namespace qy {
class CopyDataReceiver;
}

namespace qy::training {

class TMainTrainingForm;

// The clips play through Qt's FFmpeg media back end, which reads them with
// the system's libav libraries alone; a back end named in QT_MEDIA_BACKEND
// wins. Called before the application object is made.
void ChooseMediaBackend();

// The common look: colour, ellipse, outline, dragging.
class TTrainingWindow : public QWidget {
 public:
  TTrainingWindow(TMainTrainingForm* main, const char* name, QSize client, TRect region, int inset,
                  int penWidth, bool tool);
  // Cuts the window to the ellipse inscribed in `region` (left, top, right,
  // bottom in window coordinates, right and bottom outside it) and
  // keeps its outline, moved into client coordinates, for painting.
  void SetEllipticRegion(TRect region, int inset, int frameBorder, int captionHeight);
  QRect Outline() const { return outline_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // A title, bubble or picture that drags the window like its background.
  void Draggable(QWidget* child);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Side lines of the video and comment windows, the frame of the result one.
  enum class Decor { None, SideLines, Frame } decor_ = Decor::None;
  bool refreshOnHide_ = false;
  // The program's main window (the main window itself sets it to itself).
  TMainTrainingForm* main_;

 private:
  QRect outline_;
  int penWidth_;
  QPoint dragFrom_;
};

// Two bubble texts and OK: the message and error windows.
class TDlgTextPairForm : public TTrainingWindow {
 public:
  TDlgTextPairForm(TMainTrainingForm* main, const char* name, QSize client, TRect region, int inset,
                   int penWidth, const char* firstColour);
  void SetTexts(const std::string& first, const std::string& second);
  QLabel* First;
  QLabel* Second;
  QPushButton* Ok;
};

class TDlgStartForm : public TTrainingWindow {
 public:
  explicit TDlgStartForm(TMainTrainingForm* main);
  QLabel* Bubble1;
  QPushButton* Ok;
  QPushButton* Exit;
  QTimer BubbleTimer;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

class TDlgEndForm : public TTrainingWindow {
 public:
  explicit TDlgEndForm(TMainTrainingForm* main);
  QPushButton* Exit;
};

// The expected report: the lesson folder's Result.emf drawn, else its
// Result.bmp; raises 4 when it has neither.
QPixmap ResultPicture(const std::string& folder);

// The expected report as a picture.
class TDlgResultForm : public TTrainingWindow {
 public:
  explicit TDlgResultForm(TMainTrainingForm* main);
  // Loads Result.emf, else Result.bmp, of the lesson folder; raises 4.
  void ShowResult();
  QLabel* Picture;
  QScrollArea* Scroll;
};

// A help page about the step.
class TDlgTextForm : public TTrainingWindow {
 public:
  explicit TDlgTextForm(TMainTrainingForm* main);
  static constexpr int kHomePage = -1000;
  // The page "Training<exercise>_<step>" (the start clip's step is -1), or
  // the training home for kHomePage.
  void ShowComment(int step);
  std::string Page;  // the page shown last
  QTextBrowser* Browser;
};

// The clip of each wizard step, beside the designer's wizard window.
class TDlgVideoForm : public TTrainingWindow {
 public:
  explicit TDlgVideoForm(TMainTrainingForm* main);
  ~TDlgVideoForm() override;
  void PlaySequence(const std::vector<std::string>& lines);
  void StopPrompt();
  void RefreshVideo();
  void StopAll();

  bool Prompt = true;
  bool Playing = false;
  QRect ClientRect;
  std::uintptr_t ClientId = 0;  // the wizard window's X11 id
  QLabel* SubTitle;
  QMediaPlayer* Player;
  QVideoWidget* Video;
  QSlider* Track;
  QToolButton* PlayButton;
  QToolButton* PauseButton;
  QPushButton* Explanations;
  QPushButton* Result;
  QTimer Progress, PromptTimer, Refresh, EndOfClip;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Load(const std::string& file);
  void OnProgress();
  void OnEndOfClip();
  void OnPrompt();
  void OnRefresh();
};

class TMainTrainingForm : public TTrainingWindow {
 public:
  // `program`: reads the configuration and the exercises still to do, binds
  // the language library and listens (false for a form a test sets up).
  explicit TMainTrainingForm(bool program = true);
  ~TMainTrainingForm() override;

  TTrainingPlayer Player;
  // The screen rectangle of a designer window by its X11 id; none when it
  // cannot be found (tests set their own).
  std::function<std::optional<QRect>(std::uintptr_t)> FindWindow;
  // Brings a designer window to the front by its X11 id.
  std::function<void(std::uintptr_t)> ActivateWindow;
  std::string HelpFile;
  int FrameBorder = 0, CaptionHeight = 0, ToolCaptionHeight = 0;
  bool NarrowScreen = false;
  bool Terminating = false;

  QListWidget* Exercises;
  QPushButton* Exit;
  TDlgStartForm* Start;
  TDlgEndForm* End;
  TDlgTextPairForm* Error;
  TDlgTextPairForm* Message;
  QPointer<TDlgVideoForm> VideoForm;
  QPointer<TDlgTextForm> Comment;
  QPointer<TDlgResultForm> ResultForm;

  // Takes the program's copy-data class: the designer's events come in.
  void Listen();
  std::function<void()> OnClosed;  // the main window closed

  void ShowTrainingWindow(QWidget* window, bool replace);
  void ShowTrainingMessage(const std::string& first, const std::string& second);
  void ShowTrainingError(const std::string& first, const std::string& second);
  void RefreshVideo();
  void ChooseExercise(int index);
  // The exercise's icon file (FavoritePath/Live/Demo/<report>.ico).
  std::string IconFile(int exercise) const;
  std::string ExerciseTitle() const;
  std::string FavoritePath;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ReadConfiguration();
  void ConnectView();
  void FillExercises();
  void HandleWaiting();

  QWidget* current_ = nullptr;
  std::unique_ptr<CopyDataReceiver> receiver_;
};

}  // namespace qy::training
