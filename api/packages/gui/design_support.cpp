/*
 * Reaches a report control on a form by property and method names through Qt's meta-object system,
 * and builds a settings dialog and the palette's widget list for a form designer. TWidgetSubject
 * turns each request into a property access or a direct call by name. The dialog knows only the
 * abstract subject: its constructor copies the subject's values into the editors, Apply copies
 * them back, and ChooseReportFile writes a chosen file to the subject before refreshing the two
 * text fields.
 */
#include "api/packages/gui/design_support.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QToolButton>
#include <algorithm>

#include "api/activex/quilry.h"
#include "api/packages/gui/local_connectors.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Calls a member of the control by name when it has one.
void CallMember(QObject* control, const char* member, const QString* argument = nullptr) {
  if (!control) return;
  // The lookup goes by name and argument types, and its result is ignored, so a control without
  // the member is left alone. The direct connection runs the member before this returns, which
  // keeps the pointer to the argument valid throughout.
  if (argument)
    QMetaObject::invokeMethod(control, member, Qt::DirectConnection, Q_ARG(QString, *argument));
  else QMetaObject::invokeMethod(control, member, Qt::DirectConnection);
}

// A file-dialog filter of the language's "description|pattern" pairs.
QString DialogFilter(const std::string& pairs) {
  const QStringList parts = Q(pairs).split('|');
  QStringList filters;
  // "Reports|*.abc|Texts|*.txt" becomes "Reports (*.abc);;Texts (*.txt)". The bound i + 1 drops a
  // last description that has no pattern.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + parts[i + 1] + ")";
  return filters.join(";;");
}

}  // namespace

// ----- The control as a design subject

bool TWidgetSubject::IsReportControl(const QObject* object) {
  // An empty "ReportDir" still counts, since the test asks whether the property exists and not
  // what it holds.
  return object && object->property("ReportDir").isValid();
}

std::string TWidgetSubject::Get(const std::string& property) const {
  // The QPointer turns null when the control is deleted, so a subject that outlives its control
  // answers with empty text.
  return control_ ? control_->property(property.c_str()).toString().toStdString() : std::string();
}

void TWidgetSubject::Set(const std::string& property, const std::string& value) {
  // For a name the class does not declare, Qt stores a dynamic property on the object instead of
  // failing.
  if (control_) control_->setProperty(property.c_str(), Q(value));
}

std::vector<std::string> TWidgetSubject::ReportLanguages() const {
  std::vector<std::string> codes;
  // Asked for by its exact signature first, so that a control without the method gives an empty
  // list and no failed call.
  if (!control_ || control_->metaObject()->indexOfMethod("ReportLanguages()") < 0) return codes;
  QString lines;
  QMetaObject::invokeMethod(control_, "ReportLanguages", Qt::DirectConnection,
                            Q_RETURN_ARG(QString, lines));
  // Runs of CR and LF count as one break and empty parts are dropped: "en\r\nfr\r\n" gives "en"
  // and "fr".
  for (const QString& code : lines.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
    codes.push_back(code.toStdString());
  return codes;
}

std::vector<std::string> TWidgetSubject::LocalConnectorNames() const {
  std::vector<std::string> names;
  const auto* widget = qobject_cast<const QWidget*>(control_.data());
  if (!widget) return names;
  // The search starts at the top-level window and goes through all levels below it, so a connector
  // need not be a sibling of the control.
  for (const TLocalConnector* local : widget->window()->findChildren<TLocalConnector*>())
    names.push_back(local->objectName().toStdString());
  return names;
}

void TWidgetSubject::Design() { CallMember(control_, "Design"); }
void TWidgetSubject::Preview() { CallMember(control_, "Preview"); }
void TWidgetSubject::Print() { CallMember(control_, "PrintReport"); }

void TWidgetSubject::EditReport() {
  // The member is looked up with one QString parameter; without an argument the call would look
  // for a different signature.
  const QString noEditor;
  CallMember(control_, "EditReport", &noEditor);
}

// ----- The connection component's lists

void TQyConnectDatabaseNameProperty::GetList(std::vector<std::string>& list) {
  for (const QString& name : TQyConnect::DatabaseNames(QString()))
    list.push_back(name.toStdString());
}

void TQyConnectSessionNameProperty::GetList(std::vector<std::string>& list) {
  for (const QString& name : TQyConnect::SessionNames()) list.push_back(name.toStdString());
}

// ----- The settings dialog

TComponentSettingsDialog::TComponentSettingsDialog(TDesignSubject& subject, QWidget* parent)
    : QDialog(parent), subject_(subject) {
  // The dialog keeps a reference to the subject, which must therefore outlive it.
  setWindowTitle("Report component");
  auto* form = new QFormLayout(this);
  for (const TListPropertyEntry& entry : ListProperties()) {
    auto* combo = new QComboBox(this);
    // Editable, so that the present value can be shown and kept even when the list does not offer
    // it.
    combo->setEditable(true);
    std::vector<std::string> values;
    entry.make(subject)->GetValues([&](const std::string& v) { values.push_back(v); });
    // Sorted by bytes, so capitals come before small letters: "Zoo" stands before "abc".
    std::sort(values.begin(), values.end());
    for (const std::string& v : values) combo->addItem(Q(v));
    // Set after the items are added, because the first item put into an empty combo box becomes
    // the current one and would replace the text.
    combo->setCurrentText(Q(subject.Get(entry.property)));
    combos_.insert(entry.property, combo);
    form->addRow(entry.property, combo);
  }
  // This loop is what gives the ReportDir and ReportName pointers their values; Apply and
  // ChooseReportFile use them without a check.
  for (const char* property : {"ReportDir", "ReportName"}) {
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(Q(subject.Get(property)), this);
    auto* browse = new QToolButton(this);
    browse->setText("...");
    row->addWidget(edit);
    row->addWidget(browse);
    form->addRow(property, row);
    (QString(property) == "ReportDir" ? ReportDir : ReportName) = edit;
    // Capturing the bare pointer is enough, since it points to a string literal that lasts as long
    // as the program.
    connect(browse, &QToolButton::clicked, this, [this, property] { ChooseReportFile(property); });
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // The subject is written before the dialog ends, so a caller that sees exec() return Accepted
    // already finds the new values there.
    Apply();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TComponentSettingsDialog::ChooseReportFile(const QString& property) {
  const QString filter = DialogFilter(
      LangStr(property == "ReportDir" ? Msg::ReportTextFilesFilter : Msg::ReportFileFilter));
  const QString folder = Q(ReportChoiceFolder(subject_, property.toStdString()));
  const QString chosen =
      ChooseFile ? ChooseFile(folder, filter)
                 : QFileDialog::getOpenFileName(
                       this, property, folder + "/" + Q(subject_.Get("ReportName")), filter);
  // An empty name means the choice was cancelled; the subject and both fields stay as they are.
  if (chosen.isEmpty()) return;
  ApplyChosenReportFile(subject_, chosen.toStdString());
  ReportDir->setText(Q(subject_.Get("ReportDir")));
  ReportName->setText(Q(subject_.Get("ReportName")));
}

void TComponentSettingsDialog::Apply() {
  // The map goes through the properties in the order of their names, not in that of the form;
  // folder and report name follow last.
  for (auto it = combos_.cbegin(); it != combos_.cend(); ++it)
    subject_.Set(it.key().toStdString(), it.value()->currentText().toStdString());
  subject_.Set("ReportDir", ReportDir->text().toStdString());
  subject_.Set("ReportName", ReportName->text().toStdString());
}

// ----- The palette

std::vector<TPaletteEntry> PaletteEntries() {
  const QString include = QStringLiteral("api/packages/gui/local_connectors.h");
  // The last part of each class name, after "::", also gives the Designer plugin its icon letters
  // and the default object name.
  return {
      {"qy::ocx::TQuilry", QStringLiteral("api/activex/quilry.h"),
       "The report control: runs, previews and prints a report",
       [](QWidget* parent) -> QWidget* { return new ocx::TQuilry(parent); }},
      {"qy::TQyConnect", include, "Lends a Qt SQL connection to the report",
       [](QWidget* parent) -> QWidget* { return new TQyConnect(parent); }},
      {"qy::TQyDataSource", include, "Feeds a query's or a model's rows to the report",
       [](QWidget* parent) -> QWidget* { return new TQyDataSource(parent); }},
  };
}

}  // namespace qy
