/*
 * Runs one dataset's reader inside a connector library: choosing connector and database, sending
 * SQL and parameters, moving through rows and reading fields. Methods that need a reader first
 * call CheckConnector, then pass the library's status to Call, which raises on failure, or to
 * CallToRead. Call advances the connector's call count and a successful CallToRead does not, so
 * the kept answers about the active and end-of-data states survive field reads but not moves.
 * Longer texts share one buffer that often holds the request on the way in and the answer on the
 * way out, so an answer must be taken out before the next call. A new reader has no database,
 * which is why DatabaseName is cleared whenever one is registered.
 */
#include "env/data_cursor.h"

#include <cstring>

#include "env/data_connector.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "lib/worklog.h"

namespace qy {

namespace {

// The language library the connectors use: the user language's, none
// before a user language is chosen.
std::string UserLanguageLib() {
  const TEnvironment& env = Environment();
  return env.GetUserLanguage().empty() ? std::string() : env.UserLanguageLibName();
}

}  // namespace

// The buffer has its full size from the start, and the library writes into it directly. DateFormat
// holds the French short form until a database's capabilities replace it.
TDataCursor::TDataCursor(TRealDataset* dataset)
    : Dataset(dataset),
      DateFormat(TFormatSettings::French().ShortDateFormat),
      buffer_(QY_TEXT_BUFFER_SIZE, '\0') {}

TDataCursor::~TDataCursor() {
  if (!connector_) return;
  try {
    Close();
    if (reader_) connector_->UnRegisterCursor(*this);
  } catch (...) {
    // Freeing a reader must not stop the owner's destruction.
  }
}

// The kept answers described the former reader, so they are dropped with it.
void TDataCursor::AttachReader(ReaderHandle reader, std::uint64_t generation) {
  reader_ = reader;
  generation_ = generation;
  activeKnown_ = eofKnown_ = false;
}

template <typename F>
F* TDataCursor::Bound(F* entry, const char* name) const {
  if (!entry) RaiseError(Msg::LibraryFunctionNotFound, name);
  return entry;
}

#define QY_ENTRY(name) Bound(connector_->Entry.name, #name)

// The test is >= because the terminator needs a byte too: a text exactly as long as the buffer is
// refused.
void TDataCursor::ToBuffer(const std::string& text) {
  // Longer texts than the buffer are refused rather than cut.
  if (text.size() >= buffer_.size()) RaiseError(Msg::InternalError, "TDataCursor.Buffer");
  std::memcpy(buffer_.data(), text.c_str(), text.size() + 1);
}

// Finds the connector by name again, activates it if needed and registers a new reader. Callers
// that need the same database afterwards must save DatabaseName beforehand, as AutoConfigure does,
// since it ends up empty here.
[[gnu::noinline]] void TDataCursor::CheckConnectorAgain() {
  // A handle given by an earlier activation died with its library.
  if (reader_) AttachReader(nullptr, 0);
  if (ConnectorName.empty()) RaiseError(Msg::BadConnectorName);
  connector_ = Environment().Connectors.Find(ConnectorName);
  if (!connector_) RaiseError(Msg::BadConnectorName, ConnectorName);
  if (!connector_->Active) connector_->Activate();
  connector_->RegisterCursor(*this);
  DatabaseName.clear();
}

// For calls that only read. Success leaves the call count alone, so reading a row's fields does
// not force the active and end states to be asked again.
void TDataCursor::CallToRead(QyStatus status) {
  // A read that failed is counted: what else it did is not known.
  if (status != 0) Call(status);
}

// Counts the call even when it succeeds, which outdates the answers kept by all cursors of this
// connector. On failure it fetches the library's message and raises; the shared buffer is
// overwritten on the way, so its former text is lost.
void TDataCursor::Call(QyStatus status) {
  if (connector_) connector_->CountCall();
  if (status == 0) return;
  const std::string numberText = LangStr(status);
  std::string message;
  try {
    // Emptied first, so that a library that writes nothing does not leave the request's own text
    // to be shown as the error.
    buffer_[0] = '\0';
    if (connector_ && connector_->Entry.GetErrorInfo) {
      connector_->Entry.GetErrorInfo(buffer_.data());
      buffer_.back() = '\0';
      message = CutUtf8(buffer_.data(), 255);
    }
  } catch (...) {
    // Trouble while fetching the message must not hide the status being reported, so the error is
    // raised without a text.
    message.clear();
  }
  // Drops a leading number and the three characters after it, as the status is already passed on
  // its own. With "12" as the number, "12 - Disk full" becomes "Disk full", and "12 - " alone
  // becomes empty.
  if (!numberText.empty() && message.rfind(numberText, 0) == 0)
    message = message.size() > numberText.size() + 3 ? message.substr(numberText.size() + 3) : "";
  RaiseAndLogError(status, "\r\n" + message);
}

// The reader is closed and freed through the old connector before the name changes. The new
// connector is not looked up here; the next CheckConnector does that, so a wrong name is reported
// only then.
void TDataCursor::SetConnectorName(const std::string& name) {
  if (SameTextAscii(name, ConnectorName)) return;
  Close();
  if (connector_) connector_->UnRegisterCursor(*this);
  ConnectorName = name;
  connector_ = nullptr;
  AttachReader(nullptr, 0);
  if (!CurrentRun().qyMuteMode) LogInfo("Dataset.SetConnectorName: " + name);
}

void TDataCursor::SetDatabaseName(const std::string& name) {
  // Comes before the comparison because it may register a new reader and clear DatabaseName; the
  // old name would otherwise look as if it were still selected.
  CheckConnector();
  if (name == DatabaseName) return;
  Close();
  DatabaseName = name;
  // An empty name just closes the reader and leaves no database chosen.
  if (name.empty()) return;
  try {
    const std::string params = Environment().ConnectionParams();
    // The login is taken only when the parameters begin with this database's name and an
    // underscore. For "Sales", the text "Sales_User=u1|Sales_Password=p1" has "_" at index 5 and
    // the same first five letters, so both values are used. An empty value leaves the property as
    // it was.
    if (params.size() > name.size() && params[name.size()] == '_' &&
        SameTextAscii(params.substr(0, name.size()), name)) {
      TStringList lines;
      SegmentStringToList(params, "|", lines);
      if (const std::string u = ValueOf(lines, name + "_User"); !u.empty())
        SetValue(ConnectionProps, "User", u);
      if (const std::string p = ValueOf(lines, name + "_Password"); !p.empty())
        SetValue(ConnectionProps, "Password", p);
    }
    SetValue(ConnectionProps, "LangLib", UserLanguageLib());
    // Sent before the database name, so the reader already has the login when it is told which
    // database to use.
    Call(QY_ENTRY(SetConnectionParams)(reader_, JoinLines(ConnectionProps).c_str()));
    if (!CurrentRun().qyMuteMode) LogInfo("Dataset.SetDatabaseName: " + name);
    ToBuffer(name);
    Call(QY_ENTRY(SetDatabaseName)(reader_, buffer_.data()));
    // The connector has replaced the name in the buffer with the database's preferences, one per
    // line.
    DatabasePreferences = SplitLines(buffer_.data());
    DriverCapabilities = DriverCapabilityLines();
    if (!CurrentRun().qyMuteMode)
      LogInfo("Dataset.DriverCapabilities:\r\n" + JoinLines(DriverCapabilities));
    ReadCapabilities();
  } catch (...) {
    // Without this, a second try with the same name would return early as if the database were
    // selected.
    DatabaseName.clear();
    throw;
  }
}

// Uses the reader without checking it, so callers run CheckConnector first.
TLines TDataCursor::DriverCapabilityLines() {
  char caps[QY_CAPABILITY_BUFFER_SIZE] = {};
  Call(QY_ENTRY(GetDriverCapabilities)(reader_, caps));
  caps[sizeof caps - 1] = '\0';
  return SplitLines(caps);
}

// The lambda takes the first character of a value, or the fallback when the driver gives none.
void TDataCursor::ReadCapabilities() {
  auto first = [&](const char* name, char fallback) {
    const std::string v = ValueOf(DriverCapabilities, name);
    return v.empty() ? fallback : v[0];
  };
  // The driver's level is held between 0 and the connector's own: a driver answering 3 under a
  // connector of level 2 gives 2, and -1 gives 0. The connector's limit matters because entry
  // points above it are not bound.
  Level = static_cast<std::uint8_t>(std::max<std::int32_t>(
      0, std::min(QyStrToInt(ValueOf(DriverCapabilities, "Level"), false), connector_->MaxLevel)));
  CanExtractTables = Level >= 1 && ValueOf(DriverCapabilities, "CanExtractTables") == "1";
  ConstDelimiter = first("ConstDelimiter", '"');
  // Falls back on ConstDelimiter, which must therefore be read first.
  DateDelimiter = ValueOf(DriverCapabilities, "JetDateDelimiter") == "1" ? '#' : ConstDelimiter;
  DateFormat = ValueOf(DriverCapabilities, "DateFormat");
  DateSeparator = first("DateSeparator", '/');
  DecimalSeparator = first("DecimalSeparator", '.');
}

// The name is cleared so that SetDatabaseName does not return early but asks the connector for
// everything again. With no database chosen, nothing is asked.
void TDataCursor::RefreshDatabasePreferences() {
  const std::string name = DatabaseName;
  DatabaseName.clear();
  SetDatabaseName(name);
}

// The SQL goes in through the buffer and the connector's lines about its parameters come back in
// the same place, so they are split before another call reuses it.
void TDataCursor::SetSqlText(const std::string& sql, TLines* params) {
  CheckConnector();
  ToBuffer(sql);
  Call(QY_ENTRY(SetSql)(reader_, buffer_.data()));
  if (params) *params = SplitLines(buffer_.data());
}

// The value crosses as text whatever its type, and an embedded zero byte would end it early.
void TDataCursor::AssignParam(std::uint16_t number, TDataType type, const std::string& value) {
  CheckConnector();
  Call(QY_ENTRY(SetParam)(reader_, number, type, value.c_str()));
}

void TDataCursor::Open() {
  CheckConnector();
  Call(QY_ENTRY(Open)(reader_));
  if (!CurrentRun().qyMuteMode) LogInfo("Cursor open: " + DatabaseName, true);
}

// Can be called at any time: without a live reader, or with one that is not open, it does nothing
// and does not load a library.
void TDataCursor::Close() {
  if (HasLiveReader() && Active()) Call(QY_ENTRY(Close)(reader_));
}

[[gnu::noinline]] bool TDataCursor::AskActive() {
  // An unloaded connector has no open reader, so the answer is known without activating it just to
  // ask.
  if (!connector_ || !connector_->Active) return false;
  CheckConnector();
  std::uint8_t active = 0;
  CallToRead(QY_ENTRY(GetActive)(reader_, &active));
  activeAnswer_ = active != 0;
  // The successful read above did not advance the count, so the answer holds until the next
  // counted call, which may also come from another cursor of the same connector.
  activeAskedAt_ = connector_->CallCount();
  activeKnown_ = true;
  return activeAnswer_;
}

void TDataCursor::First() {
  CheckConnector();
  Call(QY_ENTRY(First)(reader_));
}

void TDataCursor::Last() {
  CheckConnector();
  Call(QY_ENTRY(Last)(reader_));
}

// Does nothing on a reader that is not open.
void TDataCursor::Next() {
  if (Active()) NextOfActive();
}

// The caller has already made sure that the reader is active. When the library offers
// NextWithState, one call both moves and reports the state, which saves two questions per row.
void TDataCursor::NextOfActive() {
  CheckConnector();
  if (FNextWithState* next = connector_->Entry.NextWithState) {
    std::uint8_t state = 0;
    Call(next(reader_, &state));
    // The reader's answers just after the move, kept as if asked then; the
    // end of a reader no longer open is asked as before (and refused).
    activeAnswer_ = (state & 1) != 0;
    // Bit 0 is the active state and bit 1 the end: state 1 means open on a row, 3 open and at the
    // end, 0 no longer open.
    eofAnswer_ = (state & 2) != 0;
    // Read after Call, which has just advanced the count; a value taken before it would make both
    // answers outdated at once.
    activeAskedAt_ = eofAskedAt_ = connector_->CallCount();
    activeKnown_ = true;
    eofKnown_ = activeAnswer_;
    return;
  }
  Call(QY_ENTRY(Next)(reader_));
}

void TDataCursor::Prior() {
  if (Active()) Call(QY_ENTRY(Prior)(reader_));
}

// Unlike AskActive, this goes straight to CheckConnector and so may load the library and register
// a reader.
[[gnu::noinline]] bool TDataCursor::AskEof() {
  CheckConnector();
  std::uint8_t b = 0;
  CallToRead(QY_ENTRY(GetEof)(reader_, &b));
  eofAnswer_ = b != 0;
  eofAskedAt_ = connector_->CallCount();
  eofKnown_ = true;
  return eofAnswer_;
}

// Asked from the library each time; no answer is kept as for the end of data.
bool TDataCursor::Bof() {
  CheckConnector();
  std::uint8_t b = 0;
  CallToRead(QY_ENTRY(GetBof)(reader_, &b));
  return b != 0;
}

void TDataCursor::GetFieldDefs(TQyFieldDefs& defs) {
  CheckConnector();
  Call(QY_ENTRY(GetFieldDefs)(reader_, buffer_.data()));
  defs.SetText(buffer_.data());
}

// The buffer takes the table name in and brings the field definitions back.
void TDataCursor::GetTableFieldDefs(const std::string& table, TQyFieldDefs& defs) {
  CheckConnector();
  ToBuffer(table);
  Call(QY_ENTRY(GetTableFieldDefs)(reader_, buffer_.data()));
  defs.SetText(buffer_.data());
}

void TDataCursor::GetTableNames(TLines& names, TLines* descriptions) {
  CheckConnector();
  Call(QY_ENTRY(GetTableNames)(reader_, buffer_.data()));
  // Copied out now because the descriptions below are read into the same buffer.
  names = SplitLines(buffer_.data());
  if (descriptions && connector_->RichDefs) {
    Call(QY_ENTRY(GetTableDescriptions)(reader_, buffer_.data()));
    *descriptions = SplitLines(buffer_.data());
    // Callers pair the two lists by position, so a description list of another length is replaced
    // by the names. Without RichDefs, the caller's list is left untouched.
    if (descriptions->size() != names.size()) *descriptions = names;
  }
}

// Only connectors that announced RichDefs have this entry point; for the others the call raises
// message 30.
void TDataCursor::GetTableRichFieldDefs(std::int32_t table, TLines& lines) {
  CheckConnector();
  Call(QY_ENTRY(GetTableFieldRichDef)(reader_, table, buffer_.data()));
  lines = SplitLines(buffer_.data());
}

void TDataCursor::GetDatabaseNames(TLines& names) {
  CheckConnector();
  Call(QY_ENTRY(GetDatabaseNames)(reader_, buffer_.data()));
  names = SplitLines(buffer_.data());
}

std::int32_t TDataCursor::GetRecordCount(std::int32_t limit) {
  CheckConnector();
  std::int32_t count = 0;
  Call(QY_ENTRY(GetRecordCount)(reader_, limit, &count));
  return count;
}

// Registers the database, then selects it as a test of the login. With keepLogin off, the
// connector gets an empty user and password to register, while the real ones go only into this
// cursor's connection properties.
void TDataCursor::RegisterDatabase(const std::string& name, const std::string& location,
                                   const std::string& user, const std::string& password,
                                   bool keepLogin) {
  CheckConnector();
  const auto fit = [](const std::string& s) { return CutUtf8(s, QY_NAME_BUFFER_SIZE - 1); };
  // The cut texts are temporaries that live until the end of this whole statement, so their
  // pointers stay valid during the call.
  Call(QY_ENTRY(RegisterDatabase)(reader_, fit(name).c_str(), fit(location).c_str(),
                                  keepLogin ? fit(user).c_str() : "",
                                  keepLogin ? fit(password).c_str() : ""));
  SetValue(ConnectionProps, "User", user);
  SetValue(ConnectionProps, "Password", password);
  try {
    SetDatabaseName(name);
  } catch (...) {
    try {
      // A database that cannot be selected is not left registered. A failure here is swallowed so
      // that the caller gets the first error.
      UnregisterDatabase(name);
    } catch (...) {
    }
    throw;
  }
}

void TDataCursor::UnregisterDatabase(const std::string& name) {
  CheckConnector();
  Call(QY_ENTRY(UnregisterDatabase)(reader_, name.c_str()));
  // The name is forgotten, so registering it again later really selects it.
  if (name == DatabaseName) DatabaseName.clear();
}

void TDataCursor::ConfigureConnector(bool withDatabase) {
  // Built before CheckConnector, which may clear DatabaseName. The language library is the first
  // line even when empty, so the database name stays second.
  TLines lines = {UserLanguageLib()};
  if (withDatabase) lines.push_back(DatabaseName);
  CheckConnector();
  ToBuffer(JoinLines(lines));
  Call(QY_ENTRY(Configure)(reader_, buffer_.data()));
  DriverCapabilities = DriverCapabilityLines();
  if (withDatabase) RefreshDatabasePreferences();
}

// Unloads and reloads the library, then reopens the same database with ReadWrite set to "1" while
// the connector configures itself. Setting it back to "0" takes effect through the final refresh,
// which sends the properties again.
void TDataCursor::AutoConfigure() {
  CheckConnector();
  const std::string name = DatabaseName;
  Close();
  // This ends the activation for other cursors of the connector as well; their handles belong to
  // the old generation.
  connector_->Deactivate();
  AttachReader(nullptr, 0);
  CheckConnector();
  SetValue(ConnectionProps, "ReadWrite", "1");
  DatabaseName.clear();
  SetDatabaseName(name);
  Call(QY_ENTRY(AutoConfigure)(reader_));
  SetValue(ConnectionProps, "ReadWrite", "0");
  DriverCapabilities = DriverCapabilityLines();
  RefreshDatabasePreferences();
}

// The location is the starting text on the way in and the chosen one on the way out, cut to
// maxLength. False means the result is empty.
bool TDataCursor::BrowseDatabaseLocation(std::string& location, std::size_t maxLength) {
  CheckConnector();
  SetValue(ConnectionProps, "LangLib", UserLanguageLib());
  Call(QY_ENTRY(SetConnectionParams)(reader_, JoinLines(ConnectionProps).c_str()));
  char text[QY_NAME_BUFFER_SIZE] = {};
  const std::string in = CutUtf8(location, QY_NAME_BUFFER_SIZE - 1);
  std::memcpy(text, in.c_str(), in.size() + 1);
  Call(QY_ENTRY(BrowseDatabaseLocation)(reader_, text));
  text[sizeof text - 1] = '\0';
  location = CutUtf8(text, maxLength);
  return !location.empty();
}

std::string TDataCursor::GetField(std::uint16_t field) {
  CheckConnector();
  // Without a current record the connector writes nothing: the value is null,
  // not the text the buffer held from an earlier call.
  buffer_[0] = '\0';
  CallToRead(QY_ENTRY(GetField)(reader_, field, buffer_.data()));
  buffer_.back() = '\0';
  return buffer_.data();
}

std::string TDataCursor::ReadNativeString(std::uint16_t field, std::int32_t maximum) {
  std::string text;
  ReadNativeStringInto(field, text, maximum);
  return text;
}

// The connector writes a length byte followed by the text: bytes 3, A, B, C give "ABC". One byte
// counts to 255 at most, hence the limit on maximum. Assigning to out lets a caller reuse one
// string across rows.
void TDataCursor::ReadNativeStringInto(std::uint16_t field, std::string& out,
                                       std::int32_t maximum) {
  CheckConnector();
  // Read at every text field of every row: only the length byte starts
  // cleared (a connector that writes nothing gives an empty text).
  unsigned char text[QY_NAME_BUFFER_SIZE];
  text[0] = 0;
  CallToRead(QY_ENTRY(ReadNativeStringField)(reader_, field, text, std::min(maximum, 255)));
  out.assign(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::int32_t TDataCursor::ReadNativeInteger(std::uint16_t field) {
  CheckConnector();
  // Starts at zero, so a connector that writes nothing for a field gives 0; the other typed reads
  // do the same.
  std::int32_t v = 0;
  CallToRead(QY_ENTRY(ReadNativeIntegerField)(reader_, field, &v));
  return v;
}

long double TDataCursor::ReadNativeFloat(std::uint16_t field) {
  CheckConnector();
  long double v = 0;
  CallToRead(QY_ENTRY(ReadNativeFloatField)(reader_, field, &v));
  return v;
}

double TDataCursor::ReadNativeDateTime(std::uint16_t field) {
  CheckConnector();
  double v = 0;
  CallToRead(QY_ENTRY(ReadNativeDateTimeField)(reader_, field, &v));
  return v;
}

bool TDataCursor::ReadNativeBoolean(std::uint16_t field) {
  CheckConnector();
  std::uint8_t v = 0;
  CallToRead(QY_ENTRY(ReadNativeBooleanField)(reader_, field, &v));
  return v != 0;
}

// False means that the library has no row call or gives no native data, and the caller must read
// field by field. Both arrays must hold count entries, and size is the room in bytes at values,
// which has to fit in 32 signed bits.
bool TDataCursor::ReadNativeRow(const std::uint16_t* fields, const std::uint8_t* types,
                                std::uint16_t count, unsigned char* values, std::size_t size) {
  CheckConnector();
  FReadNativeRow* read = connector_->Entry.ReadNativeRow;
  if (!read || !connector_->NativeData) return false;
  CallToRead(read(reader_, fields, types, count, values, static_cast<std::int32_t>(size)));
  return true;
}

#undef QY_ENTRY

}  // namespace qy
