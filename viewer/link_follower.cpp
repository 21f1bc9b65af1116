/*
 * Carries out a click on a link in the preview, from the area clicked to the document, program or
 * report it names. Follow lets the report's handler change the target, writes the result back into
 * the area and passes it to one branch for its kind. The branches signal failure by raising;
 * Follow catches it, takes back the visited entries and deletes linked reports added during the
 * click. File names are made absolute against the report's folder before they are checked or
 * opened. Questions go through Confirmed, and opening or starting through hooks that fall back to
 * the platform. linked_ keeps the reports made, newest last, an order that both the undoing and
 * CloseNewestLinkedReport rely on.
 */
#include "viewer/link_follower.h"

#include <algorithm>
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "env/data_params.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/spawn.h"
#include "platform/text.h"
#include "report/model/report_field.h"
#include "report/run/data/report_data.h"
#include "report/run/files/load_choices.h"
#include "report/run/files/save_changes.h"
#include "report/run/output_channel.h"
#include "report/run/quillory.h"
#include "viewer/active_area.h"
#include "viewer/preview_device.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

constexpr int kInternetLinkRefreshMs = 5000;

// The report's own folder, where relative names of its links start.
std::string FolderOfReport(const TQuillory& report) {
  // A name without a folder has an empty parent path, so ReportDir stands in. That may be empty
  // too, and callers have to cope with it.
  const std::string qualified = report.QualifiedReportName();
  const std::string folder = fs::path(qualified).parent_path().string();
  return folder.empty() ? report.ReportDir : folder;
}

// A name of a link made absolute against the report's folder; a portable
// name ("[Reports]/x.qnd") through the environment's folder aliases.
std::string ResolveLinkName(const TQuillory& report, const std::string& name) {
  // Without an environment the aliases can't be expanded, and a bracketed name falls through to be
  // treated as a relative one.
  if (!name.empty() && name.front() == '[' && Process().Env)
    return fs::path(Environment().ExpandPortableFileName(name, FolderOfReport(report), ""))
        .lexically_normal()
        .string();
  if (name.empty() || name.front() == '/') return fs::path(name).lexically_normal().string();
  const std::string folder = FolderOfReport(report);
  // "../b.qnd" in /r/a becomes /r/b.qnd. The folding works on the text alone, so it also serves
  // for output files that do not exist yet, and it gives OutsideReportFolder a form it can compare
  // by prefix.
  return (fs::path(folder.empty() ? "." : folder) / name).lexically_normal().string();
}

// The name leaves the report's folder ("../" or an absolute path elsewhere).
bool OutsideReportFolder(const TQuillory& report, const std::string& resolved) {
  std::string folder = fs::path(FolderOfReport(report)).lexically_normal().string();
  // With no folder known, a name counts as outside, so the callers ask or refuse.
  if (folder.empty()) return true;
  // The closing slash keeps /r/rep from matching /r/reports/x as a prefix.
  if (!folder.ends_with('/')) folder += '/';
  return !resolved.starts_with(folder);
}

// Empty items are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty item.
// Callers trim the items and skip blank ones.
std::vector<std::string> SplitAtSemicolons(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos;
       start = semicolon + 1)
    items.push_back(text.substr(start, semicolon - start));
  items.push_back(text.substr(start));
  return items;
}

// An argument as the confirmation shows it: quoted when it holds blanks or
// is empty, so the user sees where each one ends.
std::string ShownArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

// The extension is passed with its dot: "sales" becomes "sales.qnd", while "sales.txt" stays as it
// is.
std::string WithDefaultExtension(const std::string& name, const std::string& extension) {
  return fs::path(name).extension().empty() ? name + extension : name;
}

}  // namespace

// The report is held by reference and must outlive the follower.
LinkFollower::LinkFollower(TQuillory& report, TLinkPolicy policy, THooks hooks)
    : report_(report), policy_(std::move(policy)), hooks_(std::move(hooks)) {}

// Blank items are dropped, so a trailing semicolon adds no empty folder name. Mute is a snapshot
// of this moment; Confirmed reads the run's state again.
TLinkPolicy LinkFollower::InstalledPolicy() {
  TLinkPolicy policy;
  policy.Mute = CurrentRun().qyMuteMode;
  try {
    for (const std::string& folder :
         SplitAtSemicolons(InstallationMachineValue("TrustedLinkFolders")))
      if (!Trim(folder).empty()) policy.TrustedFolders.push_back(Trim(folder));
  } catch (const std::exception&) {
    // No readable installation store: no trusted folder.
  }
  return policy;
}

// Deletes none of the reports in linked_, which holds plain pointers; CloseLinkedReports does
// that.
LinkFollower::~LinkFollower() = default;

// Without a root the report's own list is used. The reference is to the list itself, so callers
// change it in place.
std::vector<std::string>& LinkFollower::Visited() {
  TQuillory* root = report_.RootReport();
  return root ? root->VisitedLinks : report_.VisitedLinks;
}

// An unset hook tests false, which selects the platform call; Start works the same way.
bool LinkFollower::Open(const std::string& target) {
  return hooks_.OpenDocument ? hooks_.OpenDocument(target) : OpenDocument(target);
}

bool LinkFollower::Start(const std::vector<std::string>& argv) {
  return hooks_.StartProgram ? hooks_.StartProgram(argv) : StartDetached(argv);
}

// Mute counts if either the policy or the run has it now, as the run may have changed since the
// policy was made. A policy that allows no question raises LinkRefused, so a false result means
// that the user declined.
bool LinkFollower::Confirmed(std::int32_t message, const std::string& detail) {
  TLinkPolicy policy = policy_;
  policy.Mute = policy.Mute || CurrentRun().qyMuteMode;
  if (Decide(lvAsk, policy) == lvRefuse) RaiseError(Msg::LinkRefused, detail);
  return MsgConfirmation(message, detail);
}

void LinkFollower::Follow(TFieldArea& area) {
  HourGlass();
  if (auto* device = dynamic_cast<TPreviewDevice*>(report_.CurrentDevice()))
    device->Areas().HideInspection();
  // Connector and database start out empty, so a value in them comes from the report's handler.
  THyperlinkTarget target{area.Kind, area.Name, {}, {}, area.Filter, area.SubTitle};
  if (report_.OnHyperlink)
    if (auto* element = dynamic_cast<TReportElement*>(area.Element))
      report_.OnHyperlink(*element, target);
  // A kind above the last one known is treated as a file link; the handler can set the kind, and
  // the switch below has no default.
  area.Kind = THyperlinkKind(std::min<int>(target.Kind, lkFile));
  area.Name = target.Hyperlink;
  area.Filter = target.Filter;
  area.SubTitle = target.SubTitle;
  // Taken after the handler's changes are written back, so that a failed click looks for the
  // target as changed.
  const std::string key = area.VisitedKey();
  const std::size_t linkedBefore = linked_.size();
  try {
    switch (area.Kind) {
      case lkInternet: FollowInternet(area, area.Name); break;
      case lkReport: FollowReport(area, target.ConnectorName, target.DatabaseName); break;
      case lkView: FollowView(area); break;
      case lkProgram: FollowProgram(area); break;
      case lkFile: FollowFiles(area); break;
    }
  } catch (const std::exception& e) {
    // Web links are stored as the name plus "|", reports and views under their visited key, so
    // both forms are removed. Erasing an entry that is not there does nothing.
    std::erase(Visited(), key);
    std::erase(Visited(), area.Name + "|");
    // With two reports before the click and three now, one is deleted; those of earlier clicks
    // stay.
    while (linked_.size() > linkedBefore) {
      delete linked_.back();
      linked_.pop_back();
    }
    // Declining a question raises ProcessAborted: it is undone like an error but not reported as
    // one.
    const auto* error = dynamic_cast<const ECorvalenError*>(&e);
    if (!error || error->Number() != Msg::ProcessAborted) UnRaiseError(e);
  }
  RestoreCursor();
}

void LinkFollower::FollowInternet(TFieldArea& area, const std::string& link) {
  std::string address = Trim(link);
  if (nocase::StartsWith(address, "www.")) address = "http://" + address;
  // The entry uses area.Name, not the trimmed or completed address, because Follow erases it by
  // that name.
  Visited().push_back(area.Name + "|");
  area.Status = faRunning;
  if (hooks_.Repaint) hooks_.Repaint();
  // Started before the question and the opening, and not stopped if they fail. A further web link
  // replaces a timer still waiting.
  internetTimer_ = UI().StartTimer(kInternetLinkRefreshMs, [this] {
    internetTimer_.reset();
    // The device is looked up when the timer fires, since another may be current by then.
    if (auto* device = dynamic_cast<TPreviewDevice*>(report_.CurrentDevice()))
      device->UpdateActiveFieldStatus();
    if (hooks_.Repaint) hooks_.Repaint();
  });
  if (InternetLinkVerdict(address) == lvAsk && !Confirmed(Msg::ConfirmOpenLink, address))
    RaiseError(Msg::ProcessAborted);
  if (!Open(address)) RaiseError(Msg::CantOpenFile, address);
}

void LinkFollower::FollowReport(TFieldArea& area, const std::string& connector,
                                const std::string& database) {
  // A link without a report name means the report shown, so one with options alone exports that
  // report. fileOf takes the link as a parameter because ChoseAnotherReport may change its name,
  // after which the path is worked out again.
  TReportLink link = SplitReportLink(area.Name);
  const auto fileOf = [this](const TReportLink& l) {
    return l.Report.empty() ? report_.QualifiedReportName()
                            : WithDefaultExtension(ResolveLinkName(report_, l.Report), ".qnd");
  };
  std::string report = fileOf(link);
  if (!FileExists(report) && !link.Report.empty() && ChoseAnotherReport(area, link))
    report = fileOf(link);
  if (!FileExists(report)) RaiseError(Msg::FileNotFound, report);
  // An export returns here, before the saving of changes, and gets neither a visited entry nor a
  // place in linked_.
  if (link.HasOptions) {
    if (hooks_.Flash) hooks_.Flash(area);
    return ExportReport(report, link.Options);
  }

  // The changes of the report shown are saved, or not, before another shows.
  if (report_.Modified()) {
    auto* device = report_.CurrentDevice();
    if (auto* preview = dynamic_cast<TPreviewDevice*>(device)) preview->RetouchMode = false;
    if (device && device->LoadedReport) SaveChanges(*device->LoadedReport, true, false, false);
  }
  // New reports are made by the root even when the click was in a linked one; a report without a
  // root acts as its own.
  TQuillory* root = report_.RootReport();
  if (!root) root = &report_;
  // The pointer owns the report during the set-up, so an exception there frees it. Once it is in
  // linked_, Follow's undoing takes over.
  std::unique_ptr<TQuillory> linked(root->CreateLinkedReport());
  linked->Repository = report_.Repository;
  linked->ChannelDevice = root->ChannelDevice;
  linked->FileOpener = report_.FileOpener;
  linked->OnHyperlink = report_.OnHyperlink;
  linked->SetReportName(report);
  if (!connector.empty()) linked->ConnectorName = connector;
  if (!database.empty()) linked->DatabaseName = database;
  if (!report_.ReportLanguage().empty()) linked->SetReportLanguage(report_.ReportLanguage());
  linked->SetPreviewWindow(report_.PreviewWindow(), true);
  linked->SetChannel(chPreview);
  // The filter and subtitle reach the linked report's query.
  linked->CommonParams().ParamByName("_SqlFilter").SetAsString(area.Filter);
  linked->CommonParams().ParamByName("_SubTitle").SetAsString(area.SubTitle);
  Visited().push_back(area.VisitedKey());
  area.Status = faRunning;
  if (hooks_.Repaint) hooks_.Repaint();
  // The reference is taken first, as release leaves the pointer null.
  TQuillory& made = *linked;
  linked_.push_back(linked.release());
  if (hooks_.PreviewLinked) hooks_.PreviewLinked(made);
  else made.Preview();
}

// A missing linked report: the user may pick another file (when the report
// allows changes to its content), which the link then names, options kept;
// the report counts as modified. False when nothing was picked because the
// file is there after all; a file neither there nor picked raises 4.
bool LinkFollower::ChoseAnotherReport(TFieldArea& area, TReportLink& link) {
  // Without a device there is nothing to ask through, and the caller then raises FileNotFound.
  TReportDevice* device = report_.CurrentDevice();
  if (!device) return false;
  std::string name = link.Report;
  if (!CheckOrBrowsePortableFileName(*device, name, ".qnd")) return false;
  link.Report = name;
  // The options go back behind ">": a pick of "b.qnd" for a link with "pdf" gives "b.qnd>pdf". The
  // field gets the new link as well as the area, which is why the report is marked modified.
  area.Name = link.HasOptions ? name + ">" + link.Options : name;
  if (TReportField* field = area.Field()) field->SetHyperlink(area.Name);
  report_.SetModified();
  return true;
}

// A report link with options: the report runs to a file of the format the
// option names, beside the report, and the file is shown.
void LinkFollower::ExportReport(const std::string& report, const std::string& options) {
  std::string output;
  // Options without a dot are a format: "pdf" for /r/sales.qnd gives /r/sales.pdf. With a dot they
  // are a file name, resolved from the folder of the report shown, not of the one exported.
  if (options.find('.') == std::string::npos) {
    output = fs::path(report).replace_extension("." + options).string();
  } else {
    // A file named by the link is written beside the report, nowhere else.
    output = ResolveLinkName(report_, options);
    if (OutsideReportFolder(report_, output)) RaiseError(Msg::FileOutsideAllowedFolders, output);
  }
  const TOutputChannel channel = FormatToChannel(fs::path(output).extension().string());
  // A separate report without a parent does the run and goes at the end of the method, so the one
  // on screen keeps its channel.
  TQuillory exporter(nullptr);
  exporter.Repository = report_.Repository;
  exporter.ChannelDevice = report_.ChannelDevice;
  exporter.FileOpener = report_.FileOpener;
  exporter.SetReportName(report);
  exporter.SetChannel(channel);
  exporter.ChannelParams.push_back("FileName=" + output);
  exporter.RunReport();
  exporter.DisplayExportedFile(true);
}

void LinkFollower::FollowView(TFieldArea& area) {
  Visited().push_back(area.VisitedKey());
  area.Status = faRunning;
  if (hooks_.Repaint) hooks_.Repaint();
  // Without this hook the click just marks the link. A view that is not found shows nothing and
  // raises no error.
  if (!hooks_.ShowViewBubble) return;
  if (TMetaView* view = PopUpView(area.Name)) hooks_.ShowViewBubble(*view, area.Filter);
}

TMetaView* LinkFollower::PopUpView(const std::string& name) const {
  // The report's own views first: its local views and, on a framework, the
  // "_FrameworkPopup" view its data made.
  if (TMetaView* own = FindDocumentView(report_, name)) return own;
  TRepository* repository = report_.Repository;
  if (!repository || !repository->Active() || Trim(name).empty()) return nullptr;
  // Held until the return, so both loading the database and searching it happen under the lock.
  std::lock_guard lock(repository->Lock());
  // "sales.top" means view "top" in database "sales". Without a dot the report's database is
  // taken, and the engine's design database if that is empty, as it also is for ".top".
  const std::size_t dot = name.find('.');
  std::string database = dot == std::string::npos ? report_.DatabaseName : name.substr(0, dot);
  if (database.empty())
    if (const TDataEngine* engine = report_.ReportEngine()) database = engine->DesignDatabaseName;
  if (database.empty()) return nullptr;
  TMetaDatabase* base = repository->LoadDatabase(database, "", nullptr);
  return base ? base->FindView(dot == std::string::npos ? name : name.substr(dot + 1)) : nullptr;
}

void LinkFollower::FollowProgram(TFieldArea& area) {
  std::vector<std::string> argv = SplitCommandLine(area.Name);
  // A blank command gives no arguments, and argv[0] below needs one.
  if (argv.empty()) RaiseError(Msg::FileNotFound, area.Name);
  // A program named without a folder is looked for beside the report, not in PATH.
  argv[0] = ResolveLinkName(report_, argv[0]);
  if (!FileExists(argv[0])) RaiseError(Msg::FileNotFound, area.Name);
  if (hooks_.Flash) hooks_.Flash(area);
  if (!InTrustedFolder(argv[0], policy_.TrustedFolders)) {
    std::string shown;
    // The joined text is for the question alone; Start gets the separate arguments, so this
    // quoting has no effect on them.
    for (const std::string& arg : argv) shown += (shown.empty() ? "" : " ") + ShownArgument(arg);
    if (!Confirmed(Msg::ConfirmStartProgram, shown)) RaiseError(Msg::ProcessAborted);
  }
  if (!Start(argv)) RaiseError(Msg::CantOpenFile, argv[0]);
}

void LinkFollower::FollowFiles(TFieldArea& area) {
  if (hooks_.Flash) hooks_.Flash(area);
  // Items are opened in turn: one that is missing or declined ends the loop, and those opened
  // before it stay open.
  for (const std::string& item : SplitAtSemicolons(area.Name)) {
    const std::string name = Trim(item);
    if (name.empty()) continue;
    const std::string file = ResolveLinkName(report_, name);
    if (!FileExists(file) && !DirExists(file)) RaiseError(Msg::FileNotFound, file);
    if ((FileRunsSomething(file) || OutsideReportFolder(report_, file)) &&
        !Confirmed(Msg::ConfirmOpenLink, file))
      RaiseError(Msg::ProcessAborted);
    if (!Open(file)) RaiseError(Msg::CantOpenFile, file);
  }
}

void LinkFollower::CloseLinkedReports() {
  // The pointers dangle after this loop, so the list must be cleared at once.
  for (TQuillory* linked : linked_) delete linked;
  linked_.clear();
}

void LinkFollower::CloseNewestLinkedReport() {
  if (linked_.empty()) return;
  delete linked_.back();
  linked_.pop_back();
}

std::string LinkFollower::RowFilterOf(TReportField& field) {
  // The method is static: the row comes from the report of the field's own device, which need not
  // be the one a follower serves.
  auto* device = dynamic_cast<TReportDevice*>(field.Device());
  if (!device || !device->Data) return {};
  TQuillory& report = device->Report();
  if (!report.ResultRows) return {};
  std::vector<std::pair<std::string, std::string>> values;
  for (const TResultRows::TField& f : report.ResultRows->Fields()) {
    // Memo and image fields are left out of the filter.
    if (f.Type == dtMemo || f.Type == dtImage) continue;
    values.emplace_back(f.Name, device->Data->FieldValue(f.Name).AsText());
  }
  const TDataEngine* engine = report.ReportEngine();
  // Without an engine, or with a delimiter of zero, the double quote is used.
  const char delimiter =
      engine && engine->Capabilities.ConstDelimiter ? engine->Capabilities.ConstDelimiter : '"';
  return BuildRowFilter(values, delimiter);
}

}  // namespace qy
