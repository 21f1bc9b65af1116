// Shell, file and folder routines for programs built on the component
// packages and for the companion programs: folder names and sizes,
// relative paths, file dates, INI copies, the parameters of a report file,
// the program that opens a file type, the business version of our
// programs, configuration text replacement, the default paper size, an
// information box that can be silenced, named shared memory, HTTP GET,
// POST and downloads, zip lists and the suite's file scrambler. Failures
// raise the suite's numbered errors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/datatypes.h"
#include "lib/dates.h"
#include "lib/system/registry.h"

namespace qy {

// ----- Folders and paths
// The last folder's name of a path ("/a/b/" and "/a/b" give "b"; "/" gives "").
std::string DirName(const std::string& path);
// The bytes of every file below the folder. Sub-folders whose name sorts
// below "0" (".", "..", names beginning with "-", "+" or "#"...) are not
// entered; links to folders are not followed.
std::int64_t DirSize(const std::string& folder);
// A name relative to a base: "[WINDOWS]x" (any case) lies in the suite's
// settings folder (the machine-wide INI files), "[SYSTEM]x" in the suite's
// program folder, "[folder]x" in that folder, "x" in `base`; an absolute
// name stays. 2 "ExpandRelativePath" for "[" without "]".
std::string ExpandRelativePath(const std::string& name, const std::string& base);
// The report parameters a report file declares before its data part:
// name and type ("String" to "Boolean" only). 4 when the file is missing.
std::vector<std::pair<std::string, TDataType>> ExtractReportParameters(
    const std::string& reportFile);

// ----- Files
// Sets the file's modification date (date 0: today) to date + time, local
// time. 5 with the name when the file cannot be opened for writing.
void SetFileDate(const std::string& fileName, TDateTime date, TDateTime time);
void SetAllFilesDate(const std::string& folder, TDateTime date, TDateTime time);
// Replaces every section of the destination by the source's keys and values.
void CopyIniFile(const std::string& source, const std::string& destination);
// The program that opens files of the extension (".pdf"), from the desktop's
// default application for the type (xdg-mime); empty when there is none.
std::string GetFileEditor(const std::string& extension);
// "major.minor", then the release's digits when not 0, then the letter of
// the build ("a" for 1) when not 0, from the version note of one of our
// ELF files (version_note.h); empty for a file without one.
std::string GetFileBusinessVersion(const std::string& fileName);
// The four numbers (major, minor, release, build) of that note; false when
// the file has none.
bool ReadFileVersionNote(const std::string& fileName, std::uint16_t (&numbers)[4]);
std::string BusinessVersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                std::uint16_t build);
// In every value of the key (and of its sub-keys when asked), the first
// occurrence of `oldText` (any case) becomes `newText`.
void ConfigReplaceValues(TConfigRoot root, const std::string& key, const std::string& oldText,
                         const std::string& newText, bool withSubKeys);
// The paper of /etc/papersize (PAPERCONF names another file) as a Windows
// paper-size number: 1 letter, 5 legal, 8 A3, 9 A4, 11 A5...; without
// one, letter for the United States and Canada (LC_PAPER, LANG), else A4.
std::int16_t GetDefaultPaperSize();
// Brings the window (an X11 id) to the front of the session's display: a
// minimised window is shown again first; the window manager is asked to
// make it the active window, or, without one, it is raised and given the
// input focus. True when it is the foreground window afterwards; false
// without a display or for an id that names no window.
bool ForceForegroundWindow(std::uint64_t window);
// Shows the pending multi-line message with a check box against showing it
// again; `dontDisplayAgain` gives the check box's first and last state.
void MsgMultiInfoAndDontDisplayAgain(bool& dontDisplayAgain);

// ----- Named shared memory (readable and writable by this user only)
class TSharedMem {
 public:
  // Opens the block of that name, or creates it of `size` bytes; 2
  // "TSharedMem: " + the system's reason when it cannot.
  TSharedMem(const std::string& name, std::uint32_t size);
  ~TSharedMem();
  TSharedMem(const TSharedMem&) = delete;
  TSharedMem& operator=(const TSharedMem&) = delete;
  const std::string& Name() const { return name_; }
  std::uint32_t Size() const { return size_; }
  bool Created() const { return created_; }
  void* View() const { return view_; }

 private:
  int handle_ = -1;
  std::string name_;
  std::uint32_t size_;
  bool created_ = false;
  void* view_ = nullptr;
};

// ----- Internet
// Each non-blank line "name=value" of the field list is percent-encoded.
// GET sends them as the query; 6 "ParseUrl" without "//", 79 without a
// session, 80 when the site does not answer or answers other than 2xx.
std::string InternetGet(const std::string& url, const std::vector<std::string>& fields);
// Downloads the URL into the file (a name without folder lies in the suite
// folder): true when it arrived whole. A failed transfer or an answer other
// than 2xx raises 107 and leaves no file; an existing file is replaced only
// by a complete download.
bool DownloadFile(const std::string& url, const std::string& fileName);
// True when the file exists, else, once the user agrees, downloads the
// site's file of the same name (2 "DownloadFileIfNotExists" for a site
// that is not http:// or https://).
bool DownloadFileIfNotExists(const std::string& fileName, const std::string& siteUrl);

// ----- Zip lists: every name whole, whatever its length or blanks
// Adds the files under their own names (no folder); false for an empty list
// or when the archive cannot be made.
bool ZipAddFileList(const std::vector<std::string>& files, const std::string& zipFile);
// Adds the files of the folder and its sub-folders whose name matches one
// of the patterns ("*.qnd", "Sales?.csv"), with their folders below it.
bool ZipAddFiles(const std::string& folder, const std::vector<std::string>& patterns,
                 const std::string& zipFile);

// ----- The suite's file scrambler (an obfuscation, not a cipher)
// Scrambles the file in place with `direction`; -direction restores it.
// The file's date is kept. 5 with the name when it cannot be opened.
void EncryptFile(const std::string& fileName, std::int32_t direction);
void EncryptTree(const std::string& folder, std::int32_t direction);

}  // namespace qy
