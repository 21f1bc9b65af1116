/*
 * Keeps users, groups and group rights in memory over a table store, checks logins against them
 * and stores new passwords from the command line. Load fills three lists guarded by one mutex. A
 * login copies its user's row under a shared lock, matches the password with no lock held, then
 * collects the rights of the user's groups. User and group edits hold the exclusive lock, change
 * the stored rows in a callback and adopt the result as the memory copy; rights are changed in
 * memory first, then written out. An add-in library can serve as checker through the same
 * signature.
 */
#include "server/users/directory.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>

#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "platform/dynlib.h"
#include "server/users/sessions.h"

namespace qy {

namespace {

// Both the id of the administrators' group and that of the built-in user in it.
constexpr std::string_view kAdmin = "ADMIN";
constexpr std::string_view kEveryone = "*";
constexpr char kGotoKey[] = "TDataList.GotoKey";

bool SameId(std::string_view a, std::string_view b) { return SameTextLocale(a, b); }

// The first row with this id, or end(). The iterator does not survive an insert into the rows, and
// a sort leaves it on some other row, so callers search again or stop using it.
template <typename Row, typename Key>
auto FindRow(std::vector<Row>& rows, std::string_view id, Key key) {
  return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return SameId(key(r), id); });
}
const std::string& UserKey(const TUserRow& r) { return r.UserId; }
const std::string& GroupKey(const TGroupRow& r) { return r.GroupId; }

// Rows by id, ignoring case; rows of one id keep their order.
template <typename Row, typename Key>
void SortRows(std::vector<Row>& rows, Key key) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return LocaleUpperCase(key(a)) < LocaleUpperCase(key(b));
  });
}

// The order that gives a right its index: RightsOf, DeleteRight and PostRight sort with it, so
// they count alike. Whole lines are compared, and the tab sorts below printable characters, so "A"
// tab "Z" comes before "AB" tab "A".
void SortLines(TRightLines& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return LocaleUpperCase(a) < LocaleUpperCase(b);
  });
}

// A tab or line end would change the table's columns or rows.
void RefuseControls(std::string_view text) {
  // The cast matters where char is signed: bytes from 128 up, as in accented letters, would be
  // negative there and be refused too.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32) RaiseError(Msg::ForbiddenCharacter, std::string(text));
}

// Goes by membership, not by user id: a user BOB in group "ADMIN" is enough to keep the built-in
// user from being added.
bool HasAdminUser(const std::vector<TUserRow>& users) {
  for (const TUserRow& u : users)
    for (const std::string& g : u.Groups)
      if (SameId(g, kAdmin)) return true;
  return false;
}

// The password stays empty, and CheckUser refuses a row with an empty password, so this user
// cannot log in before SetPassword or PostUser gives it one.
TUserRow BuiltinAdmin() {
  TUserRow admin{std::string(kAdmin), MessageText(Msg::AdministratorLastName), {}, {}, {}};
  admin.Groups[0] = std::string(kAdmin);
  return admin;
}

// The built-in administrator, without a password until one is set.
void AddBuiltinUsers(std::vector<TUserRow>& users) {
  if (HasAdminUser(users)) return;
  users.push_back(BuiltinAdmin());
  SortRows(users, UserKey);
}

// Each group is tested by itself, so a stored row for one of them keeps its own description. Group
// edits call this on the rows just read, so that they find the groups Load showed even when the
// table has never stored them.
void AddBuiltinGroups(std::vector<TGroupRow>& groups) {
  if (FindRow(groups, kAdmin, GroupKey) == groups.end())
    groups.push_back({std::string(kAdmin), MessageText(Msg::AdminGroupDescription)});
  if (FindRow(groups, kEveryone, GroupKey) == groups.end())
    groups.push_back({std::string(kEveryone), MessageText(Msg::AllUsersGroupDescription)});
}

std::string FullNameOf(const TUserRow& u) {
  std::string name = u.FirstName + " " + u.LastName;
  // 255 bytes is also the longest name an add-in library can return in its 256-byte buffer.
  if (name.size() > 255) name.resize(255);
  return name;
}

// Splits at line feeds, drops one carriage return before each, and leaves out empty lines:
// "A\r\n\r\nB" gives "A" and "B".
std::vector<std::string> TextLines(const char* text) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    // The last line may lack a line feed. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// ----- An add-in library's checker -----

TUserChecker LoadExternalChecker(const std::vector<std::string>& libraries) {
  using FCheckUser = std::int32_t (*)(char*, char*, char*, char*, char*, char*);
  // A library that does not load or lacks the function is passed over; the error below is reached
  // when none is left, or when the list is empty.
  for (const std::string& path : libraries) {
    auto lib = std::make_shared<DynLib>();
    FCheckUser entry = nullptr;
    if (!lib->Load(path) || !lib->Bind(entry, "CheckUser")) continue;
    // The library is not known to be thread-safe: one call at a time.
    auto serial = std::make_shared<std::mutex>();
    // std::function may be copied, so the library and the mutex are held by shared pointers: all
    // copies of the checker use one mutex, and the library object lives as long as the last copy.
    return [lib, entry, serial](const std::string& userId, const std::string& password,
                                const std::string& newPassword, TCheckedUser& out) {
      // The function takes writable pointers, so it gets copies and the caller's strings stay as
      // they are.
      std::string id = userId, pw = password, npw = newPassword;
      // Zeroed first, so a buffer the library leaves alone reads as empty text.
      char fullName[256] = {}, groups[256] = {}, rights[4096] = {};
      std::int32_t result;
      {
        std::lock_guard lock(*serial);
        result = entry(id.data(), pw.data(), npw.data(), fullName, groups, rights);
      }
      // Ends each text at the last byte at the latest, since the buffers are read below up to
      // their first zero.
      fullName[255] = groups[255] = rights[4095] = 0;
      // Zero and positive results accept the login; on a refusal `out` is left untouched.
      if (result < 0) return false;
      out = {fullName, TextLines(groups), TextLines(rights)};
      return true;
    };
  }
  RaiseError(Msg::LibraryFunctionNotFound, "CheckUser");
}

// ----- The directory -----

TUserDirectory::TUserDirectory(std::shared_ptr<TUserStore> store, TPasswordCost cost)
    : store_(std::move(store)), cost_(cost) {}

void TUserDirectory::Load() {
  TUserTables tables = store_->Load();
  AddBuiltinGroups(tables.Groups);
  AddBuiltinUsers(tables.Users);
  // The administrators' entry needs no stored row. It is put in first and so stays at the head of
  // the list, with "*" as both type and name.
  std::vector<std::pair<std::string, TRightLines>> rights{{std::string(kAdmin), {"*\t*"}}};
  for (const TRightRow& r : tables.Rights) {
    auto it = std::find_if(rights.begin(), rights.end(),
                           [&](const auto& e) { return SameId(e.first, r.GroupId); });
    if (it == rights.end()) it = rights.insert(rights.end(), {r.GroupId, {}});
    it->second.push_back(r.Type + "\t" + r.Name);
  }
  // The tables are read and the rights grouped before locking, so readers wait only for the three
  // moves and never see new users beside old rights.
  std::unique_lock lock(mutex_);
  users_ = std::move(tables.Users);
  groups_ = std::move(tables.Groups);
  rights_ = std::move(rights);
}

std::vector<TUserRow> TUserDirectory::Users() const {
  std::shared_lock lock(mutex_);
  return users_;
}

std::vector<TGroupRow> TUserDirectory::Groups() const {
  std::shared_lock lock(mutex_);
  return groups_;
}

// Sorts a copy, because a shared lock does not allow changing the list itself.
TRightLines TUserDirectory::RightsOf(const std::string& groupId) const {
  std::shared_lock lock(mutex_);
  TRightLines lines;
  for (const auto& [group, list] : rights_)
    if (SameId(group, groupId)) lines = list;
  SortLines(lines);
  return lines;
}

std::vector<std::pair<std::string, TRightLines>> TUserDirectory::GroupRights() const {
  std::shared_lock lock(mutex_);
  return rights_;
}

// The caller must hold the mutex exclusively, as the result points into rights_ and may be written
// through. It is good only until an entry is added to or removed from rights_.
TRightLines* TUserDirectory::FindRightsLocked(const std::string& groupId) {
  for (auto& [group, list] : rights_)
    if (SameId(group, groupId)) return &list;
  return nullptr;
}

bool TUserDirectory::CheckUser(const std::string& userId, const std::string& password,
                               const std::string& newPassword, TCheckedUser& out) {
  // Stays a blank row for the anonymous client, whose only group is then "*".
  TUserRow user;
  bool known = false;
  {
    std::shared_lock lock(mutex_);
    if (!userId.empty()) {
      auto it = FindRow(users_, userId, UserKey);
      known = it != users_.end();
      if (known) user = *it;
    }
  }
  if (!userId.empty()) {
    if (!known || user.Password.empty()) {
      SpendCheckTime(password);
      return false;
    }
    // The slow hash work runs outside the lock.
    const TPasswordMatch match = MatchPassword(user.Password, password);
    if (match == TPasswordMatch::No) return false;
    std::string hash;
    if (!newPassword.empty()) hash = HashPassword(newPassword, cost_);
    else if (match == TPasswordMatch::YesButLegacy) hash = HashPassword(password, cost_);
    if (!hash.empty()) {
      // The value the password was matched against. If an administrator stores another one while
      // the hash is computed, the rehash of the old password must be dropped, or it would bring
      // that password back.
      const std::string before = user.Password;
      const bool change = !newPassword.empty();
      std::unique_lock lock(mutex_);
      std::vector<TUserRow> saved;
      store_->UpdateUsers([&](std::vector<TUserRow>& rows) {
        AddBuiltinUsers(rows);
        auto it = FindRow(rows, userId, UserKey);
        // An older value is replaced only while nobody has changed it since.
        if (it != rows.end() && (change || it->Password == before)) it->Password = hash;
        saved = rows;
      });
      users_ = std::move(saved);
    }
  }
  // The exclusive lock above ended with its block. It has to, because a thread may not lock a
  // shared_mutex it already holds.
  std::shared_lock lock(mutex_);
  out.FullName = userId.empty() ? std::string() : FullNameOf(user);
  out.Groups = {std::string(kEveryone)};
  for (const std::string& g : user.Groups)
    if (!g.empty()) out.Groups.push_back(g);
  out.Rights.clear();
  // Rights are joined in group order, those of "*" first, and a line granted by two groups appears
  // twice.
  for (const std::string& g : out.Groups)
    for (const auto& [group, list] : rights_)
      if (SameId(group, g)) out.Rights.insert(out.Rights.end(), list.begin(), list.end());
  return true;
}

void TUserDirectory::SpendCheckTime(const std::string& password) {
  // Made at the first failed lookup, with the same cost as new hashes. call_once makes other
  // threads wait until decoy_ is written; it does not change afterwards, so it is read without the
  // mutex.
  std::call_once(decoyOnce_, [this] { decoy_ = HashPassword(NewRandomId(), cost_); });
  MatchPassword(decoy_, password);
}

// The checker holds a plain pointer to this directory, which must outlive it and its copies.
TUserChecker TUserDirectory::Checker() {
  return
      [this](const std::string& userId, const std::string& password, const std::string& newPassword,
             TCheckedUser& out) { return CheckUser(userId, password, newPassword, out); };
}

void TUserDirectory::DeleteUser(const std::string& userId) {
  std::unique_lock lock(mutex_);
  std::vector<TUserRow> saved;
  // An unknown id raises inside the callback, before users_ is assigned, so the memory copy keeps
  // its rows. The other edits of users and groups rely on the same order.
  store_->UpdateUsers([&](std::vector<TUserRow>& rows) {
    AddBuiltinUsers(rows);
    auto it = FindRow(rows, userId, UserKey);
    if (it == rows.end()) RaiseError(Msg::InternalError, kGotoKey);
    rows.erase(it);
    saved = rows;
  });
  users_ = std::move(saved);
}

void TUserDirectory::PostUser(const TUserForm& form) {
  // The passwords are not tested, as only their hash reaches the table.
  for (const std::string* f : {&form.UserId, &form.LastName, &form.FirstName}) RefuseControls(*f);
  for (const std::string& g : form.Groups) RefuseControls(g);
  const std::string id = LocaleUpperCase(form.UserId);
  if (id.empty()) RaiseError(Msg::ForbiddenCharacter, "UserId");
  if (form.NewPassword1 != form.NewPassword2) RaiseError(Msg::PasswordsDiffer);
  // Hashed before locking, since it is slow and would hold up every login.
  const std::string hash =
      form.NewPassword1.empty() ? std::string() : HashPassword(form.NewPassword1, cost_);
  std::unique_lock lock(mutex_);
  std::vector<TUserRow> saved;
  store_->UpdateUsers([&](std::vector<TUserRow>& rows) {
    AddBuiltinUsers(rows);
    auto it = FindRow(rows, id, UserKey);
    // With old id "BOB" and new id "ann", an existing ANN raises here; otherwise the search below
    // finds BOB, which becomes ANN. For a new user the old id is empty, so any existing row counts
    // as taken.
    if (it != rows.end() && !SameId(id, form.OldUserId)) RaiseError(Msg::UserIdTaken, id);
    // A changed id renames the row, which keeps its password.
    if (it == rows.end() && !form.OldUserId.empty()) it = FindRow(rows, form.OldUserId, UserKey);
    // Also reached when the old id is no longer in the table: the form then creates a user and
    // needs a password.
    if (it == rows.end()) {
      if (hash.empty()) RaiseError(Msg::InitialPasswordRequired, id);
      it = rows.insert(rows.end(), TUserRow{});
    }
    it->UserId = id;
    it->LastName = form.LastName;
    it->FirstName = form.FirstName;
    it->Groups = form.Groups;
    if (!hash.empty()) it->Password = hash;
    SortRows(rows, UserKey);
    saved = rows;
  });
  users_ = std::move(saved);
}

void TUserDirectory::DeleteGroup(const std::string& groupId) {
  // Refused because AddBuiltinGroups would put these two back at the next group edit or load.
  if (SameId(groupId, kAdmin) || SameId(groupId, kEveryone))
    RaiseError(Msg::AccessDenied, "Group " + groupId);
  std::unique_lock lock(mutex_);
  std::vector<TGroupRow> saved;
  store_->UpdateGroups([&](std::vector<TGroupRow>& rows) {
    AddBuiltinGroups(rows);
    auto it = FindRow(rows, groupId, GroupKey);
    if (it == rows.end()) RaiseError(Msg::InternalError, kGotoKey);
    rows.erase(it);
    saved = rows;
  });
  groups_ = std::move(saved);
  // The rights go too, so that a later group of the same id does not start with them.
  std::erase_if(rights_, [&](const auto& e) { return SameId(e.first, groupId); });
  SaveRightsLocked();
}

void TUserDirectory::PostGroup(const std::string& groupId, const std::string& oldGroupId,
                               const std::string& description) {
  RefuseControls(groupId);
  RefuseControls(description);
  const std::string id = LocaleUpperCase(groupId);
  if (id.empty()) RaiseError(Msg::ForbiddenCharacter, "GroupId");
  // A change of case alone is no rename: "staff" to "STAFF" updates the row in place.
  const bool renamed = !oldGroupId.empty() && !SameId(id, oldGroupId);
  if (renamed && (SameId(oldGroupId, kAdmin) || SameId(oldGroupId, kEveryone)))
    RaiseError(Msg::AccessDenied, "Group " + oldGroupId);
  // Held over the separate updates of groups, users and rights, so a login sees the rename either
  // whole or not at all.
  std::unique_lock lock(mutex_);
  std::vector<TGroupRow> saved;
  store_->UpdateGroups([&](std::vector<TGroupRow>& rows) {
    AddBuiltinGroups(rows);
    auto it = FindRow(rows, id, GroupKey);
    if (it != rows.end() && renamed) RaiseError(Msg::GroupIdTaken, id);
    if (it == rows.end() && renamed) it = FindRow(rows, oldGroupId, GroupKey);
    if (it == rows.end()) it = rows.insert(rows.end(), TGroupRow{});
    it->GroupId = id;
    it->Description = description;
    SortRows(rows, GroupKey);
    saved = rows;
  });
  groups_ = std::move(saved);
  if (renamed) {
    // The users of the group follow it to its new id.
    std::vector<TUserRow> users;
    store_->UpdateUsers([&](std::vector<TUserRow>& rows) {
      AddBuiltinUsers(rows);
      for (TUserRow& u : rows)
        for (std::string& g : u.Groups)
          if (SameId(g, oldGroupId)) g = id;
      users = rows;
    });
    users_ = std::move(users);
  }
  if (TRightLines* old = renamed ? FindRightsLocked(oldGroupId) : nullptr) {
    // FindRightsLocked gives only the list, so its entry is recognised by the list's address;
    // renaming it keeps the rights and their place.
    for (auto& entry : rights_)
      if (&entry.second == old) entry.first = id;
  } else if (!FindRightsLocked(id)) {
    // An empty entry lets GroupRights list the new group. No row is stored for it until it has a
    // right.
    rights_.push_back({id, {}});
  }
  SaveRightsLocked();
}

void TUserDirectory::DeleteRight(const std::string& groupId, int index) {
  std::unique_lock lock(mutex_);
  TRightLines* list = FindRightsLocked(groupId);
  if (!list || index < 0 || index >= static_cast<int>(list->size())) return;
  // The index was counted in sorted lines, while the list may still be in stored order, so it is
  // sorted before the erase.
  SortLines(*list);
  list->erase(list->begin() + index);
  SaveRightsLocked();
}

void TUserDirectory::PostRight(const std::string& groupId, int index, const std::string& type,
                               const std::string& name) {
  for (const std::string* f : {&groupId, &type, &name}) RefuseControls(*f);
  std::unique_lock lock(mutex_);
  TRightLines* list = FindRightsLocked(groupId);
  // The pointer goes into rights_, which must not grow again before the last use of it below.
  if (!list) list = &rights_.emplace_back(LocaleUpperCase(groupId), TRightLines{}).second;
  SortLines(*list);
  const std::string line = type + "\t" + name;
  // An index such as -1 adds a right; one inside the list replaces that line.
  if (index >= 0 && index < static_cast<int>(list->size()))
    (*list)[static_cast<std::size_t>(index)] = line;
  else list->push_back(line);
  // The new line may belong elsewhere: replacing the first line by one starting with "Z" can move
  // it to the end.
  SortLines(*list);
  SaveRightsLocked();
}

// "Rights.txt" rewritten whole from the group rights; the administrators'
// "every right" stays in memory.
void TUserDirectory::SaveRightsLocked() {
  std::vector<TRightRow> rows;
  for (const auto& [group, list] : rights_) {
    if (SameId(group, kAdmin)) continue;
    for (const std::string& line : list) {
      // Splits at the first tab: "Command" tab "Admin" becomes type "Command" and name "Admin". A
      // line without a tab is all type, with an empty name.
      const std::size_t tab = line.find('\t');
      rows.push_back({group, line.substr(0, tab),
                      tab == std::string::npos ? std::string() : line.substr(tab + 1)});
    }
  }
  store_->UpdateRights([&](std::vector<TRightRow>& stored) { stored = rows; });
}

void TUserDirectory::SetPassword(const std::string& userId, const std::string& plain) {
  if (plain.empty()) RaiseError(Msg::InitialPasswordRequired, userId);
  const std::string hash = HashPassword(plain, cost_);
  std::unique_lock lock(mutex_);
  std::vector<TUserRow> saved;
  store_->UpdateUsers([&](std::vector<TUserRow>& rows) {
    AddBuiltinUsers(rows);
    auto it = FindRow(rows, userId, UserKey);
    // AddBuiltinUsers adds nothing when some other user is in group "ADMIN", so the row may still
    // be missing here.
    if (it == rows.end() && SameId(userId, kAdmin)) {
      rows.push_back(BuiltinAdmin());
      SortRows(rows, UserKey);
      // The push and the sort have made the earlier iterator useless.
      it = FindRow(rows, userId, UserKey);
    }
    if (it == rows.end()) RaiseError(Msg::InternalError, kGotoKey);
    it->Password = hash;
    saved = rows;
  });
  users_ = std::move(saved);
}

// Status 2 means no password was given, 1 that storing it raised an error. The carriage return is
// cut so that input with Windows line ends does not put it into the password.
int SetPasswordCommand(TUserDirectory& directory, const std::string& userId, std::istream& in,
                       std::ostream& err) {
  std::string password;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    err << "pressvane: no password on the standard input\n";
    return 2;
  }
  try {
    directory.SetPassword(userId, password);
  } catch (const ECorvalenError& e) {
    err << "pressvane: " << e.Message() << "\n";
    return 1;
  }
  err << "pressvane: password of " << LocaleUpperCase(userId) << " stored\n";
  return 0;
}

int SetPasswordCommand(const std::string& privateFolder, const std::string& userId) {
  return SetPasswordCommand(std::shared_ptr<TUserStore>(MakeTextUserStore(privateFolder)), userId);
}

int SetPasswordCommand(std::shared_ptr<TUserStore> store, const std::string& userId) {
  // Load is not needed: SetPassword works on the rows the store hands it and adds the built-in
  // user itself.
  TUserDirectory directory(std::move(store));
  termios saved{};
  // False for a pipe or file, which then gets no prompt. It also requires that the settings were
  // read, since they are put back afterwards.
  const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    // Only the echo is turned off, so the line can still be edited while typing.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::cerr << "Password of " << LocaleUpperCase(userId) << ": " << std::flush;
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter key was not echoed either, so the line is ended here.
    std::cerr << "\n";
  }
  // Passing the line on as a stream puts typed input through the same checks as any other.
  std::istringstream in(line);
  return SetPasswordCommand(directory, userId, in, std::cerr);
}

}  // namespace qy
