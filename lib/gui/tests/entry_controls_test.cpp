// The suite's entry controls: the combo's keys and typing, the colour combo's
// shared new colours, the scroll bar's units, the repeat button's rates on
// a fake clock, the spin and period edits and the month calendar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QWidget>

#include "lib/dates.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/repeat_button.h"
#include "lib/gui/spin_edit.h"
#include "lib/messages.h"
#include "lib/periods.h"

namespace qy {
namespace {

// A clock that tests move by hand; its timers expire as it passes them.
class FakeClock {
 public:
  // Holds a reference to its clock, so the clock must outlive the timer. The tests declare the
  // clock before the form, which makes the form and its button go first.
  class Timer : public TRepeatTimer {
   public:
    explicit Timer(FakeClock& clock) : clock_(clock) {}
    void SetInterval(int ms) override { interval_ = ms; }
    int Interval() const override { return interval_; }
    // The due time is fixed here from the interval of the moment. A later SetInterval alone does
    // not move it; it counts from the next Start or expiry.
    void Start() override { active_ = true, due_ = clock_.now_ + interval_; }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }
    FakeClock& clock_;
    int interval_ = 0;
    int due_ = 0;
    bool active_ = false;
  };
  // The caller owns the timer it gets, while the clock keeps only a raw pointer that is never
  // taken out of timers_. Advance must therefore not run once a timer made here has been
  // destroyed. The returned function holds this clock's address.
  TRepeatTimerFactory Factory() {
    return [this] {
      auto timer = std::make_unique<Timer>(*this);
      timers_.push_back(timer.get());
      return timer;
    };
  }
  // Moves one millisecond at a time, so a handler that reads now_ sees the exact moment of expiry,
  // even when one call covers several expiries. A handler must not create timers through the
  // factory, because timers_ is being iterated and would grow.
  void Advance(int ms) {
    for (int end = now_ + ms; now_ < end;) {
      ++now_;
      for (Timer* t : timers_)
        if (t->active_ && t->due_ <= now_) {
          // Set again before the handler runs, so the handler has the last word: a Stop in it
          // holds, and a Start in it replaces this due time. Changing the interval without Start
          // would leave the next expiry at the old distance.
          t->due_ = now_ + t->interval_;
          if (t->OnTimer) t->OnTimer();
        }
    }
  }
  int now_ = 0;
  std::vector<Timer*> timers_;
};

// Sends one half of a click straight to the widget at (2, 2). The buttons argument is the state
// after the event, so a release reports none held while still naming the left button as its cause.
void Press(QWidget* w, QEvent::Type type) {
  QMouseEvent event(type, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// Goes directly to the widget, whatever has the focus, and sends no release. A line edit inserts
// the event's text, not its key code, so tests that type a character must pass both.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &event);
}

// Processes events until `done` holds or two seconds pass.
template <class F>
bool WaitFor(F done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more because the loop also ends on the timeout; a condition met during the last
  // round still counts.
  return done();
}

TEST(QyComboTest, KeysAndTypingFollowTheItems) {
  TQyCombo combo;
  QLabel label;
  combo.DescLabel = &label;
  for (const char* v : {"Bar", "Baz", "Foo", "Gum", "Hat"})
    combo.AddItem(v, std::string("about ") + v);
  // With three rows shown a page key moves by two, so one row stays in sight: 0 to 2 to 4, then
  // back from 4 to 2.
  combo.SetDropDownCount(3);
  int changes = 0;
  combo.OnChange = [&](QObject*) { ++changes; };
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int index;
  };
  // From nothing selected (-1): each key's new index, in turn.
  for (const Case& c : {Case{Qt::Key_Down, {}, 0},
                        {Qt::Key_PageDown, {}, 2},
                        {Qt::Key_PageDown, {}, 4},
                        {Qt::Key_Down, {}, 4},
                        {Qt::Key_PageUp, {}, 2},
                        {Qt::Key_Up, {}, 1},
                        {Qt::Key_Home, {}, 0},
                        {Qt::Key_Up, {}, 0},
                        {Qt::Key_End, {}, 4}}) {
    // Each row starts from the index the one before left, so the order of the table matters. Down
    // on 4 and Up on 0 check that the ends hold and do not wrap.
    Key(&combo, c.key, c.mods);
    EXPECT_EQ(combo.GetItemIndex(), c.index) << c.key;
    EXPECT_EQ(combo.text().toStdString(), combo.Items()[static_cast<std::size_t>(c.index)]);
  }
  EXPECT_EQ(label.text(), "about Hat");
  // Only seven of the nine keys change the index. The bound is a minimum, leaving room for more
  // than one call per key.
  EXPECT_GE(changes, 9);

  // Typing b cycles through the values starting with B, either case.
  combo.SetItemIndex(-1);
  for (const char* want : {"Bar", "Baz", "Bar"}) {
    // Each pass overwrites the completed value with a bare "b", and the search goes on from the
    // item selected before. The third pass wraps from Baz to Bar.
    combo.SetText("b");
    EXPECT_EQ(combo.text().toStdString(), want);
  }
  // A letter that starts nothing puts the current value back.
  combo.SetText("z");
  EXPECT_EQ(combo.text(), "Bar");
  // With extra values anything stays as typed, without a description.
  combo.SetAllowExtraValues(true);
  combo.SetText("zebra");
  EXPECT_EQ(combo.text(), "zebra");
  EXPECT_EQ(label.text(), "");
}

TEST(QyComboTest, AnEmptyComboHasOneEmptyRow) {
  TQyCombo combo;
  EXPECT_EQ(combo.Items(), std::vector<std::string>{""});
  for (int key : {Qt::Key_End, Qt::Key_Home}) {
    Key(&combo, key);
    EXPECT_EQ(combo.GetItemIndex(), 0);
    EXPECT_EQ(combo.text(), "");
  }
  TQyComboRules rules;
  EXPECT_FALSE(rules.MoveToChar("a"));
}

TEST(QyComboTest, TheDropDownFillsOnFirstUseAndPicksARow) {
  QWidget form;
  // The form owns the combo and deletes it, so the test does not.
  auto* combo = new TQyCombo(&form);
  int fills = 0;
  combo->OnFill = [&](QObject*) {
    ++fills;
    combo->AddItem("1", "one");
    combo->AddItem("2", "two");
  };
  form.show();
  combo->DoOnDropDownClick();
  EXPECT_EQ(fills, 1);
  ASSERT_TRUE(combo->ListForm()->isVisible());
  EXPECT_EQ(combo->Grid()->rowCount(), 2);
  combo->Grid()->setCurrentCell(1, 0);
  // The release commits the choice; the row is the current cell set just above.
  Press(combo->Grid()->viewport(), QEvent::MouseButtonRelease);
  EXPECT_FALSE(combo->ListForm()->isVisible());
  EXPECT_EQ(combo->text(), "2");
  EXPECT_EQ(combo->GetItemIndex(), 1);
  combo->DoOnDropDownClick();  // filled: no second fill
  EXPECT_EQ(fills, 1);
  combo->CloseList();
}

TEST(ColorComboTest, ANewColourReachesEveryColourComboOfTheForm) {
  QWidget form;
  auto* first = new TQyColorCombo(&form);
  auto* second = new TQyColorCombo(&form);
  // Custom and custom1 are both taken, the second in lower case, so the next free name is Custom2
  // only if names are compared without regard to case.
  const std::vector<TQyColorCombo::TColorItem> colors = {
      {"Black", RGB(0, 0, 0)}, {"Custom", RGB(1, 2, 3)}, {"custom1", RGB(4, 5, 6)}};
  int changesOfSecond = 0;
  // Connected before the colours are assigned, so the zero expected at the end also covers
  // AssignColors and setCurrentIndex, not just the arrival of the new colour.
  second->OnChange = [&](QObject*) { ++changesOfSecond; };
  for (TQyColorCombo* c : {first, second}) {
    c->WantNewColor = true;
    c->AssignColors(colors);
  }
  second->setCurrentIndex(0);
  EXPECT_EQ(first->NewColorName(), "Custom2");
  // Takes the place of the colour dialog. A value means a colour was chosen; an empty optional
  // means the dialog was cancelled.
  first->ChooseColor = [](TColor) { return std::optional<TColor>(RGB(10, 20, 30)); };
  // The last row is the entry that asks for a new colour. Three colours and this entry make four
  // rows; the new colour goes in at index 3, ahead of the entry, and makes five.
  first->setCurrentIndex(first->count() - 1);
  first->Change();
  // Runs the event loop, so the other combo may be updated after Change has returned. It is an
  // assertion because the loop below reads row 3.
  ASSERT_TRUE(WaitFor([&] { return second->count() == 5; }));
  for (TQyColorCombo* c : {first, second}) {
    EXPECT_EQ(c->count(), 5);
    EXPECT_EQ(c->itemText(3), "Custom2");
    EXPECT_EQ(c->ItemColor(3), RGB(10, 20, 30));
  }
  EXPECT_EQ(first->currentIndex(), 3);  // the selection lands on the new colour
  // The new row comes after the second combo's selection, so its index stays valid and no change
  // is reported.
  EXPECT_EQ(second->currentIndex(), 0);
  EXPECT_EQ(changesOfSecond, 0);
  second->SetSelectedColor(RGB(10, 20, 30));
  EXPECT_EQ(second->GetSelectedColorName(), "Custom2");
}

TEST(ColorComboTest, ACancelledColourDialogChangesNothing) {
  TQyColorCombo combo;
  combo.WantNewColor = true;
  combo.AssignColors({{"Red", RGB(255, 0, 0)}});
  combo.ChooseColor = [](TColor) { return std::optional<TColor>(); };
  combo.setCurrentIndex(1);
  combo.Change();
  EXPECT_EQ(combo.count(), 2);
  // The selection stays on the new-colour entry, row 1 after Red; it does not jump back to a
  // colour.
  EXPECT_EQ(combo.currentIndex(), 1);
}

TEST(ReplaceParamTest, PlaceholdersAreReplacedIgnoringCaseAndOnlyOnce) {
  // An entry without an equals sign names no value and has no effect.
  EXPECT_EQ(ReplaceParams("Dear {name}, {NAME}!", {"Name=Ann", "novalue"}), "Dear Ann, Ann!");
  // A value holding its own placeholder is inserted once, not for ever.
  EXPECT_EQ(ReplaceParam("<{x}>", "x", "{X}{x}"), "<{X}{x}>");
  EXPECT_EQ(ReplaceParam("{other}", "x", "1"), "{other}");
}

// The rules keep two scales: the caller's units and the bar's, which are the caller's times
// Factor.
TEST(ScrollRulesTest, CallerUnitsScaleToTheScrollBar) {
  TQyScrollRules r;
  r.SetSmallChange(1);
  r.SetFullRange(1000);
  r.SetVisibleRange(100);
  EXPECT_EQ(r.Factor(), 100);
  // The furthest position leaves the last page in view: (1000 - 100) * 100 = 90000.
  EXPECT_EQ(r.EndPosition(), 90000);
  // A large step is a page less one small step, 10000 - 100, so a little of the old page stays
  // visible.
  EXPECT_EQ(r.Bar().LargeChange, 9900);
  EXPECT_EQ(r.Bar().Maximum, 99999);
  EXPECT_EQ(r.Bar().Page, 10000);
  // The Windows convention: the thumb's size counts as part of the range, so the largest position
  // is Maximum - Page + 1, here 99999 - 10000 + 1.
  EXPECT_EQ(r.Bar().Maximum - r.Bar().Page + 1, r.EndPosition());
  r.SetPosition(12);
  EXPECT_EQ(r.BasePosition(), 1200);
  EXPECT_TRUE(r.SetBasePosition(95000));  // past the end: brought back
  EXPECT_TRUE(r.AtFullStroke());
  EXPECT_EQ(r.GetPosition(), 900);

  // Fully visible: hidden, the other values kept.
  r.SetVisibleRange(1000);
  EXPECT_FALSE(r.Visible());
  EXPECT_EQ(r.Factor(), 100);
  EXPECT_EQ(r.Bar().Maximum, 99999);
  // Both ranges are raised to at least 1, whether given zero or a negative number.
  r.SetVisibleRange(0);
  EXPECT_EQ(r.VisibleRange(), 1);
  r.SetFullRange(-4);
  EXPECT_EQ(r.FullRange(), 1);
}

TEST(ScrollRulesTest, StepsStayInScrollBarUnitsWhenTheFactorChanges) {
  TQyScrollRules r;
  r.SetSmallChange(50);
  EXPECT_EQ(r.Bar().SmallChange, 5000);
  r.SetFullRange(200000);
  r.SetVisibleRange(32000);
  EXPECT_EQ(r.Factor(), 1);
  r.SetVisibleRange(3277);
  EXPECT_EQ(r.Factor(), 10);
  // The step is stored in bar units and stays 5000 when the factor falls from 100 to 10. Read back
  // in the caller's units, the 50 that was set has become 500.
  EXPECT_EQ(r.GetSmallChange(), 500);
  // 4000 * 10 = 40000 bar units is refused, although the stored 5000 was accepted.
  EXPECT_THROW(r.SetSmallChange(4000), std::out_of_range);
}

TEST(ScrollBarTest, TheWidgetShowsTheThumbTravelAndClampsTheEnd) {
  QWidget form;
  auto* bar = new TQyScrollBar(Qt::Vertical, &form);
  bar->SetFullRange(1000);
  bar->SetVisibleRange(100);
  // Qt's maximum is the last position itself and does not include the page, so it equals the
  // rules' EndPosition, not their Maximum of 99999.
  EXPECT_EQ(bar->maximum(), 90000);
  EXPECT_EQ(bar->pageStep(), 10000);
  bar->SetPosition(450);
  EXPECT_EQ(bar->value(), 45000);
  EXPECT_EQ(bar->Position(), 450);
  bar->SetVisibleRange(1000);
  // The form is never shown, so isVisible would be false in any case; isHidden tells that the bar
  // itself was hidden.
  EXPECT_TRUE(bar->isHidden());
}

TEST(RepeatButtonTest, RepeatsAt400ThenEvery100MillisecondsWhileHeld) {
  FakeClock clock;
  QWidget form;
  auto* button = new TRepeatButton(&form, clock.Factory());
  // Large enough for the press at (2, 2) to fall inside the button.
  button->resize(20, 20);
  form.show();
  std::vector<int> clicks;
  button->OnClick = [&](QObject*) { clicks.push_back(clock.now_); };
  Press(button, QEvent::MouseButtonPress);
  clock.Advance(399);
  EXPECT_TRUE(clicks.empty());
  // 399 + 301 = 700, so the last expiry falls on the final millisecond and must be included.
  clock.Advance(301);
  EXPECT_EQ(clicks, (std::vector<int>{400, 500, 600, 700}));
  Press(button, QEvent::MouseButtonRelease);  // the release clicks once more
  clock.Advance(500);
  // Four repeats and the release make five; the 500 further milliseconds add nothing, which shows
  // that the release stopped the timer.
  EXPECT_EQ(clicks.size(), 5u);
  EXPECT_FALSE(button->Timer().Active());

  // Not repeatable: only the release's click.
  clicks.clear();
  button->SetRepeatable(false);
  Press(button, QEvent::MouseButtonPress);
  clock.Advance(1000);
  Press(button, QEvent::MouseButtonRelease);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST(RepeatButtonTest, AFailingClickStopsTheRepeatSilently) {
  FakeClock clock;
  QWidget form;
  auto* button = new TRepeatButton(&form, clock.Factory());
  button->resize(20, 20);
  form.show();
  int clicks = 0;
  button->OnClick = [&](QObject*) {
    ++clicks;
    throw std::runtime_error("boom");
  };
  Press(button, QEvent::MouseButtonPress);
  // Time enough for seven clicks, from 400 to 1000. The count of one shows that the timer stopped
  // at the first, and the exception must not come out of Advance.
  clock.Advance(1000);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->Timer().Active());
  // The next press arms it again.
  button->OnClick = [&](QObject*) { ++clicks; };
  // The handler is replaced before this release, because the release clicks too and the old one
  // would throw again. The counter is reset afterwards to leave that click out.
  Press(button, QEvent::MouseButtonRelease);
  clicks = 0;
  Press(button, QEvent::MouseButtonPress);
  clock.Advance(400);
  EXPECT_EQ(clicks, 1);
}

TEST(SpinRulesTest, LimitsApplyOnSetAndWhenLeavingTheEdit) {
  TQySpinRules r;
  r.SetValue(-5);
  EXPECT_EQ(r.Value(), 0);  // a minimum of 0 keeps values positive
  r.SetValue(1000000);
  EXPECT_EQ(r.Value(), 1000000);
  r.MinValue = 1;
  r.SetMaxValue(10);
  r.SetValue(11);
  EXPECT_EQ(r.Value(), 10);
  EXPECT_EQ(r.Text(), "10");
  r.HasFocus = true;
  // While the edit has the focus a value over the maximum is kept, so the user can type through
  // values outside the limits. Exit then brings 15 back to 10.
  r.TextEdited("15");
  EXPECT_EQ(r.Value(), 15);
  r.Exit();
  EXPECT_EQ(r.Value(), 10);
  r.TextEdited("abc");
  // Unreadable text counts as 0, even below the minimum of 1, since the limits wait for Exit.
  EXPECT_EQ(r.Value(), 0);
  r.DisplayZeroAsBlank = true;
  r.HasFocus = false;
  // Without this the minimum of 1 would raise the zero, and there would be no blank to see.
  r.MinValue = 0;
  r.SetValue(0);
  EXPECT_EQ(r.Text(), "");
}

TEST(SpinRulesTest, FormatDecidesTheKeysAndTheSpinSteps) {
  TQySpinRules r;
  EXPECT_FALSE(r.KeyAllowed(","));
  r.SetFormat("0.00");
  EXPECT_TRUE(r.KeyAllowed(","));  // the user's decimal separator
  EXPECT_FALSE(r.KeyAllowed("a"));
  std::vector<std::string> events;
  r.OnChange = [&] { events.push_back("change"); };
  r.OnSpin = [&] { events.push_back("spin"); };
  r.SetValue(1);
  // Setting the value reports a change as well; it is dropped so that only the events of Up
  // remain.
  events.clear();
  r.Step = 0.5;
  r.Up();
  // 0.5 and 1.5 are exact in binary, so comparing for equality is sound here.
  EXPECT_EQ(r.Value(), 1.5L);
  EXPECT_EQ(r.Text(), "1,50");
  // The order counts: a spin handler runs after the change has been reported.
  EXPECT_EQ(events, (std::vector<std::string>{"change", "spin"}));
}

TEST(SpinEditTest, TheButtonsStepTheValueAndRefusedKeysAreDropped) {
  QWidget form;
  auto* edit = new TQySpinEdit(&form);
  edit->resize(77, 21);
  form.show();
  edit->SetValue(3);
  edit->DoOnUpClick();
  EXPECT_EQ(edit->text(), "4");
  edit->SpinButton()->DownButton()->click();
  EXPECT_EQ(edit->text(), "3");
  edit->setFocus();
  // Puts the cursor at the end without selecting, so the 5 is appended to the 3. Over a selection
  // it would replace it.
  edit->end(false);
  Key(edit, Qt::Key_A, Qt::NoModifier, "a");
  Key(edit, Qt::Key_5, Qt::NoModifier, "5");
  EXPECT_EQ(edit->text(), "35");
  EXPECT_EQ(edit->Value(), 35);
}

TEST(PeriodRulesTest, MonthModeKeepsTheSelectedDateInsideItsPeriod) {
  TQyPeriodRules r;
  r.SetPeriodicity(prMonth);
  const TDateTime march15 = EncodeDate(2024, 3, 15);
  r.SetDate(march15);
  // Periods are consecutive numbers, which is why April is expected below as march + 1.
  const std::int32_t march = DateToPeriod(march15, prMonth);
  EXPECT_EQ(r.Value(), march);
  EXPECT_EQ(r.SelectedDate(), march15);
  r.SetDate(EncodeDate(2024, 3, 20));
  EXPECT_EQ(r.Value(), march);
  // Another day of the same month moves the selected date and leaves the value alone, so the two
  // must be kept separately.
  EXPECT_EQ(r.SelectedDate(), EncodeDate(2024, 3, 20));
  r.SetDate(EncodeDate(2024, 4, 2));
  EXPECT_EQ(r.Value(), march + 1);
  // A value set as a number selects the period's first date.
  r.SetValue(march);
  EXPECT_EQ(r.SelectedDate(), EncodeDate(2024, 3, 1));
  EXPECT_FALSE(r.Text().empty());
  // An unreadable text leaves the value as it is.
  r.TextEdited("nonsense");
  EXPECT_EQ(r.Value(), march);
}

TEST(PeriodRulesTest, ABracketedFormatNamesThePeriodicity) {
  TQyPeriodRules r;
  r.SetDate(EncodeDate(2024, 3, 15));
  // The date is set first, so this also checks that changing the periodicity converts the value
  // and keeps the date. The bracketed name is not part of the text shown.
  r.SetFormat("[Year]yyyy");
  EXPECT_EQ(r.Periodicity(), prYear);
  EXPECT_EQ(r.Value(), DateToPeriod(EncodeDate(2024, 3, 15), prYear));
  EXPECT_EQ(r.Text(), "2024");
  try {
    r.SetFormat("[Fortnight]xx");
    // FAIL returns from the test and does not throw, so the handler below cannot mistake it for
    // the expected error.
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 42);
  }
}

TEST(CalendarMonthTest, WeeksFillFromTheFirstColumnOfTheWeek) {
  // September 2024 starts on a Sunday.
  const TCalendarMonth sundayFirst = TCalendarMonth::Build(EncodeDate(2024, 9, 10), false);
  EXPECT_EQ(sundayFirst.Cells[1][0].Day, 1);  // no days of August in row 1
  EXPECT_EQ(sundayFirst.Cells[1][0].Kind, TCalendarMonth::ckWeekendDay);
  EXPECT_TRUE(sundayFirst.WeekendColumn(0));
  EXPECT_TRUE(sundayFirst.WeekendColumn(6));
  EXPECT_FALSE(sundayFirst.WeekendColumn(1));
  // With Monday first the Sunday is column 6 and August fills row 1 before it.
  const TCalendarMonth mondayFirst = TCalendarMonth::Build(EncodeDate(2024, 9, 10), true);
  EXPECT_EQ(mondayFirst.Cells[1][6].Day, 1);
  // The 1st is in column 6, so column 0 lies six days earlier, on 26 August.
  EXPECT_EQ(mondayFirst.Cells[1][0].Day, 26);
  EXPECT_EQ(mondayFirst.Cells[1][0].Kind, TCalendarMonth::ckOtherMonth);
  EXPECT_TRUE(mondayFirst.WeekendColumn(5));
  // 30 September is a Monday (row 6, column 0); October fills the rest of that row.
  EXPECT_EQ(mondayFirst.Cells[6][0].Day, 30);
  EXPECT_EQ(mondayFirst.Cells[6][6].Day, 6);
  EXPECT_EQ(mondayFirst.Cells[6][6].Kind, TCalendarMonth::ckOtherMonth);
}

TEST(PeriodEditTest, APickInTheCalendarGivesTheMonthsPeriod) {
  QWidget form;
  auto* edit = new TQyPeriodEdit(&form);
  form.show();
  edit->SetPeriodicity(prMonth);
  edit->SetDate(EncodeDate(2024, 3, 15));
  edit->DoOnDropDownClick();
  ASSERT_NE(edit->CalendarGrid(), nullptr);
  ASSERT_TRUE(edit->Popup()->isVisible());
  // The cell showing 2 April (after March's last day, in silver).
  int row = -1, column = -1;
  // The search starts at row 4 because 2 March shows the same text in the first week. In March
  // 2024 the 2nd of April falls in row 6, whichever day the week starts on.
  for (int r = 4; r < 7 && row < 0; ++r)
    for (int c = 0; c < 7; ++c)
      if (edit->CalendarGrid()->item(r, c)->text() == "2" && r > 3) row = r, column = c;
  ASSERT_GE(row, 0);
  edit->PickCell(row, column);
  EXPECT_EQ(edit->Popup(), nullptr);  // a pick closes the calendar
  EXPECT_EQ(edit->Value(), DateToPeriod(EncodeDate(2024, 4, 1), prMonth));
  // The value names the whole of April, while the selected date keeps the day that was picked.
  EXPECT_EQ(edit->PeriodRules().SelectedDate(), EncodeDate(2024, 4, 2));
}

}  // namespace
}  // namespace qy

#include <QTextCharFormat>
#include <QTextCursor>

#include "lib/gui/simple_controls.h"

namespace qy {
namespace {

TEST(QyRichEditTest, PlaceholdersTakeTheirValueAndFormatting) {
  TQyRichEdit edit;
  edit.setHtml("Dear <b>{Name}</b>, {x} and {NAME}.");
  // The value of x contains its own placeholder and must be inserted once. An entry without an
  // equals sign is passed over.
  edit.Params = {"name=Ann", "x={X}!", "nothing"};
  edit.ReplaceParams();
  EXPECT_EQ(edit.toPlainText(), "Dear Ann, {X}! and Ann.");
  QTextCursor cursor(edit.document());
  // "Dear " takes five characters, so position 6 is just after the A, and charFormat describes the
  // character before the cursor.
  cursor.setPosition(6);  // inside the bold "Ann"
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST(QyRichEditTest, TextHeightIsZeroEmptyAndMinusOneWhenTooLong) {
  TQyRichEdit edit;
  EXPECT_EQ(edit.TextHeight(96, 200, 100, 0), 0);
  edit.setPlainText("one line");
  const int one = edit.TextHeight(96, 200, 100, 0);
  EXPECT_GT(one, 0);
  edit.setPlainText(QString("many words ").repeated(200));
  // The -1 sets text that does not fit apart from empty text, which gives 0.
  EXPECT_EQ(edit.TextHeight(96, 200, 100, 0), -1);
}

TEST(QyRichEditTest, TheTextReachesTheMemoServiceAsStyledRuns) {
  TQyRichEdit edit;
  // Set before the HTML, so runs that name no font of their own report Arial 10.
  edit.document()->setDefaultFont(QFont("Arial", 10));
  edit.setHtml(
      "<p align=\"center\" style=\"margin-left:24px\">Hi <b>{who}</b> "
      "<span style=\"color:#ff0000; font-size:14pt\">red</span></p><p>next</p>");
  edit.Params = {"who=Ann"};
  edit.ReplaceParams();
  const auto paragraphs = edit.ToRichDocument().Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0].Format.Alignment, rich::TRichAlignment::raCenter);
  // 24 pixels of margin become 360: the indent's unit is a fifteenth of a pixel.
  EXPECT_EQ(paragraphs[0].Format.LeftIndent, 24 * 15);
  // The runs are "Hi ", "Ann", the single space after the bold part, and "red"; the space is a run
  // because its formatting differs from both neighbours.
  ASSERT_EQ(paragraphs[0].Runs.size(), 4u);
  EXPECT_EQ(paragraphs[0].Runs[0].Text, "Hi ");
  EXPECT_EQ(paragraphs[0].Runs[0].Font.Face, "Arial");
  EXPECT_EQ(paragraphs[0].Runs[0].Font.Size, 10);
  EXPECT_EQ(paragraphs[0].Runs[1].Text, "Ann");
  EXPECT_TRUE(paragraphs[0].Runs[1].Font.Bold);
  EXPECT_EQ(paragraphs[0].Runs[3].Text, "red");
  EXPECT_EQ(paragraphs[0].Runs[3].Font.Color, RGB(255, 0, 0));
  EXPECT_EQ(paragraphs[0].Runs[3].Font.Size, 14);
  EXPECT_EQ(paragraphs[1].Runs[0].Text, "next");
}

// Records what the control prints.
class TRecordingRichSurface : public rich::TRichTextSurface {
 public:
  std::vector<std::string> texts;
  void DrawText(std::int32_t, std::int32_t, const rich::TRichFont&, std::string_view text,
                const rich::TRichBox*) override {
    // Copies the text, because a view need not stay valid after the call.
    texts.emplace_back(text);
  }
};

TEST(QyRichEditTest, PrintContinuesWhereTheLastBoxStopped) {
  TQyRichEdit edit;
  edit.document()->setDefaultFont(QFont("Arial", 10));
  edit.setPlainText("one\ntwo\nthree\nfour\nfive");
  // The five short paragraphs take one line each, so a fifth of the height is one line.
  const int line = edit.TextHeight(96, 96, 200, 1000, 0) / 5;
  ASSERT_GT(line, 0);
  const rich::TRichBox box{0, 0, 200, 2 * line};
  std::vector<std::vector<std::string>> pages;
  // Print reads the starting character from this and writes back where the next box begins. Zero
  // means both the start and nothing left, hence a loop that tests at its end.
  int first = 0;
  do {
    TRecordingRichSurface surface;
    const int bottom = edit.Print(&surface, 96, 96, box, first);
    EXPECT_EQ(bottom, static_cast<int>(surface.texts.size()) * line);
    pages.push_back(surface.texts);
    // Three pages are expected; this ends the test if Print never reports that it is done.
    ASSERT_LT(pages.size(), 5u);
  } while (first != 0);
  EXPECT_EQ(pages,
            (std::vector<std::vector<std::string>>{{"one", "two"}, {"three", "four"}, {"five"}}));
  // "one" and "two" with their line ends take 4 + 4 = 8 characters, so offset 8 starts "three" and
  // three lines remain.
  EXPECT_EQ(edit.TextHeight(96, 96, 200, 1000, 8), 3 * line);  // from "three" on
}

TEST(EditMaskTest, WindowsMasksBecomeQtInputMasks) {
  // A mask has up to three parts: the pattern, whether literals are saved, and the blank
  // character. Parts left out default to saving and "_". Digits swap meaning: a required one is 0
  // in the Windows mask and 9 in Qt's, and the optional one the other way round.
  struct Case {
    std::string mask, qt;
    bool save;
  } cases[] = {
      {"!99/99/0000;1;_", "00/00/9999;_", true},
      {"000-LL;0;*", "999-AA;*", false},
      {">LLL<lll", ">AAA<aaa;_", true},
      {"<>Aa\\0_C;0", "!Nn\\0 X;_", false},  // no case, an escaped 0, a space
      {"N 9", "\\N 0;_", true},              // Qt's own mask letters kept literal
      {"", "", true},
  };
  for (const Case& c : cases) {
    const TEditMask m = ParseEditMask(c.mask);
    EXPECT_EQ(m.QtMask, c.qt) << c.mask;
    EXPECT_EQ(m.SaveLiterals, c.save) << c.mask;
  }
}

TEST(EditMaskTest, TheValueKeepsOrDropsTheLiterals) {
  TQyMaskEdit date;
  // The middle 0 leaves the literals out of Text, though they are still displayed.
  date.SetEditMask("00/00/0000;0;_");
  date.SetText("25122024");
  EXPECT_EQ(date.displayText(), "25/12/2024");
  EXPECT_EQ(date.Text(), "25122024");
  date.SetEditMask("00/00/0000;1;_");
  date.SetText("25/12/2024");
  EXPECT_EQ(date.Text(), "25/12/2024");
  TQyMaskEdit code;
  code.SetEditMask(">LL-0000;1;_");
  code.setFocus();
  // The dash is not typed: the mask supplies it and the > turns the letters to upper case.
  code.SetText("ab12");
  EXPECT_EQ(code.displayText(), "AB-12__");
  EXPECT_EQ(code.Text(), "AB-12");  // empty positions at the end dropped
}

TEST(QyListBoxTest, ScrollingRunsOnScroll) {
  TQyListBox list;
  // Too small for fifty rows, so there is something to scroll.
  list.resize(100, 60);
  for (int i = 0; i < 50; ++i) list.addItem(QString::number(i));
  list.show();
  int scrolls = 0;
  list.OnScroll = [&](QObject*) { ++scrolls; };
  list.scrollToBottom();
  // Only that the handler ran is checked, not how often one scroll reports.
  EXPECT_GT(scrolls, 0);
}

}  // namespace
}  // namespace qy
