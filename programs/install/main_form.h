// The installation wizard: seven pages (welcome and language, programs and
// languages, user agreement, destination, options, installation, end) over
// the installer engine, and the window that shows the user agreement.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "programs/install/installator.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextBrowser;
class QTimer;

namespace qy::install {

// The user agreement, an HTML page in a stay-on-top window.
class TDlgDisplayHtmForm : public QDialog {
 public:
  TDlgDisplayHtmForm(const std::string& htmlFile, QWidget* parent);
  QTextBrowser* Browser() const { return browser_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTextBrowser* browser_;
};

class TMainForm : public QDialog {
 public:
  TMainForm(const std::string& packageFile, const std::string& installerVersion,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  TInstallator& Engine() { return *engine_; }
  int CurrentPage() const;
  bool InstallationDone() const { return installationDone_; }
  // The agreement window while it is open.
  TDlgDisplayHtmForm* ContractWindow() const { return contract_; }

  // Moves by `delta` pages; `install` jumps to the installation page.
  void GoToPage(int delta, bool install = false);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPages();
  QWidget* BuildSidePictures();
  void BuildLanguagePanels(QWidget* panel);
  void PlaceLanguagePanels();
  QWidget* ProgramRow(QWidget* page, const char* picture, const char* box, const char* image,
                      QCheckBox*& check);
  void ShowProgramPictures();
  void CheckLanguagePanels();
  void LanguageClick(const std::string& code);
  void NextClick(bool install);
  bool LeaveWelcomePage();
  bool LeavePathPage();
  void UpdateComponents();
  void LayOutSizeGrid();
  void WriteSizeHeader();
  void PathChanged();
  void UpdateOptions();
  void ShowContract();
  void RunInstallation();
  void EnterEndPage();

  std::unique_ptr<TInstallator> engine_;
  bool welcomeLeft_ = false;
  bool installationDone_ = false;
  bool runFailed_ = false;
  QStackedWidget* pages_ = nullptr;
  QStackedWidget* nbImage_ = nullptr;
  QWidget* pnLang_ = nullptr;
  QPushButton *btCancel_, *btPrev_, *btNext_, *btInstall_, *btClose_;
  QLabel* laTitle_ = nullptr;
  QCheckBox *chQuillory_, *chTidewell_, *chPagemend_, *chFr_, *chEn_;
  QTableWidget* grSizes_ = nullptr;
  QRadioButton *rbAccept_, *rbReject_;
  QLabel* laRefused_ = nullptr;
  QLineEdit* ePath_ = nullptr;
  QLabel *laDescription_, *laComment_, *laAlert_;
  QRadioButton *rbDesk_, *rbExisting_, *rbNew_, *rbRegistry_, *rbIni_;
  QComboBox* cbIconFolder_ = nullptr;
  QLineEdit* eNewIconFolder_ = nullptr;
  QLabel *laStep_, *laFile_;
  QProgressBar* progress_ = nullptr;
  QLabel* laEnd_ = nullptr;
  QCheckBox* chRunSoftware_ = nullptr;
  QTimer* tmInstall_ = nullptr;
  bool eventFilter(QObject* watched, QEvent* event) override;
  TDlgDisplayHtmForm* contract_ = nullptr;
};

}  // namespace qy::install
