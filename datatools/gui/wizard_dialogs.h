// The processing page's dialogs as the wizard opens them: the framework
// editor, the report join and the truncation, each modal on the report's
// engine and true on OK.
#pragma once

#include <string>

#include "datatools/gui/process_page_form.h"

namespace qy {

class TWizardDialogs : public TProcessDialogs {
 public:
  // `reportFolder`: where joined reports and frameworks are looked for.
  explicit TWizardDialogs(std::string reportFolder, QWidget* parent = nullptr)
      : folder_(std::move(reportFolder)), parent_(parent) {}
  bool EditFramework(TDataEngine& engine) override;
  bool JoinReport(TDataEngine& engine) override;
  bool Truncate(TDataEngine& engine) override;
  std::vector<std::string> FrameworkNames() override;

 private:
  std::string folder_;
  QWidget* parent_;
};

}  // namespace qy
