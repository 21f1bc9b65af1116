// The processing page's report join and truncation dialogs. Both work on the
// report's engine: the join dialog applies every choice at once and puts the
// engine back as it found it on Cancel; the truncation dialog writes its
// choices on OK. The rules are datatools/report_join_rules.h's.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "datatools/report_join_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace qy {

class TDlgReportJoinForm : public QDialog {
  Q_OBJECT
 public:
  // `reportFolder`: where a typed name is looked for.
  TDlgReportJoinForm(TDataEngine& engine, std::string reportFolder, QWidget* parent = nullptr);
  ~TDlgReportJoinForm() override;

  void Refresh();
  void JoinedReportChanged();
  // Opens the mapping drop-down on row `row` (from 1).
  void EditMapping(int row);
  void MappingChosen(int index);
  void done(int result) override;

  QLineEdit* eJoinedReport;
  QPushButton* btJoinedReportBrowse;
  QPushButton* btJoinedReportShow;
  QTableWidget* grMapping;
  QComboBox* cbMapping;
  QRadioButton* rbJoinMerge;
  QRadioButton* rbJoinIntersect;
  QRadioButton* rbJoinExclude;
  QRadioButton* rbJoinParallel;
  std::vector<QLabel*> modeLabels;
  QPushButton* btOk;
  QPushButton* btCancel;

 private:
  TDataEngine& engine_;
  std::string folder_;
  TJoinSnapshot opened_;
  std::vector<TGField*> rows_;
  std::vector<TGField*> offered_;
  int editedRow_ = -1;
  bool updating_ = false;
};

class TDlgTruncateForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgTruncateForm(TDataEngine& engine, QWidget* parent = nullptr);

  // The radio handling: the panel, the height and the percent question.
  void ModeClicked();
  void done(int result) override;

  QRadioButton* rbTruncateNone;
  QRadioButton* rbTruncateCount;
  QRadioButton* rbTruncatePercent;
  QWidget* pnTruncate;
  QStackedWidget* nbTruncate;
  QSpinBox* eTruncateCountLimit;
  QSpinBox* eTruncatePercentLimit;
  QLabel* laTruncatePercent;
  QCheckBox* chTruncateFooterRequested;
  QCheckBox* chAddRank;
  QCheckBox* chAddShare;
  QPushButton* btOk;
  QPushButton* btCancel;

 private:
  TDataEngine& engine_;
  bool asking_ = false;
};

}  // namespace qy
