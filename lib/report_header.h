// Looking into report files without loading them (titles, parameters and
// versions of report scripts and paged archives), and overwriting a few
// bytes found after a key inside any file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qy {

// Title, subtitle and parameter texts of a report script (in language
// `lang`) or of a paged archive (".rsl"). Message 4 for a missing script.
void ExtractReportTitle(const std::string& fileName, const std::string& lang, std::string& title,
                        std::string& subTitle, std::vector<std::string>& params);
// The value of the script's "VERSION=" line (its second line); messages 4, 1024.
std::string ExtractReportVersion(const std::string& fileName);
// Sets the default language of every report script under the folder.
void PatchReportDefaultLanguage(const std::string& folder, const std::string& lang);
// Overwrites, at `offset` bytes after the first occurrence of `key`, the
// first `count` bytes of `value`; the file keeps its modification time.
// Messages 4, 5, 11, and 3 when the key is not in the file.
void WriteAtKey(const std::string& fileName, const std::string& key, std::size_t offset,
                std::size_t count, const std::string& value);

}  // namespace qy
