/*
 * Runs number and period edit boxes whose text and stepping live in a rules object: the widgets
 * pass keys, edits and clicks to rules_, and SyncText copies its text back. A step starts in a
 * TTimerSpeedButton, by click or repeat, and goes through TSpinButton to the edit's DoOnUpClick or
 * DoOnDownClick. TQyPeriodEdit adds a calendar popup, built anew at each opening by
 * CreateControls, which must run before Display can fill it. Display refills the grid only when
 * the date differs from shownDate_, so callers zero that field to force a repaint.
 */
#include "lib/gui/spin_edit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <cmath>

#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// A button held for 650 ms steps at 400, 500 and 600 ms, and once more when released under the
// pointer.
constexpr int kFirstSpinRepeatMs = 400;
constexpr int kNextSpinRepeatMs = 100;
constexpr int kSpinButtonWidth = 16;
constexpr int kSpinEditHeight = 21;

QString SpinQ(const std::string& text) { return QString::fromStdString(text); }

std::string SpinText(std::uint16_t number, const std::string& english) {
  const std::string text = LangTextsBound() ? LangStr(number) : std::string();
  return text.empty() ? english : text;
}

const char* const kEnglishDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnglishMonthNames[12] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
const char* const kEnglishPeriodicities[8] = {"Day",     "Week",     "Month",     "Two months",
                                              "Quarter", "4 months", "Half year", "Year"};

}  // namespace

// ----- TTimerSpeedButton and TSpinButton -----

TTimerSpeedButton::TTimerSpeedButton(QWidget* parent, const TRepeatTimerFactory& timers)
    : QToolButton(parent), timers_(timers) {
  // The event loop cannot carry an error further: the click reports it.
  connect(this, &QAbstractButton::clicked, this, [this] {
    try {
      if (OnClick) OnClick(this);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
}

// The timer is made at the first press that needs it and then reused; its interval is set at each
// press because TimerExpired leaves it at 100 ms.
void TTimerSpeedButton::mousePressEvent(QMouseEvent* event) {
  QToolButton::mousePressEvent(event);
  if (!AllowTimer) return;
  if (!timer_) {
    timer_ = timers_();
    timer_->OnTimer = [this] { TimerExpired(); };
  }
  timer_->SetInterval(kFirstSpinRepeatMs);
  timer_->Start();
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  QToolButton::mouseReleaseEvent(event);
  if (timer_) timer_->Stop();
}

// While the pointer is dragged off the button, isDown() is false and the step is skipped, but the
// timer keeps running, so the repeat goes on when the pointer returns. An exception from the
// handler ends the repeat until the next press.
void TTimerSpeedButton::TimerExpired() {
  timer_->SetInterval(kNextSpinRepeatMs);
  if (!isDown()) return;
  try {
    if (OnClick) OnClick(this);
  } catch (const std::exception& e) {
    timer_->Stop();
    UnRaiseError(e);  // the event loop cannot carry it further
  }
}

TSpinButton::TSpinButton(QWidget* parent, const TRepeatTimerFactory& timers)
    : QWidget(parent),
      up_(new TTimerSpeedButton(this, timers)),
      down_(new TTimerSpeedButton(this, timers)),
      focused_(up_) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (TTimerSpeedButton* b : {up_, down_}) b->setFocusPolicy(Qt::NoFocus);
  up_->OnClick = [this](QObject*) {
    if (OnUpClick) OnUpClick(this);
  };
  down_->OnClick = [this](QObject*) {
    if (OnDownClick) OnDownClick(this);
  };
  resize(20, 25);
}

// The halves overlap by one pixel: at a height of 25 the upper is 12 high, and the lower starts at
// 11 with a height of 14, reaching the bottom edge.
void TSpinButton::resizeEvent(QResizeEvent*) {
  const int w = std::max(15, width());
  const int upHeight = height() / 2;
  up_->setGeometry(0, 0, w, upHeight);
  down_->setGeometry(0, upHeight - 1, w, height() - upHeight + 1);
}

// Up and Down also make their button the one that Space clicks; until then Space clicks the up
// button.
void TSpinButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: focused_ = up_, up_->click(); break;
    case Qt::Key_Down: focused_ = down_, down_->click(); break;
    case Qt::Key_Space: focused_->click(); break;
    default: break;
  }
}

// ----- TQySpinEdit -----

TQySpinEdit::TQySpinEdit(QWidget* parent)
    : TQySpinEdit(parent, std::make_unique<TQySpinRules>(), 3) {}

TQySpinEdit::TQySpinEdit(QWidget* parent, std::unique_ptr<TQySpinRules> rules, int buttonMargin)
    : QLineEdit(parent),
      rules_(std::move(rules)),
      spin_(new TSpinButton(this)),
      buttonMargin_(buttonMargin) {
  spin_->OnUpClick = [this](QObject*) { DoOnUpClick(); };
  spin_->OnDownClick = [this](QObject*) { DoOnDownClick(); };
  // The text is synchronised before the owner's OnChange runs, so that a handler reading the box
  // finds the new text.
  rules_->OnChange = [this] {
    SyncText();
    if (OnChange) OnChange(this);
  };
  rules_->OnSpin = [this] {
    if (OnSpin) OnSpin(this);
  };
  // textEdited reports the user's edits but not setText, so SyncText cannot feed the rules' text
  // back into them.
  connect(this, &QLineEdit::textEdited, this,
          [this](const QString& text) { rules_->TextEdited(text.toStdString()); });
  setTextMargins(0, 0, kSpinButtonWidth + buttonMargin_, 0);
  resize(77, kSpinEditHeight);
  setFixedHeight(kSpinEditHeight);
}

// Detaches the callbacks, which capture this, so that the rules cannot call into a control being
// destroyed.
TQySpinEdit::~TQySpinEdit() {
  rules_->OnChange = nullptr;
  rules_->OnSpin = nullptr;
}

// Setting an equal text would still move the cursor to the end and drop the selection and the undo
// history, which would disturb typing.
void TQySpinEdit::SyncText() {
  if (text().toStdString() != rules_->Text()) setText(SpinQ(rules_->Text()));
}

void TQySpinEdit::SetValue(long double v) {
  rules_->SetValue(v);
  SyncText();
}

void TQySpinEdit::SetFormat(const std::string& format) {
  rules_->SetFormat(format);
  SyncText();
}

void TQySpinEdit::SetMinValue(long double v) {
  rules_->SetMinValue(v);
  SyncText();
}

void TQySpinEdit::SetMaxValue(long double v) {
  rules_->SetMaxValue(v);
  SyncText();
}

// The order matters: setText drops the selection, so selectAll comes after SyncText. With
// everything selected, the next typed character replaces the value.
void TQySpinEdit::DoOnUpClick() {
  rules_->Up();
  SyncText();
  setFocus();
  selectAll();
}

void TQySpinEdit::DoOnDownClick() {
  rules_->Down();
  SyncText();
  setFocus();
  selectAll();
}

// Asks the rules about printable characters and Backspace. Keys without text such as the arrows,
// control codes such as Enter, and Ctrl shortcuts go straight to QLineEdit. A refused key is still
// accepted as an event, so that it does not travel on to the parent.
void TQySpinEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool character = !typed.isEmpty() && (typed[0].isPrint() || typed[0] == QChar('\b'));
  if (character && !(event->modifiers() & Qt::ControlModifier) &&
      !rules_->KeyAllowed(typed.toStdString())) {
    QApplication::beep();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TQySpinEdit::focusInEvent(QFocusEvent* event) {
  rules_->HasFocus = true;
  QLineEdit::focusInEvent(event);
}

// HasFocus is cleared before Exit, so the rules finish the entry as an unfocused box; the sync
// then shows whatever text Exit left.
void TQySpinEdit::focusOutEvent(QFocusEvent* event) {
  rules_->HasFocus = false;
  rules_->Exit();
  SyncText();
  QLineEdit::focusOutEvent(event);
}

void TQySpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  Draw();
}

void TQySpinEdit::Draw() {
  spin_->setGeometry(width() - kSpinButtonWidth - buttonMargin_, 0, kSpinButtonWidth, height() - 3);
}

// ----- TQyPeriodEdit -----

TQyPeriodEdit::TQyPeriodEdit(QWidget* parent)
    : TQySpinEdit(parent, std::make_unique<TQyPeriodRules>(), 19),
      dropDown_(new QToolButton(this)) {
  dropDown_->setArrowType(Qt::DownArrow);
  dropDown_->setFocusPolicy(Qt::NoFocus);
  dropDown_->setCursor(Qt::ArrowCursor);
  connect(dropDown_, &QToolButton::clicked, this, [this] { DoOnDropDownClick(); });
  setTextMargins(0, 0, kSpinButtonWidth + 19, 0);
  resize(121, kSpinEditHeight);
}

TQyPeriodEdit::~TQyPeriodEdit() { delete popup_; }

// At a width of 121 the drop-down button starts at 102, just where the spin buttons, placed at 86
// and 16 wide, end.
void TQyPeriodEdit::Draw() {
  dropDown_->setGeometry(width() - 19, 0, 16, height() - 3);
  TQySpinEdit::Draw();
}

void TQyPeriodEdit::SetPeriodicity(TPeriodicity p) {
  PeriodRules().SetPeriodicity(p);
  SyncText();
}

void TQyPeriodEdit::SetDate(TDateTime date) {
  PeriodRules().SetDate(date);
  SyncText();
  if (grid_) {
    // The page is kept across the reset, so pressing a greyed day of a neighbouring month marks it
    // without turning to that month.
    const TDateTime shown = shownDate_;
    shownDate_ = 0;  // the selection moved: repaint the month shown
    Display(shown);
  }
}

void TQyPeriodEdit::DoOnDropDownClick() {
  // A selected date of 0 means none, so today is taken, with the time of day cut off.
  if (PeriodRules().SelectedDate() == 0) SetDate(std::floor(Now()));
  shownDate_ = 0;
  // A click outside hides the popup without deleting it, so the old one goes here. Its replacement
  // starts with an empty grid, which Display fills because shownDate_ is 0.
  delete popup_;
  popup_ = new QWidget(this, Qt::Popup);
  popup_->setAttribute(Qt::WA_DeleteOnClose, false);
  popup_->resize(230, 210);
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
  QPoint at = mapToGlobal(QPoint(0, height() + 3));
  at.setX(std::min(at.x(), screen.width() - 30 - popup_->width()));
  at.setY(std::min(at.y(), screen.height() - 30 - popup_->height()));
  popup_->move(at);
  CreateControls();
  popup_->show();
  Display(PeriodRules().SelectedDate());
}

void TQyPeriodEdit::CreateControls() {
  const auto navButton = [this](int left, Qt::ArrowType arrow, bool twice, auto step) {
    auto* b = new QToolButton(popup_);
    b->setGeometry(left, 4, 25, 18);
    b->setText(twice ? (arrow == Qt::LeftArrow ? "<<" : ">>")
                     : (arrow == Qt::LeftArrow ? "<" : ">"));
    connect(b, &QToolButton::clicked, this, [this, step] { Display(step(shownDate_)); });
  };
  const auto yearStep = [](int years) {
    return [years](TDateTime d) {
      int y = 0, m = 0, day = 0;
      DecodeDate(d, y, m, day);
      y = std::max(1, y + years);
      // The day is cut to the length of the month reached: 29 February 2024 a year back gives 28
      // February 2023.
      return EncodeDate(y, m, std::min(day, DaysInMonth(y, m)));
    };
  };
  navButton(4, Qt::LeftArrow, true, yearStep(-1));
  navButton(28, Qt::LeftArrow, false, [](TDateTime d) { return PrevMonth(d); });
  navButton(168, Qt::RightArrow, false, [](TDateTime d) { return NextMonth(d); });
  navButton(193, Qt::RightArrow, true, yearStep(1));
  monthLabel_ = new QLabel(popup_);
  monthLabel_->setGeometry(54, 5, 114, 13);
  monthLabel_->setAlignment(Qt::AlignCenter);
  QFont bold = monthLabel_->font();
  bold.setBold(true);
  monthLabel_->setFont(bold);
  // One row of day names and six of days; 7 columns of 30 and 7 rows of 16 need 210 by 112 pixels,
  // which fits 214 by 117 without scroll bars.
  grid_ = new QTableWidget(7, 7, popup_);
  grid_->setGeometry(4, 28, 214, 117);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->horizontalHeader()->setDefaultSectionSize(30);
  grid_->verticalHeader()->setDefaultSectionSize(16);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  // The press selects and the click, which comes with the release, closes, so the chosen day is
  // seen highlighted in between. The header row and empty cells do neither.
  connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int column) {
    const TDateTime date =
        shown_.Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].Date;
    if (row > 0 && date != 0) SetDate(date);
  });
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (row > 0 &&
        shown_.Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].Date != 0)
      ClosePopup();
  });
  periodLabel_ = new QLabel(popup_);
  periodLabel_->setGeometry(4, 154, 87, 15);
  periodLabel_->setAlignment(Qt::AlignCenter);
  periodLabel_->setStyleSheet("background: blue; color: white");
  valueLabel_ = new QLabel(popup_);
  valueLabel_->setGeometry(4, 170, 87, 13);
  valueLabel_->setAlignment(Qt::AlignCenter);
  auto* todayPanel = new QLabel(SpinQ(SpinText(Msg::Today, "Today")), popup_);
  todayPanel->setGeometry(132, 154, 87, 15);
  todayPanel->setAlignment(Qt::AlignCenter);
  todayPanel->setStyleSheet("background: white; border: 1px solid red");
  auto* todayDate = new QLabel(
      SpinQ(FormatDateTime(rules_->Formats.ShortDateFormat, Now(), rules_->Formats)), popup_);
  todayDate->setGeometry(132, 170, 87, 13);
  todayDate->setAlignment(Qt::AlignCenter);
}

void TQyPeriodEdit::Display(TDateTime d) {
  if (!grid_) return;
  const TDateTime selected = PeriodRules().SelectedDate();
  if (d != shownDate_) {
    shown_ = TCalendarMonth::Build(d, rules_->Formats.WeekStartsOnMonday);
    monthLabel_->setText(
        SpinQ(SpinText(static_cast<std::uint16_t>(Msg::FirstMonthName + shown_.Month - 1),
                       kEnglishMonthNames[shown_.Month - 1]) +
              " " + std::to_string(shown_.Year)));
    const TDateTime today = std::floor(Now());
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 7; ++c) {
        const TCalendarMonth::TCell& cell =
            shown_.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        QColor font = Qt::black, brush = Qt::white;
        if (r == 0) {
          const int day = shown_.DayOfColumn[static_cast<std::size_t>(c)];
          item->setText(SpinQ(SpinText(static_cast<std::uint16_t>(Msg::FirstShortDayName + day),
                                       kEnglishDayNames[day])));
          brush = Qt::blue;
          font = shown_.WeekendColumn(c) ? Qt::red : Qt::white;
        } else if (cell.Date != 0) {
          item->setText(QString::number(cell.Day));
          font = cell.Kind == TCalendarMonth::ckOtherMonth   ? QColor(Qt::lightGray)
                 : cell.Kind == TCalendarMonth::ckWeekendDay ? QColor(Qt::red)
                                                             : QColor(Qt::black);
        }
        // Comes after the colours by kind, so the selection wins over grey and red.
        if (r > 0 && cell.Date != 0 && cell.Date == selected) font = Qt::white, brush = Qt::blue;
        if (r > 0 && cell.Date == today && cell.Date != 0)
          item->setToolTip(SpinQ(SpinText(Msg::Today, "Today")));
        item->setForeground(font);
        item->setBackground(brush);
        grid_->setItem(r, c, item);
      }
    shownDate_ = d;
  }
  const TPeriodicity p = PeriodRules().Periodicity();
  periodLabel_->setText(
      p < prNone && p <= prYear
          ? SpinQ(SpinText(static_cast<std::uint16_t>(Msg::FirstSelectedPeriodicity + p),
                           kEnglishPeriodicities[p]))
          : QString());
  valueLabel_->setText(SpinQ(rules_->Text()));
  grid_->setFocus();
}

// Sends the signals a mouse press and click would. The calendar must have been built; the second
// signal goes out only if the popup is still visible, since a handler of the first may have closed
// it.
void TQyPeriodEdit::PickCell(int row, int column) {
  emit grid_->cellPressed(row, column);
  if (popup_ && popup_->isVisible()) emit grid_->cellClicked(row, column);
}

void TQyPeriodEdit::ClosePopup() {
  if (!popup_) return;
  popup_->hide();
  // The call can come from a signal of the grid, a child of the popup, so deletion waits for the
  // event loop. Clearing grid_ at once makes SetDate and Display skip the calendar meanwhile.
  popup_->deleteLater();
  popup_ = nullptr;
  grid_ = nullptr;
  selectAll();
  setFocus();
}

}  // namespace qy
