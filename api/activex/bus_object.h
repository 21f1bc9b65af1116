// The report control on the session bus: one object per control, whose
// interface, introspection and argument checks follow the member table.
// A member's failure is an error reply with the error object's text; the
// events go to the sink object a client connects, called synchronously,
// the values a handler may change read back from its reply.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <memory>

namespace qy::ocx {

class TQuilry;

inline constexpr const char* kBusService = "org.lumidesk.Quillcore41";
inline constexpr const char* kMemberInterface = "org.lumidesk.Quillcore41.Quilry";
inline constexpr const char* kControlInterface = "org.lumidesk.Quillcore41.Control";
inline constexpr const char* kEventInterface = "org.lumidesk.Quillcore41.QuilryEvents";
inline constexpr const char* kFactoryInterface = "org.lumidesk.Quillcore41.Factory";
inline constexpr const char* kFactoryPath = "/org/lumidesk/Quillcore41";

// The introspection of a control's interfaces, from the member table.
QString ControlIntrospection();

class TBusControl : public QDBusVirtualObject {
 public:
  // Serves `control` (owned) at `path` on `bus`.
  TBusControl(QDBusConnection bus, const QString& path, std::unique_ptr<TQuilry> control);
  ~TBusControl() override;

  const QString& Path() const { return path_; }
  TQuilry& Control() { return *control_; }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  bool HandleProperties(const QDBusMessage& message);
  bool HandleControl(const QDBusMessage& message);
  bool HandleMember(const QDBusMessage& message);
  void ConnectEvents();
  QDBusMessage CallSink(const char* event, const QVariantList& args);

  QDBusConnection bus_;
  QString path_;
  std::unique_ptr<TQuilry> control_;
  QString sinkService_, sinkPath_;
};

// Creates controls for clients at /org/lumidesk/Quillcore41/Controls/N.
class TBusFactory : public QDBusVirtualObject {
 public:
  explicit TBusFactory(QDBusConnection bus);
  ~TBusFactory() override;
  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  QDBusConnection bus_;
  int next_ = 1;
};

// The bus service file that starts `program` on demand, in the user's XDG
// data folder; written by registration, removed by unregistration.
QString ServiceFileName();
void RegisterService(const QString& program);
void UnregisterService();

}  // namespace qy::ocx
