// Page 2 of the report wizard: every selected source dataset as a small
// movable table window listing its fields; a click on a field's check mark
// selects or unselects it, a click further right opens the restriction
// editor on it. The rules are datatools/selection_page_rules.h's.
#pragma once

#include <QFrame>
#include <QPointer>
#include <memory>
#include <vector>

#include "dataengine/engine/gdataset.h"
#include "datatools/gui/restriction_form.h"
#include "datatools/gui/wizard_form.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QToolButton;

namespace qy {

class TGField;
class TDlgWizardSelectForm;

// The window of one source dataset. The dataset owns it (it frees it when
// it is unselected, and the engine frees them all when the wizard closes);
// its frame belongs to the page's scroll box, which may go first.
class TVisualTable : public QObject, public TGDatasetVisual {
  Q_OBJECT
 public:
  TVisualTable(TGDataset& dataset, TDlgWizardSelectForm& page, QWidget* parent);
  ~TVisualTable() override;
  void Fill(bool sorted);
  bool ShownBy(const TDlgWizardSelectForm& page) const { return page_ == &page && pnOuter; }

  TGDataset& Dataset;
  QPointer<QFrame> pnOuter;
  QLabel* pnTitle;
  QListWidget* lbFields;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<TDlgWizardSelectForm> page_;
  QPoint dragStart_;
  bool dragging_ = false;
};

class TDlgWizardSelectForm : public TWizardPageForm {
  Q_OBJECT
 public:
  explicit TDlgWizardSelectForm(QWidget* parent = nullptr);
  ~TDlgWizardSelectForm() override;

  bool CanGoNext() const override { return true; }
  void Enter() override;
  void GoBack() override {}
  void LogChoices() override;
  void GetTrainingInfo(std::vector<std::string>& lines) const override;
  void Validate(bool reportToTraining) override;

  // Side by side when the box is wide enough for them all, else in cascade.
  void ArrangeTables();
  // A window dragged by its title: they stay where the user puts them.
  void TableMoved() { arranged_ = false; }
  TVisualTable* TableOf(const TGDataset* dataset) const;
  // The windows of the selected datasets, in the engine's order.
  std::vector<TVisualTable*> Tables() const;
  TGDataset* CurrentDataset = nullptr;
  TGField* CurrentField = nullptr;

  QToolButton* btArrangeTables;
  QToolButton* btDisplaySorted;
  QToolButton* btSelectField;
  QToolButton* btSelectAll;
  QToolButton* btUnselectField;
  QToolButton* btUnselectAll;
  QScrollArea* sbSelect;
  std::unique_ptr<TDlgRestrictionForm> Restriction;

  // ----- For the table windows
  void TitlePressed(TVisualTable& table);
  void ListReleased(TVisualTable& table, int x);
  void ListDoubleClicked(TVisualTable& table);
  void CloseRestriction();
  void Toggle(TGField& field, bool markChanged);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateButtons();
  void Changed();
  void OpenRestriction(TVisualTable& table, TGField& field);
  void RepaintTables();

  QWidget* content_;
  bool arranged_ = true;
};

}  // namespace qy
