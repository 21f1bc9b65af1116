#include "lib/gui/controls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include "lib/gui/qt_ui_service.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

// Records every run of a handler: the sender it was given.
struct Calls {
  std::vector<QObject*> senders;
  TNotifyEvent Handler() {
    return [this](QObject* sender) { senders.push_back(sender); };
  }
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto service = std::make_unique<ScriptedUIService>();
    ui = service.get();
    SetUIService(std::move(service));
  }
  void TearDown() override { SetUIService(nullptr); }
  ScriptedUIService* ui = nullptr;
};

// Three radio buttons of one parent (Qt makes them exclusive), with click
// and toggle handlers that must stay quiet when code sets them.
class RadioTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    for (auto*& r : radios) {
      r = new QRadioButton(&form);
      SetOnClick(r, clicks.Handler());
      QObject::connect(r, &QRadioButton::toggled, [this] { ++toggles; });
    }
  }
  std::vector<QRadioButton*> Array() { return {radios[0], nullptr, radios[1], radios[2]}; }

  QWidget form;
  QRadioButton* radios[3] = {};
  Calls clicks;
  int toggles = 0;
};

TEST_F(RadioTest, CheckingFromCodeRunsNoHandlerAndCanLeaveNoneChecked) {
  const auto buttons = Array();
  EXPECT_EQ(RadioButtonIndex(buttons), -1);
  for (int index : {3, 0, 2, -1, 2}) {
    CheckRadioButtons(buttons, index);
    EXPECT_EQ(RadioButtonIndex(buttons), index);
  }
  // An index that is a nil entry or out of range unchecks everything.
  CheckRadioButtons(buttons, 1);
  EXPECT_EQ(RadioButtonIndex(buttons), -1);
  EXPECT_TRUE(clicks.senders.empty());
  EXPECT_EQ(toggles, 0);

  CheckRadioButtonWithoutEvent(radios[1], true);
  CheckRadioButtonWithoutEvent(radios[1], false);
  EXPECT_FALSE(radios[1]->isChecked());
  EXPECT_EQ(toggles, 0);
}

TEST_F(RadioTest, WithEventRunsTheCheckedButtonsHandlerWithoutSender) {
  CheckRadioButtonsWithEvent(Array(), 2);
  EXPECT_TRUE(radios[1]->isChecked());
  EXPECT_EQ(clicks.senders, std::vector<QObject*>{nullptr});
  EXPECT_EQ(toggles, 0);

  // A click by the user gives the button as sender.
  radios[2]->click();
  EXPECT_EQ(clicks.senders, (std::vector<QObject*>{nullptr, radios[2]}));
  EXPECT_EQ(RadioButtonIndex(Array()), 3);

  // None checked: no handler runs.
  clicks.senders.clear();
  CheckRadioButtonsWithEvent(Array(), -1);
  EXPECT_TRUE(clicks.senders.empty());
}

TEST_F(RadioTest, ButtonGroupsCanBeUncheckedToo) {
  QButtonGroup group;
  for (auto* r : radios) group.addButton(r);
  CheckRadioButtons(Array(), 0);
  CheckRadioButtonWithoutEvent(radios[0], false);
  EXPECT_EQ(RadioButtonIndex(Array()), -1);
  EXPECT_TRUE(group.exclusive());
  // The group still keeps one button checked for the user.
  CheckRadioButtons(Array(), 0);
  radios[1]->click();
  EXPECT_FALSE(radios[0]->isChecked());
}

// A tool bar whose check-style buttons toggle through the shared handler,
// as the forms wire them.
class ToolButtonTest : public ControlsTest {
 protected:
  QToolButton* AddButton() {
    auto* b = new QToolButton(&bar);
    b->setCheckable(true);
    SetOnClick(b, [this, b](QObject* sender) {
      DoOnCheckButtonClick(sender, sender ? &item : nullptr);
      runs.push_back({sender, TagOf(b)});
    });
    return b;
  }
  QToolBar bar;
  QAction item{"item"};
  std::vector<std::pair<QObject*, int>> runs;  // sender, tag seen by the handler
};

TEST_F(ToolButtonTest, ClicksToggleTheTagAndTheMenuItem) {
  QToolButton* b = AddButton();
  b->click();
  EXPECT_TRUE(b->isChecked());
  EXPECT_EQ(TagOf(b), 1);
  EXPECT_TRUE(item.isChecked());
  b->click();
  EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(TagOf(b), 0);
  EXPECT_FALSE(item.isChecked());
  EXPECT_EQ(runs, (std::vector<std::pair<QObject*, int>>{{b, 1}, {b, 0}}));
  EXPECT_GE(ui->pendingProcessed, 2);
}

TEST_F(ToolButtonTest, CodeFiresTheHandlerOnlyWhenTheStateChanges) {
  QToolButton* b = AddButton();
  QAction menu("menu");
  struct Case {
    bool down, fire;
    bool runs;
  };
  const Case cases[] = {{true, true, true},     // up -> down
                        {true, true, false},    // already down
                        {false, false, false},  // no firing asked
                        {false, true, false},   // already up
                        {true, true, true}};
  for (const Case& c : cases) {
    runs.clear();
    CheckToolButton(b, c.down, c.fire, &menu);
    EXPECT_EQ(b->isChecked(), c.down);
    EXPECT_EQ(TagOf(b), c.down ? 1 : 0);
    EXPECT_EQ(menu.isChecked(), c.down);
    // The handler runs without sender, so it does not toggle the button back.
    using Runs = std::vector<std::pair<QObject*, int>>;
    const Runs expected = c.runs ? Runs{{nullptr, 1}} : Runs{};
    EXPECT_EQ(runs, expected);
  }
  CheckToolButton(b, false, true, nullptr);
  EXPECT_EQ(TagOf(b), 0);
}

TEST_F(ToolButtonTest, AButtonGoingDownInAGroupResetsTheTagsOfTheOthers) {
  QToolButton* left = AddButton();
  QToolButton* right = AddButton();
  QButtonGroup group;
  group.addButton(left);
  group.addButton(right);
  left->click();
  EXPECT_EQ(TagOf(left), 1);
  right->click();
  EXPECT_FALSE(left->isChecked());
  EXPECT_EQ(TagOf(left), 0);
  EXPECT_EQ(TagOf(right), 1);
  // The exclusive group keeps its button down; the tag says what shows.
  CheckToolButton(right, false, false, nullptr);
  EXPECT_TRUE(right->isChecked());
  EXPECT_EQ(TagOf(right), 1);
}

TEST_F(ControlsTest, AHandlerMayReplaceItselfWhileItRuns) {
  // A start button whose handler makes it a stop button: the running
  // handler's captured state must live until it returns.
  QWidget form;
  auto* button = new QToolButton(&form);
  // Counts the live copies of the captured state.
  struct Guard {
    int* copies;
    explicit Guard(int* c) : copies(c) { ++*copies; }
    Guard(const Guard& other) : copies(other.copies) { ++*copies; }
    ~Guard() { --*copies; }
  };
  int copies = 0;
  bool aliveAfterReplacing = false;
  Calls stops;
  SetOnClick(button,
             [guard = Guard(&copies), button, &stops, &aliveAfterReplacing, &copies](QObject*) {
               SetOnClick(button, stops.Handler());
               aliveAfterReplacing = copies > 0;
               (void)guard;
             });
  button->click();
  EXPECT_TRUE(aliveAfterReplacing);
  button->click();
  EXPECT_EQ(stops.senders, std::vector<QObject*>{button});
}

TEST(EnableAllControlsTest, ReachesNestedControlsButNotLabelsOrOwnedWindows) {
  QWidget form;
  auto* box = new QGroupBox(&form);
  auto* edit = new QLineEdit(box);
  auto* bar = new QToolBar(box);
  auto* tool = new QToolButton(bar);
  auto* label = new QLabel(box);
  auto* dialog = new QDialog(&form);
  label->setEnabled(false);

  EnableAllControls(&form, false);
  for (QWidget* w : std::initializer_list<QWidget*>{&form, box, edit, bar, tool})
    EXPECT_TRUE(w->testAttribute(Qt::WA_ForceDisabled)) << w->metaObject()->className();
  EXPECT_FALSE(dialog->testAttribute(Qt::WA_ForceDisabled));

  EnableAllControls(&form, true);
  for (QWidget* w : std::initializer_list<QWidget*>{&form, box, edit, bar, tool})
    EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
  EXPECT_FALSE(label->isEnabled());
}

TEST_F(ControlsTest, WaitCursorsNestAndResetForgetsThem) {
  HourGlass();
  EXPECT_EQ(ui->ScreenCursor(), crHourGlass);
  EXPECT_EQ(ui->pendingProcessed, 1);
  ui->SaveCursorAndShow(crSQLWait);  // a query opened during the wait
  EXPECT_EQ(ui->ScreenCursor(), crSQLWait);
  RestoreCursor();
  EXPECT_EQ(ui->ScreenCursor(), crHourGlass);
  RestoreCursor();
  EXPECT_EQ(ui->ScreenCursor(), crDefault);
  RestoreCursor();  // one restore too many changes nothing
  EXPECT_EQ(ui->ScreenCursor(), crDefault);

  HourGlass();
  HourGlass();
  ui->ResetCursor();
  EXPECT_EQ(ui->ScreenCursor(), crDefault);
  HourGlass();
  RestoreCursor();
  EXPECT_EQ(ui->ScreenCursor(), crDefault);
}

TEST(QtCursorTest, TheScreenCursorIsTheApplicationsOverrideCursor) {
  SetUIService(std::make_unique<QtUIService>());
  const auto shape = [] {
    const QCursor* c = QApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
  };
  HourGlass();
  EXPECT_EQ(shape(), Qt::WaitCursor);
  UI().SaveCursorAndShow(crSQLWait);
  EXPECT_EQ(shape(), Qt::BusyCursor);
  RestoreCursor();
  EXPECT_EQ(shape(), Qt::WaitCursor);
  RestoreCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  HourGlass();
  UI().ResetCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  SetUIService(nullptr);
}

TEST(ApplicationTerminatedTest, FalseWhileTheApplicationRuns) {
  EXPECT_FALSE(ApplicationTerminated());
}

}  // namespace
}  // namespace qy
