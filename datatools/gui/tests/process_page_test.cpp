// The processing page in the wizard's frame, offscreen, over the demo's
// sales: clicks on the grid's cells, the column editor, validation through
// the frame, a refused deletion, and the schematic.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dataengine/engine/data_engine.h"
#include "datatools/gui/process_page_form.h"
#include "datatools/selection_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/formula/custom_formula.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// The formula editor answered from a script: it writes `Text` and gives `Type`.
class FormulaHost : public TWizardHost {
 public:
  std::string Text;
  TDataType Type = dtUnknown;
  TDataType Expected = dtUnknown;
  TDataType EditFormula(TCustomFormula& formula, TDataType expected) override {
    Expected = expected;
    formula.SetText(Text);
    return Type;
  }
};

class ProcessPage : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    LoadSales();
    form_ = std::make_unique<TDlgWizardForm>(host_);
    auto page = std::make_unique<TDlgWizardProcessForm>();
    page_ = page.get();
    page_->Beep = [this] { ++beeps_; };
    form_->SetPage(std::move(page));
    form_->Init(*report_, pgProcess, false);
    form_->resize(760, 520);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void TearDown() override {
    form_.reset();
    WizardFixture::TearDown();
  }
  // Clicks cell `cell` of the row of `field`.
  void ClickCell(const TGField* field, int cell) {
    QListWidget* list = page_->lbColumns;
    for (int row = 0; row < list->count(); ++row) {
      if (list->item(row)->data(Qt::UserRole).value<void*>() != field) continue;
      const QRect r = list->visualItemRect(list->item(row));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        QPoint(kProcessBounds[std::size_t(cell)] + 25, r.center().y()));
      return;
    }
    FAIL() << field->Name;
  }
  std::vector<std::string> Sorts() const {
    std::vector<std::string> names;
    for (const TGField* g : Engine().SortGFields)
      names.push_back(g->Name + (g->SortDescending ? " D" : ""));
    return names;
  }
  TGField* Region() const { return Column("customers", "Region"); }
  TGField* Montant() const { return Column("orders", "Montant"); }

  FormulaHost host_;
  std::unique_ptr<TDlgWizardForm> form_;
  TDlgWizardProcessForm* page_ = nullptr;
  int beeps_ = 0;
};

TEST_F(ProcessPage, SortClicksCycleAndKeysSummarizeAtValidation) {
  ASSERT_EQ(page_->lbColumns->count(), 3);
  TGField* jour = Column("orders", "Jour");
  ClickCell(jour, 3);
  EXPECT_EQ(Sorts(), std::vector<std::string>{"Jour"});
  ClickCell(jour, 3);
  EXPECT_EQ(Sorts(), std::vector<std::string>{"Jour D"});
  ClickCell(jour, 3);
  EXPECT_TRUE(Sorts().empty());
  ClickCell(Region(), 4);  // a text cannot be totalled: a beep
  EXPECT_EQ(beeps_, 1);
  UnselectWizardField(*jour);
  page_->Enter();
  ClickCell(Region(), 1);
  EXPECT_EQ(Engine().KeyCount, 1);
  page_->Validate(false);
  EXPECT_TRUE(Montant()->Summarized);
  EXPECT_TRUE(Montant()->Totalized);
  EXPECT_EQ(Sorts(), std::vector<std::string>{"Region"});
}

// The schematic shows the suite's zoom cursor; a click toggles the zoom.
TEST_F(ProcessPage, TheSchematicZoomsUnderTheZoomCursor) {
  QWidget* schematic = page_->pbPreview;
  ASSERT_EQ(schematic->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(schematic->cursor().pixmap().toImage(), form_->ZoomCursor().pixmap().toImage());
  EXPECT_EQ(form_->ZoomCursor().pixmap().toImage(),
            QImage(":/viewer/cursors/QYZOOM.png")
                .convertToFormat(form_->ZoomCursor().pixmap().toImage().format()));
  const double before = page_->Zoom();
  QTest::mouseClick(schematic, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_NE(page_->Zoom(), before);
}

TEST_F(ProcessPage, RefusedDeletionKeepsKeyAndSort) {
  ClickCell(Region(), 1);
  ClickCell(Region(), 3);
  page_->btAddField->click();
  TGField* formula = page_->CurrentField;
  ASSERT_NE(formula, nullptr);
  formula->Formula->SetText("Region + \"!\"");
  page_->CloseEditor(true);
  ClickCell(Region(), 0);
  ASSERT_EQ(page_->CurrentField, Region());
  page_->btDeleteField->click();
  EXPECT_EQ(Engine().KeyCount, 1);
  EXPECT_EQ(Sorts(), std::vector<std::string>{"Region"});
  EXPECT_TRUE(Region()->Selected);
}

// A cross-tab has no chart: the chart button says so instead of opening one.
TEST_F(ProcessPage, TheChartOfACrosstabIsRefused) {
  SelectWizardField(*Column("customers", "Ville"));
  page_->Enter();
  ClickCell(Region(), 1);
  ClickCell(Column("customers", "Ville"), 1);
  page_->ChooseCrosstab(crStandard);
  ASSERT_NE(Engine().CrosstabMode(), crNone);
  CurrentRun().qyMuteMode = false;  // the refusal is shown through the UI service
  ui_->asked.clear();
  QPushButton* chart = form_->findChild<QPushButton*>("btShowChart");
  chart->setEnabled(true);  // a chart is offered where the data allow one
  chart->click();
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::ChartNotPossible)), std::string::npos)
      << ui_->asked[0].text;
}

// "Formule..." opens the editor with the column's type; the type the editor
// gives becomes the column's, and a formula with a text closes the panel.
TEST_F(ProcessPage, TheFormulaEditorsTypeBecomesTheColumnsType) {
  page_->btAddField->click();
  TGField* formula = page_->CurrentField;
  ASSERT_NE(formula, nullptr);
  ASSERT_TRUE(page_->EditorOpen);
  const TDataType before = formula->DataType();
  // Nothing written, no type: the panel stays and so does the type.
  page_->btCalcFormula->click();
  EXPECT_TRUE(page_->EditorOpen);
  EXPECT_EQ(formula->DataType(), before);
  EXPECT_EQ(host_.Expected, before);
  host_.Text = "Montant * 2";
  host_.Type = dtFloat;
  page_->btCalcFormula->click();
  EXPECT_FALSE(page_->EditorOpen);
  EXPECT_EQ(formula->DataType(), dtFloat);
  EXPECT_EQ(formula->Formula->Text(), "Montant * 2");
}

TEST_F(ProcessPage, ColumnEditorPagesAndFactor) {
  ClickCell(Montant(), 2);
  ASSERT_TRUE(page_->EditorOpen);
  EXPECT_EQ(page_->nbInList->currentIndex(), int(epData) - 1);
  page_->eFactor->setText("abc");
  EXPECT_EQ(Montant()->MultiplyFactor, 0);
  ClickCell(Region(), 0);  // the commit refuses with 13378 and the factor stays
  EXPECT_EQ(Montant()->MultiplyFactor, 0);
  page_->eFactor->setText("1000");
  ClickCell(Region(), 0);
  EXPECT_TRUE(Montant()->Has(tfMultiply));
  ClickCell(Column("orders", "Jour"), 1);  // a date key: by month, its editor open
  EXPECT_TRUE(page_->EditorOpen);
  EXPECT_TRUE(page_->pnInList->isVisible());
  EXPECT_EQ(page_->CurrentField, Engine().Key(0).MemGField());
  EXPECT_EQ(page_->nbInList->currentIndex(), int(epDateKey) - 1);
  EXPECT_EQ(Engine().Key(0).Periodicity, prMonth);
}

// Offers one framework whose file cannot be read.
class BrokenFrameworks : public TProcessDialogs {
 public:
  std::vector<std::string> FrameworkNames() override { return {"Plan cassé"}; }
};

TEST_F(ProcessPage, AnUnreadableFrameworkStillRefreshesMenuSortAndGrid) {
  std::ofstream(folder_ / "Plan cassé.fwk", std::ios::binary) << "\x01\x02 not a plan";
  BrokenFrameworks dialogs;
  page_->Dialogs = &dialogs;
  ClickCell(Region(), 1);
  page_->ChooseFramework("Plan cassé");
  EXPECT_FALSE(Engine().BuiltOnFramework());  // the plan's name is dropped
  const QList<QAction*> items = page_->popFramework->actions();
  ASSERT_EQ(items.size(), 5);  // none, separator, the plan, separator, new
  EXPECT_EQ(items[2]->text(), QString::fromUtf8("Plan cassé"));
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_EQ(page_->lbColumns->count(), Engine().FinalGFieldCount());
}

class ProcessPageScreenshot : public ProcessPage {
 protected:
  void Shot(const std::string& name) {
    const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    QTest::qWait(200);
    ASSERT_TRUE(form_->screen()
                    ->grabWindow(0)
                    .toImage()
                    .copy(0, 0, 760, 520)
                    .save(QString::fromStdString((out / name).string())));
  }
};

TEST_F(ProcessPageScreenshot, EditorPagesAndCrosstabSchematics) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 760, 520);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  SelectWizardField(*Column("orders", "Quantite"));
  SelectWizardField(*Column("customers", "Ville"));
  page_->Enter();
  ClickCell(Montant(), 2);
  Shot("wizard_process_data.png");
  ClickCell(Column("orders", "Jour"), 1);
  Shot("wizard_process_datekey.png");
  ClickCell(Engine().Key(0).MemGField(), 1);  // the month key removed
  ClickCell(Region(), 1);
  ClickCell(Region(), 2);
  Shot("wizard_process_stdkey.png");
  page_->btAddField->click();
  Shot("wizard_process_calc.png");
  page_->CloseEditor(false);
  TGField* added = page_->CurrentField;
  DeleteColumn(Engine(), *added);
  page_->CurrentField = nullptr;
  ClickCell(Column("customers", "Ville"), 1);
  page_->ChooseCrosstab(crStandard);
  Shot("wizard_process_crosstab_standard.png");
  page_->ChooseCrosstab(crInterleaved);
  Shot("wizard_process_crosstab_interleaved.png");
}

}  // namespace
}  // namespace qy
