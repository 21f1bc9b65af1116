// Two read-only dialogs: the first 1000 rows of a dataset in a grid, and
// the columns (name, description, type) of a dictionary database's tables
// or views, one dataset at a time.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace qy {

class TMetaDatabase;
class TMetaDataset;
class TMetaView;
class TRealDataset;

// At most this many rows are shown.
inline constexpr int kDisplayedRows = 1000;

class TDlgDisplayDatasetForm : public QDialog {
  Q_OBJECT
 public:
  // The dataset is borrowed; it is opened when the window is prepared.
  TDlgDisplayDatasetForm(TRealDataset& dataset, bool withCancel, QWidget* parent = nullptr);
  // Opens the dataset and fills the grid (done by the first show).
  void Prepare();

  QTableWidget* Grid;
  QPushButton* btOk;
  QPushButton* btCancel;
  QStatusBar* StatusBar;
  QLabel* laStatus;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TRealDataset& dataset_;
  bool withCancel_;
  bool prepared_ = false;
};

// Shows the rows modally; true when closed with OK.
bool DisplayDataset(TRealDataset& dataset, bool withCancel, QWidget* parent = nullptr);
// The rows of a view of `database` (its query run on the database's
// connection), shown with OK only.
void DisplayViewRows(const TMetaDatabase& database, const TMetaView& view,
                     QWidget* parent = nullptr);

class TDlgShowDatasetFieldsForm : public QDialog {
  Q_OBJECT
 public:
  // `mode`: 0 the tables, 1 the views; `first` is shown first when given.
  TDlgShowDatasetFieldsForm(TMetaDatabase& database, TMetaDataset* first, int mode,
                            QWidget* parent = nullptr);
  void Prepare();
  void DatasetChange();

  QComboBox* cbDataset;
  QLabel* laDataset;
  QTableWidget* grFields;
  QPushButton* btClose;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TMetaDatabase& database_;
  TMetaDataset* first_;
  int mode_;
  bool prepared_ = false;
};

}  // namespace qy
