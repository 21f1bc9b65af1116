/*
 * Keeps the state behind a configuration form: the catalogued names, those saved in this session,
 * the one shown, and the mode and change flags. A creation or rename begins with StartCreate or
 * StartRename, passes CheckNew, and ends in Validated or ValidationFailed; NoteSaved then records
 * the save. Names are matched through SameName throughout, so the lists hold one entry per name.
 * The free functions convert between stored settings and form choices.
 */
#include "connectors/ui/config_catalogue.h"

#include <algorithm>
#include <array>

#include "lib/messages.h"
#include "lib/strings/characters.h"

namespace qy {

namespace {

bool SameName(const std::string& a, const std::string& b) { return SameTextLocale(a, b); }

// Removing duplicates only compares neighbours, so the sort on upper case must come first to bring
// "Sales" and "SALES" together. Which of the two spellings survives is not fixed.
void SortUnique(TLines& list) {
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return LocaleUpperCase(a) < LocaleUpperCase(b);
  });
  list.erase(std::unique(list.begin(), list.end(), SameName), list.end());
}

// Positions are shared with the radio buttons and lists of the capability page; reordering here
// alone would store a different character than the caption shows.
constexpr std::array<char, 3> kDelimiters = {'"', '\'', '['};
constexpr std::array<char, 3> kDateSeparators = {'/', '-', '.'};

}  // namespace

// The form is locked to the given name only if it is catalogued; an empty or unknown one leaves
// the choice open.
void TConfigCatalogue::Open(TLines names, const std::string& given) {
  names_ = std::move(names);
  SortUnique(names_);
  locked_ = !given.empty() && Catalogued(given);
  Cleared();
}

bool TConfigCatalogue::Catalogued(const std::string& name) const {
  return std::any_of(names_.begin(), names_.end(),
                     [&](const std::string& n) { return SameName(n, name); });
}

void TConfigCatalogue::AddName(const std::string& name) {
  names_.push_back(name);
  SortUnique(names_);
}

void TConfigCatalogue::DropName(TLines& list, const std::string& name) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::string& n) { return SameName(n, name); }),
             list.end());
}

void TConfigCatalogue::Shown(const std::string& name) {
  current_ = name;
  mode_ = TFormMode::Showing;
  changed_ = false;
}

void TConfigCatalogue::Cleared() {
  current_.clear();
  renamedFrom_.clear();
  mode_ = TFormMode::Empty;
  changed_ = false;
}

// Does nothing when no database is shown. Saving the same one twice leaves a single entry.
void TConfigCatalogue::NoteSaved() {
  if (current_.empty()) return;
  saved_.push_back(current_);
  SortUnique(saved_);
  closeOnly_ = true;
  changed_ = false;
}

void TConfigCatalogue::StartCreate() {
  current_.clear();
  renamedFrom_.clear();
  mode_ = TFormMode::Create;
  changed_ = false;
}

// The old name leaves the saved list but stays catalogued until Validated replaces it. Pending
// changes are kept, unlike in StartCreate.
void TConfigCatalogue::StartRename() {
  DropName(saved_, current_);
  renamedFrom_ = current_;
  mode_ = TFormMode::Create;
}

// Raises the first problem found and changes no state, so the form can stay open for a correction.
void TConfigCatalogue::CheckNew(const TNewDatabase& database) const {
  if (database.Name.empty()) RaiseError(Msg::GiveDatabaseName);
  CheckPlainName(database.Name);
  // A rename may keep its own name, so "Sales" can become "SALES". In a creation renamedFrom_ is
  // empty and exempts nothing.
  if (!SameName(database.Name, renamedFrom_) && Catalogued(database.Name))
    RaiseError(Msg::NameAlreadyExists, database.Name);
  if (database.Location.empty()) RaiseError(Msg::GiveDatabaseLocation);
  if (database.NeedsProvider && database.Provider.empty()) RaiseError(Msg::GiveOleDbProvider);
}

void TConfigCatalogue::Validated(const std::string& name) {
  // Must precede AddName: dropped afterwards, a rename that changes only the case would remove the
  // new name too.
  if (!renamedFrom_.empty()) DropName(names_, renamedFrom_);
  AddName(name);
  current_ = name;
  renamedFrom_.clear();
  mode_ = TFormMode::Showing;
  // A database just catalogued (or renamed) has its settings to save.
  changed_ = true;
  closeOnly_ = true;
}

// Cleared comes after the drops because it empties current_, which they need.
void TConfigCatalogue::Removed() {
  DropName(names_, current_);
  DropName(saved_, current_);
  Cleared();
  closeOnly_ = true;
}

void TConfigCatalogue::ValidationFailed(const std::string& name) {
  DropName(names_, name);
  DropName(saved_, name);
  Cleared();
}

// Takes the last path part up to its first dot: "/data/sales.old.mdb" gives "sales" and
// "/data/shop/" gives "shop". A part starting with a dot gives an empty name.
std::string ProposedDatabaseName(const std::string& location) {
  std::string path = location;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const auto cut = path.find_last_of("/\\");
  const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
  return file.substr(0, file.find('.'));
}

void CheckPlainName(const std::string& name) {
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    // Without the cast, bytes of accented letters would be negative where char is signed and be
    // refused as control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control || name.find_first_of("/\\") != std::string::npos ||
      name.find("..") != std::string::npos)
    RaiseError(Msg::ForbiddenCharacter, name);
}

void CheckLoginUser(const std::string& user) {
  if (user.find(',') != std::string::npos) RaiseError(Msg::ForbiddenCharacter, "\",\"");
}

TLoginMode LoginModeOf(const std::string& user) {
  if (user.empty()) return TLoginMode::Manual;
  return user == "!" ? TLoginMode::None : TLoginMode::Automatic;
}

// Inverse of LoginModeOf. A manual login gives an empty user whatever was typed, and only the
// automatic one checks the text.
std::string LoginUserFor(TLoginMode mode, const std::string& user) {
  switch (mode) {
    case TLoginMode::None: return "!";
    case TLoginMode::Automatic: CheckLoginUser(user); return user;
    case TLoginMode::Manual: break;
  }
  return {};
}

// Anything but a single known character within the first `items` entries gives 0, the double
// quote.
int DelimiterIndex(const std::string& value, int items) {
  for (int i = 0; i < items && i < static_cast<int>(kDelimiters.size()); ++i)
    if (value.size() == 1 && value[0] == kDelimiters[i]) return i;
  return 0;
}

std::string DelimiterAt(int index) {
  if (index < 0 || index >= static_cast<int>(kDelimiters.size())) index = 0;
  return std::string(1, kDelimiters[index]);
}

// Only the first character counts; an empty or unknown value gives the slash.
int DateSeparatorIndex(const std::string& value) {
  const char c = value.empty() ? '/' : value[0];
  for (int i = 0; i < static_cast<int>(kDateSeparators.size()); ++i)
    if (kDateSeparators[i] == c) return i;
  return 0;
}

// A list with no selection passes -1, which becomes the slash.
std::string DateSeparatorAt(int index) {
  if (index < 0 || index >= static_cast<int>(kDateSeparators.size())) index = 0;
  return std::string(1, kDateSeparators[index]);
}

// No limit is stored as an empty value, so 0 gives "" and 25 gives "25".
std::string MaxConnectionsValue(int count) { return count == 0 ? "" : std::to_string(count); }

}  // namespace qy
