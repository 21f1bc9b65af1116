// Zip archives (libzip): packing a folder into an archive and extracting
// files from one. An extraction writes only inside its destination folder:
// an archive whose entries would land elsewhere is refused as a whole.
// Every call raises 11920 when libzip itself cannot be loaded.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qy {

struct TZipCallbacks {
  // The file at hand and the fraction of the operation done (0 to 1).
  std::function<void(const std::string& name, double done)> Progress;
  // Asked between files and while the archive is written: true stops the
  // operation, which then fails and leaves no archive behind.
  std::function<bool()> Abort;
};

// The zip side: one archive written per call.
class TZip {
 public:
  explicit TZip(TZipCallbacks callbacks = {}) : callbacks_(std::move(callbacks)) {}
  // Packs every file below `dir` (sub-folders kept in the entry names, links
  // left out) into a new archive `archiveFile`; false when it fails or is
  // stopped, and then no archive is left.
  bool ZipAddPath(const std::string& dir, const std::string& archiveFile);

 private:
  TZipCallbacks callbacks_;
};

// Replaces `archiveFile` by an archive of `dir`: 11 when the old archive
// cannot be deleted, 9 (with the archive's name) when the new one cannot be
// made.
void ZipDir(const std::string& dir, const std::string& archiveFile, TZipCallbacks callbacks = {});

// Writes a new archive `archiveFile` of the given entries (name, content),
// in that order; false, and no archive left, when it cannot.
bool ZipWriteEntries(const std::string& archiveFile,
                     const std::vector<std::pair<std::string, std::string>>& entries);

// Reads every file entry of an archive into memory, by name; nullopt when
// the archive cannot be read, an entry inflates past the size it declares
// (a damaged archive, stopped there) or its entries would inflate beyond
// `maxTotal` bytes together (what an entry declares and what it really
// gives count).
std::optional<std::vector<std::pair<std::string, std::string>>> ZipReadEntries(
    const std::string& archiveFile, std::size_t maxTotal);

// The unzip side.
class TUnzip {
 public:
  explicit TUnzip(TZipCallbacks callbacks = {}) : callbacks_(std::move(callbacks)) {}
  // Extracts the entries whose file name matches `fileSpec` ("*.*", "Sample*.*",
  // ignoring case) into `destDir` (created when missing); `withFolders`: an
  // entry keeps its folders below destDir, else it lands in destDir itself.
  // False when the archive cannot be read, nothing matches, an entry fails
  // (bad data, or more data than it declares: stopped at its declared size),
  // the operation is stopped, or an entry would land outside destDir (an
  // absolute name, "..", a link): then nothing is written. Raises 1239 (the
  // archive's name) when the chosen entries unpack past the process's cap
  // (qyMaxUnzipBytes, "MaxUnzipMegabytes"), leaving none of them behind.
  bool UnzipExtract(const std::string& archiveFile, const std::string& fileSpec,
                    const std::string& destDir, bool withFolders);

 private:
  TZipCallbacks callbacks_;
};

bool UnzipExtract(const std::string& archiveFile, const std::string& fileSpec,
                  const std::string& destDir, bool withFolders);
// Extracts the whole archive with its folders; 3 (the archive's name) when
// it cannot.
void UnzipFile(const std::string& archiveFile, const std::string& destDir,
               TZipCallbacks callbacks = {});

}  // namespace qy
