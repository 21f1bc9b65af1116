// The save-view dialog: the report's query stored as a view of its database
// in the dictionary, under a name typed or taken from the existing views.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class TDesignReport;
class TMetaDatabase;

class TDlgSaveViewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgSaveViewForm(TDesignReport& report, QWidget* parent = nullptr);
  void Prepare();
  void NameChange();

  QLineEdit* eViewName;
  QLineEdit* eDescription;
  QListWidget* lbViews;
  QPushButton* btShowData;
  QPushButton* btOk;
  QPushButton* btCancel;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  TMetaDatabase* Database() const;
  TDesignReport& report_;
  std::string name_;
  bool prepared_ = false;
};

// Opens the dialog modally on the report; true when a view was saved.
bool SaveReportQueryAsView(TDesignReport& report, QWidget* parent = nullptr);

}  // namespace qy
