// mailpost: sends the one mail a report engine hands it, then ends.
//
//   mailpost [--handover=FD]
//
// FD is the program's end of the socket pair of the client that started it:
// the hand-over messages come in on it as copy-data frames and the end
// report goes back on it. Without it the window waits until it is closed.
// Without a display it runs offscreen; on a platform without a screen
// (offscreen, minimal) nobody can answer a box: the program runs as with
// "Mute".
#include <QApplication>
#include <string>

#include "lib/conversions.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "programs/mailpost/mailpost_form.h"

int main(int argc, char** argv) {
  using namespace qy;
  // A mail handed over by a program without a screen (a server, a batch)
  // still goes: the window is then drawn offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("mailpost");
  SetApplicationTitle("Corvalen Email Server");
  SetUIService(std::make_unique<QtUIService>());
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") CurrentRun().qyMuteMode = true;
  OpenWorkingLog();
  int fd = -1;
  const std::string option = "--handover=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(option, 0) == 0) fd = TryQyStrToInt(arg.substr(option.size())).value_or(-1);
  }
  mailpost::TMailpostForm form(fd);
  // The window shows once sending starts; a program started by hand shows
  // its banner at once.
  if (fd < 0) form.show();
  return app.exec();
}
