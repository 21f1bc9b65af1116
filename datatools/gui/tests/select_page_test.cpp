// The selection page in the wizard's frame, offscreen, over the demo's
// sales: the check zone toggles a field, a click further right opens the
// restriction editor, whose operator and values become the field's filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "datatools/gui/select_page_form.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_parameter.h"
#include "lib/run_context.h"

namespace qy {
namespace {

class SelectPage : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    LoadSales();
    form_ = std::make_unique<TDlgWizardForm>(host_);
    auto page = std::make_unique<TDlgWizardSelectForm>();
    page_ = page.get();
    form_->SetPage(std::move(page));
    form_->Init(*report_, pgSelect, false);
    form_->resize(760, 460);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    form_.reset();
    WizardFixture::TearDown();
  }
  TVisualTable& Table(const std::string& dataset) const {
    return *page_->TableOf(Engine().FindGDataset(dataset));
  }
  // Clicks the row of a field at x in its table's list.
  void ClickField(const std::string& dataset, const std::string& column, int x) {
    TVisualTable& t = Table(dataset);
    TGField* field = Column(dataset, column);
    for (int row = 0; row < t.lbFields->count(); ++row) {
      if (t.lbFields->item(row)->data(Qt::UserRole).value<void*>() != field) continue;
      const QRect r = t.lbFields->visualItemRect(t.lbFields->item(row));
      QTest::mouseClick(t.lbFields->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
      return;
    }
    FAIL() << column;
  }

  TWizardHost host_;
  std::unique_ptr<TDlgWizardForm> form_;
  TDlgWizardSelectForm* page_ = nullptr;
};

// The table windows fill the box's height; a box wide enough for both puts
// them side by side, each whole, until the user moves one.
TEST_F(SelectPage, TheTablesStandSideBySideInAWideBox) {
  ASSERT_EQ(page_->Tables().size(), 2u);
  const QWidget* viewport = page_->sbSelect->viewport();
  EXPECT_EQ(Table("customers").pnOuter->height(), viewport->height() - 27 - 42);
  form_->resize(1100, 500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->width() > 700; }));
  QApplication::processEvents();
  const QRect customers = Table("customers").pnOuter->geometry();
  const QRect orders = Table("orders").pnOuter->geometry();
  EXPECT_FALSE(customers.intersects(orders));
  EXPECT_EQ(customers.top(), orders.top());
  EXPECT_EQ(customers.height(), viewport->height() - 27);
  // Dragged by its title, a window stays where it is put.
  QLabel* title = Table("orders").pnTitle;
  QTest::mousePress(title, Qt::LeftButton, {}, QPoint(20, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), title->mapToGlobal(QPointF(60, 40)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(title, &move);
  QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(60, 40));
  const QRect moved = Table("orders").pnOuter->geometry();
  EXPECT_EQ(moved.topLeft(), orders.topLeft() + QPoint(40, 30));
  form_->resize(1150, 520);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->width() > 750; }));
  EXPECT_EQ(Table("orders").pnOuter->geometry(), moved);
}

TEST_F(SelectPage, CheckZoneTogglesAndFurtherRightOpensTheEditor) {
  ASSERT_EQ(page_->Tables().size(), 2u);
  ClickField("customers", "Nom", 8);
  EXPECT_TRUE(Column("customers", "Nom")->Selected);
  EXPECT_FALSE(page_->Restriction->PanelShown());
  ClickField("customers", "Nom", 8);
  EXPECT_FALSE(Column("customers", "Nom")->Selected);
  ClickField("customers", "Region", 150);
  EXPECT_TRUE(page_->Restriction->PanelShown());
  EXPECT_EQ(page_->Restriction->Column, Column("customers", "Region"));
  // A filter typed into the grid: "[Pas de filtre]" becomes "Egal à".
  QTableWidget* grid = page_->Restriction->grValues;
  grid->item(0, 0)->setText("Paris");
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_FALSE(page_->Restriction->PanelShown());
  EXPECT_EQ(Column("customers", "Region")->FilterOperator, sqEqual);
  ASSERT_EQ(Column("customers", "Region")->FilterValues.size(), 1u);
  EXPECT_EQ(Column("customers", "Region")->FilterValues[0].Text, "Paris");
}

TEST_F(SelectPage, BetweenOnADateShowsTwoPeriodEdits) {
  ClickField("orders", "Jour", 150);
  TDlgRestrictionForm& r = *page_->Restriction;
  ASSERT_TRUE(r.PanelShown());
  r.cbOperator->setCurrentIndex(r.cbOperator->findData(int(sqBetween)));
  emit r.cbOperator->activated(r.cbOperator->currentIndex());
  EXPECT_EQ(r.nbValues->currentIndex(), int(vpDate));
  EXPECT_TRUE(r.eDateValue0->isVisible());
  EXPECT_TRUE(r.eDateValue1->isVisible());
  EXPECT_EQ(r.eDateValue0->text(), QString::fromStdString(r.Today));
  QTest::keyClick(r.eDateValue1, Qt::Key_Return);
  EXPECT_EQ(Column("orders", "Jour")->FilterOperator, sqBetween);
  EXPECT_EQ(Column("orders", "Jour")->FilterValues.size(), 2u);
}

TEST_F(SelectPage, PickedValuesFillTheInList) {
  ClickField("customers", "Region", 150);
  TDlgRestrictionForm& r = *page_->Restriction;
  r.PickValues = [](bool multiple) {
    return multiple ? std::vector<std::string>{"Bretagne", "Normandie"}
                    : std::vector<std::string>{"Bretagne"};
  };
  r.cbOperator->setCurrentIndex(r.cbOperator->findData(int(sqIn)));
  emit r.cbOperator->activated(r.cbOperator->currentIndex());
  r.btShowValues->click();
  r.HidePanel();
  std::vector<std::string> values;
  for (const TFilterValue& v : Column("customers", "Region")->FilterValues)
    values.push_back(v.Text);
  EXPECT_EQ(values, (std::vector<std::string>{"Bretagne", "Normandie"}));
}

// The parameter combos offer the dictionary's parameters of the column's
// type, by name: a date column's, not a text parameter; they are also the
// default values.
TEST_F(SelectPage, TheParameterCombosListTheDictionarysParametersOfTheColumnsType) {
  const TMetaField* meta = Column("orders", "Jour")->MetaField->DictionaryField();
  ASSERT_NE(meta, nullptr);
  TMetaDatabase* database = meta->FindParentDatabase();
  ASSERT_NE(database, nullptr);
  for (const auto& [name, type] :
       {std::pair{"Du", dtDateTime}, std::pair{"Ville", dtString}, std::pair{"au", dtDateTime}})
    (new TMetaParameter(name, database->Parameters))->SetDataType(type);
  ClickField("orders", "Jour", 150);
  TDlgRestrictionForm& r = *page_->Restriction;
  ASSERT_TRUE(r.PanelShown());
  r.cbOperator->setCurrentIndex(r.cbOperator->findData(int(sqBetween)));
  emit r.cbOperator->activated(r.cbOperator->currentIndex());
  // The date edit that had the focus is hidden: the panel stays open.
  r.eDateValue0->setFocus();
  r.rbParam->click();
  ASSERT_TRUE(r.PanelShown());
  EXPECT_EQ(r.nbValues->currentIndex(), int(vpParams));
  QStringList listed;
  for (int i = 0; i < r.cbParam1->count(); ++i) listed << r.cbParam1->itemText(i);
  EXPECT_EQ(listed, (QStringList{"au", "Du"}));
  // The values start as the listed parameters, not names the list lacks.
  EXPECT_EQ(r.Values, (std::vector<std::string>{"au", "Du"}));
  EXPECT_EQ(r.cbParam1->currentText(), "Du");
  r.cbParam0->setCurrentText("Du");
  r.cbParam1->setCurrentText("au");
  QTest::keyClick(r.cbParam1, Qt::Key_Return);
  ASSERT_EQ(Column("orders", "Jour")->FilterValues.size(), 2u);
  EXPECT_EQ(Column("orders", "Jour")->FilterValues[0].Text, "Du");
  EXPECT_EQ(Column("orders", "Jour")->FilterValues[1].Text, "au");
  EXPECT_FALSE(Column("orders", "Jour")->FilterFixed);
}

// Each operator of the list shows its icon: the 14 x 12 cell of its code in
// the operators' picture.
TEST_F(SelectPage, EachOperatorShowsItsIconFromTheStrip) {
  const QImage strip(LUMI_SOURCE_DIR "/datatools/gui/images/sql_operators.png");
  ASSERT_EQ(strip.size(), QSize(15 * kSqlOperatorCount, 12));
  ClickField("orders", "Montant", 150);
  TDlgRestrictionForm& r = *page_->Restriction;
  ASSERT_TRUE(r.PanelShown());
  int checked = 0;
  for (int i = 0; i < r.cbOperator->count(); ++i) {
    const QVariant code = r.cbOperator->itemData(i);
    if (!code.isValid()) continue;  // a separator
    SCOPED_TRACE(code.toInt());
    const QImage icon = r.cbOperator->itemIcon(i).pixmap(QSize(14, 12)).toImage();
    // Compared as a pixmap holds pixels: alpha premultiplied.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              strip.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                  .copy(15 * code.toInt(), 0, 14, 12));
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

// The windows belong to their datasets: an unselected dataset's window goes
// with its selection, closing the wizard frees them all (an open filter
// panel on one included), and a page freed before the report leaves the
// datasets nothing to free twice.
TEST_F(SelectPage, TheTableWindowsAreTheDatasetsAndGoWhenTheWizardCloses) {
  TGDataset* customers = Engine().FindGDataset("customers");
  TGDataset* orders = Engine().FindGDataset("orders");
  ASSERT_EQ(page_->Tables().size(), 2u);
  EXPECT_EQ(customers->VisualObject(), page_->TableOf(customers));
  QPointer<QFrame> ordersWindow = Table("orders").pnOuter;
  orders->Unselect();
  EXPECT_EQ(orders->VisualObject(), nullptr);
  EXPECT_TRUE(ordersWindow.isNull());
  form_->ShowPage(pgSelect);
  ASSERT_EQ(page_->Tables().size(), 1u);
  EXPECT_EQ(&page_->Tables().front()->Dataset, customers);

  ClickField("customers", "Region", 150);
  ASSERT_TRUE(page_->Restriction->PanelShown());
  QPointer<QFrame> customersWindow = Table("customers").pnOuter;
  form_->reject();
  EXPECT_EQ(customers->VisualObject(), nullptr);
  EXPECT_TRUE(customersWindow.isNull());
  EXPECT_FALSE(page_->Restriction->PanelShown());
  EXPECT_TRUE(page_->Tables().empty());
}

TEST_F(SelectPage, AWizardFreedBeforeItsReportLeavesTheDatasetsNothingToFreeTwice) {
  TGDataset* customers = Engine().FindGDataset("customers");
  ASSERT_NE(customers->VisualObject(), nullptr);
  QPointer<QFrame> window = Table("customers").pnOuter;
  form_.reset();
  EXPECT_TRUE(window.isNull());
  // The dataset still holds the window object, without its frame; the
  // report frees it in TearDown.
  EXPECT_NE(customers->VisualObject(), nullptr);
  customers->Unselect();
  EXPECT_EQ(customers->VisualObject(), nullptr);
}

// A table window dragged by its title moves under the grabbing hand.
TEST_F(SelectPage, AWindowDraggedByItsTitleMovesUnderTheGrabbingHand) {
  TVisualTable& table = Table("customers");
  const QPoint before = table.pnOuter->pos();
  QTest::mousePress(table.pnTitle, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_EQ(table.pnTitle->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(table.pnTitle->cursor().pixmap().toImage(), form_->HandGrabCursor().pixmap().toImage());
  EXPECT_EQ(form_->HandGrabCursor().pixmap().toImage(),
            QImage(":/viewer/cursors/QYHANDGRAB.png")
                .convertToFormat(form_->HandGrabCursor().pixmap().toImage().format()));
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), table.pnTitle->mapToGlobal(QPointF(60, 40)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(table.pnTitle, &move);
  EXPECT_EQ(table.pnOuter->pos(), before + QPoint(40, 30));
  QTest::mouseRelease(table.pnTitle, Qt::LeftButton, {}, QPoint(60, 40));
  EXPECT_EQ(table.pnTitle->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(page_->CurrentDataset, &table.Dataset);
}

class SelectPageScreenshot : public SelectPage {};

TEST_F(SelectPageScreenshot, WithAFilterPanelOpen) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 760, 460);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  Column("orders", "Montant")->FilterOperator = sqGreater;
  Column("orders", "Montant")->FilterValues = {{"100", 0}};
  ClickField("orders", "Jour", 150);
  TDlgRestrictionForm& r = *page_->Restriction;
  r.cbOperator->setCurrentIndex(r.cbOperator->findData(int(sqBetween)));
  emit r.cbOperator->activated(r.cbOperator->currentIndex());
  QTest::qWait(200);
  ASSERT_TRUE(form_->screen()
                  ->grabWindow(0)
                  .toImage()
                  .copy(0, 0, 760, 460)
                  .save(QString::fromStdString((out / "wizard_select_page.png").string())));
}

}  // namespace
}  // namespace qy
