#include "designer/doc_resources.h"

#include <algorithm>
#include <filesystem>

#include "env/dictionary/meta_parameter.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/ui_service.h"
#include "report/model/document.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"

namespace qy::design {
namespace {

constexpr int kFolderImage = 5;

struct TGroupLook {
  std::int32_t text;
  int image;
};

TGroupLook GroupLook(TResKind kind) {
  switch (kind) {
    case rkLanguage: return {Msg::ResLanguagesGroup, 9};
    case rkModelTerm:
    case rkTerm: return {Msg::ResGlossaryGroup, 10};
    case rkModelFormat:
    case rkFormat: return {Msg::ResFormatsGroup, 11};
    case rkNativeColor:
    case rkModelColor:
    case rkColor: return {Msg::ResColorsGroup, 12};
    case rkView: return {Msg::ResViewsGroup, 13};
    case rkSqlParam: return {Msg::ResSqlGroup, 16};
    case rkUserParam: return {Msg::ResUserGroup, 16};
    default: return {Msg::ResLibrariesGroup, 17};
  }
}

TResNode Group(const TResourceLists& lists, TResKind kind) {
  const TGroupLook look = GroupLook(kind);
  TResNode group{LangStr(look.text), kind, look.image, {}};
  for (const std::string& name : lists.Names[kind]) group.Children.push_back({name, kind, -1, {}});
  return group;
}

TResNode Root(std::int32_t text, std::vector<TResNode> groups) {
  return {LangStr(text), rkRoot, kFolderImage, std::move(groups)};
}

std::vector<std::string> NamesOf(const TNamedColors& colors) {
  std::vector<std::string> names;
  for (const auto& [name, color] : colors) names.push_back(name);
  return names;
}

std::vector<std::string> NamesOf(const std::vector<TFormatEntry>& formats) {
  std::vector<std::string> names;
  for (const TFormatEntry& f : formats) names.push_back(f.name);
  return names;
}

std::vector<std::string> NamesOf(const std::vector<std::unique_ptr<TGlossaryTerm>>& terms) {
  std::vector<std::string> names;
  for (const auto& t : terms) names.push_back(t->Name);
  return names;
}

bool HasName(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return nocase::Equal(n, name); });
}

// Every object of the report whose brush, font or pen has the old colour.
void ChangeReportColors(TDeviceReport& report, TColor oldColor, TColor newColor) {
  const TReportBlockList& list = report.BlockList();
  for (int i = 0; i < list.BlockCount(); ++i) {
    TReportBlock& block = list.Blocks(i);
    block.ChangeColors(oldColor, newColor);
    for (int f = 0; f < block.FieldCount(); ++f) block.Fields(f).ChangeColors(oldColor, newColor);
  }
}

// A library file as typed: the default extension when it has none.
std::string LibraryPath(const std::string& typed) {
  std::filesystem::path path(typed);
  if (!typed.empty() && path.extension().empty()) path += ".so";
  return path.string();
}

}  // namespace

TResourceLists ResourceListsOf(const TDeviceReport& report) {
  TResourceLists lists;
  const TDocument& doc = report.Document();
  lists.Names[rkLanguage] = doc.Host().Languages().Codes;
  lists.Names[rkTerm] = NamesOf(doc.OwnGlossaryTerms());
  lists.Names[rkFormat] = NamesOf(doc.LocalFormats());
  lists.Names[rkColor] = NamesOf(doc.LocalColors());
  lists.Names[rkLibrary] = doc.OwnLibraries();
  for (const auto& c : BasicColors()) lists.Names[rkNativeColor].push_back(c.name);
  if (const auto* data = dynamic_cast<const TReportData*>(report.Data)) {
    for (const auto& view : data->LocalViews()) lists.Names[rkView].push_back(view->Name);
    // Parameters without a name are left out.
    for (int i = 0; i < data->Params().Count(); ++i)
      if (const TDataParam* param = data->Params().GetParam(i); !param->Name().empty())
        lists.Names[param->GetIsSqlParam() ? rkSqlParam : rkUserParam].push_back(param->Name());
  }
  if (const auto* model = static_cast<const TDocument*>(doc.Model())) {
    lists.HasModel = true;
    lists.Names[rkModelTerm] = NamesOf(model->OwnGlossaryTerms());
    lists.Names[rkModelFormat] = NamesOf(model->LocalFormats());
    lists.Names[rkModelColor] = NamesOf(model->LocalColors());
    lists.Names[rkModelLibrary] = model->OwnLibraries();
  }
  return lists;
}

std::vector<TResNode> BuildResourceTree(const TResourceLists& lists) {
  std::vector<TResNode> roots;
  roots.push_back(
      Root(Msg::ResNativeRoot, {Group(lists, rkNativeColor), Group(lists, rkNativeLibrary)}));
  if (lists.HasModel)
    roots.push_back(
        Root(Msg::ResInheritedRoot, {Group(lists, rkModelTerm), Group(lists, rkModelFormat),
                                     Group(lists, rkModelColor), Group(lists, rkModelLibrary)}));
  TResNode params =
      Root(Msg::ResParamsGroup, {Group(lists, rkSqlParam), Group(lists, rkUserParam)});
  roots.push_back(Root(
      Msg::ResLocalRoot,
      {Group(lists, rkLanguage), Group(lists, rkTerm), Group(lists, rkFormat),
       Group(lists, rkColor), Group(lists, rkLibrary), std::move(params), Group(lists, rkView)}));
  return roots;
}

std::int32_t ResourceStatusText(TResKind kind) {
  switch (kind) {
    case rkNativeColor:
    case rkNativeLibrary: return Msg::ResNativeStatus;
    case rkModelTerm:
    case rkModelFormat:
    case rkModelColor:
    case rkModelLibrary: return Msg::ResInheritedStatus;
    default: return Msg::ResLocalStatus;
  }
}

std::int32_t ResourceCaptionText(TResKind kind) {
  switch (kind) {
    case rkLanguage: return Msg::ResLanguageCaption;
    case rkModelTerm:
    case rkTerm: return Msg::ResTermCaption;
    case rkModelFormat:
    case rkFormat: return Msg::ResFormatCaption;
    case rkNativeColor:
    case rkModelColor:
    case rkColor: return Msg::ResColorCaption;
    case rkView: return Msg::ResViewCaption;
    case rkSqlParam:
    case rkUserParam: return Msg::ResParamCaption;
    default: return Msg::ResLibraryCaption;
  }
}

bool ResourceAddable(TResKind kind, bool translationMode) {
  if (translationMode) return false;
  switch (kind) {
    case rkLanguage:
    case rkTerm:
    case rkFormat:
    case rkColor:
    case rkView:
    case rkUserParam:
    case rkLibrary: return true;
    default: return false;
  }
}

bool ResourceEditable(TResKind kind) { return ResourceAddable(kind, false) || kind == rkSqlParam; }

std::string FirstFreeName(const std::string& prefix, const std::vector<std::string>& names) {
  for (int n = 1;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (!HasName(names, name)) return name;
  }
}

TDocResources::TDocResources(std::function<TDeviceReport&()> report, TEditCycle& cycle)
    : report_(std::move(report)), cycle_(cycle) {}

std::string TDocResources::Add(TResKind kind) {
  TCommandGuard command(cycle_);
  if (!command.Taken() || !ResourceAddable(kind, false)) return {};
  TDocument& doc = Report().Document();
  const TResourceLists lists = ResourceListsOf(Report());
  std::string name;
  switch (kind) {
    case rkLanguage: doc.RegisterReportLanguage(name); break;
    case rkTerm: doc.GlossaryTermByName(name = FirstFreeName("Term", lists.Names[rkTerm])); break;
    case rkFormat:
      doc.DefineFormat(name = FirstFreeName("Format", lists.Names[rkFormat]), dtFloat, {});
      break;
    case rkColor:
      doc.DefineColor(name = FirstFreeName("Color", lists.Names[rkColor]), 0, 0, 0);
      break;
    case rkLibrary: doc.RecordLibrary({}, name = "?"); break;
    default: return {};  // views and parameters belong to the report's data
  }
  command.Commit(LangStr(Msg::ResAddHint));
  return name;
}

bool TDocResources::Delete(TResKind kind, const std::string& name) {
  TCommandGuard command(cycle_);
  if (!command.Taken() || !ResourceAddable(kind, false)) return false;
  if (!MsgConfirmation(Msg::ResDeleteConfirm, name)) return false;
  TDeviceReport& report = Report();
  TDocument& doc = report.Document();
  switch (kind) {
    case rkLanguage:
      if (nocase::Equal(name, report.Settings().DefaultLanguage)) {
        MsgError(Msg::DefaultLanguageUndeletable, name);
        return false;
      }
      report.Languages().DeleteLanguage(name);
      break;
    case rkColor: {
      const auto color = doc.FindColor(name);
      if (color) ChangeReportColors(report, *color, RGB(0, 0, 0));
      doc.RemoveLocalColor(name);
      doc.UpdateSharedResources();
      break;
    }
    default: return false;  // no removal for the other kinds here
  }
  command.Commit(LangStr(Msg::ResDeleteHint));
  return true;
}

bool TDocResources::Rename(TResKind kind, const std::string& oldName, const std::string& newName) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return false;
  const TResourceLists lists = ResourceListsOf(Report());
  if (!nocase::Equal(oldName, newName) && HasName(lists.Names[kind], newName)) {
    MsgError(Msg::NameAlreadyExists, newName);
    return false;
  }
  TDocument& doc = Report().Document();
  switch (kind) {
    case rkTerm:
      if (TGlossaryTerm* term = doc.FindGlossaryTerm(oldName)) term->Name = newName;
      break;
    case rkFormat: doc.RenameFormat(oldName, newName); break;
    case rkColor: {
      const TColor color = doc.ColorByName(oldName);
      doc.RemoveLocalColor(oldName);
      doc.DefineColor(newName, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
      doc.UpdateSharedResources();
      break;
    }
    case rkLibrary: break;  // the tree's text only follows
    default: return false;
  }
  // The model holds the name already: the state is recorded once the typing stops.
  Wait([] {}, LangStr(Msg::ResName));
  return true;
}

void TDocResources::TypeColor(const std::string& name, int r, int g, int b) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  const auto part = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
  Wait([this, name, r = part(r), g = part(g), b = part(b)] { ApplyColor(name, r, g, b); },
       LangStr(Msg::ResColorsGroup));
}

void TDocResources::Wait(std::function<void()> apply, const std::string& caption) {
  if (Defer) Defer(std::move(apply), caption);
  else cycle_.DeferCommit(std::move(apply), caption);
}

void TDocResources::ApplyColor(const std::string& name, std::uint8_t r, std::uint8_t g,
                               std::uint8_t b) {
  TDeviceReport& report = Report();
  TDocument& doc = report.Document();
  if (const auto old = doc.FindColor(name)) {
    const auto& local = doc.LocalColors();
    const auto uses = std::count_if(local.begin(), local.end(),
                                    [&](const auto& entry) { return entry.second == *old; });
    // A value two names share stays with the other name's uses.
    if (uses == 1) ChangeReportColors(report, *old, RGB(r, g, b));
  }
  doc.DefineColor(name, r, g, b);
  doc.UpdateSharedResources();
}

bool TDocResources::EditParamEntry(const std::string& name) {
  auto* data = dynamic_cast<TReportData*>(Report().Data);
  TDataParam* param = data ? data->Params().FindParam(name) : nullptr;
  if (!param || !EditEntryProps) return false;
  TMetaParameter entry(param->Name(), nullptr);
  entry.SetDataType(param->DataType());
  entry.Description.Assign(param->Description);
  entry.EntryProps = param->Props;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return false;
  if (!EditEntryProps(entry, data->DisplayViews(dtUnknown, nullptr))) return false;
  param->Props = entry.CopyRealEntryProps(nullptr);
  command.Commit(LangStr(Msg::ResParamEntryProps));
  return true;
}

std::optional<std::string> TDocResources::BrowseLibrary(const std::string& current) {
  OpenFileBox box;
  box.caption = LangStr(Msg::ResLibraryDialogTitle);
  box.filter = LangStr(Msg::LibraryFileFilter);
  if (current != "?") box.fileName = current;
  return UI().SelectFile(box);
}

void TDocResources::TypeLibraryFile(const std::string& name, const std::string& file) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  Wait([this, name, file] { ApplyLibraryFile(name, file); }, LangStr(Msg::ResLibraryFile));
}

void TDocResources::ApplyLibraryFile(const std::string& name, const std::string& file) {
  const std::string path = LibraryPath(file);
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return;
  TDocument& doc = Report().Document();
  for (const std::string& own : doc.OwnLibraries())
    if (nocase::Equal(own, path)) {
      if (nocase::Equal(own, name)) return;
      RaiseError(Msg::LibraryAlreadyRegistered, path);
    }
  // Only the name is recorded: the library is not loaded from the page.
  doc.RecordLibrary(name, path);
}

}  // namespace qy::design
