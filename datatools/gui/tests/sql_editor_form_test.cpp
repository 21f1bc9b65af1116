// The visual SQL editor on real widgets, offscreen, over the demo database:
// tables added from the list bring the dictionary's join, typed text is
// parsed after the pause and a paste at once, undo depth, the questions on
// closing, a join dropped then cancelled, and the screenshots under Xvfb.
#include "datatools/gui/sql_editor_form.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <cstdio>
#include <filesystem>

#include "datatools/tests/sql_editor_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {
namespace {

class SqlEditorForm : public testing::SqlEditorFixture {
 protected:
  void SetUp() override {
    SqlEditorFixture::SetUp();
    CurrentRun().qyMuteMode = false;  // questions go through the UI service
  }
  std::unique_ptr<TDlgSqlEditorForm> Open(const std::string& sql = {}) {
    if (!sql.empty()) view_->SetSql({sql});
    auto form = std::make_unique<TDlgSqlEditorForm>(*view_);
    form->ShowRows = [this](const TSqlRunResult& rows, bool) {
      shownRows_ = rows.rows.size();
      return true;
    };
    return form;
  }
  void AddFromList(TDlgSqlEditorForm& form, const char* table) {
    const auto items = form.lbFromMetaTables->findItems(table, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form.lbFromMetaTables->setCurrentItem(items[0]);
    form.btAddTable->click();
  }
  static std::string Typed(TDlgSqlEditorForm& form) {
    return form.meSql->toPlainText().toStdString();
  }

  std::size_t shownRows_ = 0;
};

TEST_F(SqlEditorForm, TablesFromTheListAndTheirAggregates) {
  auto form = Open();
  EXPECT_EQ(form->nbQuery->currentIndex(), spFrom);  // no table yet
  EXPECT_FALSE(form->btUndo->isEnabled());
  AddFromList(*form, "orders");
  AddFromList(*form, "customers");
  TSqlBuilder& builder = form->Session().Builder();
  ASSERT_EQ(builder.Tables.size(), 2u);
  EXPECT_EQ(builder.Joins.size(), 1u);  // the dictionary's join
  const std::string text = Typed(*form);
  builder.MakeSql();
  EXPECT_EQ(form->Session().Text(),
            QString::fromStdString(text).replace("\n", "\r\n").toStdString());

  // SUM on Montant, highlighted in the orders' SELECT panel.
  auto* orders = static_cast<TQbTable*>(builder.Tables[0].get());
  form->SelectColumn(orders->FindField("Montant"));
  form->btSelectSum->click();
  EXPECT_NE(Typed(*form).find("GROUP BY"), std::string::npos) << Typed(*form);
  EXPECT_EQ(builder.GroupFields.size(), 5u);  // the other columns of orders
  EXPECT_TRUE(form->btUndo->isEnabled());

  form->btRunQuery->click();
  EXPECT_GT(shownRows_, 10u);
}

TEST_F(SqlEditorForm, TypedTextWaitsForThePauseAPasteDoesNot) {
  auto form = Open("SELECT Id FROM orders");
  TSqlBuilder& builder = form->Session().Builder();
  ASSERT_EQ(builder.SelectFields.size(), 1u)
      << form->Session().ModelShown << form->Session().ErrorText;
  QTextCursor caret = form->meSql->textCursor();
  caret.setPosition(9);  // after "SELECT Id"
  form->meSql->setTextCursor(caret);
  // ", Client" typed one key at a time: nothing parsed until the pause.
  QTest::keyClicks(form->meSql, ", Client");
  EXPECT_TRUE(form->tmRefresh.isActive());
  EXPECT_EQ(builder.SelectFields.size(), 1u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return builder.SelectFields.size() == 2u; }, 5000));
  EXPECT_FALSE(form->tmRefresh.isActive());

  // Five characters pasted at once are applied at once.
  caret = form->meSql->textCursor();
  caret.setPosition(17);  // after "SELECT Id, Client"
  form->meSql->setTextCursor(caret);
  form->meSql->insertPlainText(", Jour");
  EXPECT_FALSE(form->tmRefresh.isActive());
  EXPECT_EQ(builder.SelectFields.size(), 3u);
}

TEST_F(SqlEditorForm, TwentyUndosReachTheOldestOfTwentyFiveChanges) {
  auto form = Open("SELECT Id FROM orders");
  for (int i = 0; i < 25; ++i) {
    form->meSql->setPlainText(QString("SELECT Id FROM orders WHERE Quantite > %1").arg(10000 + i));
    form->ApplyPendingText();  // as after the pause
  }
  int undos = 0;
  while (form->btUndo->isEnabled() && undos < 30) {
    form->btUndo->click();
    ++undos;
  }
  EXPECT_EQ(undos, 20);
  EXPECT_NE(Typed(*form).find("10004"), std::string::npos) << Typed(*form);
  EXPECT_TRUE(form->btRedo->isEnabled());
}

TEST_F(SqlEditorForm, ClosingAsksAndAnUnchangedOkGivesNothing) {
  {
    auto form = Open("SELECT Id FROM orders");
    form->show();
    form->btOk->click();  // unchanged: closes as Cancel
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(form->TakeView(), nullptr);
    EXPECT_TRUE(ui_->asked.empty());
  }
  {
    auto form = Open("SELECT Id FROM orders");
    form->show();
    form->meSql->setPlainText("SELECT Id, Client FROM orders");
    ui_->buttons = {IDYES, IDYES};  // save the query? run it now?
    form->close();
    ASSERT_EQ(ui_->asked.size(), 2u);
    EXPECT_EQ(ui_->asked[0].text.rfind(MessageText(Msg::SaveSqlQuery), 0), 0u);
    EXPECT_EQ(ui_->asked[1].text.rfind(MessageText(Msg::SqlRunToValidate).substr(0, 20), 0), 0u);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_GT(shownRows_, 10u);
    TMetaView* edited = form->TakeView();
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->Sql, (TStringList{"SELECT Id, Client FROM orders"}));
    EXPECT_EQ(view_->Sql, (TStringList{"SELECT Id FROM orders"}));
    edited->Delete();
  }
}

TEST_F(SqlEditorForm, AJoinDroppedThenCancelledBringsTheEarlierJoinBack) {
  auto form = Open("SELECT o.Id, c.Nom FROM orders o JOIN customers c ON o.Client = c.Id");
  form->show();
  form->tcQuery->setCurrentIndex(spFrom);
  TSqlBuilder& builder = form->Session().Builder();
  ASSERT_EQ(builder.Joins.size(), 1u);
  int edits = 0;
  form->JoinEditor = [&](TQbJoin& join) {
    ++edits;
    EXPECT_EQ(join.ItemCount(), 0);  // the new join, without pairs yet
    return int(TDlgSqlEditorForm::jeCancel);
  };
  const std::string before = Typed(*form);
  // The orders' "+" released over the customers' FROM header.
  QPushButton* plus = nullptr;
  QLabel* customers = nullptr;
  for (QLabel* header : form->findChildren<QLabel*>())
    if (header->width() == 150 && header->height() == 25) {
      QPushButton* button = nullptr;
      for (QPushButton* b : header->parentWidget()->findChildren<QPushButton*>())
        if (b->text() == "+") button = b;
      if (header->text().endsWith("orders")) plus = button;
      if (header->text().endsWith("customers")) customers = header;
    }
  ASSERT_NE(plus, nullptr);
  ASSERT_NE(customers, nullptr);
  // Released on its own table: nothing.
  QTest::mouseRelease(plus, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(300);
  EXPECT_EQ(edits, 0);
  const QPoint target = plus->mapFromGlobal(customers->mapToGlobal(QPoint(20, 10)));
  QTest::mousePress(plus, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(plus, Qt::LeftButton, {}, target);
  EXPECT_EQ(edits, 0);                                            // the editor opens 100 ms later
  EXPECT_EQ(form->Session().Builder().Joins[0]->ItemCount(), 0);  // the earlier join replaced
  EXPECT_TRUE(QTest::qWaitFor([&] { return edits == 1; }, 2000));
  EXPECT_EQ(Typed(*form), before);
  ASSERT_EQ(form->Session().Builder().Joins.size(), 1u);
  EXPECT_EQ(form->Session().Builder().Joins[0]->ItemCount(), 1);
}

TEST_F(SqlEditorForm, TheTextIsColouredBySegment) {
  auto form = Open("SELECT Id FROM orders WHERE (Quantite > 5) AND Montant = \"x\"");
  struct Case {
    const char* word;
    QColor colour;
    bool bold;
  };
  const Case cases[] = {{"SELECT", Qt::black, true},        {"Id", Qt::black, false},
                        {"(", QColor(0, 0, 128), true},     {">", Qt::black, true},
                        {"5", QColor(0, 0, 255), false},    {"AND", Qt::black, true},
                        {"\"x\"", QColor(0, 0, 255), false}};
  for (const Case& c : cases) {
    QTextCursor cursor(form->meSql->document());
    cursor.setPosition(form->meSql->toPlainText().indexOf(c.word) + 1);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_EQ(format.foreground().color(), c.colour) << c.word;
    EXPECT_EQ(format.fontWeight() == QFont::Bold, c.bold) << c.word;
  }
  // An unterminated string: the text stays as typed and the scan's failure
  // is in the status line.
  form->meSql->setPlainText("SELECT Id FROM orders WHERE Nom = \"abc");
  form->ApplyPendingText();
  EXPECT_EQ(form->meSql->toPlainText(), "SELECT Id FROM orders WHERE Nom = \"abc");
  EXPECT_FALSE(form->laStatus2->text().isEmpty());
}

TEST_F(SqlEditorForm, AQueryThePageCannotShowOnTheTextFileConnector) {
  auto form = Open("SELECT Id, ROW_NUMBER() OVER (ORDER BY Id) FROM orders");
  EXPECT_EQ(form->Session().Mode().mode, smError);
  EXPECT_FALSE(form->btOk->isEnabled());
  EXPECT_FALSE(form->laStatus2->text().isEmpty());
}

// Parsing and colouring a 400-line statement: the time of one apply is
// printed, not checked.
TEST_F(SqlEditorForm, BenchmarkApplyingA400LineStatement) {
  QString sql = "SELECT o.Id, o.Client, o.Montant\nFROM orders o\nWHERE o.Id > 0";
  for (int i = 1; i < 398; ++i)
    sql += QString("\n  OR (o.Quantite = %1 AND o.Montant > %2)").arg(i).arg(i * 3);
  auto form = Open();
  form->meSql->setPlainText(sql);
  form->ApplyPendingText();
  ASSERT_TRUE(form->Session().ModelShown) << form->Session().ErrorText;
  constexpr int kRuns = 5;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kRuns; ++i) form->ApplyPendingText();
  const double ms = double(timer.nsecsElapsed()) / 1e6 / kRuns;
  std::printf("apply of a %d-line statement (parse and colour): %.1f ms\n",
              int(sql.count('\n')) + 1, ms);
  RecordProperty("apply_ms", int(ms));
  EXPECT_GT(form->ColourPasses, kRuns);
}

// Screenshots under Xvfb, looked at by hand: the FROM page with three joined
// tables and the page of a text the pages cannot show.
class SqlEditorScreenshot : public SqlEditorForm {};

TEST_F(SqlEditorScreenshot, PagesWithThreeJoinedTables) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN"))
    GTEST_SKIP() << "runs under Xvfb (sql_editor_screenshots)";
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  const QString dir = QString::fromStdString(out.string());
  auto* join = new TMetaJoin("OrderProduct", demo_->Joins);
  join->SetTable1(&demo_->TableByName("orders"));
  join->SetTable2(&demo_->TableByName("products"));
  join->AddItem(&demo_->TableByName("orders").FieldByName("Produit"), joEqual,
                &demo_->TableByName("products").FieldByName("Id"));
  auto form = Open();
  form->resize(1000, 700);
  form->show();
  AddFromList(*form, "orders");
  AddFromList(*form, "customers");
  AddFromList(*form, "products");
  const std::pair<int, const char*> shots[] = {
      {0, "sql_editor_select.png"}, {1, "sql_editor_from.png"}, {2, "sql_editor_where.png"}};
  for (const auto& [tab, name] : shots) {
    form->tcQuery->setCurrentIndex(tab);
    QTest::qWait(200);
    EXPECT_TRUE(form->grab().save(dir + "/" + name));
  }
  // Manual mode: the page of lists to insert names into the text.
  form->btManualMode->click();
  form->meSql->setPlainText("SELECT Id, ROW_NUMBER() OVER (ORDER BY Id) FROM orders");
  form->lbNonVisualTables->setCurrentRow(3);
  emit form->lbNonVisualTables->itemClicked(form->lbNonVisualTables->item(3));
  QTest::qWait(200);
  EXPECT_EQ(form->nbQuery->currentIndex(), spNonVisual);
  EXPECT_TRUE(form->grab().save(dir + "/sql_editor_nonvisual.png"));
  form->btManualMode->click();  // leaving it parses the text
  QTest::qWait(200);
  EXPECT_TRUE(form->grab().save(dir + "/sql_editor_error.png"));
}

}  // namespace
}  // namespace qy
