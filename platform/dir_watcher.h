// Watches folders for subfolders created, deleted or renamed (inotify), one
// watch per folder, all on one descriptor that the caller polls or hands to
// its event loop. No thread: the caller reads the changes when the
// descriptor is readable.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/fd.h"

namespace qy {

class TDirWatcher {
 public:
  TDirWatcher();

  // The descriptor that becomes readable when a change is pending; -1 when
  // the system refused one (then nothing is ever reported).
  int Fd() const { return fd_.Get(); }

  // Starts watching the folder (itself, not its subtree); the same folder
  // watched twice gives the same id, counted. -1 when it cannot be watched
  // (missing, not a folder, the user's watch limit reached).
  int Watch(const std::string& folder);
  // Ends one Watch of that id.
  void Unwatch(int id);
  // The id is watched (a folder that went away no longer is).
  bool Watching(int id) const { return uses_.count(id) > 0; }

  // Reads what is pending without blocking: the ids of the watched folders
  // whose subfolders changed, each once however many changes a burst held.
  // A folder that went away is reported once more and no longer watched; an
  // overflow of the system's queue reports every folder.
  std::vector<int> ReadChanges();

 private:
  UniqueFd fd_;
  std::map<int, int> uses_;  // id → number of Watch calls
};

}  // namespace qy
