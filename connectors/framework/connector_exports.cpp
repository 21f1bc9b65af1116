// The exports of a connector library. Each one finds its reader, calls one
// operation and answers 0; every failure on the way is caught and answered
// as its message number, its text kept for GetErrorInfo. Nothing thrown
// inside ever leaves an export.
#include "connectors/framework/connector_exports.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <utility>

#include "connectors/framework/config_ui_bridge.h"
#include "connectors/framework/connector_info.h"
#include "connectors/framework/data_reader.h"
#include "connectors/framework/host_ui_service.h"
#include "connectors/framework/rich_def_exports.h"
#include "lib/config.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/records.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/dynlib.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// In bytes. With its terminating zero such a text exactly fills a buffer of QY_NAME_BUFFER_SIZE
// (256).
constexpr std::size_t kNameLength = 255;

// Turns the failure being handled into its code and keeps its text.
QyStatus MapConnectorError() noexcept {
  // 2 is the internal error's number; it stays for exceptions that carry no number of their own.
  QyStatus code = 2;
  std::string text;
  try {
    // Rethrows the exception in flight to sort it by type. This must therefore be called from
    // inside a catch block: with no exception being handled, the bare throw ends the process.
    throw;
  } catch (const ECorvalenError& e) {
    // The status has 16 bits and 0 means success. So 74 passes as 74, while 0, -1 and 70000 become
    // 2; a plain cast would turn 70000 into 4464.
    code = (e.Number() > 0 && e.Number() <= 0xFFFF) ? static_cast<QyStatus>(e.Number()) : 2;
    // For number 74 the whole composed message is kept, for the others only the detail, the number
    // itself travelling as the status.
    text = e.Number() == 74 ? e.Message() : e.Detail();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown failure";
  }
  // Keeping the text or tracing it can itself throw, for want of memory for instance, and this
  // function is noexcept. The code is answered in any case.
  try {
    TConnectorLibrary& lib = Library();
    lib.LastErrorText = CutUtf8(text, kNameLength);
    ConnectorTraceNew("Error " + std::to_string(code) + " : " + lib.LastErrorText);
  } catch (...) {
  }
  return code;
}

// A plain return in a body only leaves the lambda, so the export still answers 0; GetField relies
// on that. Outputs a body wrote before it failed are not undone.
template <typename F>
QyStatus Guard(F&& body) noexcept {
  try {
    body();
    return 0;
  } catch (...) {
    return MapConnectorError();
  }
}

// The reader of a handle; an unknown or freed handle is message 2.
TDataReader& FindDataReader(ReaderHandle handle) {
  // The handle is only a key looked up in the reader list and is not dereferenced, so a stale one
  // is refused instead of followed.
  if (TDataReader* r = Library().Readers.Find(reinterpret_cast<std::uintptr_t>(handle))) return *r;
  RaiseError(Msg::InternalError, "FindDataReader");
}

// Name cuts to 255 bytes and serves names, locations, logins and parameter values; Text keeps
// everything and serves statements, lists and field values. Both turn null into an empty string.
std::string Name(const char* text) { return text ? CutUtf8(text, kNameLength) : std::string(); }
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Copies a text into a caller's buffer of `size` bytes. A list or definition
// text that does not fit is refused rather than cut; a value may be cut.
void CopyOut(char* buffer, const std::string& text, std::size_t size, bool mayCut = false) {
  if (!buffer) RaiseError(Msg::InternalError, "buffer");
  std::string out = text;
  // `size` counts the terminating zero: a buffer of 256 takes 255 bytes of text, and 256 bytes are
  // already too many. The refusal comes before the copy, so the caller's buffer keeps what it
  // held.
  if (out.size() >= size) {
    if (!mayCut)
      RaiseError(Msg::InternalError, "Text longer than the buffer (" + std::to_string(size) + ")");
    out = CutUtf8(out, size - 1);
  }
  std::memcpy(buffer, out.c_str(), out.size() + 1);
}

void CopyLines(char* buffer, const TLines& lines) {
  CopyOut(buffer, JoinLines(lines), QY_TEXT_BUFFER_SIZE);
}

// Anything else is false, including the empty text ValueOf gives for a missing line.
bool ReadBool(const std::string& v) { return v == "1" || SameTextAscii(v, "TRUE"); }

using FLangStr = void (*)(std::uint16_t, char*);

// The text function of the host's language library, loaded at the first text
// asked: a run that raises no message never loads it. A library that cannot
// be loaded or has no texts is message 2 ("SetLang"): raised when `raise`
// (the library named alone, loaded at once), else written to the working log
// only, so that the message being composed is not lost; its texts are then
// the built-in ones until another library is named.
FLangStr LangStrFunction(bool raise) {
  TConnectorLibrary& lib = Library();
  FLangStr fn = nullptr;
  {
    const std::lock_guard lock(lib.LangLibMutex);
    // Either the function is already there, or nothing waits to be loaded and the answer is null,
    // which makes the caller use the built-in texts.
    if (lib.LangStr || lib.LangLibPending.empty()) return lib.LangStr;
    // Emptied before the attempt, so a library that fails to load is tried once and not again for
    // each message.
    const std::string path = std::exchange(lib.LangLibPending, {});
    if (lib.LangLib.Load(path)) fn = lib.LangStr = lib.LangLib.Function<FLangStr>("LangStr");
    if (!fn) {
      lib.LangLib.Unload();
      // SetLang ignores a path equal to this one; clearing it lets the host name the same library
      // again after a failure.
      lib.LangLibPath.clear();
    }
  }
  // Reported only after the lock is released: composing the message may ask for a text, which
  // comes back into this function and takes the mutex again. That inner call finds nothing pending
  // and gets null, so it ends with the built-in text.
  if (!fn) {
    if (raise) RaiseAndLogError(Msg::InternalError, "SetLang");
    LogError("\"" + MakeMsg(Msg::InternalError, "SetLang", ".", true) + "\"");
  }
  return fn;
}

// Whether the file at `path` is a shared library by its first bytes (ELF).
bool LooksLikeLibrary(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  char magic[4] = {};
  // A file that is missing or shorter than four bytes fails the read and gives false. The literal
  // is in two parts because "E" is a hexadecimal digit and would otherwise be taken into the
  // escape.
  return file.read(magic, 4) && std::memcmp(magic,
                                            "\x7f"
                                            "ELF",
                                            4) == 0;
}

// Names the language library of the host so that messages carry its texts.
// A library named by its path that is not there or is no shared library is
// refused at once (message 2); one named alone (found by the loader's search)
// is loaded at once.
void SetLang(const std::string& path) {
  TConnectorLibrary& lib = Library();
  // The host may send the same path with every reader's connection parameters; only a change does
  // any work. An empty path keeps the current language.
  if (path.empty() || path == lib.LangLibPath) return;
  // The library's runs all use its default context: the texts go there.
  TRunContext& run = DefaultRunContext();
  {
    // The text function points into the library's code, so it is cleared together with the unload
    // and under the same lock. Resetting the run's language puts the built-in texts in force, also
    // for the refusal below.
    const std::lock_guard lock(lib.LangLibMutex);
    run.Language = {};
    lib.LangStr = nullptr;
    lib.LangLib.Unload();
    lib.LangLibPath.clear();
    lib.LangLibPending.clear();
  }
  // A bare name cannot be examined as a file here, since only the loader's search knows where it
  // lies; loading it is the only test.
  const bool byPath = path.find('/') != std::string::npos;
  if (byPath && !LooksLikeLibrary(path)) RaiseAndLogError(Msg::InternalError, "SetLang");
  {
    const std::lock_guard lock(lib.LangLibMutex);
    // Two copies with different lives: LangLibPath stays for comparing later calls, LangLibPending
    // is used up by the first load.
    lib.LangLibPath = lib.LangLibPending = path;
  }
  if (!byPath) LangStrFunction(true);
  // Installed last, so a refusal above leaves the run with its built-in texts.
  run.Language.Short = [](std::uint16_t number) {
    // Passes false because a message is being composed at this moment; an exception from here
    // would replace it.
    const FLangStr fn = LangStrFunction(false);
    if (!fn) return DefaultLangStr(number);
    char text[1024] = {};
    fn(number, text);
    // The buffer starts zeroed, and its last byte is set again in case the library filled all 1024
    // bytes.
    text[sizeof text - 1] = '\0';
    return std::string(text);
  };
}

void TraceLines(const std::string& heading, const TLines& lines, const std::string& indent) {
  if (!Library().TraceOn) return;
  TraceNew(heading);
  for (const auto& l : lines) Trace(indent + l);
}

const char* DataTypeName(TDataType type) {
  static const char* const names[] = {"String",  "Integer", "Float", "DateTime",
                                      "Boolean", "Memo",    "Image", "None"};
  // The names follow the numeric order of TDataType, so a type inserted there needs its name at
  // the same place. A value of dtUnknown or above takes the entry at dtUnknown.
  return names[type < dtUnknown ? type : dtUnknown];
}

// The definitions of the table's or the statement's columns. A list that
// does not fit the exchange buffer is refused by its own message, which
// names the limit: such a table is too wide to be read at all.
std::string FieldDefsText(TDataReader& r, bool table, const std::string& heading,
                          const std::string& tableName = {}) {
  TQyFieldDefs defs;
  // `table` chooses the source throughout: the columns of the table picked by SelectInfoTable,
  // which must have run before, or those of the reader's statement.
  const int count = table ? r.GetTableFieldCount() : r.GetFieldCount();
  for (int i = 0; i < count; ++i) {
    const std::string name = table ? r.GetTableFieldName(i) : r.GetFieldName(i);
    const auto type = static_cast<TDataType>(table ? r.GetTableFieldType(i) : r.GetFieldType(i));
    const auto size =
        static_cast<std::uint16_t>(table ? r.GetTableFieldSize(i) : r.GetFieldSize(i));
    defs.AddFieldDef(name, type, size);
  }
  if (Library().TraceOn) {
    TraceNew(heading);
    if (table) Trace("");
    for (int i = 0; i < defs.Count(); ++i)
      Trace("    " + defs.GetFieldName(i) + ", " + DataTypeName(defs.GetFieldType(i)) + ", " +
            std::to_string(defs.GetFieldSize(i)));
  }
  std::string text = defs.GetText();
  // Tested here with the same limit as CopyOut, which would otherwise refuse the text as an
  // internal error. A text of 65514 bytes still passes. For a statement the table name is empty.
  if (text.size() >= QY_TEXT_BUFFER_SIZE) RaiseError(Msg::TableTooWide, tableName);
  return text;
}

// A temporary reader for the exports that take no handle.
std::unique_ptr<TDataReader> NewReader() {
  // The identity supplies the function that makes this connector's kind of reader. A caller that
  // keeps the unique_ptr has the reader destroyed at the end of its export.
  if (!Library().Identity.ReaderClass) RaiseError(Msg::InternalError, "ReaderClass");
  return Library().Identity.ReaderClass();
}

}  // namespace

}  // namespace qy

using namespace qy;

// ----- No handle -----

QY_CONNECTOR_EXPORT QyStatus GetConnectorCapabilities(char* text) {
  return Guard([&] {
    // The buffer is read before it is written, so this test cannot be left to CopyOut.
    if (!text) RaiseError(Msg::InternalError, "buffer");
    TConnectorLibrary& lib = Library();
    // `text` is both question and answer: the host's lines come in, and the connector's replace
    // them at the end. At most 1024 bytes are read.
    const TLines host = SplitLines(CutUtf8(text, QY_CAPABILITY_BUFFER_SIZE - 1));
    // A host that sends no lines gets the answers only; the configuration, paths and trace
    // settings stay as they are.
    if (!host.empty()) {
      std::string main = ValueOf(host, "MainConfig");
      if (main.empty()) main = ValueOf(host, "RegistryPath");
      // Done before the new stores are made, and also when the host names none, so nothing of an
      // earlier handshake's configuration is mixed with this one. "RegistryPath" and "IniFile"
      // count only when "MainConfig" and "LocalConfig" are missing or empty.
      FreeConfiguration();
      if (!main.empty()) ProcessSetup().MainConfig = std::make_unique<TConfig>(main);
      std::string local = ValueOf(host, "LocalConfig");
      if (local.empty()) local = ValueOf(host, "IniFile");
      if (!local.empty()) ProcessSetup().LocalConfig = std::make_unique<TConfig>(local);
      if (const std::string app = ValueOf(host, "Application"); !app.empty())
        SetApplicationTitle(app);
      // A missing line gives false, so each handshake with lines decides this anew. The mute mode
      // of the default run context follows it.
      lib.InWebSite = ReadBool(ValueOf(host, "InWebSite"));
      DefaultRunContext().qyMuteMode = lib.InWebSite;
      lib.WebsiteRootPath = ValueOf(host, "WebsiteRootPath");
      lib.LumideskPath = ValueOf(host, "LumideskPath");
      if (const std::string exe = ValueOf(host, "ExeName"); !exe.empty()) {
        lib.ExeName = exe;
        SetProgramFileName(exe);
      }
      const std::string trace = ValueOf(host, "Trace");
      // Missing or "0" means no trace, "1" traces, and "2" traces exceptions as well.
      lib.TraceOn = !trace.empty() && trace != "0";
      lib.TraceErrors = trace == "2";
      ProcessSetup().qyTraceExceptions = lib.TraceErrors;
      if (lib.TraceOn) {
        // A trace file that already has a name is kept, so a repeated handshake goes on writing to
        // it.
        if (Process().qyTraceFileName.empty()) OpenTrace(false, !lib.InWebSite);
        TraceNew("Chargement connecteur: " + lib.Identity.Name);
      }
    }
    // Outside the block above, so it also applies when a host sends no lines and the flag comes
    // from an earlier handshake.
    if (lib.InWebSite) {
      OpenWorkingLog();
      LogInfo("Load connector " + lib.Identity.Name, true);
    }
    // Refused rather than cut when the answers exceed 1024 bytes; the settings taken over above
    // remain in force then.
    CopyOut(text, JoinLines(lib.ConnectorAnswers), QY_CAPABILITY_BUFFER_SIZE);
    TraceLines("ConnectorCapabilities:", lib.ConnectorAnswers, "     ");
  });
}

QY_CONNECTOR_EXPORT QyStatus GetErrorInfo(char* text) {
  // Not run through Guard, because a failure here would overwrite the very text being asked for. A
  // later success does not clear that text, so it has a meaning only right after a status other
  // than 0.
  try {
    if (text) CopyOut(text, Library().LastErrorText, QY_TEXT_BUFFER_SIZE, true);
  } catch (...) {
  }
  return 0;
}

QY_CONNECTOR_EXPORT QyStatus Install() {
  return Guard([] { InstallConnector(); });
}

QY_CONNECTOR_EXPORT QyStatus AllocDataReader(ReaderHandle* handle) {
  return Guard([&] {
    if (!handle) RaiseError(Msg::InternalError, "AllocDataReader");
    // The unique_ptr owns the reader until its handle is written, so a failure on the way still
    // destroys it. After the release it lives until FreeDataReader.
    auto reader = NewReader();
    *handle = reinterpret_cast<ReaderHandle>(reader->Handle());
    reader.release();  // now held by the reader list
  });
}

QY_CONNECTOR_EXPORT QyStatus FreeDataReader(ReaderHandle reader) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // Fetched while the reader still exists, for the trace line written after its deletion.
    std::string name;
    try {
      r.Close();
      name = r.GetDatabaseName();
    } catch (...) {
      // A reader that fails to close is deleted all the same, and the failure is passed on. The
      // host must therefore not use or free the handle again, whatever the status.
      delete &r;
      throw;
    }
    delete &r;
    ConnectorTrace("Destroy DataReader: " + name);
  });
}

QY_CONNECTOR_EXPORT QyStatus CopyDatabase(const char* name, const char* destination) {
  return Guard([&] { NewReader()->CopyDatabase(Name(name), Name(destination)); });
}

QY_CONNECTOR_EXPORT std::uint8_t LoginPossible(const char* name) {
  // The return value is the answer and leaves no room for a status: a failure counts as "no", and
  // its text is not kept for GetErrorInfo.
  try {
    return NewReader()->LoginPossible(Name(name)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

QY_CONNECTOR_EXPORT std::uint8_t LoginRequired(const char* name) {
  // As in LoginPossible, a failure answers 0, which the host cannot tell from a database that
  // needs no login.
  try {
    return NewReader()->LoginRequired(Name(name)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// ----- Reader and database -----

QY_CONNECTOR_EXPORT QyStatus SetConnectionParams(ReaderHandle reader, const char* lines) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // Stored before the language is set, so the parameters remain even when the language library
    // is refused and the export answers a failure.
    r.ConnectionParams = SplitLines(Text(lines));
    SetLang(ValueOf(r.ConnectionParams, "LangLib"));
  });
}

QY_CONNECTOR_EXPORT QyStatus SetDatabaseName(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // Copied out first: the same buffer later receives the preferences.
    const std::string name = Name(text);
    ConnectorTraceNew("SetDatabaseName: " + name);
    r.SetDatabaseName(name);
    // A copy, so the reader's own preferences stay untouched. The "Location" line the host gets is
    // the one GetDatabaseLocation answers after the selection, placed last.
    TLines prefs = r.DatabasePreferences;
    SetValue(prefs, "Location", "");
    prefs.push_back("Location=" + r.GetDatabaseLocation());
    CopyLines(text, prefs);
    if (Library().TraceOn) {
      Trace("DatabasePreferences:");
      for (const auto& l : prefs) Trace("     " + l);
    }
  });
}

QY_CONNECTOR_EXPORT QyStatus GetDriverCapabilities(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    CopyOut(text, JoinLines(r.DriverCapabilities), QY_CAPABILITY_BUFFER_SIZE);
    TraceLines("DriverCapabilities:", r.DriverCapabilities, "     ");
  });
}

QY_CONNECTOR_EXPORT QyStatus GetDatabaseNames(ReaderHandle reader, char* text) {
  return Guard([&] {
    TLines names;
    FindDataReader(reader).GetDatabaseNames(names);
    CopyLines(text, names);
    TraceLines("GetDatabaseNames", names, "    ");
  });
}

QY_CONNECTOR_EXPORT QyStatus RegisterDatabase(ReaderHandle reader, const char* name,
                                              const char* location, const char* user,
                                              const char* password) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // Each is cut to 255 bytes before it reaches the reader.
    const std::string n = Name(name), loc = Name(location), u = Name(user), pw = Name(password);
    if (Library().TraceOn) {
      TraceNew("RegisterDatabase: " + n);
      Trace("Location: " + loc);
      Trace("UserID: " + u);
      // The trace shows only the password's length, in asterisks: one of four characters appears
      // as "****".
      Trace("Password: " + std::string(utf8::Length(pw), '*'));
    }
    r.RegisterDatabase(n, loc, u, pw);
  });
}

QY_CONNECTOR_EXPORT QyStatus UnregisterDatabase(ReaderHandle reader, const char* name) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    ConnectorTraceNew("UnregisterDatabase: " + Name(name));
    r.UnregisterDatabase(Name(name));
  });
}

QY_CONNECTOR_EXPORT QyStatus Configure(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    InstallConnector();
    TLines lines = SplitLines(Text(text));
    if (!lines.empty()) SetLang(lines[0]);
    const std::string database = lines.size() > 1 ? CutUtf8(lines[1], kNameLength) : "";
    // A connector with a form of its own shows it; the others hand their
    // reader to their companion library, for a host that shows windows.
    if (const auto& show = Library().Identity.ShowConfiguration) show(r, database, lines);
    else ShowCompanionConfiguration(r, database, lines);
    // `lines` serves for input and output. After the companion's form it holds the names of the
    // saved databases; when no form is shown, the host gets its own lines back.
    CopyLines(text, lines);
  });
}

QY_CONNECTOR_EXPORT QyStatus AutoConfigure(ReaderHandle reader) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    ConnectorTraceNew("AutoConfigure");
    r.AutoConfigure();
  });
}

// The host's UI service, handed over after the handshake; nullptr before the
// host unloads the library.
QY_CONNECTOR_EXPORT QyStatus SetHostUI(const QyHostUI* table) {
  return Guard([&] { BindHostUI(table); });
}

QY_CONNECTOR_EXPORT QyStatus BrowseDatabaseLocation(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // The starting point is the reader's current location; what the host put in `text` is not
    // read. A cancel answers 0 with an empty text.
    std::string location = r.GetDatabaseLocation();
    if (r.BrowseDatabaseLocation(location, static_cast<int>(kNameLength)))
      CopyOut(text, CutUtf8(location, kNameLength), QY_NAME_BUFFER_SIZE);
    else CopyOut(text, "", QY_NAME_BUFFER_SIZE);
  });
}

QY_CONNECTOR_EXPORT QyStatus GetTableNames(ReaderHandle reader, char* text) {
  return Guard([&] {
    TLines names;
    FindDataReader(reader).GetTableNames(names);
    CopyLines(text, names);
    TraceLines("GetTableNames", names, "");
  });
}

// The rich definitions: rich_def_exports.cpp exports them from the libraries
// whose readers have them.
QyStatus qy::RichTableDescriptions(ReaderHandle reader, char* text) {
  // The three functions here carry the bodies because Guard and FindDataReader are visible in this
  // source file only; the exports proper just need to call them.
  return Guard([&] {
    TLines lines;
    FindDataReader(reader).GetTableDescriptions(lines);
    CopyLines(text, lines);
  });
}

QyStatus qy::RichTableFieldDef(ReaderHandle reader, std::int32_t index, char* text) {
  return Guard([&] {
    TLines lines;
    FindDataReader(reader).GetTableFieldRichDef(index, lines);
    CopyLines(text, lines);
  });
}

QyStatus qy::RichJoinDef(ReaderHandle reader, std::int32_t index, char* text) {
  return Guard([&] {
    TLines lines;
    FindDataReader(reader).GetJoinRichDef(index, lines);
    CopyLines(text, lines);
  });
}

QY_CONNECTOR_EXPORT QyStatus GetTableFieldDefs(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // The table's name arrives in the buffer that takes the definitions, so it is copied before
    // anything is written there.
    const std::string table = Name(text);
    // Must come before FieldDefsText, whose table functions take only a column index and so
    // describe the table selected here.
    r.SelectInfoTable(table);
    CopyOut(text, FieldDefsText(r, true, "GetTableFieldDefs: " + table, table),
            QY_TEXT_BUFFER_SIZE);
  });
}

// ----- Statement and rows -----

QY_CONNECTOR_EXPORT QyStatus SetSql(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // The statement is taken whole, without the 255-byte cut of names, and copied because the
    // parameter list goes out through the same buffer.
    const std::string sql = Text(text);
    if (Library().TraceOn) {
      TraceNew("SetSql");
      Trace(sql);
    }
    r.SetSql(sql);
    // Asked after SetSql, as the parameters are those of the new statement. If the list does not
    // fit, the export fails although the statement is set.
    CopyOut(text, r.GetParamList(), QY_TEXT_BUFFER_SIZE);
  });
}

QY_CONNECTOR_EXPORT QyStatus SetParam(ReaderHandle reader, std::uint16_t index,
                                      std::uint8_t dataType, const char* value) {
  // A parameter's value goes through Name and is cut at 255 bytes, unlike the value in SetField.
  return Guard([&] { FindDataReader(reader).SetParam(index, dataType, Name(value)); });
}

QY_CONNECTOR_EXPORT QyStatus Open(ReaderHandle reader) {
  // This export and the moves below add no test of their own: whether the reader's state allows
  // the call is decided in the reader, and a refusal comes back as the status.
  return Guard([&] { FindDataReader(reader).Open(); });
}
QY_CONNECTOR_EXPORT QyStatus Close(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).Close(); });
}
QY_CONNECTOR_EXPORT QyStatus First(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).First(); });
}
QY_CONNECTOR_EXPORT QyStatus Last(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).Last(); });
}
QY_CONNECTOR_EXPORT QyStatus Next(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).Next(); });
}
QY_CONNECTOR_EXPORT QyStatus NextWithState(ReaderHandle reader, std::uint8_t* state) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // Tested before the move, so a refused call does not skip a row.
    if (!state) RaiseError(Msg::InternalError, "state");
    r.Next();
    // One call in place of three. On a row the state is 1, at the end 3 (1 + 2), and for an
    // inactive reader 0 without GetEof being asked.
    const bool active = r.GetActive();
    *state = static_cast<std::uint8_t>(active ? (r.GetEof() ? 3 : 1) : 0);
  });
}
QY_CONNECTOR_EXPORT QyStatus Prior(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).Prior(); });
}

namespace {
template <typename G>
QyStatus BoolOut(ReaderHandle reader, std::uint8_t* value, G get) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // The reader is asked before the pointer is tested, so its own failure is the one reported,
    // and `*value` is written only after everything has succeeded.
    const bool b = get(r);
    if (!value) RaiseError(Msg::InternalError, "value");
    *value = b ? 1 : 0;
  });
}
}  // namespace

QY_CONNECTOR_EXPORT QyStatus GetActive(ReaderHandle reader, std::uint8_t* value) {
  return BoolOut(reader, value, [](TDataReader& r) { return r.GetActive(); });
}
QY_CONNECTOR_EXPORT QyStatus GetBof(ReaderHandle reader, std::uint8_t* value) {
  return BoolOut(reader, value, [](TDataReader& r) { return r.GetBof(); });
}
QY_CONNECTOR_EXPORT QyStatus GetEof(ReaderHandle reader, std::uint8_t* value) {
  return BoolOut(reader, value, [](TDataReader& r) { return r.GetEof(); });
}
QY_CONNECTOR_EXPORT QyStatus KeyExists(ReaderHandle reader, std::uint8_t* value) {
  return BoolOut(reader, value, [](TDataReader& r) { return r.KeyExists(); });
}

QY_CONNECTOR_EXPORT QyStatus GetFieldDefs(ReaderHandle reader, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    CopyOut(text, FieldDefsText(r, false, "GetFieldDefs"), QY_TEXT_BUFFER_SIZE);
  });
}

QY_CONNECTOR_EXPORT QyStatus GetField(ReaderHandle reader, std::uint16_t field, char* text) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    const std::string value = r.GetField(field);
    // Asked after the read. Without a current record the buffer is left as it was and the status
    // is still 0, so the host must not take the buffer's content for a value then.
    if (!r.HasCurrentRecord()) return;
    // A value longer than the host's buffer is cut at a character boundary.
    CopyOut(text, value, QY_TEXT_BUFFER_SIZE, true);
    if (Library().TraceOn) Trace("GetField: " + std::to_string(field) + ", " + value);
  });
}

QY_CONNECTOR_EXPORT QyStatus GetRecordCount(ReaderHandle reader, std::int32_t maximum,
                                            std::int32_t* count) {
  return Guard([&] {
    // The limit is handed to the reader as it comes; what it means for the count is the reader's
    // affair.
    const int n = FindDataReader(reader).GetRecordCount(maximum);
    if (!count) RaiseError(Msg::InternalError, "count");
    *count = n;
  });
}

QY_CONNECTOR_EXPORT QyStatus GetRecordID(ReaderHandle reader, std::int32_t* id) {
  return Guard([&] {
    const int n = FindDataReader(reader).GetRecordID();
    if (!id) RaiseError(Msg::InternalError, "id");
    *id = n;
  });
}

QY_CONNECTOR_EXPORT QyStatus GotoRecordID(ReaderHandle reader, std::int32_t id) {
  return Guard([&] { FindDataReader(reader).GotoRecordID(id); });
}

// ----- Native reading and writing -----

namespace {
template <typename T, typename G>
QyStatus NativeOut(ReaderHandle reader, std::uint16_t field, T* value, const char* name, G get) {
  return Guard([&] {
    // The result is converted to T before the pointer is tested, so a failed read never touches
    // `*value`. `name` serves as the detail of the failure and as the heading of the trace line.
    const T v = get(FindDataReader(reader), field);
    if (!value) RaiseError(Msg::InternalError, name);
    *value = v;
    if (Library().TraceOn) {
      std::string text;
      // Narrowed to double for the trace text only; the host has already received the full long
      // double.
      if constexpr (std::is_same_v<T, long double>) text = std::to_string(static_cast<double>(v));
      else text = std::to_string(v);
      Trace(std::string(name) + ": " + std::to_string(field) + ", " + text);
    }
  });
}
}  // namespace

QY_CONNECTOR_EXPORT QyStatus ReadNativeBooleanField(ReaderHandle reader, std::uint16_t field,
                                                    std::uint8_t* value) {
  // T is given explicitly so that the result type is fixed by the interface. A boolean crosses as
  // exactly 0 or 1.
  return NativeOut<std::uint8_t>(
      reader, field, value, "ReadNativeBooleanField",
      [](TDataReader& r, int f) -> std::uint8_t { return r.ReadNativeBooleanField(f) ? 1 : 0; });
}
QY_CONNECTOR_EXPORT QyStatus ReadNativeDateTimeField(ReaderHandle reader, std::uint16_t field,
                                                     double* value) {
  return NativeOut<double>(reader, field, value, "ReadNativeDateTimeField",
                           [](TDataReader& r, int f) { return r.ReadNativeDateTimeField(f); });
}
QY_CONNECTOR_EXPORT QyStatus ReadNativeFloatField(ReaderHandle reader, std::uint16_t field,
                                                  long double* value) {
  return NativeOut<long double>(reader, field, value, "ReadNativeFloatField",
                                [](TDataReader& r, int f) { return r.ReadNativeFloatField(f); });
}
QY_CONNECTOR_EXPORT QyStatus ReadNativeIntegerField(ReaderHandle reader, std::uint16_t field,
                                                    std::int32_t* value) {
  return NativeOut<std::int32_t>(reader, field, value, "ReadNativeIntegerField",
                                 [](TDataReader& r, int f) { return r.ReadNativeIntegerField(f); });
}
QY_CONNECTOR_EXPORT QyStatus ReadNativeStringField(ReaderHandle reader, std::uint16_t field,
                                                   unsigned char* value, std::int32_t maximum) {
  return Guard([&] {
    // The length has to fit one byte: a maximum of 300 becomes 255, and -5 becomes 0. The caller's
    // buffer needs one byte more than the maximum.
    const auto max = static_cast<std::size_t>(std::clamp<std::int32_t>(maximum, 0, 255));
    std::string s = FindDataReader(reader).ReadNativeStringField(field, static_cast<int>(max));
    // The maximum is passed to the reader, but a longer answer is still cut here, so neither the
    // length byte nor the copy exceeds it.
    if (s.size() > max) s = CutUtf8(s, max);
    if (!value) RaiseError(Msg::InternalError, "value");
    // "abc" is written as 3, "a", "b", "c". No terminating zero follows; the first byte alone
    // gives the length.
    value[0] = static_cast<unsigned char>(s.size());
    std::memcpy(value + 1, s.data(), s.size());
    // Read for every field of every row: the trace line is built only when traced.
    if (Library().TraceOn) Trace("ReadNativeStringField: " + std::to_string(field) + ", " + s);
  });
}

QY_CONNECTOR_EXPORT QyStatus ReadNativeRow(ReaderHandle reader, const std::uint16_t* fields,
                                           const std::uint8_t* types, std::uint16_t count,
                                           unsigned char* values, std::int32_t size) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // With a count of 0 nothing is read or written, so null arrays and any size are accepted in
    // that case.
    if (count > 0 && (!fields || !types || !values || size <= 0))
      RaiseError(Msg::InternalError, "ReadNativeRow");
    // A negative size can still get here with a count of 0; cast directly to an unsigned type it
    // would become an enormous room.
    TNativeRow row(fields, types, count, values, size > 0 ? std::size_t(size) : 0);
    r.ReadNativeRow(row);
    if (Library().TraceOn) Trace("ReadNativeRow: " + std::to_string(count) + " fields");
  });
}

namespace {
template <typename T, typename S>
QyStatus NativeIn(ReaderHandle reader, std::uint16_t field, const T* value, S set) {
  // The value comes by pointer even for writing, as the interface passes all typed values. A null
  // one is refused before the reader's setter is called, so the field keeps its content.
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    if (!value) RaiseError(Msg::InternalError, "value");
    set(r, field, *value);
  });
}
}  // namespace

QY_CONNECTOR_EXPORT QyStatus WriteNativeBooleanField(ReaderHandle reader, std::uint16_t field,
                                                     const std::uint8_t* value) {
  // Any byte other than 0 counts as true, whereas reading answers 0 or 1 only.
  return NativeIn(reader, field, value, [](TDataReader& r, int f, std::uint8_t v) {
    r.WriteNativeBooleanField(f, v != 0);
  });
}
QY_CONNECTOR_EXPORT QyStatus WriteNativeDateTimeField(ReaderHandle reader, std::uint16_t field,
                                                      const double* value) {
  return NativeIn(reader, field, value,
                  [](TDataReader& r, int f, double v) { r.WriteNativeDateTimeField(f, v); });
}
QY_CONNECTOR_EXPORT QyStatus WriteNativeFloatField(ReaderHandle reader, std::uint16_t field,
                                                   const long double* value) {
  return NativeIn(reader, field, value,
                  [](TDataReader& r, int f, long double v) { r.WriteNativeFloatField(f, v); });
}
QY_CONNECTOR_EXPORT QyStatus WriteNativeIntegerField(ReaderHandle reader, std::uint16_t field,
                                                     const std::int32_t* value) {
  return NativeIn(reader, field, value,
                  [](TDataReader& r, int f, std::int32_t v) { r.WriteNativeIntegerField(f, v); });
}
QY_CONNECTOR_EXPORT QyStatus WriteNativeStringField(ReaderHandle reader, std::uint16_t field,
                                                    const unsigned char* value,
                                                    std::int32_t maximum) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    if (!value) RaiseError(Msg::InternalError, "value");
    // The smaller of the length byte and the maximum counts: a length of 200 with a maximum of 50
    // writes 50 bytes, and a negative maximum writes an empty string. Nothing past that length is
    // read.
    const std::size_t len = std::min<std::size_t>(value[0], std::clamp(maximum, 0, 255));
    r.WriteNativeStringField(field, std::string(reinterpret_cast<const char*>(value + 1), len));
  });
}

// ----- Tables, writing, keys and filters -----

QY_CONNECTOR_EXPORT QyStatus SelectTable(ReaderHandle reader, const char* name) {
  return Guard([&] { FindDataReader(reader).SelectTable(Name(name)); });
}
QY_CONNECTOR_EXPORT QyStatus AppendRecord(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).AppendRecord(); });
}
QY_CONNECTOR_EXPORT QyStatus PostRecord(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).PostRecord(); });
}
QY_CONNECTOR_EXPORT QyStatus DeleteTable(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).DeleteTable(); });
}
QY_CONNECTOR_EXPORT QyStatus DeleteRecord(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).DeleteRecord(); });
}
QY_CONNECTOR_EXPORT QyStatus EditKeys(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).EditKeys(); });
}
QY_CONNECTOR_EXPORT QyStatus Empty(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).Empty(); });
}
QY_CONNECTOR_EXPORT QyStatus CancelFilter(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).CancelFilter(); });
}
QY_CONNECTOR_EXPORT QyStatus ClearIndexes(ReaderHandle reader) {
  return Guard([&] { FindDataReader(reader).ClearIndexes(); });
}
QY_CONNECTOR_EXPORT QyStatus CreateTable(ReaderHandle reader, char* tableName,
                                         const char* fieldDefs, std::uint8_t keyCount) {
  return Guard([&] {
    TDataReader& r = FindDataReader(reader);
    // A local copy, since the buffer is used both ways: after the creation the name goes back to
    // the host, which must provide QY_NAME_BUFFER_SIZE bytes even for a short name.
    std::string name = Name(tableName);
    r.CreateTable(name, Text(fieldDefs), keyCount);
    CopyOut(tableName, CutUtf8(name, kNameLength), QY_NAME_BUFFER_SIZE);
  });
}
QY_CONNECTOR_EXPORT QyStatus SetField(ReaderHandle reader, std::uint16_t field, const char* value) {
  // The value is passed whole, so a long text is not cut at 255 bytes as a name would be.
  return Guard([&] { FindDataReader(reader).SetField(field, Text(value)); });
}
QY_CONNECTOR_EXPORT QyStatus Filter(ReaderHandle reader, const char* fields,
                                    const char* conditions) {
  return Guard([&] {
    // Both texts are lists of lines separated by CR LF and may be null, which gives empty lists.
    // No check is made here that the two have the same number of lines.
    FindDataReader(reader).Filter(SplitLines(Text(fields)), SplitLines(Text(conditions)));
  });
}
QY_CONNECTOR_EXPORT QyStatus SetIndex(ReaderHandle reader, const char* keyFields,
                                      std::uint8_t flag) {
  // The key fields travel as one text cut at 255 bytes, not as lines, and the flag is handed on
  // unchanged.
  return Guard([&] { FindDataReader(reader).SetIndex(Name(keyFields), flag); });
}
