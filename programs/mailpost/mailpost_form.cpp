/*
 * Reads copy-data messages one at a time from the client's socket, answers each on the same
 * socket, and turns the start message into a run of the mail job. OnSocket passes a message to
 * Dispatch, and what the handler returns is the answer. The client has to be made known before a
 * start is accepted, and the settings list has to come before it for the texts to be in the
 * client's language. The start only arms a timer, so its answer leaves before Run takes over the
 * thread. Run's callbacks repaint the window and pump events, and reported_ keeps the end report
 * to a single one.
 */
#include "programs/mailpost/mailpost_form.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>

#include "lib/gui/translate.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/app_info.h"

namespace qy::mailpost {

namespace {

constexpr int kWidth = 420;
// The caption until the client's settings give the language.
constexpr const char* kServerCaption = "Corvalen Email Server";

QLabel* PanelLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

void SetBold(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
}

}  // namespace

TMailpostForm::TMailpostForm(int handoverFd, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      fd_(handoverFd) {
  setObjectName("TMailpostForm");
  BuildControls();
  // FormCreate: the banner, the short window, the server's caption.
  setWindowTitle(kServerCaption);
  SetTextNumber(this, Msg::EmailServer);
  setFixedSize(kWidth, kHeightWithoutDetails);
  nbPages->setCurrentIndex(0);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Single shot, because the process sends one mail. WMStartSending arms it and returns, so the
  // run begins from the event loop and not inside the handler that still owes the client its
  // answer.
  tmStart = new QTimer(this);
  tmStart->setSingleShot(true);
  tmStart->setInterval(100);
  connect(tmStart, &QTimer::timeout, this, [this] { tmStartTimer(); });
  if (fd_ >= 0) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { OnSocket(); });
  }
}

TMailpostForm::~TMailpostForm() {
  // A client that was told sending starts always hears how it ended.
  if (started_) PostEndOfMail(-Msg::MailSendFailed);
  // Closed after the report above, which still needs the descriptor.
  if (fd_ >= 0) ::close(fd_);
  if (LanguageLibraryBound()) UnbindLanguageLibrary();
}

// Both pages are built at the full height of 260, while the window starts at 115 and simply cuts
// off what lies below.
void TMailpostForm::BuildControls() {
  nbPages = new QStackedWidget(this);
  nbPages->setGeometry(0, 0, kWidth, kHeightWithDetails);

  auto* banner = new QWidget(nbPages);
  laBanner = new QLabel(kServerCaption, banner);
  SetBold(laBanner);
  laBanner->setAlignment(Qt::AlignCenter);
  laBanner->setFrameStyle(QFrame::Panel | QFrame::Raised);
  laBanner->setGeometry(8, 8, kWidth - 16, kHeightWithoutDetails - 16);
  nbPages->addWidget(banner);

  auto* page = new QWidget(nbPages);
  imIcon = new QLabel(page);
  imIcon->setGeometry(8, 8, 32, 32);
  imIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  laApplicationTitle = new QLabel(page);
  SetBold(laApplicationTitle);
  laApplicationTitle->setGeometry(48, 6, kWidth - 56, 16);
  laReportTitle = new QLabel(page);
  laReportTitle->setGeometry(48, 24, kWidth - 56, 16);
  laAction = new QLabel(page);
  laAction->setGeometry(48, 42, kWidth - 56, 16);
  pbProgress = new QProgressBar(page);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(false);
  pbProgress->setGeometry(8, 62, kWidth - 16, 14);
  // This caption and the one of btDetails last until WMStartSending replaces them with the texts
  // of the bound language.
  btCancel = new QPushButton("&Annuler", page);
  btCancel->setObjectName("btCancel");
  btCancel->setGeometry(kWidth - 188, 82, 86, 26);
  btDetails = new QPushButton("D\xC3\xA9tails >>", page);
  btDetails->setObjectName("btDetails");
  btDetails->setGeometry(kWidth - 96, 82, 88, 26);
  laBytesSent = new QLabel(page);
  laBytesSent->setGeometry(8, 79, 100, 16);
  paBytesSent = PanelLabel(page);
  paBytesSent->setGeometry(8, 95, 100, 16);
  laBytesToSend = new QLabel(page);
  laBytesToSend->setGeometry(114, 79, 100, 16);
  paBytesToSend = PanelLabel(page);
  paBytesToSend->setGeometry(114, 95, 100, 16);
  // Its top is at 115, the height of the short window, so the list stays out of sight until
  // btDetailsClick makes the window taller. It collects lines while hidden too.
  meEvents = new QPlainTextEdit(page);
  meEvents->setObjectName("meEvents");
  meEvents->setReadOnly(true);
  meEvents->setGeometry(8, kHeightWithoutDetails, kWidth - 16,
                        kHeightWithDetails - kHeightWithoutDetails - 8);
  nbPages->addWidget(page);

  connect(btDetails, &QPushButton::clicked, this, [this] { btDetailsClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

// The notifier is off while a message is read and answered, so events pumped by a handler cannot
// enter here again and read in the middle of an exchange.
void TMailpostForm::OnSocket() {
  notifier_->setEnabled(false);
  const auto message = ReadCopyDataOn(fd_, 5000);
  if (!message) {
    // The client went away: nobody can hand a mail over any more, and one
    // under way has nobody to report to.
    notifier_->deleteLater();
    // The object is deleted later and not at once, because this code runs inside its own activated
    // signal.
    notifier_ = nullptr;
    // With a run under way or the timer armed the program stays: tmStartTimer ends it once the run
    // is over.
    if (!job_.Sending() && !tmStart->isActive()) {
      close();
      QCoreApplication::quit();
    }
    return;
  }
  AnswerCopyDataOn(fd_, Dispatch(*message));
  notifier_->setEnabled(true);
  // The start message's pending work (the window shown) runs after its answer.
  QApplication::processEvents();
}

// Codes other than the two named here are taken as lists, so an unknown one such as 4 gets its -1
// from ApplyList.
std::int64_t TMailpostForm::Dispatch(const CopyDataMessage& message) {
  if (message.code == kSetClient) return WMSetClient();
  if (message.code == kStartSending) return WMStartSending();
  return WMCopyData(message);
}

std::int64_t TMailpostForm::WMSetClient() { return job_.SetClient(); }

// The titles are read back from the job only after it accepted list 0; a refused list leaves the
// window as it was.
std::int64_t TMailpostForm::WMCopyData(const CopyDataMessage& message) {
  const std::int64_t answer = job_.ApplyList(message);
  if (answer == 0 && message.code == 0) {
    laApplicationTitle->setText(QString::fromStdString(job_.Setting("ApplicationTitle")));
    laReportTitle->setText(QString::fromStdString(job_.Setting("ReportTitle")));
    // From here on the texts come from the client's language.
    TranslateForm(this);
  }
  return answer;
}

// A start without a known client answers 0 and changes nothing. Otherwise the button and counter
// texts are fetched now, after the settings list had its chance to bind the client's language.
std::int64_t TMailpostForm::WMStartSending() {
  if (!job_.ClientKnown()) return 0;
  nbPages->setCurrentIndex(1);
  laAction->clear();
  btCancel->setText(QString::fromStdString(LangStr(Msg::MailCancelButton)));
  btDetails->setText(QString::fromStdString(LangStr(Msg::DetailsShow)));
  laBytesSent->setText(QString::fromStdString(LangStr(Msg::BytesSent)));
  laBytesToSend->setText(QString::fromStdString(LangStr(Msg::BytesToSend)));
  show();
  raise();
  activateWindow();
  // From here on the destructor owes the client a report, even if the timer never fires.
  started_ = true;
  tmStart->start();
  return 1;
}

// The flag flips first, so height and caption both follow the new state: 260 with the text to
// hide, 115 with the text to show.
void TMailpostForm::btDetailsClick() {
  detailsShown_ = !detailsShown_;
  setFixedSize(kWidth, detailsShown_ ? kHeightWithDetails : kHeightWithoutDetails);
  btDetails->setText(
      QString::fromStdString(LangStr(detailsShown_ ? Msg::DetailsHide : Msg::DetailsShow)));
}

// During a run this click arrives through the events pumped by Run's callbacks, so Run is still on
// the stack below. Cancel only sets a flag that makes the transfer fail. A "no" returns before
// anything has changed.
void TMailpostForm::btCancelClick() {
  if (!MsgConfirmation(Msg::CancelPublication)) return;
  job_.Cancel();
  QApplication::processEvents();
  // Without this closeEvent would refuse and minimise the window, since Sending() can still be
  // true here.
  forceClose_ = true;
  close();
  QCoreApplication::quit();
}

void TMailpostForm::LogEvent(const std::string& line) {
  meEvents->appendPlainText(QString::fromStdString(line));
}

// Run holds the thread until the mail is sent or has failed. The window stays alive only through
// the processEvents calls in the callbacks.
void TMailpostForm::tmStartTimer() {
  tmStart->stop();
  TMailEvents events;
  events.Event = [this](const std::string& line) { LogEvent(line); };
  events.Action = [this](const std::string& text) {
    laAction->setText(QString::fromStdString(text));
    QApplication::processEvents();
  };
  events.Progress = [this](std::int64_t sent, std::int64_t total) {
    paBytesSent->setText(QString::fromStdString(FormatByteCount(sent)));
    paBytesToSend->setText(QString::fromStdString(FormatByteCount(total)));
    // The bar counts in kilobytes: a mail past 2 GB still fits its range.
    const int max = static_cast<int>(total / 1024) + 1;
    // For 3000000 bytes the maximum is 2929 + 1 = 2930. The added one also keeps it above zero for
    // a tiny mail: Qt draws a bar with the range 0 to 0 as a busy indicator.
    pbProgress->setMaximum(max);
    if (sent / 1024 <= max) pbProgress->setValue(static_cast<int>(sent / 1024));
    QApplication::processEvents();
  };
  PostEndOfMail(job_.Run(events));
  forceClose_ = true;
  close();
  QCoreApplication::quit();
}

// The first report wins, so the destructor's failure report does nothing after a finished run. The
// test is whether a value is there, so a report of 0 counts as well. Without a socket nothing is
// recorded.
void TMailpostForm::PostEndOfMail(std::int64_t n) {
  if (reported_ || fd_ < 0) return;
  reported_ = n;
  const std::string text = std::to_string(n);
  // The text carries its closing NUL inside the data, as the lists do: -1088 goes out as five
  // characters and a NUL.
  PostCopyDataOn(fd_, {kEndOfMail, true, text + '\0'});
}

// forceClose_ is set by a confirmed cancel and at the end of the run, the two cases where closing
// must go through whatever Sending() says.
void TMailpostForm::closeEvent(QCloseEvent* event) {
  // FormCloseQuery: a mail on its way is not dropped by closing the window.
  if (job_.Sending() && !forceClose_) {
    event->ignore();
    showMinimized();
    return;
  }
  event->accept();
}

}  // namespace qy::mailpost
