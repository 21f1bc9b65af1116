/*
 * Links a report to Qt data, either by handing it an open SQL connection or by feeding it rows
 * from a query or an item model through the report's pipe. A connector is found by name on the
 * host's window and its Activate does the linking. For a data source, Activate opens the dataset,
 * defines the columns and installs two callbacks; after that the report drives the run, moving
 * between rows with one callback and reading fields with the other. The flag active_ is set once
 * the pipe is open and cleared when the report closes the data, and SetDataset raises an error in
 * between. The connector base is a small widget that shows only while designing.
 */
#include "api/packages/gui/local_connectors.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <limits>
#include <stdexcept>

#include "env/environment.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "report/model/field_files.h"

namespace qy {
namespace {

// A connection name's session: the part before "/", empty for none.
QString SessionOf(const QString& connection) {
  const qsizetype slash = connection.indexOf('/');
  return slash < 0 ? QString() : connection.left(slash);
}

// Without a slash indexOf gives -1, so mid(0) keeps the whole name. Only the first slash splits:
// "a/b/c" has the session "a" and the bare name "b/c".
QString BareName(const QString& connection) { return connection.mid(connection.indexOf('/') + 1); }

// The driver's handle of an open connection as a number (the address of
// the library's connection object).
std::uint64_t EngineHandle(const QSqlDatabase& database) {
  const QVariant handle = database.driver()->handle();
  if (!handle.isValid() || !handle.constData()) return 0;
  // A pointer type's name ends in '*'. The variant then stores the pointer itself, so constData is
  // the address of that pointer and one more dereference yields the handle. Other types are read
  // as numbers, with 0 when they don't convert.
  const QByteArray name = handle.metaType().name();
  if (name.endsWith('*'))
    return reinterpret_cast<std::uintptr_t>(*static_cast<void* const*>(handle.constData()));
  bool ok = false;
  const qulonglong value = handle.toULongLong(&ok);
  return ok ? value : 0;
}

// An invalid date or time part counts as 0, so a value without a valid date keeps just its time.
TDateTime ToDateTime(const QDateTime& at) {
  const QDate d = at.date();
  const QTime t = at.time();
  const TDateTime day = d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
  return day + (t.isValid() ? EncodeTime(t.hour(), t.minute(), t.second(), t.msec()) : 0);
}

}  // namespace

// ----- TLocalConnector

TLocalConnector::TLocalConnector(QWidget* parent, TComponent* owner)
    : QWidget(parent), TLocalConnectorComponent(owner) {
  setFixedSize(28, 28);
  // FindOnWindow searches by objectName while error messages use Name, so the two are kept equal
  // here.
  connect(this, &QObject::objectNameChanged, this,
          [this](const QString& name) { Name = name.toStdString(); });
  // An explicitly hidden child stays hidden when Qt shows its parent window.
  QWidget::setVisible(false);
}

TLocalConnector* TLocalConnector::FindOnWindow(const QWidget* widget, const QString& name) {
  if (!widget || name.isEmpty()) return nullptr;
  // findChild looks at descendants only, so a connector that is itself the top-level window has to
  // be tested separately.
  const QWidget* window = widget->window();
  if (auto* own = qobject_cast<TLocalConnector*>(const_cast<QWidget*>(window));
      own && own->objectName() == name)
    return own;
  return window->findChild<TLocalConnector*>(name);
}

// An empty name does nothing. A connector registered in the environment under this name wins over
// one on the window, and a host is needed only when the environment has none.
void TLocalConnector::ActivateOnWindow(const QWidget* host, TQuillory& report,
                                       const std::string& name) {
  if (name.empty()) return;
  if (Process().Env && Process().Env->Connectors.Find(name))
    return report.CheckLocalConnector(name);
  if (!host) RaiseError(Msg::ConnectorNotSupported, "ConnectorName");
  TLocalConnector* local = FindOnWindow(host, QString::fromStdString(name));
  if (!local) RaiseError(Msg::BadPropertyValue, "ConnectorName");
  local->Activate(&report);
}

// A request to show the widget takes effect only while Designing is set; hiding always works.
void TLocalConnector::setVisible(bool visible) { QWidget::setVisible(visible && Designing); }

void TLocalConnector::SetDesigning(bool designing) {
  // The flag has to change first, because setVisible reads it.
  Designing = designing;
  setVisible(designing);
}

void TLocalConnector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  painter.setPen(palette().buttonText().color());
  // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so 28 by 28 is cut
  // to 27 by 27 to keep the right and bottom edges inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawText(rect(), Qt::AlignCenter, IconText());
}

// ----- TQyConnect

QStringList TQyConnect::SessionNames() {
  // Each session is listed once, in the order its first connection appears; connections without a
  // session contribute one empty name.
  QStringList sessions;
  for (const QString& connection : QSqlDatabase::connectionNames())
    if (!sessions.contains(SessionOf(connection))) sessions << SessionOf(connection);
  return sessions;
}

QStringList TQyConnect::DatabaseNames(const QString& session) {
  QStringList names;
  for (const QString& connection : QSqlDatabase::connectionNames())
    if (SessionOf(connection) == session) names << BareName(connection);
  return names;
}

void TQyConnect::Activate(TQuillory* report) {
  if (!report) RaiseError(Msg::InternalError, "TQyConnect.Activate");
  if (databaseName_.isEmpty()) RaiseError(Msg::NoDatabaseNameProperty, Name);
  if (!sessionName_.isEmpty() && !SessionNames().contains(sessionName_))
    RaiseError(Msg::BadName, sessionName_.toStdString());
  // Rebuilds the full name that SessionOf and BareName take apart: session "s" and database "d"
  // give "s/d".
  const QString connection =
      sessionName_.isEmpty() ? databaseName_ : sessionName_ + "/" + databaseName_;
  if (!QSqlDatabase::contains(connection))
    RaiseError(Msg::UnknownDatabase, databaseName_.toStdString());
  // The false stops Qt from opening the connection here, so a failure comes from the open call
  // below and its driver text reaches the caller.
  QSqlDatabase database = QSqlDatabase::database(connection, false);
  if (!database.isOpen() && !database.open())
    throw std::runtime_error(database.lastError().text().toStdString());
  // Read only after the connection is open, since a driver may have no handle before that;
  // EngineHandle gives 0 in that case.
  const std::uint64_t handle = EngineHandle(database);
  const std::string name = databaseName_.toStdString();
  report->UseConnection(name, handle);
  const QString alias = database.databaseName().isEmpty() ? databaseName_ : database.databaseName();
  report->ConnectionLines.push_back("__QyConnect_Alias=" + alias.toStdString());
  report->ConnectionLines.push_back("__QyConnect_Handle=" + std::to_string(handle));
}

// ----- TQyDataSource

void TQyDataSource::CheckNotActive() const {
  if (active_) RaiseError(Msg::CannotChangeDatasetWhileRunning, Name);
}

// Setting one kind of dataset clears the other, because the methods below choose their path by
// whether query_ is set. A null argument leaves no dataset at all.
void TQyDataSource::SetDataset(QSqlQuery* query) {
  CheckNotActive();
  query_ = query;
  model_ = nullptr;
}

void TQyDataSource::SetDataset(QAbstractItemModel* model) {
  CheckNotActive();
  model_ = model;
  query_ = nullptr;
}

// Maps a Qt type to the report's type, both when columns are defined and when a field is read, so
// the two agree. An unlisted type becomes dtUnknown, which AssignValue refuses with an error.
TDataType TQyDataSource::DbtypeToQytype(QMetaType type) {
  switch (type.id()) {
    case QMetaType::QString:
    case QMetaType::QChar: return dtString;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar: return dtInteger;
    case QMetaType::Float:
    case QMetaType::Double: return dtFloat;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime: return dtDateTime;
    case QMetaType::Bool: return dtBoolean;
    // A blob column, or a picture an item model holds.
    case QMetaType::QByteArray:
    case QMetaType::QImage:
    case QMetaType::QPixmap: return dtImage;
    default: return dtUnknown;
  }
}

TValue TQyDataSource::AssignValue(const QVariant& data, TDataType type) {
  // A null keeps its column's type; dtUnknown is let through so that it reaches the error in the
  // default case.
  if (type != dtUnknown && data.isNull()) return TValue::Null(type);
  switch (type) {
    case dtString:
    case dtMemo: return TValue::Text(data.toString().toStdString(), type);
    case dtInteger: {
      // Read whole: a 64-bit value the report's 32-bit fields cannot hold
      // is refused with its value rather than cut.
      bool ok = false;
      const qlonglong value = data.toLongLong(&ok);
      const qulonglong unsignedValue = data.toULongLong();
      // Unsigned values are tested before the signed range, because a large one wraps when read as
      // signed: 18446744073709551615 becomes -1, which would pass the check below.
      if (data.metaType().id() == QMetaType::ULongLong &&
          unsignedValue > qulonglong(std::numeric_limits<std::int32_t>::max()))
        RaiseError(Msg::BadIntegerValue, std::to_string(unsignedValue));
      // Both limits are accepted: 2147483647 passes, while 3000000000 raises an error that carries
      // the value.
      if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max())
        RaiseError(Msg::BadIntegerValue, data.toString().toStdString());
      return TValue::Integer(static_cast<std::int32_t>(value));
    }
    case dtFloat: return TValue::Float(data.toDouble());
    case dtDateTime:
      // QVariant does not convert a bare time to a QDateTime, so it is encoded directly, without a
      // day part.
      if (data.metaType().id() == QMetaType::QTime) {
        const QTime t = data.toTime();
        return TValue::DateTime(EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
      }
      if (data.metaType().id() == QMetaType::QDate)
        return TValue::DateTime(ToDateTime(data.toDate().startOfDay()));
      return TValue::DateTime(ToDateTime(data.toDateTime()));
    case dtBoolean: return TValue::Boolean(data.toBool());
    default: RaiseError(Msg::InternalError, "TQyDataSource.AssignValue");
  }
}

// The column helpers read model_ whenever query_ is null, so callers must first make sure there is
// a dataset.
int TQyDataSource::ColumnCount() const {
  return query_ ? query_->record().count() : model_->columnCount();
}

QString TQyDataSource::ColumnName(int column) const {
  return query_ ? query_->record().fieldName(column)
                : model_->headerData(column, Qt::Horizontal).toString();
}

// A model tells its types by the values of its first row (text without rows).
QMetaType TQyDataSource::ColumnType(int column) const {
  if (query_) return query_->record().field(column).metaType();
  if (model_->rowCount() == 0) return QMetaType(QMetaType::QString);
  const QVariant first = model_->data(model_->index(0, column));
  // An invalid first value tells no type, so the column is treated as text, as in a model without
  // rows.
  return first.isValid() ? first.metaType() : QMetaType(QMetaType::QString);
}

QVariant TQyDataSource::Data(int column) const {
  return query_ ? query_->value(column) : model_->data(model_->index(row_, column));
}

// A query that is already active is not run again, so the report's ppOpenData reuses the result
// that Activate opened. A failed exec throws the driver's text, and a model needs no opening.
bool TQyDataSource::Open() {
  if (query_) {
    if (!query_->isActive() && !query_->exec())
      throw std::runtime_error(query_->lastError().text().toStdString());
    return query_->isActive();
  }
  return model_ != nullptr;
}

bool TQyDataSource::AtRow() const {
  if (query_) return query_->isValid();
  return model_ && row_ >= 0 && row_ < model_->rowCount();
}

// Each run goes through PipeInit, the PipeDefine calls, the callbacks and then PipeOpen. The
// callbacks must be in place before PipeOpen, as the report reaches the rows through them.
void TQyDataSource::Activate(TQuillory* report) {
  if (!report) RaiseError(Msg::InternalError, "TQyDataSource.Activate");
  if (!HasDataset()) RaiseError(Msg::NoDatasetProperty, Name);
  if (report == linked_ && active_) return;  // a second activation of the same run
  linked_ = report;
  // This comes before the columns are defined because a query's record describes its fields only
  // once the query is active.
  Open();
  if (query_) query_->first();
  else row_ = 0;
  report->PipeInit(piPull);
  // Columns are defined in order from 0, and DoOnPipeRetrieve uses the field index it receives
  // directly as the column number.
  for (int i = 0; i < ColumnCount(); ++i)
    report->PipeDefine(ColumnName(i).toStdString(), DbtypeToQytype(ColumnType(i)));
  // The window holding this component may close before the report: its
  // closing pipe then has no rows to close, and no row to read.
  report->OnPipeAction = [self = QPointer<TQyDataSource>(this)](TPipeAction action, bool& success) {
    if (self) self->DoOnPipeAction(action, success);
    else success = action == ppCloseData;
  };
  report->OnPipeRetrieve = [self = QPointer<TQyDataSource>(this), name = Name](std::int32_t field,
                                                                               TValue& value) {
    if (!self) RaiseError(Msg::NoDatasetProperty, name);
    self->DoOnPipeRetrieve(field, value);
  };
  report->PipeOpen();
  // Set last, so an exception on the way does not mark the source as active, and a first
  // activation that failed can be tried again.
  active_ = true;
}

// For the two moves, success tells whether there is a row to read afterwards. An empty dataset
// fails at ppMoveFirst; a model of three rows succeeds for rows 0 to 2 and fails when row_ reaches
// 3.
void TQyDataSource::DoOnPipeAction(TPipeAction action, bool& success) {
  switch (action) {
    case ppOpenData: success = Open(); break;
    case ppMoveFirst:
      if (query_) query_->first();
      else row_ = 0;
      success = AtRow();
      break;
    case ppMoveNext:
      if (query_) query_->next();
      else ++row_;
      success = AtRow();
      break;
    case ppCloseData:
      // finish makes the query inactive, so the next Open executes it again. Without
      // WantCloseDataset the result stays open and the next run only moves back to its first row.
      if (WantCloseDataset && query_) query_->finish();
      active_ = false;
      success = true;
      break;
  }
}

void TQyDataSource::DoOnPipeRetrieve(std::int32_t fieldIndex, TValue& value) {
  if (!HasDataset()) RaiseError(Msg::NoDatasetProperty, Name);  // the model went away
  const TDataType type = DbtypeToQytype(ColumnType(fieldIndex));
  const QVariant data = Data(fieldIndex);
  // Pictures take their own path because AssignValue has no case for dtImage and would raise an
  // error for one that isn't null.
  if (type != dtImage) {
    value = AssignValue(data, type);
    return;
  }
  // The report component keeps the picture; the value is its handle.
  std::shared_ptr<const Picture> picture = ColumnPicture(data, ColumnName(fieldIndex));
  value = picture && linked_ ? TValue::Integer(linked_->HoldPipePicture(std::move(picture)))
                             : TValue::Null(dtImage);
}

// Turns a blob, an image or a pixmap into a picture by bringing all three to encoded bytes for the
// same loader. A null result means no picture, and the caller turns it into a null value.
std::shared_ptr<const Picture> TQyDataSource::ColumnPicture(const QVariant& data,
                                                            const QString& column) {
  QByteArray bytes;
  switch (data.metaType().id()) {
    case QMetaType::QByteArray: bytes = data.toByteArray(); break;
    case QMetaType::QImage:
    case QMetaType::QPixmap: {
      const QImage image = data.metaType().id() == QMetaType::QImage
                               ? data.value<QImage>()
                               : data.value<QPixmap>().toImage();
      if (image.isNull()) return nullptr;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      // A decoded image is written as PNG, which is lossless, so that it can go through the loader
      // like a blob's bytes.
      image.save(&buffer, "PNG");
      break;
    }
    default: return nullptr;  // null
  }
  // A null or zero-length blob ends here and counts as no picture instead of going to the loader.
  if (bytes.isEmpty()) return nullptr;
  return LoadPictureData(bytes.toStdString(), column.toStdString());
}

}  // namespace qy
