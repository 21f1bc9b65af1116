// The processing page's three dialogs on real widgets, offscreen, over the
// demo's sales keyed by region: the framework editor (a new one, its blank
// row, a condition whose total equals sqlite3's, the remainder, a refused
// file name asked again, Cancel writing nothing), the report join (a
// periodic key, OK refused on an unmapped key, Cancel) and the truncation
// (the question on a key column).
#include "datatools/gui/wizard_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework_popup_view.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "datatools/gui/framework_form.h"
#include "datatools/gui/join_truncate_forms.h"
#include "datatools/process_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/view_bubble.h"
#include "env/real_dataset.h"
#include "lib/gui/bubble_form.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {
namespace {

// Runs the command through the shell and returns its standard output. Blocks of up to 4096 bytes
// are appended by the count really read, until a read gives 0, so the output may be longer than
// the buffer.
std::string DlgCapture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Computes an expected figure without the engine under test: the demo's CSV files are imported
// into an in-memory sqlite3 database, one table per file, and the query runs on them. The query
// sits between double quotes in the shell command, so its own strings must use single quotes. The
// result must start with a number, or std::stod throws; the line end after it is ignored.
double DlgSqlite(const std::string& sql) {
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  // The separator has to be set before the imports, since sqlite3 runs its -cmd options in order
  // and the files are split on semicolons.
  std::string command = "sqlite3 :memory: -cmd '.separator ;'";
  for (const char* t : {"customers", "orders"})
    command += " -cmd '.import " + data + t + ".csv " + t + "'";
  return std::stod(DlgCapture(command + " \"" + sql + "\""));
}

class WizardDialogs : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    CurrentRun().qyMuteMode = false;
  }
  // The sales keyed by `key` and validated.
  void KeyedSales(const std::string& dataset, const std::string& key) {
    // The order matters: the column must be loaded before its key cell can be clicked, and the
    // validation works on the key that the click has set.
    LoadSales();
    KeyCellClick(Engine(), *Column(dataset, key));
    TProcessAsker asker;
    ValidateProcess(Engine(), {}, asker);
  }
  static void SetCell(QTableWidget* grid, int row, const QString& text) {
    // QTableWidget returns null for a cell that was never filled, so the item is created first;
    // the grid then owns it.
    if (!grid->item(row, 0)) grid->setItem(row, 0, new QTableWidgetItem);
    grid->item(row, 0)->setText(text);
  }
};

TEST_F(WizardDialogs, NewFrameworkRowsTotalsAndSave) {
  KeyedSales("customers", "Region");
  TDataEngine& e = Engine();
  e.FreeFramework();
  // The name "?" asks for a new framework, as the caption checked below shows. The previous
  // framework is released first.
  e.Key(0).SetFrameworkName("?");
  auto form = std::make_unique<TDlgFrameworkForm>(e);
  form->show();
  EXPECT_EQ(form->windowTitle().toStdString(), LangStr(Msg::NewFrameworkCaption));
  ASSERT_EQ(form->Framework().Items.size(), 1u);
  EXPECT_EQ(form->grData->rowCount(), 1);

  // A typed title makes the row and a blank one below it.
  QTest::keyClicks(form->eRowTitle, "Bretagne");
  EXPECT_EQ(form->grData->rowCount(), 2);
  auto* panel = form->findChild<TFilterPanel*>();
  ASSERT_NE(panel, nullptr);
  // The operator is found by its stored value, so the test does not depend on the order of the
  // list.
  panel->cbOperator->setCurrentIndex(panel->cbOperator->findData(int(sqEqual)));
  SetCell(panel->grValues, 0, "Bretagne");
  form->SelectRow(1);  // leaving the row reads its conditions back
  const double bretagne = DlgSqlite(
      "SELECT SUM(o.Montant) FROM customers c JOIN orders o ON c.Id = o.Client "
      "WHERE c.Region = 'Bretagne'");
  ASSERT_FALSE(form->Totals().rows.empty());
  EXPECT_NEAR(double(form->Totals().rows[0][0]), bretagne, 0.005);

  // The second row takes the rest: operator and values hidden.
  QTest::keyClicks(form->eRowTitle, "Autres");
  // The panel is looked up again after a change of row or field, so the test does not rely on the
  // form keeping the same widget.
  panel = form->findChildren<TFilterPanel*>().front();
  // The remainder is the last entry of the field list; activated is emitted by hand because
  // setCurrentIndex does not send it.
  panel->cbField->setCurrentIndex(panel->cbField->count() - 1);
  emit panel->cbField->activated(panel->cbField->count() - 1);
  panel = form->findChildren<TFilterPanel*>().front();
  EXPECT_TRUE(panel->Filter().IsRemainder());
  EXPECT_TRUE(panel->cbOperator->isHidden());
  EXPECT_TRUE(panel->grValues->isHidden());
  EXPECT_EQ(form->grRemainder->item(0, 0), nullptr);  // nothing left over

  // A name leaving the folder is refused and asked again.
  ui_->values = {std::string("../x"), std::string("Plan")};
  form->btOk->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(e.Key(0).FrameworkName, "Plan");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Plan.fwk"));
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "x.fwk"));
  int asked = 0;
  for (const auto& a : ui_->asked) asked += a.kind == "EnterValue";
  EXPECT_EQ(asked, 2);
}

TEST_F(WizardDialogs, PickedKeyValueMakesTheCondition) {
  KeyedSales("customers", "Region");
  TDataEngine& e = Engine();
  e.FreeFramework();
  e.Key(0).SetFrameworkName("?");
  auto form = std::make_unique<TDlgFrameworkForm>(e);
  // Starts at true so that the false expected later proves the callback ran and was asked for a
  // single value.
  bool askedMany = true;
  form->PickValues = [&askedMany](bool multiple) {
    askedMany = multiple;
    return std::vector<std::string>{"Bretagne"};
  };
  form->show();
  auto* panel = form->findChild<TFilterPanel*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->btPick->isVisible());  // the key field's condition
  panel->btPick->click();
  EXPECT_FALSE(askedMany);
  EXPECT_EQ(form->eRowTitle->text().toStdString(), "Bretagne");
  // The single pick has filled both the row's title and its first condition, here equality with
  // "Bretagne".
  const TFrameworkFilter& made = form->Framework().Items[0]->IncludeFilters[0];
  EXPECT_EQ(made.Operator, sqEqual);
  EXPECT_EQ(made.Values, std::vector<std::string>{"Bretagne"});
  ASSERT_FALSE(form->Totals().rows.empty());
  EXPECT_GT(form->Totals().rows[0][0], 0);
  form->btCancel->click();
}

// A double click on a row's title shows the "_FrameworkPopup" balloon: the
// primary rows the row takes (the region's, key first); an unknown title is
// 1386.
TEST_F(WizardDialogs, ARowsTitleShowsTheRowsItTakes) {
  KeyedSales("customers", "Region");
  TDataEngine& e = Engine();
  e.FreeFramework();
  e.Key(0).SetFrameworkName("?");
  auto form = std::make_unique<TDlgFrameworkForm>(e);
  form->PickValues = [](bool) { return std::vector<std::string>{"Bretagne"}; };
  form->show();
  ASSERT_NE(form->PopupView(), nullptr);
  EXPECT_EQ(form->PopupView()->Name, "_FrameworkPopup");
  form->findChild<TFilterPanel*>()->btPick->click();
  ASSERT_EQ(form->eRowTitle->text().toStdString(), "Bretagne");
  // Moving to the blank row makes the form read back the conditions of row 0 before its title is
  // double clicked.
  form->SelectRow(1);
  emit form->grData->cellDoubleClicked(0, 0);
  ASSERT_NE(OpenBubble(), nullptr);
  // The primary rows of the region, counted without the framework.
  TRealDataset& primary = *e.PrimaryDataset().Real();
  TDbField& region = primary.GetFields(e.Key(0).PrimaryGField->GetPrimaryIndex());
  // Counts the region's rows and the total in one pass. The two bounds below keep the check
  // meaningful: a balloon showing one row, or the whole table, could not pass.
  int taken = 0, all = 0;
  for (primary.First(); !primary.GetEOF(); primary.Next(), ++all)
    taken += region.GetAsString() == "Bretagne";
  ASSERT_GT(taken, 1);
  ASSERT_LT(taken, all);
  EXPECT_EQ(OpenBubble()->Grid()->rowCount(), taken + 1);  // and the header row
  EXPECT_EQ(OpenBubble()->Grid()->item(0, 0)->text().toStdString(),
            e.Key(0).PrimaryGField->Description());
  for (int r = 1; r <= taken; ++r)
    EXPECT_EQ(OpenBubble()->Grid()->item(r, 0)->text(), "Bretagne") << r;
  CloseBubble();
  TViewBubbleRows rows;
  // A try block is used rather than EXPECT_THROW because the error's number is checked too.
  try {
    form->PopupView()->ReadBubbleRows("Nulle part", rows);
    ADD_FAILURE() << "no error";
  } catch (const ECorvalenError& error) {
    EXPECT_EQ(error.Number(), Msg::SearchValueNotFound);
  }
  form->btCancel->click();
}

TEST_F(WizardDialogs, TruncatedFrameworkFileIsRefused) {
  KeyedSales("customers", "Region");
  TDataEngine& e = Engine();
  // The file holds just these 11 characters. The temporary stream closes at the end of the
  // statement, so they are on disk before the form reads them.
  std::ofstream(folder_ / "Plan.fwk", std::ios::binary) << "Corvalen Fr";
  e.FreeFramework();
  e.Key(0).SetFrameworkName("Plan");
  EXPECT_THROW(TDlgFrameworkForm form(e), ECorvalenError);
  EXPECT_TRUE(e.Key(0).FrameworkName.empty());  // the key has no framework now
  EXPECT_EQ(e.Framework(), nullptr);
  // The refused file stays in the folder and its name is still listed; the key alone has lost it.
  EXPECT_EQ(TWizardDialogs(folder_.string()).FrameworkNames(), std::vector<std::string>{"Plan"});
}

TEST_F(WizardDialogs, CancelledFrameworkWritesNoFile) {
  KeyedSales("customers", "Region");
  TDataEngine& e = Engine();
  e.FreeFramework();
  e.Key(0).SetFrameworkName("?");
  auto form = std::make_unique<TDlgFrameworkForm>(e);
  form->show();
  // Something is typed first, so that Cancel has a change to drop; it must do so without a file
  // and without a question.
  QTest::keyClicks(form->eRowTitle, "Nord");
  form->btCancel->click();
  EXPECT_TRUE(e.Key(0).FrameworkName.empty());
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_NE(entry.path().extension(), ".fwk") << entry.path();
  EXPECT_TRUE(ui_->asked.empty());
}

TEST_F(WizardDialogs, JoinOnPeriodicKeyAndCancel) {
  KeyedSales("orders", "Jour");
  // The keyed design is saved and copied as the report to join. The sales are then loaded afresh,
  // so the key seen after the join comes from ByMonth.
  ASSERT_TRUE(report_->SaveDesign());
  std::filesystem::copy_file(folder_ / "Sales.qnd", folder_ / "ByMonth.qnd");
  LoadSales();
  TDataEngine& e = Engine();
  TGField* montant = Column("orders", "Montant");
  // Kept to check that Cancel gives the column back the state it had before the join.
  const bool summarized = montant->Summarized;
  auto form = std::make_unique<TDlgReportJoinForm>(e, folder_.string());
  form->show();
  EXPECT_FALSE(form->rbJoinMerge->isEnabled());
  // Typing the full name is enough to load the joined report: its engine appears, the key count
  // becomes 1 and the merge and parallel choices open up.
  QTest::keyClicks(form->eJoinedReport, "ByMonth");
  ASSERT_NE(e.JoinedDataEngine, nullptr);
  EXPECT_EQ(e.KeyCount, 1);
  EXPECT_TRUE(form->rbJoinMerge->isEnabled() && form->rbJoinParallel->isEnabled());
  EXPECT_FALSE(form->rbJoinIntersect->isEnabled() || form->rbJoinExclude->isEnabled());
  EXPECT_TRUE(form->rbJoinMerge->isChecked());

  // Unmapping the key: OK is refused with the key's message.
  int keyRow = -1;
  // Finds the mapping row by the key's description in column 1. Cells without an item are skipped,
  // and keyRow stays at -1 if nothing matches, which the assertion below catches.
  for (int r = 0; r < form->grMapping->rowCount(); ++r)
    if (form->grMapping->item(r, 1) && e.Key(0).PrimaryGField &&
        form->grMapping->item(r, 1)->text().toStdString() == e.Key(0).PrimaryGField->Description())
      keyRow = r;
  ASSERT_GE(keyRow, 0);
  form->EditMapping(keyRow);
  form->MappingChosen(0);  // "[Néant]"
  form->btOk->click();
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::JoinKeyNotMapped)), std::string::npos);
  EXPECT_TRUE(form->isVisible());

  // Cancel undoes the whole join: the joined engine, the report's name, the key it brought and the
  // column's summarized state.
  form->btCancel->click();
  EXPECT_EQ(e.JoinedDataEngine, nullptr);
  EXPECT_TRUE(e.JoinedReportName.empty());
  EXPECT_EQ(e.KeyCount, 0);
  EXPECT_EQ(montant->Summarized, summarized);
}

TEST_F(WizardDialogs, TruncatePercentOnKeyAsks) {
  KeyedSales("customers", "Region");
  TDataEngine& e = Engine();
  // The dictionary says the region adds up: percent is offered, and asked.
  TMetaField* region =
      repository_->FindDatabase("Demo")->FindTable("customers")->FindField("Region");
  ASSERT_NE(region, nullptr);
  // Set before the form is built, so that the form already finds the region totalizable and can
  // offer the percent choice.
  region->SetTotalizable(true);
  TDlgTruncateForm form(e);
  form.show();
  EXPECT_TRUE(form.rbTruncateNone->isChecked());
  EXPECT_TRUE(form.pnTruncate->isHidden());
  form.rbTruncateCount->click();
  EXPECT_TRUE(form.pnTruncate->isVisible());
  EXPECT_EQ(form.eTruncateCountLimit->value(), 50);
  EXPECT_TRUE(form.chAddRank->isChecked() && form.chAddShare->isChecked());
  ASSERT_TRUE(form.rbTruncatePercent->isEnabled());
  // Answering no sends the choice back to the count mode, which was selected just before, rather
  // than leaving percent checked.
  ui_->buttons = {IDNO};
  form.rbTruncatePercent->click();
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::TruncateColumnTotalizableQuestion)),
            std::string::npos);
  EXPECT_TRUE(form.rbTruncateCount->isChecked());
  form.chAddShare->setChecked(false);
  form.btOk->click();
  // OK carries the form's state to the engine: the count mode kept after the refusal, with the
  // limit of 50 the form proposed.
  EXPECT_EQ(e.TruncateMode, trCount);
  EXPECT_EQ(e.TruncateCount, 50);
}

}  // namespace
}  // namespace qy
