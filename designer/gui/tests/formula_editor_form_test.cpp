// The formula editor on real widgets, offscreen: a function inserted from
// the list with its two placeholders (Evaluate refused until they are
// replaced, typing over one replaces it whole), the blinking yellow LED of
// a condition giving a number, no side effect while typing, evaluating and
// confirming, Cancel bringing back the text and the constant flag; the
// parameters' and fields' pages of a report formula.
#include "designer/gui/formula_editor_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>
#include <filesystem>
#include <fstream>

#include "designer/tests/design_fixture.h"
#include "env/environment.h"
#include "env/formula/custom_formula.h"
#include "env/formula/function.h"
#include "env/formula/function_list.h"
#include "env/formula/segment.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "report/run/report_formula.h"

namespace qy {
namespace {

// An action function that writes a file when it runs.
class TTouchFunction : public TFunction {
 public:
  explicit TTouchFunction(std::string path) : path_(std::move(path)) {
    Name = "Touch";
    UpperName = "TOUCH";
    Category = fcAction;
    SetSignature("00");
  }
  // The file written here is the only trace that a real run leaves, so a test can tell from its
  // existence whether Compute was called. The segment's result is a string, which suits a formula
  // edited with dtString.
  void Compute(TCustomFormula& formula, int pos) const override {
    std::ofstream(path_) << "x";
    formula.GetSegments(pos).SetAsString("written");
  }

 private:
  std::string path_;
};

// Each test edits the fixture's formula_ through a form that holds it by reference. The form is a
// local of the test body, so it is destroyed before the formula it works on.
class FormulaEditorForm : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty; from
    // then on the fixture reads the service but does not own it.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
  }
  // The exposure check is an EXPECT because gtest's ASSERT macros return without a value and
  // cannot be used in a function that returns one. A form that never appears is therefore recorded
  // as a failure while the test goes on.
  std::unique_ptr<TDlgFormulaEditorForm> Open(TDataType expected) {
    auto form = std::make_unique<TDlgFormulaEditorForm>(formula_, expected);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // Looks for the message's text anywhere inside each recorded question, so words around it do not
  // matter. The record is not cleared here, so a question asked earlier in the same test counts
  // too.
  bool Asked(int number) const {
    for (const auto& a : ui_->asked)
      if (a.text.find(LangStr(std::uint16_t(number))) != std::string::npos) return true;
    return false;
  }

  ScriptedUIService* ui_ = nullptr;
  TCustomFormula formula_;
};

TEST_F(FormulaEditorForm, FunctionPlaceholdersAreReplacedWhole) {
  auto form = Open(dtString);
  QTest::mouseClick(form->btFunctions, Qt::LeftButton);
  QList<QListWidgetItem*> found = form->lbFunctions->findItems("Répéter", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  form->lbFunctions->scrollToItem(found[0]);
  const QPoint at = form->lbFunctions->visualItemRect(found[0]).center();
  QTest::mouseClick(form->lbFunctions->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(form->lbFunctions->viewport(), Qt::LeftButton, {}, at);
  // The list shows the caption "Répéter", but the text inserted is the name the formula reads,
  // Repeat, followed by one placeholder for each argument.
  EXPECT_EQ(form->EditorFormula(), "Repeat(Texte, Nombre)");
  EXPECT_EQ(form->meFormula->textCursor().position(), 7);  // after "("
  EXPECT_FALSE(form->NoArgumentNameLeft());
  // Evaluate: message 2302 while a placeholder is left.
  QTest::mousePress(form->btEvaluate, Qt::LeftButton);
  QTest::mouseRelease(form->btEvaluate, Qt::LeftButton);
  EXPECT_TRUE(Asked(Msg::ArgumentNamesLeft));
  // The caret inside "Texte" selects it whole; typing replaces it.
  QTextCursor cursor = form->meFormula->textCursor();
  // "Texte" covers positions 7 to 12, so 9 falls between its "e" and "x", inside the word and on
  // neither edge.
  cursor.setPosition(9);
  form->meFormula->setTextCursor(cursor);
  EXPECT_EQ(form->meFormula->textCursor().selectedText(), "Texte");
  QTest::keyClicks(form->meFormula, "\"ab\"");
  // The text is now Repeat("ab", Nombre), with "Nombre" starting at 13, so the caret goes to 15.
  // Searching again is needed because the first replacement changed the length, and setPosition
  // also drops whatever the old cursor had selected.
  cursor.setPosition(form->EditorFormula().find("Nombre") + 2);
  form->meFormula->setTextCursor(cursor);
  QTest::keyClicks(form->meFormula, "2");
  EXPECT_EQ(form->EditorFormula(), "Repeat(\"ab\", 2)");
  EXPECT_TRUE(form->NoArgumentNameLeft());
  EXPECT_EQ(form->Led(), design::ledGreen);
  // The value shows only while the button is held: "ab" repeated twice gives "abab" in the same
  // box, which is read-only until the release puts the formula back. Press and release are sent
  // apart so the state in between can be checked.
  QTest::mousePress(form->btEvaluate, Qt::LeftButton);
  EXPECT_EQ(form->meFormula->toPlainText(), "abab");
  EXPECT_TRUE(form->meFormula->isReadOnly());
  QTest::mouseRelease(form->btEvaluate, Qt::LeftButton);
  EXPECT_EQ(form->EditorFormula(), "Repeat(\"ab\", 2)");
  EXPECT_FALSE(form->meFormula->isReadOnly());
}

TEST_F(FormulaEditorForm, ConditionGivingANumberBlinksYellow) {
  auto form = Open(dtBoolean);
  // An empty formula is not an error even where a condition is expected: the LED stays off and OK
  // can be used.
  EXPECT_EQ(form->Led(), design::ledOff);
  EXPECT_TRUE(form->btOk->isEnabled());
  // The sum is well formed but gives a number where a Boolean is expected, so the LED turns yellow
  // and OK is refused.
  QTest::keyClicks(form->meFormula, "1 + 1");
  EXPECT_EQ(form->Led(), design::ledYellow);
  EXPECT_FALSE(form->btOk->isEnabled());
  EXPECT_TRUE(form->tmBlink.isActive());
  const bool phase = form->BlinkPhase();
  // qWaitFor keeps the event loop running so that the blink timer can fire; comparing with the
  // phase read just before works whichever phase came first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->BlinkPhase() != phase; }));
  // Typing goes on from the same text, making "1 + 1 = 2", a comparison and so a Boolean, which
  // stops the blinking and frees OK.
  QTest::keyClicks(form->meFormula, " = 2");
  EXPECT_EQ(form->Led(), design::ledGreen);
  EXPECT_FALSE(form->tmBlink.isActive());
  EXPECT_TRUE(form->btOk->isEnabled());
}

TEST_F(FormulaEditorForm, NoSideEffectWhileTypingEvaluatingAndConfirming) {
  const std::string file = (folder_ / "touched.txt").string();
  auto list =
      TFunctionList::Extend(*formula_.FunctionList, {std::make_shared<TTouchFunction>(file)});
  // The formula receives a bare pointer, so list must stay alive as long as the form uses it. The
  // form is declared after list and is therefore destroyed first.
  formula_.FunctionList = list.get();
  auto form = Open(dtString);
  QTest::keyClicks(form->meFormula, "Touch(\"x\")");
  // Green shows that Touch was recognised, so the missing file at the end cannot be put down to an
  // unknown function.
  EXPECT_EQ(form->Led(), design::ledGreen);
  QTest::mousePress(form->btEvaluate, Qt::LeftButton);
  QTest::mouseRelease(form->btEvaluate, Qt::LeftButton);
  QTest::mouseClick(form->btOk, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(formula_.Text, "Touch(\"x\")");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FormulaEditorForm, CancelBringsBackTheConstant) {
  formula_.SetScript("1");
  // EditFormula does not return until the dialog closes, so the typing and the click on Cancel are
  // queued beforehand and run from the dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto* form = dynamic_cast<TDlgFormulaEditorForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->EditorFormula(), "TRUE");
    QTest::keyClicks(form->meFormula, " AND FALSE");
    QTest::mouseClick(form->btCancel, Qt::LeftButton);
  });
  // Cancel still returns the expected type. The text brought back is "TRUE", the form the constant
  // 1 already had when the editor opened, and not the "1" given to SetScript.
  EXPECT_EQ(EditFormula(formula_, dtBoolean), dtBoolean);
  EXPECT_EQ(formula_.Text, "TRUE");
  EXPECT_TRUE(formula_.Constant);
}

// Help shows the editor's page, the functions page's once it is shown, or
// the function clicked last; the title bar's help button starts the
// environment's what-is-this mode.
TEST_F(FormulaEditorForm, HelpFollowsThePageAndTheFunction) {
  auto form = Open(dtString);
  std::vector<int> shown;
  form->ShowHelp = [&](int topic) { shown.push_back(topic); };
  QTest::mouseClick(form->btHelp, Qt::LeftButton);
  QTest::mouseClick(form->btFunctions, Qt::LeftButton);
  QTest::mouseClick(form->btHelp, Qt::LeftButton);
  QList<QListWidgetItem*> found = form->lbFunctions->findItems("Répéter", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  form->lbFunctions->scrollToItem(found[0]);
  QTest::mouseClick(form->lbFunctions->viewport(), Qt::LeftButton, {},
                    form->lbFunctions->visualItemRect(found[0]).center());
  // The item carries the function's address as an integer, which lets the test compare with the
  // function's own help topic instead of a fixed number.
  const auto* repeat =
      reinterpret_cast<const TFunction*>(found[0]->data(Qt::UserRole).value<quintptr>());
  ASSERT_NE(repeat, nullptr);
  QTest::mouseClick(form->btHelp, Qt::LeftButton);
  QTest::mouseClick(form->btDigits, Qt::LeftButton);
  QTest::mouseClick(form->btHelp, Qt::LeftButton);
  // One topic for each click on Help, in order: the editor, the functions page, the clicked
  // function, then the editor again, because leaving for the digits page drops the function.
  EXPECT_EQ(shown, (std::vector<int>{2300, 2301, repeat->HelpContext(), 2300}));
  EXPECT_GT(repeat->HelpContext(), 700);
  EXPECT_EQ(form->btHelp->text().toStdString(), LangStr(Msg::HelpButton));

  // Cleared first, so that a true value afterwards can only come from entering the mode. It stays
  // set after Qt leaves its own mode, hence the second reset at the end.
  Environment().WhatIsThisMode = false;
  QWhatsThis::enterWhatsThisMode();
  QWhatsThis::leaveWhatsThisMode();
  EXPECT_TRUE(Environment().WhatIsThisMode);
  Environment().WhatIsThisMode = false;
}

TEST_F(FormulaEditorForm, Screenshot) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb";
  auto form = Open(dtBoolean);
  form->move(0, 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::keyClicks(form->meFormula, "IF(Length(\"abc\") > 2, TRUE, FALSE)");
  QTest::qWait(200);
  const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  // Grabs the whole screen and then cuts out the window's frame, so the title bar is in the
  // picture, which grabbing the widget alone would leave out.
  const QImage shot = form->screen()->grabWindow(0).toImage().copy(form->frameGeometry());
  ASSERT_TRUE(shot.save(QString::fromStdString((out / "formula_editor.png").string())));
}

// A report formula of the demo's Detail: the parameters' page lists Du and
// Au and inserts ":Du"; the fields' page lists the block's fields and
// inserts the name the formula reads; names or descriptions relist the page.
TEST_F(FormulaEditorForm, ParametersAndFieldsAreListedAndInserted) {
  auto component = std::make_unique<TDesignReport>(nullptr);
  TDeviceReport& report = LoadDesign(*component);
  // The formula is built on a block and a device of the loaded report, so component is declared
  // before it and outlives both the formula and the form.
  TQyFormula formula(report.FindBlock("Detail"), report.Device());
  TDlgFormulaEditorForm form(formula, dtUnknown);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_FALSE(form.btShowNames->isEnabled());
  QTest::mouseClick(form.btParams, Qt::LeftButton);
  EXPECT_TRUE(form.btShowNames->isEnabled());
  ASSERT_EQ(form.lbParams->findItems("Du", Qt::MatchExactly).size(), 1);
  EXPECT_EQ(form.lbParams->findItems("Au", Qt::MatchExactly).size(), 1);
  QListWidgetItem* du = form.lbParams->findItems("Du", Qt::MatchExactly)[0];
  const QPoint at = form.lbParams->visualItemRect(du).center();
  QTest::mouseClick(form.lbParams->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(form.lbParams->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(form.EditorFormula(), ":Du");

  QTest::mouseClick(form.btFields, Qt::LeftButton);
  QList<QListWidgetItem*> client = form.lbFields->findItems("Client", Qt::MatchExactly);
  ASSERT_EQ(client.size(), 1);
  // The row shows "Client", but the name to insert is kept in the item's data, so the expected
  // text is built from that and not from the caption.
  const std::string name = client[0]->data(Qt::UserRole).toString().toStdString();
  form.meFormula->moveCursor(QTextCursor::End);
  QTest::keyClicks(form.meFormula, " + ");
  form.lbFields->scrollToItem(client[0]);
  const QPoint on = form.lbFields->visualItemRect(client[0]).center();
  QTest::mouseClick(form.lbFields->viewport(), Qt::LeftButton, {}, on);
  QTest::mouseDClick(form.lbFields->viewport(), Qt::LeftButton, {}, on);
  EXPECT_EQ(form.EditorFormula(), ":Du + " + name);
  // Switching between names and descriptions fills the list again, so an equal count shows that no
  // row was lost or added twice.
  const int listed = form.lbFields->count();
  QTest::mouseClick(form.btShowNames, Qt::LeftButton);
  EXPECT_EQ(form.lbFields->count(), listed);
  EXPECT_EQ(form.lbFields->findItems("Client", Qt::MatchExactly).size(), 1);
}

}  // namespace
}  // namespace qy
