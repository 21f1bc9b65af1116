// The report control's host: the program the session bus starts when a
// client asks for the control's service. It creates controls on request
// (the factory object) and serves each at a path of its own.
//
//   quilryhost               serve (as the bus starts it)
//   quilryhost --register    write the bus service file that starts it
//   quilryhost --unregister  remove that file
#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "api/activex/bus_object.h"

int main(int argc, char** argv) {
  // Started by the bus, the host has no screen of its own to show on.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  try {
    if (args.contains("--register")) {
      qy::ocx::RegisterService(QCoreApplication::applicationFilePath());
      std::printf("%s\n", qPrintable(qy::ocx::ServiceFileName()));
      return 0;
    }
    if (args.contains("--unregister")) {
      qy::ocx::UnregisterService();
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  qy::ocx::TBusFactory factory(bus);
  if (!bus.registerVirtualObject(qy::ocx::kFactoryPath, &factory) ||
      !bus.registerService(qy::ocx::kBusService)) {
    std::fprintf(stderr, "quilryhost: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  // The host ends with the bus session.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &app, [&bus] {
    if (!bus.isConnected()) QCoreApplication::quit();
  });
  watch.start(500);
  return app.exec();
}
