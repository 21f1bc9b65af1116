// Small text files that several programs read and write at once (INI files,
// the emulated registry). A change is a read-modify-write under an exclusive
// lock on the file, written to a temporary file in the same folder and
// renamed over the original, so readers always see a whole file and two
// writers never lose each other's changes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace qy {

// Identity of a file's current content: changes whenever the file is replaced
// or rewritten. All zero when the file does not exist.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0;
  long long mtimeSec = 0, mtimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path);

// A new file written beside `path` that takes its place once whole. Where
// the file system allows it the file has no name while it is written
// (O_TMPFILE), so a program killed meanwhile leaves nothing behind; else (or
// when `named`, for writers that open the file by its name) it is a hidden
// ".name.qy-XXXXXX" file of the same folder. A named file is locked (flock) from
// its naming until it is placed, so that RemoveStaleTemporaries tells it from
// one a killed writer left. A file never placed is removed when this goes.
class ReplacementFile {
 public:
  explicit ReplacementFile(std::string path, bool named = false);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The descriptor to write to; negative, with errno set, when no file could
  // be made. It belongs to this object.
  int Fd() const { return fd_; }
  // The hidden name of a named file (empty for an unnamed one).
  const std::string& TempName() const { return temp_; }
  // The file it replaces.
  const std::string& Path() const { return path_; }
  // Closes the file and renames it over `path`; false, with errno set and
  // the new file removed, when that fails.
  bool Place();

 private:
  // Locks the file; false when another holds it locked.
  bool HoldLock();

  std::string path_;
  std::string temp_;  // its hidden name, once it has one
  int fd_ = -1;
  int lockFd_ = -1;  // a second descriptor of the file holding its lock until placed
};

// Removes hidden temporaries of `path` (".name.qy-XXXXXX", ours, and
// ".name.XXXXXX" as earlier versions named them) that a killed writer left
// behind: those no live writer holds locked.
void RemoveStaleTemporaries(const std::string& path);

// Removes the hidden temporaries of every file of `folder` that killed
// writers left there: files and folders of this user named as ours
// (".name.qy-XXXXXX") that no live writer holds locked. A program calls it
// before it writes there, whatever it writes.
void RemoveStaleTemporariesIn(const std::string& folder);

// A new hidden folder beside `path` (".name.qy-XXXXXX") for files that take
// their places in `path` later, one by one. It is locked while this lives,
// so that RemoveStaleTemporariesIn tells it from one a killed writer left,
// and goes with what is left in it when this goes.
class HiddenFolder {
 public:
  explicit HiddenFolder(const std::string& path);
  ~HiddenFolder();
  HiddenFolder(const HiddenFolder&) = delete;
  HiddenFolder& operator=(const HiddenFolder&) = delete;

  // The folder made; empty, with errno set, when none could be.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lockFd_ = -1;
};

// Runs `change` on the file's current text (empty when the file does not
// exist) while holding an exclusive lock, and writes the result back
// atomically when `change` returns true (temporaries of writers killed
// earlier are removed meanwhile). Returns false, with errno set, when
// the file cannot be locked or written; the file is then left as it was.
// A path that is a symbolic link stays one: the file it leads to is updated.
// `written`, when given, receives the stamp of the file written, all zero
// when none was or another writer replaced it already.
bool UpdateFileAtomically(const std::string& path,
                          const std::function<bool(std::string& text)>& change,
                          FileStamp* written = nullptr);

}  // namespace qy
