// Number and period entry: TQySpinEdit (an edit with an up/down button pair,
// TSpinButton) and TQyPeriodEdit (the same for dates and periods, with a
// drop-down month calendar). Their rules are TQySpinRules / TQyPeriodRules.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <memory>

#include "lib/gui/controls.h"
#include "lib/gui/repeat_timer.h"
#include "lib/gui/spin_rules.h"

class QLabel;
class QTableWidget;

namespace qy {

// A tool button that clicks again while held: after 400 ms, then every 100 ms.
class TTimerSpeedButton : public QToolButton {
 public:
  explicit TTimerSpeedButton(QWidget* parent, const TRepeatTimerFactory& timers);
  TNotifyEvent OnClick;
  bool AllowTimer = true;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void TimerExpired();
  TRepeatTimerFactory timers_;
  std::unique_ptr<TRepeatTimer> timer_;  // made on first use
};

class TSpinButton : public QWidget {
 public:
  explicit TSpinButton(QWidget* parent, const TRepeatTimerFactory& timers = NewQtRepeatTimer);
  TNotifyEvent OnUpClick;
  TNotifyEvent OnDownClick;
  TTimerSpeedButton* UpButton() const { return up_; }
  TTimerSpeedButton* DownButton() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TTimerSpeedButton* up_;
  TTimerSpeedButton* down_;
  TTimerSpeedButton* focused_;
};

class TQySpinEdit : public QLineEdit {
 public:
  explicit TQySpinEdit(QWidget* parent = nullptr);
  ~TQySpinEdit() override;

  TNotifyEvent OnChange;
  TNotifyEvent OnSpin;
  TQySpinRules& Rules() { return *rules_; }
  long double Value() const { return rules_->Value(); }
  void SetValue(long double v);
  void SetFormat(const std::string& format);
  void SetMinValue(long double v);
  void SetMaxValue(long double v);
  TSpinButton* SpinButton() const { return spin_; }
  void DoOnUpClick();
  void DoOnDownClick();

 protected:
  TQySpinEdit(QWidget* parent, std::unique_ptr<TQySpinRules> rules, int buttonMargin);
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void SyncText();
  virtual void Draw();

  std::unique_ptr<TQySpinRules> rules_;
  TSpinButton* spin_;
  int buttonMargin_;
};

class TQyPeriodEdit : public TQySpinEdit {
 public:
  explicit TQyPeriodEdit(QWidget* parent = nullptr);
  ~TQyPeriodEdit() override;

  TQyPeriodRules& PeriodRules() { return static_cast<TQyPeriodRules&>(*rules_); }
  void SetPeriodicity(TPeriodicity p);
  void SetDate(TDateTime date);

  // The calendar drop-down; the popup lives until it closes.
  void DoOnDropDownClick();
  QWidget* Popup() const { return popup_; }
  QTableWidget* CalendarGrid() const { return grid_; }
  // Shows the month of `d` in the open calendar.
  void Display(TDateTime d);
  // A press and a release on a calendar cell.
  void PickCell(int row, int column);

 protected:
  void Draw() override;

 private:
  void CreateControls();
  void ClosePopup();

  QToolButton* dropDown_;
  QWidget* popup_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLabel* monthLabel_ = nullptr;
  QLabel* periodLabel_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  TCalendarMonth shown_{};
  TDateTime shownDate_ = 0;
};

}  // namespace qy
