// The main window's menu bar driven by the menu table (menu_table.h): it
// adds the table's menus and items the window lacks, puts each computed
// state on its QAction (check marks set without firing), thinks the
// separators again, forwards the view commands to the active MDI child's
// view and runs the Tools, Window and Help commands.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/menu_table.h"

class QAction;
class QMenu;
class QMenuBar;
class QMdiSubWindow;
class QWidget;

namespace qy {

class TDataEngine;
class TDesignReport;

class TEnvironment;
class TLiveViewerForm;
class TMainForm;
class TPreviewForm;

// An MDI child's view as the menus see it. A child whose widget is one
// says its kind and its report's state (kind 0 while it is busy: still
// running its report), and runs the commands that forward to it. A preview
// form shown alone in a child is taken as the preview.
class TMenuView {
 public:
  virtual ~TMenuView() = default;
  virtual void DescribeMenus(menus::MenuContext& c) const = 0;
  // Runs a forwarded command (an item's name); false when it has none.
  virtual bool RunMenuCommand(const std::string& item) = 0;
};

// The view that takes the menus, for a preview form alone in a child.
void DescribePreview(const TPreviewForm& preview, menus::MenuContext& c);
bool RunPreviewCommand(TPreviewForm& preview, const std::string& item);

class TMainMenus : public QObject {
 public:
  TMainMenus(TMainForm& form, TEnvironment& env);

  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;

  // The rights pass and the state pass are one table: both recompute it.
  void UpdateMenuVisibility() { UpdateMenus(true); }
  void UpdateMenus(bool enabled);
  // The kind of the active child's view (0 with none or a busy one).
  int ActiveViewKind() const;
  // The context the table reads now; the tests and the screenshots use it.
  menus::MenuContext Context(bool enabled) const;
  // Sets a check mark without firing the item's handler.
  static void SetCheckedSilently(QAction* item, bool checked);

  // Docks a view's toolbar in the toolbar panel (none hides the panel) and
  // fills the two status panels.
  void ShowToolBar(QWidget* toolbar, const std::string& reportName,
                   const std::vector<std::string>& databases);

  // What the Tools programs start; the tests record it.
  std::function<bool(const std::vector<std::string>& argv)> StartProgram;
  // The report wizard on a copy of the open report, from a start page
  // (pgDatasource, pgFolder for a folder source); true on OK. None: the
  // wizard item does nothing.
  std::function<bool(TDesignReport& copy, int startPage)> EditWithWizard;
  // Data Wizard: the wizard on a copy of the active window's report.
  void WizardOnActiveReport();
  // After a confirmed edit: the window shows the edited report run again.
  // None: the window's pages are laid out again from the run it holds.
  std::function<void(TLiveViewerForm& window)> ShowAgain;
  // Data Query: the extraction query dialog on the active window's report;
  // its "Modifier..." runs `editSql`, the SQL editor on a copy of the
  // report (EditSqlOnCopy). It gives back the connection the user chose
  // when he changed it, and the report is then bound to it and run again.
  // None: the item does nothing.
  struct TQueryConnection {
    std::string connector;
    std::string database;
  };
  std::function<std::optional<TQueryConnection>(TDesignReport& report,
                                                const std::function<void()>& editSql)>
      ShowDataQuery;
  std::function<bool(TDesignReport& copy)> EditSqlOnCopy;
  // After the report was bound to another connection: the window runs it
  // again on the new database. None: the window shows its pages again.
  std::function<void(TLiveViewerForm& window)> RunAgain;
  void QueryOnActiveReport();
  // Data Framework: the framework dialog on the engine of the active
  // window's report, read again from its file; true on OK. None: the item
  // does nothing.
  std::function<bool(TDataEngine& engine)> EditFramework;
  // Data Framework: after OK the window's data open again over the edited
  // framework, or, when its deepest level changed (the document's groups
  // no longer match it), 12179 and the wizard. Cancelled, the framework is
  // read again from its file, its unsaved edits dropped.
  void FrameworkOnActiveReport();
  // Data › New parameters: the active window's data open again, every
  // parameter asked again, and its views show the new rows (a cancelled
  // entry changes nothing).
  void ReloadActiveReportData();
  // Runs the data warehouse's update list of that name; the tables
  // written. The program runs it in a report component of its repository.
  std::function<std::vector<std::string>(const std::string& list)> UpdateDataWarehouse;
  // A sub-item of Tools_DataWarehouseUpdate: asks, runs the list, says
  // which tables it wrote.
  void DataWarehouseUpdateClick(const std::string& caption);

 private:
  void AddMissingItems(QMenuBar& bar);
  void Apply(const menus::MenuStates& states);
  void Connect();
  void Forward(const std::string& item);
  // File Save, Save as, Protect and Data Save view on a document window's
  // report; false when the active view keeps the command.
  bool RunSaveCommand(const std::string& item);
  TMenuView* ActiveMenuView() const;
  TPreviewForm* ActivePreview() const;
  // The about box, support window, survey or working log, shown modally.
  void ShowSmallWindow(const std::string& item);
  void StartBinProgram(const std::string& name);
  // Refused while a report is open: error 12141.
  bool RefuseWhileReportsOpen();
  void HelpCommand(const std::string& item);
  void Tile(bool horizontal);
  // Runs `edit` on a copy of the active window's report, which takes the
  // copy on OK.
  void EditActiveReport(const std::function<bool(TDesignReport& copy)>& edit);
  // One sub-item a data warehouse update list.
  void BuildDataWarehouseUpdateItems(bool enabled);

  TMainForm& form_;
  TEnvironment& env_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
};

}  // namespace qy
