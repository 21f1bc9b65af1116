// The extraction query dialog (TDlgDataQueryForm): how the report reads its
// data (direct or indirect extraction), its connector and database, which
// the user may change, and its SQL; "Modifier..." leads to the report's
// editing for an SQL source. The rules are datatools/data_query_rules.h's.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qy {

class TQuillory;

class TDlgDataQueryForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgDataQueryForm(QWidget* parent = nullptr);

  // Fills the dialog from the report (set by the opener before showing).
  void SetReport(TQuillory& report);
  // Run by "Modifier..." before the dialog closes: the report's editing.
  std::function<void()> EditReport;

  std::string ConnectorName() const;
  std::string DatabaseName() const;
  bool Changed = false;

  QLineEdit* eExtractionMode = nullptr;
  QComboBox *cbConnector = nullptr, *cbDatabase = nullptr;
  QPlainTextEdit* meSql = nullptr;
  QPushButton *btEdit = nullptr, *btClose = nullptr;

 protected:
  // The title bar's help button starts the environment's what-is-this mode.
  bool event(QEvent* event) override;

 private:
  void ListDatabases();
  void ChoiceChanged();

  bool filling_ = false;
  bool sqlSource_ = false;
};

}  // namespace qy
