// The packages in a form designer: the Qt Designer plugin loads and offers
// its widgets in the "Corvalen" group; the component's verbs; the connector
// list ends with the form's data source; the settings dialog's lists and
// file choice write the control by property name.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDesignerFormEditorInterface>
#include <QDesignerTaskMenuExtension>
#include <QExtensionManager>
#include <QLineEdit>
#include <QPluginLoader>
#include <QTest>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "api/activex/quilry.h"
#include "api/packages/design_editors.h"
#include "api/packages/gui/design_support.h"
#include "api/packages/gui/local_connectors.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

class DesignerTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    MakeShop({{"Sales", "Region\r\nNorth\r\n"}});
    // A stand-in for the report control: its properties by name.
    control_ = new QWidget(&form_);
    for (const char* p :
         {"ConnectorName", "DatabaseName", "SubReportConnectorName", "SubReportDatabaseName",
          "ModelName", "ReportDir", "ReportLanguage", "ReportName", "UserLanguage"})
      control_->setProperty(p, QString());
    auto* source = new TQyDataSource(new QWidget(&form_));
    source->setObjectName("Sales");
  }
  std::vector<std::string> Values(TQyListProperty& property) {
    std::vector<std::string> values;
    property.GetValues([&](const std::string& v) { values.push_back(v); });
    return values;
  }
  QWidget form_;
  QWidget* control_ = nullptr;
};

TEST_F(DesignerTest, ThePluginLoadsAndOffersTheWidgetsInItsGroup) {
  QPluginLoader loader(LUMI_SUITE_DIR "/plugins/designer/liblumidesk_designer.so");
  ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
  auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
  ASSERT_NE(collection, nullptr);
  QStringList names;
  QWidget form;
  for (QDesignerCustomWidgetInterface* widget : collection->customWidgets()) {
    names << widget->name();
    EXPECT_EQ(widget->group(), "Corvalen");
    EXPECT_TRUE(widget->domXml().contains(widget->name()));
    // Shown on the form while designed, as a small icon.
    std::unique_ptr<QWidget> made(widget->createWidget(&form));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->metaObject()->className(), widget->name());
    EXPECT_EQ(made->size(), QSize(28, 28));
    EXPECT_FALSE(made->isHidden());
  }
  EXPECT_EQ(names, (QStringList{"qy::ocx::TQuilry", "qy::TQyConnect", "qy::TQyDataSource"}));
}

// A form editor of our own, enough for the plugin's extensions.
class TFormEditor : public QDesignerFormEditorInterface {
 public:
  TFormEditor() { setExtensionManager(new QExtensionManager(this)); }
};

QStringList TaskMenuTexts(QExtensionManager* manager, QWidget* widget) {
  QStringList texts;
  auto* menu = qt_extension<QDesignerTaskMenuExtension*>(manager, widget);
  if (!menu) return texts;
  for (QAction* action : menu->taskActions())
    texts << (action->isSeparator() ? QString("-") : action->text());
  return texts;
}

// The report control dropped on a form from the palette carries the
// component editor's verbs in its task menu; the data sources carry none.
TEST_F(DesignerTest, TheReportControlFromThePaletteHasTheVerbsInItsTaskMenu) {
  QPluginLoader loader(LUMI_SUITE_DIR "/plugins/designer/liblumidesk_designer.so");
  ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
  auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
  ASSERT_NE(collection, nullptr);
  TFormEditor core;
  std::map<QString, QDesignerCustomWidgetInterface*> byName;
  for (QDesignerCustomWidgetInterface* widget : collection->customWidgets()) {
    widget->initialize(&core);
    byName[widget->name()] = widget;
  }
  QWidget form;
  QWidget* control = byName["qy::ocx::TQuilry"]->createWidget(&form);
  QWidget* source = byName["qy::TQyDataSource"]->createWidget(&form);
  ASSERT_TRUE(control && source);
  EXPECT_TRUE(TaskMenuTexts(core.extensionManager(), source).isEmpty());
  QStringList texts = TaskMenuTexts(core.extensionManager(), control);
  ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
  EXPECT_TRUE(texts[0].startsWith("Version ")) << texts[0].toStdString();
  EXPECT_EQ(texts[1], "Settings...");
  control->setProperty("ReportDir", "/reports/");
  texts = TaskMenuTexts(core.extensionManager(), control);
  EXPECT_EQ(texts.mid(1), (QStringList{"-", "Editeur de rapports...", "Aperçu...", "Imprimer...",
                                       "Settings..."}));
}

// The real control as a design subject: its properties, the languages of
// its report, the connectors of its window.
TEST_F(DesignerTest, TheReportControlIsADesignSubjectByItsMembers) {
  // The control's library starts an environment of its own in the test's
  // suite: the configuration names that suite (else the start-up searches
  // the disks for one) and the suite holds the user's language library.
  UseFrenchLanguage();
  std::ofstream(folder_ / "Lumidesk.ini", std::ios::app)
      << "\n[General]\nPath=" << suite_.string() << "/\nUserLanguage=fr\n";
  auto* control = new ocx::TQuilry(&form_);
  TWidgetSubject subject(control);
  TQuilloryEditor editor(subject);
  EXPECT_EQ(editor.GetVerbCount(), 1);
  subject.Set("ReportDir", LUMI_TEST_SOURCE_DIR "/../../../flat/tests/");
  subject.Set("ReportName", "Blocks.qnd");
  EXPECT_EQ(control->property("ReportName").toString(), "Blocks.qnd");
  EXPECT_EQ(editor.GetVerbCount(), 5);
  // The languages of the loaded report: none before it is read.
  EXPECT_TRUE(subject.ReportLanguages().empty());
  EXPECT_EQ(control->property("DesignReportLanguage").toString(), "FR");
  EXPECT_EQ(subject.ReportLanguages(), (std::vector<std::string>{"FR"}));
  TConnectorNameProperty connectors(subject);
  EXPECT_EQ(Values(connectors).back(), "Sales");
}

TEST_F(DesignerTest, TheVersionVerbAloneWithoutReportFolderElseFive) {
  TQuillory component(nullptr);
  TComponentSubject subject(component);
  TQuilloryEditor editor(subject);
  EXPECT_EQ(editor.GetVerbCount(), 1);
  EXPECT_EQ(editor.GetVerb(0).rfind("Version", 0), 0u) << editor.GetVerb(0);
  editor.ExecuteVerb(0);  // does nothing
  component.ReportDir = "/reports/";
  EXPECT_EQ(editor.GetVerbCount(), 5);
  EXPECT_EQ(editor.GetVerb(1), "-");
  // Through the control's properties the same.
  TWidgetSubject widget(control_);
  TQuilloryEditor controlEditor(widget);
  EXPECT_EQ(controlEditor.GetVerbCount(), 1);
  control_->setProperty("ReportDir", "/reports/");
  EXPECT_EQ(controlEditor.GetVerbCount(), 5);
}

TEST_F(DesignerTest, TheConnectorListEndsWithTheFormsDataSource) {
  TWidgetSubject subject(control_);
  TConnectorNameProperty property(subject);
  const std::vector<std::string> values = Values(property);
  EXPECT_EQ(values, (std::vector<std::string>{"Memory", "TextFile", "Sales"}));
  // A component owned with one: its owner's components.
  TComponent owner(nullptr);
  auto* component = new TQuillory(&owner);
  (new TQyDataSource(nullptr, &owner))->setObjectName("Rows");
  TComponentSubject componentSubject(*component);
  TConnectorNameProperty ownerProperty(componentSubject);
  EXPECT_EQ(Values(ownerProperty).back(), "Rows");
  // The databases of the connector the control names.
  control_->setProperty("ConnectorName", "TextFile");
  TDatabaseNameProperty databases(subject);
  const std::vector<std::string> names = Values(databases);
  EXPECT_NE(std::find(names.begin(), names.end(), "Shop"), names.end());
}

TEST_F(DesignerTest, TheSettingsDialogListsSortedAndWritesTheControl) {
  TWidgetSubject subject(control_);
  TComponentSettingsDialog dialog(subject);
  QComboBox* connectors = dialog.Combo("ConnectorName");
  ASSERT_NE(connectors, nullptr);
  QStringList items;
  for (int i = 0; i < connectors->count(); ++i) items << connectors->itemText(i);
  EXPECT_EQ(items, (QStringList{"Memory", "Sales", "TextFile"}));
  // A report file chosen: its folder and bare name; cancelling changes nothing.
  QString openedIn;
  dialog.ChooseFile = [&](const QString& folder, const QString&) {
    openedIn = folder;
    return QString("/data/reports/Sales.qnd");
  };
  dialog.ChooseReportFile("ReportName");
  EXPECT_EQ(dialog.ReportDir->text(), "/data/reports/");
  EXPECT_EQ(dialog.ReportName->text(), "Sales.qnd");
  dialog.ChooseFile = [](const QString&, const QString&) { return QString(); };
  dialog.ChooseReportFile("ReportDir");
  EXPECT_EQ(dialog.ReportDir->text(), "/data/reports/");
  connectors->setCurrentText("Sales");
  dialog.Apply();
  EXPECT_EQ(control_->property("ConnectorName").toString(), "Sales");
  EXPECT_EQ(control_->property("ReportName").toString(), "Sales.qnd");
}

TEST_F(DesignerTest, Screenshot) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb (designer_screenshots)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  control_->setProperty("ConnectorName", "TextFile");
  control_->setProperty("ReportDir", "/data/reports/");
  control_->setProperty("ReportName", "Sales.qnd");
  TWidgetSubject subject(control_);
  TComponentSettingsDialog dialog(subject);
  dialog.show();
  QTest::qWait(200);
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString((out / "settings_dialog.png").string())));
}

}  // namespace
}  // namespace qy::testing
