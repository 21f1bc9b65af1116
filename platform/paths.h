// File-name helpers shared by every layer.
#pragma once

#include <string>

namespace qy::paths {

// Finds `name` inside `folder` ignoring case; an exact match wins. Returns the
// full path of the entry found, or an empty text when there is none.
std::string FindInFolderNoCase(const std::string& folder, const std::string& name);

// Resolves every component of `path` ignoring case (from the first component
// that does not exist as written). Returns the path found, or `path` unchanged
// when some component has no match.
std::string ResolveNoCase(const std::string& path);

// Folder part of a path, without the trailing '/' ("" when there is none).
std::string FolderOf(const std::string& path);

// File name without folder.
std::string NameOf(const std::string& path);

// Path without its extension (the last '.' of the name part).
std::string WithoutExtension(const std::string& path);

// Joins a folder and a name with one '/'.
std::string Join(const std::string& folder, const std::string& name);

// False when a component of `path` (the last one or a folder's, or one of
// the links' targets) is a symbolic link that a write must not follow: one
// owned neither by this user nor by the owner of its folder. This is the
// kernel's protected-symlinks rule, applied in every folder: a link that
// another user planted in a folder he can write to never turns our writes
// into writes to a file of ours elsewhere.
bool LinkIsTrusted(const std::string& path);

// open(2) of `path` with `flags` and `mode` that follows only the links
// LinkIsTrusted allows, walking the path one component at a time (no link
// swapped in meanwhile is followed either): -1 with errno ELOOP at a link
// it may not follow, else as open(2).
int OpenFollowingTrustedLinks(const std::string& path, int flags, unsigned mode = 0);

}  // namespace qy::paths

namespace qy::paths {

// Paths that arrive in Windows form from stored files. Backslashes become
// '/'; a drive letter "X:" is replaced by the folder mapped for that drive
// (the root folder when none is); a network path "\\server\share\rest" by the
// folder mapped for that share, else by /net/server/share/rest (where the
// automounter shows network shares). A path without backslashes or drive
// letter comes back unchanged. No file access.
std::string ToLocalForm(const std::string& path);

// ToLocalForm, then every component resolved ignoring case (ResolveNoCase).
std::string FromWindows(const std::string& path);

// Where a drive letter or a network share ("\\server\share", any case) lives here.
void MapDrive(char letter, const std::string& folder);
void MapShare(const std::string& share, const std::string& folder);
void ClearPathMappings();

}  // namespace qy::paths
