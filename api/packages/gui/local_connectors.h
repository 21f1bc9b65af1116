// Companion components of the report component on a program's window: named
// in its "ConnectorName" instead of a registered connector, they are found on
// the window by object name and connect the report to the program's own data.
// They show as small icons while a form is designed and stay hidden at run
// time.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QSqlQuery>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "report/run/component.h"
#include "report/run/quillory.h"

namespace qy {

class TLocalConnector : public QWidget, public TLocalConnectorComponent {
  Q_OBJECT

 public:
  // `owner`: the component owner the report component searches (may be none).
  explicit TLocalConnector(QWidget* parent = nullptr, TComponent* owner = nullptr);

  // Connects `report` (none: error 2) to the data this component stands for.
  virtual void Activate(TQuillory* report) = 0;
  void AttachReport(TQuillory& report) override { Activate(&report); }

  // The component named `name` on the window of `widget`, or none.
  static TLocalConnector* FindOnWindow(const QWidget* widget, const QString& name);
  // The report control's side on a window: an empty name or a registered
  // connector needs nothing; else the window's component of that name is
  // activated with `report` (1270 "ConnectorName" without a window, 1036
  // when the window has none).
  static void ActivateOnWindow(const QWidget* host, TQuillory& report, const std::string& name);

  // Shown only while a form is designed.
  void setVisible(bool visible) override;
  void SetDesigning(bool designing);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The letters drawn in the icon.
  virtual QString IconText() const = 0;
};

// Lends a connection the program opened with Qt SQL, by its connection name,
// to the report: its engine handle and alias go into the report's connection
// lines. A session groups the connections named "session/name"; the default
// session holds those without "/".
class TQyConnect : public TLocalConnector {
  Q_OBJECT
  Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
  Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)

 public:
  using TLocalConnector::TLocalConnector;

  QString DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const QString& name) { databaseName_ = name.left(255); }
  QString SessionName() const { return sessionName_; }
  void SetSessionName(const QString& name) { sessionName_ = name.left(255); }

  void Activate(TQuillory* report) override;

  // The open sessions, in the order of the connections ("" first when
  // connections without session exist), and a session's database names.
  static QStringList SessionNames();
  static QStringList DatabaseNames(const QString& session);

 protected:
  QString IconText() const override { return QStringLiteral("DB"); }

 private:
  QString databaseName_, sessionName_;
};

// Feeds the rows of a Qt SQL query or of an item model into the report
// through the report component's pull pipe.
class TQyDataSource : public TLocalConnector {
  Q_OBJECT
  Q_PROPERTY(bool WantCloseDataset MEMBER WantCloseDataset)

 public:
  using TLocalConnector::TLocalConnector;

  bool WantCloseDataset = false;

  // The rows to feed; 221 while a run reads the current ones.
  void SetDataset(QSqlQuery* query);
  void SetDataset(QAbstractItemModel* model);
  bool HasDataset() const { return query_ || model_; }
  bool Active() const { return active_; }

  void Activate(TQuillory* report) override;
  void DoOnPipeAction(TPipeAction action, bool& success);
  void DoOnPipeRetrieve(std::int32_t fieldIndex, TValue& value);

  // The report's type of a column of type `type`.
  static TDataType DbtypeToQytype(QMetaType type);
  // A value of the program's column as the report reads a field of `type`;
  // 8 with the value for an integer beyond 32 bits, 2 for dtUnknown.
  static TValue AssignValue(const QVariant& data, TDataType type);
  // The picture of a picture column's value: a blob's bytes told by their
  // signature (1027 with the column's name when they are no picture), a
  // QImage or QPixmap; none for a null or empty value.
  static std::shared_ptr<const Picture> ColumnPicture(const QVariant& data, const QString& column);

 protected:
  QString IconText() const override { return QStringLiteral("DS"); }

 private:
  void CheckNotActive() const;
  int ColumnCount() const;
  QString ColumnName(int column) const;
  QMetaType ColumnType(int column) const;
  QVariant Data(int column) const;
  bool Open();
  bool AtRow() const;

  bool active_ = false;
  QSqlQuery* query_ = nullptr;
  QPointer<QAbstractItemModel> model_;
  TQuillory* linked_ = nullptr;
  int row_ = 0;  // the model's current row
};

}  // namespace qy
