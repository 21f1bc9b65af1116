// The configuration dialog of the installation: shared folders, add-in
// libraries, connectors' configuration, functions reserved to
// administrators, global parameters, the main store (INI file or the
// registry emulated in INI files) and link files. Its changes are applied
// however it closes. The rules without widgets are config_rules.h's.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace qy {

class TEnvironment;
class TGlobalParam;

class TDlgConfigForm : public QDialog {
 public:
  struct TServices {
    // A connector's own configuration dialog.
    std::function<void(const std::string& connector)> ConfigureConnector;
    // After closing: the favourites tree and the menus rebuilt.
    std::function<void()> Applied;
    // The folder chooser (tests answer it); empty when cancelled.
    std::function<std::string(const std::string& title, const std::string& start)> ChooseFolder;
  };
  TDlgConfigForm(TEnvironment& env, int page, TServices services, QWidget* parent = nullptr);

  QTabWidget* pcConfig;
  QLineEdit *eLumideskPath, *eLocalFavoritePath, *eLocalModelPath, *eLocalDictionaryPath;
  QLineEdit *eSharedFavoritePath, *eSharedModelPath, *eSharedDictionaryPath;
  QListWidget *lbLibraries, *lbConnectors;
  QPushButton *btLibraryAdd, *btLibraryRemove, *btConfigConnector;
  QGroupBox* gbRestrictedFunctions;
  QCheckBox *chRightAdministration, *chRightRetouch, *chRightDesign, *chRightConfiguration;
  QTableWidget* grParams;
  QPushButton *btAddParam, *btDeleteParam;
  QRadioButton *rbInifile, *rbRegistry;
  QPlainTextEdit* meConfigLocation;
  QLabel *laSecondaryPrompt, *laSecondaryInfo;
  QLineEdit* eSecondaryPath;
  QWidget* pnSecondaryConfig;
  QPushButton *btBrowse, *btCreateSecondary, *btDeleteSecondary, *btDisplaySecondary, *btClose;
  QTimer* tmSecondary;

  // The rights the boxes say (config::TRight bits).
  int Rights() const;
  void EvaluateLinkFile();
  void CreateLinkFile();
  void DeleteLinkFile();
  // Moves the main store to an INI file beside the program or to the
  // registry; false when refused.
  bool TransferStore(bool toRegistry);
  void ShowMainStore();
  // Checks the parameters' names; false (the row selected) on a fault.
  bool ValidateParams();
  void AddParam();
  void done(int result) override;

 private:
  QWidget* DirectoriesPage();
  QWidget* LibrariesPage();
  QWidget* ConnectorsPage();
  QWidget* RightsPage();
  QWidget* ParamsPage();
  QWidget* MainStorePage();
  QWidget* LinkFilesPage();
  void FillParams();
  void ParamRow(int row, TGlobalParam* param);
  void ParamEdited(int row, int column);
  void Apply();
  std::string LibrariesText() const;

  TEnvironment& env_;
  TServices services_;
  std::string initialLibraries_;
  bool filling_ = false;
  bool applied_ = false;
};

}  // namespace qy
