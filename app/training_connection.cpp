/*
 * Passes the training program's messages to the main window and keeps the Help menu's item in step
 * with the link. A socket notifier calls HandleWaiting, which unpacks a message and gives it to
 * training::HandleEvent; that acts through the callbacks the constructor puts in host_.
 * StartTraining and StopTraining work the other way, through Link.
 */
#include "app/training_connection.h"

#include <QAction>
#include <QApplication>
#include <QSocketNotifier>

#include "app/main_form.h"
#include "app/main_menus.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/system/copydata.h"
#include "lib/worklog.h"
#include "platform/copydata.h"

namespace qy {

TTrainingConnection::TTrainingConnection(TMainForm& main, TEnvironment& env,
                                         const std::string& windowClass, bool linked)
    : QObject(&main), main_(main), env_(env), windowClass_(windowClass), linked_(linked) {
  receiver_ = std::make_unique<CopyDataReceiver>(windowClass_);
  // If the receiver can't listen there is no notifier, so HandleWaiting is never called and
  // Listening() stays false.
  if (receiver_->Ok()) {
    notifier_ = new QSocketNotifier(receiver_->Fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { HandleWaiting(); });
  }
  host_.Started = [this] { return main_.FStarted; };
  host_.DemoFolder = [this] { return env_.FavoriteLiveFolderPath("Demo"); };
  host_.OpenReport = [this](const std::string& path) {
    // Tested at each call, not here in the constructor, because the owner sets OpenReport
    // afterwards or not at all.
    if (OpenReport) OpenReport(path);
  };
  host_.StartExercise = [this](const std::string& exercise) { StartTraining(exercise); };
  host_.TrainingClosed = [this] {
    // The training program is already closing, so the link is only forgotten; StopTraining would
    // send it an event.
    Link.Forget();
    CheckTrainingItem(false);
    if (EnableWizardPages) EnableWizardPages();
  };
  host_.NextAllowed = [this] {
    Link.NextAllowed = true;
    if (EnableWizardPages) EnableWizardPages();
  };
  host_.Log = [](const std::string& text) { LogError(text); };
  host_.ShowError = [](const std::exception& e) { UnRaiseError(e); };
}

TTrainingConnection::~TTrainingConnection() = default;

bool TTrainingConnection::Listening() const { return receiver_ && receiver_->Ok(); }

void TTrainingConnection::HandleWaiting() {
  // A sender whose frame is slow to come is given a moment; one that never
  // sends it is dropped by the receiver.
  receiver_->HandleOne(
      [this](const CopyDataMessage& message) {
        std::vector<std::string> lines;
        std::int64_t result = 1;
        const std::uint32_t code = ReceiveCopyDataMsg(message, lines, result);
        result = linked_ ? training::HandleEvent(host_, code, lines) : 0;
        main_.CloseWelcomePage();
        return result;
      },
      2000);
}

void TTrainingConnection::CheckTrainingItem(bool checked) {
  if (!main_.Menus) return;
  if (QAction* item = main_.Menus->Action("Help_Training")) {
    item->setCheckable(true);
    item->setChecked(checked);
  }
}

void TTrainingConnection::StartTraining(const std::string& exercise) {
  if (!linked_) return;
  // The window class goes along so that the training program knows where to send its events.
  Link.Start(env_.BinPath() + "training",
             training::LinkLines(QApplication::applicationName().toStdString(), env_.Help.HelpFile,
                                 exercise, windowClass_));
  CheckTrainingItem(true);
}

void TTrainingConnection::StopTraining() {
  if (!linked_) return;
  Link.Stop();
  CheckTrainingItem(false);
}

void TTrainingConnection::Help_TrainingClick() {
  main_.CloseWelcomePage();
  if (Link.Active()) StopTraining();
  else StartTraining("");
}

}  // namespace qy
