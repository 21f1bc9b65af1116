// The wizard's assembly page (page 5): for a report that assembles others,
// the paper sheet, the visual model, title and subtitle, the report
// languages, and what is printed at the start (cover, contents) and at each
// report (page break, first-page header). Written into the report at once.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datatools/document_page_rules.h"
#include "datatools/gui/wizard_form.h"
#include "viewer/gui/model_gallery_form.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qy {

class TQySpinEdit;

class TDocument;

class TDlgWizardAssemblyForm : public TWizardPageForm {
  Q_OBJECT
 public:
  explicit TDlgWizardAssemblyForm(QWidget* parent = nullptr);

  bool CanGoNext() const override { return true; }
  void Init() override;
  void Enter() override;
  void Validate(bool reportToTraining) override;
  void GetTrainingInfo(std::vector<std::string>& lines) const override;
  void Refresh(bool redraw);
  std::function<std::optional<std::string>(const std::string&)> ShowModelGallery =
      [](const std::string& name) { return qy::ShowModelGallery(name, 255, true); };

  QComboBox* cbPaperSize;
  TQySpinEdit* ePaperWidth;
  TQySpinEdit* ePaperHeight;
  QLabel* laUnit1;
  QRadioButton* rbPortrait;
  QRadioButton* rbLandscape;
  QCheckBox* chCoverPage;
  QCheckBox* chTOC;
  QCheckBox* chNewPage;
  QCheckBox* chFirstPageHeader;
  QListWidget* lbLanguages;
  QComboBox* cbModelName;
  QPushButton* btShowGallery;
  QPlainTextEdit* meTitle;
  QPlainTextEdit* meSubTitle;

 private:
  TReportBuilder& Builder() const;
  TDocument& Doc() const;
  void Change(const std::function<void()>& change, bool redraw);

  bool updating_ = false;
};

}  // namespace qy
