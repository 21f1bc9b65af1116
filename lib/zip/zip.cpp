/*
 * Packs folders and in-memory entries into zip archives and unpacks them again, through the libzip
 * entry points that Zip() hands out. Packing only registers sources; the reading and compressing
 * happen when zip_close runs, and a handle that is not closed is discarded. Unpacking first picks
 * and checks entries by index, then writes them one at a time relative to an open descriptor of
 * the destination, drawing on one shared byte budget. Callbacks are asked between files and, when
 * a folder is packed, during the closing too.
 */
#include "lib/zip/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/zip/zip_library.h"
#include "platform/fd.h"

namespace fs = std::filesystem;

namespace qy {

namespace {

// Drops the archive without writing pending changes, so an early return while packing abandons the
// work. After a successful zip_close the handle must be released, because libzip has already freed
// the archive.
struct TZipCloser {
  void operator()(zip_t* archive) const { Zip().zip_discard(archive); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

// An open entry belongs to its archive, so this handle has to go first; the functions here get
// that by declaring it after the archive handle or in an inner scope.
struct TZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().zip_fclose(file); }
};

bool Stopped(const TZipCallbacks& callbacks) { return callbacks.Abort && callbacks.Abort(); }

void Report(const TZipCallbacks& callbacks, const std::string& name, double done) {
  if (callbacks.Progress) callbacks.Progress(name, done);
}

// The files below `dir` as entry names ("sub/name"), links left out.
std::vector<std::string> FilesToZip(const fs::path& dir, const fs::path& archive) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_regular_file follows links, so a link to a file would pass it; the link test has to come
    // first.
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    // The archive may lie inside the folder being packed and must not pack itself. When it does
    // not exist yet the comparison gives false and the file is kept; whatever it leaves in `ec` is
    // replaced by increment(ec) before the loop tests it.
    if (fs::equivalent(it->path(), archive, ec)) continue;
    names.push_back(it->path().lexically_relative(dir).generic_string());
  }
  // Directory order differs between file systems; sorting makes the entry order depend on the
  // names alone.
  std::sort(names.begin(), names.end());
  return names;
}

// An entry name that could land outside the destination: absolute, with a
// drive, or with a ".." part (either separator).
bool UnsafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
    return true;
  // Refuses any name with a colon in second place, "c:x" as well as "c:\x".
  if (name.size() > 1 && name[1] == ':') return true;
  std::size_t start = 0;
  // Compares whole parts, so "a/../b" is refused while "a/..b" passes. For "a/.." the second round
  // runs from 2 to the end at 4 and still sees the last part. `start` may equal the size after a
  // trailing separator, which compares an empty part.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // Attributes that cannot be read count as a link, so the caller refuses the archive rather than
  // guess.
  if (Zip().zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
    return true;
  // Unix systems keep the file mode in the upper 16 bits: 0xA1FF0000 shifts to octal 120777, whose
  // type bits are those of a link. Entries from other systems are not taken for links.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Opens the folder `name` inside `parent`, creating it when missing; never
// through a link.
UniqueFd OpenSubFolder(int parent, const std::string& name) {
  // An existing name is accepted here whatever it is; the open below then fails unless it is a
  // real folder, since O_DIRECTORY rejects files and O_NOFOLLOW rejects links.
  if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The size an entry declares once unpacked (none when it declares none).
std::optional<std::uint64_t> DeclaredSize(zip_t* archive, zip_uint64_t index) {
  zip_stat_t st{};
  if (Zip().zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  return st.size;
}

enum class TExtracted { ok, failed, tooLarge };

// Writes one entry to `relative` below the folder `root`, within `budget`
// bytes (what is written is taken from it): an entry that unpacks to more
// than the budget is stopped there and its file removed; one that unpacks
// to more than it declared is damaged, stopped at its declared size.
TExtracted ExtractEntry(zip_t* archive, zip_uint64_t index, int root, const std::string& relative,
                        std::uint64_t& budget) {
  const auto failed = [](bool ok) { return ok ? TExtracted::ok : TExtracted::failed; };
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits at either separator and drops empty and "." parts: "a//./b.txt" gives "a" and "b.txt".
  while (start < relative.size()) {
    const std::size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
    if (end > start && relative.compare(start, end - start, ".") != 0)
      parts.push_back(relative.substr(start, end - start));
    start = end + 1;
  }
  const bool folderEntry = !relative.empty() && (relative.back() == '/' || relative.back() == '\\');
  // Nothing is left of a name such as "./": as a folder it is the root itself, which exists
  // already; as a file it has no name to write to.
  if (parts.empty()) return failed(folderEntry);
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return TExtracted::failed;
  // Works on a duplicate, because `folder` is replaced at each level and closing the caller's root
  // would break the next entry.
  UniqueFd folder(::dup(root));
  // For "a/b/" both parts are folders; for "a/b" only the first is, and the last part names the
  // file.
  const std::size_t folders = folderEntry ? parts.size() : parts.size() - 1;
  // Each level is opened relative to the one before, so a link already on disk cannot lead the
  // path elsewhere, which one open of the joined path would allow.
  for (std::size_t i = 0; i < folders && folder.IsOpen(); ++i)
    folder = OpenSubFolder(folder.Get(), parts[i]);
  if (!folder.IsOpen()) return TExtracted::failed;
  if (folderEntry) return TExtracted::ok;

  std::unique_ptr<zip_file_t, TZipFileCloser> entry(Zip().zip_fopen_index(archive, index, 0));
  if (!entry) return TExtracted::failed;
  UniqueFd out(::openat(folder.Get(), parts.back().c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out.IsOpen()) return TExtracted::failed;
  // An entry that fails part-way (bad data, a full disk) leaves no file.
  const auto discard = [&](TExtracted why) {
    out.Reset();
    ::unlinkat(folder.Get(), parts.back().c_str(), 0);
    return why;
  };
  // Counts down what the entry may still give; without a declared size the maximum leaves the
  // budget as the only limit.
  std::uint64_t declared = DeclaredSize(archive, index).value_or(UINT64_MAX);
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = Zip().zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) return discard(TExtracted::failed);
    if (n == 0) break;
    // Tested before the budget, so an entry that breaks both limits is reported as damaged, not as
    // too large. Both tests also keep the unsigned subtractions from wrapping.
    if (static_cast<std::uint64_t>(n) > declared) return discard(TExtracted::failed);
    declared -= static_cast<std::uint64_t>(n);
    if (static_cast<std::uint64_t>(n) > budget) return discard(TExtracted::tooLarge);
    budget -= static_cast<std::uint64_t>(n);
    if (!WriteAll(out.Get(), buffer, static_cast<std::size_t>(n)))
      return discard(TExtracted::failed);
  }
  // Some write errors only show up when the file is closed, so a failed close counts as a failed
  // entry.
  return out.Close() ? TExtracted::ok : discard(TExtracted::failed);
}

}  // namespace

bool TZip::ZipAddPath(const std::string& dir, const std::string& archiveFile) {
  if (!DirExists(dir)) return false;
  int error = 0;
  TZipHandle archive(Zip().zip_open(archiveFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) return false;
  const std::vector<std::string> names = FilesToZip(dir, archiveFile);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (Stopped(callbacks_)) return false;
    // Adding fills the first half of the progress: the second of four files reports 0.5 * 1 / 4 =
    // 0.125. With no files the loop does not run, so nothing is divided by zero.
    Report(callbacks_, names[i], 0.5 * static_cast<double>(i) / static_cast<double>(names.size()));
    const std::string path = (fs::path(dir) / names[i]).string();
    zip_source_t* source = Zip().zip_source_file_create(path.c_str(), 0, -1, nullptr);
    if (!source) return false;
    // The archive takes over the source only when the add succeeds; after a failure it must be
    // freed here.
    if (Zip().zip_file_add(archive.get(), names[i].c_str(), source,
                           ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      Zip().zip_source_free(source);
      return false;
    }
  }
  // The writing itself reports its progress and may be stopped; a stopped
  // or failed close removes what it had written.
  Zip().zip_register_progress_callback_with_state(
      archive.get(), 0.01,
      [](zip_t*, double done, void* state) {
        // Maps libzip's own 0 to 1 onto the second half: 0.4 becomes 0.7. The lambda captures
        // nothing, as a C callback requires, and gets the callbacks through `state`.
        Report(*static_cast<const TZipCallbacks*>(state), {}, 0.5 + done / 2);
      },
      nullptr, &callbacks_);
  Zip().zip_register_cancel_callback_with_state(
      archive.get(),
      [](zip_t*, void* state) {
        return Stopped(*static_cast<const TZipCallbacks*>(state)) ? 1 : 0;
      },
      nullptr, &callbacks_);
  if (Zip().zip_close(archive.get()) != 0) return false;
  // On success zip_close has freed the archive, so the handle must let go of it. After a failure
  // the archive still exists and the handle discards it.
  archive.release();
  return true;
}

void ZipDir(const std::string& dir, const std::string& archiveFile, TZipCallbacks callbacks) {
  if (FileExists(archiveFile)) DelFile(archiveFile);
  TZip zip(std::move(callbacks));
  // A stop asked for by the callback ends here as well and raises the same error as a failure.
  if (!zip.ZipAddPath(dir, archiveFile)) {
    std::error_code ec;
    fs::remove(archiveFile, ec);
    RaiseError(Msg::CantCreateFile, archiveFile);
  }
}

bool ZipWriteEntries(const std::string& archiveFile,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  TZipHandle archive(Zip().zip_open(archiveFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) return false;
  for (const auto& [name, content] : entries) {
    // The archive reads the buffers when it is closed: they live until then.
    zip_source_t* source =
        Zip().zip_source_buffer(archive.get(), content.data(), content.size(), 0);
    if (!source) return false;
    const zip_int64_t index =
        Zip().zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      Zip().zip_source_free(source);
      return false;
    }
  }
  if (Zip().zip_close(archive.get()) != 0) {
    std::error_code ec;
    fs::remove(archiveFile, ec);
    return false;
  }
  archive.release();
  return true;
}

std::optional<std::vector<std::pair<std::string, std::string>>> ZipReadEntries(
    const std::string& archiveFile, std::size_t maxTotal) {
  int error = 0;
  TZipHandle archive(Zip().zip_open(archiveFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t total = 0;
  const zip_int64_t count = Zip().zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    if (Zip().zip_stat_index(archive.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
      return std::nullopt;
    const std::string name = stat.name;
    if (name.empty() || name.back() == '/') continue;
    // `total` stays at or below `maxTotal`, so the difference cannot wrap. With a limit of 100 and
    // 60 used, an entry declaring 50 is refused before anything is inflated.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxTotal - total) return std::nullopt;
    std::unique_ptr<zip_file_t, TZipFileCloser> entry(
        Zip().zip_fopen_index(archive.get(), index, 0));
    if (!entry) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
      const zip_int64_t n = Zip().zip_fread(entry.get(), buffer, sizeof buffer);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      // An entry giving more than it declared counts too, and is damaged.
      if (static_cast<std::size_t>(n) > maxTotal - total) return std::nullopt;
      if ((stat.valid & ZIP_STAT_SIZE) && content.size() + static_cast<std::size_t>(n) > stat.size)
        return std::nullopt;
      total += static_cast<std::size_t>(n);
      content.append(buffer, static_cast<std::size_t>(n));
    }
    entries.emplace_back(name, std::move(content));
  }
  return entries;
}

bool TUnzip::UnzipExtract(const std::string& archiveFile, const std::string& fileSpec,
                          const std::string& destDir, bool withFolders) {
  int error = 0;
  TZipHandle archive(Zip().zip_open(archiveFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) return false;
  const zip_int64_t count = Zip().zip_get_num_entries(archive.get(), 0);
  // Every chosen entry is checked before anything is written.
  std::vector<std::pair<zip_uint64_t, std::string>> chosen;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* entryName = Zip().zip_get_name(archive.get(), index, 0);
    if (!entryName) return false;
    const std::string name = entryName;
    // "sub/a.txt" gives "a.txt"; "sub/" gives an empty name, which marks a folder entry.
    const std::string fileName = name.substr(
        name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    const bool folderEntry = fileName.empty();
    // Folder entries skip the mask: they are chosen exactly when folders are kept. An empty
    // `fileSpec` stands for "*.*".
    if (folderEntry ? !withFolders : !MatchesMask(fileName, fileSpec.empty() ? "*.*" : fileSpec))
      continue;
    if (UnsafeEntryName(name) || IsLinkEntry(archive.get(), index)) return false;
    chosen.emplace_back(index, withFolders ? name : fileName);
  }
  if (chosen.empty()) return false;
  // An archive that says it unpacks past the cap is refused before anything is written.
  std::uint64_t budget = Process().qyMaxUnzipBytes, declared = 0;
  // Entries that declare no size add nothing here; the running budget in ExtractEntry catches them
  // while they unpack.
  for (const auto& entry : chosen) declared += DeclaredSize(archive.get(), entry.first).value_or(0);
  if (declared > budget) RaiseError(Msg::DataTooLarge, archiveFile);
  if (!DirExists(destDir)) MakeDir(destDir);
  UniqueFd root(::open(destDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.IsOpen()) return false;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (Stopped(callbacks_)) return false;
    Report(callbacks_, chosen[i].second,
           static_cast<double>(i) / static_cast<double>(chosen.size()));
    const TExtracted extracted =
        ExtractEntry(archive.get(), chosen[i].first, root.Get(), chosen[i].second, budget);
    if (extracted == TExtracted::tooLarge) {
      // It unpacked to more than it said: the files written so far go too.
      for (std::size_t done = 0; done < i; ++done)
        ::unlinkat(root.Get(), chosen[done].second.c_str(), 0);
      RaiseError(Msg::DataTooLarge, archiveFile);
    }
    if (extracted != TExtracted::ok) return false;
  }
  Report(callbacks_, {}, 1.0);
  return true;
}

bool UnzipExtract(const std::string& archiveFile, const std::string& fileSpec,
                  const std::string& destDir, bool withFolders) {
  return TUnzip().UnzipExtract(archiveFile, fileSpec, destDir, withFolders);
}

void UnzipFile(const std::string& archiveFile, const std::string& destDir,
               TZipCallbacks callbacks) {
  if (!TUnzip(std::move(callbacks)).UnzipExtract(archiveFile, "*.*", destDir, true))
    RaiseError(Msg::FileCorrupted, archiveFile);
}

}  // namespace qy
