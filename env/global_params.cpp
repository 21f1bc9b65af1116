/*
 * Holds typed parameters in memory and copies them to and from one configuration key each.
 * DataType decides which of the value fields is live, and conversions, null tests and setters all
 * follow it. A parameter enters the environment's list in its constructor and leaves it in its
 * destructor, so creating one is enough to register it. Loading rebuilds that list from the stored
 * keys; saving replaces the stored keys with the list.
 */
#include "env/global_params.h"

#include <algorithm>
#include <charconv>

#include "env/environment.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Indexed by TDataType: Load turns the position of a name into the type and Save does the reverse,
// so the order must follow the enumeration.
const char* const kTypeNames[] = {"String", "Integer", "Float", "DateTime", "Boolean"};

std::string KeyOf(const std::string& name) { return "GlobalParams\\" + name; }

void CheckConfig() {
  if (!Process().MainConfig) RaiseError(Msg::InternalError, "MainConfig");
}

std::vector<TGlobalParam*>& List() { return Environment().GlobalParams.Items; }

// The shortest text that reads back as the same extended value.
std::string ExactFloatText(long double x) {
  // to_chars writes no terminating zero, so the text ends at r.ptr.
  char buffer[128];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, r.ptr);
}

}  // namespace

TGlobalParam::TGlobalParam(const std::string& name, TDataType type, const std::string& owner)
    : DataType(type), Owner(owner), name_(name) {
  // Names are compared without regard to ASCII case, so "Rate" and "RATE" clash. The test comes
  // before the listing so that a refused parameter never gets into the list.
  if (Environment().FindGlobalParam(name)) RaiseError(Msg::NameAlreadyExists, name);
  List().push_back(this);
}

TGlobalParam::~TGlobalParam() {
  // The environment may already be gone. Erasing a parameter that is no longer listed, as during
  // Clear, does nothing.
  if (Process().Env) std::erase(Process().Env->GlobalParams.Items, this);
}

void TGlobalParamList::Clear() {
  while (!Items.empty()) {
    TGlobalParam* p = Items.back();
    // Taken off the list before the delete: the destructor erases nothing when there is no
    // environment, and the loop would then meet the freed pointer again.
    Items.pop_back();
    delete p;
  }
}

std::string TGlobalParam::GetAsString() const {
  switch (DataType) {
    case dtString: return text_;
    case dtInteger: return std::to_string(int_);
    // Every digit the value holds: a stored parameter reads back exactly.
    case dtFloat: return ExactFloatText(float_);
    case dtDateTime: return NewDateTimeToStr(date_, InternalFormat());
    case dtBoolean: return BoolToStr(bool_, InternalFormat());
    default: return {};
  }
}

long double TGlobalParam::GetAsFloat() const {
  switch (DataType) {
    case dtString: return QyStrToFloat(text_, false);
    case dtInteger: return int_;
    case dtFloat: return float_;
    case dtDateTime: return date_;
    case dtBoolean: return bool_ ? 1 : 0;
    default: return 0;
  }
}

// There is no separate null flag: an integer 0, a date 0 and false all count as null, while a
// parameter of unknown type does not.
bool TGlobalParam::IsNull() const {
  switch (DataType) {
    case dtString: return text_.empty();
    case dtInteger: return int_ == 0;
    case dtFloat: return float_ == 0;
    case dtDateTime: return date_ == 0;
    case dtBoolean: return !bool_;
    default: return false;
  }
}

std::string TGlobalParam::GetDescription() const {
  if (Description.empty()) return name_;
  // A description such as "@120" stands for message number 120.
  if (Description[0] == '@') return MessageText(QyStrToInt(Description.substr(1), false));
  return Description;
}

std::string TGlobalParam::Identifier(bool withDescription) const {
  if (withDescription && !Description.empty()) return GetDescription();
  return name_;
}

// Only the field of the current type changes, so DataType has to be set before the text is given.
void TGlobalParam::SetAsString(const std::string& text) {
  switch (DataType) {
    case dtString: text_ = text; break;
    case dtInteger: int_ = QyStrToInt(text, true); break;
    case dtFloat: float_ = QyStrToFloat(text, true); break;
    case dtDateTime:
      if (const auto d = TryNewStrToDateTime(text, InternalFormat())) date_ = *d;
      else RaiseError(Msg::BadDateTime, text);
      break;
    case dtBoolean:
      if (!SameTextAscii(text, "1") && !SameTextAscii(text, "0") && !SameTextAscii(text, "true") &&
          !SameTextAscii(text, "false"))
        RaiseError(Msg::BadBooleanValue, text);
      // The test above has left only four spellings, so whatever is not "1" or "true" here means
      // false.
      bool_ = text == "1" || SameTextAscii(text, "true");
      break;
    default: break;
  }
}

// The typed setters do not convert. The routine name must be a string literal, because it is
// joined to "TGlobalParam." at compile time.
#define QY_CHECK_TYPE(type, routine) \
  if (DataType != (type)) RaiseError(Msg::BadMethodCall, "TGlobalParam." routine)

void TGlobalParam::SetAsInteger(std::int32_t v) {
  QY_CHECK_TYPE(dtInteger, "SetAsInteger");
  int_ = v;
}
void TGlobalParam::SetAsFloat(long double v) {
  QY_CHECK_TYPE(dtFloat, "SetAsFloat");
  float_ = v;
}
void TGlobalParam::SetAsDateTime(double v) {
  QY_CHECK_TYPE(dtDateTime, "SetAsDateTime");
  date_ = v;
}
void TGlobalParam::SetAsBoolean(bool v) {
  QY_CHECK_TYPE(dtBoolean, "SetAsBoolean");
  bool_ = v;
}

#undef QY_CHECK_TYPE

void TGlobalParam::SetName(const std::string& name) {
  // Only a listed parameter can be renamed.
  if (std::find(List().begin(), List().end(), this) == List().end())
    RaiseError(Msg::InternalError, "TGlobalParam.SetName");
  name_ = name;
}

void TGlobalParam::Load() {
  TConfigCloser closer;
  try {
    CheckConfig();
    const std::string key = KeyOf(name_);
    const TConfig& store = *Process().MainConfig;
    if (!store.KeyExists(crUser, key))
      RaiseError(Msg::ConfigKeyNotFound, store.AbsolutePath(crUser, key, true));
    OpenConfig(crUser, key, true);
    const std::string type = ConfigAsString("Type", true);
    // The match ignores ASCII case; the distance from the start of the table is the type, so
    // "Float" gives 2.
    const auto* t = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                                 [&](const char* n) { return SameTextAscii(n, type); });
    if (t == std::end(kTypeNames))
      RaiseError(Msg::BadConfigValue, CurrentConfigPath(true) + "\\Type");
    // Set before the value is read, since SetAsString converts the text by this type.
    DataType = static_cast<TDataType>(t - std::begin(kTypeNames));
    Description = ConfigAsString("Description", false);
    Owner = ConfigAsString("Owner", false);
    SetAsString(ConfigAsString("Value", false));
  } catch (const std::exception&) {
    // The parameter keeps what was read so far.
  }
}

void TGlobalParam::Save() const {
  CheckConfig();
  TConfigCloser closer;
  OpenConfig(crUser, KeyOf(name_), false);
  if (!Description.empty()) WriteStringConfig("Description", Description);
  // A type outside the table, such as that of a parameter whose Load failed early, writes no Type
  // entry.
  if (DataType < std::size(kTypeNames)) WriteStringConfig("Type", kTypeNames[DataType]);
  WriteStringConfig("Owner", Owner);
  WriteStringConfig("Value", GetAsString());
}

void TEnvironment::ClearGlobalParams() { GlobalParams.Clear(); }

void TEnvironment::LoadGlobalParams() {
  // Without this, the constructor would refuse each stored name that is already in the list.
  ClearGlobalParams();
  CheckConfig();
  std::vector<std::string> names;
  GetConfigKeyNames(crUser, "GlobalParams", names, false);
  // Each Load below opens a key of its own, so the one used for listing is closed first.
  CloseConfig();
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return AsciiUpperCase(a) < AsciiUpperCase(b); });
  // The constructor lists the new object and the list then owns it, so the pointer need not be
  // kept. A key that cannot be read leaves its parameter in the list with whatever was read.
  for (const auto& name : names) (new TGlobalParam(name, dtUnknown, ""))->Load();
}

void TEnvironment::SaveGlobalParams() {
  CheckConfig();
  // The whole branch goes first, so that parameters since freed or renamed leave no old key
  // behind.
  DeleteConfigKey(crUser, "GlobalParams");
  for (const TGlobalParam* p : GlobalParams.Items) p->Save();
}

TGlobalParam* TEnvironment::FindGlobalParam(const std::string& name) const {
  for (TGlobalParam* p : GlobalParams.Items)
    if (SameTextAscii(p->Name(), name)) return p;
  return nullptr;
}

// An index out of range gives null instead of an error.
TGlobalParam* TEnvironment::GetGlobalParams(int index) const {
  return index >= 0 && index < GlobalParamCount() ? GlobalParams.Items[index] : nullptr;
}

int TEnvironment::GlobalParamCount() const { return static_cast<int>(GlobalParams.Items.size()); }

}  // namespace qy
