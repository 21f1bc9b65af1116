// The suite's list controls: TQyCombo, an edit box with a two-column
// drop-down list (its rules in TQyComboRules), and TQyColorCombo, a colour
// picker whose new colours reach every colour combo of the form.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <optional>

#include "lib/conversions.h"
#include "lib/gui/combo_rules.h"
#include "lib/gui/controls.h"

class QLabel;
class QTableWidget;
class QToolButton;

namespace qy {

class TQyCombo : public QLineEdit {
 public:
  explicit TQyCombo(QWidget* parent = nullptr);
  ~TQyCombo() override;

  TNotifyEvent OnChange;
  // Fills the items on the first drop-down when none were added.
  TNotifyEvent OnFill;
  // The label that shows the current item's description.
  QLabel* DescLabel = nullptr;

  void AddItem(const std::string& value, const std::string& description);
  void Clear();
  std::vector<std::string> Items() const { return rules_.GetItems(); }
  int GetItemIndex() const { return rules_.GetItemIndex(); }
  void SetItemIndex(int index);
  bool AllowExtraValues() const { return rules_.AllowExtraValues(); }
  void SetAllowExtraValues(bool allow);
  int DropDownCount() const { return rules_.DropDownCount; }
  void SetDropDownCount(int count);
  // Sets the text as typed (the typing rules apply).
  void SetText(const std::string& text);
  std::string Text() const { return rules_.Text(); }

  void DoOnDropDownClick();
  void CloseList();
  QTableWidget* Grid() const { return grid_; }
  QWidget* ListForm() const { return form_; }
  const TQyComboRules& Rules() const { return rules_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SyncText();
  void UpdateListSize();
  void FillGrid();

  TQyComboRules rules_;
  QToolButton* button_;
  QWidget* form_;
  QTableWidget* grid_;
};

class TQyColorCombo : public QComboBox {
 public:
  explicit TQyColorCombo(QWidget* parent = nullptr);

  TNotifyEvent OnChange;
  TNotifyEvent OnNewColor;
  // Asks the user for a colour; by default the colour dialog.
  std::function<std::optional<TColor>(TColor initial)> ChooseColor;
  bool WantColorNames = false;
  bool WantNewColor = false;

  struct TColorItem {
    std::string Name;
    TColor Color;
  };
  void AssignColors(const std::vector<TColorItem>& colors,
                    const std::vector<TColorItem>* more = nullptr);
  TColor GetSelectedColor() const;
  std::string GetSelectedColorName() const;
  void SetSelectedColor(TColor color);
  std::string NewColorName() const;
  // Inserts the colour just before the last item, keeping the selected
  // index, without OnChange.
  void NotifyNewColor(const std::string& name, TColor color);
  TColor ItemColor(int index) const;
  // The user selected an item.
  void Change();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DoOnTimer();

  QTimer newColorTimer_;
};

// A colour of the suite (red in the low byte) as Qt's, and back.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

}  // namespace qy
