// The site store over the private folder's files (one server process).
#include "server/site_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "lib/QyLib.h"

namespace fs = std::filesystem;

namespace qy::web {

std::string IdHash(const std::string& id) {
  // The digest is written high half first, so the byte 0xA5 gives "a5" and the 32 bytes give 64
  // lowercase characters.
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(id.data()), id.size());
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

namespace {

// Text from a request keeps no tab or line break: it stays in its column.
std::string Cell(const std::string& text) {
  // HeaderValue takes care of the line breaks, which leaves the tab: "a\tb" becomes "a b".
  std::string out = HeaderValue(text);
  for (char& c : out)
    if (c == '\t') c = ' ';
  return out;
}

// Downloads and the log live in files and outlast the process; jobs, sent mails and the generation
// live in memory and end with it. downloadsLock_ and jobsLock_ are never held together, so they
// need no order between them.
class TFileSiteStore final : public TSiteStore {
 public:
  explicit TFileSiteStore(std::string privateFolder) : private_(std::move(privateFolder)) {}

  bool Shared() const override { return false; }

  void SaveClient(const TStoredClient&, const std::string&) override {}
  std::optional<TStoredClient> LoadClient(const std::string&) override { return std::nullopt; }
  void SaveContext(const TStoredContext&, int) override {}
  std::optional<TStoredContext> LoadContext(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> DropExpiredContexts() override { return {}; }
  void ForgetClients() override {}

  // The table is rewritten whole, under a lock between threads and a file
  // lock between processes, and replaced by a rename.
  void AddDownload(const TDownloadRow& row) override {
    std::lock_guard lock(downloadsLock_);
    const std::string table = private_ + "Downloads.txt";
    // The lock sits on a file of its own because the rename below replaces the table: a lock on
    // the old table would not stop a process that opens the new one.
    const int lockFile = ::open((table + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lockFile >= 0) ::flock(lockFile, LOCK_EX);
    std::vector<std::string> rows;
    {
      std::ifstream in(table);
      std::string line;
      std::getline(in, line);  // the header
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // SameText ignores case, so adding "A.pdf" drops the row "a.pdf"; the new row then goes to
        // the end of the table, not to the old one's place.
        if (line.empty() || SameText(line.substr(0, line.find('\t')), row.FileName)) continue;
        rows.push_back(line);
      }
    }
    rows.push_back(Cell(row.FileName) + "\t" + Cell(row.Title) + "\t" + std::to_string(row.SizeKb) +
                   "\t" + Cell(row.Updated));
    {
      // The inner block closes the stream, and so flushes it, before the rename puts the new table
      // in place.
      std::ofstream out(table + ".new", std::ios::binary | std::ios::trunc);
      out << "FileName\tTitle\tFileSize\tUpdated\r\n";
      for (const std::string& line : rows) out << line << "\r\n";
    }
    fs::rename(table + ".new", table);
    if (lockFile >= 0) ::close(lockFile);
  }

  // Reads without a lock, since AddDownload swaps in a whole table by rename. A missing file gives
  // an empty list.
  std::vector<TDownloadRow> Downloads() override {
    std::vector<TDownloadRow> rows;
    std::ifstream in(private_ + "Downloads.txt");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> cells;
      // The test is <= so that an empty last cell counts: "a\tb\t" has size 4, and the pass with
      // at = 4 adds the third, empty cell.
      for (std::size_t at = 0; at <= line.size();) {
        const auto tab = std::min(line.find('\t', at), line.size());
        cells.push_back(line.substr(at, tab - at));
        at = tab + 1;
      }
      // A short line is skipped and cells past the fourth are ignored; a size that is no number
      // reads as 0.
      if (cells.size() < 4) continue;
      rows.push_back({cells[0], cells[1], TryQyStrToInt(cells[2]).value_or(0), cells[3]});
    }
    return rows;
  }

  // One line appended under a file lock (another process may share the
  // folder), the header first in a new file.
  void AppendOperatingLog(const std::vector<std::string>& cells) override {
    const std::string log = private_ + "OperatingLog.txt";
    const int fd = ::open(log.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::flock(fd, LOCK_EX);
    std::string line;
    // The size is looked at under the file lock, so two processes that start a log together write
    // one header.
    if (::lseek(fd, 0, SEEK_END) == 0) line = std::string(kOperatingLogHeader) + "\r\n";
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + Cell(cells[i]);
    line += "\r\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
  }

  void EraseOperatingLog() override {
    // With the error code a failed removal raises nothing, and a log that does not exist is no
    // error.
    std::error_code ignored;
    fs::remove(private_ + "OperatingLog.txt", ignored);
  }

  // Jobs of the one process, in memory: a lease that runs out gives the job
  // to the next claim, as in the shared store.
  std::int64_t QueueJob(const std::string& request) override {
    std::lock_guard lock(jobsLock_);
    // Ids start at 1, which leaves 0 free for MailOnce to mean a mail that belongs to no job.
    const std::int64_t id = ++lastJob_;
    jobs_[id] = {request, 0, false, {}, {}};
    jobQueued_.notify_all();
    return id;
  }

  TClaim ClaimJob(const std::string& node, int leaseSeconds, int maxAttempts, TJob& job) override {
    std::lock_guard lock(jobsLock_);
    const auto now = std::chrono::steady_clock::now();
    // The map is ordered by id, so the oldest free job comes first.
    for (auto& [id, entry] : jobs_) {
      if (entry.Done) continue;
      const bool free = entry.Node.empty() || entry.LeaseEnd < now;
      if (!free) continue;
      // Reached when the last permitted attempt let its lease run out: with maxAttempts 3 and
      // Attempts 3 the job is closed here, and the search goes on.
      if (entry.Attempts >= maxAttempts) {
        entry.Done = true;
        continue;
      }
      // Attempts count at the claim, not at the end of the run, so a run that dies without a word
      // still uses one up.
      ++entry.Attempts;
      entry.Node = node;
      entry.LeaseEnd = now + std::chrono::seconds(leaseSeconds);
      job = {id, entry.Request, entry.Attempts};
      return TClaim::Got;
    }
    // Busy is not an answer of this store: a claim waits for the mutex and then sees all jobs.
    return TClaim::Empty;
  }

  bool WaitForJobs(int milliseconds) override {
    std::unique_lock lock(jobsLock_);
    // Comparing with the id seen on entry keeps a spurious wakeup from ending the wait; a timeout
    // gives false.
    const std::int64_t seen = lastJob_;
    return jobQueued_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [&] { return lastJob_ != seen; });
  }

  bool RenewLease(std::int64_t job, const std::string& node, int leaseSeconds) override {
    std::lock_guard lock(jobsLock_);
    const auto found = jobs_.find(job);
    // The lease's end is not looked at: a node that is late may still renew as long as no other
    // node has claimed the job.
    if (found == jobs_.end() || found->second.Done || found->second.Node != node) return false;
    found->second.LeaseEnd = std::chrono::steady_clock::now() + std::chrono::seconds(leaseSeconds);
    return true;
  }

  void FinishJob(std::int64_t job, const std::string& node, const std::string& error,
                 int maxAttempts) override {
    std::lock_guard lock(jobsLock_);
    const auto found = jobs_.find(job);
    if (found == jobs_.end() || found->second.Done || found->second.Node != node) return;
    // Without a node the job is free for the next claim at once, whatever is left of its lease.
    found->second.Node.clear();
    // With maxAttempts 3, an error at attempt 2 leaves the job open and one at attempt 3 closes
    // it.
    found->second.Done = error.empty() || found->second.Attempts >= maxAttempts;
  }

  void MailOnce(std::int64_t job, const std::vector<std::string>& recipients,
                const std::function<void(const std::vector<std::string>&)>& send) override {
    std::vector<std::string> left;
    {
      // The lock covers the choice of recipients and the record of them, but not the sending, so a
      // slow mail does not hold up claims and renewals. When `send` throws, the record is skipped
      // and a later run tries the same recipients again.
      std::lock_guard lock(jobsLock_);
      for (const std::string& one : recipients)
        if (job == 0 || !mailed_.contains({job, one})) left.push_back(one);
    }
    if (left.empty()) return;
    send(left);
    if (job == 0) return;
    std::lock_guard lock(jobsLock_);
    for (const std::string& one : left) mailed_.insert({job, one});
  }

  std::optional<std::string> TaskText() override { return std::nullopt; }
  void ReplaceTasks(const std::vector<std::pair<std::string, std::string>>&) override {}
  std::optional<std::string> ScheduleText() override { return std::nullopt; }
  std::string SchedulerConnection() const override { return {}; }

  // The generation is atomic and needs neither mutex; it starts at 1.
  std::int64_t Generation() override { return generation_; }
  std::int64_t NextGeneration() override { return ++generation_; }

 private:
  struct TEntry {
    std::string Request;
    int Attempts = 0;
    // Set for a success and for a job given up alike. While it is false, an empty Node means
    // queued and a filled one means claimed until LeaseEnd.
    bool Done = false;
    std::string Node;
    std::chrono::steady_clock::time_point LeaseEnd;
  };

  // File names are appended to it directly, so it has to end with a slash.
  std::string private_;
  std::mutex downloadsLock_;
  std::mutex jobsLock_;
  std::condition_variable jobQueued_;
  std::int64_t lastJob_ = 0;
  std::map<std::int64_t, TEntry> jobs_;
  std::set<std::pair<std::int64_t, std::string>> mailed_;
  std::atomic<std::int64_t> generation_{1};
};

}  // namespace

std::unique_ptr<TSiteStore> MakeFileSiteStore(const std::string& privateFolder) {
  return std::make_unique<TFileSiteStore>(privateFolder);
}

}  // namespace qy::web
