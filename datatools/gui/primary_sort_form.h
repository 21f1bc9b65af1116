// The primary sort dialog: the order in which the data source's rows
// already arrive (up to three columns), shown read-only when the engine
// knows it, asked otherwise. It describes the order, it does not sort.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "dataengine/engine/data_engine.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qy {

class TDlgPrimarySortForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgPrimarySortForm(TDataEngine& engine, QWidget* parent = nullptr);
  // Fills the rows from the engine (done by the first show).
  void Prepare();
  bool Editable() const { return editable_; }

  QLabel* laPrompt;
  std::array<QComboBox*, 3> cbSortCriterion{};
  std::array<QRadioButton*, 3> rbAscending{};
  std::array<QRadioButton*, 3> rbDescending{};
  QPushButton* btOk;
  QPushButton* btCancel;
  QPushButton* btClose;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  TDataEngine& engine_;
  std::vector<TDataEngine::TSortEntry> criteria_;
  bool editable_ = false;
  bool prepared_ = false;
};

}  // namespace qy
