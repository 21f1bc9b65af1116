// The site builder wizard: nine pages (start, sample or real web site,
// reports, protection, models, fast-printer drivers, databases, programming
// interface, end) whose entry and leave checks choose what the build
// (site_build.h) puts into a user site or a web site image.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/site_build.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTimer;

namespace qy {

class TEnvironment;

class TDlgBuildSiteForm : public QDialog {
 public:
  enum TPage {
    pgStart,
    pgWebSample,
    pgReports,
    pgProtect,
    pgModels,
    pgBriskPrinter,
    pgDatabases,
    pgApi,
    pgEnd
  };
  struct TServices {
    // The connectors offered in the grid, and a connector's databases.
    std::function<std::vector<std::string>()> Connectors;
    std::function<std::vector<std::string>(const std::string& connector)> DatabaseNames;
    // Model names and the file of each.
    std::vector<std::pair<std::string, std::string>> Models;
    // The connections ("connector:database") of the folder holding a report.
    std::function<std::vector<std::string>(const std::string& reportEntry)> ReportConnections;
    // The report files chosen to add (portable names).
    std::function<std::vector<std::string>()> ChooseReports;
    // What the build reads from the installation.
    site::TSiteSource Source;
  };
  TDlgBuildSiteForm(site::TSiteKind kind, TServices services, QWidget* parent = nullptr);

  QStackedWidget* nbWizard;
  QPushButton *btPrev, *btNext, *btOk, *btCancel, *btClose;
  QRadioButton *rbTidewellYes, *rbTidewellNo, *rbWebSample, *rbWebReal;
  QListWidget *lbReports, *lbModels, *lbBriskPrinters;
  QPushButton *btAddReport, *btRemoveReport;
  QRadioButton *rbProtectYes, *rbProtectNo, *rbBriskPrinterYes, *rbBriskPrinterNo;
  QLineEdit *eProtectPassword1, *eProtectPassword2;
  QTableWidget* grDatabases;
  std::array<QRadioButton*, 3> rgApiKind{};
  QRadioButton *rbPackagesInProgram, *rbPackagesSeparate, *rbFlatStdCall, *rbFlatCDeclare;
  QPlainTextEdit* meProgress;
  QLabel *laEnd0, *laEnd1, *laEnd2;
  QTimer* tmMake;

  site::TSiteKind Kind() const { return kind_; }
  int Page() const;
  // Shows a page without its entry check (screenshots).
  void ShowPage(int page);
  void Next();
  void Prev();
  void Ok();
  // The wizard's choices as the build reads them.
  site::TSiteChoices Choices() const;
  bool ProtectValid() const;
  bool DriversValid() const;
  bool ApiComplete() const;
  void SetDatabaseRow(int row, const std::string& connector, const std::string& database);

 private:
  QWidget* StartPage();
  QWidget* WebSamplePage();
  QWidget* ReportsPage();
  QWidget* ProtectPage();
  QWidget* ModelsPage();
  QWidget* BriskPrinterPage();
  QWidget* DatabasesPage();
  QWidget* ApiPage();
  QWidget* EndPage();
  bool Enter(int page);
  bool Leave(int page);
  void Move(int step);
  void AddDemoRow();
  void RemoveDemoRow();
  void EnsureEmptyLastRow();
  void RefreshButtons();
  void Build();

  site::TSiteKind kind_;
  TServices services_;
  bool withBrowser_ = false;
};

// The services over the environment (connectors, models, favourites' connections).
TDlgBuildSiteForm::TServices BuildSiteServices(
    TEnvironment& env, QWidget* parent,
    std::function<std::vector<std::string>(const std::string&)> reportConnections);

}  // namespace qy
