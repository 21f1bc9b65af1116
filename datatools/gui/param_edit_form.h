// The parameter entry properties (TDlgParamEditForm): the entry kind of a
// query parameter and that kind's properties, with a live sample of the
// entry control whose value becomes the default. The dialog works on a
// copy; OK hands the properties back less the connection lines.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "env/data_params.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace qy {

class TMetaParameter;
class TParamEntryControl;

class TDlgParamEditForm : public QDialog {
 public:
  explicit TDlgParamEditForm(TMetaParameter& parameter, QWidget* parent = nullptr);
  ~TDlgParamEditForm() override;

  // The views an SQL list may load, when a report gives its own; otherwise
  // those of the parameter's database.
  std::vector<std::string> ReportViews;
  bool HasReportViews = false;

  QGroupBox* rgEntryKind;
  QRadioButton* rbKinds[8];
  QWidget* pnSample;
  QSpinBox* eWidth;
  QLabel* laHeight;
  QSpinBox* eHeight;
  QStackedWidget* nbProps;
  QLineEdit* eMask;
  QLineEdit* eSpinStep;
  QLineEdit* eSpinFormat;
  QCheckBox* chComboAllowExtraValues;
  QTableWidget* grRadCombo;
  QPushButton *btRadComboAdd, *btRadComboDelete, *btRadComboMoveUp, *btRadComboMoveDown;
  QCheckBox* chSqlComboAllowExtraValues;
  QComboBox* cbSqlComboView;
  QPushButton* btOk;
  QPushButton* btCancel;

  // Fills the views and selects the parameter's kind (done when shown).
  void Prepare();
  void SelectKind(TParamEntryKind kind);
  // The working copy's properties.
  const TStringList& Props() const;
  TParamEntryControl* Sample() const { return sample_.get(); }
  // The value grid after an edit: rows renumbered into the list.
  void GridChanged();
  void GridClicked();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildPages();
  void KindChanged(TParamEntryKind kind);
  void Redisplay();
  void HookSample();
  void StoreDefault();
  void LoadGrid();
  void ViewChanged();
  void SetProp(const std::string& name, const std::string& value);
  void Resize();
  void UpdateGridButtons();

  TMetaParameter& parameter_;
  TDataParams params_;
  TDataParam* work_;
  std::unique_ptr<TParamEntryControl> sample_;
  TParamEntryKind kind_ = peEdit;
  bool prepared_ = false;
  bool filling_ = false;
};

// Opens the dialog modally on a parameter; true on OK.
bool EditParamEntryProps(TMetaParameter& parameter, QWidget* parent = nullptr);

}  // namespace qy
