/*
 * Holds what connectors share: statements with named parameters, constants, the registered
 * databases and the login. SetSql cuts a statement into pieces_ and gives each distinct parameter
 * a slot in values_; SetParam fills a slot with the literal made by SqlConstant, and BuildSql
 * joins everything into Sql again. Close empties the slots and returns to PreparedSql, so one
 * statement can run repeatedly with new values. Values become part of the SQL text, which is why
 * SqlConstant has to quote or parse each one.
 */
#include "connectors/native/native_reader.h"

#include <algorithm>
#include <cctype>

#include "connectors/framework/connector_info.h"
#include "connectors/framework/login_store.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/password_scrambler.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

// Names and Locations run in parallel: the same index gives a name and its location.
void TRegisteredDatabases::Read(const std::string& key) {
  std::lock_guard lock(Mutex);
  Names.clear();
  Locations.clear();
  try {
    for (const auto& [name, location] : ConfigValues(key)) {
      Names.push_back(name);
      Locations.push_back(location);
    }
  } catch (...) {
    // The lists stay as far as they got.
  }
}

TLines TRegisteredDatabases::NamesReading(const std::string& key) {
  bool empty = false;
  {
    // The lock ends with this block because Read locks Mutex itself. An empty list is read again
    // at every call, so entries added to the configuration later are found.
    std::lock_guard lock(Mutex);
    empty = Names.empty();
  }
  if (empty) Read(key);
  std::lock_guard lock(Mutex);
  return Names;
}

// Called for its effect of filling the lists when they are empty; the name is then compared
// ignoring case, and an unknown one raises.
std::string TRegisteredDatabases::LocationOf(const std::string& key, const std::string& name) {
  NamesReading(key);
  std::lock_guard lock(Mutex);
  auto it = std::find_if(Names.begin(), Names.end(),
                         [&](const std::string& n) { return nocase::Equal(n, name); });
  if (it == Names.end()) RaiseError(Msg::UnknownDatabase, name);
  return Locations[static_cast<std::size_t>(it - Names.begin())];
}

namespace {

constexpr std::size_t kMaxNameLength = 255;
// A result of 255 columns passes CheckColumnCount, one of 256 raises.
constexpr int kMaxResultColumns = 255;

// Bytes from 0x80 up count as letters, so UTF-8 names such as :année stay whole. The unsigned
// parameter matters: isalpha is undefined for negative values.
bool NameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool NameChar(unsigned char c) { return NameStart(c) || std::isdigit(c); }

// The quote that closes a region opened by `c`, or 0 when `c` opens none.
char RegionEnd(char c) {
  switch (c) {
    case '\'': return '\'';
    case '"': return '"';
    case '[': return ']';
    default: return 0;
  }
}

// With ' as delimiter, it's becomes 'it''s', so the value cannot end its own constant.
std::string Quoted(const std::string& value, char delimiter) {
  std::string out(1, delimiter);
  for (char c : value) {
    out += c;
    if (c == delimiter) out += c;
  }
  out += delimiter;
  return out;
}

// A format holding an hour, minute or second part writes the time itself.
bool FormatHasTime(const std::string& format) {
  // "N" stands for minutes. "M" is not looked for since it also means months: DD/MM/YYYY has no
  // time part.
  return AsciiUpperCase(format).find_first_of("HNS") != std::string::npos;
}

}  // namespace

bool IsNoLogin(const std::string& user, const std::string& password) {
  return user == "!" && password.empty();
}

std::string TNativeReader::GetDatabaseName() { return DatabaseName; }

// Splits the statement into text and parameter references. Quoted texts of
// either kind and bracketed names are kept whole; "::" (a cast) is never a
// parameter; a name starts with a letter or "_".
void TNativeReader::SetSql(const std::string& statement) {
  // An open result belongs to the old statement, so it is closed before the pieces change.
  if (GetActive()) Close();
  ParamNames.clear();
  pieces_.clear();
  std::string text;
  char regionEnd = 0;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    const char c = statement[i];
    // Inside a region, colons and line breaks are copied unchanged. A doubled quote closes the
    // region and at once opens the next, which leaves the text as it was.
    if (regionEnd) {
      text += c;
      if (c == regionEnd) regionEnd = 0;
      continue;
    }
    if (const char end = RegionEnd(c)) {
      regionEnd = end;
      text += c;
      continue;
    }
    // Outside quotes, each tab or line break becomes one blank, so words on separate lines do not
    // join.
    if (c == '\t' || c == '\n' || c == '\r') {
      text += ' ';
      continue;
    }
    // Both colons are consumed together; otherwise the second one in x::int would start a
    // parameter named int.
    if (c == ':' && i + 1 < statement.size() && statement[i + 1] == ':') {
      text += "::";
      ++i;
      continue;
    }
    // A colon at the end, or before a digit as in 12:30, is ordinary text.
    if (c != ':' || i + 1 >= statement.size() ||
        !NameStart(static_cast<unsigned char>(statement[i + 1]))) {
      text += c;
      continue;
    }
    std::size_t end = i + 1;
    while (end < statement.size() && NameChar(static_cast<unsigned char>(statement[end]))) ++end;
    const std::string name = statement.substr(i + 1, end - i - 1);
    if (name.size() > kMaxNameLength)
      RaiseError(Msg::BadParameterNumberOrType, name.substr(0, 40) + "...");
    // A repeated name, in either case, shares one slot: ":a + :A" yields one entry in ParamNames
    // and two pieces pointing at index 0.
    auto found = std::find_if(ParamNames.begin(), ParamNames.end(),
                              [&](const std::string& n) { return SameTextAscii(n, name); });
    if (found == ParamNames.end()) {
      ParamNames.push_back(name);
      found = ParamNames.end() - 1;
    }
    // "x = :a" gives the pieces {"x = ", -1} and {"", 0}; -1 marks plain text, any other number is
    // the index of a parameter.
    pieces_.push_back({std::move(text), -1});
    // A moved-from string has no specified content, so it is cleared before reuse.
    text.clear();
    pieces_.push_back({{}, static_cast<int>(found - ParamNames.begin())});
    // The loop's increment then lands on the character after the name.
    i = end - 1;
  }
  if (!text.empty()) pieces_.push_back({std::move(text), -1});
  values_.assign(ParamNames.size(), std::nullopt);
  BuildSql();
  // No value is set yet, so this text shows each parameter as "?name"; Close returns to it.
  PreparedSql = Sql;
}

// Builds from the pieces every time, so a parameter used twice receives its value in both places.
void TNativeReader::BuildSql() {
  Sql.clear();
  for (const auto& piece : pieces_) {
    if (piece.Param < 0) Sql += piece.Text;
    else if (values_[piece.Param]) Sql += *values_[piece.Param];
    else Sql += "?" + ParamNames[piece.Param];
  }
}

std::string TNativeReader::GetParamList() { return JoinLines(ParamNames); }

std::string TNativeReader::SqlConstant(std::uint8_t dataType, const std::string& value) {
  // With no type given, the type is worked out from the value's text.
  if (dataType == dtUnknown) dataType = FindType(value, InternalFormat());
  const char delimiter = ConstDelimiterChar ? ConstDelimiterChar : '"';
  switch (dataType) {
    case dtString:
    case dtMemo:
      // A memo is a text like any other: one constant, its quotes doubled.
      return Quoted(value, delimiter);
    case dtDateTime: {
      TDateTime d = 0;
      try {
        d = NewStrToDateTime(value, InternalFormat());
      } catch (...) {
        RaiseError(Msg::BadParameterNumberOrType, value);
      }
      // The value was read in the internal format, but is written with the connector's own date
      // format and separators.
      TFormatSettings fs = InternalFormat();
      fs.DateSeparator = DateSeparator;
      fs.TimeSeparator = TimeSeparator;
      std::string text = FormatDateTime(DateFormat, d, fs);
      int h, n, s, ms;
      DecodeTime(d, h, n, s, ms);
      // The time is added only when it is not midnight and DateFormat does not write it already.
      // Without this, 08:30 on a day would turn into the day alone.
      if ((h || n || s || ms) && !FormatHasTime(DateFormat))
        text += " " + FormatDateTime(fs.LongTimeFormat, d, fs);
      if (ValueOf(DriverCapabilities, "JetDateDelimiter") == "1") return "#" + text + "#";
      return Quoted(text, delimiter);
    }
    case dtBoolean: {
      bool b = false;
      try {
        b = QyStrToBool(value, true, false);
      } catch (...) {
        RaiseError(Msg::BadParameterNumberOrType, value);
      }
      return b ? "TRUE" : "FALSE";
    }
    case dtInteger: {
      std::int32_t i = 0;
      // The constant is written from the parsed number, so only digits and a sign reach the SQL.
      if (!TryStrToInt(value, i)) RaiseError(Msg::BadParameterNumberOrType, value);
      return std::to_string(i);
    }
    case dtFloat: {
      long double f = 0;
      // The parsed number serves only as a check; the text itself, without surrounding blanks,
      // goes on to FloatConstant, so its digits do not pass through a binary conversion.
      if (!TryStrToFloat(value, f, InternalFormat()))
        RaiseError(Msg::BadParameterNumberOrType, value);
      const auto first = value.find_first_not_of(" \t");
      const auto last = value.find_last_not_of(" \t");
      return FloatConstant(value.substr(first, last - first + 1));
    }
    default:
      // An image has no constant form; it would go into the text as it stands.
      RaiseError(Msg::BadParameterNumberOrType, std::to_string(dataType));
  }
}

// The index counts from 0 in the order in which names first appear in the statement.
void TNativeReader::SetParam(int index, std::uint8_t dataType, const std::string& value) {
  if (index < 0 || index >= static_cast<int>(ParamNames.size()))
    RaiseError(Msg::BadParameterNumberOrType, std::to_string(index));
  // A value stays until Close: setting it again before then has no effect.
  if (values_[index]) return;
  // If the value does not fit the type this raises before the assignment, so the parameter stays
  // unset and can be given again.
  values_[index] = SqlConstant(dataType, value);
  BuildSql();
}

// ParamNames and pieces_ are kept: after Close the same statement accepts new values without
// another SetSql.
void TNativeReader::Close() {
  std::fill(values_.begin(), values_.end(), std::nullopt);
  Sql = PreparedSql;
  fieldDefs_.Clear();
  active_ = false;
}

// The stored values are laid over the defaults, so a default lasts only where the configuration
// has no entry of that name.
TLines TNativeReader::StoredPreferences(const std::string& databaseName, TLines defaults) {
  for (const auto& [name, value] : ConfigValues(DatabaseKey(databaseName)))
    SetValue(defaults, name, value);
  return defaults;
}

void TNativeReader::CheckColumnCount(int count) {
  if (count > kMaxResultColumns) RaiseAndLogError(Msg::TooManyQueryColumns, std::to_string(count));
}

// Names within a result are made unique by numbering: three columns called Total become Total,
// Total_1 and Total_2.
void TNativeReader::AddResultField(const std::string& name, TDataType type) {
  std::string unique = name;
  for (int n = 1; fieldDefs_.FieldNoByName(unique) >= 0; ++n)
    unique = name + "_" + std::to_string(n);
  fieldDefs_.AddFieldDef(unique, type, 0);
}

void TNativeReader::CheckField(int field) {
  CheckActive("");
  if (field < 0 || field >= fieldDefs_.Count())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(field));
}

// Serves memo and image fields only; a field of another type raises an internal error here.
std::string TNativeReader::GetField(int field) {
  TDataReader::GetField(field);
  switch (GetFieldType(field)) {
    case dtMemo: return GetMemoField(field);
    case dtImage: return GetImageField(field);
    default: RaiseError(Msg::InternalError, "TNativeReader.GetField");
  }
}

std::string TNativeReader::GetImageField(int field) {
  RaiseError(Msg::NotSupportedByDatabase, GetFieldName(field));
}
std::string TNativeReader::GetMemoField(int) { Abstract("GetMemoField"); }

void TNativeReader::RegisterDatabase(const std::string& name, const std::string& location,
                                     const std::string& user, const std::string& password) {
  // An empty location is not written, so registering a new login alone leaves the stored location
  // as it is.
  if (!location.empty()) WriteConfigValue(DatabasesKey(), name, WithoutEndSlash(location));
  TDataReader::RegisterDatabase(name, location, user, password);
}

// Tries the sources of a login in order: the host's user first, then the stored login, and an
// empty user when neither exists. A host user ends the search, whatever is stored.
void TNativeReader::Login(const TConnectFunction& connect) {
  const std::string hostUser = ValueOf(ConnectionParams, "User");
  if (!hostUser.empty()) {
    connect(hostUser, ValueOf(ConnectionParams, "Password"), false);
    return;
  }
  const std::string login = ValueOf(DatabasePreferences, "Login");
  if (login.empty()) {
    connect({}, {}, false);
    return;
  }
  std::string user, password;
  // A password an older version scrambled into "Login" is still read; one
  // that cannot be turned back is a fault of the configuration.
  ReadStoredLogin(
      ConnectorName(), DatabaseName, login, user, password, [this](const std::string& scrambled) {
        try {
          return UnscrambleStoredPassword(scrambled);
        } catch (const ECorvalenError&) {
          RaiseError(Msg::BadConfigValue, Process().MainConfig->AbsolutePath(
                                              crMachine, DatabaseKey(DatabaseName), true) +
                                              "\\Login");
        }
      });
  // Outside a web site the stored login is tried with the quiet flag set. When connect then
  // returns false, the user is asked: agreeing leads to a connection with no user given, refusing
  // raises BadUserOrPassword.
  const bool quiet = !Library().InWebSite;
  if (connect(user, password, quiet)) return;
  MsgMultiReset();
  MsgMultiAdd(MessageText(Msg::CantConnectWithStoredLogin) + " " + DatabaseName + " " +
              MessageText(Msg::WithStoredPassword));
  MsgMultiAdd(MessageText(Msg::TryManualLogin));
  if (!MsgMultiConfirmation()) RaiseError(Msg::BadUserOrPassword, DatabaseName);
  connect({}, {}, false);
}

}  // namespace qy

namespace qy {

// The error raised is SqlServerError; the number passed in only shapes its text. The detail, if
// there is one, follows after a blank line in square brackets, behind the server message label.
void RaiseConnectorError(int number, const std::string& parameter, const std::string& detail) {
  std::string text = MakeMsg(number, parameter, "", false);
  if (!detail.empty())
    text += "\r\n\r\n[" + MessageText(Msg::ServerMessageLabel) + " " + detail + "]";
  RaiseError(Msg::SqlServerError, text);
}

}  // namespace qy
