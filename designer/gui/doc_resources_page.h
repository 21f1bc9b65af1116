// The document's resources page (tabDocResources): the tree of the report's
// named resources by kind, the add, delete and collapse buttons, and the
// details of the selected leaf. The page fills its controls with the
// command token held, so their change events write nothing; every change
// goes through design::TDocResources, which records the undo states.
#pragma once

#include <QWidget>
#include <string>

#include "designer/doc_resources.h"

class QGroupBox;
class QLabel;
class QLineEdit;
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

  QTreeWidget* tvDocRes = nullptr;
  QToolButton *btDocResAdd = nullptr, *btDocResDel = nullptr, *btDocResCollapse = nullptr;
  QLabel* laDocResStatus = nullptr;
  QGroupBox* gbDocRes = nullptr;
  QLineEdit* eDocResName = nullptr;
  QStackedWidget* nbDocRes = nullptr;
  QSpinBox *eDocResColorR = nullptr, *eDocResColorG = nullptr, *eDocResColorB = nullptr;
  QWidget* pnDocResColor = nullptr;
  QLineEdit* eLibraryFileName = nullptr;
  QPushButton *btDocResParamEntryProps = nullptr, *btLibraryBrowse = nullptr;

 private:
  void SelectionChanged();
  void FillLeaf(QTreeWidgetItem& item, design::TResKind kind);
  void ShowSample();
  void AddClicked();
  void DeleteClicked();
  void NameEdited();
  void ColorEdited();
  void Select(design::TResKind kind, const std::string& text);
  design::TResKind KindOf(const QTreeWidgetItem* item) const;

  TDesignViewerForm& view_;
  design::TDocResources resources_;
  QWidget *pageBlank_ = nullptr, *pageColor_ = nullptr, *pageLibrary_ = nullptr,
          *pageParam_ = nullptr;
  bool filling_ = false;
};

}  // namespace qy
