// The training program link of the main window: the designer and the data
// browsing program listen for the training program's events under their own
// copy-data class (handled on the interface thread as they come) and send
// theirs through the link. The retouching program has no link: a message
// sent to its window gets the default answer (0) and closes the welcome page.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "app/training_rules.h"

class QSocketNotifier;

namespace qy {

class CopyDataReceiver;
class TEnvironment;
class TMainForm;

class TTrainingConnection : public QObject {
 public:
  // Listens under `windowClass`; without `linked` no event is handled and
  // no training program is started.
  TTrainingConnection(TMainForm& main, TEnvironment& env, const std::string& windowClass,
                      bool linked);
  ~TTrainingConnection() override;

  // False when another designer of this user already listens.
  bool Listening() const;
  bool Linked() const { return linked_; }
  training::TTrainingLink Link;
  bool TrainingActive() const { return Link.Active(); }
  // Starts (or finds) the bin folder's training program and links to it;
  // the Help menu's Training item is checked while linked.
  void StartTraining(const std::string& exercise);
  // Event 6 to a linked training program, then the link is forgotten.
  void StopTraining();
  // The Help menu's Training item: stops a link, else starts one.
  void Help_TrainingClick();
  // An open wizard's pages may be used again: the training program let the
  // user go on (event 8) or closed (event 5).
  std::function<void()> EnableWizardPages;
  // Opens a report of the Live favourites' Demo folder (event 0); may raise.
  std::function<void(const std::string& path)> OpenReport;

 private:
  void HandleWaiting();
  void CheckTrainingItem(bool checked);

  TMainForm& main_;
  TEnvironment& env_;
  std::string windowClass_;
  bool linked_;
  std::unique_ptr<CopyDataReceiver> receiver_;
  QSocketNotifier* notifier_ = nullptr;
  training::TTrainingHost host_;
};

}  // namespace qy
