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

}  // namespace qy::paths
