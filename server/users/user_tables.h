// The web server's user, group and right tables and the store that keeps
// them. The store is an interface: the tab-separated files of the private
// folder when one server process serves the site, a database later when
// several do. Every change is a read-modify-write of one whole table under
// the store's lock, so two requests (or two processes) never lose each
// other's edits.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qy {

struct TUserRow {
  std::string UserId, LastName, FirstName;
  // An Argon2id hash ("$argon2id$..."), a scrambled value of an older table
  // (upgraded at its next login), or empty (the user cannot log in).
  std::string Password;
  std::array<std::string, 5> Groups;  // group ids or empty
};

struct TGroupRow {
  std::string GroupId, Description;
};

struct TRightRow {
  std::string GroupId, Type, Name;
};

struct TUserTables {
  std::vector<TUserRow> Users;
  std::vector<TGroupRow> Groups;
  std::vector<TRightRow> Rights;
};

class TUserStore {
 public:
  virtual ~TUserStore() = default;
  // The three tables as stored now (a missing table is empty).
  virtual TUserTables Load() = 0;
  // Runs `change` on the table as stored now, under the store's lock, and
  // stores the result; raises 5 with the table's name when it cannot.
  virtual void UpdateUsers(const std::function<void(std::vector<TUserRow>&)>& change) = 0;
  virtual void UpdateGroups(const std::function<void(std::vector<TGroupRow>&)>& change) = 0;
  virtual void UpdateRights(const std::function<void(std::vector<TRightRow>&)>& change) = 0;
};

// "Users.txt", "Groups.txt" and "Rights.txt" of a folder: a header line, then
// one row a line, fields separated by tabs. A table is rewritten whole into a
// new file renamed over the old one under an exclusive flock.
std::unique_ptr<TUserStore> MakeTextUserStore(const std::string& folder);

// The text form of those files: the rows of a table's text (header line
// dropped; a trailing tab adds no field, two tabs give an empty one, a line
// without a field is dropped; "\r" before the line end is ignored).
std::vector<std::vector<std::string>> ParseTableText(std::string_view text);
// A table's text: the header line, then each row's fields joined by tabs.
std::string TableText(std::string_view header, const std::vector<std::vector<std::string>>& rows);

inline constexpr std::string_view kUsersHeader =
    "UserId\tLastName\tFirstName\tPassword\tGroup1\tGroup2\tGroup3\tGroup4\tGroup5";
inline constexpr std::string_view kGroupsHeader = "GroupId\tDescription";
inline constexpr std::string_view kRightsHeader = "GroupId\tResourceType\tResourceName";

}  // namespace qy
