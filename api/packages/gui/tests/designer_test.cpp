// The packages in a form designer: the Qt Designer plugin loads and offers
// its widgets in the "Corvalen" group; the component's verbs; the connector
// list ends with the form's data source; the settings dialog's lists and
// file choice write the control by property name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPluginLoader>
#include <QTest>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <cstdlib>
#include <filesystem>
#include <memory>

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
  for (QDesignerCustomWidgetInterface* widget : collection->customWidgets()) {
    names << widget->name();
    EXPECT_EQ(widget->group(), "Corvalen");
    EXPECT_TRUE(widget->domXml().contains(widget->name()));
    // Shown while designed, as a small icon.
    std::unique_ptr<QWidget> made(widget->createWidget(nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->metaObject()->className(), widget->name());
    EXPECT_EQ(made->size(), QSize(28, 28));
    EXPECT_FALSE(made->isHidden());
  }
  EXPECT_EQ(names, (QStringList{"qy::TQyConnect", "qy::TQyDataSource"}));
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
