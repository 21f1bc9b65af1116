/*
 * Builds the small windows of the program: the start banner, the about box, a long text editor,
 * technical support, the opinion survey and the working log. The constructors lay out the controls
 * and wire the buttons, taking captions by message number and version, maker addresses and
 * language from the environment. The helpers at the top supply the shared version line, web link,
 * picture and centring. The survey and the log send through function fields that their
 * constructors fill with the network calls, and the banner reports its end through a callback.
 */
#include "app/small_dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "app/banner_animation.h"
#include "env/environment.h"
#include "lib/gui/ani_pict.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/net/email.h"
#include "lib/net/internet.h"
#include "lib/pict_stream.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/text_routines.h"

namespace qy {

namespace {

// The number is cut to 16 bits before the lookup, so message numbers must stay below 65536; 65536
// itself would look up message 0.
QString T(int number) { return Q(LangStr(std::uint16_t(number))); }

QString VersionLine(const TEnvironment& env) {
  return T(Msg::VersionLabel) + " " + Q(env.VersionText());
}

// The label does not open the link itself: linkActivated passes the address to ConnectToInternet.
// The lambda holds its own copy of the address, because callers pass a member of a temporary that
// is gone once the dialog is built. With the label as context, the connection ends with the label.
QLabel* MakerLink(const std::string& site, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("laCorvalen");
  label->setText("<a href=\"" + Q(site) + "\" style=\"color: navy\">" + Q(site) + "</a>");
  label->setCursor(Qt::PointingHandCursor);
  QObject::connect(label, &QLabel::linkActivated, label,
                   [site](const QString&) { ConnectToInternet(site); });
  return label;
}

// The welcome picture: the program's colours and its name.
QPixmap WelcomePicture(const QSize& size) {
  QPixmap picture(size);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor(28, 64, 120));
  gradient.setColorAt(1, QColor(90, 150, 210));
  // A new pixmap has undefined pixels, so the gradient has to cover the whole rectangle before any
  // text is drawn.
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(30);
  font.setBold(true);
  painter.setFont(font);
  // Cutting 60 pixels off the bottom lifts the centre by 30, and cutting 70 off the top below
  // lowers it by 35. In a picture 150 high the name is centred near 45 and the second line near
  // 110; at 120 high they sit near 30 and 95, still apart.
  painter.drawText(picture.rect().adjusted(0, 0, 0, -60), Qt::AlignCenter,
                   QApplication::applicationName());
  font.setPointSize(11);
  font.setBold(false);
  // The painter works with its own copy of the font, so a change to the local one shows only after
  // it is set again.
  painter.setFont(font);
  painter.drawText(picture.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, "Lumidesk");
  return picture;
}

// Uses the dialog's current size, so it has to run after the size is set; the constructors call it
// last. Without a parent nothing is moved and the placement is left to Qt.
void CentreOn(QWidget& dialog) {
  if (QWidget* parent = dialog.parentWidget())
    dialog.move(parent->geometry().center() - dialog.rect().center());
}

}  // namespace

// Pairs each parameter name with a pointer to the field it fills. A missing or empty parameter
// leaves the field as it was initialised, so an installation can override one address and keep the
// others.
TMakerAddresses TMakerAddresses::Of(const TEnvironment& env) {
  TMakerAddresses a;
  for (auto [name, field] :
       {std::pair{"MakerWebSite", &a.webSite}, std::pair{"SupportEmail", &a.supportEmail},
        std::pair{"OpinionScript", &a.opinionScript}}) {
    const std::string value = TEnvironment::ValueOf(env.MainParams, name);
    if (!value.empty()) *field = value;
  }
  return a;
}

// ----- Banner

TDlgBannerForm::TDlgBannerForm(const TEnvironment& env, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
  // The style sheet below selects by this name, which keeps the background on the form and off its
  // labels. Change both together.
  setObjectName("DlgBannerForm");
  setFixedSize(485, 339);
  setStyleSheet("#DlgBannerForm { background: rgb(236, 233, 216); }");
  imSplash = new QLabel(this);
  // The picture above, the animation at the lower right, the version left
  // of it.
  imSplash->setGeometry(16, 16, 453, 150);
  imSplash->setPixmap(WelcomePicture(imSplash->size()));
  AniPict1 = new TQyAniPict(this);
  AniPict1->setObjectName("AniPict1");
  AniPict1->setGeometry(236, 174, kBannerAnimationWidth, kBannerAnimationHeight);
  // Looping has to be on although only one round is wanted: the end of the round is noticed
  // through OnLoop, which then stops the play.
  AniPict1->Loop = true;
  AniPict1->DefaultDelay = 8;
  AniPict1->ReadPictStream(WritePictStream(BannerAnimationGif()));
  AniPict1->Loaded();
  // One round played: the banner is done, the animation stops.
  AniPict1->OnLoop = [this](QObject*) {
    AniPict1->SetPlay(false);
    SetDone();
  };
  laVersion = new QLabel(VersionLine(env), this);
  laVersion->setAlignment(Qt::AlignCenter);
  laVersion->setGeometry(16, 224, 210, 20);
  laSuite = new QLabel(T(Msg::SuiteBannerLine), this);
  laSuite->setAlignment(Qt::AlignCenter);
  laSuite->setWordWrap(true);
  laSuite->setGeometry(16, 300, 453, 30);
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  tmCustom.setInterval(3000);
  // One shot, so the timer reports the end once. It is only prepared here; with the animation
  // showing, the end comes from OnLoop instead.
  tmCustom.setSingleShot(true);
  QObject::connect(&tmCustom, &QTimer::timeout, this, [this] { SetDone(); });
  // A library's welcome picture replaces the animation and the suite line.
  if (env.MainLibraries.GetWelcomeImage()) {
    AniPict1->hide();
    laSuite->hide();
    // The hidden animation is not played by showEvent, so OnLoop cannot report the end and the
    // timer has to. The three seconds run from construction, not from the moment the banner
    // appears.
    tmCustom.start();
  }
}

// Play starts only when the banner is shown, so no part of the round is lost while it is still
// hidden. The done_ test keeps a later show from playing the round again.
void TDlgBannerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (AniPict1->isVisible() && !done_) AniPict1->SetPlay(true);
}

// The flag is set before the callback, so code called from OnDone already finds the banner done.
// The form neither hides nor closes itself here; that is left to whoever set OnDone, which may
// also be empty.
void TDlgBannerForm::SetDone() {
  done_ = true;
  if (OnDone) OnDone();
}

// ----- About

TDlgAboutForm::TDlgAboutForm(const TEnvironment& env, const std::string& baseTitle, QWidget* parent)
    : QDialog(parent) {
  setObjectName("DlgAboutForm");
  setWindowTitle(T(Msg::AboutPrefix) + " " + Q(baseTitle) + "...");
  setFixedSize(423, 301);
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Sunken);
  auto* inner = new QVBoxLayout(panel);
  auto* logo = new QLabel(panel);
  logo->setPixmap(WelcomePicture(QSize(316, 120)));
  logo->setAlignment(Qt::AlignCenter);
  inner->addWidget(logo);
  laVersion = new QLabel(VersionLine(env), panel);
  laVersion->setAlignment(Qt::AlignCenter);
  inner->addWidget(laVersion);
  laCorvalen = MakerLink(TMakerAddresses::Of(env).webSite, panel);
  laCorvalen->setAlignment(Qt::AlignCenter);
  inner->addWidget(laCorvalen);
  layout->addWidget(panel);
  btClose = new QPushButton(T(Msg::CloseButton), this);
  btClose->setDefault(true);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(btClose, 0, Qt::AlignHCenter);
  CentreOn(*this);
}

// ----- Long text editor

TDlgDisplayTextForm::TDlgDisplayTextForm(const std::string& caption, const std::string& text,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName("DlgDisplayTextForm");
  setWindowTitle(Q(caption));
  // resizeEvent uses the editor and the buttons, which do not exist yet. This works because a
  // hidden widget gets its resize event only when it is about to be shown; calling show() before
  // the controls are made would break it.
  resize(407, 398);
  meText = new QPlainTextEdit(Q(text), this);
  // Sets the starting point for Changed(): from here on only edits mark the document as modified.
  meText->document()->setModified(false);
  btOk = new QPushButton(T(Msg::OkButton), this);
  btOk->setDefault(true);
  btCancel = new QPushButton(T(Msg::CancelButton), this);
  btClose = new QPushButton(T(Msg::CloseButton), this);
  // Close starts hidden but is wired and placed like the other two, so showing it in place of OK
  // and Cancel needs no further layout.
  btClose->hide();
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  CentreOn(*this);
}

// Places the controls by hand, as there is no layout. At the initial 407 by 398 the text is 357
// high and the buttons start at 365. With buttons 75 wide, OK goes to 203.5 - 75 - 2 = 126.5,
// rounded to 127, and Cancel to 205.5, rounded to 206, which leaves 4 pixels between them.
void TDlgDisplayTextForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width(), buttons = 41;
  meText->setGeometry(0, 0, w, height() - buttons);
  const int top = height() - buttons + 8;
  btOk->move(int(std::lround(w / 2.0 - btOk->width() - 2)), top);
  btCancel->move(int(std::lround(w / 2.0 + 2)), top);
  btClose->move(int(std::lround((w - btClose->width()) / 2.0)), top);
}

// Needs both the OK result and an edit, so edits that were cancelled do not count. It is
// meaningful only after the dialog has closed.
bool TDlgDisplayTextForm::Changed() const {
  return result() == QDialog::Accepted && meText->document()->isModified();
}

std::string TDlgDisplayTextForm::Text() const { return meText->toPlainText().toStdString(); }

// Writes to text only when it returns true. After Cancel, or OK without an edit, the caller's
// string keeps its exact bytes; reading it back from the editor would, for instance, turn CR LF
// line ends into plain LF.
bool EditLongText(QWidget* parent, const std::string& caption, std::string& text) {
  TDlgDisplayTextForm editor(caption, text, parent);
  editor.exec();
  if (!editor.Changed()) return false;
  text = editor.Text();
  return true;
}

// ----- Technical support

TDlgTechSupportForm::TDlgTechSupportForm(const TEnvironment& env, const std::string& baseTitle,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName("DlgTechSupportForm");
  setWindowTitle(T(Msg::TechSupportCaption));
  setFixedSize(402, 293);
  auto* layout = new QVBoxLayout(this);
  for (int text : {Msg::TechSupportText1, Msg::TechSupportText2, Msg::TechSupportText3}) {
    auto* label = new QLabel(T(text), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  std::string site = TMakerAddresses::Of(env).webSite;
  // The parts are joined without adding a separator, so the web site address must end with a
  // slash.
  if (env.GetUserLanguage() == "fr") site += "fr/";
  std::string title = baseTitle;
  // The cast is needed because tolower is undefined for negative values, which bytes above 127
  // have where char is signed.
  for (char& c : title) c = char(std::tolower(static_cast<unsigned char>(c)));
  // A base title of "Viewer" gives "services/support_viewer.htm" after the site, or after "fr/"
  // for French users.
  eUrl = new QLineEdit(Q(site + "services/support_" + title + ".htm"), this);
  eUrl->setReadOnly(true);
  layout->addWidget(eUrl);
  auto* group = new QGroupBox(T(Msg::TechSupportText4), this);
  auto* inner = new QVBoxLayout(group);
  laVersion = new QLabel(VersionLine(env), group);
  inner->addWidget(laVersion);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  btConnect = new QPushButton(T(Msg::ConnectButton), this);
  btConnect->setDefault(true);
  btCancel = new QPushButton(T(Msg::CancelButton), this);
  buttons->addStretch();
  buttons->addWidget(btConnect);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  // Opens the address exactly as displayed, read back from the read-only field, then closes the
  // dialog.
  connect(btConnect, &QPushButton::clicked, this, [this] {
    ConnectToInternet(eUrl->text().toStdString());
    accept();
  });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  CentreOn(*this);
}

// ----- Opinion survey

TDlgMyOpinionForm::TDlgMyOpinionForm(const TEnvironment& env, const std::string& appTitle,
                                     QWidget* parent)
    : QDialog(parent),
      appTitle_(appTitle),
      version_(env.VersionText()),
      script_(TMakerAddresses::Of(env).opinionScript) {
  setObjectName("DlgMyOpinionForm");
  setWindowTitle(T(Msg::OpinionCaption));
  setFixedSize(586, 402);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(T(Msg::OpinionTitle), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  QStringList prompt;
  // Relies on the prompt messages having consecutive numbers from the first to the fifth.
  for (int n = Msg::OpinionPrompt1; n <= Msg::OpinionPrompt5; ++n) prompt << T(n);
  mePrompt = new QPlainTextEdit(prompt.join('\n'), this);
  mePrompt->setReadOnly(true);
  mePrompt->setFrameShape(QFrame::NoFrame);
  mePrompt->setStyleSheet("color: navy; background: transparent");
  // Room for the five prompt lines plus 12 pixels; a line spacing of 16 gives 92. The scroll bar
  // is off, so the factor has to follow the number of lines.
  mePrompt->setFixedHeight(mePrompt->fontMetrics().lineSpacing() * 5 + 12);
  mePrompt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(mePrompt);
  layout->addWidget(new QLabel(T(Msg::OpinionQuery) + " " + Q(appTitle), this));
  const std::pair<const char*, int> rows[] = {{"EasyToUse", Msg::OpinionEasyToUse},
                                              {"Reliable", Msg::OpinionReliable},
                                              {"MeetNeeds", Msg::OpinionMeetNeeds},
                                              {"PriceOk", Msg::OpinionPriceOk},
                                              {"LikeProduct", Msg::OpinionLikeProduct}};
  for (const auto& [name, caption] : rows) {
    // Radio buttons exclude each other among those with the same parent. A widget for each
    // question therefore keeps its Yes and No apart from the other questions; with the dialog as
    // parent, only one answer could be chosen in the whole form.
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(T(caption), row), 1);
    for (const char* value : {"1", "0"}) {
      auto* button = new QRadioButton(T(value[0] == '1' ? Msg::YesButton : Msg::NoButton), row);
      // The name carries both question and answer, such as "rbReliable1" for yes and "rbReliable0"
      // for no, and is what Answers receives on a click. Renaming a row changes that key too.
      const std::string buttonName = std::string("rb") + name + value;
      button->setObjectName(Q(buttonName));
      // clicked reacts to the user but not to setChecked, so checking a button from code does not
      // record an answer.
      connect(button, &QRadioButton::clicked, this,
              [this, buttonName] { Answers.Click(buttonName); });
      line->addWidget(button);
      // Kept in row order with yes before no: question r, counted from 0, has its buttons at 2r
      // and 2r + 1, so "Reliable" is at 2 and 3.
      Buttons.push_back(button);
    }
    layout->addWidget(row);
  }
  layout->addWidget(new QLabel(T(Msg::OpinionComment), this));
  meComment = new QPlainTextEdit(this);
  layout->addWidget(meComment, 1);
  auto* sender = new QHBoxLayout;
  sender->addWidget(new QLabel(T(Msg::OpinionSender), this));
  eSender = new QLineEdit(this);
  sender->addWidget(eSender, 1);
  sender->addWidget(new QLabel(T(Msg::OpinionSenderNote), this));
  layout->addLayout(sender);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(MakerLink(TMakerAddresses::Of(env).webSite, this));
  buttons->addStretch();
  btSend = new QPushButton(T(Msg::SendButton), this);
  btSend->setDefault(true);
  btClose = new QPushButton(T(Msg::LaterButton), this);
  buttons->addWidget(btSend);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);
  connect(btSend, &QPushButton::clicked, this, &QDialog::accept);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  // done() sends through this field, so another function can be put in its place without changing
  // the checks around it.
  Post = [](const std::string& url, const std::vector<std::string>& fields) {
    InternetPost(url, fields);
  };
  CentreOn(*this);
}

// Accept and reject both end here, so sending is tied to closing. Returning without the base call
// keeps the dialog open with the answers and comment intact, which happens when the check refuses
// them or sending throws. Reject skips all of this and closes at once.
void TDlgMyOpinionForm::done(int result) {
  if (result == QDialog::Accepted) {
    const std::string sender = eSender->text().trimmed().toStdString();
    const std::string comment = meComment->toPlainText().toStdString();
    try {
      if (!Answers.CheckSend(sender, comment)) {
        MsgInformation(Msg::OpinionCommentWanted);
        return;
      }
      Post(script_, Answers.Fields(appTitle_, version_, sender, comment));
    } catch (const std::exception& e) {
      UnRaiseError(e);
      return;
    }
    // Reached only when Post returned without an exception, so a failed attempt does not announce
    // success.
    MsgInformation(Msg::MessageSent);
  }
  QDialog::done(result);
}

// ----- Working log

TDlgWorkingLogForm::TDlgWorkingLogForm(const TEnvironment& env, QWidget* parent)
    : QDialog(parent), supportEmail_(TMakerAddresses::Of(env).supportEmail) {
  setObjectName("DlgWorkingLogForm");
  setWindowTitle(T(Msg::WorkingLogCaption));
  setFixedSize(560, 514);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(T(Msg::WorkingLogContents), this));
  meLog = new QPlainTextEdit(this);
  meLog->setReadOnly(true);
  meLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  left->addWidget(meLog, 1);
  layout->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  btErase = new QPushButton(T(Msg::WorkingLogErase), this);
  btSend = new QPushButton(T(Msg::WorkingLogSend), this);
  btClose = new QPushButton(T(Msg::CloseButton), this);
  btClose->setDefault(true);
  right->addSpacing(20);
  right->addWidget(btErase);
  right->addWidget(btSend);
  right->addStretch();
  right->addWidget(btClose);
  layout->addLayout(right);
  connect(btErase, &QPushButton::clicked, this, [this] { btEraseClick(); });
  // btSendClick reports a failed mail by raising an error. It is caught here because exceptions
  // must not pass through Qt's event handling.
  connect(btSend, &QPushButton::clicked, this, [this] {
    try {
      btSendClick();
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  Mail = [](const std::string& to, const std::string& subject, const std::string& attachment,
            const std::string& body) { SendEmail(to, subject, attachment, body, true); };
  Reload();
  CentreOn(*this);
}

// Clears first, so with no log file name the view ends up empty instead of keeping old lines. The
// lines are joined and set in one go.
void TDlgWorkingLogForm::Reload() {
  meLog->clear();
  const std::string& file = Process().qyWorkingLogFileName;
  if (file.empty()) return;
  QStringList lines;
  for (const std::string& line : smalldlg::ReadWorkingLog(file)) lines << Q(line);
  meLog->setPlainText(lines.join('\n'));
}

// Nothing is touched unless the user confirms. The log is then read again from the file, so the
// view shows what is really left in it.
void TDlgWorkingLogForm::btEraseClick() {
  if (!MsgConfirmation(Msg::WorkingLogEraseQuestion)) return;
  smalldlg::EraseWorkingLog(Process().qyWorkingLogFileName);
  Reload();
}

void TDlgWorkingLogForm::btSendClick() {
  // The question is collected line by line in shared message state, so it has to be started afresh
  // or lines from an earlier message could appear in it.
  MsgMultiReset();
  MsgMultiAdd(LangStr(Msg::WorkingLogSendWarning));
  MsgMultiAdd(LangStr(Msg::WorkingLogSendCheck));
  MsgMultiAdd("");
  MsgMultiAdd(LangStr(Msg::WorkingLogSendQuestion));
  if (!MsgMultiConfirmation()) return;
  const std::string& file = Process().qyWorkingLogFileName;
  try {
    // Attaches the log by its file name, not the text in the view, so lines written since the last
    // Reload can go along too.
    Mail(supportEmail_, LangStr(Msg::WorkingLogCaption), file, LangStr(Msg::WorkingLogMailBody));
  } catch (const std::exception&) {
    // Replaces the mail error with a message naming the support address and the log file, which is
    // what the user needs to send it by hand. The button's handler catches it.
    RaiseError(Msg::WorkingLogSendFailed, supportEmail_ + "\n" + file);
  }
}

}  // namespace qy
