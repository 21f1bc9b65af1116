/*
 * Turns path text into the forms the callers need, tests, copies, moves and deletes files and
 * folders, and gathers names into lists. Folder walks work on a list that ListFolder takes
 * beforehand, so the walk can delete or create entries without disturbing the iteration. The tree
 * and mask copies hand each file to CopyFile, which takes its stop flag and progress counters from
 * CurrentRun(); CopyFiles sets these up first, while CopyTree leaves that to its caller. DelFile
 * and IsFileLocked both find out about other holders by trying the write lock of
 * OpenFileDenyWriters. Failures mostly leave through RaiseError, but several tests turn them into
 * a plain answer such as 0, false or an empty list.
 */
#include "lib/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/system.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "platform/special_folders.h"
#include "platform/ui_service.h"

namespace qy {

namespace fs = std::filesystem;

namespace {

// At most this many bytes are copied between two looks at the stop flag and two progress reports.
constexpr std::size_t kCopyBlock = 10000;

// The two flags are independent: a link to a folder has both set, and a link whose target is
// missing has just isLink.
struct Entry {
  std::string name;
  bool isDir = false;
  bool isLink = false;
};

// Used by the walks that take a mask. CopyTree, DirFileCount and EmptyTree do not ask it, so they
// handle files with a leading dot as well.
bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Sub-folders whose name sorts below "0" byte for byte are passed over by
// every walk: "." and "..", and names beginning with a blank or one of
// ! " # $ % & ' ( ) * + , - . /
bool PassedOver(const std::string& name) { return name.compare("0") < 0; }

// The entries of a folder, in a stable order (names compared in capitals).
std::vector<Entry> ListFolder(const std::string& dir) {
  // A folder that is missing or cannot be read gives an empty list, not an error; callers that
  // must tell the difference test DirExists themselves.
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    Entry e;
    e.name = it->path().filename().string();
    std::error_code ignore;
    // is_symlink looks at the entry itself while is_directory follows the link. The walks need
    // both answers to stay out of linked folders.
    e.isLink = it->is_symlink(ignore);
    e.isDir = it->is_directory(ignore);
    entries.push_back(std::move(e));
  }
  // The system returns entries in no particular order. Names equal in capitals are ordered by
  // their own bytes, so "A.txt" comes before "a.txt" on each run.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const std::string ua = nocase::Upper(a.name), ub = nocase::Upper(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return entries;
}

// Absolute and without "." or ".." components.
std::string Expanded(const std::string& path) {
  // Works on the text alone after the current folder is put in front, so the path need not exist
  // and links are not resolved: "/a/b/../c/" becomes "/a/c".
  std::error_code ec;
  fs::path p = fs::absolute(path.empty() ? "." : path, ec);
  std::string s = p.lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The caller's mask split into its folder and its name pattern.
void SplitMask(const std::string& mask, std::string& folder, std::string& pattern) {
  const auto slash = mask.find_last_of('/');
  folder = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
  pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  if (pattern.empty()) pattern = "*.*";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // This recognises one file under two names, through hard or symbolic links, but it fails when
  // either file is missing; the resolved paths are compared then.
  if (fs::equivalent(a, b, ec)) return true;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  // Resolving yields an empty path on failure, and two failures must not count as the same file.
  return !ca.empty() && ca == cb;
}

}  // namespace

// --- Path forms ---

std::string WithEndSlash(const std::string& path) {
  // An empty path stays empty: a slash here would turn "the current folder" into the root once a
  // name is appended.
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

std::string WithoutEndSlash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

std::string WithBeginSlash(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return "/" + path;
}

std::string WithoutBeginSlash(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  if (path.size() >= 2 && path[1] == '/') return path;
  return path.substr(1);
}

std::string ParentDir(const std::string& path) {
  const std::string p = WithoutEndSlash(path);
  if (p.empty() || p == "/") return {};
  const auto slash = p.find_last_of('/');
  // A lone relative name has no parent, which ends the climb in RootDir and the recursion in
  // MakeDir.
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string RootDir(const std::string& path) {
  std::string last;
  // Keeps the last parent before the climb runs out: "/a/b" passes "/a" and "/" and gives "/",
  // while "a/b/c" passes "a/b" and gives "a". A path without a parent gives an empty result.
  for (std::string p = ParentDir(path); !p.empty(); p = ParentDir(p)) last = p;
  return WithoutEndSlash(last);
}

std::string CheckExtension(const std::string& name, const std::string& ext) {
  if (name.empty()) return {};
  if (paths::WithoutExtension(name) != name) return name;
  if (!ext.empty() && ext[0] == '.') return name + ext;
  return name + "." + ext;
}

std::string ExtractFilePrefix(const std::string& name) {
  const std::string file = paths::NameOf(name);
  return file.substr(0, file.find('.'));
}

void ExtractCommandParams(const std::string& commandLine, std::string& program,
                          std::string& params) {
  program = commandLine;
  params.clear();
  // The search for the separating space starts at the first dot, so blanks in folder names before
  // it stay in the program: "/my apps/tool.exe -x 1" gives "/my apps/tool.exe" and "-x 1". Without
  // a dot, or a space after it, the whole line is the program.
  const auto dot = commandLine.find('.');
  if (dot == std::string::npos) return;
  const auto space = commandLine.find(' ', dot);
  if (space == std::string::npos) return;
  program = commandLine.substr(0, space);
  params = commandLine.substr(space + 1);
}

// --- Tests ---

bool FileExists(const std::string& name) {
  struct stat st {};
  // stat follows links, so a link to a missing target does not exist for this test.
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirContains(const std::string& dir, const std::string& path) {
  if (dir.empty()) return false;
  // The slash on both sides keeps "/data2" from counting as inside "/data", and makes a folder
  // contain itself.
  return nocase::StartsWith(WithEndSlash(Expanded(path)), WithEndSlash(Expanded(dir)));
}

bool IsLocal(const std::string& path) {
  struct statfs fsInfo {};
  // A path that cannot be examined, such as one not created yet, counts as local.
  if (::statfs(Expanded(path).c_str(), &fsInfo) != 0) return true;
  switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
      return false;
    default: return true;
  }
}

bool IsTempDir(const std::string& path) { return DirContains(GetTempDir(), path); }

bool LocalOrSharedDirContains(const std::string& localDir, const std::string& sharedDir,
                              const std::string& path) {
  return (!localDir.empty() && DirContains(localDir, path)) ||
         (!sharedDir.empty() && DirContains(sharedDir, path));
}

std::string LocalOrSharedFileName(const std::string& name, const std::string& localDir,
                                  const std::string& sharedDir) {
  const std::string local = WithEndSlash(localDir) + name;
  if (FileExists(local)) return local;
  const std::string shared = WithEndSlash(sharedDir) + name;
  if (FileExists(shared)) return shared;
  // With neither file present the caller still gets the local name, so a result does not prove
  // that the file exists.
  return local;
}

std::string CurrentDir() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

bool IsFileReadOnly(const std::string& name) {
  struct stat st {};
  // Looks at the owner's write bit, not at whether this process may write; a missing file is not
  // read-only.
  return FileExists(name) && ::stat(name.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

int OpenFileDenyWriters(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // The zeroed fields matter: start 0 with length 0 covers the whole file however far it grows,
  // and this kind of lock requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this open file, not to the process, so a second open in the same program
  // conflicts too. It lasts until the descriptor is closed, and the call does not wait.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    // Set after close, which may change errno itself. DelFile relies on this value to tell a held
    // lock from a file that could not be opened.
    errno = EAGAIN;  // held by another
    return -1;
  }
  return fd;
}

bool IsFileLocked(const std::string& name) {
  if (!FileExists(name)) return false;
  // A failure to clear the mark is not reported here; the open below then decides the answer.
  try {
    SetFileReadWrite(name);
  } catch (const ECorvalenError&) {
  }
  // The lock is taken for the test and released on return, so the answer holds for that moment and
  // reserves nothing for the caller.
  UniqueFd fd(OpenFileDenyWriters(name));
  return fd.Get() < 0;
}

std::int64_t SizeOfFile(const std::string& name) {
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return 0;
  const off_t end = ::lseek(fd.Get(), 0, SEEK_END);
  return end < 0 ? 0 : static_cast<std::int64_t>(end);
}

std::int64_t SizeOfFiles(const std::string& mask) {
  std::string folder, pattern;
  SplitMask(mask, folder, pattern);
  std::int64_t total = 0;
  // CopyFiles takes this sum as its 100 percent, so the tests that choose files here must stay the
  // same as its own.
  for (const auto& e : ListFolder(folder))
    if (!e.isDir && !IsHidden(e.name) && MatchesMask(e.name, pattern))
      total += SizeOfFile(folder + e.name);
  return total;
}

std::int64_t DirFileCount(const std::string& dir) {
  std::int64_t count = 0;
  const std::string d = WithEndSlash(dir);
  for (const auto& e : ListFolder(dir)) {
    if (!e.isDir) {
      // Counts links to files and names with a leading dot; a linked folder is neither counted nor
      // entered.
      ++count;
    } else if (!PassedOver(e.name) && !e.isLink) {
      count += DirFileCount(d + e.name);
    }
  }
  return count;
}

std::string RealCaseFileName(const std::string& name) { return paths::ResolveNoCase(name); }

// --- Actions ---

void CheckFileExists(const std::string& name) {
  if (!FileExists(name)) RaiseError(Msg::FileNotFound, name);
}

void SetFileReadWrite(const std::string& name) {
  if (!IsFileReadOnly(name)) return;
  struct stat st {};
  // The mask drops the file type bits that stat reports and keeps the permission bits: 0444
  // becomes 0644.
  if (::stat(name.c_str(), &st) != 0 || ::chmod(name.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    RaiseError(Msg::CantOpenFile, name);
}

void WaitForUnlock(const std::string& name, int seconds) {
  // A steady clock keeps changes of the system time from shortening or stretching the wait. The
  // lock is tested before the deadline, so 0 seconds still gives one try.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    ProcessMessages();
    if (!IsFileLocked(name)) return;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  RaiseError(Msg::FileLocked, name);
}

void CopyFile(const std::string& source, const std::string& destination) {
  if (!FileExists(source)) RaiseError(Msg::FileNotFound, source);
  TRunContext& run = CurrentRun();
  // The percentage below divides by BytesToCopy, so whoever sets a callback and calls CopyFile or
  // CopyTree directly must set the total first.
  if (run.CopyCallBack && run.BytesToCopy == 0)
    RaiseError(Msg::InternalError, "CopyFile : BytesToCopy=0");

  std::string dest = Expanded(destination);
  // Expanded has removed a final slash, so the caller's own text is looked at for it. With source
  // "/in/a.txt", "/out/" means "/out/a.txt" even when "/out" does not exist yet.
  if (DirExists(dest) || (!destination.empty() && destination.back() == '/')) {
    MakeDir(dest);
    dest = WithEndSlash(dest) + paths::NameOf(source);
  }
  // Compared as the files they name, before the destination is touched:
  // deleting the destination must never delete the source.
  if (SameFile(source, dest)) return;

  // Opened before the old destination is removed, so a source that cannot be read does not cost
  // the file already there.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) RaiseError(Msg::CantOpenFile, source);
  struct stat st {};
  const bool stated = ::fstat(in.Get(), &st) == 0;
  ::unlink(dest.c_str());
  // A program stays a program: the copy keeps the source's execute bits.
  const mode_t mode = stated && (st.st_mode & 0111) ? 0755 : 0644;
  // The old name was unlinked above, so this normally makes a new file, and other hard links to
  // the old one keep their content. O_TRUNC covers an unlink that failed.
  UniqueFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (out.Get() < 0) RaiseError(Msg::CantCreateFile, dest);

  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    // The flag is not cleared here: one left set from earlier ends a direct call before its first
    // block.
    if (run.StopCopy) {
      // A stopped copy must not look like a complete file.
      out.Reset();
      ::unlink(dest.c_str());
      RaiseError(Msg::ProcessAborted, dest);
    }
    const ssize_t got = ReadUpTo(in.Get(), buffer.data(), buffer.size());
    if (got < 0) RaiseError(Msg::CantOpenFile, source);
    if (got == 0) break;
    if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(got)))
      RaiseError(Msg::DiskFull, "");
    if (run.CopyCallBack) {
      // The count runs on across the files of one CopyFiles call. With 80000 bytes to copy, the
      // first full block makes 12.5 percent, reported as 12, and the third 37.5, reported as 38,
      // since ties go to the even number in the default rounding mode.
      run.BytesCopied += got;
      run.CopyCallBack(static_cast<std::int32_t>(std::nearbyint(
          static_cast<double>(run.BytesCopied) * 100.0 / static_cast<double>(run.BytesToCopy))));
    }
    ProcessMessages();
  }
  // Done after the last write, which would otherwise set the modification time to now.
  if (stated) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.Get(), times);
  }
}

void CopyFileIfExists(const std::string& source, const std::string& dest) {
  if (FileExists(source)) CopyFile(source, dest);
}

void CopyFiles(const std::string& mask, const std::string& destDir) {
  TRunContext& run = CurrentRun();
  run.StopCopy = false;
  // Summing the sizes opens each matching file, so it is done just when someone wants the
  // progress.
  if (run.CopyCallBack) {
    run.BytesCopied = 0;
    run.BytesToCopy = SizeOfFiles(mask);
  }
  std::string folder, pattern;
  SplitMask(mask, folder, pattern);
  for (const auto& e : ListFolder(folder)) {
    // A stop noticed inside CopyFile leaves by its exception; this ends the loop quietly when the
    // flag is seen between two files.
    if (run.StopCopy) break;
    // The final slash makes CopyFile treat the target as a folder and create it if needed.
    if (!e.isDir && !IsHidden(e.name) && MatchesMask(e.name, pattern))
      CopyFile(folder + e.name, WithEndSlash(destDir));
  }
}

void CopyTree(const std::string& sourceDir, const std::string& destDir) {
  const std::string source = WithEndSlash(sourceDir), dest = WithEndSlash(destDir);
  // Made before looking at the contents, so empty folders are copied too.
  if (!DirExists(dest)) MakeDir(dest);
  for (const auto& e : ListFolder(sourceDir)) {
    if (!e.isDir) {
      CopyFile(source + e.name, dest + e.name);
    } else if (!PassedOver(e.name) && !e.isLink) {  // a linked folder could loop
      CopyTree(source + e.name, dest + e.name);
    }
  }
}

void DelFile(const std::string& name) {
  if (!FileExists(name)) return;
  // A file another holder keeps locked is not deleted, as on systems where
  // an open file cannot be removed.
  UniqueFd lock(OpenFileDenyWriters(name));
  // Just a held lock prevents the attempt. A file that cannot be opened for another reason, such
  // as a read-only one, still goes to unlink, which depends on the rights to the folder. Our own
  // lock is kept until the name is gone.
  const bool failed = (lock.Get() < 0 && errno == EAGAIN) || ::unlink(name.c_str()) != 0;
  // A failure on this one name is passed over so that it does not end EmptyTree, but the file left
  // behind still makes the rmdir in DelTree fail.
  if (failed && !nocase::Equal(paths::NameOf(name), "THUMBS.DB")) RaiseError(Msg::FileLocked, name);
}

void EmptyTree(const std::string& dir) {
  if (!DirExists(dir)) return;
  const std::string d = WithEndSlash(dir);
  for (const auto& e : ListFolder(dir)) {
    // Unlike the copying walk, this one does not ask PassedOver: folders such as ".cache" are
    // deleted as well. Errors inside a subfolder are swallowed and show up later, when the folder
    // above cannot be removed.
    if (e.isDir && !e.isLink) {
      if (e.name != "." && e.name != "..") DelTree(d + e.name, false);
    } else if (e.isLink) {
      ::unlink((d + e.name).c_str());  // the link, never what it points at
    } else {
      DelFile(d + e.name);
    }
  }
}

void DelTree(const std::string& dir, bool raiseErrors) {
  try {
    EmptyTree(dir);
    // Testing again lets a folder that does not exist count as deleted.
    if (DirExists(dir) && ::rmdir(WithoutEndSlash(dir).c_str()) != 0)
      RaiseError(Msg::CantDelete, dir);
  } catch (const ECorvalenError&) {
    // Whatever failed further down, the caller gets one message that names the folder it asked
    // for.
    if (raiseErrors) RaiseError(Msg::CantDelete, dir);
  }
}

namespace {
// True when CopyTree would leave part of the tree behind: a linked folder or
// one that the walk passes over, at any depth.
bool CopyTreeLeavesSomething(const std::string& dir) {
  const std::string d = WithEndSlash(dir);
  // These tests must mirror those of CopyTree: RenameDir deletes the old tree on the strength of
  // this answer. Links are settled before the recursion, so it cannot loop through them.
  for (const auto& e : ListFolder(dir))
    if (e.isDir && (e.isLink || PassedOver(e.name) || CopyTreeLeavesSomething(d + e.name)))
      return true;
  return false;
}
}  // namespace

void RenameDir(const std::string& oldDir, const std::string& newDir) {
  // One rename moves everything the folder holds; the copy below is for a
  // target on another file system or one that already holds files.
  if (DirExists(oldDir) &&
      ::rename(WithoutEndSlash(oldDir).c_str(), WithoutEndSlash(newDir).c_str()) == 0)
    return;
  // The copy merges into an existing target: files of the same name are replaced and the others
  // stay.
  CopyTree(oldDir, newDir);
  // Deleting what the copy passed over would lose it: the old folder stays.
  if (CopyTreeLeavesSomething(oldDir)) RaiseError(Msg::CantDelete, oldDir);
  DelTree(oldDir, true);
}

void MakeDir(const std::string& dir) {
  if (DirExists(dir)) return;
  const std::string parent = ParentDir(dir);
  // Missing parents are made from the outermost inwards.
  if (!parent.empty() && !DirExists(parent)) MakeDir(parent);
  // Another program may create the folder between the test and this call; that counts as success.
  if (::mkdir(WithoutEndSlash(dir).c_str(), 0777) != 0 && !DirExists(dir))
    RaiseError(Msg::CantCreateDirectory, dir);
}

std::string GetTempFileName(const std::string& dir, const std::string& ext) {
  // The extension is appended as given, so it must bring its own dot. The calls below replace the
  // six X characters in place, which is why they need a writable buffer.
  std::string name = WithEndSlash(dir) + "__XXXXXX" + ext;
  if (ext.empty()) {
    if (::mkdtemp(name.data()) == nullptr) RaiseError(Msg::CantCreateDirectory, dir);
  } else {
    // The suffix length tells the call where the X characters end. The empty file stays behind to
    // keep the name taken.
    const int fd = ::mkstemps(name.data(), static_cast<int>(ext.size()));
    if (fd < 0) RaiseError(Msg::CantCreateFile, name);
    ::close(fd);
  }
  return name;
}

std::string MakeTempDir() {
  const std::string dir = WithEndSlash(GetTempFileName(GetTempDir(), ""));
  // The empty extension has already created the folder, so this normally finds it there. Nothing
  // here removes it later; that is up to the caller.
  MakeDir(dir);
  return dir;
}

void GetDirNames(const std::string& dir, const std::string& base, std::vector<std::string>& list,
                 bool recursive) {
  const std::string d = WithEndSlash(dir);
  for (const auto& e : ListFolder(dir)) {
    if (!e.isDir || e.isLink || PassedOver(e.name)) continue;
    // A folder comes out with a leading slash, a file without: under base "/data", "/data/sub" is
    // listed as "/sub" and "/data/a.txt" as "a.txt". An entry outside a non-empty base raises an
    // error.
    list.push_back(ExtractRelativePath(d + e.name, base, false));
    if (recursive) GetDirNames(d + e.name, base, list, true);
  }
}

void GetFileNames(const std::string& dir, const std::string& mask, const std::string& base,
                  std::vector<std::string>& list, bool recursive) {
  if (!DirExists(dir)) return;
  const std::string pattern = mask.empty() ? "*.*" : mask;
  const std::string d = WithEndSlash(dir);
  const std::vector<Entry> entries = ListFolder(dir);
  for (const auto& e : entries) {
    // An abort returns with the names found so far. The flag is not cleared here, so a direct
    // caller must do it, as SearchFiles does.
    if (CurrentRun().qyAbortGetFileNames) return;
    if (!e.isDir && !IsHidden(e.name) && MatchesMask(e.name, pattern))
      list.push_back(ExtractRelativePath(d + e.name, base, false));
  }
  if (!recursive) return;
  ProcessMessages();
  // The files of a folder are listed before those of its subfolders, and the one listing serves
  // both loops.
  for (const auto& e : entries) {
    if (CurrentRun().qyAbortGetFileNames) return;
    if (e.isDir && !e.isLink && !IsHidden(e.name) && !PassedOver(e.name))
      GetFileNames(d + e.name, pattern, base, list, true);
  }
}

void SearchFiles(const std::string& root, const std::string& folderName, const std::string& mask,
                 std::vector<std::string>& list) {
  CurrentRun().qyAbortGetFileNames = false;
  // This system has one tree: an empty root searches it from "/".
  GetFileNames(root.empty() ? "/" : root, mask, "", list, true);
  if (folderName.empty()) return;
  // Going backwards keeps an erase from shifting entries not yet visited.
  for (std::size_t i = list.size(); i-- > 0;) {
    const std::string folder = WithoutEndSlash(paths::FolderOf(list[i]));
    const auto slash = folder.find_last_of('/');
    // Just the innermost folder counts: "Logs" keeps "/a/logs/x.txt" and drops
    // "/a/logs/old/x.txt".
    if (slash == std::string::npos || !nocase::Equal(folder.substr(slash + 1), folderName))
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

std::string SearchFile(const std::string& root, const std::string& folderName,
                       const std::string& mask) {
  std::vector<std::string> list;
  SearchFiles(root, folderName, mask, list);
  // The search runs to its end first; the result is the first match in walking order.
  return list.empty() ? std::string() : list.front();
}

std::string ExtractRelativePath(const std::string& path, const std::string& base, bool allowAlias) {
  if (path.empty() || path[0] != '/') return path;
  if (base.empty()) return path;
  if (DirContains(base, path)) {
    // The cut goes by the length of base as given, while the test above compared expanded forms.
    // Both paths should therefore be written in the same form, without ".." parts.
    const std::string rest = path.size() > base.size() ? path.substr(base.size()) : std::string();
    if (FileExists(base + rest)) return WithoutBeginSlash(rest);
    return WithBeginSlash(rest);
  }
  if (!allowAlias) RaiseError(Msg::CantAliasPath, path);
  // A path outside the base carries its folder in brackets: "/other/f.txt" becomes
  // "[/other/]f.txt".
  return "[" + WithoutEndSlash(paths::FolderOf(path)) + "/]" + paths::NameOf(path);
}

std::string PhysicalLocation(const std::string& path, const std::string& base) {
  // Outside mute mode nothing is mapped, and a path containing a colon is handed back as it is.
  if (!CurrentRun().qyMuteMode || path.find(':') != std::string::npos) return path;
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos && base.empty())
    return path;
  // A file path already inside the site is physical as it stands.
  if (!Process().qyWebsiteRootPath.empty() && !path.empty() && path[0] == '/' &&
      path.rfind("//", 0) != 0 && DirContains(Process().qyWebsiteRootPath, path))
    return Expanded(path);

  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  // Two leading slashes mean the root of the site, and base is ignored; other paths are taken from
  // base, or from the site root when base is empty.
  if (result.rfind("//", 0) != 0) {
    std::string b = base;
    if (b.empty()) b = Process().qyWebsiteRootPath;
    if (b.empty()) RaiseError(Msg::ConfigValueNotFound, "WebsiteRoot");
    result = WithBeginSlash(result);
    // Each leading ".." moves the base up one folder: "../img/a.png" with base "/site/pages/"
    // becomes "/img/a.png" under "/site", giving "/site/img/a.png".
    while (result.rfind("/..", 0) == 0) {
      result.erase(0, 3);
      b = ParentDir(b);
    }
    result = WithoutEndSlash(b) + WithBeginSlash(result);
  } else {
    if (Process().qyWebsiteRootPath.empty()) RaiseError(Msg::ConfigValueNotFound, "WebsiteRoot");
    result = WithEndSlash(Process().qyWebsiteRootPath) + result.substr(2);
  }
  // Inside a web site, ".." anywhere may not climb out of it.
  const std::string normal = fs::path(result).lexically_normal().string();
  // The test needs the normalized text: under site root "/site", "/site/a/../../etc" has become
  // "/etc" and is refused. Without a site root this test does not apply.
  if (!Process().qyWebsiteRootPath.empty() &&
      (normal.empty() || normal[0] != '/' || !DirContains(Process().qyWebsiteRootPath, normal)))
    RaiseError(Msg::CantAliasPath, path);
  return normal;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  // "*.*" and "*" take every name, with or without a dot, as on Windows.
  if (mask.empty() || mask == "*.*" || mask == "*") return true;
  // A backslash is an ordinary character here, and "*" also matches a leading dot, so callers that
  // want such names left out ask IsHidden first.
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::string GetTempDir() { return WithEndSlash(special::TempDir()); }

}  // namespace qy
