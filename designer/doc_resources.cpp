/*
 * Lists a report's resources (languages, terms, formats, colours, libraries, views and parameters)
 * as names and a tree, and applies the edits made to them in the designer. ResourceListsOf gathers
 * the names, from which BuildResourceTree makes the nodes and the editing methods check for free
 * or taken names. Changes that go into the undo cycle pass a TCommandGuard and end in one of two
 * ways: Commit records a finished action at once, Wait leaves the recording until typing pauses.
 * The typing methods first call Settle, which completes a waiting change that belongs to another
 * key.
 */
#include "designer/doc_resources.h"

#include <algorithm>
#include <filesystem>

#include "designer/dictionary_pick.h"
#include "env/data_connector.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/conversions.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/ui_service.h"
#include "report/model/document.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy::design {
namespace {

constexpr int kFolderImage = 5;

struct TGroupLook {
  std::int32_t text;
  int image;
};

// Native, inherited and local resources of one sort share caption and picture, since the root
// above them already tells them apart. Kinds not named here, the libraries among them, get the
// library look.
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
  // Every child repeats its group's kind, so a node by itself tells which list its name comes
  // from.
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

// Names that differ only in case count as the same one, here and in every check for a free or
// taken name that uses it.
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
  // "/opt/a" becomes "/opt/a.so", while "lib.so.1" already has the extension ".1" and stays. An
  // empty text stays empty, which ApplyLibraryFile tests for.
  if (!typed.empty() && path.extension().empty()) path += ".so";
  return path.string();
}

// Null when the report has no data or data of another class; callers must test the result.
TReportData* DataOf(TDeviceReport& report) { return dynamic_cast<TReportData*>(report.Data); }

// The names of the report's parameters, both groups together: one name is
// one parameter.
std::vector<std::string> ParamNames(const TResourceLists& lists) {
  std::vector<std::string> names = lists.Names[rkSqlParam];
  names.insert(names.end(), lists.Names[rkUserParam].begin(), lists.Names[rkUserParam].end());
  return names;
}

bool IsParamKind(TResKind kind) { return kind == rkSqlParam || kind == rkUserParam; }

// A typed text goes to the language being edited: the current one, else
// the report's usual language.
std::string EditedLanguage(TDeviceReport& report, const TLangString& text) {
  std::string code = text.Manager() ? text.Manager()->CurrentLanguage : std::string();
  if (code.empty()) code = report.Settings().DefaultLanguage;
  // The user's language is the last resort, when neither the text's manager nor the report's
  // settings name one.
  if (code.empty()) code = report.UserLanguage();
  return code;
}

void SetText(TDeviceReport& report, TLangString& text, const std::string& value) {
  text.SetTranslation(EditedLanguage(report, text), value);
}

// What the edit shows: the text in that language, else what a run shows.
std::string TextOf(TDeviceReport& report, const TLangString& text) {
  const std::string value = text.GetTranslation(EditedLanguage(report, text));
  return value.empty() ? text.GetValue() : value;
}

}  // namespace

// The result is a copy of the names at this moment, so it must be fetched again after a change.
TResourceLists ResourceListsOf(const TDeviceReport& report) {
  TResourceLists lists;
  const TDocument& doc = report.Document();
  lists.Names[rkLanguage] = doc.Host().Languages().Codes;
  lists.Names[rkTerm] = NamesOf(doc.OwnGlossaryTerms());
  lists.Names[rkFormat] = NamesOf(doc.LocalFormats());
  lists.Names[rkColor] = NamesOf(doc.LocalColors());
  lists.Names[rkLibrary] = doc.OwnLibraries();
  for (const auto& c : BasicColors()) lists.Names[rkNativeColor].push_back(c.name);
  // Without TReportData the view and parameter lists simply get no names.
  if (const auto* data = dynamic_cast<const TReportData*>(report.Data)) {
    for (const auto& view : data->LocalViews()) lists.Names[rkView].push_back(view->Name);
    // Parameters without a name are left out.
    for (int i = 0; i < data->Params().Count(); ++i)
      if (const TDataParam* param = data->Params().GetParam(i); !param->Name().empty())
        lists.Names[param->GetIsSqlParam() ? rkSqlParam : rkUserParam].push_back(param->Name());
  }
  if (const auto* model = static_cast<const TDocument*>(doc.Model())) {
    // Set even if the model defines nothing, so the inherited root still appears, with empty
    // groups.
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
  // The parameters sit one level deeper: this node is made like a root but placed inside the local
  // root, with the SQL and the user parameters as its two groups.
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

// Add and Delete both rest on this test, so a kind accepted here needs a case in each of their
// switches. Native and inherited kinds are refused, and so are SQL parameters, which
// ResourceEditable lets in again.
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

// In translation mode only Group can stay on. Outside it an SQL parameter gets Group, Value and
// Pick but no Name, and a local colour gets Group, Name and Value but no Pick.
TResControls ResourceControls(TResKind kind, bool translationMode) {
  TResControls c;
  c.Group = ResourceEditable(kind);
  c.Name = c.Group && !translationMode && (!IsParamKind(kind) || kind == rkUserParam);
  c.Value = c.Group && !translationMode;
  c.Pick = c.Value && kind != rkLanguage && kind != rkColor && kind != rkLibrary;
  c.SqlShown = !translationMode;
  return c;
}

// Counts up from 1 and takes the first gap: with Term1 and term3 in the list the result is Term2.
std::string FirstFreeName(const std::string& prefix, const std::vector<std::string>& names) {
  for (int n = 1;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (!HasName(names, name)) return name;
  }
}

// The report comes through a function and not as a reference, so each call works on the report the
// function returns at that moment.
TDocResources::TDocResources(std::function<TDeviceReport&()> report, TEditCycle& cycle)
    : report_(std::move(report)), cycle_(cycle) {}

std::string TDocResources::Add(TResKind kind) {
  TCommandGuard command(cycle_);
  if (!command.Taken() || !ResourceAddable(kind, false)) return {};
  TDocument& doc = Report().Document();
  // Taken before anything is added, so that the name chosen below is compared with the resources
  // that exist already.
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
    // The question mark stands in until a file is chosen; BrowseLibrary knows it and does not
    // offer it as a file name.
    case rkLibrary: doc.RecordLibrary({}, name = "?"); break;
    case rkView:
    case rkUserParam: {
      TReportData* data = DataOf(Report());
      // Leaving here skips Commit, so no step is recorded for a view or parameter that could not
      // be made. A new parameter's name is checked against both parameter groups: if Param1 is an
      // SQL parameter, the user parameter becomes Param2.
      if (!data) return {};
      if (kind == rkView) data->DefineLocalView(name = FirstFreeName("View", lists.Names[rkView]));
      else
        data->Params()
            .ParamByName(name = FirstFreeName("Param", ParamNames(lists)))
            .SetDataType(dtString);
      break;
    }
    default: return {};
  }
  command.Commit(LangStr(Msg::ResAddHint));
  return name;
}

bool TDocResources::Delete(TResKind kind, const std::string& name) {
  TCommandGuard command(cycle_);
  if (!command.Taken() || !ResourceAddable(kind, false)) return false;
  // The question comes before any change, so a refusal leaves the report as it was.
  if (!MsgConfirmation(Msg::ResDeleteConfirm, name)) return false;
  TDeviceReport& report = Report();
  TDocument& doc = report.Document();
  switch (kind) {
    case rkLanguage:
      // The default language has to stay, because EditedLanguage and the translation hints in
      // Details fall back on it.
      if (nocase::Equal(name, report.Settings().DefaultLanguage)) {
        MsgError(Msg::DefaultLanguageUndeletable, name);
        return false;
      }
      report.Languages().DeleteLanguage(name);
      break;
    case rkColor: {
      // The colour's value has to be read before the entry is removed: report objects are matched
      // by value and not by name, and those that match turn black.
      const auto color = doc.FindColor(name);
      if (color) ChangeReportColors(report, *color, RGB(0, 0, 0));
      doc.RemoveLocalColor(name);
      doc.UpdateSharedResources();
      break;
    }
    case rkTerm: doc.RemoveGlossaryTerm(name); break;
    case rkFormat:
      doc.RemoveLocalFormat(name);
      doc.UpdateSharedResources();
      break;
    case rkView:
      if (TReportData* data = DataOf(report)) data->DeleteLocalView(name);
      break;
    case rkUserParam:
      if (TDataParam* param = FindParam(name)) delete param;  // leaves its list
      break;
    // The report no longer names the library; one already loaded stays
    // loaded until the program ends.
    case rkLibrary: doc.ForgetLibrary(name); break;
    default: return false;
  }
  command.Commit(LangStr(Msg::ResDeleteHint));
  if (ListsChanged) ListsChanged();
  return true;
}

bool TDocResources::Rename(TResKind kind, const std::string& oldName, const std::string& newName) {
  TCommandGuard command(cycle_);
  if (!command.Taken()) return false;
  const TResourceLists lists = ResourceListsOf(Report());
  // Parameters are compared with both groups, other kinds with their own list only.
  const std::vector<std::string> taken = IsParamKind(kind) ? ParamNames(lists) : lists.Names[kind];
  // A change of case alone passes, for example color1 to Color1, which the comparison would
  // otherwise reject as taken by itself.
  if (!nocase::Equal(oldName, newName) && HasName(taken, newName)) {
    MsgError(Msg::NameAlreadyExists, newName);
    return false;
  }
  TDocument& doc = Report().Document();
  switch (kind) {
    case rkView:
      if (TReportData* data = DataOf(Report()))
        if (TReportView* view = data->FindLocalView(oldName)) view->Name = newName;
      break;
    case rkUserParam:
      if (TDataParam* param = FindParam(oldName)) param->SetName(newName);
      break;
    case rkTerm:
      if (TGlossaryTerm* term = doc.FindGlossaryTerm(oldName)) term->Name = newName;
      break;
    case rkFormat: doc.RenameFormat(oldName, newName); break;
    case rkColor: {
      // The value is read first, since renaming removes the old entry and defines a new one. Red
      // sits in the lowest byte: 0x804020 splits into red 32, green 64 and blue 128.
      const TColor color = doc.ColorByName(oldName);
      doc.RemoveLocalColor(oldName);
      doc.DefineColor(newName, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
      doc.UpdateSharedResources();
      break;
    }
    // The library list is looked up by the file shown: the tree's text
    // only follows.
    case rkLibrary: break;
    // Languages end up here because their codes are changed by NameLanguage. Nothing has been
    // altered at this point.
    default: return false;
  }
  // The model holds the name already: the state is recorded once the typing stops.
  Wait(
      "name", [] {}, LangStr(Msg::ResName));
  if (ListsChanged) ListsChanged();
  return true;
}

namespace {
// Typed numbers may lie outside a byte: 300 becomes 255 and -5 becomes 0.
std::uint8_t ColorPart(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }
}  // namespace

void TDocResources::TypeColor(const std::string& name, int r, int g, int b) {
  Settle("color:" + name);
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Unlike the other typed values, the colour itself is held back too, because ApplyColor repaints
  // report objects and should not do so for half-typed numbers. The function keeps a pointer to
  // this object, which must live until it has run.
  Wait(
      "color:" + name,
      [this, name, r = ColorPart(r), g = ColorPart(g), b = ColorPart(b)] {
        ApplyColor(name, r, g, b);
      },
      LangStr(Msg::ResColorsGroup));
}

void TDocResources::ChooseColor(const std::string& name, int r, int g, int b) {
  Settle({});
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  ApplyColor(name, ColorPart(r), ColorPart(g), ColorPart(b));
  command.Commit(LangStr(Msg::ResColorsGroup));
}

// Typing on in the same field keeps the key, so the change goes on waiting and many keystrokes end
// as one step. An empty key matches none of the keys Wait is given, so it completes whatever is
// waiting. waitingKey_ is not cleared afterwards, which is why the cycle is asked first. Callers
// run this before taking their own guard, so the earlier change is done before the new one starts.
void TDocResources::Settle(const std::string& key) {
  if (cycle_.DeferredWaiting() && key != waitingKey_) cycle_.FireDeferred();
}

void TDocResources::Wait(const std::string& key, std::function<void()> apply,
                         const std::string& caption) {
  waitingKey_ = key;
  // The Defer callback, when set, takes the place of the cycle's own delay and then has to see to
  // it that apply is run.
  if (Defer) Defer(std::move(apply), caption);
  else cycle_.DeferCommit(std::move(apply), caption);
}

TDataParam* TDocResources::FindParam(const std::string& name) const {
  TReportData* data = DataOf(report_());
  return data ? data->Params().FindParam(name) : nullptr;
}

// An unknown name is no error: the details come back with their default values. It reads only, so
// the other methods may call it in the middle of a command.
TResDetails TDocResources::Details(TResKind kind, const std::string& name) const {
  TResDetails d;
  TDeviceReport& report = report_();
  const TDocument& doc = report.Document();
  const bool translating = Translating && Translating();
  const std::string usual = report.Settings().DefaultLanguage;
  const auto hint = [&](const TLangString& text) {
    // While translating, the text in the report's default language is given as a hint beside the
    // text being edited.
    if (translating) d.Hint = text.GetTranslation(usual);
  };
  switch (kind) {
    case rkLanguage: d.LanguageName = StandardLanguageDescription(name, false); break;
    case rkModelTerm:
    case rkTerm:
      if (const TGlossaryTerm* term = doc.FindGlossaryTerm(name)) {
        d.Value = TextOf(report, term->Value);
        hint(term->Value);
      }
      break;
    case rkModelFormat:
    case rkFormat:
      // The loop does not stop at a match, so if several entries share the name the last one
      // decides text and type.
      for (const TFormatEntry& f : doc.Formats())
        if (nocase::Equal(f.name, name)) {
          d.Value = f.text;
          d.Type = f.type;
        }
      break;
    case rkView:
      if (const TReportData* data = DataOf(report))
        if (const TReportView* view = data->FindLocalView(name)) {
          d.Value = TextOf(report, view->Description);
          hint(view->Description);
          // A view may have no database yet; connector and database then keep their defaults, and
          // PickFromDictionary finds no group of views to list.
          if (view->Database) {
            d.Connector = view->Database->GetConnectorName();
            d.Database = view->Database->Name;
          }
          d.Sql = view->Sql;
        }
      break;
    case rkSqlParam:
    case rkUserParam:
      if (const TDataParam* param = FindParam(name)) {
        d.Value = TextOf(report, param->Description);
        hint(param->Description);
        d.Type = param->DataType();
      }
      break;
    default: break;
  }
  return d;
}

// An unknown old code adds the new language, a known one is replaced where it stands, so its index
// stays the same. An empty new code or one used by another language is refused.
bool TDocResources::NameLanguage(const std::string& oldCode, const std::string& newCode) {
  Settle({});
  TCommandGuard command(cycle_);
  if (!command.Taken() || newCode.empty()) return false;
  TLangManager& languages = Report().Document().Host().Languages();
  if (!nocase::Equal(oldCode, newCode) && languages.IndexOf(newCode) >= 0) {
    MsgError(Msg::NameAlreadyExists, newCode);
    return false;
  }
  const int at = languages.IndexOf(oldCode);
  if (at < 0) languages.AddLanguage(newCode);
  else {
    // Codes and Descriptions run in parallel, so both have to be written at the same index.
    languages.Codes[std::size_t(at)] = newCode;
    languages.Descriptions[std::size_t(at)] = StandardLanguageDescription(newCode, false);
  }
  command.Commit(LangStr(Msg::ResLanguageCaption));
  return true;
}

void TDocResources::TypeTermValue(const std::string& name, const std::string& value) {
  Settle("term:" + name);
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // The text goes into the model with every keystroke and only the recording waits, which is why
  // the function passed to Wait below is empty.
  SetText(Report(), Report().Document().GlossaryTermByName(name).Value, value);
  Wait(
      "term:" + name, [] {}, LangStr(Msg::ResTermValue));
}

void TDocResources::TypeFormat(const std::string& name, const std::string& text) {
  Settle("format:" + name);
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TDocument& doc = Report().Document();
  // DefineFormat takes type and text together, so the type is read back first; without that,
  // typing a text would lose it. SetFormatType keeps the text in the same way.
  doc.DefineFormat(name, Details(rkFormat, name).Type, text);
  Wait(
      "format:" + name, [] {}, LangStr(Msg::ResFormat));
}

void TDocResources::TypeDescription(TResKind kind, const std::string& name,
                                    const std::string& text) {
  const std::string key = "description:" + name;
  Settle(key);
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  if (kind == rkView) {
    TReportData* data = DataOf(Report());
    TReportView* view = data ? data->FindLocalView(name) : nullptr;
    // Returning before Wait means no step is recorded for a view that no longer exists; the
    // parameter branch does the same.
    if (!view) return;
    SetText(Report(), view->Description, text);
  } else if (IsParamKind(kind)) {
    TDataParam* param = FindParam(name);
    if (!param) return;
    SetText(Report(), param->Description, text);
  } else return;
  Wait(
      key, [] {}, LangStr(Msg::ResDescription));
}

void TDocResources::SetFormatType(const std::string& name, TDataType type) {
  Settle({});
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  Report().Document().DefineFormat(name, type, Details(rkFormat, name).Value);
  command.Commit(LangStr(Msg::ResDataType));
}

void TDocResources::SetParamType(const std::string& name, TDataType type) {
  Settle({});
  TCommandGuard command(cycle_);
  TDataParam* param = FindParam(name);
  if (!command.Taken() || !param) return;
  param->SetDataType(type);
  command.Commit(LangStr(Msg::ResDataType));
}

// Without an environment the list is empty. The connector called Memory is left out, in whatever
// case it is written.
std::vector<std::string> TDocResources::ConnectorChoices() {
  std::vector<std::string> names;
  if (!Process().Env) return names;
  const TConnectors& connectors = Process().Env->Connectors;
  for (int i = 0; i < connectors.Count(); ++i)
    if (!nocase::Equal(connectors.Item(i).Name, "Memory")) names.push_back(connectors.Item(i).Name);
  return names;
}

std::vector<std::string> TDocResources::DatabaseNames(const std::string& connector) {
  std::vector<std::string> names;
  if (connector.empty()) return names;
  // A dataset made just for this question: it is given the connector, asked for the names and
  // dropped again.
  TRealDataset dataset;
  dataset.SetConnectorName(connector);
  dataset.GetDatabaseNames(names);
  return names;
}

// Takes no command and records nothing: SetViewDatabase commits once a database is chosen from the
// names returned here. They are returned even when the view is not found.
std::vector<std::string> TDocResources::SetViewConnector(const std::string& name,
                                                         const std::string& connector) {
  TReportData* data = DataOf(Report());
  if (TReportView* view = data ? data->FindLocalView(name) : nullptr)
    view->SetLocalViewConnectorName(connector);
  return DatabaseNames(connector);
}

void TDocResources::SetViewDatabase(const std::string& name, const std::string& database) {
  Settle({});
  TCommandGuard command(cycle_);
  TReportData* data = DataOf(Report());
  TReportView* view = data ? data->FindLocalView(name) : nullptr;
  // An empty choice is ignored, so the view keeps the database it has.
  if (!command.Taken() || !view || database.empty()) return;
  view->SetLocalViewDatabaseName(database);
  command.Commit(LangStr(Msg::ResDatabase));
}

bool TDocResources::EditViewSql(const std::string& name) {
  Settle({});
  TReportData* data = DataOf(Report());
  TReportView* view = data ? data->FindLocalView(name) : nullptr;
  if (!view || !EditSql) return false;
  // The guard is taken before the editor opens and held until the method returns, so one command
  // spans the whole dialog.
  TCommandGuard command(cycle_);
  if (!command.Taken()) return false;
  // The edited copy is the caller's: it leaves the dictionary's tree when freed.
  std::unique_ptr<TMetaView, void (*)(TMetaView*)> edited(EditSql(*view),
                                                          [](TMetaView* v) { v->Delete(); });
  // A null result means that there is nothing to take over, and the view stays untouched without a
  // recorded step.
  if (!edited) return false;
  // The view takes the edited definition and keeps its name.
  view->Assign(*edited);
  command.Commit(LangStr(Msg::ResViewSql));
  return true;
}

bool TDocResources::PickFromDictionary(TResKind kind, const std::string& name) {
  Settle({});
  TCommandGuard command(cycle_);
  if (!command.Taken()) return false;
  TRepository* repository = Repository ? Repository() : nullptr;
  // An inactive repository is treated like none. Terms, views and parameters then have no group
  // and end in the message below, while formats still offer their built-in samples.
  if (repository && !repository->Active()) repository = nullptr;
  TDeviceReport& report = Report();
  TReportData* data = DataOf(report);
  const TResDetails details = Details(kind, name);
  const TMetaObject* parent = nullptr;
  // The kind is passed on as a plain number, so the values of TResKind and TPickKind must agree;
  // renumbering one of them breaks the choice of rows.
  int pickKind = kind;
  std::int32_t caption = 0;
  switch (kind) {
    case rkTerm:
      parent = repository ? &repository->GetGlossary() : nullptr;
      caption = Msg::ResTermFromDictionary;
      break;
    case rkFormat: caption = Msg::ResFormatFromDictionary; break;
    case rkView:
      if (repository && !details.Database.empty())
        if (const TMetaDatabase* base = repository->FindDatabase(details.Database))
          parent = base->Views;
      caption = Msg::ResViewFromDictionary;
      break;
    case rkSqlParam:
    case rkUserParam:
      // Parameters come from the report's design database, whereas a view looks in its own
      // database, the one Details has just read.
      if (repository)
        if (const TMetaDatabase* base =
                repository->FindDatabase(report.Device().Report().GetDesignDatabaseName()))
          parent = base->Parameters;
      caption = Msg::ResParamFromDictionary;
      break;
    default: return false;
  }
  // The rows are built here only to learn whether there are any, so that no empty dialog opens.
  // Pick receives the same kind, group and type.
  if (DictionaryPickRows(pickKind, parent, details.Type, repository).empty()) {
    MsgError(Msg::NothingToPick, LangStr(caption));
    return false;
  }
  const auto picked = Pick ? Pick(pickKind, parent, details.Type) : std::nullopt;
  // No Pick callback and a dialog left without a choice look alike here, and neither changes the
  // report.
  if (!picked) return false;
  TDocument& doc = report.Document();
  switch (kind) {
    case rkTerm:
      if (const auto* term = dynamic_cast<const TRealObject*>(picked->Object))
        doc.GlossaryTermByName(name).Value.Assign(term->Description);
      break;
    case rkFormat:
      doc.DefineFormat(name, details.Type, picked->Text);
      doc.UpdateSharedResources();
      break;
    case rkView:
      if (const auto* view = dynamic_cast<const TMetaView*>(picked->Object))
        if (TReportView* local = data ? data->FindLocalView(name) : nullptr) local->Assign(*view);
      break;
    default:
      // The parameter keeps its name and takes type, description and its own copy of the entry
      // properties. A picked object of another class fails the cast and changes nothing.
      if (const auto* meta = dynamic_cast<const TMetaParameter*>(picked->Object))
        if (TDataParam* param = FindParam(name)) {
          param->SetDataType(meta->DataType);
          param->Description.Assign(meta->Description);
          param->Props = meta->CopyRealEntryProps(nullptr);
        }
  }
  command.Commit(LangStr(caption));
  return true;
}

void TDocResources::ApplyColor(const std::string& name, std::uint8_t r, std::uint8_t g,
                               std::uint8_t b) {
  TDeviceReport& report = Report();
  TDocument& doc = report.Document();
  if (const auto old = doc.FindColor(name)) {
    const auto& local = doc.LocalColors();
    // The count includes the colour itself, so 1 means that no other local name has this value. If
    // two names share it the count is 2 and the report objects keep their colour.
    const auto uses = std::count_if(local.begin(), local.end(),
                                    [&](const auto& entry) { return entry.second == *old; });
    // A value two names share stays with the other name's uses.
    if (uses == 1) ChangeReportColors(report, *old, RGB(r, g, b));
  }
  // Defining the colour comes after the repainting, because FindColor above must still return the
  // old value. A name not known yet skips that part and is simply defined.
  doc.DefineColor(name, r, g, b);
  doc.UpdateSharedResources();
  if (ListsChanged) ListsChanged();
}

bool TDocResources::EditParamEntry(const std::string& name) {
  auto* data = dynamic_cast<TReportData*>(Report().Data);
  TDataParam* param = data ? data->Params().FindParam(name) : nullptr;
  if (!param || !EditEntryProps) return false;
  // The dialog works on a temporary dictionary parameter filled from the report's one, so closing
  // it without acceptance leaves the real parameter as it was.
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
  Settle("library:" + name);
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Check and recording both wait for the pause, since a half-typed path rarely names a file. Name
  // and file are copied into the function, as the caller's strings may be gone when it runs.
  Wait(
      "library:" + name, [this, name, file] { ApplyLibraryFile(name, file); },
      LangStr(Msg::ResLibraryFile));
}

void TDocResources::ApplyLibraryFile(const std::string& name, const std::string& file) {
  const std::string path = LibraryPath(file);
  std::error_code error;
  // A path that is empty or no regular file is passed over without a message. The error argument
  // keeps the file test from throwing.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return;
  TDocument& doc = Report().Document();
  for (const std::string& own : doc.OwnLibraries())
    if (nocase::Equal(own, path)) {
      // Finding the path under the entry's own name means nothing has changed; finding it under
      // another entry is reported as a duplicate. Case is ignored in both comparisons.
      if (nocase::Equal(own, name)) return;
      RaiseError(Msg::LibraryAlreadyRegistered, path);
    }
  // Only the name is recorded: the library is not loaded from the page.
  doc.RecordLibrary(name, path);
}

}  // namespace qy::design
