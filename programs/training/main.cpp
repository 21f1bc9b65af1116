// training: video lessons of report making beside the designer, which links
// to it over copy-data messages under the class "TCorvalenTrainingForm".
//
//   training [CONFIG=file | PARAMFILE=file]
#include <QApplication>
#include <QScreen>
#include <string>
#include <vector>

#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "programs/training/training_windows.h"

int main(int argc, char** argv) {
  using namespace qy;
  qy::training::ChooseMediaBackend();
  QApplication app(argc, argv);
  SetProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
  QApplication::setApplicationName("training");
  SetApplicationTitle("Video-training");
  SetUIService(std::make_unique<QtUIService>());
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") CurrentRun().qyMuteMode = true;
  // The windows stand apart from each other: the program ends with its main one.
  QApplication::setQuitOnLastWindowClosed(false);
  try {
    training::TMainTrainingForm form;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen.width() < 1024 || screen.height() < 768) {
      RaiseFatal(Msg::TrainingScreenTooSmall);
      return 1;
    }
    form.OnClosed = [] { QCoreApplication::quit(); };
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    return 1;
  }
}
