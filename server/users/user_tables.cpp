/*
 * Keeps the user, group and right tables as tab-separated text files. Loading reads a file whole,
 * splits it into rows of fields and turns these into typed rows; an update does the same, lets the
 * caller change the rows and formats the whole table again. Each table has one parser and one
 * formatter that must agree on the order of the columns, and a shared template runs both inside
 * the atomic file update. The only state is the folder name, so several stores may work on the
 * same files.
 */
#include "server/users/user_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "lib/messages.h"
#include "platform/atomic_file.h"

namespace qy {

std::vector<std::vector<std::string>> ParseTableText(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  bool header = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its line feed: the rest of the text is then one line and the loop
    // ends after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first line is dropped whatever it holds, so a file without a header would lose its first
    // row.
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> fields;
    while (!line.empty()) {
      const std::size_t tab = line.find('\t');
      fields.emplace_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);  // a trailing tab leaves nothing: no field
    }
    // A line holding a single tab still gives one empty field and stays a row; only a line without
    // characters vanishes.
    if (!fields.empty()) rows.push_back(std::move(fields));
  }
  return rows;
}

std::string TableText(std::string_view header, const std::vector<std::vector<std::string>>& rows) {
  std::string text(header);
  text += '\n';
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The tab goes between fields, so n fields get n - 1 tabs, also when the last ones are
      // empty.
      if (i) text += '\t';
      text += row[i];
    }
    text += '\n';
  }
  return text;
}

namespace {

// Parsing drops a trailing empty field, and an older or hand-made row may be short; a missing
// column counts as empty.
std::string TableField(const std::vector<std::string>& row, std::size_t n) {
  return n < row.size() ? row[n] : std::string();
}

std::vector<TUserRow> UserRowsOf(std::string_view text) {
  std::vector<TUserRow> users;
  for (const auto& f : ParseTableText(text)) {
    TUserRow u{TableField(f, 0), TableField(f, 1), TableField(f, 2), TableField(f, 3), {}};
    // The groups follow the four leading columns: group 0 is field 4 and group 4 is field 8, the
    // order UsersText writes.
    for (std::size_t g = 0; g < u.Groups.size(); ++g) u.Groups[g] = TableField(f, 4 + g);
    users.push_back(std::move(u));
  }
  return users;
}

std::string UsersText(const std::vector<TUserRow>& users) {
  std::vector<std::vector<std::string>> rows;
  for (const TUserRow& u : users) {
    std::vector<std::string> f{u.UserId, u.LastName, u.FirstName, u.Password};
    f.insert(f.end(), u.Groups.begin(), u.Groups.end());
    rows.push_back(std::move(f));
  }
  return TableText(kUsersHeader, rows);
}

std::vector<TGroupRow> GroupRowsOf(std::string_view text) {
  std::vector<TGroupRow> groups;
  for (const auto& f : ParseTableText(text)) groups.push_back({TableField(f, 0), TableField(f, 1)});
  return groups;
}

std::string GroupsText(const std::vector<TGroupRow>& groups) {
  std::vector<std::vector<std::string>> rows;
  for (const TGroupRow& g : groups) rows.push_back({g.GroupId, g.Description});
  return TableText(kGroupsHeader, rows);
}

// Only rows of three fields are rights.
std::vector<TRightRow> RightRowsOf(std::string_view text) {
  // A line with fewer or more fields is skipped, so it is also gone from the file after the next
  // change of the rights.
  std::vector<TRightRow> rights;
  for (const auto& f : ParseTableText(text))
    if (f.size() == 3) rights.push_back({f[0], f[1], f[2]});
  return rights;
}

std::string RightsText(const std::vector<TRightRow>& rights) {
  std::vector<std::vector<std::string>> rows;
  for (const TRightRow& r : rights) rows.push_back({r.GroupId, r.Type, r.Name});
  return TableText(kRightsHeader, rows);
}

// A missing file gives empty text, which parses to an empty table.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TTextUserStore final : public TUserStore {
 public:
  explicit TTextUserStore(std::string folder) : folder_(std::move(folder)) {
    // The file names are simply appended, so a slash must end the folder; an empty folder stays
    // empty and means the current directory.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  }

  // Takes no lock: each file is replaced by a rename, so one table is read whole. The three are
  // read one after another and may stem from different moments.
  TUserTables Load() override {
    return {UserRowsOf(ReadWhole(folder_ + "Users.txt")),
            GroupRowsOf(ReadWhole(folder_ + "Groups.txt")),
            RightRowsOf(ReadWhole(folder_ + "Rights.txt"))};
  }

  void UpdateUsers(const std::function<void(std::vector<TUserRow>&)>& change) override {
    Update("Users.txt", change, UserRowsOf, UsersText);
  }
  void UpdateGroups(const std::function<void(std::vector<TGroupRow>&)>& change) override {
    Update("Groups.txt", change, GroupRowsOf, GroupsText);
  }
  void UpdateRights(const std::function<void(std::vector<TRightRow>&)>& change) override {
    Update("Rights.txt", change, RightRowsOf, RightsText);
  }

 private:
  // The read, the change and the rewrite happen under the file's lock; an
  // exception of `change` leaves the file as it was.
  template <typename Row>
  void Update(const std::string& name, const std::function<void(std::vector<Row>&)>& change,
              std::vector<Row> (*parse)(std::string_view),
              std::string (*format)(const std::vector<Row>&)) {
    const std::string path = folder_ + name;
    // The user table holds password hashes: a new table is the owner's alone
    // (a rewrite keeps the mode of the file it replaces).
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The descriptor serves only to create the file with its mode. When the file exists O_EXCL
    // makes the open fail, which is fine; other failures show up in the update below.
    if (created >= 0) ::close(created);
    // Carries an exception of the change out of the callback, which itself only answers true or
    // false.
    std::exception_ptr failure;
    const bool ok = UpdateFileAtomically(path, [&](std::string& text) {
      try {
        // Parsed from the text handed in under the lock, so an edit made just before by another
        // process is already in the rows.
        std::vector<Row> rows = parse(text);
        change(rows);
        text = format(rows);
        return true;
      } catch (...) {
        failure = std::current_exception();
        return false;
      }
    });
    // Tested before `ok`: a failed change also ends as not ok and would otherwise be reported as a
    // file that cannot be opened.
    if (failure) std::rethrow_exception(failure);
    if (!ok) RaiseError(Msg::CantOpenFile, path);
  }

  std::string folder_;
};

}  // namespace

std::unique_ptr<TUserStore> MakeTextUserStore(const std::string& folder) {
  return std::make_unique<TTextUserStore>(folder);
}

}  // namespace qy
