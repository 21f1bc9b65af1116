// Page 1 of the report wizard: where the report's rows come from, one tab
// per kind of source (a main table and the tables joined to it, a view, a
// free query, another report, an assembly of reports). Every choice is
// written at once into the report's data engine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataengine/engine/engine_types.h"
#include "datatools/gui/wizard_form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

class TEngineMetaDataset;
class TGDataset;
class TMetaDatabase;
class TMetaDataset;
class TMetaJoin;
class TMetaView;

class TDlgWizardDatasourceForm : public TWizardPageForm {
  Q_OBJECT
 public:
  explicit TDlgWizardDatasourceForm(QWidget* parent = nullptr);

  bool CanGoNext() const override;
  void Init() override;
  void Enter() override;
  void Validate(bool reportToTraining) override;
  void LogChoices() override;
  void GetTrainingInfo(std::vector<std::string>& lines) const override;

  // The dialogs the page opens, modal; the caller may give its own. A
  // button whose dialog is neither given nor built in does nothing.
  // The join editor on a new dictionary join (the main table is its first
  // table): true on OK. Without one the page's own join editor opens.
  std::function<bool(TMetaJoin&)> EditJoin;
  // The SQL editor on a view: the edited copy on OK (the page frees it),
  // else none. Without one the visual SQL editor opens.
  std::function<TMetaView*(TMetaView&)> EditSql;
  std::function<void(TDataEngine&)> EditPrimarySort;
  // The field list of a table (`view` false) or a view.
  std::function<void(TMetaDataset&, bool view)> ShowFields;
  std::function<void(TDesignReport&)> SaveAsView;

  // The handlers, as the controls call them (the tests call some too).
  void MainTableClick();
  // The left button released on a tree node: the node's table joined or
  // left out, with every table joined below it.
  void ToggleNode(QTreeWidgetItem* node);
  void CreateJoinClick();
  void ViewClick();
  void ModifyQueryClick();
  void SourceReportChange();
  // Adds the files to the assembly list (the file dialog's answer).
  void AddAssemblyFiles(const std::vector<std::string>& files);
  void RemoveAssemblyClick();
  void MoveAssemblyClick(int step);
  // The dataset a tree node shows.
  static TGDataset* NodeDataset(const QTreeWidgetItem* node);

  QTabWidget* pcDataSources;
  QWidget* tabTables;
  QWidget* tabView;
  QWidget* tabSql;
  QWidget* tabReport;
  QWidget* tabAssembly;
  QListWidget* lbMainTable;
  QTreeWidget* tvJoinedTables;
  QPushButton* btCreateJoin;
  QPushButton* btShowTableFields;
  QListWidget* lbView;
  QPushButton* btShowViewFields;
  QPushButton* btPrimarySort1;
  QPlainTextEdit* meSql;
  QPushButton* btEdit;
  QPushButton* btSaveAsView;
  QPushButton* btPrimarySort2;
  QLineEdit* eSourceReport;
  QPushButton* btBrowseReport;
  QPushButton* btShowReport;
  QPushButton* btPrimarySort3;
  QListWidget* lbAssembly;
  QToolButton* btAssemblyAdd;
  QToolButton* btAssemblyRemove;
  QToolButton* btAssemblyMoveUp;
  QToolButton* btAssemblyMoveDown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TDataEngine& Engine() const { return *DataEngine(); }
  TMetaDatabase* MetaDatabase() const;
  // Empties the engine but for its database and gives it the new type.
  void ResetEngine(TDataSourceType type);
  void AddMainDataset(TEngineMetaDataset& dataset);
  // The tables joined below `dataset` kept in step with its join
  // candidates: children no longer offered go, new candidates come.
  void UpdateJoinCandidates(TGDataset& dataset);
  void UpdateAllJoinCandidates();
  TGDataset* AddJoinedDataset(TGDataset& parent, const TEngineMetaDataset& table);
  void FillTree();
  void RefreshControls();
  void UpdateAssemblyButtons();
  void AssemblyToEngine();
  void TabChange(int index);
  void ShowColumns(bool view);
  void PrimarySort();
  void BrowseReport();
  void BrowseAssembly();
  void SaveQueryAsView();
  QWidget* ActiveTab() const;

  bool emptyAssemblyConfirmed_ = false;
  bool refreshing_ = false;
  int lastTab_ = 0;
};

}  // namespace qy
