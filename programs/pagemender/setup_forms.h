// The retoucher's two installation dialogs: the workstation installation
// it offers when started from a server's suite on a machine without the
// suite, and the site finalisation at the first start of a deployed site.
// Their rules are in workstation_setup.h and site_finalise.h; the dialogs
// ask through the UI service's boxes.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "programs/pagemender/site_finalise.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace qy {

class TConfig;

class TDlgLocalInstallForm : public QDialog {
 public:
  // `suite`: the server's suite folder the program runs from.
  TDlgLocalInstallForm(std::string suite, std::string versionText, QWidget* parent = nullptr);
  // True once an installation ran to its end.
  bool Installed() const { return installed_; }

  QGroupBox* gbLumidesk;
  QRadioButton *rbRemote, *rbLocal;
  QLabel *Label1, *Label2;
  QWidget* pnLocalPath;
  QLineEdit* eLocalPath;
  QPushButton *btBrowse, *btOk, *btCancel;

 protected:
  // OK asks, then installs; an error is shown and the dialog stays.
  void done(int result) override;

 private:
  void eLocalPathChange();
  void ChoiceChange();
  bool Install();

  std::string suite_, versionText_;
  bool installed_ = false;
};

class TDlgAutoInstallForm : public QDialog {
 public:
  // `store`: the site's main configuration store.
  TDlgAutoInstallForm(std::string suite, const TConfig& store, std::string versionText,
                      QWidget* parent = nullptr);
  // The answer to the final question: link an application now.
  bool CreateLinkNow() const { return createLinkNow_; }

  QLabel* laPrompt;
  QGroupBox* gbReportDir;
  QLabel* laReportDir;
  QLineEdit* eReportDir;
  QPushButton* btReportDirBrowse;
  QWidget* pnDataPaths;
  QLabel* laDataPaths;
  QScrollArea* sbDataPaths;
  QPushButton *btOk, *btCancel;
  // One edit per database path to give, in the order found.
  std::vector<QLineEdit*> DataEdits;

 protected:
  // OK checks, then finalises; Cancel warns that the site is not finished.
  // An error is shown and the dialog stays.
  void done(int result) override;

 private:
  void AddPlaceholderPanel(QWidget* box, int index, const pagemender::TDataPathPlaceholder& p);
  void Browse(QLineEdit* edit, bool file);
  pagemender::TFinaliseJob Job() const;
  bool CheckClose(const pagemender::TFinaliseJob& job);
  void RunFinalisation(const pagemender::TFinaliseJob& job);

  std::string suite_, versionText_;
  const TConfig& store_;
  std::vector<pagemender::TDataPathPlaceholder> placeholders_;
  bool createLinkNow_ = false;
};

}  // namespace qy
