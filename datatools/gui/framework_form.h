// The framework editor (TDlgFrameworkForm): the rows of the report's first
// key's framework with their live totals, the records no row takes, the
// current row's title, level, sign and conditions (one TFilterPanel each),
// the two rules, and the save of the ".fwk" file on OK. It edits the
// engine's own framework; Cancel writes nothing. The rules are
// datatools/framework_rules.h's.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datatools/framework_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace qy {

class TDataEngine;
class TDlgFrameworkForm;
class TFrameworkPopupView;
class TFrameworkPopupViews;

// One condition of the current row: field, operator, values, pick button.
class TFilterPanel : public QWidget {
  Q_OBJECT
 public:
  TFilterPanel(TDlgFrameworkForm& form, TFrameworkFilter& filter, QWidget* parent);
  void ShowFilter();
  // Reads the controls back into the condition (`strict`: 48 for a
  // missing value); `recompute` recomputes the totals after.
  void ApplyToFilter(bool strict, bool recompute);
  void ApplyEdit();
  // A condition without operator becomes "=".
  void ForceEquals();
  TFrameworkFilter& Filter() const { return filter_; }

  QComboBox* cbField;
  QComboBox* cbOperator;
  QTableWidget* grValues;
  QToolButton* btPick;

 private:
  void FieldChange();
  void OperatorChange();
  void PickClick();
  TDataType FieldType() const;
  void SizeValues();

  TDlgFrameworkForm& form_;
  TFrameworkFilter& filter_;
};

class TDlgFrameworkForm : public QDialog {
  Q_OBJECT
  friend class TFilterPanel;

 public:
  explicit TDlgFrameworkForm(TDataEngine& engine, QWidget* parent = nullptr);
  ~TDlgFrameworkForm() override;

  // Reads the framework and shows it (the form's show); the constructor runs it.
  void FormShow();
  void Recompute(bool full);
  void SelectRow(int row);
  int CurrentRow() const { return row_; }
  TFrameworkItem* CurrentItem() const;
  void ApplyFilterPanels(bool strict);
  bool SaveFramework();
  bool Modified() const { return modified_; }
  const TFrameworkTotals& Totals() const { return totals_; }
  // The key's value pick list (`multiple` for IN and NOT IN): the values
  // chosen, none when cancelled. Tests answer from a script.
  std::function<std::vector<std::string>(bool multiple)> PickValues;
  TFramework& Framework() const;
  void done(int result) override;
  // The "_FrameworkPopup" view, made again when the form shows (none when
  // the report is not built on a framework); the report's document holds it
  // (an engine without a report: the form). A double click on a row's title
  // shows its balloon of the rows the row takes.
  TFrameworkPopupView* PopupView() const;
  void ShowRowBalloon(int row);

  QTableWidget* grData;
  QTableWidget* grRemainder;
  QToolButton* btAdd;
  QToolButton* btDelete;
  QToolButton* btMoveUp;
  QToolButton* btMoveDown;
  QLineEdit* eRowTitle;
  QRadioButton* rbChapter;
  QRadioButton* rbParagraph;
  QRadioButton* rbPlain;
  QCheckBox* chToggleSign;
  QWidget* pnFilters;
  QScrollArea* sbInclude;
  QScrollArea* sbExclude;
  QCheckBox* chWantExhaustivity;
  QCheckBox* chWantUnicity;
  QCheckBox* chAutoCompute;
  QPushButton* btComputeNow;
  QPushButton* btOk;
  QPushButton* btCancel;
  QTimer tmEntry;

 private:
  void BuildMeasureTable();
  void ShowCurrentItem();
  void SyncFilterPanels(std::vector<TFrameworkFilter>& list, QScrollArea* box,
                        std::vector<TFilterPanel*>& panels);
  void EnsureBlankRow();
  void ShowRows();
  void RowClicked(int row);
  void SetLevel(int level);
  void MoveRow(int delta);
  void EntryTimer();
  std::string Language() const;

  TDataEngine& engine_;
  std::vector<std::string> fieldNames_;  // the key's description, then each measure's
  std::vector<TDbField*> fields_;
  std::vector<TDataType> fieldTypes_;
  TFrameworkTotals totals_;
  std::vector<TFilterPanel*> includePanels_, excludePanels_;
  TFilterPanel* timerPanel_ = nullptr;
  int row_ = -1;
  bool updating_ = false;
  bool modified_ = false;
  bool inSync_ = true;
  std::string proposedName_;
  // The report's side of the view, or the form's own without a report.
  TFrameworkPopupViews& PopupViews();
  std::unique_ptr<TFrameworkPopupViews> ownPopupViews_;
};

}  // namespace qy
