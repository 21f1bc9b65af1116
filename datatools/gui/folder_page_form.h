// Page 0 of the report wizard: the favourites folder of the report and the
// database it reads. The choices follow TFolderPageRules.
#pragma once

#include <memory>

#include "datatools/folder_page_rules.h"
#include "datatools/gui/wizard_form.h"

class QComboBox;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

class TDlgWizardFolderForm : public TWizardPageForm {
  Q_OBJECT
 public:
  explicit TDlgWizardFolderForm(QWidget* parent = nullptr);
  ~TDlgWizardFolderForm() override;

  bool CanGoNext() const override;
  bool CanFinish() const override;
  void Init() override;
  void Enter() override;
  void Validate(bool reportToTraining) override;
  void GetTrainingInfo(std::vector<std::string>& lines) const override;

  QTreeWidget* tvFavorites;
  QRadioButton* rbFolderDatabase;
  QRadioButton* rbOtherDatabase;
  QRadioButton* rbNoDatabase;
  QStackedWidget* nbDatabase;
  QComboBox* cbConnector;
  QComboBox* cbDatabase;
  QComboBox* cbModelName;

 private:
  void TreeChange();
  void ApplyChoice(TDatabaseChoice choice);
  void ConnectorChange();
  void DatabaseChange();
  void ShowChoice();

  std::unique_ptr<TFolderPageRules> rules_;
  bool filling_ = false;
};

}  // namespace qy
