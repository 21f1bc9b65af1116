// The packages' widgets in Qt Designer: the palette group "Corvalen" with the
// widgets of PaletteEntries, and on the report control a task menu with the
// component editor's verbs and the settings dialog.
#include <QAction>
#include <QDesignerFormEditorInterface>
#include <QDesignerFormWindowInterface>
#include <QDesignerTaskMenuExtension>
#include <QExtensionFactory>
#include <QExtensionManager>
#include <QPainter>
#include <QPixmap>
#include <QtPlugin>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <exception>
#include <memory>

#include "api/packages/design_editors.h"
#include "api/packages/gui/design_support.h"
#include "api/packages/gui/local_connectors.h"
#include "lib/messages.h"

namespace qy {
namespace {

// Draws a grey box with two letters, the fourth and fifth of the bare class name: "qy::TQyConnect"
// is cut to "TQyConnect", and mid(3, 2) gives "Co".
QIcon PaletteIcon(const QString& className) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::lightGray);
  QPainter painter(&pixmap);
  // A one-pixel outline covers one pixel more than the width given, so 23 reaches the last column
  // and row of the 24-pixel square.
  painter.drawRect(0, 0, 23, 23);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, className.section("::", -1).mid(3, 2));
  return QIcon(pixmap);
}

// The verbs of the component editor and the settings, on a report control.
class TComponentTaskMenu : public QObject, public QDesignerTaskMenuExtension {
  Q_OBJECT
  Q_INTERFACES(QDesignerTaskMenuExtension)

 public:
  // The editor is built on `subject_`, so `subject_` must stay declared before `editor_`: members
  // are initialised in the order of their declaration.
  TComponentTaskMenu(QWidget* control, QObject* parent)
      : QObject(parent), control_(control), subject_(control), editor_(subject_) {}

  QAction* preferredEditAction() const override { return nullptr; }

  QList<QAction*> taskActions() const override {
    // Each call builds the menu afresh and deletes the actions of the call before, so pointers
    // from an earlier list must not be kept. The method is const by its interface, hence the
    // mutable list and the const_cast for the parent.
    qDeleteAll(actions_);
    actions_.clear();
    for (int i = 0; i < editor_.GetVerbCount(); ++i) {
      auto* action = new QAction(QString::fromStdString(editor_.GetVerb(i)),
                                 const_cast<TComponentTaskMenu*>(this));
      // The second verb is shown as a separator line. It still takes an index, so action i runs
      // verb i without any shift.
      action->setSeparator(i == 1);
      connect(action, &QAction::triggered, this, [this, i] { ExecuteVerb(i); });
      actions_ << action;
    }
    auto* settings = new QAction("Settings...", const_cast<TComponentTaskMenu*>(this));
    connect(settings, &QAction::triggered, this, [this] {
      TComponentSettingsDialog dialog(subject_, control_);
      // A cancelled dialog leaves the form's changed mark alone. The lookup below gives null for a
      // control that stands on no form window.
      if (dialog.exec() != QDialog::Accepted) return;
      // Tells the designer that the form changed.
      if (auto* form = QDesignerFormWindowInterface::findFormWindow(control_)) form->setDirty(true);
    });
    actions_ << settings;
    return actions_;
  }

 private:
  // The component's failures are shown as a box.
  void ExecuteVerb(int index) const {
    // An exception must not travel out of a slot into Designer's event loop, so whatever derives
    // from std::exception ends here.
    try {
      editor_.ExecuteVerb(index);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  }

  QWidget* control_;
  mutable TWidgetSubject subject_;
  mutable TQuilloryEditor editor_;
  mutable QList<QAction*> actions_;
};

// Gives Designer the task menu for report controls. For another interface, or for an object that
// is no report control, the answer is null, which means that the object has no such extension.
class TComponentTaskMenuFactory : public QExtensionFactory {
  Q_OBJECT

 public:
  using QExtensionFactory::QExtensionFactory;

 protected:
  QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override {
    if (iid != Q_TYPEID(QDesignerTaskMenuExtension)) return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    // The test is for the "ReportDir" property and not for a class, so each widget that has this
    // property gets the menu.
    if (!widget || !TWidgetSubject::IsReportControl(widget)) return nullptr;
    return new TComponentTaskMenu(widget, parent);
  }
};

// One widget of the palette.
class TPaletteWidget : public QObject, public QDesignerCustomWidgetInterface {
  Q_OBJECT
  Q_INTERFACES(QDesignerCustomWidgetInterface)

 public:
  TPaletteWidget(TPaletteEntry entry, QObject* parent)
      : QObject(parent), entry_(std::move(entry)) {}

  QString name() const override { return entry_.className; }
  QString group() const override { return PaletteGroup(); }
  QString toolTip() const override { return entry_.toolTip; }
  QString whatsThis() const override { return entry_.toolTip; }
  QString includeFile() const override { return entry_.includeFile; }
  QIcon icon() const override { return PaletteIcon(entry_.className); }
  bool isContainer() const override { return false; }
  bool isInitialized() const override { return initialized_; }

  // Each palette widget is initialised separately, but they share one form editor, and the menu
  // factory must be registered there just once. The "qyTaskMenu" property on the editor is the
  // mark the widgets share: the first sets it and the later ones return. Without it there would be
  // one factory for each palette entry.
  void initialize(QDesignerFormEditorInterface* core) override {
    if (initialized_) return;
    initialized_ = true;
    if (!core || core->property("qyTaskMenu").toBool()) return;
    core->setProperty("qyTaskMenu", true);
    QExtensionManager* manager = core->extensionManager();
    // The manager is the factory's parent and deletes it with itself.
    manager->registerExtensions(new TComponentTaskMenuFactory(manager),
                                Q_TYPEID(QDesignerTaskMenuExtension));
  }

  QWidget* createWidget(QWidget* parent) override {
    QWidget* widget = entry_.create(parent);
    // Set before Designer receives the widget. The report control is no local connector and passes
    // through untouched.
    if (auto* local = qobject_cast<TLocalConnector*>(widget)) local->SetDesigning(true);
    return widget;
  }

  // The object name is the bare class name without its first letter, the next letter made small:
  // "qy::ocx::TQuilry" gives "quilry" and "qy::TQyConnect" gives "qyConnect". The class attribute
  // keeps the full name, which has to equal name().
  QString domXml() const override {
    const QString object = entry_.className.section("::", -1).mid(1);
    return QString("<ui language=\"c++\"><widget class=\"%1\" name=\"%2\"/></ui>")
        .arg(entry_.className, object.left(1).toLower() + object.mid(1));
  }

 private:
  TPaletteEntry entry_;
  bool initialized_ = false;
};

// The object Designer loads from the plugin; it makes one palette widget for each entry and owns
// them as their parent. Its Q_OBJECT macro, like those above, stands in a source file, which is
// why the generated .moc file is included at the end.
class TCorvalenWidgets : public QObject, public QDesignerCustomWidgetCollectionInterface {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
  Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

 public:
  explicit TCorvalenWidgets(QObject* parent = nullptr) : QObject(parent) {
    // The loop keeps the returned list alive until it ends, so its entries can be moved out.
    for (TPaletteEntry& entry : PaletteEntries())
      widgets_ << new TPaletteWidget(std::move(entry), this);
  }
  QList<QDesignerCustomWidgetInterface*> customWidgets() const override { return widgets_; }

 private:
  QList<QDesignerCustomWidgetInterface*> widgets_;
};

}  // namespace
}  // namespace qy

#include "designer_plugin.moc"
