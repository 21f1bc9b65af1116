// The restriction editor (TDlgRestrictionForm) and the value pick list
// (TDlgDataSelectForm). The editor's form is never shown: its panel moves
// onto the host's window and floats under the host list's highlighted
// entry; the host fills the inputs, shows the panel and reads the outcome
// in its validation callback. The rules are datatools/restriction_rules.h's.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "datatools/restriction_rules.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QWidget;

namespace qy {

class TDlgRestrictionForm : public QObject {
  Q_OBJECT
 public:
  explicit TDlgRestrictionForm(QWidget* owner);
  ~TDlgRestrictionForm() override;

  // ----- Inputs and outputs (set before ShowPanel, read in the callback)
  bool CanPickValues = false;
  TDataType DataType = dtString;
  std::array<std::string, 2> ParamNames;
  std::vector<std::string> Values;
  bool LocalView = false;
  TDataType LinkType = dtUnknown;
  const TMetaField* MetaField = nullptr;
  bool Changed = false;
  TRestrictionKind ValueKind = rkFixed;
  TSQLOperator Operator = sqNone;
  void* Column = nullptr;
  // The parameter names of the column's database and type (a local view:
  // "Link"), filled by ShowPanel from the dictionary.
  std::vector<std::string> ParamList;
  std::function<void(TDlgRestrictionForm&)> OnValidate;
  // The pick list: the values chosen (one for a single pick); the window
  // opens TDlgDataSelectForm, tests answer from a script.
  std::function<std::vector<std::string>(bool multiple)> PickValues;
  // Today in the user's short date format (a date's default value).
  std::string Today;

  void ShowPanel(QWidget* list);
  void PositionPanel(int x, int y);
  void ValidatePanel();
  void HidePanel();
  bool PanelShown() const { return list_ != nullptr; }

  QFrame* pnRestriction;
  QComboBox* cbOperator;
  QToolButton* btShowValues;
  QToolButton* btClose;
  QRadioButton* rbValue;
  QRadioButton* rbParam;
  QLabel* laValues;
  QStackedWidget* nbValues;
  QTableWidget* grValues;
  QLineEdit* eDateValue0;
  QLineEdit* eDateValue1;
  QWidget* rgBoolValue;
  QRadioButton* rbTrue;
  QRadioButton* rbFalse;
  QComboBox* cbParam0;
  QComboBox* cbParam1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdatePanel();
  void FocusFirst();
  void OperatorChosen(int index);
  void ValueEdited();
  void KindClicked();
  void CellChanged(int row);
  void ShowValues();
  void FocusChanged(QWidget* old, QWidget* now);
  bool Owns(const QWidget* widget) const;
  void CloseReporting();

  // The list the panel is shown on; it may go while the panel is open (the
  // wizard frees its table windows when it closes).
  QPointer<QWidget> list_;
  std::vector<std::string> initialValues_;
  TSQLOperator initialOperator_ = sqNone;
  std::vector<std::string> chosenNames_;
  bool updating_ = false;
};

// The distinct values of a dictionary field, to pick one or several.
class TDlgDataSelectForm : public QDialog {
  Q_OBJECT
 public:
  TDlgDataSelectForm(const std::vector<std::string>& values, bool multiple, QWidget* anchor);
  // The highlighted entries in list order (OK), none otherwise.
  std::vector<std::string> Chosen() const;
  QListWidget* lbValues;
};

// Opens the pick list on `field` under `anchor`; errors of the connector
// reach the caller.
std::vector<std::string> SelectValuesOf(const TMetaField& field, bool multiple, QWidget* anchor);

}  // namespace qy
