/*
 * Builds the report wizard and runs it as a modal dialog. The frame takes ownership of one new
 * page object per step, installed in the order the steps follow, and remains uninitialised until
 * the run function passes it the report.
 */
#include "datatools/gui/report_wizard.h"

#include "datatools/gui/assembly_page_form.h"
#include "datatools/gui/document_page_form.h"
#include "datatools/gui/folder_page_form.h"
#include "datatools/gui/process_page_form.h"
#include "datatools/gui/select_page_form.h"
#include "datatools/gui/source_page_form.h"
#include "report/run/design/design_report.h"

namespace qy {

std::unique_ptr<TDlgWizardForm> MakeReportWizard(TWizardHost& host, QWidget* parent) {
  auto wizard = std::make_unique<TDlgWizardForm>(host, parent);
  wizard->SetPage(std::make_unique<TDlgWizardFolderForm>());
  wizard->SetPage(std::make_unique<TDlgWizardDatasourceForm>());
  wizard->SetPage(std::make_unique<TDlgWizardSelectForm>());
  wizard->SetPage(std::make_unique<TDlgWizardProcessForm>());
  wizard->SetPage(std::make_unique<TDlgWizardDocumentForm>());
  wizard->SetPage(std::make_unique<TDlgWizardAssemblyForm>());
  return wizard;
}

bool RunReportWizard(TWizardHost& host, TDesignReport& report, bool isNew, QWidget* parent) {
  std::unique_ptr<TDlgWizardForm> wizard = MakeReportWizard(host, parent);
  // Init has to come before exec, since MakeReportWizard returns a frame that knows no report yet.
  // Closing the dialog any way but by accepting gives false.
  wizard->Init(report, pgFolder, isNew);
  return wizard->exec() == QDialog::Accepted;
}

}  // namespace qy
