/*
 * Turns a Jet file into an in-memory SQLite database and shares it between readers. A child
 * program writes the tables to a temporary SQLite file, which Load brings into memory with
 * SQLite's backup calls; ReadTables then lists tables and columns. OpenJetDatabase caches the
 * result by path and reuses it while the file's modification time and size stay the same. One
 * mutex guards the cache and stays locked during a load, so a second opener waits and then finds
 * the finished copy.
 */
#include "connectors/native/jet_database.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "connectors/framework/line_lists.h"
#include "connectors/native/native_reader.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "lib/worklog.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/special_folders.h"
#include "platform/text.h"

extern char** environ;

namespace qy {

void TStatementCloser::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

namespace {

// Inner quotes are doubled so that the name stays one identifier: a"b becomes "a""b".
std::string QuotedName(const std::string& name) {
  return "\"" + Replace("\"", "\"\"", name) + "\"";
}

struct TSqliteFileCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// An unnamed temporary file: it goes with its last descriptor.
UniqueFd AnonymousFile() {
  std::string name = special::TempDir() + "/lumi-jet-XXXXXX";
  // mkostemp writes the final name over the X's, so the string must be writable. With O_CLOEXEC
  // the child does not inherit this descriptor; the duplicates made for its 1 and 2 do not carry
  // the flag.
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.IsOpen()) ::unlink(name.c_str());
  return fd;
}

std::string FileText(int fd) {
  // The child wrote through a duplicate that shares this file offset, so the offset stands at the
  // end and must go back first.
  if (::lseek(fd, 0, SEEK_SET) != 0) return {};
  return ReadToEnd(fd).value_or(std::string());
}

// The copying program, beside the library that holds this code.
std::string JetCopyProgram() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OpenJetDatabase), &info) == 0 || !info.dli_fname)
    return "JetCopy";
  return (std::filesystem::path(info.dli_fname).parent_path() / "JetCopy").string();
}

// Only Status 0 means a usable copy; -1 also covers missing temporary files and a failed start.
struct TCopyRun {
  int Status = -1;          // exit status, -1 when it did not exit normally
  std::string Reason;       // its standard output: why the file was refused
  std::string Diagnostics;  // its standard error: mdbtools' warnings
};

// Runs the copying program with its standard output and error in files of
// their own, so that nothing it writes reaches the host's.
TCopyRun RunJetCopy(const std::string& path, const std::string& copyPath) {
  TCopyRun run;
  UniqueFd out = AnonymousFile(), err = AnonymousFile();
  const std::string program = JetCopyProgram();
  if (!out.IsOpen() || !err.IsOpen()) {
    run.Reason = std::string("no temporary file: ") + std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.Get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.Get(), 2);
  std::vector<std::string> argv = {program, path, copyPath};
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which must not change or go before posix_spawn
  // returns.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and does not report through errno.
  if (rc != 0) {
    run.Reason = program + ": " + std::strerror(rc);
    return run;
  }
  int status = 0;
  // A signal handled by the host can interrupt the wait; EINTR repeats it so that the exit status
  // is not lost.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) break;
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  // Read only after the wait, when the child has written everything. Files, unlike pipes, cannot
  // fill up and block it.
  run.Reason = Trim(FileText(out.Get()));
  run.Diagnostics = FileText(err.Get());
  // A signal's reason replaces whatever the child printed, and Status stays -1. SIGXCPU is the
  // signal for an exhausted CPU time limit.
  if (WIFSIGNALED(status))
    run.Reason =
        WTERMSIG(status) == SIGXCPU
            ? std::string("the reading of the file did not end within its time limit")
            : "the reading of the file stopped (" + std::string(strsignal(WTERMSIG(status))) + ")";
  return run;
}

// mdbtools' warnings on the file, one entry each, in the working log.
void LogDiagnostics(const std::string& path, const std::string& diagnostics) {
  for (const std::string& line : SplitLines(diagnostics))
    if (!Trim(line).empty()) LogInfo("Jet " + path + " : " + Trim(line));
}

}  // namespace

// The whole declared text must match, in either case: "text" gives dtString, "TEXT(20)" gives
// dtUnknown, and so does null.
TDataType JetDeclaredType(const char* declared) {
  const std::string d = declared ? AsciiUpperCase(declared) : std::string();
  if (d == "BOOLEAN") return dtBoolean;
  if (d == "INTEGER") return dtInteger;
  if (d == "FLOAT") return dtFloat;
  if (d == "DATETIME") return dtDateTime;
  if (d == "TEXT") return dtString;
  if (d == "MEMO") return dtMemo;
  if (d == "IMAGE") return dtImage;
  return dtUnknown;
}

TJetDatabase::TJetDatabase(const std::string& path) {
  try {
    Load(path);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the connection is closed here.
    if (db_) sqlite3_close_v2(db_);
    throw;
  }
}

void TJetDatabase::Load(const std::string& path) {
  // The file is read by a program of its own (see jet_copy_main.cpp) into a
  // temporary SQLite file, then brought into memory.
  std::string copyPath = special::TempDir() + "/lumi-jet-XXXXXX";
  UniqueFd copyFd(::mkostemp(copyPath.data(), O_CLOEXEC));
  if (!copyFd.IsOpen()) RaiseConnectorError(Msg::BadUserOrPassword, path, std::strerror(errno));
  // Removes the temporary file on every way out, raised errors included. Being declared before
  // fileCopy, it runs after SQLite has closed the file.
  struct TRemove {
    std::string Path;
    ~TRemove() { ::unlink(Path.c_str()); }
  } remove{copyPath};
  const TCopyRun run = RunJetCopy(path, copyPath);
  LogDiagnostics(path, run.Diagnostics);
  if (run.Status != 0)
    RaiseConnectorError(Msg::BadUserOrPassword, path,
                        run.Reason.empty() ? "JetCopy " + std::to_string(run.Status) : run.Reason);
  sqlite3* file = nullptr;
  const int opened = sqlite3_open_v2(copyPath.c_str(), &file, SQLITE_OPEN_READONLY, nullptr);
  // SQLite can hand back a connection even when opening fails, and it must be closed too; hence
  // ownership before the check.
  std::unique_ptr<sqlite3, TSqliteFileCloser> fileCopy(file);
  // The connection is shared through the cache, so FULLMUTEX lets SQLite serialize calls from
  // several threads.
  if (opened != SQLITE_OK ||
      sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
          SQLITE_OK)
    RaiseConnectorError(Msg::BadUserOrPassword, path, file ? sqlite3_errmsg(file) : "SQLite");
  // A step of -1 copies all pages at once and ends with SQLITE_DONE. Errors of the backup are kept
  // on the destination, so the message comes from db_; finishing a null backup does nothing.
  sqlite3_backup* backup = sqlite3_backup_init(db_, "main", file, "main");
  const int copied = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
  sqlite3_backup_finish(backup);
  if (copied != SQLITE_DONE) RaiseConnectorError(Msg::BadUserOrPassword, path, sqlite3_errmsg(db_));
  ReadTables(path);
}

// The tables in the order they were copied (the file's catalogue order),
// their columns with the types the declared names give back.
void TJetDatabase::ReadTables(const std::string& path) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid",
                         -1, &raw, nullptr) != SQLITE_OK)
    RaiseConnectorError(Msg::BadUserOrPassword, path, sqlite3_errmsg(db_));
  std::unique_ptr<sqlite3_stmt, TStatementCloser> tables(raw);
  while (sqlite3_step(raw) == SQLITE_ROW)
    tables_.push_back({reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), {}});
  for (TJetTable& table : tables_) {
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db_, ("PRAGMA table_info(" + QuotedName(table.Name) + ")").c_str(), -1,
                           &info, nullptr) != SQLITE_OK)
      RaiseConnectorError(Msg::BadUserOrPassword, path, sqlite3_errmsg(db_));
    std::unique_ptr<sqlite3_stmt, TStatementCloser> columns(info);
    // In a table_info row, column 1 is the name and column 2 the declared type.
    while (sqlite3_step(info) == SQLITE_ROW)
      table.Columns.push_back(
          {reinterpret_cast<const char*>(sqlite3_column_text(info, 1)),
           JetDeclaredType(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)))});
  }
}

TJetDatabase::~TJetDatabase() {
  if (db_) sqlite3_close_v2(db_);
}

// The pointer leads into tables_, which is filled during construction only, so it holds as long as
// this object does.
const TJetTable* TJetDatabase::FindTable(const std::string& name) const {
  for (const auto& t : tables_)
    if (nocase::Equal(t.Name, name)) return &t;
  return nullptr;
}

namespace {

// The time and size are those the file had just before its copy was made.
struct TCachedDatabase {
  struct timespec Modified {};
  off_t Size = 0;
  std::shared_ptr<TJetDatabase> Database;
};

struct TJetCache {
  std::mutex Mutex;
  std::map<std::string, TCachedDatabase> Items;
};

// Built on the first call, and destroyed in the reverse order of construction among statics.
TJetCache& Cache() {
  static TJetCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<TJetDatabase> OpenJetDatabase(const std::string& path) {
  // Taken before loading: if the file changes meanwhile, the stored stamp is the older one and the
  // next open reads it again.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseError(Msg::BadUserOrPassword, path);
  TJetCache& cache = Cache();
  std::lock_guard lock(cache.Mutex);
  TCachedDatabase& item = cache.Items[path];
  if (item.Database && item.Modified.tv_sec == st.st_mtim.tv_sec &&
      item.Modified.tv_nsec == st.st_mtim.tv_nsec && item.Size == st.st_size)
    return item.Database;
  try {
    // Replacing a stale copy drops only the cache's reference; readers that hold the old one keep
    // using it. If loading fails the entry goes altogether, so the next open starts afresh.
    item.Database = std::make_shared<TJetDatabase>(path);
  } catch (...) {
    cache.Items.erase(path);
    throw;
  }
  item.Modified = st.st_mtim;
  item.Size = st.st_size;
  return item.Database;
}

void StartJetDatabases() { Cache(); }

// Copies still held by readers live on until their last shared pointer goes.
void ClearJetDatabases() {
  std::lock_guard lock(Cache().Mutex);
  Cache().Items.clear();
}

}  // namespace qy
