// Files and folders: path forms, folder tests, copying with progress and a
// stop flag, deleting, folder creation, temporary names, listing and
// searching, relative paths with folder aliases, the local-or-shared file
// choice and the mapping of web-style paths for programs inside a web site.
//
// Paths are this system's paths ('/' separators); paths read from stored
// files pass through paths::FromWindows first. Path comparisons ignore the
// case of letters, as names are resolved ignoring case throughout the suite.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qy {

// The progress callback and stop flag of copies (CopyCallBack, StopCopy...)
// and the abort flag of searches (qyAbortGetFileNames) belong to the run
// context; the suite and web site folders to the process state.

// --- Path forms (no file access) ---
std::string WithEndSlash(const std::string& path);
std::string WithoutEndSlash(const std::string& path);  // the root "/" stays
std::string WithBeginSlash(const std::string& path);
std::string WithoutBeginSlash(const std::string& path);  // "//x" keeps both
std::string ParentDir(const std::string& path);  // "/a/b" → "/a", "/a" → "/", "/" → ""
std::string RootDir(const std::string& path);
std::string CheckExtension(const std::string& name, const std::string& ext);
std::string ExtractFilePrefix(const std::string& name);  // name cut before its first '.'
void ExtractCommandParams(const std::string& commandLine, std::string& program,
                          std::string& params);

// --- Folder and file tests ---
bool FileExists(const std::string& name);  // a file that is not a folder
bool DirExists(const std::string& path);
bool DirContains(const std::string& dir, const std::string& path);
bool IsLocal(const std::string& path);  // false on a network file system
bool IsTempDir(const std::string& path);
bool LocalOrSharedDirContains(const std::string& localDir, const std::string& sharedDir,
                              const std::string& path);
std::string LocalOrSharedFileName(const std::string& name, const std::string& localDir,
                                  const std::string& sharedDir);
std::string CurrentDir();
bool IsFileReadOnly(const std::string& name);
// True when another holder keeps the file locked for writing (or it cannot be
// opened for writing). Clears the read-only mark first.
bool IsFileLocked(const std::string& name);
std::int64_t SizeOfFile(const std::string& name);  // 0 when it cannot be opened
std::int64_t SizeOfFiles(const std::string& mask);
std::int64_t DirFileCount(const std::string& dir);
std::string RealCaseFileName(const std::string& name);

// --- Actions ---
void CheckFileExists(const std::string& name);
void SetFileReadWrite(const std::string& name);
// Waits until the file is no longer locked (message 11 after `seconds`).
void WaitForUnlock(const std::string& name, int seconds = 30);
void CopyFile(const std::string& source, const std::string& dest);
void CopyFileIfExists(const std::string& source, const std::string& dest);
void CopyFiles(const std::string& mask, const std::string& destDir);
void CopyTree(const std::string& sourceDir, const std::string& destDir);
void DelFile(const std::string& name);
void EmptyTree(const std::string& dir);
void DelTree(const std::string& dir, bool raiseErrors);
void RenameDir(const std::string& oldDir, const std::string& newDir);
void MakeDir(const std::string& dir);
// A new, unique name "__" + random + ext in dir: with an extension the file is
// created (empty, private to the user), without one the folder is created.
std::string GetTempFileName(const std::string& dir, const std::string& ext);
std::string MakeTempDir();
void GetDirNames(const std::string& dir, const std::string& base, std::vector<std::string>& list,
                 bool recursive);
void GetFileNames(const std::string& dir, const std::string& mask, const std::string& base,
                  std::vector<std::string>& list, bool recursive);
void SearchFiles(const std::string& root, const std::string& folderName, const std::string& mask,
                 std::vector<std::string>& list);
std::string SearchFile(const std::string& root, const std::string& folderName,
                       const std::string& mask);
std::string ExtractRelativePath(const std::string& path, const std::string& base, bool allowAlias);
std::string PhysicalLocation(const std::string& path, const std::string& base);

// Opens a file for reading and writing while denying other writers: an
// open-file-description write lock, which every program of the suite honours
// (IsFileLocked, DelFile). The descriptor, or -1 when the file cannot be
// opened or another holder has it locked.
int OpenFileDenyWriters(const std::string& name);

// True when a file name matches a Windows-style mask ("*.*", "*.qnd", "a?.txt"),
// ignoring case.
bool MatchesMask(const std::string& name, const std::string& mask);

// The temporary folder, with a trailing '/'.
std::string GetTempDir();

}  // namespace qy
