// The database chooser driven through its widgets with QTest (offscreen,
// shown without a modal loop), its rules without a window, and its picture
// under Xvfb.
#include "report/gui/database_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// Checks the rules alone: `pick` is an index into the sorted names, not into the order in which
// they were given.
TEST(DatabaseChooserRules, SortedNamesAndTheNameHandedBack) {
  TSelectDatabaseRules rules;
  rules.SetNames({"ventes", "Achats", "Stock"});
  EXPECT_EQ(rules.Names(), (std::vector<std::string>{"Achats", "Stock", "ventes"}));
  // The pick, the button closing the form, OK's state, the name handed back.
  const struct {
    int pick;
    bool ok, enabled;
    const char* result;
  } cases[] = {{-1, true, false, ""},
               {1, true, true, "Stock"},
               {1, false, true, ""},
               {3, true, false, ""},
               {2, true, true, "ventes"}};
  // Each Select replaces the last pick. Both -1 and 3 lie outside the three names and disable OK,
  // while a valid pick left by Cancel keeps OK enabled but hands back "".
  for (const auto& c : cases) {
    rules.Select(c.pick);
    EXPECT_EQ(rules.OkEnabled(), c.enabled) << c.pick;
    EXPECT_EQ(rules.Result(c.ok), c.result) << c.pick << " " << c.ok;
  }
}

// Runs the form against a connector that is a lambda, so no database is needed.
class DatabaseChooser : public ::testing::Test {
 protected:
  void SetUp() override { BindLanguageLibrary(LUMI_SUITE_DIR, "fr"); }
  void TearDown() override { ResetProcessState(); }
  // The form over a connector listing `names`, shown and exposed.
  std::unique_ptr<TDlgSelectDatabaseForm> Show(std::vector<std::string> names) {
    // Name, connector and callback are set before show(), because the form has its list by the
    // time it is on screen. The lambda owns a copy of `names` but points to the fixture for
    // asked_, so the form must not outlive the test.
    auto form = std::make_unique<TDlgSelectDatabaseForm>();
    form->DatabaseName = "Compta2019";
    form->ConnectorName = "Odbc";
    form->ListDatabases = [this, names](const std::string& connector) {
      asked_ = connector;
      return names;
    };
    form->show();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
    // function that returns the form.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  void ClickItem(QListWidget* list, int row, bool twice = false) {
    // Item rectangles are relative to the viewport, so the clicks go there and not to the list
    // widget itself.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // A double click is a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  std::string asked_;
};

TEST_F(DatabaseChooser, OkWaitsForAPickAndGivesItBack) {
  auto form = Show({"Compta2024", "compta2023", "Archives"});
  EXPECT_EQ(asked_, "Odbc");
  EXPECT_EQ(form->windowTitle().toStdString(), LangStr(Msg::SelectDatabaseCaption));
  EXPECT_EQ(form->Label3->text().toStdString(), LangStr(Msg::NewDatabaseLabel));
  EXPECT_EQ(form->eOldDatabaseName->text(), "Compta2019");
  EXPECT_TRUE(form->eOldDatabaseName->isReadOnly());
  ASSERT_EQ(form->lbDatabases->count(), 3);
  // The order ignores case: Archives, compta2023, Compta2024. A plain byte comparison would put
  // the capital "C" first and swap the last two, so row 2 below would be another database.
  EXPECT_EQ(form->lbDatabases->item(1)->text(), "compta2023");
  EXPECT_FALSE(form->btOK->isEnabled());
  ClickItem(form->lbDatabases, 2);
  EXPECT_TRUE(form->btOK->isEnabled());
  QTest::mouseClick(form->btOK, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // DatabaseName works both ways: it brought in the old name "Compta2019" and now holds the pick.
  EXPECT_EQ(form->DatabaseName, "Compta2024");
}

TEST_F(DatabaseChooser, ADoubleClickReturnsTheNameAndCancelReturnsNone) {
  auto form = Show({"Compta2024", "Archives"});
  // Row 0 is "Archives" after sorting, and the double click closes the form without OK.
  ClickItem(form->lbDatabases, 0, true);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(form->DatabaseName, "Archives");

  auto cancelled = Show({"Compta2024", "Archives"});
  ClickItem(cancelled->lbDatabases, 1);
  QTest::mouseClick(cancelled->btCancel, Qt::LeftButton);
  EXPECT_EQ(cancelled->result(), QDialog::Rejected);
  // Cancel clears the name even though a row was picked; the caller gets neither the pick nor the
  // old "Compta2019".
  EXPECT_EQ(cancelled->DatabaseName, "");
}

TEST_F(DatabaseChooser, NoDatabaseLeavesOnlyCancel) {
  auto form = Show({});
  EXPECT_EQ(form->lbDatabases->count(), 0);
  EXPECT_FALSE(form->btOK->isEnabled());
  QTest::keyClick(form.get(), Qt::Key_Return);  // the disabled default button does nothing
  // The form must still be open here, otherwise the click on Cancel below would prove nothing.
  EXPECT_TRUE(form->isVisible());
  QTest::mouseClick(form->btCancel, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->DatabaseName, "");
}

TEST(DatabaseChooserScreen, TheFormAsDrawn) {
  // This test has no fixture, so it binds the language and resets the process state itself.
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  TDlgSelectDatabaseForm form;
  form.DatabaseName = "Compta2019";
  form.ListDatabases = [](const std::string&) {
    return std::vector<std::string>{"Compta2024", "Compta2023", "Archives"};
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // A row is selected by code, so that the picture shows the list with a pick.
  form.lbDatabases->setCurrentRow(1);
  std::filesystem::create_directories(PRINT_DIALOG_SCREENSHOT_DIR);
  const std::string file = std::string(PRINT_DIALOG_SCREENSHOT_DIR) + "/database_chooser_" +
                           QApplication::platformName().toStdString() + ".png";
  EXPECT_TRUE(form.grab().save(QString::fromStdString(file)));
  ResetProcessState();
}

}  // namespace
}  // namespace qy
