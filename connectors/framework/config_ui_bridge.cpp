/*
 * Lends one data reader to the companion library through a table of C functions, and runs that
 * library's configuration form on it. ShowCompanionConfiguration finds and loads the companion,
 * builds the table and stays inside the form's entry point while the form calls back through the
 * table. The operations that report a result run their body in OpGuard, which turns an exception
 * into a status, a number and a detail; texts leave through the sink the form passes. The form's
 * calls all work on the same reader, so a database selected or a preference set by one call is
 * what the next one sees. The loaded companion is kept in the record Library() answers, guarded by
 * its own mutex.
 */
#include "connectors/framework/config_ui_bridge.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "connectors/framework/connector_info.h"
#include "connectors/framework/data_reader.h"
#include "connectors/framework/host_ui_service.h"
#include "connectors/framework/login_store.h"
#include "lib/messages.h"
#include "lib/password_scrambler.h"
#include "platform/dynlib.h"

namespace qy {

namespace {

// Equal to the kNameLength the BrowseDatabaseLocation export passes, so a location browsed from
// the form has the same limit as one browsed by the host.
constexpr int kLocationLength = 255;

void ClearResult(QyOpResult* result) {
  if (!result) return;
  result->Status = 0;
  result->Message = 0;
  result->Detail[0] = '\0';
}

void Fail(QyOpResult* result, std::int32_t status, std::int32_t number, const std::string& detail) {
  if (!result) return;
  result->Status = status;
  result->Message = number;
  // One byte is kept for the terminating zero: with a Detail of 1024 bytes at most 1023 bytes of
  // text remain, and the copy of size + 1 bytes brings the zero along.
  const std::string cut = CutUtf8(detail, sizeof(result->Detail) - 1);
  std::memcpy(result->Detail, cut.c_str(), cut.size() + 1);
}

// Runs one operation: nothing thrown leaves it, every failure is its number
// and detail in `result`.
template <typename F>
void OpGuard(QyOpResult* result, F&& body) noexcept {
  // Cleared first, so that a success leaves status 0 and an empty detail even when the form uses
  // one result for many calls. A null result is accepted; a failure then goes unreported.
  ClearResult(result);
  try {
    body();
  } catch (const ECorvalenError& e) {
    // A number of zero or below names no message, so the internal error number replaces it; the
    // status stays 1, unlike for the exceptions below.
    Fail(result, 1, e.Number() > 0 ? e.Number() : Msg::InternalError, e.Detail());
  } catch (const std::exception& e) {
    Fail(result, 2, Msg::InternalError, e.what());
  } catch (...) {
    Fail(result, 2, Msg::InternalError, "Unknown failure");
  }
}

std::string Str(const char* text) { return text ? std::string(text) : std::string(); }
TDataReader& ReaderOf(void* reader) { return *static_cast<TDataReader*>(reader); }
const char* Flag(bool value) { return value ? "1" : "0"; }

// The sink gets a pointer into a string that is often a temporary of the calling operation, so it
// must copy the text before it returns.
void Answer(FQyTextSink* sink, void* sinkData, const std::string& text) {
  if (sink) sink(sinkData, text.c_str());
}

// Names are compared exactly, case included. There is no return after the last line because
// RaiseError does not come back. A value added here belongs in SetValueNamed too, unless it is
// read-only.
std::string ValueNamed(TDataReader& r, const std::string& name) {
  if (name == "Preferences") return JoinLines(r.DatabasePreferences);
  if (name == "Capabilities") return JoinLines(r.DriverCapabilities);
  if (name == "Location") return r.GetDatabaseLocation();
  if (name == "DriverName") return r.GetDriverName();
  if (name == "FileBased") return Flag(r.IsFileBased());
  if (name == "Connector") return ConnectorName();
  // Taken from the answers the connector gives in the handshake, not from the reader.
  if (name == "Description") return ValueOf(Library().ConnectorAnswers, "Description");
  if (name == "DefaultExtension") return r.DefaultExtension;
  if (name == "DropDefaultExtensions") return Flag(r.DropDefaultExtensions);
  if (name == "DropTableOwner") return Flag(r.DropTableOwner);
  if (name == "UseStoredCapabilities") return Flag(r.UseStoredCapabilities);
  RaiseError(Msg::InternalError, "GetValue " + name);
}

void SetValueNamed(TDataReader& r, const std::string& name, const std::string& value) {
  // The two lists are replaced whole: a line missing from the new text is gone. For the flags
  // further down only "1" means true; "TRUE" gives false.
  if (name == "Preferences") r.DatabasePreferences = SplitLines(value);
  else if (name == "Capabilities") r.DriverCapabilities = SplitLines(value);
  else if (name == "Location") r.SetDatabaseLocation(value);
  else if (name == "DefaultExtension") r.DefaultExtension = value;
  else if (name == "DropDefaultExtensions") r.DropDefaultExtensions = value == "1";
  else if (name == "DropTableOwner") r.DropTableOwner = value == "1";
  else if (name == "UseStoredCapabilities") r.UseStoredCapabilities = value == "1";
  else RaiseError(Msg::InternalError, "SetValue " + name);
}

void OpGetDatabaseNames(void* reader, FQyTextSink* sink, void* data, QyOpResult* result) {
  OpGuard(result, [&] {
    TLines names;
    ReaderOf(reader).GetDatabaseNames(names);
    Answer(sink, data, JoinLines(names));
  });
}

void OpSelectDatabase(void* reader, const char* name, std::uint8_t creating, QyOpResult* result) {
  OpGuard(result, [&] {
    TDataReader& r = ReaderOf(reader);
    // Set before the name, because SetDatabaseName takes only the name and has to find the flag on
    // the reader. The flag keeps its value after the call.
    r.Creating = creating != 0;
    r.SetDatabaseName(Str(name));
  });
}

void OpGetValue(void* reader, const char* name, FQyTextSink* sink, void* data, QyOpResult* result) {
  OpGuard(result, [&] { Answer(sink, data, ValueNamed(ReaderOf(reader), Str(name))); });
}

void OpSetValue(void* reader, const char* name, const char* value, QyOpResult* result) {
  OpGuard(result, [&] { SetValueNamed(ReaderOf(reader), Str(name), Str(value)); });
}

void OpSavePreferences(void* reader, const char* database, QyOpResult* result) {
  OpGuard(result, [&] { ReaderOf(reader).SaveDatabasePreferences(Str(database)); });
}

void OpLoadCapabilities(void* reader, QyOpResult* result) {
  OpGuard(result, [&] {
    TDataReader& r = ReaderOf(reader);
    // Capabilities already loaded, or set by the form through SetValue, are kept; loading again
    // would replace the form's edits.
    if (r.DriverCapabilities.empty()) r.LoadDriverCapabilities();
  });
}

void OpSaveCapabilities(void* reader, QyOpResult* result) {
  OpGuard(result, [&] { ReaderOf(reader).SaveDriverCapabilities(); });
}

void OpRegisterDatabase(void* reader, const char* name, const char* location, QyOpResult* result) {
  OpGuard(result, [&] { ReaderOf(reader).RegisterDatabase(Str(name), Str(location), {}, {}); });
}

void OpUnregisterDatabase(void* reader, const char* name, QyOpResult* result) {
  OpGuard(result, [&] { ReaderOf(reader).UnregisterDatabase(Str(name)); });
}

void OpReadLogin(void*, const char* database, FQyTextSink* sink, void* data, QyOpResult* result) {
  OpGuard(result, [&] {
    // Read from the database's configuration key and not from the preferences the reader holds,
    // which is why the reader argument has no name.
    const std::string login = ConfigValue(TDataReader::DatabaseKey(Str(database)), "Login");
    std::string user, password;
    // A password an older version scrambled into "Login" is shown (and so
    // moves to the login file at the next save); one that cannot be turned
    // back shows empty.
    ReadStoredLogin(ConnectorName(), Str(database), login, user, password,
                    [](const std::string& scrambled) {
                      try {
                        return UnscrambleStoredPassword(scrambled);
                      } catch (const ECorvalenError&) {
                        // With an empty password the form can still show the user. Other kinds of
                        // exceptions pass on to OpGuard.
                        return std::string();
                      }
                    });
    // User "ann" with password "x1" gives "ann", CR LF, "x1". The separator is sent even without a
    // login, so the form can split at it.
    Answer(sink, data, user + "\r\n" + password);
  });
}

void OpStoreLogin(void* reader, const char* database, const char* user, const char* password,
                  QyOpResult* result) {
  OpGuard(result, [&] {
    const std::string u = Str(user);
    // The comma ends the user in the "Login" value, so a user "a,b" would be read back wrongly.
    // The test comes before anything is changed.
    if (u.find(',') != std::string::npos) RaiseError(Msg::ForbiddenCharacter, "\",\"");
    TDataReader& r = ReaderOf(reader);
    // "!," stands for a database without login; any other user keeps his
    // password out of the shared configuration.
    SetValue(r.DatabasePreferences, "Login", u.empty() ? "" : u + ",");
    // For "ann" the reader's preferences now hold "ann," and the password is stored apart; for "!"
    // they hold "!," and the password passed is empty. The "Login" line changes only in the reader
    // here and needs SavePreferences to be written.
    StoreLoginPassword(ConnectorName(), Str(database), u == "!" ? "" : Str(password));
  });
}

void OpBrowseLocation(void* reader, FQyTextSink* sink, void* data, QyOpResult* result) {
  OpGuard(result, [&] {
    std::string location = ReaderOf(reader).GetDatabaseLocation();
    // The chosen text comes back in `location`. On a cancel the sink is not called at all, which
    // tells it from an empty text.
    if (ReaderOf(reader).BrowseDatabaseLocation(location, kLocationLength))
      Answer(sink, data, location);
  });
}

// Has no result to report in, so it does not use OpGuard: a text that cannot be composed is
// answered as an empty one.
void OpText(std::int32_t number, FQyTextSink* sink, void* data) {
  try {
    Answer(sink, data, MessageText(number));
  } catch (...) {
    Answer(sink, data, {});
  }
}

void OpPerform(void* reader, const char* verb, const char* argument, FQyTextSink* sink, void* data,
               QyOpResult* result) {
  OpGuard(result, [&] { Answer(sink, data, ReaderOf(reader).Perform(Str(verb), Str(argument))); });
}

// The sink for the saved names. It appends, so the form may send them in several pieces, but each
// piece must bring its own CR LF.
void AppendText(void* data, const char* text) {
  if (text) static_cast<std::string*>(data)->append(text);
}

// The file of the loaded library holding this code.
std::string OwnLibraryPath() {
  // The address of this very function makes the loader name the library containing it, whatever
  // program loaded that library.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OwnLibraryPath), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace

QyReaderOps ReaderOpsOf(TDataReader& reader) {
  // Zeroed first, so an entry added to the table but not assigned here is null rather than
  // garbage.
  QyReaderOps ops{};
  ops.Size = sizeof(QyReaderOps);
  ops.Reader = &reader;
  ops.GetDatabaseNames = &OpGetDatabaseNames;
  ops.SelectDatabase = &OpSelectDatabase;
  ops.GetValue = &OpGetValue;
  ops.SetValue = &OpSetValue;
  ops.SavePreferences = &OpSavePreferences;
  ops.LoadCapabilities = &OpLoadCapabilities;
  ops.SaveCapabilities = &OpSaveCapabilities;
  ops.RegisterDatabase = &OpRegisterDatabase;
  ops.UnregisterDatabase = &OpUnregisterDatabase;
  ops.ReadLogin = &OpReadLogin;
  ops.StoreLogin = &OpStoreLogin;
  ops.BrowseLocation = &OpBrowseLocation;
  ops.Text = &OpText;
  ops.Perform = &OpPerform;
  return ops;
}

std::string CompanionPathOf(const std::string& libraryPath) {
  const std::filesystem::path p(libraryPath);
  // Only the last extension is set aside: "/x/libA.so.1" would give "/x/libA.soUi.1".
  return (p.parent_path() / (p.stem().string() + "Ui" + p.extension().string())).string();
}

bool ShowCompanionConfiguration(TDataReader& reader, const std::string& database, TLines& lines) {
  // Asked first, so a host without windows never loads the companion and what it links to.
  if (!HostShowsWindows()) return false;
  const std::string companion = CompanionPathOf(OwnLibraryPath());
  std::error_code ec;
  // The form with an error code does not throw: a path that cannot be examined counts as no
  // companion.
  if (!std::filesystem::exists(companion, ec)) return false;
  TConnectorLibrary& lib = Library();
  DynLib& library = lib.ConfigForm;
  FQyShowConfigurationForm* show = nullptr;
  {
    // Keeps two threads from loading the companion at once. The lock ends before the form is
    // shown, so an open form does not hold up others. The library stays loaded for the next call.
    std::lock_guard<std::mutex> lock(lib.ConfigFormMutex);
    if (!library.Loaded() && !library.Load(companion))
      RaiseError(Msg::InternalError, library.LastError());
    show = library.Function<FQyShowConfigurationForm*>("ShowConfigurationForm");
  }
  if (!show) RaiseError(Msg::InternalError, "ShowConfigurationForm");
  const QyReaderOps ops = ReaderOpsOf(reader);
  std::string saved;
  // The table and `saved` live on this stack frame, so the companion must not keep their addresses
  // after it returns.
  const std::int32_t status = show(&ops, BoundHostUI(), database.c_str(), &AppendText, &saved);
  // The status is itself the message number, with the companion's path as detail. Raised before
  // the assignment, so `lines` keeps its content on a failure.
  if (status != 0) RaiseError(status, companion);
  lines = SplitLines(saved);
  return true;
}

}  // namespace qy
