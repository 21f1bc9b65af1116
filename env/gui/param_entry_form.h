// The parameter entry form: asks the user for the types of the parameters
// that have none, then for the missing values, each with the entry control
// its "Kind" and entry properties ask for; lists may be filled by a query
// through the parameter's connector.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "env/data_params.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace qy {

class TQyCombo;

// The entry control of one parameter while the form shows it.
class TParamEntryControl {
 public:
  explicit TParamEntryControl(TDataParam& param) : param_(param) {}
  ~TParamEntryControl();
  TParamEntryControl(const TParamEntryControl&) = delete;
  TParamEntryControl& operator=(const TParamEntryControl&) = delete;

  // Creates the caption label and the control on `parent` at (left, top).
  void CreateEntryControl(QWidget* parent, int left, int top);
  // Shows the parameter's value (or its default) in the control.
  void DisplayEntryControl();
  // The value the control holds, as a text for TDataParam::SetValue.
  std::string EntryControlValue() const;
  // Fills the list from the parameter's query or table.
  void FillSqlCombo();
  void FreeEntryControl();

  TDataParam& Param() const { return param_; }
  QWidget* Control() const { return control_; }
  TQyCombo* List() const;

 private:
  std::string ShownValue() const;

  TDataParam& param_;
  TParamEntryKind kind_ = peEdit;
  QLabel* caption_ = nullptr;
  QWidget* control_ = nullptr;
  QLabel* description_ = nullptr;
};

class TParamEntryForm : public QDialog {
 public:
  enum TMode { pmTypes, pmValues };
  TParamEntryForm(TDataParams& params, TMode mode, QWidget* parent = nullptr);
  ~TParamEntryForm() override;

  QWidget* pnButtons;
  QPushButton* btOk;
  QPushButton* btCancel;
  QScrollArea* ScrollBox;

  const std::vector<std::unique_ptr<TParamEntryControl>>& Entries() const { return entries_; }
  const std::vector<QComboBox*>& TypeLists() const { return typeLists_; }
  // The OK path: the types or values chosen go into the parameters.
  void ApplyChoices();

  void done(int result) override;

 private:
  void BuildTypes();
  void BuildValues();
  void FreeEntries();

  TDataParams& params_;
  TMode mode_;
  std::vector<TDataParam*> typed_;
  std::vector<QComboBox*> typeLists_;
  std::vector<std::unique_ptr<TParamEntryControl>> entries_;
};

// The entry of the GUI programs: plugs into TDataParams::Entry.
class TQtParamEntry : public TParamEntry {
 public:
  void Enter(TDataParams& params, bool canCancel) override;
  // Asks for the types of the parameters of type "None"; true when nothing
  // was asked or the user confirmed.
  bool EnterParamTypes(TDataParams& params);
};

}  // namespace qy
