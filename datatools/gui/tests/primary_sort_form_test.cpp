// The primary sort dialog offscreen: a query whose ORDER BY the engine
// reads is shown with Close only; without an order the rows are asked, a
// row left on "[Néant]" gives nothing while the rows after it count, a
// "no" to the confirmation keeps the dialog open, Cancel changes nothing.
#include "datatools/gui/primary_sort_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "datatools/primary_sort_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/run_context.h"

namespace qy {
namespace {

class PrimarySort : public testing::WizardFixture {
 protected:
  void Query(const std::string& sql) {
    Engine().SqlLines = {sql};
    TEngineMetaDataset* view = Engine().UpdateTempMetaViewFromDesignSql(true);
    ASSERT_NE(view, nullptr);
    Engine().ChangeSqlQuery(*view);
  }
};

TEST_F(PrimarySort, AKnownOrderIsOnlyShown) {
  Query("SELECT Id, Montant FROM orders ORDER BY Montant DESC");
  TDlgPrimarySortForm form(Engine());
  form.Prepare();
  EXPECT_FALSE(form.Editable());
  EXPECT_TRUE(form.btClose->isVisibleTo(&form));
  EXPECT_FALSE(form.btOk->isVisibleTo(&form));
  EXPECT_EQ(form.cbSortCriterion[0]->currentIndex(), 2);  // after "[Néant]" and Id
  EXPECT_TRUE(form.rbDescending[0]->isChecked());
  EXPECT_FALSE(form.cbSortCriterion[0]->isEnabled());
}

// The order the SQL builder reads from the query: table qualifiers and
// aliases name the select list's columns.
TEST_F(PrimarySort, TheOrderIsReadByTheQueryParser) {
  const struct {
    const char* sql;
    bool known;
    std::string criteria;
  } cases[] = {
      {"SELECT Id, Montant FROM orders ORDER BY Montant DESC", true, "D Montant;"},
      {"SELECT o.Id, o.Montant FROM orders o ORDER BY o.Montant, o.Id DESC", true,
       "A Montant;D Id;"},
      {"SELECT Id, Montant AS Total FROM orders ORDER BY Total DESC", true, "D Total;"},
      {"SELECT Id, Montant FROM orders", false, ""},
  };
  for (const auto& c : cases) {
    Query(c.sql);
    std::vector<TDataEngine::TSortEntry> entries;
    EXPECT_EQ(FindPrimarySort(Engine(), entries), c.known) << c.sql;
    std::string criteria;
    for (const auto& e : entries) criteria += e.Direction + " " + e.Field->ColumnName + ";";
    EXPECT_EQ(criteria, c.criteria) << c.sql;
  }
}

TEST_F(PrimarySort, AnUnknownOrderIsAsked) {
  CurrentRun().qyMuteMode = false;
  Query("SELECT Id, Montant FROM orders");
  TDlgPrimarySortForm form(Engine());
  form.Prepare();
  ASSERT_TRUE(form.Editable());
  form.cbSortCriterion[1]->setCurrentIndex(2);
  form.rbDescending[1]->click();
  EXPECT_TRUE(form.btOk->isEnabled());
  ui_->buttons = {IDNO};
  form.btOk->click();
  EXPECT_EQ(form.result(), 0);
  EXPECT_TRUE(Engine().PrimarySortGFields.empty());
  ui_->buttons = {IDYES};
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  ASSERT_EQ(Engine().PrimarySortGFields.size(), 1u);
  EXPECT_EQ(Engine().PrimarySortGFields[0]->ColumnName, "Montant");
  EXPECT_TRUE(Engine().PrimarySortGFields[0]->PrimarySortDescending);

  TDlgPrimarySortForm again(Engine());
  again.Prepare();
  EXPECT_EQ(again.cbSortCriterion[0]->currentIndex(), 2);  // the sort given above
  again.cbSortCriterion[0]->setCurrentIndex(1);
  again.btCancel->click();
  EXPECT_EQ(Engine().PrimarySortGFields[0]->ColumnName, "Montant");
}

}  // namespace
}  // namespace qy
