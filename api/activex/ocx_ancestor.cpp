/*
 * Holds one report component for a small fixed-size widget and gives access to its settings by
 * name. Setting and SetSetting resolve a name, older aliases included, to a getter and setter
 * pair, which then works on the component behind the handle. SaveSettings writes the settings as a
 * versioned stream of name and value pairs, and LoadSettings checks that stream before it applies
 * it through the same setters. The component is created in the constructor and freed in the
 * destructor, so the handle stays valid for the widget's life.
 */
#include "api/activex/ocx_ancestor.h"

#include <QDataStream>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>
#include <functional>
#include <map>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "lib/messages.h"

namespace qy::ocx {

namespace {

constexpr int kShortText = 255;
const char kStreamMagic[] = "QyOcxSettings";

// The limit counts UTF-16 units before the conversion to UTF-8, so 255 accented letters may take
// 510 bytes in the component.
QString Short(const QVariant& v) { return v.toString().left(kShortText); }

QString JoinLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list.join("\r\n");
}

// Windows, old Mac and Unix line ends are all accepted. The pair "\r\n" must be replaced before
// the single '\r', or one break would become two. A single closing break is dropped, so
// "a\r\nb\r\n" gives the two lines a and b, and an empty text gives no lines instead of one empty
// line.
std::vector<std::string> SplitLines(const QString& text) {
  std::vector<std::string> lines;
  if (text.isEmpty()) return lines;
  QString t = text;
  t.replace("\r\n", "\n").replace('\r', '\n');
  if (t.endsWith('\n')) t.chop(1);
  for (const QString& line : t.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// Both functions get the component passed in on each call, so one shared table serves every
// control.
struct TSettingAccess {
  std::function<QVariant(flat::TDllQuillory&)> get;
  std::function<void(flat::TDllQuillory&, const QVariant&)> set;
};

// A text setting stored directly in the component.
TSettingAccess TextField(std::string TQuillory::*field) {
  return {[field](flat::TDllQuillory& c) { return QVariant(QString::fromStdString(c.*field)); },
          [field](flat::TDllQuillory& c, const QVariant& v) { c.*field = Short(v).toStdString(); }};
}
TSettingAccess LinesField(std::vector<std::string> TQuillory::*field) {
  // A list travels as one text joined by "\r\n". The limit of 255 for short texts is not applied
  // to it.
  return {
      [field](flat::TDllQuillory& c) { return QVariant(JoinLines(c.*field)); },
      [field](flat::TDllQuillory& c, const QVariant& v) { c.*field = SplitLines(v.toString()); }};
}
TSettingAccess Switch(bool TQuillory::*field) {
  return {[field](flat::TDllQuillory& c) { return QVariant(c.*field); },
          [field](flat::TDllQuillory& c, const QVariant& v) { c.*field = v.toBool(); }};
}
// A text setting read by a getter and written through the component's setter.
template <typename G, typename S>
TSettingAccess TextBy(G get, S set) {
  return {[get](flat::TDllQuillory& c) { return QVariant(QString::fromStdString((c.*get)())); },
          [set](flat::TDllQuillory& c, const QVariant& v) { (c.*set)(Short(v).toStdString()); }};
}
template <typename G, typename S>
TSettingAccess NumberBy(G get, S set) {
  // QVariant::toInt gives 0 for a value that is no number, and the component's setter then
  // receives that 0.
  return {[get](flat::TDllQuillory& c) { return QVariant(int((c.*get)())); },
          [set](flat::TDllQuillory& c, const QVariant& v) { (c.*set)(v.toInt()); }};
}
template <typename G, typename S>
TSettingAccess SwitchBy(G get, S set) {
  return {[get](flat::TDllQuillory& c) { return QVariant(bool((c.*get)())); },
          [set](flat::TDllQuillory& c, const QVariant& v) { (c.*set)(v.toBool()); }};
}

const std::map<QString, TSettingAccess>& Accessors() {
  using Q = TQuillory;
  // The table is built on first use and holds the settings under their own names only.
  // SaveSettings writes its size as the number of entries, so a name added here must be added to
  // SettingNames too.
  static const std::map<QString, TSettingAccess> table = {
      {"Channel",
       {[](flat::TDllQuillory& c) { return QVariant(int(c.Channel())); },
        [](flat::TDllQuillory& c, const QVariant& v) { c.SetChannel(std::uint8_t(v.toInt())); }}},
      {"ChannelParams", LinesField(&Q::ChannelParams)},
      {"ConnectorName", TextField(&Q::ConnectorName)},
      {"Copies", NumberBy(&Q::Copies, &Q::SetCopies)},
      {"DatabaseName", TextField(&Q::DatabaseName)},
      {"EndPage", NumberBy(&Q::EndPage, &Q::SetEndPage)},
      {"ModelName", TextBy(&Q::ModelName, &Q::SetModelName)},
      {"PageParity",
       {[](flat::TDllQuillory& c) { return QVariant(int(c.PageParity)); },
        [](flat::TDllQuillory& c, const QVariant& v) { c.PageParity = TPageParity(v.toInt()); }}},
      {"PrinterName", TextBy(&Q::PrinterName, &Q::SetPrinterName)},
      {"PublishParams", LinesField(&Q::PublishParams)},
      {"ReportDir", TextField(&Q::ReportDir)},
      {"ReportLanguage", TextBy(&Q::ReportLanguage, &Q::SetReportLanguage)},
      {"ReportName", TextBy(&Q::ReportName, &Q::SetReportName)},
      {"Sql", LinesField(&Q::Sql)},
      {"StartPage", NumberBy(&Q::StartPage, &Q::SetStartPage)},
      {"SubReportConnectorName", TextField(&Q::SubReportConnectorName)},
      {"SubReportDatabaseName", TextField(&Q::SubReportDatabaseName)},
      {"SubReportSql", LinesField(&Q::SubReportSql)},
      {"UserLanguage", TextBy(&Q::UserLanguage, &Q::SetUserLanguage)},
      {"WantBackground", Switch(&Q::WantBackground)},
      {"WantClose", SwitchBy(&Q::WantClose, &Q::SetWantClose)},
      {"WantCloseConnection", SwitchBy(&Q::WantCloseConnection, &Q::SetWantCloseConnection)},
      {"WantColorGradient", Switch(&Q::WantColorGradient)},
      {"WantDocumentClick", Switch(&Q::WantDocumentClick)},
      {"WantEmptyPrintouts", Switch(&Q::WantEmptyPrintouts)},
      {"WantExportDialog", Switch(&Q::WantExportDialog)},
      {"WantHyperlinks", Switch(&Q::WantHyperlinks)},
      {"WantLabelDialog", Switch(&Q::WantLabelDialog)},
      {"WantNullParamsOnly", Switch(&Q::WantNullParamsOnly)},
      {"WantParams", Switch(&Q::WantParams)},
      {"WantPrintDialog", Switch(&Q::WantPrintDialog)},
      {"WantProgressMessages", Switch(&Q::WantProgressMessages)},
      {"Zoom",
       {[](flat::TDllQuillory& c) { return QVariant(int(c.Zoom())); },
        [](flat::TDllQuillory& c, const QVariant& v) { c.SetZoom(TZoom(v.toInt())); }}},
  };
  return table;
}

// The older names and the settings they stand for.
const std::map<QString, QString>& Aliases() {
  // Each alias must lead to a key of Accessors, because AccessOf follows it just one step:
  // WantDialog is looked up as WantPrintDialog.
  static const std::map<QString, QString> aliases = {{"WantColorGradation", "WantColorGradient"},
                                                     {"WantDialog", "WantPrintDialog"},
                                                     {"WantEmptyReports", "WantEmptyPrintouts"},
                                                     {"WantInteractiveFields", "WantHyperlinks"},
                                                     {"WantProgress", "WantProgressMessages"}};
  return aliases;
}

const TSettingAccess& AccessOf(const QString& name) {
  QString key = name;
  if (auto a = Aliases().find(name); a != Aliases().end()) key = a->second;
  auto it = Accessors().find(key);
  // The error names what the caller asked for. RaiseError must not return, since the next line
  // would otherwise read past the end of the map. The reference handed back stays valid because
  // the map is static and does not change.
  if (it == Accessors().end()) RaiseError(Msg::BadPropertyId, name.toStdString());
  return it->second;
}

}  // namespace

TOcxAncestor::TOcxAncestor(QWidget* parent) : QWidget(parent) {
  component_ = QyCreate();
  // Handles are positive numbers, so zero or less means that creation failed. An exception here
  // skips the destructor, which is right because there is no component to free.
  if (component_ <= 0) RaiseError(Msg::InternalError, flat::TakeLastError());
  // The preview must not block the program that hosts the control.
  Component().ModalPreview = false;
  setFixedSize(kSide, kSide);
}

TOcxAncestor::~TOcxAncestor() { QyFree(component_); }

// The handle is resolved anew on each call, so no pointer to the component is kept in the widget.
flat::TDllQuillory& TOcxAncestor::Component() const { return flat::Component(component_); }

const QStringList& TOcxAncestor::SettingNames() {
  // The own names come first and the aliases last. Each entry needs an accessor or an alias, since
  // SaveSettings reads every name that is not an alias and an unknown one would raise an error.
  static const QStringList names = {"Channel",
                                    "ChannelParams",
                                    "ConnectorName",
                                    "Copies",
                                    "DatabaseName",
                                    "EndPage",
                                    "ModelName",
                                    "PageParity",
                                    "PrinterName",
                                    "PublishParams",
                                    "ReportDir",
                                    "ReportLanguage",
                                    "ReportName",
                                    "Sql",
                                    "StartPage",
                                    "SubReportConnectorName",
                                    "SubReportDatabaseName",
                                    "SubReportSql",
                                    "UserLanguage",
                                    "WantBackground",
                                    "WantClose",
                                    "WantCloseConnection",
                                    "WantColorGradient",
                                    "WantDocumentClick",
                                    "WantEmptyPrintouts",
                                    "WantExportDialog",
                                    "WantHyperlinks",
                                    "WantLabelDialog",
                                    "WantNullParamsOnly",
                                    "WantParams",
                                    "WantPrintDialog",
                                    "WantProgressMessages",
                                    "Zoom",
                                    "WantColorGradation",
                                    "WantDialog",
                                    "WantEmptyReports",
                                    "WantInteractiveFields",
                                    "WantProgress"};
  return names;
}

QVariant TOcxAncestor::Setting(const QString& name) const {
  return AccessOf(name).get(Component());
}

void TOcxAncestor::SetSetting(const QString& name, const QVariant& value) {
  AccessOf(name).set(Component(), value);
}

QByteArray TOcxAncestor::SaveSettings() const {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  // The fixed format version keeps the bytes the same under later Qt releases. LoadSettings must
  // set the same one.
  out.setVersion(QDataStream::Qt_6_0);
  out << QByteArray(kStreamMagic) << kStreamVersion;
  // The aliases are the same settings: saved once, under their own names.
  const QStringList& names = SettingNames();
  // This count must equal the number of pairs the loop writes, because LoadSettings reads exactly
  // that many.
  out << quint32(Accessors().size());
  for (const QString& name : names)
    if (!Aliases().contains(name)) out << name << Setting(name);
  return data;
}

void TOcxAncestor::LoadSettings(const QByteArray& data) {
  QDataStream in(data);
  in.setVersion(QDataStream::Qt_6_0);
  QByteArray magic;
  quint32 version = 0, count = 0;
  in >> magic >> version >> count;
  // Data that is too short shows in the stream's status, and foreign data in the magic. Both raise
  // the same error before a pair is read.
  if (in.status() != QDataStream::Ok || magic != kStreamMagic)
    RaiseError(Msg::FileCorrupted, "settings");
  // Streams of an older version are accepted, while a newer one may hold what this code cannot
  // read.
  if (version > kStreamVersion)
    RaiseError(Msg::FileCorrupted, "settings version " + std::to_string(version));
  // Read whole before any setting changes: a cut stream changes nothing.
  std::vector<std::pair<QString, QVariant>> values;
  for (quint32 i = 0; i < count; ++i) {
    QString name;
    QVariant value;
    in >> name >> value;
    // The status is checked after each pair, so a count larger than the data ends here at the
    // first missing pair.
    if (in.status() != QDataStream::Ok) RaiseError(Msg::FileCorrupted, "settings");
    values.emplace_back(name, value);
  }
  // Names without an accessor are skipped without an error, and a setting the stream does not
  // mention keeps its present value.
  for (const auto& [name, value] : values)
    if (Accessors().contains(name)) SetSetting(name, value);
}

void TOcxAncestor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, palette().button());
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = r;
  frame.lineWidth = 1;
  // The raised state makes the style draw the frame like a button that is not pressed.
  frame.state |= QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
  // The icon at (2, 2): a page with lines of text.
  const QRect page(2 + 5, 2 + 2, 14, 20);
  p.setPen(palette().text().color());
  p.setBrush(Qt::white);
  p.drawRect(page);
  // The page is 14 by 20 at (7, 4), so its bottom is 23 and the lines fall at y = 8, 12, 16 and
  // 20, each running from x = 10 to 17.
  for (int y = page.top() + 4; y < page.bottom() - 2; y += 4)
    p.drawLine(page.left() + 3, y, page.right() - 3, y);
}

void TOcxAncestor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A host that forces another size gets the widget set back to its square. The resize sends a
  // second event, which already has the right size, so the calls end there.
  if (event->size() != QSize(kSide, kSide)) resize(kSide, kSide);
}

}  // namespace qy::ocx
