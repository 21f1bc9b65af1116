// The report wizard with all its pages: the folder and database, the data
// source, the columns, their processing, the document and the assembly.
#pragma once

#include <memory>

#include "datatools/gui/wizard_form.h"

namespace qy {

// A wizard frame with every page installed, not initialised yet.
std::unique_ptr<TDlgWizardForm> MakeReportWizard(TWizardHost& host, QWidget* parent = nullptr);

// Runs the wizard modally on `report` from its first page; true on OK.
bool RunReportWizard(TWizardHost& host, TDesignReport& report, bool isNew,
                     QWidget* parent = nullptr);

}  // namespace qy
