// The visual SQL editor on real widgets, offscreen, over the demo database:
// tables added from the list bring the dictionary's join, typed text is
// parsed after the pause and a paste at once (in manual mode run and handed
// back unparsed), undo depth, the questions on
// closing, a join dropped then cancelled, and the screenshots under Xvfb.
#include "datatools/gui/sql_editor_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "datatools/gui/restriction_form.h"
#include "datatools/tests/sql_editor_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"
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

// Manual mode parses nothing, but the text typed there is what runs and
// what OK hands back: not the visual query the editor opened with.
TEST_F(SqlEditorForm, TextTypedInManualModeRunsAndIsHandedBack) {
  auto form = Open("SELECT Id FROM orders");
  form->show();
  std::vector<std::string> columns;
  std::size_t rows = 0;
  form->ShowRows = [&](const TSqlRunResult& result, bool) {
    columns = result.columns;
    rows = result.rows.size();
    return true;
  };
  form->btManualMode->click();
  form->meSql->clear();
  QTest::keyClicks(form->meSql, "SELECT Nom, Ville FROM customers WHERE Id < 4");
  EXPECT_EQ(form->Session().Builder().Tables[0]->Name, "orders");  // not parsed
  form->btRunQuery->click();
  EXPECT_EQ(columns, (std::vector<std::string>{"Nom", "Ville"}));
  EXPECT_EQ(rows, 3u);
  // More typed after the run: OK asks to run again, and runs what was typed.
  QTest::keyClicks(form->meSql, " AND Id > 1");
  ui_->buttons = {IDYES};
  form->btOk->click();
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.rfind(MessageText(Msg::SqlRunToValidate).substr(0, 20), 0), 0u);
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  TMetaView* edited = form->TakeView();
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->Sql, (TStringList{"SELECT Nom, Ville FROM customers WHERE Id < 4 AND Id > 1"}));
  edited->Delete();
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
  // Dragged over the other table: its header turns red under the join cursor.
  QPushButton* joinButton = customers->parentWidget()->findChildren<QPushButton*>().front();
  QTest::mouseMove(plus, plus->mapFromGlobal(joinButton->mapToGlobal(QPoint(8, 8))));
  EXPECT_EQ(customers->palette().color(QPalette::Window), QColor(Qt::red));  // a join button
  QTest::mouseMove(plus, target);
  EXPECT_EQ(customers->palette().color(QPalette::Window), QColor(Qt::red));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->pixmap().size(), QSize(32, 32));
  QTest::mouseRelease(plus, Qt::LeftButton, {}, target);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_NE(customers->palette().color(QPalette::Window), QColor(Qt::red));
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
  ui_->asked.clear();
  form->ApplyPendingText();
  EXPECT_EQ(form->meSql->toPlainText(), "SELECT Id FROM orders WHERE Nom = \"abc");
  EXPECT_FALSE(form->laStatus2->text().isEmpty());
  ASSERT_EQ(ui_->asked.size(), 1u);  // 2590 reported
  EXPECT_NE(ui_->asked[0].text.find(MessageText(Msg::SqlUnterminatedString).substr(0, 20)),
            std::string::npos)
      << ui_->asked[0].text;
}

TEST_F(SqlEditorForm, AQueryThePageCannotShowOnTheTextFileConnector) {
  auto form = Open("SELECT Id, ROW_NUMBER() OVER (ORDER BY Id) FROM orders");
  EXPECT_EQ(form->Session().Mode().mode, smError);
  EXPECT_FALSE(form->btOk->isEnabled());
  EXPECT_FALSE(form->laStatus2->text().isEmpty());
}

// Written text without blanks, upper case, to compare clauses.
std::string Squeezed(const QString& text) {
  return text.simplified().remove(' ').toUpper().toStdString();
}

TEST_F(SqlEditorForm, AggregateButtonsFollowTheColumnType) {
  struct Case {
    const char* sql;
    const char* column;
    QToolButton* TDlgSqlEditorForm::*button;
    const char* written;  // in the text after the click; none: the button is disabled
  };
  const Case cases[] = {
      {"SELECT Id, Jour FROM orders", "Jour", &TDlgSqlEditorForm::btSelectCount, "COUNT(JOUR)"},
      {"SELECT Id, Jour FROM orders", "Jour", &TDlgSqlEditorForm::btSelectSum, nullptr},
      {"SELECT Id, Jour FROM orders", "Jour", &TDlgSqlEditorForm::btSelectAvg, nullptr},
      {"SELECT Id, Jour, Montant FROM orders", "Montant", &TDlgSqlEditorForm::btSelectAvg,
       "AVG(MONTANT)"},
      {"SELECT Id, Montant FROM orders", "Montant", &TDlgSqlEditorForm::btSelectMax,
       "MAX(MONTANT)"},
      {"SELECT Id, Nom FROM customers", "Nom", &TDlgSqlEditorForm::btSelectMin, nullptr},
      {"SELECT Id, Nom FROM customers", "Nom", &TDlgSqlEditorForm::btSelectCount, "COUNT(NOM)"},
  };
  for (const Case& c : cases) {
    auto form = Open(c.sql);
    auto* table = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
    form->SelectColumn(table->FindField(c.column));
    QToolButton* button = (*form).*c.button;
    EXPECT_EQ(button->isEnabled(), c.written != nullptr) << c.sql << " " << c.column;
    if (!c.written) continue;
    button->click();
    const std::string text = Squeezed(form->meSql->toPlainText());
    EXPECT_NE(text.find(c.written), std::string::npos) << text;
    EXPECT_NE(text.find("GROUPBY"), std::string::npos) << text;
  }
  // MIN on two highlighted columns takes the date too, SUM skips it.
  auto form = Open("SELECT Id, Jour, Montant FROM orders");
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("Montant"));
  QListWidget* list = nullptr;  // the orders' SELECT panel
  for (QListWidget* panel : form->findChildren<QListWidget*>())
    if (panel->count() == 6 && panel->selectionMode() == QAbstractItemView::ExtendedSelection)
      list = panel;
  ASSERT_NE(list, nullptr);
  list->item(4)->setSelected(true);  // Montant
  list->item(5)->setSelected(true);  // Jour
  form->btSelectMin->click();
  const std::string text = Squeezed(form->meSql->toPlainText());
  EXPECT_NE(text.find("MIN(JOUR)"), std::string::npos) << text;
  EXPECT_NE(text.find("MIN(MONTANT)"), std::string::npos) << text;
}

TEST_F(SqlEditorForm, ToolButtonsShowOnTheirPages) {
  auto form = Open("SELECT Id, Montant FROM orders");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  struct Case {
    int tab;
    QToolButton* TDlgSqlEditorForm::*button;
    bool visible;
  };
  const Case cases[] = {{0, &TDlgSqlEditorForm::btSelectMax, true},
                        {5, &TDlgSqlEditorForm::btSelectMax, false},
                        {5, &TDlgSqlEditorForm::btOrderAsc, true},
                        {0, &TDlgSqlEditorForm::btOrderAsc, false},
                        {1, &TDlgSqlEditorForm::btAddTable, true},
                        {2, &TDlgSqlEditorForm::btAddFilter, true},
                        {2, &TDlgSqlEditorForm::btAddTable, false},
                        {3, &TDlgSqlEditorForm::btRunQuery, true},
                        {0, &TDlgSqlEditorForm::btDisplaySorted, true},
                        {1, &TDlgSqlEditorForm::btDisplaySorted, false},
                        {2, &TDlgSqlEditorForm::btDisplaySorted, true},
                        {5, &TDlgSqlEditorForm::btDisplayNames, true},
                        {3, &TDlgSqlEditorForm::btDisplayDescriptions, true}};
  // Shown by its tool bar action (a narrow window moves buttons under "»").
  auto shown = [&](QToolButton* button) {
    for (QToolBar* toolBar : form->findChildren<QToolBar*>())
      for (QAction* action : toolBar->actions())
        if (toolBar->widgetForAction(action) == button) return action->isVisible();
    ADD_FAILURE() << button->objectName().toStdString();
    return false;
  };
  for (const Case& c : cases) {
    form->tcQuery->setCurrentIndex(c.tab);
    EXPECT_EQ(shown((*form).*c.button), c.visible) << c.tab;
  }
}

TEST_F(SqlEditorForm, MoveButtonsAndTheAliasEdit) {
  auto form = Open("SELECT Id, Client, Montant FROM orders");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->tcQuery->setCurrentIndex(spSelect);
  QListWidget* list = form->lbSelectedColumns;
  ASSERT_EQ(list->count(), 3);
  auto click = [&](int row, int x) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + x, r.center().y()));
  };
  click(2, 20);
  EXPECT_TRUE(form->btSelectMoveUp->isEnabled());
  EXPECT_FALSE(form->btSelectMoveDown->isEnabled());
  form->btSelectMoveUp->click();
  EXPECT_EQ(Squeezed(form->meSql->toPlainText()).rfind("SELECTID,MONTANT,CLIENTFROMORDERS", 0), 0u);
  EXPECT_EQ(list->currentRow(), 1);
  click(0, 20);
  EXPECT_FALSE(form->btSelectMoveUp->isEnabled());

  // A release past 150 pixels edits the alias; accents go, a taken alias is refused.
  click(0, 200);
  ASSERT_TRUE(form->eFieldExeName->isVisible())
      << list->viewport()->width() << " " << form->eFieldExeName->geometry().x() << " "
      << list->visualItemRect(list->item(0)).width();
  form->eFieldExeName->setText("Client");
  QTest::keyClick(form->eFieldExeName, Qt::Key_Return);
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(MessageText(Msg::DuplicateColumnAlias)), std::string::npos);
  EXPECT_TRUE(form->eFieldExeName->isVisible());
  form->eFieldExeName->setText("Numéro");
  QTest::keyClick(form->eFieldExeName, Qt::Key_Return);
  EXPECT_FALSE(form->eFieldExeName->isVisible());
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("IDASNUMERO"), std::string::npos)
      << form->meSql->toPlainText().toStdString();
}

TEST_F(SqlEditorForm, FiltersTabsAndOrderDirections) {
  auto form = Open("SELECT Id, Montant FROM orders WHERE Id > 5");
  form->tcQuery->setCurrentIndex(2);  // WHERE
  EXPECT_FALSE(form->btDeleteFilter->isEnabled());
  form->btAddFilter->click();
  ASSERT_EQ(form->tcQuery->count(), 7);
  EXPECT_EQ(form->tcQuery->currentIndex(), 3);  // the new, last WHERE tab
  EXPECT_EQ(form->tcQuery->tabText(3).toStdString(), "WHERE 2");
  EXPECT_TRUE(form->btDeleteFilter->isEnabled());
  form->btDeleteFilter->click();
  EXPECT_EQ(form->tcQuery->count(), 6);
  EXPECT_EQ(form->tcQuery->currentIndex(), 2);  // kept, but not past the last WHERE tab
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("WHERE(ID>5)"), std::string::npos)
      << form->meSql->toPlainText().toStdString();

  form->tcQuery->setCurrentIndex(5);  // ORDER
  ASSERT_EQ(form->lbOrderSelectedFields->count(), 2);
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("Montant"));
  EXPECT_FALSE(form->btUnOrder->isEnabled());
  form->btOrderDesc->click();
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("ORDERBYMONTANTDESC"), std::string::npos);
  // Double-clicks: a column goes to ascending; a criterion from ascending
  // to descending, from descending to none.
  QListWidget* columns = form->lbOrderSelectedFields;
  emit columns->itemDoubleClicked(columns->item(0));  // Id
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("ORDERBYMONTANTDESC,ID"), std::string::npos)
      << form->meSql->toPlainText().toStdString();
  form->lbOrderCriteria->setCurrentRow(1);
  form->UpdatePopupMenu();
  EXPECT_TRUE(form->btOrderMoveUp->isEnabled());
  form->btOrderMoveUp->click();
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("ORDERBYID,MONTANTDESC"), std::string::npos);
  emit form->lbOrderCriteria->itemDoubleClicked(form->lbOrderCriteria->item(0));  // Id: DESC
  emit form->lbOrderCriteria->itemDoubleClicked(form->lbOrderCriteria->item(1));  // Montant: none
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("ORDERBYIDDESC"), std::string::npos);
  EXPECT_EQ(Squeezed(form->meSql->toPlainText()).find("MONTANTDESC"), std::string::npos);
}

// A click in a WHERE panel opens the restriction panel on that column's
// condition in the tab's filter; a value typed there becomes the filter.
TEST_F(SqlEditorForm, WhereAndHavingConditionsThroughTheRestrictionPanel) {
  auto form = Open("SELECT Client, SUM(Montant) FROM orders GROUP BY Client");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->tcQuery->setCurrentIndex(2);  // WHERE
  QListWidget* where = nullptr;       // the orders' WHERE panel
  for (QListWidget* panel : form->findChildren<QListWidget*>())
    if (panel->count() == 6 && panel->selectionMode() == QAbstractItemView::SingleSelection &&
        panel->isVisible())
      where = panel;
  ASSERT_NE(where, nullptr);
  const QRect client = where->visualItemRect(where->item(1));
  QTest::mouseClick(where->viewport(), Qt::LeftButton, {}, client.center());
  TDlgRestrictionForm& panel = form->RestrictionEditor();
  ASSERT_TRUE(panel.PanelShown());
  panel.grValues->item(0, 0)->setText("62");
  QTest::keyClick(panel.grValues, Qt::Key_Return);
  EXPECT_FALSE(panel.PanelShown());
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("WHERE(CLIENT=62)"), std::string::npos)
      << form->meSql->toPlainText().toStdString();
  EXPECT_NE(where->item(1)->text().indexOf("62"), -1);  // the condition beside the column

  // HAVING on the sum.
  form->tcQuery->setCurrentIndex(4);
  ASSERT_EQ(form->lbHaving->count(), 1);
  const QRect sum = form->lbHaving->visualItemRect(form->lbHaving->item(0));
  QTest::mouseClick(form->lbHaving->viewport(), Qt::LeftButton, {}, sum.center());
  ASSERT_TRUE(panel.PanelShown());
  panel.cbOperator->setCurrentIndex(panel.cbOperator->findData(int(sqGreater)));
  emit panel.cbOperator->activated(panel.cbOperator->currentIndex());
  panel.grValues->item(0, 0)->setText("100");
  QTest::keyClick(panel.grValues, Qt::Key_Return);
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("HAVING(SUM(MONTANT)>100)"),
            std::string::npos)
      << form->meSql->toPlainText().toStdString();
  EXPECT_EQ(form->result(), 0);  // Return stayed in the panel
}

// The restriction panel follows its entry when the WHERE list scrolls.
TEST_F(SqlEditorForm, TheRestrictionPanelFollowsItsEntry) {
  auto form = Open("SELECT Id, Client FROM orders");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->tcQuery->setCurrentIndex(2);
  QListWidget* where = nullptr;
  for (QListWidget* panel : form->findChildren<QListWidget*>())
    if (panel->count() == 6 && panel->isVisible() &&
        panel->selectionMode() == QAbstractItemView::SingleSelection)
      where = panel;
  ASSERT_NE(where, nullptr);
  where->setFixedHeight(3 * where->sizeHintForRow(0) + 2 * where->frameWidth());
  QTest::qWait(50);
  where->setCurrentRow(1);
  emit where->itemClicked(where->item(1));
  TDlgRestrictionForm& panel = form->RestrictionEditor();
  ASSERT_TRUE(panel.PanelShown());
  const QPoint before = panel.pnRestriction->pos();
  where->verticalScrollBar()->setValue(1);
  EXPECT_EQ(panel.pnRestriction->pos().y(), before.y() - where->sizeHintForRow(0));
  panel.HidePanel();
}

TEST_F(SqlEditorForm, HavingListAndPopupMenu) {
  auto form = Open("SELECT Client, SUM(Montant), COUNT(Id) FROM orders GROUP BY Client");
  ASSERT_EQ(form->lbHaving->count(), 2);
  EXPECT_EQ(form->lbGroupCriteria->count(), 1);
  // Clicking a grouping column makes it current.
  emit form->lbGroupCriteria->itemClicked(form->lbGroupCriteria->item(0));
  ASSERT_NE(form->CurrentColumn, nullptr);
  EXPECT_EQ(form->CurrentColumn->Name, "Client");

  // The menu: the items of 8140 to 8156 in their buttons' state.
  std::vector<QAction*> items;
  std::function<void(QMenu*)> collect = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      items.push_back(a);
      if (a->menu()) collect(a->menu());
    }
  };
  collect(form->popMenu);
  ASSERT_EQ(items.size(), 17u);
  EXPECT_EQ(items.front()->text().toStdString(), MessageText(Msg::SqlPopSelect));
  EXPECT_EQ(items.back()->text().toStdString(), MessageText(Msg::SqlPopUnOrder));
  form->tcQuery->setCurrentIndex(1);  // FROM, no table highlighted
  form->UpdatePopupMenu();
  auto item = [&](int text) {
    for (QAction* a : items)
      if (a->text().toStdString() == MessageText(text)) return a;
    return static_cast<QAction*>(nullptr);
  };
  EXPECT_FALSE(item(Msg::SqlPopAddTable)->isEnabled());
  EXPECT_TRUE(item(Msg::SqlPopAddFilter)->isEnabled());
  form->lbFromMetaTables->setCurrentRow(0);
  form->UpdatePopupMenu();
  EXPECT_TRUE(item(Msg::SqlPopAddTable)->isEnabled());
  EXPECT_FALSE(item(Msg::SqlPopSelectAll)->isEnabled());  // SELECT page only
  EXPECT_FALSE(item(Msg::SqlPopFunction)->isEnabled());
  item(Msg::SqlPopAddFilter)->trigger();
  EXPECT_EQ(form->tcQuery->count(), 7);
}

TEST_F(SqlEditorForm, SqlFilesReadAndWritten) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "sqlfiles";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"SELECT Id FROM orders\r\n", "SELECT Id FROM orders"},
      {"SELECT Id FROM customers WHERE Nom = \"\xe9t\xe9\"",
       "SELECT Id FROM customers WHERE Nom = \"été\""},
      {std::string("SELECT Id FROM orders\0garbage", 29), "SELECT Id FROM orders"},
  };
  auto form = Open();
  for (const Case& c : cases) {
    std::ofstream(dir / "in.sql", std::ios::binary) << c.bytes;
    form->LoadFromFile((dir / "in.sql").string());
    EXPECT_EQ(form->meSql->toPlainText().trimmed().toStdString(), c.text);
    EXPECT_TRUE(form->Session().ModelShown) << c.text;  // applied at once
  }
  EXPECT_THROW(form->LoadFromFile((dir / "missing.sql").string()), ECorvalenError);

  // Saving: plain text; an existing file is replaced only on Yes.
  const auto out = dir / "out.sql";
  form->SaveToFile(out.string());
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(out), "SELECT Id FROM orders\n");
  form->meSql->setPlainText("SELECT Nom FROM customers");
  ui_->buttons = {IDNO};
  form->SaveToFile(out.string());
  EXPECT_EQ(read(out), "SELECT Id FROM orders\n");
  ui_->buttons = {IDYES};
  form->SaveToFile(out.string());
  EXPECT_EQ(read(out), "SELECT Nom FROM customers\n");
  try {
    form->SaveToFile((dir / "no" / "such" / "folder.sql").string());
    ADD_FAILURE();
  } catch (const ECorvalenError& error) {
    EXPECT_EQ(error.Number(), Msg::CantOpenFile);
  }
  // Through the button with a chosen file.
  form->ChooseFile = [&](bool save) { return save ? std::string() : (dir / "in.sql").string(); };
  form->btLoadFromFile->click();
  EXPECT_EQ(form->meSql->toPlainText().trimmed().toStdString(), "SELECT Id FROM orders");
}

// The display buttons: names or captions in the table lists and the panels,
// sorted or not; a table added or a name inserted is always by its name.
TEST_F(SqlEditorForm, NamesOrCaptionsAndSortedLists) {
  demo_->TableByName("orders").SetDescription("Commandes");
  demo_->TableByName("customers").SetDescription("clients");
  demo_->TableByName("orders").FieldByName("Montant").SetDescription("Montant TTC");
  auto form = Open("SELECT Id, Montant FROM orders");
  auto texts = [](QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  };
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  QListWidget* panel = nullptr;  // the orders' SELECT panel
  QLabel* header = nullptr;
  for (QListWidget* list : form->findChildren<QListWidget*>())
    if (list->count() == 6 && list->selectionMode() == QAbstractItemView::ExtendedSelection) {
      panel = list;
      header = list->parentWidget()->findChild<QLabel*>();
    }
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(form->btDisplayNames->isChecked());
  const std::vector<std::string> byName = texts(form->lbFromMetaTables);
  EXPECT_NE(std::find(byName.begin(), byName.end(), "orders"), byName.end());
  EXPECT_EQ(header->text().toStdString(), " orders");
  EXPECT_EQ(texts(panel)[4], "Montant");

  form->btDisplayDescriptions->click();
  EXPECT_FALSE(form->btDisplayNames->isChecked());  // one of the pair
  const std::vector<std::string> byCaption = texts(form->lbFromMetaTables);
  EXPECT_NE(std::find(byCaption.begin(), byCaption.end(), "Commandes"), byCaption.end());
  EXPECT_EQ(std::find(byCaption.begin(), byCaption.end(), "orders"), byCaption.end());
  EXPECT_EQ(texts(form->lbNonVisualTables), byCaption);
  EXPECT_EQ(header->text().toStdString(), " Commandes");
  EXPECT_EQ(texts(panel)[4], "Montant TTC");

  form->btDisplaySorted->click();
  // In the language's order ("invoice_lines" before "invoices", as a
  // dictionary puts a word's end before its longer forms).
  std::vector<std::string> sorted = byCaption;
  std::stable_sort(sorted.begin(), sorted.end(), TTextCollator());
  EXPECT_EQ(texts(form->lbFromMetaTables), sorted);
  EXPECT_NE(sorted, byCaption);
  std::vector<std::string> columns = texts(panel);
  EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end(), TTextCollator())) << columns.front();
  // A click on a sorted entry is that entry's column.
  const int montant =
      int(std::find(columns.begin(), columns.end(), "Montant TTC") - columns.begin());
  ASSERT_LT(montant, int(columns.size()));
  emit panel->itemClicked(panel->item(montant));
  EXPECT_EQ(form->CurrentColumn, orders->FindField("Montant"));

  // The captioned entry adds its table; the manual lists insert names.
  const auto clients = form->lbFromMetaTables->findItems("clients", Qt::MatchExactly);
  ASSERT_EQ(clients.size(), 1);
  form->lbFromMetaTables->setCurrentItem(clients[0]);
  form->btAddTable->click();
  ASSERT_EQ(form->Session().Builder().Tables.size(), 2u);
  EXPECT_EQ(form->Session().Builder().Tables[1]->Name, "customers");
  const auto tables = form->lbNonVisualTables->findItems("Commandes", Qt::MatchExactly);
  ASSERT_EQ(tables.size(), 1);
  form->lbNonVisualTables->setCurrentItem(tables[0]);
  emit form->lbNonVisualTables->itemClicked(tables[0]);
  const auto fields = form->lbNonVisualFields->findItems("Montant TTC", Qt::MatchExactly);
  ASSERT_EQ(fields.size(), 1);
  form->btManualMode->click();
  form->meSql->setPlainText("");
  emit form->lbNonVisualTables->itemDoubleClicked(tables[0]);
  form->meSql->insertPlainText(" ");
  emit form->lbNonVisualFields->itemDoubleClicked(fields[0]);
  EXPECT_EQ(form->meSql->toPlainText().toStdString(), "orders Montant");
}

// A table panel dragged by its header lands where it was released, less
// the point pressed in it, and stays there through model changes; a press
// without moving only makes the table current.
TEST_F(SqlEditorForm, PanelsDraggedByTheirHeaderStayWhereDropped) {
  auto form = Open("SELECT Id FROM orders");
  form->resize(1000, 700);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The tables of a text typed while the window is shown have their panels.
  form->meSql->setPlainText("SELECT o.Id, c.Nom FROM orders o JOIN customers c ON o.Client = c.Id");
  form->ApplyPendingText();
  auto header = [&](int width, const char* table) -> QLabel* {
    for (QLabel* label : form->findChildren<QLabel*>())
      if (label->width() == width && label->height() == 25 && label->text().endsWith(table))
        return label;
    return nullptr;
  };
  auto drag = [](QWidget* grip, QPoint from, QPoint by) {
    const QPoint start = grip->mapToGlobal(from);
    QTest::mousePress(grip, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step)
      QTest::mouseMove(grip, grip->mapFromGlobal(start + by * step / 4));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start + by));
  };
  struct Case {
    int tab;
    int headerWidth;
    QPoint by;
  };
  const Case cases[] = {{0, 148, {120, 60}}, {1, 150, {40, 90}}, {2, 298, {-30, 70}}};
  for (const Case& c : cases) {
    form->tcQuery->setCurrentIndex(c.tab);
    QLabel* customers = header(c.headerWidth, "customers");
    ASSERT_NE(customers, nullptr) << c.tab;
    ASSERT_TRUE(customers->isVisible()) << c.tab;
    QWidget* panel = customers->parentWidget();
    const QPoint before = panel->pos();
    // A press alone: the table becomes current, the panel stays.
    QTest::mouseClick(customers, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_NE(form->CurrentTable, nullptr);
    EXPECT_EQ(form->CurrentTable->Name, "customers") << c.tab;
    EXPECT_EQ(panel->pos(), before) << c.tab;
    drag(customers, QPoint(10, 10), c.by);
    EXPECT_EQ(panel->pos(), before + c.by) << c.tab;
    // A column selected in the model: the text is written again, the
    // panel keeps its place.
    form->SelectColumn(
        static_cast<TQbTable*>(form->Session().Builder().Tables[0].get())->FindField("Montant"));
    form->btSelectField->click();
    EXPECT_NE(Typed(*form).find("Montant"), std::string::npos);
    EXPECT_EQ(panel->pos(), before + c.by) << c.tab;
    form->btUndo->click();  // as it was for the next page
    form->tcQuery->setCurrentIndex(c.tab);
  }
  // "Arranger" puts the panels back in their places.
  form->tcQuery->setCurrentIndex(0);
  form->btArrangeTables->click();
  EXPECT_EQ(header(148, "customers")->parentWidget()->pos(), QPoint(80, 10));
}

// A local view compares one column with its link parameter, named LINK,
// with "=" only: the panel offers "Link" and the text it writes parses back
// under the view's rules; another type then cannot take a parameter. A
// report query's parameters are named Param1, Param2... after those used.
TEST_F(SqlEditorForm, LinkAndParamNamesFollowTheViewsRules) {
  auto openWhere = [&](TDlgSqlEditorForm& form, const char* column) {
    form.tcQuery->setCurrentIndex(2);  // WHERE
    QListWidget* where = nullptr;
    for (QListWidget* panel : form.findChildren<QListWidget*>())
      if (panel->count() == 6 && panel->selectionMode() == QAbstractItemView::SingleSelection &&
          panel->isVisible())
        where = panel;
    if (!where) return false;
    const auto items = where->findItems(column, Qt::MatchStartsWith);
    if (items.size() != 1) {
      ADD_FAILURE() << column << " " << items.size() << " " << where->count();
      return false;
    }
    QTest::mouseClick(where->viewport(), Qt::LeftButton, {},
                      where->visualItemRect(items[0]).center());
    return form.RestrictionEditor().PanelShown();
  };
  {
    view_->SetSql({"SELECT Id, Client, Jour FROM orders"});
    TDlgSqlEditorForm form(*view_, true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(openWhere(form, "Client"));
    TDlgRestrictionForm& panel = form.RestrictionEditor();
    EXPECT_EQ(panel.ParamNames[0], "Link");
    int operators = 0;  // "[Pas de filtre]" and "Egal à" only
    for (int i = 0; i < panel.cbOperator->count(); ++i)
      if (panel.cbOperator->itemData(i).isValid()) ++operators;
    EXPECT_EQ(operators, 2);
    panel.cbOperator->setCurrentIndex(panel.cbOperator->findData(int(sqEqual)));
    emit panel.cbOperator->activated(panel.cbOperator->currentIndex());
    panel.rbParam->click();
    ASSERT_EQ(panel.cbParam0->count(), 1);
    EXPECT_EQ(panel.cbParam0->itemText(0).toStdString(), "Link");
    EXPECT_FALSE(panel.cbParam0->isEnabled());
    panel.HidePanel();  // validates
    const std::string text = Squeezed(form.meSql->toPlainText());
    EXPECT_NE(text.find("WHERE(CLIENT=:LINK)"), std::string::npos) << text;
    // Read back under the local view's rules: shown, Client is the link.
    form.meSql->setPlainText(form.meSql->toPlainText() + " ");
    form.ApplyPendingText();
    EXPECT_EQ(form.Session().Mode().mode, smVisual) << form.Session().ErrorText;
    ASSERT_NE(form.Session().Builder().LinkField, nullptr);
    EXPECT_EQ(form.Session().Builder().LinkField->Name, "Client");
    // A date column cannot take the integer link parameter.
    ASSERT_TRUE(openWhere(form, "Jour"));
    EXPECT_FALSE(panel.rbParam->isEnabled());
    panel.HidePanel();
    // Another name or operator is refused by the view's rules (file
    // connector: an error that blocks OK).
    for (const char* where : {"Client = :Param1", "Client > :LINK"}) {
      form.meSql->setPlainText(QString("SELECT Id, Client FROM orders WHERE ") + where);
      form.ApplyPendingText();
      EXPECT_EQ(form.Session().Mode().mode, smError) << where;
      EXPECT_FALSE(form.btOk->isEnabled()) << where;
    }
    EXPECT_NE(form.laStatus2->text().toStdString().find(MessageText(Msg::LocalViewLinkOperator)),
              std::string::npos)
        << form.laStatus2->text().toStdString();
  }
  {
    auto form = Open("SELECT Id, Client, Quantite FROM orders WHERE Client = :Param1");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(openWhere(*form, "Quantite"));
    EXPECT_EQ(form->RestrictionEditor().ParamNames[0], "Param2");
    EXPECT_EQ(form->RestrictionEditor().ParamNames[1], "Param3");
    form->RestrictionEditor().HidePanel();
  }
}

// Without language texts the editor and its restriction panel still open.
TEST_F(SqlEditorForm, OpensWithoutLanguageTexts) {
  CurrentRun().Language = {};
  auto form = Open("SELECT Id, Client FROM orders");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->tcQuery->setCurrentIndex(2);
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  QListWidget* where = nullptr;
  for (QListWidget* panel : form->findChildren<QListWidget*>())
    if (panel->count() == 6 && panel->isVisible() &&
        panel->selectionMode() == QAbstractItemView::SingleSelection)
      where = panel;
  ASSERT_NE(where, nullptr);
  form->OpenRestriction(where, orders->FindField("Client"), true);
  EXPECT_TRUE(form->RestrictionEditor().PanelShown());
  form->RestrictionEditor().HidePanel();
}

// The tabs' colours: the current one blue; GROUP and HAVING grey without
// GROUP BY; only FROM means something without a table; none for a text the
// pages cannot show yet.
TEST_F(SqlEditorForm, TabsColouredByWhatTheyMean) {
  auto form = Open("SELECT Id, Montant FROM orders");
  auto colours = [&] {
    std::string out;
    for (int i = 0; i < form->tcQuery->count(); ++i) {
      const QColor c = form->tcQuery->tabTextColor(i);
      out += c == QColor(Qt::blue) ? 'B' : c == QColor(Qt::gray) ? '-' : 'T';
    }
    return out;
  };
  form->tcQuery->setCurrentIndex(5);
  EXPECT_EQ(colours(), "TTT--B");  // SELECT FROM WHERE GROUP HAVING ORDER
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("Montant"));
  form->btSelectSum->click();
  EXPECT_EQ(colours(), "TTTTTB");
  form->btClearQuery->click();
  EXPECT_EQ(colours(), "-B----");  // FROM chosen
  // Manual mode: the text is the server's to judge, no tab is chosen.
  form->meSql->setPlainText("SELECT Id FROM orders");
  form->ApplyPendingText();
  form->btManualMode->click();
  EXPECT_EQ(form->Session().Mode().mode, smToValidate);
  EXPECT_EQ(colours(), "------");
  // The manual page's commands.
  auto shown = [&](QToolButton* button) {
    for (QToolBar* toolBar : form->findChildren<QToolBar*>())
      for (QAction* action : toolBar->actions())
        if (toolBar->widgetForAction(action) == button) return action->isVisible();
    return false;
  };
  EXPECT_FALSE(shown(form->btSelectField));
  EXPECT_TRUE(shown(form->btDisplaySorted));
}

// The query panel keeps 60 % of the window's height.
TEST_F(SqlEditorForm, TheQueryPanelTakesSixtyPercent) {
  auto form = Open("SELECT Id FROM orders");
  form->resize(900, 800);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* splitter = form->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return splitter->sizes()[0] == 480; })) << splitter->sizes()[0];
  form->resize(900, 1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return splitter->sizes()[0] == 600; })) << splitter->sizes()[0];
}

TEST_F(SqlEditorForm, TheHelpButtonStartsWhatIsThisMode) {
  auto form = Open();
  EXPECT_TRUE(form->windowFlags() & Qt::WindowContextHelpButtonHint);
  env_->WhatIsThisMode = false;
  QEvent enter(QEvent::EnterWhatsThisMode);
  QApplication::sendEvent(form.get(), &enter);
  EXPECT_TRUE(env_->WhatIsThisMode);
}

// A grouped query without ORDER BY keeps none when the model changes.
TEST_F(SqlEditorForm, AGroupedQueryGetsNoOrderItDidNotHave) {
  auto form = Open("SELECT Client, SUM(Montant) FROM orders GROUP BY Client");
  EXPECT_EQ(form->lbOrderCriteria->count(), 0);
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("Quantite"));
  form->btSelectMax->click();
  const std::string text = Squeezed(form->meSql->toPlainText());
  EXPECT_NE(text.find("MAX(QUANTITE)"), std::string::npos) << text;
  EXPECT_EQ(text.find("ORDERBY"), std::string::npos) << text;
  // A text with its own ORDER BY keeps it.
  form->meSql->setPlainText(
      "SELECT Client, SUM(Montant) FROM orders GROUP BY Client ORDER BY Client DESC");
  form->ApplyPendingText();
  EXPECT_EQ(form->lbOrderCriteria->count(), 1);
  // The new text is a new model: its table is another one.
  orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("Quantite"));
  form->btSelectMin->click();
  EXPECT_NE(Squeezed(form->meSql->toPlainText()).find("ORDERBYCLIENTDESC"), std::string::npos);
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
  // An aggregate, an order and an alias: the ORDER and HAVING pages.
  auto* orders = static_cast<TQbTable*>(form->Session().Builder().Tables[0].get());
  form->SelectColumn(orders->FindField("Montant"));
  form->btSelectSum->click();
  form->SelectColumn(orders->FindField("Jour"));
  form->btOrderDesc->click();
  const std::pair<int, const char*> more[] = {{5, "sql_editor_order.png"},
                                              {4, "sql_editor_having.png"}};
  for (const auto& [tab, name] : more) {
    form->tcQuery->setCurrentIndex(tab);
    QTest::qWait(200);
    EXPECT_TRUE(form->grab().save(dir + "/" + name));
  }
  form->tcQuery->setCurrentIndex(0);
  form->EditAlias(0);
  QTest::qWait(200);
  EXPECT_TRUE(form->grab().save(dir + "/sql_editor_alias.png"));
  form->eFieldExeName->hide();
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
