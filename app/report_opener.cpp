#include "app/report_opener.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <filesystem>

#include "app/main_form.h"
#include "env/data_params.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/text.h"
#include "report/run/output_channel.h"
#include "report/run/quillory.h"
#include "viewer/gui/device_preview.h"

namespace qy {

TReportOpener::TReportOpener(TMainForm& main, TRepository* repository)
    : main_(main), repository_(repository) {}

// The components go after the windows: a run still open ends first.
TReportOpener::~TReportOpener() {
  for (auto& report : reports_) report->OnEnd = nullptr;
}

int TReportOpener::RunningCount() const {
  return int(
      std::count_if(reports_.begin(), reports_.end(), [](const auto& r) { return r->Running(); }));
}

void TReportOpener::OpenReport(const std::string& file, const mainwin::Lines& params,
                               const std::string& format) {
  const std::uint8_t rights = Process().Env ? Process().Env->UserRights : 31;
  const std::string name = std::filesystem::absolute(file).string();
  auto place = [this, name](TPreviewForm& form) {
    QMdiSubWindow* child = main_.MdiArea()->addSubWindow(&form);
    child->setAttribute(Qt::WA_DeleteOnClose);
    form.OnStatusText = [this](const std::string& text) { main_.SetStatusText(text); };
    form.OnFirstPainted = [this] {
      if (OnFirstPagePainted) OnFirstPagePainted();
    };
    main_.SetActiveView(2, &form);
    // A closed report goes to the recent ones; the last one closed leaves
    // the window without document.
    QObject::connect(&form, &QObject::destroyed, &main_, [this, name] {
      main_.AddRecentFile(name);
      if (main_.MdiArea()->subWindowList().size() <= 1) main_.ResetToNoDocument();
    });
    child->showMaximized();
  };
  auto report = std::make_unique<TQuillory>(nullptr);
  TQuillory& run = *report;
  reports_.push_back(std::move(report));
  try {
    const std::filesystem::path path = std::filesystem::absolute(file);
    run.Repository = repository_;
    run.ReportDir = path.parent_path().string() + "/";
    run.SetReportName(path.filename().string());
    for (const std::string& line : params) {
      const std::size_t equal = line.find('=');
      run.CommonParams().ParamByName(line.substr(0, equal)).SetAsString(line.substr(equal + 1));
    }
    run.SetChannel(chPreview);
    // An unknown format is not reported: the preview shows instead.
    if (!format.empty()) try {
        run.SetChannel(FormatToChannel(format));
      } catch (const ECorvalenError&) {
      }
    if (run.Channel() == chPreview) {
      run.ChannelDevice =
          [place, rights](TQuillory& r, TOutputChannel channel) -> std::unique_ptr<TReportDevice> {
        if (channel != chPreview) return nullptr;
        return std::make_unique<TPreviewDevice>(r, PreviewWindowFactory(place, rights));
      };
    }
    run.RunReport();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

}  // namespace qy
