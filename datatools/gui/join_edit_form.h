// The join editor: one dictionary join between a first and a second table,
// its pairs of columns (dragged from one list onto the other, paired
// automatically, or typed in the advanced grid) and its kind among those
// the connector supports. The pairs follow TJoinEditSession.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "datatools/join_edit_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace qy {

class TMetaObject;
class TMetaTable;

class TDlgJoinEditForm : public QDialog {
  Q_OBJECT
 public:
  // Results besides Accepted and Rejected: the caller deletes the join.
  static constexpr int kAbort = 3;

  explicit TDlgJoinEditForm(QWidget* parent = nullptr);
  ~TDlgJoinEditForm() override;

  // Set before showing.
  TMetaJoin* Join = nullptr;
  bool ShowDescriptions = true;
  QColor LinkColor = Qt::black;
  bool CanDeleteJoin = false;

  // Loads the join into the window (done by the first show).
  void Prepare();
  // A column of one list dropped on a column of the other; false when
  // refused.
  bool DropColumn(QListWidget* from, int fromRow, QListWidget* onto, int ontoRow);
  void ChooseTable2(int index);
  void ToggleAdvanced();
  // The grid's cell chosen (row 1 = item 0): the row left is checked first.
  void GridCellClick(int row, int column);
  // A choice in an in-place editor of the grid's current row.
  void FieldChosen(TJoinSide side, int index);
  void KindBoxClick();
  TMetaField* ListField(QListWidget* list, int row) const;

  QLineEdit* eTable1;
  QLineEdit* eTable2;
  QComboBox* cbTable2;
  QListWidget* lbFields1;
  QListWidget* lbFields2;
  QWidget* pbJoin;
  QPushButton* btClear;
  QPushButton* btAutoJoin;
  QPushButton* btAdvanced;
  QPushButton* btDeleteJoin;
  QPushButton* btOk;
  QPushButton* btCancel;
  QWidget* pnAdvanced;
  QTableWidget* grItems;
  QPushButton* btInsert;
  QPushButton* btDelete;
  QPushButton* btMoveUp;
  QPushButton* btMoveDown;
  QComboBox* cbField1;
  QComboBox* cbOperator;
  QComboBox* cbField2;
  QGroupBox* gbKind;
  QCheckBox* chIncludeAllLeft;
  QCheckBox* chIncludeAllRight;
  QLabel* laIncludeAllLeft;
  QLabel* laIncludeAllRight;
  QLabel* pnKind;
  std::array<bool, 4> AllowedKinds{true, true, true, true};

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TJoinLinkArea;
  void FillList(QListWidget* list, TMetaTable* table);
  void RefreshState();
  void ShowGrid();
  void ShowKind();
  std::string Caption(const TMetaObject* object) const;
  void PaintLinks(QPainter& painter);

  std::unique_ptr<TJoinEditSession> session_;
  bool prepared_ = false;
  int currentItem_ = 0;
  bool setting_ = false;
  // The column pressed in a list: a drag tracked by hand until release.
  QListWidget* dragFrom_ = nullptr;
  int dragRow_ = -1;
};

// Opens the editor modally on `join` with the defaults; true on OK.
bool EditJoin(TMetaJoin& join, QWidget* parent = nullptr);

}  // namespace qy
