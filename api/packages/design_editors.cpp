/*
 * Gives a form designer its value lists, file choice and menu for a report component, all by way
 * of TDesignSubject, so the same code serves any object that can get and set properties by name. A
 * designer takes a factory from ListProperties, makes the property object for its subject and
 * calls GetValues, which has GetList collect the entries and hands them on. Lists and menu texts
 * that draw on the environment check first that one is loaded. Menu actions go back to the
 * subject, where TComponentSubject passes them to the component.
 */
#include "api/packages/design_editors.h"

#include <filesystem>

#include "api/packages/component_edit.h"
#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/text.h"
#include "report/run/component.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// An empty folder stays empty, since adding a slash would turn it into the root folder.
std::string WithEndSlashOf(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

// ----- The component as its own subject

std::string TComponentSubject::Get(const std::string& property) const {
  // Names are compared exactly, case included, and an unknown one raises an error instead of
  // giving an empty text. A property added here needs its counterpart in Set.
  const TQuillory& c = component_;
  if (property == "ConnectorName") return c.ConnectorName;
  if (property == "DatabaseName") return c.DatabaseName;
  if (property == "SubReportConnectorName") return c.SubReportConnectorName;
  if (property == "SubReportDatabaseName") return c.SubReportDatabaseName;
  if (property == "ModelName") return c.ModelName();
  if (property == "ReportDir") return c.ReportDir;
  if (property == "ReportLanguage") return c.ReportLanguage();
  if (property == "ReportName") return c.ReportName();
  if (property == "UserLanguage") return c.UserLanguage();
  RaiseError(Msg::BadPropertyValue, property);
}

// Some properties are plain fields, others go through the component's setters; writing around a
// setter would skip whatever work it does.
void TComponentSubject::Set(const std::string& property, const std::string& value) {
  TQuillory& c = component_;
  if (property == "ConnectorName") c.ConnectorName = value;
  else if (property == "DatabaseName") c.DatabaseName = value;
  else if (property == "SubReportConnectorName") c.SubReportConnectorName = value;
  else if (property == "SubReportDatabaseName") c.SubReportDatabaseName = value;
  else if (property == "ModelName") c.SetModelName(value);
  else if (property == "ReportDir") c.ReportDir = value;
  else if (property == "ReportLanguage") c.SetReportLanguage(value);
  else if (property == "ReportName") c.SetReportName(value);
  else if (property == "UserLanguage") c.SetUserLanguage(value);
  else RaiseError(Msg::BadPropertyValue, property);
}

std::vector<std::string> TComponentSubject::ReportLanguages() const {
  return component_.Languages.Codes;
}

// A component without an owner has no neighbours to search and gives an empty list.
std::vector<std::string> TComponentSubject::LocalConnectorNames() const {
  std::vector<std::string> names;
  if (const TComponent* owner = component_.Owner())
    for (const TComponent* c : owner->Components())
      if (dynamic_cast<const TLocalConnectorComponent*>(c)) names.push_back(c->Name);
  return names;
}

// The qualifier is needed: inside the class, plain EditReport would find the member function,
// which takes no arguments.
void TComponentSubject::Design() { qy::EditReport(component_, "Quillory"); }
void TComponentSubject::Preview() { component_.Preview(); }
void TComponentSubject::Print() { component_.Print(); }
// With an empty editor name the search starts at the suite's list, whose first entry is
// "Quillory", the same program Design asks for.
void TComponentSubject::EditReport() { qy::EditReport(component_, ""); }

// ----- The lists

void TQyListProperty::GetValues(const std::function<void(const std::string&)>& proc) {
  // The list is complete before the first call, so `proc` may change the subject without
  // disturbing the loop.
  std::vector<std::string> list;
  GetList(list);
  for (const std::string& entry : list) proc(entry);
}

// Nothing removes duplicates: a local connector named like one of the environment's is listed
// twice.
void TConnectorNameProperty::GetList(std::vector<std::string>& list) {
  if (Process().Env) {
    const TConnectors& connectors = Process().Env->Connectors;
    for (int i = 0; i < connectors.Count(); ++i) list.push_back(connectors.Item(i).Name);
  }
  for (const std::string& name : subject_.LocalConnectorNames()) list.push_back(name);
}

// The connector is looked up in the environment before a cursor is given its name; an empty or
// unknown name, or no environment, simply yields no databases.
std::vector<std::string> TDatabaseNameProperty::DatabasesOf(const std::string& connector) {
  std::vector<std::string> names;
  if (connector.empty() || !Process().Env || !Process().Env->Connectors.Find(connector))
    return names;
  TDataCursor cursor;
  cursor.SetConnectorName(connector);
  cursor.GetDatabaseNames(names);
  return names;
}

// The connector is read from the subject at each call, so the list follows a changed connector.
// ConnectorProperty is virtual, which lets the subreport variant reuse this method with its own
// connector.
void TDatabaseNameProperty::GetList(std::vector<std::string>& list) {
  list = DatabasesOf(subject_.Get(ConnectorProperty()));
}

void TModelNameProperty::GetList(std::vector<std::string>& list) {
  if (Process().Env) Process().Env->GetModelNames(list, "", true, false);
}

// Without an environment the list is left as it was passed in; GetValues passes an empty one.
void TUserLanguageProperty::GetList(std::vector<std::string>& list) {
  if (Process().Env) list = Process().Env->LangManager.Codes;
}

namespace {

// Gives each property class a plain function that fits the `make` field. The object made belongs
// to the caller and keeps a reference to the subject, so the subject must outlive it.
template <typename T>
std::unique_ptr<TQyListProperty> MakeListProperty(TDesignSubject& subject) {
  return std::make_unique<T>(subject);
}

}  // namespace

// Both connector properties share one class because their choices are the same. The database
// properties need two, as each depends on a different connector.
std::vector<TListPropertyEntry> ListProperties() {
  return {
      {"ConnectorName", MakeListProperty<TConnectorNameProperty>},
      {"DatabaseName", MakeListProperty<TDatabaseNameProperty>},
      {"SubReportConnectorName", MakeListProperty<TConnectorNameProperty>},
      {"SubReportDatabaseName", MakeListProperty<TSubReportDatabaseNameProperty>},
      {"ModelName", MakeListProperty<TModelNameProperty>},
      {"ReportLanguage", MakeListProperty<TReportLanguageProperty>},
      {"UserLanguage", MakeListProperty<TUserLanguageProperty>},
  };
}

bool HasFileChoice(const std::string& property) {
  return property == "ReportDir" || property == "ReportName";
}

// Choosing "/reports/sales.rep" sets "/reports/" and "sales.rep". A bare file name clears
// "ReportDir", since its parent path is empty.
void ApplyChosenReportFile(TDesignSubject& subject, const std::string& fileName) {
  const std::filesystem::path chosen(fileName);
  subject.Set("ReportDir", WithEndSlashOf(chosen.parent_path().string()));
  subject.Set("ReportName", chosen.filename().string());
}

std::string ReportChoiceFolder(const TDesignSubject& subject, const std::string& property) {
  const std::string folder = subject.Get("ReportDir");
  if (!folder.empty()) return folder;
  // Without an environment "ReportDir" falls through to the program's folder, as "ReportName"
  // does.
  if (property == "ReportDir" && Process().Env) return Process().Env->DefaultReportDir;
  return WithEndSlashOf(std::filesystem::path(ProgramFileName()).parent_path().string());
}

// ----- The verbs

int TQuilloryEditor::GetVerbCount() const { return subject_.Get("ReportDir").empty() ? 1 : 5; }

// The numbers must agree with ExecuteVerb and with GetVerbCount: a count of 1 shows the version
// entry alone, a count of 5 adds the separator and the three actions. Any other index gives an
// empty text.
std::string TQuilloryEditor::GetVerb(int index) const {
  switch (index) {
    case 0: {
      const std::string version = Process().Env ? Process().Env->VersionText() : std::string();
      // The label falls back to English when no text is found for it. Without an environment the
      // version is empty and only the label shows.
      const std::string label = LangStr(Msg::VersionLabel);
      return (label.empty() ? "Version" : label) + " " + version;
    }
    case 1: return "-";
    case 2: return LangStr(Msg::ReportEditorVerb);
    case 3: return LangStr(Msg::PreviewVerb);
    case 4: return LangStr(Msg::PrintVerb);
    default: return {};
  }
}

// Entries 0 and 1, the version and the separator, do nothing when chosen. The report folder is not
// checked again here; GetVerbCount is what hides the actions.
void TQuilloryEditor::ExecuteVerb(int index) {
  switch (index) {
    case 2: return subject_.Design();
    case 3: return subject_.Preview();
    case 4: return subject_.Print();
    default: return;
  }
}

}  // namespace qy
