/*
 * Answers D-Bus calls for report controls and passes the component's events on to a client's sink.
 * The factory builds a control, registers it at its own path and replies with that path. Calls to
 * the path reach handleMessage, which picks a handler by interface; members and properties then go
 * by table index through Invoke, and the control's Error() decides between a result and an error
 * reply. Events travel the other way, as blocking calls to the service and path that ConnectSink
 * stored. Member introspection and argument checks both derive their signatures from the table, so
 * they must change together.
 */
#include "api/activex/bus_object.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>
#include <stdexcept>

#include "api/activex/member_table.h"
#include "api/activex/quilry.h"

namespace qy::ocx {

namespace {

// The bus signature of a type of the table.
QString Signature(const std::string& type) {
  // Names not listed here, such as integer, handle or an enumeration's name, travel as 32-bit
  // integers.
  if (type == "text") return "s";
  if (type == "boolean") return "b";
  if (type == "double") return "d";
  if (type == "variant") return "v";
  return "i";
}

// Void gives an empty signature, which Method takes as "no out argument". The value types must get
// the same letter here as in the overload above: a put_ method is described through TypeName and
// that overload, but checked through this one.
QString Signature(TType type) {
  switch (type) {
    case TType::Text: return "s";
    case TType::Boolean: return "b";
    case TType::Double: return "d";
    case TType::Variant: return "v";
    case TType::Void: return "";
    default: return "i";
  }
}

// The table's name of a value type, as arguments spell it.
std::string TypeName(TType type) {
  // The string overload of Signature must turn the result into the letter the type itself has:
  // Boolean becomes "boolean", then "b". An enumeration needs no name of its own here, because
  // "integer" leads to the same "i".
  switch (type) {
    case TType::Text: return "text";
    case TType::Boolean: return "boolean";
    case TType::Double: return "double";
    case TType::Variant: return "variant";
    default: return "integer";
  }
}

const char* FlagName(TFlag flag) {
  switch (flag) {
    case TFlag::Browsable: return "browsable";
    case TFlag::Hidden: return "hidden";
    case TFlag::Last: return "last";
    default: return "public";
  }
}

QString Annotations(const TMember& m) {
  QString xml = QString(
                    "      <annotation name=\"org.lumidesk.DispatchId\" value=\"%1\"/>\n"
                    "      <annotation name=\"org.lumidesk.Flag\" value=\"%2\"/>\n")
                    .arg(m.dispid)
                    .arg(FlagName(m.flag));
  // The table marks a member without an enumeration by an empty string, so the first character is
  // tested; the pointer itself must not be null.
  if (m.enumeration[0])
    xml += QString("      <annotation name=\"org.lumidesk.Enumeration\" value=\"%1\"/>\n")
               .arg(m.enumeration);
  return xml;
}

QString Method(const QString& name, const std::vector<TArgument>& in, const QString& outType,
               const QString& annotations) {
  QString xml = QString("    <method name=\"%1\">\n").arg(name);
  for (const TArgument& a : in)
    xml += QString("      <arg name=\"%1\" type=\"%2\" direction=\"in\"/>\n")
               .arg(QString::fromStdString(a.name), Signature(a.type));
  if (!outType.isEmpty())
    xml += QString("      <arg name=\"Value\" type=\"%1\" direction=\"out\"/>\n").arg(outType);
  return xml + annotations + "    </method>\n";
}

// The arguments of a message as the dispatcher takes them.
QVariantList Arguments(const QDBusMessage& message) {
  QVariantList args;
  // A variant argument arrives wrapped in a QDBusVariant. One layer is taken off so that the
  // dispatcher gets the plain value; other arguments pass unchanged.
  for (const QVariant& v : message.arguments())
    args << (v.userType() == qMetaTypeId<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v);
  return args;
}

// A result as the bus carries it (a variant always holds something).
QVariant Result(TType type, const QVariant& value) {
  // Converting to the declared type keeps the reply's signature equal to the introspected one,
  // whatever type the control handed back: an integer 1 from a Boolean member goes out as true,
  // with signature "b".
  switch (type) {
    case TType::Text: return value.toString();
    case TType::Boolean: return value.toBool();
    case TType::Double: return value.toDouble();
    case TType::Variant:
      // An invalid QVariant has no bus signature and could not be sent, so an empty string takes
      // its place.
      return QVariant::fromValue(QDBusVariant(value.isValid() ? value : QVariant(QString())));
    default: return value.toInt();
  }
}

QDBusMessage ErrorReply(const QDBusMessage& message, const TErrorInfo& error) {
  // The error name carries the message number, so a client can tell failures apart without parsing
  // the text: number 3 gives "org.lumidesk.Quillcore41.Error.Message3", while zero or less gives
  // the plain "Error.Failure".
  const QString name = error.number > 0
                           ? QString("%1.Error.Message%2").arg(kBusService).arg(error.number)
                           : QString("%1.Error.Failure").arg(kBusService);
  return message.createErrorReply(name, QString::fromStdString(error.text));
}

QDBusMessage InvalidArguments(const QDBusMessage& message, const QString& expected) {
  // A member that expects "is" but was sent "i" is reported as "takes (is), not (i)". The
  // three-argument arg() fills the places in one pass, so a percent sign in an inserted text is
  // not expanded again.
  return message.createErrorReply(
      QDBusError::InvalidArgs,
      QString("%1 takes (%2), not (%3)").arg(message.member(), expected, message.signature()));
}

}  // namespace

QString ControlIntrospection() {
  QString xml = QString("  <interface name=\"%1\">\n").arg(kMemberInterface);
  // A table row takes one of three shapes. A method stays a method, a property with arguments
  // becomes get_ and put_ methods because a D-Bus property cannot take arguments, and a plain
  // property becomes a D-Bus property.
  for (const TMember& m : Members()) {
    const QString name = m.name;
    const std::vector<TArgument> args = m.Arguments();
    if (m.access == TAccess::Method) {
      xml += Method(name, args, Signature(m.type), Annotations(m));
    } else if (m.Indexed()) {
      xml += Method("get_" + name, args, Signature(m.type), Annotations(m));
      if (m.access == TAccess::ReadWrite) {
        // The value written comes after the object's handle.
        std::vector<TArgument> in = args;
        // The value must stay last, as HandleMember appends its signature after the arguments. For
        // a Text property indexed by one handle both sides arrive at "is".
        in.push_back({"Value", TypeName(m.type)});
        xml += Method("put_" + name, in, "", Annotations(m));
      }
    } else {
      xml += QString("    <property name=\"%1\" type=\"%2\" access=\"%3\">\n")
                 .arg(name, Signature(m.type), m.access == TAccess::Read ? "read" : "readwrite") +
             Annotations(m) + "    </property>\n";
    }
  }
  xml += "  </interface>\n";
  xml += QString("  <interface name=\"%1\">\n").arg(kControlInterface) +
         "    <method name=\"ConnectSink\">\n"
         "      <arg name=\"service\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"path\" type=\"o\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"DisconnectSink\"/>\n"
         "    <method name=\"ErrorInfo\">\n"
         "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
         "      <arg name=\"helpContext\" type=\"i\" direction=\"out\"/>\n"
         "      <arg name=\"source\" type=\"s\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"SaveSettings\">\n"
         "      <arg name=\"data\" type=\"ay\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"LoadSettings\">\n"
         "      <arg name=\"data\" type=\"ay\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"Release\"/>\n"
         "  </interface>\n";
  // The methods a connected sink offers.
  xml += QString("  <!-- sink interface %1:").arg(kEventInterface);
  // The events are listed inside an XML comment, where the "&" that marks a changeable argument
  // may stand unescaped.
  for (const TEvent& e : Events()) xml += QString(" %1(%2)").arg(e.name, e.arguments);
  xml += " -->\n";
  return xml;
}

// ----- A control

TBusControl::TBusControl(QDBusConnection bus, const QString& path, std::unique_ptr<TQuilry> control)
    : bus_(bus), path_(path), control_(std::move(control)) {
  // This needs control_ already set, since the signals are connected on the object it owns.
  ConnectEvents();
}

// The destructor's body runs before the members are destroyed, so the path leaves the bus while
// control_ still exists.
TBusControl::~TBusControl() { bus_.unregisterObject(path_); }

QString TBusControl::introspect(const QString&) const { return ControlIntrospection(); }

bool TBusControl::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  // Returning false, here or from a handler, means the message was not handled, and Qt then
  // answers the caller with an error. A handler that returns true must have sent its own reply.
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString iface = message.interface();
  if (iface == "org.freedesktop.DBus.Properties") return HandleProperties(message);
  if (iface == kControlInterface) return HandleControl(message);
  // D-Bus lets a caller leave the interface out. Such a call is looked up among the members, so
  // the methods of the control interface need their interface named.
  if (iface == kMemberInterface || iface.isEmpty()) return HandleMember(message);
  return false;
}

bool TBusControl::HandleProperties(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  const QString method = message.member();
  if (method == "GetAll") {
    // Every property that reads without a report or a failure.
    QVariantMap all;
    // The loop runs by index because Invoke takes the member's place in the table. Methods have no
    // value to read, and indexed properties cannot be read without a handle, so both are left out.
    for (std::size_t i = 0; i < Members().size(); ++i) {
      const TMember& m = Members()[i];
      if (m.access == TAccess::Method || m.Indexed()) continue;
      const QVariant v = control_->Invoke(int(i), kRead, {});
      // Error() has to be read straight after the Invoke it belongs to, before the next member is
      // read. A failed read drops that one property and the reply still goes out.
      if (!control_->Error().failed) all.insert(m.name, Result(m.type, v));
    }
    bus_.send(message.createReply(QVariant::fromValue(all)));
    return true;
  }
  // Get and Set carry the interface name first and the property name second, so args[1] may be
  // used only after this test.
  if (args.size() < 2) return false;
  const int index = MemberIndex(args[1].toString().toStdString());
  // The negative index is tested first, because as an unsigned value it would point far outside
  // the table. An indexed property is reported as unknown too: clients reach it through its get_
  // and put_ methods.
  if (index < 0 || Members()[std::size_t(index)].access == TAccess::Method ||
      Members()[std::size_t(index)].Indexed()) {
    bus_.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
    return true;
  }
  const TMember& m = Members()[std::size_t(index)];
  if (method == "Get") {
    const QVariant v = control_->Invoke(index, kRead, {});
    // Get is defined to return a variant, hence the outer QDBusVariant. A member of type Variant
    // is already wrapped by Result and so travels as a variant within a variant, which matches its
    // introspected type "v".
    bus_.send(control_->Error().failed
                  ? ErrorReply(message, control_->Error())
                  : message.createReply(QVariant::fromValue(QDBusVariant(Result(m.type, v)))));
    return true;
  }
  if (method == "Set" && args.size() == 3) {
    if (m.access != TAccess::ReadWrite) {
      bus_.send(message.createErrorReply(QDBusError::PropertyReadOnly, m.name));
      return true;
    }
    const QVariant value = args[2].value<QDBusVariant>().variant();
    const QString expected = Signature(m.type);
    // The signature of the value inside the variant is compared exactly and nothing is converted:
    // an integer sent to a Double property is refused with "is of type d, not i".
    const QString given = QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
    if (given != expected) {
      bus_.send(message.createErrorReply(
          QDBusError::InvalidArgs,
          QString("%1 is of type %2, not %3").arg(m.name, expected, given)));
      return true;
    }
    control_->Invoke(index, kWrite, {value});
    bus_.send(control_->Error().failed ? ErrorReply(message, control_->Error())
                                       : message.createReply());
    return true;
  }
  return false;
}

bool TBusControl::HandleControl(const QDBusMessage& message) {
  const QString method = message.member();
  const QVariantList args = message.arguments();
  // Testing the signature here makes args[0] and args[1] safe to index. With other arguments the
  // call falls through to the last branch and counts as not handled.
  if (method == "ConnectSink" && message.signature() == "so") {
    // There is room for one sink, so a second ConnectSink replaces the first.
    sinkService_ = args[0].toString();
    sinkPath_ = args[1].value<QDBusObjectPath>().path();
    bus_.send(message.createReply());
  } else if (method == "DisconnectSink") {
    // An empty service name is the mark of "no sink" that the event handlers test before they call
    // out.
    sinkService_.clear();
    sinkPath_.clear();
    bus_.send(message.createReply());
  } else if (method == "ErrorInfo") {
    const TErrorInfo& e = control_->Error();
    // The order text, help context, source must match the out arguments written in
    // ControlIntrospection.
    bus_.send(message.createReply(
        {QString::fromStdString(e.text), e.helpContext, QString::fromStdString(e.source)}));
  } else if (method == "SaveSettings") {
    bus_.send(message.createReply(control_->SaveSettings()));
  } else if (method == "LoadSettings" && message.signature() == "ay") {
    // LoadSettings is called directly and not through Invoke, so its exceptions are turned into an
    // error reply here. The error object is built for this reply alone, which is sent under the
    // name "Error.Message3".
    try {
      control_->LoadSettings(args[0].toByteArray());
      bus_.send(message.createReply());
    } catch (const std::exception& e) {
      TErrorInfo error{true, e.what(), 3, 3, kProgramId};
      bus_.send(ErrorReply(message, error));
    }
  } else if (method == "Release") {
    // The reply goes out first, and deleteLater leaves the deletion to the event loop, because
    // this object is still running its own handleMessage.
    bus_.send(message.createReply());
    deleteLater();
  } else {
    return false;
  }
  return true;
}

bool TBusControl::HandleMember(const QDBusMessage& message) {
  QString name = message.member();
  TInvokeKind kind = kCall;
  int index = MemberIndex(name.toStdString());
  // The whole name is looked up first, so a member whose own name starts with "get_" wins over the
  // prefix. Otherwise "get_X" becomes a read of X and "put_X" a write.
  if (index < 0 && (name.startsWith("get_") || name.startsWith("put_"))) {
    kind = name.startsWith("get_") ? kRead : kWrite;
    index = MemberIndex(name.mid(4).toStdString());
    // The prefixes serve indexed properties; a plain one is dropped again and reached through the
    // Properties interface instead.
    if (index >= 0 && !Members()[std::size_t(index)].Indexed()) index = -1;
  }
  // With no prefix the kind is still kCall, and only a method may be called that way. A property's
  // bare name is answered as an unknown method.
  if (index < 0 || (kind == kCall && Members()[std::size_t(index)].access != TAccess::Method)) {
    bus_.send(message.createErrorReply(QDBusError::UnknownMethod, name));
    return true;
  }
  const TMember& m = Members()[std::size_t(index)];
  // A read-only indexed property has no put_ method in the introspection, so a write is refused as
  // an unknown method and not as a read-only property.
  if (kind == kWrite && m.access != TAccess::ReadWrite) {
    bus_.send(message.createErrorReply(QDBusError::UnknownMethod, name));
    return true;
  }
  QString expected;
  // The expected signature is put together in the order the introspection lists the arguments,
  // with the written value last, and must equal the message's signature. Past this check Invoke
  // gets the right number and types of arguments.
  for (const TArgument& a : m.Arguments()) expected += Signature(a.type);
  if (kind == kWrite) expected += Signature(m.type);
  if (message.signature() != expected) {
    bus_.send(InvalidArguments(message, expected));
    return true;
  }
  const QVariant result = control_->Invoke(index, kind, Arguments(message));
  if (control_->Error().failed) {
    bus_.send(ErrorReply(message, control_->Error()));
  } else if (kind == kWrite || m.type == TType::Void) {
    // A write and a Void method answer with an empty reply, which still tells the client that the
    // call has finished.
    bus_.send(message.createReply());
  } else {
    bus_.send(message.createReply(Result(m.type, result)));
  }
  return true;
}

// Callers check that a sink is connected first. The wait is limited to 120000 ms, two minutes; a
// sink that has gone or answers too late yields an error message as well, and so ends in the same
// exception as a failing handler.
QDBusMessage TBusControl::CallSink(const char* event, const QVariantList& args) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(sinkService_, sinkPath_, kEventInterface, event);
  call.setArguments(args);
  // The run goes on once the handler returned; calls the handler makes
  // meanwhile to this control are served.
  QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, 120000);
  // A failed handler fails the run where the component fired the event.
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw std::runtime_error((reply.errorName() + ": " + reply.errorMessage()).toStdString());
  return reply;
}

void TBusControl::ConnectEvents() {
  TQuilry* c = control_.get();
  // A direct connection runs the handler inside the emit, so the component waits for the sink and
  // finds changed reference arguments filled in when the emit returns. A queued connection would
  // lose both.
  const auto direct = Qt::DirectConnection;
  const auto block = [this](const char* event) {
    // The inner lambda copies this and the event pointer, since it outlives the call that made it.
    // The pointer stays valid because the names passed in are string literals.
    return [this, event](int handle) {
      if (!sinkService_.isEmpty()) CallSink(event, {handle});
    };
  };
  connect(c, &TQuilry::OnBackground, this, block("OnBackground"), direct);
  connect(c, &TQuilry::OnColHeader, this, block("OnColHeader"), direct);
  connect(c, &TQuilry::OnDetail, this, block("OnDetail"), direct);
  connect(c, &TQuilry::OnFirstPageBackground, this, block("OnFirstPageBackground"), direct);
  connect(c, &TQuilry::OnFirstPageFooter, this, block("OnFirstPageFooter"), direct);
  connect(c, &TQuilry::OnFirstPageHeader, this, block("OnFirstPageHeader"), direct);
  connect(c, &TQuilry::OnGraphicBlock, this, block("OnGraphicBlock"), direct);
  connect(c, &TQuilry::OnPageFooter, this, block("OnPageFooter"), direct);
  connect(c, &TQuilry::OnPageHeader, this, block("OnPageHeader"), direct);
  connect(c, &TQuilry::OnPageSkip, this, block("OnPageSkip"), direct);
  connect(c, &TQuilry::OnUserBlock, this, block("OnUserBlock"), direct);
  const auto plain = [this](const char* event) {
    return [this, event] {
      if (!sinkService_.isEmpty()) CallSink(event, {});
    };
  };
  connect(c, &TQuilry::OnStart, this, plain("OnStart"), direct);
  connect(c, &TQuilry::OnOpen, this, plain("OnOpen"), direct);
  connect(c, &TQuilry::OnEnd, this, plain("OnEnd"), direct);
  const auto group = [this](const char* event) {
    return [this, event](int handle, int level) {
      if (!sinkService_.isEmpty()) CallSink(event, {handle, level});
    };
  };
  connect(c, &TQuilry::OnGroupFooter, this, group("OnGroupFooter"), direct);
  connect(c, &TQuilry::OnGroupHeader, this, group("OnGroupHeader"), direct);
  connect(
      c, &TQuilry::OnDocumentClick, this,
      [this](int keys, int x, int y) {
        if (!sinkService_.isEmpty()) CallSink("OnDocumentClick", {keys, x, y});
      },
      direct);
  connect(
      c, &TQuilry::OnSubReport, this,
      [this](const QString& name, bool first) {
        if (!sinkService_.isEmpty()) CallSink("OnSubReport", {name, first});
      },
      direct);
  // The values a handler may change come back as its reply's values.
  connect(
      c, &TQuilry::OnHyperlink, this,
      [this](int field, int& kind, QString& link, QString& connector, QString& database,
             QString& filter, QString& subTitle) {
        if (sinkService_.isEmpty()) return;
        const QVariantList back =
            CallSink("OnHyperlink", {field, kind, link, connector, database, filter, subTitle})
                .arguments();
        // Seven values go out but six come back, because field cannot be changed: back[0] is kind
        // and back[5] is subTitle. A reply with another count changes nothing, so the component
        // goes on with its own values.
        if (back.size() != 6) return;
        kind = back[0].toInt();
        link = back[1].toString();
        connector = back[2].toString();
        database = back[3].toString();
        filter = back[4].toString();
        subTitle = back[5].toString();
      },
      direct);
  connect(
      c, &TQuilry::OnPipeAction, this,
      [this](int action, bool& success) {
        if (sinkService_.isEmpty()) return;
        const QVariantList back = CallSink("OnPipeAction", {action, success}).arguments();
        // A sink that returns no value leaves success as the component set it.
        if (back.size() == 1) success = back[0].toBool();
      },
      direct);
  connect(
      c, &TQuilry::OnPipeRetrieve, this,
      [this](int index, QVariant& value) {
        if (sinkService_.isEmpty()) return;
        // As in Result, an invalid value cannot be sent, so the handler sees an empty string in
        // its place.
        const QVariant sent = value.isValid() ? value : QVariant(QString());
        const QVariantList back =
            CallSink("OnPipeRetrieve", {index, QVariant::fromValue(QDBusVariant(sent))})
                .arguments();
        // The sink may answer with a variant or with a bare value; both end up as the plain value.
        if (back.size() == 1)
          value = back[0].userType() == qMetaTypeId<QDBusVariant>()
                      ? back[0].value<QDBusVariant>().variant()
                      : back[0];
      },
      direct);
}

// ----- The factory

TBusFactory::TBusFactory(QDBusConnection bus) : bus_(bus) {}

TBusFactory::~TBusFactory() = default;

QString TBusFactory::introspect(const QString&) const {
  return QString(
             "  <interface name=\"%1\">\n"
             "    <method name=\"CreateControl\">\n"
             "      <arg name=\"path\" type=\"o\" direction=\"out\"/>\n"
             "    </method>\n"
             "  </interface>\n")
      .arg(kFactoryInterface);
}

bool TBusFactory::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  if (message.type() != QDBusMessage::MethodCallMessage || message.member() != "CreateControl")
    return false;
  // The number is used up even when the creation below fails, so a path is not handed out twice by
  // this factory. The first control gets ".../Controls/1".
  const QString path = QString("%1/Controls/%2").arg(kFactoryPath).arg(next_++);
  try {
    auto* object = new TBusControl(bus_, path, std::make_unique<TQuilry>());
    if (!bus_.registerVirtualObject(path, object)) {
      delete object;
      throw std::runtime_error("path taken");
    }
    // The path is sent after the registration, so the client can call the control as soon as it
    // knows the path. No pointer is kept here: the object lives on until its Release method
    // deletes it.
    bus_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
  } catch (const std::exception& e) {
    bus_.send(message.createErrorReply(QString("%1.Error.Failure").arg(kBusService), e.what()));
  }
  return true;
}

// ----- Registration

QString ServiceFileName() {
  // The session bus looks for service files in this subfolder of the user's data folder. The file
  // is named after the service, here "org.lumidesk.Quillcore41.service".
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         "/dbus-1/services/" + kBusService + ".service";
}

void RegisterService(const QString& program) {
  const QString file = ServiceFileName();
  // The folder may not exist yet for a new user. If it cannot be made, opening the file fails and
  // raises the error below.
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write " + file.toStdString());
  out.write(QString("[D-BUS Service]\nName=%1\nExec=%2\n").arg(kBusService, program).toUtf8());
}

// Removing a file that is not there just returns false, which is ignored, so unregistering twice
// does no harm.
void UnregisterService() { QFile::remove(ServiceFileName()); }

}  // namespace qy::ocx
