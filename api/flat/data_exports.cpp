// The exports that connect a component to its data, reach its data fields
// and report parameters, and hand back the lists and folders a calling
// program offers as choices.
#include <string>
#include <vector>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "dataengine/engine/data_engine.h"
#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/printers/print_system.h"
#include "report/model/report_field.h"

using namespace qy;
using namespace qy::flat;

namespace {

// One item a CR LF-ended line.
std::string ListText(const std::vector<std::string>& items) {
  // The last item gets its line break too, and no items give an empty text. The control's
  // ItemCount follows the same rule: "A\r\nB\r\n" is two items.
  std::string text;
  for (const std::string& item : items) text += item + "\r\n";
  return text;
}

TEnvironment& FlatEnvironment() {
  // Must come before the dereference below: the environment is shared by the whole process and may
  // not have been set up yet when a path is the first thing asked for.
  EnsureEnvironment();
  return *Process().Env;
}

// What this library cannot do on this system: connections and logins of
// the calling program's own data access, which only its connectors hold.
[[noreturn]] void NotHere(const char* operation) {
  // Callers check their handle before they come here, so a bad handle is reported as such and not
  // as an unsupported operation.
  RaiseError(Msg::FeatureNotSupported, operation);
}

std::int32_t DbFieldHandle(TDllQuillory& c, TDbField& field) {
  // The handle is entered under the component's id, which ties the field to the component it was
  // obtained from.
  return Handles().Add(THandleKind::DbField, &field, c.Id());
}

}  // namespace

// ----- Data access ---------------------------------------------------------------

// A connection handle is the calling program's own connection to the
// database (an ODBC connection handle): pointer-sized, so it is taken whole.
std::int32_t QySetConnection(QyHandle component, QyText database, std::intptr_t connection) {
  return Status(
      [&] { Component(component).SetConnection(ShortText(database), std::uint64_t(connection)); });
}

std::int32_t QyUseConnection(QyHandle component, QyText database, std::intptr_t connection) {
  return Status(
      [&] { Component(component).UseConnection(ShortText(database), std::uint64_t(connection)); });
}

std::int32_t QySwitchDatabase(QyHandle component, QyText database, QyText newDatabase) {
  return Status([&] {
    Component(component).SwitchDatabase(ShortText(database), ShortText(newDatabase), false);
  });
}

// The password goes to the component's connection lines only: never kept
// here nor shown in a failure's text.
std::int32_t QyLogin(QyHandle component, QyText database, QyText user, QyText password) {
  return Status([&] {
    Component(component).Login(ShortText(database), ShortText(user), ShortText(password));
  });
}

std::int32_t QySetLoginParams(QyHandle component, QyText database, QyText user, QyText password) {
  return Status([&] {
    Component(component).SetLoginParams(ShortText(database), ShortText(user), ShortText(password));
  });
}

std::int32_t QyDefineView(QyHandle component, QyText name, QyText description, QyText sql) {
  return Status([&] { Component(component).DefineView(Text(name), Text(description), Text(sql)); });
}

// The component takes the data settings the loaded report was designed
// with: its connector, database and query.
std::int32_t QyLoadDesignParams(QyHandle component) {
  return Status([&] {
    TDllQuillory& c = Component(component);
    // Called for its effect, with the result dropped: the report has to be loaded before its
    // engine is asked for.
    c.LoadedReport();
    TDataEngine* engine = c.ReportEngine();
    // A report without an engine leaves the component's connector, database and query as they
    // were.
    if (!engine) return;
    const std::string connector = engine->GetDesignConnectorName();
    const std::string database = engine->GetDesignDatabaseName();
    // The getter's name wins, and the engine's own field steps in only when that name is empty.
    // Connector and database are decided separately, so one may come from each source. The query
    // has no such fallback and replaces the component's even when it is empty.
    c.ConnectorName = connector.empty() ? engine->DesignConnectorName : connector;
    c.DatabaseName = database.empty() ? engine->DesignDatabaseName : database;
    c.Sql = engine->SqlLines;
  });
}

std::int32_t QyDefineSource(QyHandle field, std::int32_t kind, std::int32_t mode, QyText first,
                            QyText second) {
  return Status([&] {
    // The number is checked before it is cast to TSourceKind. The test relies on srData being the
    // lowest kind and srNone the highest, so a new kind has to be placed between them.
    if (kind < srData || kind > srNone) RaiseError(Msg::BadPropertyValue, std::to_string(kind));
    ObjectOf<TReportField>(field).DefineSource(TSourceKind(kind), TCalcMode(mode), ShortText(first),
                                               ShortText(second));
  });
}

std::int32_t QyUpdateDataWarehouse(QyHandle component, QyText listName) {
  return Status([&] { Component(component).UpdateDataWarehouse(ShortText(listName)); });
}

std::int32_t QyDbFieldCount(QyHandle component) {
  return Guard([&] { return Component(component).GetDbFieldCount(); });
}
std::int32_t QyGetDbFieldCount(QyHandle component) { return QyDbFieldCount(component); }

std::int32_t QyDbFields(QyHandle component, std::int32_t index) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    // Indexes run from 0 to the count less one: with three fields, 2 is the last and 3 is refused.
    // The message carries the index that was asked for.
    if (index < 0 || index >= c.GetDbFieldCount())
      RaiseError(Msg::FieldNumberNotFound, std::to_string(index));
    return DbFieldHandle(c, c.GetDbFields(index));
  });
}
std::int32_t QyGetDbField(QyHandle component, std::int32_t index) {
  return QyDbFields(component, index);
}

// Gives the same kind of handle as QyDbFields, so a caller can use a field the same way whether it
// was found by name or by number.
std::int32_t QyFindDbField(QyHandle component, QyText name) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return DbFieldHandle(c, c.DbFieldByName(ShortText(name)));
  });
}

// ----- Report parameters ------------------------------------------------------------

std::int32_t QyParamCount(QyHandle component) {
  return Guard([&] { return Component(component).ParamCount(); });
}
std::int32_t QyGetParamCount(QyHandle component) { return QyParamCount(component); }

std::int32_t QyParams(QyHandle component, std::int32_t index) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    TDataParams* params = c.GetParams();
    // A component without parameters, a negative index and one past the end all end up as a null
    // pointer and so share one error. The test of params comes first because the others go through
    // it.
    TDataParam* param =
        params && index >= 0 && index < params->Count() ? params->GetParam(index) : nullptr;
    if (!param) RaiseError(Msg::BadParameterNumberOrType, std::to_string(index));
    return HandleOf(c, param);
  });
}
std::int32_t QyGetParam(QyHandle component, std::int32_t index) {
  return QyParams(component, index);
}

std::int32_t QyEnterParams(QyHandle component) {
  return Status([&] {
    // Without parameters there is nothing to enter, and the call ends without raising an error.
    if (TDataParams* params = Component(component).GetParams()) params->Enter(true);
  });
}

// A component's parameters lose their values; fields hold none here.
std::int32_t QyClearParams(QyHandle handle) {
  return Status([&] {
    // The handle may name a component or a field, so it is resolved first and its kind decides
    // what happens.
    const TResolved r = Resolve(handle);
    if (r.kind == THandleKind::Component) {
      // Clears the values one by one and keeps the parameters themselves. A component without
      // parameters is left as it is.
      if (TDataParams* params = r.component->GetParams())
        for (int i = 0; i < params->Count(); ++i) params->GetParam(i)->Clear();
      return;
    }
    // Only the check of the handle matters here: a handle that is not a report field fails on this
    // line, before the operation is turned down.
    ObjectOf<TReportField>(handle);
    NotHere("ClearParams");
  });
}

std::int32_t QyAssignParam(QyHandle field, QyText, QyText) {
  return Status([&] {
    // Checks the handle before refusing. The two texts are unnamed because they are not read.
    ObjectOf<TReportField>(field);
    NotHere("AssignParam");
  });
}

// ----- Lists and paths -----------------------------------------------------------------

std::int32_t QyDatabaseNames(QyHandle component, QyText connector, QyBuffer buffer) {
  return Guard([&] {
    // The result is dropped: the call is there to check the handle. The same line serves the same
    // purpose in the two lists below.
    Component(component);
    // A dataset of its own takes the connector's name, so asking for a list does not alter the
    // connector set on the component.
    TRealDataset dataset;
    dataset.SetConnectorName(ShortText(connector));
    std::vector<std::string> names;
    dataset.GetDatabaseNames(names);
    return HandBack(ListText(names), buffer);
  });
}
std::int32_t QyGetDatabaseNames(QyHandle component, QyText connector, QyBuffer buffer) {
  return QyDatabaseNames(component, connector, buffer);
}

// Every destination of the print system, whatever the kind asks.
std::int32_t QyPrinterNames(QyHandle component, std::int32_t, QyBuffer buffer) {
  return Guard([&] {
    Component(component);
    // Destinations needs this argument, but the index is not passed on: the caller receives the
    // names only.
    std::int32_t defaultIndex = -1;
    return HandBack(ListText(CupsPrintSystem().Destinations(defaultIndex)), buffer);
  });
}
std::int32_t QyGetPrinterNames(QyHandle component, std::int32_t kind, QyBuffer buffer) {
  return QyPrinterNames(component, kind, buffer);
}

std::int32_t QyModelNames(QyHandle component, QyBuffer buffer) {
  return Guard([&] {
    Component(component);
    std::vector<std::string> names;
    // A static call, so the list does not depend on the component, although its handle must still
    // be good.
    TQuillory::GetModelNames(names);
    return HandBack(ListText(names), buffer);
  });
}
std::int32_t QyGetModelNames(QyHandle component, QyBuffer buffer) {
  return QyModelNames(component, buffer);
}

std::int32_t QyPath(QyBuffer buffer) {
  // No component is needed, as the folder belongs to the environment that the process shares. The
  // two names below give the same answer.
  return Guard([&] { return HandBack(FlatEnvironment().GetPath(), buffer); });
}
std::int32_t QyLumideskPath(QyBuffer buffer) { return QyPath(buffer); }
std::int32_t QyGetLumideskPath(QyBuffer buffer) { return QyPath(buffer); }

std::int32_t QyModelPath(QyBuffer buffer) {
  // Works like QyPath and sets up the environment if needed, so a program can ask for this folder
  // before it creates a component.
  return Guard([&] { return HandBack(FlatEnvironment().LocalModelPath(), buffer); });
}
