/*
 * Turns inotify events into a list of changed folder ids. Watch and Unwatch keep a use count per
 * id, and ReadChanges drains the shared descriptor, dropping events whose id has no count left.
 */
#include "platform/dir_watcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qy {

namespace {

constexpr std::uint32_t kFolderNameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

TDirWatcher::TDirWatcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

int TDirWatcher::Watch(const std::string& folder) {
  if (!fd_.IsOpen()) return -1;
  // For a folder already watched, inotify returns the same descriptor again, so uses are counted
  // by id.
  const int id = ::inotify_add_watch(fd_.Get(), folder.c_str(), kFolderNameChanges | IN_ONLYDIR);
  if (id < 0) return -1;
  ++uses_[id];
  return id;
}

void TDirWatcher::Unwatch(int id) {
  const auto it = uses_.find(id);
  if (it == uses_.end()) return;
  if (--it->second > 0) return;
  // Removing the watch queues an IN_IGNORED event; with the id already erased, ReadChanges skips
  // it.
  uses_.erase(it);
  ::inotify_rm_watch(fd_.Get(), id);
}

std::vector<int> TDirWatcher::ReadChanges() {
  std::vector<int> changed;
  if (!fd_.IsOpen()) return changed;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      // An overflow event carries wd -1, so it is tested before the lookup below, which would
      // discard it.
      if (event.mask & IN_Q_OVERFLOW) {
        for (const auto& [id, count] : uses_) changed.push_back(id);
        continue;
      }
      if (!uses_.count(event.wd)) continue;
      if (event.mask & IN_IGNORED) {
        // The folder is gone (or unmounted): the system dropped the watch.
        uses_.erase(event.wd);
        changed.push_back(event.wd);
        continue;
      }
      // Only folder names count: files come and go unseen.
      if ((event.mask & IN_ISDIR) || (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
        changed.push_back(event.wd);
    }
  }
  // Only neighbouring repeats are dropped by unique, hence the sort: 3, 1, 3 becomes 1, 3.
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

}  // namespace qy
