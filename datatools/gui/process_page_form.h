// Page 3 of the report wizard: the result's columns as a grid of five cells
// a row (column, key, calculation, sort, total), the toolbar that orders
// them, adds and deletes calculated columns and reaches frameworks,
// truncation, report joins and cross-tabs, the column editor that drops
// down over the grid, and the schematic of the headers under it. The rules
// are datatools/process_page_rules.h's.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datatools/gui/wizard_form.h"
#include "datatools/process_page_rules.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QMenu;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace qy {

class TGField;

// The dialogs the toolbar opens on the report's engine (framework editor,
// report join, truncation), each true on OK; tests answer from a script.
class TProcessDialogs {
 public:
  virtual ~TProcessDialogs() = default;
  virtual bool EditFramework(TDataEngine& /*engine*/) { return false; }
  virtual bool JoinReport(TDataEngine& /*engine*/) { return false; }
  virtual bool Truncate(TDataEngine& /*engine*/) { return false; }
  // The framework files of the frameworks folder, without extension.
  virtual std::vector<std::string> FrameworkNames() { return {}; }
};

class TDlgWizardProcessForm : public TWizardPageForm {
  Q_OBJECT
 public:
  explicit TDlgWizardProcessForm(QWidget* parent = nullptr);
  ~TDlgWizardProcessForm() override;

  bool CanGoNext() const override { return true; }
  void Init() override;
  void Enter() override;
  void GoBack() override;
  void LogChoices() override;
  void GetTrainingInfo(std::vector<std::string>& lines) const override;
  void Validate(bool reportToTraining) override;

  // A mouse-up on the grid at x over the selected row.
  void CellClick(int x);
  void OpenEditor();
  void CloseEditor(bool commit);
  void ChooseCrosstab(TCrosstabMode mode);
  void ChooseFramework(const std::string& name);
  void ToggleZoom();
  const TSchematic& Schematic() const { return schematic_; }
  double Zoom() const { return zoom_; }

  TGField* CurrentField = nullptr;
  bool EditorOpen = false;
  TProcessDialogs* Dialogs = nullptr;
  std::function<void()> Beep;

  QListWidget* lbColumns;
  QToolButton* btMoveFirst;
  QToolButton* btMoveUp;
  QToolButton* btMoveDown;
  QToolButton* btMoveLast;
  QToolButton* btAddField;
  QToolButton* btDeleteField;
  QToolButton* btFramework;
  QToolButton* btTruncate;
  QToolButton* btReportJoin;
  QToolButton* btCrosstab;
  QMenu* popFramework;
  QMenu* popCrosstab;
  QFrame* pnInList;
  QStackedWidget* nbInList;
  // "Data"
  QWidget* pnSummaryMode;
  QRadioButton* rgSummarySum;
  QRadioButton* rgSummaryAvg;
  QRadioButton* rgSummaryMin;
  QRadioButton* rgSummaryMax;
  QRadioButton* rgSummaryNone;
  QLineEdit* eFactor;
  QComboBox* cbPrecision;
  QCheckBox* chSmooth;
  // "StdKey"
  QRadioButton* rbFullKey;
  QRadioButton* rbPrefixKey;
  QLineEdit* ePrefixLength;
  // "DateKey": day, week, 10 days, month, quarter, semester, year
  std::vector<QRadioButton*> rbPeriods;
  // "Calc"
  QLineEdit* eCalcFieldDesc;
  std::vector<QRadioButton*> rbCalcModes;  // formula, cumulative, share, growth, rank, count
  QComboBox* cbMasterField;
  QToolButton* btCalcFormula;
  QScrollArea* sbPreview;
  QWidget* pbPreview;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<TProcessDialogs> ownDialogs_;
  void Refill();
  void RefreshToolbar(bool schematic);
  void Move(TMoveButton button);
  void Changed(const TProcessChange& change);
  void LoadEditor(TEditorPage page);
  void PlaceEditor();
  void Run(const std::function<void()>& action);
  void BuildFrameworkMenu();
  void ChangeCalcModeTo(TDataCalcMode mode);
  // The formula editor on the current formula column: the type it gives
  // becomes the column's; a formula left with a text closes the editor.
  void EditCalcFormula();
  int SelectedRow() const;

  TSchematic schematic_;
  double zoom_ = 1.0;
  bool loading_ = false;
  bool captionChanged_ = false;
};

}  // namespace qy
