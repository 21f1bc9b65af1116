/*
 * Opens modal dialogs on a report's engine for the processing page and lists the framework files
 * found in the report folder.
 */
#include "datatools/gui/wizard_dialogs.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "dataengine/engine/data_engine.h"
#include "datatools/gui/framework_form.h"
#include "datatools/gui/join_truncate_forms.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings/collation.h"

namespace qy {

bool TWizardDialogs::EditFramework(TDataEngine& engine) {
  std::unique_ptr<TDlgFrameworkForm> form;
  try {
    // The constructor can raise, so it runs inside the try, while the pointer outside lets exec()
    // run after it. Error number 0 means no message is shown.
    form = std::make_unique<TDlgFrameworkForm>(engine, parent_);
  } catch (const ECorvalenError& e) {
    // A framework file that cannot be read: the key has no framework now.
    if (e.Number() != 0) MsgError(e.Number(), e.Detail());
    return false;
  }
  return form->exec() == QDialog::Accepted;
}

bool TWizardDialogs::JoinReport(TDataEngine& engine) {
  TDlgReportJoinForm form(engine, folder_, parent_);
  return form.exec() == QDialog::Accepted;
}

bool TWizardDialogs::Truncate(TDataEngine& engine) {
  TDlgTruncateForm form(engine, parent_);
  return form.exec() == QDialog::Accepted;
}

std::vector<std::string> TWizardDialogs::FrameworkNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list. The extension match
  // is case-sensitive, and "sales.fwk" is listed as "sales".
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    if (entry.path().extension() == ".fwk") names.push_back(entry.path().stem().string());
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  return names;
}

}  // namespace qy
