// The document's resources page (tabDocResources): the tree of the report's
// named resources by kind, the add, delete and collapse buttons, and the
// details of the selected leaf. The page fills its controls with the
// command token held, so their change events write nothing; every change
// goes through design::TDocResources, which records the undo states.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "designer/doc_resources.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

class TDesignViewerForm;

class TDocResourcesPage : public QWidget {
  Q_OBJECT
 public:
  TDocResourcesPage(TDesignViewerForm& view, QWidget* parent = nullptr);
  // Rebuilds the tree, collapsed with the local root selected.
  void BuildResourceTree();
  design::TDocResources& Resources() { return resources_; }
  // The leaf or group of that text under the group of that kind.
  QTreeWidgetItem* FindNode(design::TResKind kind, const std::string& text) const;
  // The colour dialog (dlgColor) starting on a colour; none when cancelled.
  std::function<std::optional<QColor>(const QColor&)> ChooseColor;

  QTreeWidget* tvDocRes = nullptr;
  QToolButton *btDocResAdd = nullptr, *btDocResDel = nullptr, *btDocResCollapse = nullptr;
  QLabel* laDocResStatus = nullptr;
  QGroupBox* gbDocRes = nullptr;
  QLabel* laDocResName = nullptr;
  QLineEdit* eDocResName = nullptr;
  QStackedWidget* nbDocRes = nullptr;
  // Language
  QComboBox* cbDocResLanguageName = nullptr;
  QLineEdit* eDocResLangDescription = nullptr;
  // Glossary
  QLineEdit* eDocResTermValue = nullptr;
  QPushButton* btDocResGlossaryAssignFromDic = nullptr;
  // Format
  QLineEdit* eDocResFormat = nullptr;
  QComboBox* cbDocResFormatType = nullptr;
  QPushButton *btDocResFormatTest = nullptr, *btDocResFormatAssignFromDic = nullptr;
  // Colour
  QSpinBox *eDocResColorR = nullptr, *eDocResColorG = nullptr, *eDocResColorB = nullptr;
  QWidget* pnDocResColor = nullptr;
  QPushButton* btDocResColorEdit = nullptr;
  // View
  QLineEdit* eDocResViewDescription = nullptr;
  QComboBox *cbConnector = nullptr, *cbDatabase = nullptr;
  QLabel* laDocResViewSql = nullptr;
  QPlainTextEdit* meDocResViewSql = nullptr;
  QPushButton *btDocResViewEdit = nullptr, *btDocResViewAssignFromDic = nullptr;
  // Parameter
  QComboBox* cbDocResParamType = nullptr;
  QLineEdit* eDocResParamDescription = nullptr;
  QPushButton *btDocResParamEntryProps = nullptr, *btDocResParamAssignFromDic = nullptr;
  // Library
  QLineEdit* eLibraryFileName = nullptr;
  QPushButton* btLibraryBrowse = nullptr;

 private:
  void BuildPages();
  void WireDetails();
  void SelectionChanged();
  void FillLeaf(QTreeWidgetItem& item, design::TResKind kind);
  void FillDatabases(const std::vector<std::string>& names, const std::string& current);
  void ShowSample();
  void AddClicked();
  void DeleteClicked();
  void NameEdited();
  void ColorEdited();
  void ColorEditClicked();
  void LanguageChosen();
  void ConnectorChosen();
  void PickClicked();
  void Select(design::TResKind kind, const std::string& text);
  // The selected leaf's name and kind; false when no leaf is selected or
  // the page is being filled.
  bool Current(std::string& name, design::TResKind& kind) const;
  design::TResKind KindOf(const QTreeWidgetItem* item) const;

  TDesignViewerForm& view_;
  design::TDocResources resources_;
  QWidget *pageBlank_ = nullptr, *pageLanguage_ = nullptr, *pageGlossary_ = nullptr,
          *pageFormat_ = nullptr, *pageColor_ = nullptr, *pageView_ = nullptr,
          *pageParam_ = nullptr, *pageLibrary_ = nullptr;
  bool filling_ = false;
};

}  // namespace qy
