/*
 * Shows the training windows and plays the lesson clips beside the designer's wizard, while the
 * player object keeps the state and decides what comes next. A message from the designer wakes the
 * socket notifier, goes through HandleWaiting to Player.HandleEvent and comes back as calls on the
 * view that ConnectView filled in. The video window then runs on timers: one watches the clip's
 * position, the next waits after its end, the last prompts the user to repeat the step. The
 * result, video and comment windows are rebuilt for each exercise because they read
 * CurrentExercise while being constructed. The main window shares two marks with the others:
 * current_, the window a replacement hides, and Terminating, which ends waiting loops and video
 * refreshes at closing.
 */
#include "programs/training/training_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSocketNotifier>
#include <QTextBrowser>
#include <QToolButton>
#include <QVideoWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/training_rules.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/gui/window_place.h"
#include "lib/help.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/system/copydata.h"
#include "lib/worklog.h"
#include "output/page/cairo_render.h"
#include "output/page/emf_reader.h"
#include "platform/app_info.h"
#include "platform/copydata.h"

namespace qy::training {

namespace {

QColor Yellow() { return {255, 220, 0}; }
QColor Red() { return {255, 0, 0}; }

// The size is in pixels because the labels have fixed pixel rectangles; a size in points would
// grow with the screen's resolution and overflow them.
QFont BoldArial(int pixels, bool underline = false) {
  QFont font("Arial");
  font.setPixelSize(pixels);
  font.setBold(true);
  font.setUnderline(underline);
  return font;
}

// A bubble text: bold, 13 pixels high, in its colour.
QLabel* Bubble(QWidget* parent, const char* name, int textNumber, const char* colour, QRect at) {
  // Text number 0 is passed for labels whose words come later, such as the pair filled by
  // SetTexts.
  QLabel* label = Named<QLabel>(parent, name, textNumber);
  label->setFont(BoldArial(13));
  label->setStyleSheet(QString("color: %1").arg(colour));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(at);
  return label;
}

QLabel* Title(QWidget* parent, const std::string& text, QRect at) {
  QLabel* label = Named<QLabel>(parent, "lblTitle");
  label->setFont(BoldArial(16));
  label->setStyleSheet("color: blue");
  label->setText(Q(text));
  label->setGeometry(at);
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, int textNumber, QRect at) {
  QPushButton* button = Named<QPushButton>(parent, name, textNumber);
  button->setGeometry(at);
  return button;
}

// The exercise's icon, empty when its file does not load.
QLabel* ExerciseIconLabel(TMainTrainingForm* main, QWidget* parent, QRect at) {
  QLabel* label = Named<QLabel>(parent, "imgExercise");
  // The exercise is read once, here, so the label keeps this icon until its window is rebuilt for
  // another exercise.
  label->setPixmap(QIcon(Q(main->IconFile(main->Player.CurrentExercise))).pixmap(at.size()));
  label->setGeometry(at);
  return label;
}

// Main, start, message, error, end and result windows open centred.
void Centre(QWidget* window) {
  // Uses the window's present size, so it is called after the base constructor has fixed that
  // size.
  window->move(PlaceInScreen({}, ScreenAreaOf(nullptr, window), window->size()).topLeft());
}

// The designer's window of an X11 id, where the platform has one.
std::optional<QRect> X11WindowRect(std::uintptr_t id) {
  // Window ids mean something only on the xcb platform; elsewhere, and for id 0, the caller gets
  // nothing and has to do without a position. Deleting the QWindow wrapper frees the wrapper
  // alone, not the designer's window.
  if (!id || QGuiApplication::platformName() != "xcb") return std::nullopt;
  std::unique_ptr<QWindow> window(QWindow::fromWinId(id));
  if (!window) return std::nullopt;
  return window->geometry();
}

// Asks the window manager to activate the designer's window.
void ActivateX11Window(std::uintptr_t id) {
  if (!id || QGuiApplication::platformName() != "xcb") return;
  std::unique_ptr<QWindow> window(QWindow::fromWinId(id));
  if (window) window->requestActivate();
}

}  // namespace

void ChooseMediaBackend() {
  // Has to run before the first media player is made, since Qt reads the variable when it loads
  // its multimedia backend. A value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// ----- The common look -----

TTrainingWindow::TTrainingWindow(TMainTrainingForm* main, const char* name, QSize client,
                                 TRect region, int inset, int penWidth, bool tool)
    : QWidget(nullptr, (tool ? Qt::Tool : Qt::Window) | Qt::WindowStaysOnTopHint |
                           (tool ? Qt::WindowFlags() : Qt::WindowMinimizeButtonHint)),
      main_(main),
      penWidth_(penWidth) {
  setObjectName(name);
  // The size comes before the region: SetEllipticRegion clamps the ellipse against width() and
  // height().
  setFixedSize(client);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Yellow());
  setPalette(colours);
  setAutoFillBackground(true);
  // The main window passes null here, as it has not measured its frame yet, and calls
  // SetEllipticRegion itself later. The other windows take the measured frame from it.
  if (main) SetEllipticRegion(region, inset, main->FrameBorder, main->ToolCaptionHeight);
}

// Turns a design rectangle, counted from the outer corner of the framed window, into the window's
// mask and the red outline drawn inside it. The fixed size must already be set.
void TTrainingWindow::SetEllipticRegion(TRect region, int inset, int frameBorder,
                                        int captionHeight) {
  // Right and Bottom are exclusive while QRect's corner points are inclusive, hence the - 1: 30 to
  // 450 gives a width of 420.
  QRect client = QRect(QPoint(region.Left, region.Top), QPoint(region.Right - 1, region.Bottom - 1))
                     .translated(-frameBorder, -captionHeight);
  // The window manager's frame stays outside the shape: an ellipse that
  // fits the window is moved inside it whole (the design counted a frame
  // above the client); one wider or higher keeps its straight sides.
  if (client.width() <= width())
    client.moveLeft(std::clamp(client.left(), 0, width() - client.width()));
  // For the error window without a frame, the ellipse is 420 high in a client of 428, so its top
  // may lie from 0 to 8 and the design's 30 becomes 8. The result window's ellipse is 1600 wide in
  // 912, so its left edge is not clamped and stays negative.
  if (client.height() <= height())
    client.moveTop(std::clamp(client.top(), 0, height() - client.height()));
  setMask(QRegion(client, QRegion::Ellipse));
  // The pen is centred on the outline, so the inset keeps its outer half within the mask: inset 6
  // with pen 6 leaves 3 pixels to spare.
  outline_ = client.adjusted(inset, inset, -inset, -inset);
}

void TTrainingWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Red(), penWidth_));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(outline_);
  // Where the ellipse is wider than the window the outline runs out of view at the sides, so a
  // straight line closes the shape there. The mask still clips these lines to the ellipse.
  const int w = width() - 1, h = height() - 1;
  if (decor_ == Decor::SideLines) {
    painter.drawLine(1, 1, 1, h);
    painter.drawLine(w, 1, w, h);
  } else if (decor_ == Decor::Frame) {
    painter.drawRect(QRect(QPoint(1, 1), QPoint(w, h)));
  }
}

void TTrainingWindow::mousePressEvent(QMouseEvent* event) {
  // Positions are global because the window moves under the pointer, which would shift local
  // coordinates during the drag.
  dragFrom_ = event->globalPosition().toPoint();
}

void TTrainingWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->globalPosition().toPoint();
  // Moves by the distance since the last event, not since the press: from 500 to 512 shifts the
  // window by 12, and the new point becomes the base. If the same move arrives twice, through a
  // label's filter and then the window itself, the second adds nothing.
  move(pos() + at - dragFrom_);
  dragFrom_ = at;
}

void TTrainingWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A window that lay over the video asks for its picture to be redrawn on leaving. During closing
  // this is skipped, so no refresh is started for windows that are going away.
  if (refreshOnHide_ && !main_->Terminating) main_->RefreshVideo();
}

// Lets the user drag the window by a label that covers its background; the filter feeds the
// child's mouse events to the window's own handlers.
void TTrainingWindow::Draggable(QWidget* child) { child->installEventFilter(this); }

bool TTrainingWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) mousePressEvent(static_cast<QMouseEvent*>(event));
  else if (event->type() == QEvent::MouseMove) mouseMoveEvent(static_cast<QMouseEvent*>(event));
  // The event is not consumed, so the child still receives it after the drag has been handled.
  return QWidget::eventFilter(watched, event);
}

// ----- Message and error -----

TDlgTextPairForm::TDlgTextPairForm(TMainTrainingForm* main, const char* name, QSize client,
                                   TRect region, int inset, int penWidth, const char* firstColour)
    : TTrainingWindow(main, name, client, region, inset, penWidth, true) {
  refreshOnHide_ = true;
  // Leaves 80 pixels on both sides, so the text stays clear of the curve: 340 wide in the message
  // window of 500, 294 in the error window of 454.
  const int w = client.width() - 160;
  First = Bubble(this, "lblText1", 0, firstColour, QRect(80, 110, w, 90));
  Second = Bubble(this, "lblText2", 0, "blue", QRect(80, 210, w, 90));
  Ok = Button(this, "btnOk", Msg::OkButton, QRect(client.width() / 2 - 50, 320, 100, 28));
  Ok->setDefault(true);
  Draggable(First);
  Draggable(Second);
  // OK only hides the window, which is kept and reused. Its hiding also releases a message or
  // error waiting for this one to leave.
  connect(Ok, &QPushButton::clicked, this, &QWidget::hide);
  TranslateForm(this);
  Centre(this);
}

void TDlgTextPairForm::SetTexts(const std::string& first, const std::string& second) {
  First->setText(Q(first));
  Second->setText(Q(second));
}

// ----- Start -----

TDlgStartForm::TDlgStartForm(TMainTrainingForm* main)
    : TTrainingWindow(main, "DlgStartForm", {791, 516}, {10, 30, 580, 480}, 2, 2, true) {
  Bubble1 = Bubble(this, "lblBubble1", Msg::TrainingStartBubble1, "blue", {120, 90, 340, 30});
  QLabel* second =
      Bubble(this, "lblBubble2", Msg::TrainingStartBubble2, "blue", {120, 140, 340, 60});
  QLabel* third =
      Bubble(this, "lblBubble3", Msg::TrainingStartBubble3, "blue", {120, 220, 340, 40});
  for (QLabel* label : {Bubble1, second, third}) Draggable(label);
  Ok = Button(this, "btnOk", Msg::OkButton, {170, 330, 100, 28});
  Ok->setDefault(true);
  Exit = Button(this, "btnExit", Msg::ExitButton, {300, 330, 100, 28});
  // The first bubble disappears 7 seconds after the window is shown, leaving the other two.
  BubbleTimer.setInterval(7000);
  BubbleTimer.setSingleShot(true);
  connect(&BubbleTimer, &QTimer::timeout, this, [this] { Bubble1->hide(); });
  // The wait cursor covers ConfirmStart, which plays the first clip and then sends event 8 to the
  // designer.
  connect(Ok, &QPushButton::clicked, this, [this] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    main_->Player.ConfirmStart();
    QApplication::restoreOverrideCursor();
  });
  // Exit closes the main window, whose closeEvent tells the designer and hides all the others,
  // this one included.
  connect(Exit, &QPushButton::clicked, main_, &QWidget::close);
  TranslateForm(this);
  Centre(this);
}

void TDlgStartForm::showEvent(QShowEvent* event) {
  TTrainingWindow::showEvent(event);
  // Started on showing, not in the constructor: this window is built with the main one and may
  // wait long before an exercise is chosen.
  BubbleTimer.start();
}

void TDlgStartForm::hideEvent(QHideEvent* event) {
  BubbleTimer.stop();
  TTrainingWindow::hideEvent(event);
}

// ----- End -----

TDlgEndForm::TDlgEndForm(TMainTrainingForm* main)
    : TTrainingWindow(main, "DlgEndForm", {393, 384}, {30, 30, 370, 370}, 2, 2, true) {
  Draggable(Bubble(this, "lblBubble", Msg::TrainingCongratulations, "blue", {80, 130, 230, 40}));
  Exit = Button(this, "btnExit", Msg::ExitButton, {146, 260, 100, 28});
  // As in the start window, leaving goes through the main window so that the designer is told.
  connect(Exit, &QPushButton::clicked, main_, &QWidget::close);
  TranslateForm(this);
  Centre(this);
}

// ----- Result -----

TDlgResultForm::TDlgResultForm(TMainTrainingForm* main)
    : TTrainingWindow(main, "DlgResultForm", {912, 861}, {-340, 75, 1260, 805}, 2, 2, true) {
  decor_ = Decor::Frame;
  refreshOnHide_ = true;
  // The result window alone is not a topmost window of the desktop.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  Draggable(Title(this, main->ExerciseTitle(), {96, 120, 720, 24}));
  Draggable(ExerciseIconLabel(main, this, {56, 124, 32, 32}));
  Scroll = Named<QScrollArea>(this, "sbResult");
  Scroll->setGeometry(20, 160, 872, 560);
  Scroll->setStyleSheet("QScrollArea { background: #c0c0c0 }");
  auto* canvas = new QWidget;
  canvas->setObjectName("pnlCanvas");
  canvas->setStyleSheet("#pnlCanvas { background: #c0c0c0 }");
  Picture = Named<QLabel>(canvas, "pbResult");
  Picture->setStyleSheet("background: white; border: 1px solid black");
  // The scroll area takes ownership of the canvas but does not size it; ShowResult does, once the
  // picture is known.
  Scroll->setWidget(canvas);
  QPushButton* ok = Button(this, "btnOk", Msg::OkButton, {406, 735, 100, 28});
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QWidget::hide);
  TranslateForm(this);
  Centre(this);
}

// Prefers the metafile and falls back to the bitmap only when no metafile exists. A metafile that
// is present but cannot be drawn gives a null pixmap, without trying the bitmap. The folder must
// end with a slash, as names are simply appended.
QPixmap ResultPicture(const std::string& folder) {
  const std::string metafile = folder + "Result.emf";
  if (FileExists(metafile)) {
    // Drawn by the page renderer the previews use, into a picture beside it.
    std::ifstream in(metafile, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    QPixmap picture;
    try {
      if (const auto page = page::ReadEmf(bytes)) {
        // The rendered page goes through a PNG file in the lesson folder, so that folder must be
        // writable for the picture to appear.
        page::SavePageAsPng(*page, folder + "Result.png");
        picture.load(Q(folder + "Result.png"));
      }
    } catch (const std::exception&) {
      // A picture that cannot be drawn leaves the page blank.
    }
    return picture;
  }
  if (FileExists(folder + "Result.bmp")) return QPixmap(Q(folder + "Result.bmp"));
  // With neither file there the error reaches the Result button's handler, which reports it.
  RaiseError(Msg::FileNotFound, "Result.emf");
}

void TDlgResultForm::ShowResult() {
  const QPixmap picture = ResultPicture(main_->Player.TrainingFolder);
  Picture->setPixmap(picture);
  const int viewWidth = Scroll->viewport()->width();
  // Centres the picture but never nearer than 16 pixels to the left edge. In a view 800 wide, a
  // picture of 600 starts at 100; one of 1000 would start at -100 and is put at 16. The 2 added to
  // each side's length make room for the 1 pixel border.
  Picture->setGeometry(
      std::max(16, static_cast<int>(std::lround((viewWidth - picture.width()) / 2.0))), 16,
      picture.width() + 2, picture.height() + 2);
  // Scrolls over the picture and its margins; a small picture sits centred
  // in the whole box.
  const QSize view = Scroll->viewport()->size();
  // The canvas is at least as large as the view, so a small picture gets no scroll bars. A picture
  // 1000 wide in that view of 800 needs 1032 and scrolls.
  Scroll->widget()->resize(std::max(view.width(), picture.width() + 32),
                           std::max(view.height(), picture.height() + 32));
  // Opened beside the video window rather than in its place, so current_ does not change.
  main_->ShowTrainingWindow(this, false);
}

// ----- Comment -----

TDlgTextForm::TDlgTextForm(TMainTrainingForm* main)
    : TTrainingWindow(main, "DlgTextForm", {500, 709}, {-200, 30, 700, 650}, 2, 2, true) {
  decor_ = Decor::SideLines;
  refreshOnHide_ = true;
  Draggable(Title(this, main->ExerciseTitle(), {64, 74, 400, 22}));
  Draggable(ExerciseIconLabel(main, this, {26, 72, 32, 32}));
  Browser = Named<QTextBrowser>(this, "wbComment");
  Browser->setGeometry(30, 110, 440, 480);
  Browser->setStyleSheet("background: white");
  // Without this the browser would follow the link itself instead of only emitting anchorClicked.
  Browser->setOpenLinks(false);
  // A link of the page opens in the help, not in this window.
  connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // This window stays on top of others, so it is hidden first; otherwise it could cover the help
    // it opens.
    hide();
    THelp help;
    help.HelpFile = main_->HelpFile;
    help.InitHelp();
    // Only the last part of the link's path names the topic; its folders are dropped because
    // HelpFile already gives the place.
    help.ShowHelpTopic(main_->HelpFile, url.fileName().toStdString());
  });
  QPushButton* ok = Button(this, "btnOk", Msg::OkButton, {200, 600, 100, 28});
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QWidget::hide);
  TranslateForm(this);
  // The horizontal place is fixed and only the height is centred: on a screen 1080 high, (1080 -
  // 709) / 2 puts the top at 185.
  move(500, (screen()->geometry().height() - height()) / 2);
}

void TDlgTextForm::ShowComment(int step) {
  // Exercises count from 0 in the program and from 1 in the page names: exercise 0 at step 3 opens
  // "Training1_3".
  Page = step == kHomePage ? "§Training"
                           : "Training" + std::to_string(main_->Player.CurrentExercise + 1) + "_" +
                                 std::to_string(step);
  THelp help;
  help.HelpFile = main_->HelpFile;
  Browser->setSource(QUrl::fromLocalFile(Q(help.TopicPath(main_->HelpFile, Page))));
  main_->ShowTrainingWindow(this, false);
}

// ----- Video -----

TDlgVideoForm::TDlgVideoForm(TMainTrainingForm* main)
    : TTrainingWindow(main, "DlgVideoForm", {592, 735}, {-300, 30, 900, 720}, 2, 2, true) {
  decor_ = Decor::SideLines;
  // This is the window that gets refreshed, so its own hiding must not ask for a refresh.
  refreshOnHide_ = false;
  Title(this, main->ExerciseTitle(), {76, 62, 490, 22});
  ExerciseIconLabel(main, this, {36, 72, 32, 32});
  SubTitle = Named<QLabel>(this, "lblSubTitle");
  SubTitle->setFont(BoldArial(13));
  SubTitle->setGeometry(76, 86, 490, 20);
  auto* frame = Named<QFrame>(this, "pnlVideo");
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frame->setGeometry(22, 110, 549, 484);
  Video = new QVideoWidget(frame);
  Video->setObjectName("Video");
  Video->setGeometry(2, 2, 545, 480);
  // Catches clicks on the picture itself; the filter below answers them with an error window.
  Video->installEventFilter(this);
  Player = new QMediaPlayer(this);
  Player->setVideoOutput(Video);

  // The tool bar: frames, play and pause, the progress.
  int x = 40;
  // Each call places its button 30 pixels right of the previous one, so the order of the calls is
  // the order on screen. Six buttons take x from 40 to 220, and the slider then starts at 230.
  const auto tool = [&](const char* name, int textNumber, QStyle::StandardPixmap icon) {
    QToolButton* button = Named<QToolButton>(this, name, textNumber);
    button->setIcon(style()->standardIcon(icon));
    button->setGeometry(x, 602, 28, 26);
    x += 30;
    return button;
  };
  QToolButton* first = tool("btnFirst", Msg::TrainingFirstFrame, QStyle::SP_MediaSkipBackward);
  QToolButton* back = tool("btnPrevious", Msg::TrainingPreviousFrame, QStyle::SP_MediaSeekBackward);
  PlayButton = tool("btnPlay", Msg::TrainingPlay, QStyle::SP_MediaPlay);
  PauseButton = tool("btnPause", Msg::TrainingPause, QStyle::SP_MediaPause);
  PauseButton->setCheckable(true);
  QToolButton* next = tool("btnNext", Msg::TrainingNextFrame, QStyle::SP_MediaSeekForward);
  QToolButton* last = tool("btnLast", Msg::TrainingLastFrame, QStyle::SP_MediaSkipForward);
  Track = Named<QSlider>(this, "tbProgress");
  Track->setOrientation(Qt::Horizontal);
  Track->setGeometry(x + 10, 604, 223, 22);
  const auto frameStep = [this](int direction) {
    // A step is 40 milliseconds, the length of one frame at 25 frames a second: from 1000 the back
    // button goes to 960.
    Player->setPosition(Player->position() + 40 * direction);
  };
  connect(first, &QToolButton::clicked, this, [this] { Player->setPosition(0); });
  connect(back, &QToolButton::clicked, this, [frameStep] { frameStep(-1); });
  connect(next, &QToolButton::clicked, this, [frameStep] { frameStep(1); });
  connect(last, &QToolButton::clicked, this, [this] { Player->setPosition(Player->duration()); });
  connect(PlayButton, &QToolButton::clicked, this, [this] {
    PauseButton->setChecked(false);
    Player->play();
  });
  // The button is checkable and has already toggled itself when this runs, so only the player
  // needs changing. Any state other than playing, a finished clip included, starts it again.
  connect(PauseButton, &QToolButton::clicked, this, [this] {
    if (Player->playbackState() == QMediaPlayer::PlayingState) Player->pause();
    else Player->play();
  });
  // sliderMoved comes only from the user's dragging; the values OnProgress writes therefore do not
  // seek the player.
  connect(Track, &QSlider::sliderMoved, this, [this](int at) { Player->setPosition(at); });
  // The player often learns a clip's length only after the source is set, so the slider's range is
  // corrected when it arrives.
  connect(Player, &QMediaPlayer::durationChanged, this,
          [this](qint64 length) { Track->setMaximum(static_cast<int>(length)); });

  Explanations = Button(this, "btnExplanations", Msg::TrainingExplanations, {40, 640, 130, 28});
  Explanations->setDefault(true);
  Explanations->setFont(BoldArial(12));
  Result = Button(this, "btnResult", Msg::TrainingExpectedResult, {180, 640, 150, 28});
  QPushButton* help = Button(this, "btnHelp", Msg::HelpButton, {340, 640, 100, 28});
  QPushButton* exit = Button(this, "btnExit", Msg::ExitButton, {450, 640, 100, 28});
  connect(Explanations, &QPushButton::clicked, this, [this] {
    // Asking for explanations shows the user is already at work, so the "your turn" message is
    // called off.
    StopPrompt();
    if (main_->Comment) main_->Comment->ShowComment(main_->Player.CurrentSequence);
  });
  connect(Result, &QPushButton::clicked, this, [this] {
    StopPrompt();
    // ShowResult raises when the exercise has no result file; the error is reported here because
    // an exception must not escape into Qt's event loop.
    try {
      if (main_->ResultForm) main_->ResultForm->ShowResult();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(help, &QPushButton::clicked, this, [this] {
    // Unlike the two buttons before it, help leaves a pending prompt running.
    if (main_->Comment) main_->Comment->ShowComment(TDlgTextForm::kHomePage);
  });
  connect(exit, &QPushButton::clicked, main_, &QWidget::close);

  Progress.setInterval(200);
  // Fixed for the life of the window, which serves one exercise. With the 2 second pause after the
  // clip, the prompt comes about 2.5 seconds after the end in the first exercise and about 10
  // seconds after it in the others.
  PromptTimer.setInterval(main->Player.CurrentExercise == 0 ? 500 : 8000);
  Refresh.setInterval(100);
  EndOfClip.setInterval(2000);
  // Progress is left out because it must repeat every 200 milliseconds while a clip is loaded.
  for (QTimer* timer : {&PromptTimer, &Refresh, &EndOfClip}) timer->setSingleShot(true);
  connect(&Progress, &QTimer::timeout, this, [this] { OnProgress(); });
  connect(&EndOfClip, &QTimer::timeout, this, [this] { OnEndOfClip(); });
  connect(&PromptTimer, &QTimer::timeout, this, [this] { OnPrompt(); });
  connect(&Refresh, &QTimer::timeout, this, [this] { OnRefresh(); });
  TranslateForm(this);
}

TDlgVideoForm::~TDlgVideoForm() { StopAll(); }

void TDlgVideoForm::StopAll() {
  for (QTimer* timer : {&Progress, &PromptTimer, &Refresh, &EndOfClip}) timer->stop();
  Player->stop();
  // An empty source lets go of the clip's file, and OnRefresh takes it as a sign that there is
  // nothing to redraw.
  Player->setSource(QUrl());
}

// Shows the clip for a step the designer has reached: takes the step, places the window by the
// wizard's, loads the file and clears other windows away. A failure stops playback, but the step
// taken stays the current one.
void TDlgVideoForm::PlaySequence(const std::vector<std::string>& lines) {
  TTrainingPlayer& player = main_->Player;
  try {
    // False means this step's clip is already loaded, and it goes on undisturbed.
    if (!player.TakeSequence(lines)) return;
    SubTitle->setText(Q(LineValue(lines, "SubTitle")));
    // The id is decimal text; a missing or unreadable value gives 0, for which no window is found.
    ClientId = std::strtoull(LineValue(lines, "ClientHandle").c_str(), nullptr, 10);
    const std::optional<QRect> found =
        main_->FindWindow ? main_->FindWindow(ClientId) : std::nullopt;
    // Without a wizard window the rectangle is a null one, with left and top 0 and right and
    // bottom -1, and the placement is computed from that.
    ClientRect = found.value_or(QRect());
    const TRect client{ClientRect.left(), ClientRect.top(), ClientRect.right(),
                       ClientRect.bottom()};
    const auto [left, top] =
        VideoPlacement(player.CurrentSequence, client, width(), screen()->geometry().height());
    move(left, top);
    const int s = player.CurrentSequence;
    // A negative step is the introduction, "Start.avi"; step 2 plays "Clip2.avi".
    Load(player.TrainingFolder + (s < 0 ? "Start.avi" : "Clip" + std::to_string(s) + ".avi"));
    // Windows about the previous step would cover the new clip. Hiding the message and error
    // windows also frees a call that waits for one of them.
    for (QWidget* window : std::initializer_list<QWidget*>{main_->ResultForm, main_->Comment,
                                                           main_->Error, main_->Message})
      if (window) window->hide();
    if (!isVisible()) main_->ShowTrainingWindow(this, true);
    raise();
    activateWindow();
  } catch (const std::exception&) {
    // A clip missing from the lessons is not played, and not reported.
    StopAll();
  }
}

void TDlgVideoForm::Load(const std::string& file) {
  Player->stop();
  // Raises before the new source is set; PlaySequence catches it and clears the player.
  CheckFileExists(file);
  Player->setSource(QUrl::fromLocalFile(Q(file)));
  PauseButton->setChecked(false);
  // May still be 0 here; the durationChanged handler sets the real length.
  Track->setMaximum(static_cast<int>(Player->duration()));
  Track->setValue(0);
  Player->play();
  Progress.start();
  // Arms the detection of the clip's end, which OnEndOfClip switches off again.
  Playing = true;
}

void TDlgVideoForm::OnProgress() {
  const QSignalBlocker quiet(Track);
  Track->setValue(static_cast<int>(Player->position()));
  // A clip that has run out looks paused, and pressing the button then plays it again.
  if (Player->playbackState() == QMediaPlayer::StoppedState) PauseButton->setChecked(true);
  // Before the length is known, position 0 would already reach duration 0, hence the test above 0.
  // The timer test matters because this runs every 200 milliseconds: restarting the 2000
  // millisecond wait each time would keep it from ever expiring.
  if (Playing && Player->duration() > 0 && Player->position() >= Player->duration() &&
      !EndOfClip.isActive())
    EndOfClip.start();
}

void TDlgVideoForm::OnEndOfClip() {
  // Cleared so that a replay started from the tool bar does not prompt or activate the designer a
  // second time.
  Playing = false;
  if (Prompt) PromptTimer.start();
  // The user repeats the step in the designer's window.
  if (main_->ActivateWindow) main_->ActivateWindow(ClientId);
  // On a narrow screen the video is pushed left so that it leaves more of the wizard free: with
  // the wizard's left edge at 300 it goes to -100, partly off the screen. The start clip stays
  // where it was.
  if (main_->NarrowScreen && main_->Player.CurrentSequence >= 0) move(ClientRect.left() - 400, y());
}

void TDlgVideoForm::OnPrompt() {
  const TTrainingPlayer& player = main_->Player;
  // The start clip sends the user to the designer's window by its title, a step to the wizard.
  // Only the step clears Prompt, so the prompt after the introduction does not use up the one for
  // the step that follows.
  if (player.CurrentSequence < 0) {
    main_->ShowTrainingMessage(LangStr(Msg::TrainingYourTurn),
                               LangStr(Msg::TrainingRepeatInWindow) + " " + player.DesignerTitle);
  } else {
    main_->ShowTrainingMessage(LangStr(Msg::TrainingYourTurn),
                               LangStr(Msg::TrainingRepeatInWizard));
    Prompt = false;
  }
}

void TDlgVideoForm::OnRefresh() {
  const auto state = Player->playbackState();
  // A playing clip repaints itself with its next frame; only a paused or stopped picture needs
  // help.
  if (state == QMediaPlayer::PlayingState || Player->source().isEmpty()) return;
  const qint64 at = Player->position();
  // Seeking to where the player already stands may bring no new frame, so it goes elsewhere and
  // returns: from 0 to 1 and back, from 500 to 0 and back.
  Player->setPosition(at == 0 ? 1 : 0);
  Player->setPosition(at);
}

void TDlgVideoForm::StopPrompt() {
  // Both are needed: the timer may already be running, and the flag keeps OnEndOfClip from
  // starting it later.
  PromptTimer.stop();
  Prompt = false;
}

void TDlgVideoForm::RefreshVideo() {
  raise();
  // Waits 100 milliseconds so the covering window can leave first; further requests within that
  // time restart the wait and end in a single redraw.
  Refresh.start();
}

void TDlgVideoForm::closeEvent(QCloseEvent* event) {
  StopAll();
  TTrainingWindow::closeEvent(event);
}

bool TDlgVideoForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Video && event->type() == QEvent::MouseButtonPress) {
    main_->ShowTrainingError(LangStr(Msg::TrainingVideoClicked),
                             LangStr(Msg::TrainingWorkInSoftware));
    return true;
  }
  // Goes straight to QWidget, past the dragging filter of the common window, so labels here would
  // not drag the window even if they were made Draggable.
  return QWidget::eventFilter(watched, event);
}

// ----- Main -----

TMainTrainingForm::TMainTrainingForm(bool program)
    : TTrainingWindow(nullptr, kTrainingClass, {642, 616}, {}, 2, 2, false) {
  // The main window is its own main one: only now is this object one.
  main_ = this;
  FindWindow = X11WindowRect;
  ActivateWindow = ActivateX11Window;
  // Comes before any text or icon is needed: it binds the language library and sets the folders
  // and the to-do list used below.
  if (program) ReadConfiguration();
  // The frame as the window manager draws it (none on a bare X server).
  FrameBorder = geometry().x() - frameGeometry().x();
  CaptionHeight = geometry().y() - frameGeometry().y();
  ToolCaptionHeight = CaptionHeight;
  NarrowScreen = screen()->geometry().width() < 1280;
  ConnectView();
  // The frame sizes must be measured before these windows are built, as their constructors read
  // them for their masks.
  Start = new TDlgStartForm(this);
  End = new TDlgEndForm(this);
  Error = new TDlgTextPairForm(this, "DlgErrorForm", {454, 428}, {30, 30, 450, 450}, 6, 6, "red");
  Message = new TDlgTextPairForm(this, "DlgMsgForm", {500, 531}, {30, 30, 450, 500}, 2, 2, "blue");
  // The ellipse is 610 by 610 in a client of 642 by 616; without a frame its left stays at 30 and
  // its top is moved from 30 to 6.
  SetEllipticRegion({30, 30, 640, 640}, 2, FrameBorder, CaptionHeight);

  QLabel* title = Named<QLabel>(this, "lblTitle", Msg::TrainingTitle);
  title->setFont(BoldArial(16, true));
  title->setStyleSheet("color: red");
  title->setAlignment(Qt::AlignCenter);
  title->setGeometry(160, 50, 320, 26);
  QLabel* intro = Bubble(this, "lblIntro", Msg::TrainingBubbleIntro, "blue", {140, 84, 360, 40});
  QLabel* choose =
      Bubble(this, "lblChoose", Msg::TrainingChooseExercise, "blue", {140, 128, 360, 20});
  for (QLabel* label : {title, intro, choose}) Draggable(label);
  Exercises = Named<QListWidget>(this, "lbExercises");
  // Room for 20 rows of 18 pixels, the height FillExercises gives each item, plus 4 for the
  // border: 364.
  Exercises->setGeometry(150, 154, 340, 20 * 18 + 4);
  Exercises->setIconSize({16, 16});
  Exit = Button(this, "btnExit", Msg::ExitButton, {270, 530, 100, 28});
  connect(Exit, &QPushButton::clicked, this, &QWidget::close);
  connect(Exercises, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ChooseExercise(Exercises->row(item)); });
  TranslateForm(this);
  Centre(this);
  FillExercises();
  // Makes the main window the one that the start window will hide.
  current_ = this;
  // Listening starts last, so an event finds the view connected and the lasting windows made.
  if (program) Listen();
}

TMainTrainingForm::~TMainTrainingForm() {
  // Set first, and the windows are then deleted by hand: they are top-level windows without a
  // parent, so Qt would not delete them along with this one.
  Terminating = true;
  delete VideoForm;
  delete Comment;
  delete ResultForm;
  delete Start;
  delete End;
  delete Error;
  delete Message;
}

void TMainTrainingForm::ReadConfiguration() {
  bool canEdit = false;
  try {
    InitConfiguration("", canEdit);
    OpenConfig(crMachine, "", false);
    Player.SuitePath = WithEndSlash(ConfigAsString("Path", true));
    if (TryQyStrToBool(ConfigAsString("TraceTraining", false)).value_or(false))
      OpenTrace(true, false);
    // A user configuration that cannot be read is not fatal: English and the default folder serve
    // instead.
    try {
      OpenConfig(crUser, "", false);
      Player.UserLanguage = ConfigAsString("UserLanguage", true);
      FavoritePath = ConfigAsString("FavoritePath", false);
    } catch (const std::exception&) {
      Player.UserLanguage = "en";
    }
    if (FavoritePath.empty()) FavoritePath = Player.SuitePath + "Favorites/";
    // Depends on the language, so it follows the reading of the user's settings.
    HelpFile = Player.SuitePath + "lang/" + Player.UserLanguage + "/QuilloryHelp/";
    BindLanguageLibrary(Player.SuitePath, Player.UserLanguage);
    // Opened again outside the inner block, so a failure here is fatal, unlike the one above.
    OpenConfig(crUser, "", false);
    Player.ToDo = ParseToDo(ConfigAsString("TrainingToDo", false));
    CloseConfig();
  } catch (const ECorvalenError& e) {
    // The error is reported and thrown on, so the main window's constructor does not complete.
    CloseConfig();
    RaiseFatal(e.Number(), e.Detail());
    throw;
  }
}

void TMainTrainingForm::Listen() {
  receiver_ = std::make_unique<CopyDataReceiver>(kTrainingClass);
  // Without a receiver the windows still work, but no event of the designer arrives.
  if (!receiver_->Ok()) return;
  auto* notifier = new QSocketNotifier(receiver_->Fd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
    // The windows wait for each other while a message is handled: the next
    // message waits for this one's answer.
    notifier->setEnabled(false);
    HandleWaiting();
    notifier->setEnabled(true);
  });
}

void TMainTrainingForm::HandleWaiting() {
  receiver_->HandleOne(
      [this](const CopyDataMessage& message) {
        std::vector<std::string> lines;
        std::int64_t result = 1;
        const std::uint32_t code = ReceiveCopyDataMsg(message, lines, result);
        try {
          // The value returned here is the designer's answer.
          return Player.HandleEvent(code, std::move(lines));
        } catch (const std::exception& e) {
          // An exception must not pass through the receiver: it is logged and shown, and the
          // designer is still answered, with 1.
          LogError(e.what());
          UnRaiseError(e);
          return std::int64_t(1);
        }
      },
      2000);
}

// Gives the player its hands. The video window exists only once an exercise has started, so the
// calls that use it test for it and otherwise do nothing.
void TMainTrainingForm::ConnectView() {
  TPlayerView& view = Player.View;
  view.Text = [](int number) { return LangStr(static_cast<std::uint16_t>(number)); };
  // Old windows go before new ones are built for the exercise now current; the first time the
  // pointers are null and deleting them does nothing.
  view.ExerciseStarted = [this] {
    delete VideoForm;
    delete Comment;
    delete ResultForm;
    ResultForm = new TDlgResultForm(this);
    VideoForm = new TDlgVideoForm(this);
    Comment = new TDlgTextForm(this);
  };
  view.ShowStart = [this] { ShowTrainingWindow(Start, true); };
  view.PlaySequence = [this](const std::vector<std::string>& lines) {
    if (VideoForm) VideoForm->PlaySequence(lines);
  };
  view.ShowEnd = [this] { ShowTrainingWindow(End, true); };
  view.HideVideo = [this] {
    if (VideoForm) VideoForm->hide();
  };
  view.StopPrompt = [this] {
    if (VideoForm) VideoForm->StopPrompt();
  };
  view.ShowError = [this](const std::string& a, const std::string& b) { ShowTrainingError(a, b); };
  // The designer waits for the answer to its stop before it can take the
  // closing event: the window closes once the answer is gone.
  view.CloseMain = [this] { QTimer::singleShot(0, this, &QWidget::close); };
  view.SetTitle = [this](const std::string& title) {
    const std::string caption = LangStr(Msg::TrainingTitle) + " " + title;
    SetApplicationTitle(caption);
    setWindowTitle(Q(caption));
  };
  view.SetHelpFile = [this](const std::string& file) { HelpFile = file; };
  view.Send = [](const std::string& windowClass, std::uint32_t code) {
    return SendCopyDataMsg(windowClass, code, nullptr);
  };
  view.SaveToDo = [](const std::string& text) {
    const TConfigCloser closer;
    OpenConfig(crUser, "", false);
    if (text.empty()) DeleteConfigValue("TrainingToDo");
    else WriteStringConfig("TrainingToDo", text);
  };
}

std::string TMainTrainingForm::IconFile(int exercise) const {
  const std::string report = DemoReportName(exercise);
  // Swaps the report's extension for the icon's: "Sales.rep" would give "Sales.ico", and a name
  // without a dot is used whole. FavoritePath must end with a slash.
  return FavoritePath + "Live/Demo/" + report.substr(0, report.rfind('.')) + ".ico";
}

// The titles are consecutive texts, so exercise 4 uses the first title's number plus 4. With no
// exercise chosen CurrentExercise is -1 and would pick the text before them, so this is for the
// exercise windows only.
std::string TMainTrainingForm::ExerciseTitle() const {
  return LangStr(Msg::TrainingExercise) + " " +
         LangStr(
             static_cast<std::uint16_t>(Msg::TrainingFirstExerciseTitle + Player.CurrentExercise));
}

void TMainTrainingForm::FillExercises() {
  // Cleared first so that an item's row equals its exercise number, which ChooseExercise relies
  // on.
  Exercises->clear();
  for (int i = 0; i < kExerciseCount; ++i) {
    QPixmap icon(16, 16);
    icon.fill(Qt::white);
    const QIcon file(Q(IconFile(i)));
    if (!file.isNull()) icon = file.pixmap(16, 16);
    auto* item = new QListWidgetItem(
        QIcon(icon), Q(LangStr(static_cast<std::uint16_t>(Msg::TrainingFirstExerciseTitle + i))));
    item->setSizeHint({0, 18});
    // Finished exercises are blue; those still to do in the text colour.
    if (!Player.ToDo[i]) item->setForeground(QColor(Qt::blue));
    Exercises->addItem(item);
  }
}

void TMainTrainingForm::ChooseExercise(int index) {
  if (index < 0 || index >= kExerciseCount) return;
  // The question is asked only when an earlier exercise is unfinished; declining leaves the list
  // as it was.
  if (Player.EarlierToDo(index) && !MsgConfirmation(Msg::TrainingEarlierToDo)) return;
  try {
    Player.StartExercise(index);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

// With replace the window takes over from current_, which is hidden; without it the window opens
// alongside and current_ is kept. A null window, or the current one, changes nothing.
void TMainTrainingForm::ShowTrainingWindow(QWidget* window, bool replace) {
  if (!window || window == current_) return;
  if (replace && current_) current_->hide();
  window->show();
  if (replace) current_ = window;
}

void TMainTrainingForm::ShowTrainingMessage(const std::string& first, const std::string& second) {
  RefreshVideo();
  Message->SetTexts(first, second);
  // A message waits until the error window has been dismissed. Events go on being handled
  // meanwhile, so other handlers can run before this call returns; closing the program ends the
  // wait.
  while (Error->isVisible() && !Terminating)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ShowTrainingWindow(Message, false);
}

void TMainTrainingForm::ShowTrainingError(const std::string& first, const std::string& second) {
  Trace("");
  Trace("Erreur " + first);
  Trace("Erreur " + second);
  RefreshVideo();
  Error->SetTexts(first, second);
  // The mirror of the wait in ShowTrainingMessage: an error waits for an open message to be
  // dismissed.
  while (Message->isVisible() && !Terminating)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ShowTrainingWindow(Error, false);
  QApplication::beep();
}

void TMainTrainingForm::RefreshVideo() {
  // Messages and errors can be shown before an exercise has made the video window.
  if (VideoForm) VideoForm->RefreshVideo();
}

void TMainTrainingForm::closeEvent(QCloseEvent* event) {
  current_ = nullptr;
  // The designer is told while the windows are still up.
  Player.Closing();
  // Set before the windows are hidden, so their hideEvent asks for no refresh and the waiting
  // loops above come to an end.
  Terminating = true;
  for (QWidget* window :
       std::initializer_list<QWidget*>{VideoForm, Comment, ResultForm, Start, End, Error, Message})
    if (window) window->hide();
  event->accept();
  if (OnClosed) OnClosed();
}

}  // namespace qy::training
