// The form designer's side of the packages for Qt forms: the report control
// reached by property and member names as a design subject, the lists of the
// connection component's properties, the settings dialog whose lists come
// from the list properties, and the one list of the widgets the palette
// offers.
#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "api/packages/design_editors.h"

class QComboBox;
class QLineEdit;

namespace qy {

// A control that carries the report component, on a form: its text
// properties by name, its members by name ("Design", "Preview",
// "PrintReport", "EditReport", "ReportLanguages"); the local connectors are
// those of its window.
class TWidgetSubject : public TDesignSubject {
 public:
  explicit TWidgetSubject(QObject* control) : control_(control) {}
  std::string Get(const std::string& property) const override;
  void Set(const std::string& property, const std::string& value) override;
  std::vector<std::string> ReportLanguages() const override;
  std::vector<std::string> LocalConnectorNames() const override;
  void Design() override;
  void Preview() override;
  void Print() override;
  void EditReport() override;
  // Whether `object` is such a control (it has a "ReportDir" property).
  static bool IsReportControl(const QObject* object);

 private:
  QPointer<QObject> control_;
};

// The connection component's lists: the default session's databases, and
// the open sessions.
class TQyConnectDatabaseNameProperty : public TDatabaseNameProperty {
 public:
  using TDatabaseNameProperty::TDatabaseNameProperty;
  void GetList(std::vector<std::string>& list) override;
};

class TQyConnectSessionNameProperty : public TQyListProperty {
 public:
  using TQyListProperty::TQyListProperty;
  void GetList(std::vector<std::string>& list) override;
};

// The settings of the report control: a drop-down list for each list
// property (sorted, as the designer shows it) and a file choice for the
// report folder and name. OK writes the values back.
class TComponentSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TComponentSettingsDialog(TDesignSubject& subject, QWidget* parent = nullptr);
  QComboBox* Combo(const QString& property) const { return combos_.value(property); }
  QLineEdit* ReportDir;
  QLineEdit* ReportName;
  // Opens the file choice of "ReportDir" or "ReportName"; `choose` stands in
  // for the file dialog when set (tests).
  void ChooseReportFile(const QString& property);
  std::function<QString(const QString& folder, const QString& filter)> ChooseFile;
  void Apply();

 private:
  TDesignSubject& subject_;
  QMap<QString, QComboBox*> combos_;
};

// The widgets the packages offer to a form designer, in palette order. The
// one place where a widget is added to the palette.
struct TPaletteEntry {
  QString className;  // as a form names it
  QString includeFile;
  QString toolTip;
  std::function<QWidget*(QWidget* parent)> create;
};
std::vector<TPaletteEntry> PaletteEntries();
// The palette group of those widgets.
inline QString PaletteGroup() { return QStringLiteral("Corvalen"); }

}  // namespace qy
