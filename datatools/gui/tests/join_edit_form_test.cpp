// The join editor offscreen over the demo's orders and customers: the
// second table chosen and paired automatically, a date dragged onto a
// string refused and a column dragged onto its like paired, a half row of
// the grid refused (13970), the kinds a capability list forbids, Cancel
// putting the pairs and the kind back.
#include "datatools/gui/join_edit_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "datatools/tests/wizard_fixture.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {
namespace {

class JoinEditForm : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    CurrentRun().qyMuteMode = false;
    demo_ = repository_->FindDatabase("Demo");
    ASSERT_NE(demo_, nullptr);
    join_ = new TMetaJoin("", demo_->Joins);
    join_->SetTable1(&demo_->TableByName("orders"));
    form_ = std::make_unique<TDlgJoinEditForm>();
    form_->Join = join_;
  }
  void TearDown() override {
    form_.reset();
    WizardFixture::TearDown();
  }
  void Show() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  int Row(QListWidget* list, const char* column) const {
    for (int row = 0; row < list->count(); ++row)
      if (form_->ListField(list, row)->Name == column) return row;
    return -1;
  }
  // A column pressed in one list and released over a column of the other.
  void Drag(QListWidget* from, const char* column, QListWidget* onto, const char* target) {
    const QPoint start = from->visualItemRect(from->item(Row(from, column))).center();
    const QPoint end = onto->visualItemRect(onto->item(Row(onto, target))).center();
    const QPoint there = from->viewport()->mapFromGlobal(onto->viewport()->mapToGlobal(end));
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, there);
  }
  TMetaField* F(const char* table, const char* column) const {
    return &demo_->TableByName(table).FieldByName(column);
  }

  TMetaDatabase* demo_ = nullptr;
  TMetaJoin* join_ = nullptr;
  std::unique_ptr<TDlgJoinEditForm> form_;
};

TEST_F(JoinEditForm, PairsByHandAndInTheGrid) {
  Show();
  EXPECT_FALSE(form_->btOk->isEnabled());
  const int customers = form_->cbTable2->findText("customers");
  ASSERT_GE(customers, 0);
  form_->ChooseTable2(customers);
  ASSERT_EQ(join_->Table2, &demo_->TableByName("customers"));
  form_->btClear->click();
  EXPECT_FALSE(form_->btOk->isEnabled());
  Drag(form_->lbFields1, "Jour", form_->lbFields2, "Nom");
  EXPECT_EQ(join_->ItemCount(), 0);
  Drag(form_->lbFields2, "Id", form_->lbFields1, "Client");
  ASSERT_EQ(join_->ItemCount(), 1);
  EXPECT_EQ(join_->GetItems(0).Field1, F("orders", "Client"));
  EXPECT_TRUE(form_->btOk->isEnabled());

  // PostgreSQL's list: no left nor full outer join.
  form_->AllowedKinds = AllowedJoinKinds({"SupportsFullOuterJoin=0", "SupportsLeftOuterJoin=0"});
  form_->ToggleAdvanced();
  EXPECT_FALSE(form_->chIncludeAllLeft->isEnabled());
  EXPECT_TRUE(form_->chIncludeAllRight->isEnabled());
  ASSERT_EQ(form_->grItems->rowCount(), 2);  // the pair and the empty last row
  form_->GridCellClick(1, 0);
  form_->FieldChosen(jsLeft, form_->cbField1->findText("Produit"));
  form_->GridCellClick(0, 2);  // leaving a half row
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::JoinPairUndefined)), std::string::npos);
  // A string facing an integer: refused, the pair keeps its column.
  form_->FieldChosen(jsRight, form_->cbField2->findText("Nom"));
  EXPECT_EQ(join_->GetItems(1).Field2, nullptr);
  form_->FieldChosen(jsRight, form_->cbField2->findText("Id"));
  form_->btOk->click();
  EXPECT_EQ(form_->result(), QDialog::Accepted);
  EXPECT_EQ(join_->ItemCount(), 2);
}

// The second table chosen, the editor proposes the foreign key that names,
// keys and values show, from either side, never two tables' own keys; the
// automatic button proposes the same.
TEST_F(JoinEditForm, ProposesTheForeignKeyToTheOtherTablesKey) {
  struct Case {
    const char *table1, *table2, *pair;
  };
  for (const Case& c :
       {Case{"orders", "customers", "Client=Id"}, Case{"customers", "orders", "Id=Client"},
        Case{"orders", "products", "Produit=Id"}, Case{"invoices", "customers", "Client=Id"},
        Case{"invoice_lines", "invoices", "Facture=Id"}}) {
    SCOPED_TRACE(std::string(c.table1) + " " + c.table2);
    form_.reset();
    join_->SetTable2(nullptr);
    join_->ClearItems();
    join_->SetTable1(&demo_->TableByName(c.table1));
    form_ = std::make_unique<TDlgJoinEditForm>();
    form_->Join = join_;
    Show();
    const int second = form_->cbTable2->findText(c.table2);
    ASSERT_GE(second, 0);
    form_->ChooseTable2(second);
    const auto pair = [&] {
      if (join_->ItemCount() != 1) return std::to_string(join_->ItemCount()) + " pairs";
      return join_->GetItems(0).Field1->Name + "=" + join_->GetItems(0).Field2->Name;
    };
    EXPECT_EQ(pair(), c.pair);
    form_->btClear->click();
    ASSERT_TRUE(form_->btAutoJoin->isEnabled());
    form_->btAutoJoin->click();
    EXPECT_EQ(pair(), c.pair);
  }
}

TEST_F(JoinEditForm, CancelPutsTheJoinBack) {
  join_->SetTable2(&demo_->TableByName("customers"));
  join_->AddItem(F("orders", "Client"), joEqual, F("customers", "Id"));
  join_->SetKind(jkRightOuter);
  Show();
  form_->btClear->click();
  form_->ToggleAdvanced();
  form_->chIncludeAllLeft->click();
  EXPECT_EQ(join_->Kind, jkFullOuter);
  form_->btCancel->click();
  ASSERT_EQ(join_->ItemCount(), 1);
  EXPECT_EQ(join_->GetItems(0).Field2, F("customers", "Id"));
  EXPECT_EQ(join_->Kind, jkRightOuter);
}

class JoinEditScreenshot : public JoinEditForm {};

TEST_F(JoinEditScreenshot, PairedWithTheGridOpen) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (wizard_screenshots test)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  join_->SetTable2(&demo_->TableByName("customers"));
  join_->AddItem(F("orders", "Client"), joEqual, F("customers", "Id"));
  join_->SetKind(jkLeftOuter);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->move(0, 0);
  Show();
  form_->ToggleAdvanced();
  QTest::qWait(200);
  ASSERT_TRUE(form_->screen()
                  ->grabWindow(0)
                  .toImage()
                  .copy(form_->geometry())
                  .save(QString::fromStdString((out / "join_editor.png").string())));
}

}  // namespace
}  // namespace qy
