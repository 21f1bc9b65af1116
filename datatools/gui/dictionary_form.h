// The dictionary editor (TDlgDictionaryForm): the repository's objects as a
// tree on the left, the selected object's properties on the right (header,
// a page per class, comment), a tool bar and a pop-up menu of commands. Every
// change goes straight to the repository's objects; the files are written by
// the save command, the ancestor command or the answer yes on closing. Its
// two small dialogs: the ancestor dictionary and the list of objects to hide.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datatools/dictionary_editor_rules.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qy {

class TMetaField;
class TMetaJoin;
class TMetaParameter;
class TMetaTable;
class TMetaView;
class TRepository;

// The list of tables or columns to hide: several may be chosen.
class TDlgDictionaryHideForm : public QDialog {
 public:
  explicit TDlgDictionaryHideForm(QWidget* parent = nullptr);
  QListWidget* lbObjects;
  QPushButton* btOk;
  QPushButton* btCancel;
  void AddObject(const std::string& name, TMetaObject* object);
  std::vector<TMetaObject*> Selected() const;
};

// The ancestor of the edited dictionary: "[Néant]" or another dictionary.
class TDlgDictionaryInheritanceForm : public QDialog {
 public:
  TDlgDictionaryInheritanceForm(const TRepository& repository, const std::string& editedName,
                                const std::string& ancestorName, QWidget* parent = nullptr);
  QLineEdit* eGlobalDic;
  QComboBox* cbAncestorDic;
  QPushButton* btOk;
  QPushButton* btCancel;
  // The name chosen, empty for none.
  std::string Chosen() const;
};

class TDlgDictionaryForm : public QDialog {
 public:
  TDlgDictionaryForm(TRepository& repository, QWidget* parent = nullptr);
  ~TDlgDictionaryForm() override;

  // "connector:database" for a database's dictionary; empty for the global one.
  std::string FavoriteConnection;

  // What the editor opens; each has a real dialog unless a test replaces it.
  std::function<bool(TMetaJoin& join)> JoinEditor;
  std::function<TMetaView*(TMetaView& view)> SqlEditor;
  std::function<bool(TMetaParameter& parameter)> ParamEditor;
  // The objects chosen in the hide list (caption, the (name, object) items).
  std::function<std::vector<TMetaObject*>(
      int caption, const std::vector<std::pair<std::string, TMetaObject*>>& items)>
      HideChooser;
  // The ancestor chosen (nothing on Cancel).
  std::function<std::optional<std::string>(const std::string& current)> AncestorChooser;
  // The rows of a pop-up view.
  std::function<void(TMetaView& view)> ShowViewRows;

  // ----- Window parts (the tests reach them by name as well)
  QTreeWidget* tvDic;
  QWidget* pnToolBar;
  QToolButton *btHome, *btPrev, *btNext, *btParent, *btModel, *btSearch, *btSearchNext, *btLanguage,
      *btInsert, *btDelete, *btUndo, *btInheritance, *btMerge, *btSave, *btClose;
  QMenu* popCommands;
  QMenu* popLang;
  QMenu* popChangeLang;
  QAction *popHome, *popPrev, *popNext, *popParent, *popModel, *popSearch, *popSearchNext,
      *popInsert, *popDelete, *popUndo, *popInheritance, *popMerge;
  QLabel* sbPanels[3];

  QWidget* pnProps;
  QWidget* pnPropHeader;
  QLabel* laTitle;
  QLabel* laName;
  QLabel* laDescription;
  QStackedWidget* nbName;
  QLineEdit* eName;
  QComboBox* cbLanguageName;
  QStackedWidget* nbDescription;
  QLineEdit* eDescription;
  QToolButton* btDescDown;
  QTableWidget* grDescription;
  QToolButton* btDescUp;
  QStackedWidget* nbModel;
  QComboBox* cbModelField1;
  QComboBox* cbModelTable;
  QComboBox* cbModelField2;
  QStackedWidget* nbPropBody;
  QPlainTextEdit* meComment;

  // Field page.
  QComboBox* cbFieldType;
  QWidget* pnFieldProps;
  QPushButton* btFieldCreateModel;
  QComboBox* cbFieldFormat;
  QPushButton* btFieldFormatTest;
  QRadioButton *rbFieldAlignLeft, *rbFieldAlignRight, *rbFieldAlignCenter;
  QCheckBox* chFieldTotalizable;
  QCheckBox* chFieldAnalyzable;
  QLabel* laFieldExplanatory;
  QComboBox* cbFieldExplanatory;
  QWidget* pnFieldPopUpView;
  QComboBox* cbFieldPopUpView;
  QPushButton* btFieldPopUpViewCheck;
  // View page.
  QPlainTextEdit* meViewSql;
  QCheckBox* chViewVisibleInWizard;
  QPushButton* btViewEdit;
  // Table page.
  QCheckBox* chTableLarge;
  QListWidget* lbTableHiddenFields;
  QPushButton *btTableHideField, *btTableUnmaskField;
  QListWidget* lbTableJoins;
  QPushButton *btTableJoinAdd, *btTableJoinEdit, *btTableJoinDelete, *btTableCreateNewReference;
  // Database page.
  QLineEdit* eConnectorName;
  QCheckBox* chHideNonDescriptedTables;
  QListWidget* lbDatabaseHiddenTables;
  QPushButton *btDatabaseHideTable, *btDatabaseUnmaskTable;
  // Parameter page.
  QComboBox* cbParamType;
  QPushButton* btParamEntryProps;

  // ----- State
  TMetaObject* CurrentObject() const { return current_; }
  TMetaDatabase* LoadedDatabase() const { return scope_.LoadedDatabase; }
  bool Writable() const { return writable_; }
  bool Started() const { return started_; }
  const dicted::TDictionaryTree& Tree() const { return *tree_; }

  // ----- Commands (the buttons' handlers)
  void Start();
  void Select(TMetaObject* object);
  void CommandHome();
  void CommandPrev();
  void CommandNext();
  void CommandParent();
  void CommandModel();
  void CommandSearch();
  void CommandSearchNext();
  void CommandInsert();
  void CommandDelete();
  void CommandUndo();
  void CommandInheritance();
  void CommandMerge();
  void CommandSave();
  void ChooseLanguage(int index);
  // Commits the pending edits; false (the error shown) when they fail.
  bool Commit();
  void RefreshCommandStates();
  void RefreshStatusBar();
  void DisplayProps();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar(QWidget* parent);
  void BuildHeader(QWidget* parent);
  void PlaceHeader();
  QWidget* BuildFieldPage();
  QWidget* BuildViewPage();
  QWidget* BuildTablePage();
  QWidget* BuildDatabasePage();
  QWidget* BuildParameterPage();
  void FillFixedLists();
  void ConnectHandlers();
  void InstallHooks();
  void BuildTree();
  // The whole tree shown again, less what the running program hides.
  void ShowTree();
  bool HiddenBranch(const TMetaObject* object) const;
  void RefreshLanguages();
  void SetDescriptionGrid(bool grid);
  bool RunCommand(const std::function<void()>& command, bool commit = true);
  void SelectionChanged(QTreeWidgetItem* item);
  QTreeWidgetItem* ItemOf(const TMetaObject* object) const;
  TMetaObject* ObjectOf(QTreeWidgetItem* item) const;
  void Paint(QTreeWidgetItem* item);
  void ExpandObject(TMetaObject* object);
  bool CloseQuery();
  void Finish();

  void DisplayModel(TRealObject& object);
  void DisplayField(TMetaField& field);
  void DisplayExplanatory(TMetaField& field);
  void DisplayView(TMetaView& view);
  void DisplayTable(TMetaTable& table);
  void DisplayDatabase(TMetaDatabase& database);
  void DisplayParameter(TMetaParameter& parameter);
  void FillModelFields();

  void FieldCreateModel();
  void ViewEdit();
  std::vector<TMetaObject*> ChooseToHide(
      int caption, const std::vector<std::pair<std::string, TMetaObject*>>& items);
  void TableHideFields();
  void TableUnmaskFields();
  void TableJoinAdd();
  void TableJoinEdit();
  void TableJoinDelete();
  void TableNewReference();
  void DatabaseHideTables();
  void DatabaseUnmaskTables();
  void LanguageNameChanged();
  void MarkModified();

  TRepository& repository_;
  dicted::TEditorScope scope_;
  std::unique_ptr<dicted::TDictionaryTree> tree_;
  dicted::TSearchResults results_;
  TMetaObject* current_ = nullptr;
  QTreeWidgetItem* selected_ = nullptr;
  bool browsing_ = false;
  bool writable_ = true;
  bool displaying_ = false;
  bool sharedWarningShown_ = false;
  bool selectionHandler_ = false;
  bool started_ = false;
  bool finished_ = false;
  bool moving_ = false;
  int currentLanguageRow_ = -1;
  QTimer tmStart;
};

// Opens the editor modally on the global dictionary, or on the dictionary
// of `connection` ("connector:database"); refused (12141) by the caller
// while reports are open.
void EditDictionary(TRepository& repository, const std::string& connection,
                    QWidget* parent = nullptr);

}  // namespace qy
