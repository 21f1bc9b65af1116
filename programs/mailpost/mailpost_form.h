// The window of mailpost: a banner while it waits for its mail, then the
// progress of the one mail it sends, its events on demand, and the end
// report posted to the client on the socket it was started with.
#pragma once

#include <QWidget>
#include <memory>

#include "programs/mailpost/mail_job.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QStackedWidget;
class QTimer;

namespace qy::mailpost {

inline constexpr int kHeightWithoutDetails = 115;
inline constexpr int kHeightWithDetails = 260;

class TMailpostForm : public QWidget {
 public:
  // `handoverFd`: the program's end of the client's socket pair (owned from
  // now on); -1 without one: the window waits until the user closes it.
  explicit TMailpostForm(int handoverFd, QWidget* parent = nullptr);
  ~TMailpostForm() override;

  // The hand-over messages, as the socket brings them; the answer.
  std::int64_t WMSetClient();
  std::int64_t WMCopyData(const CopyDataMessage& message);
  std::int64_t WMStartSending();
  // One message of any kind.
  std::int64_t Dispatch(const CopyDataMessage& message);

  void btDetailsClick();
  void btCancelClick();
  // The sending run.
  void tmStartTimer();
  void LogEvent(const std::string& line);

  TMailJob& Job() { return job_; }
  bool DetailsShown() const { return detailsShown_; }
  // The end report sent, or none yet.
  std::optional<std::int64_t> Reported() const { return reported_; }

  QStackedWidget* nbPages;
  QLabel* laBanner;
  QLabel* imIcon;
  QLabel* laApplicationTitle;
  QLabel* laReportTitle;
  QLabel* laAction;
  QProgressBar* pbProgress;
  QPushButton* btCancel;
  QPushButton* btDetails;
  QPlainTextEdit* meEvents;
  QLabel* laBytesSent;
  QLabel* paBytesSent;
  QLabel* laBytesToSend;
  QLabel* paBytesToSend;
  QTimer* tmStart;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void OnSocket();
  void PostEndOfMail(std::int64_t n);

  TMailJob job_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  bool detailsShown_ = false;
  bool forceClose_ = false;
  bool started_ = false;  // the client was told that sending starts
  std::optional<std::int64_t> reported_;
};

}  // namespace qy::mailpost
