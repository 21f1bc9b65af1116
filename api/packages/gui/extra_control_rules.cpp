/*
 * Works out folders, names, texts and positions for the extra controls without touching a widget.
 * The functions keep no state between calls; StartFolder and ParentOf ask the file system, the
 * others go by their arguments alone. An empty string serves as the answer "none", which callers
 * test before they use a result.
 */
#include "api/packages/gui/extra_control_rules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lib/files.h"
#include "lib/strings/characters.h"

namespace qy {
namespace {

// An empty folder stays empty; a slash added to it would name the root.
std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string DirectoryRules::StartFolder(const std::string& directory,
                                        const std::string& programFolder) {
  std::string folder = directory.empty() ? programFolder : directory;
  // A path to a file climbs as well, since only directories stop the loop. If only "/home/a"
  // exists, "/home/a/b/c" ends there.
  while (!folder.empty() && !std::filesystem::is_directory(folder)) {
    const std::string parent = ParentDir(folder);
    // A folder that is its own parent cannot be climbed further; without this the loop would not
    // end.
    if (parent == folder) break;
    folder = parent;
  }
  return folder;
}

std::string DirectoryRules::ParentOf(const std::string& folder) {
  if (folder.empty() || !std::filesystem::is_directory(folder)) return {};
  // Trailing slashes go first, so that "/home/a/" is treated as "/home/a"; the last character
  // stays, which keeps the root "/" whole.
  std::string bare = folder;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  const std::string parent = ParentDir(bare);
  return parent == bare ? std::string() : parent;
}

std::string DirectoryRules::Caption(const std::string& title, const std::string& languageText) {
  if (!title.empty()) return title;
  return languageText.empty() ? "Directory Selection" : languageText;
}

bool UsesAltFont(int column, int row, int fixedRows, int altFontCol,
                 const std::string& altFontName) {
  return column == altFontCol && row >= fixedRows && !altFontName.empty();
}

LauncherTexts LauncherTextsOf(const std::string& text) {
  const std::size_t semicolon = text.find(';');
  LauncherTexts texts;
  texts.caption = text.substr(0, semicolon);
  // "Intro;First//Second" gives the caption "Intro" and a hint of two lines. Without a semicolon
  // the whole text is the caption and the hint is empty.
  std::string hint = semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1);
  for (std::size_t at = hint.find("//"); at != std::string::npos; at = hint.find("//", at + 1))
    hint.replace(at, 2, "\n");
  texts.hint = hint;
  return texts;
}

int CentredPictureLeft(int panelWidth, int pictureWidth) {
  // Halves round away from zero: 128 and 101 give 13.5, so 14. A picture of 140 would give -6 and
  // is held at 0.
  return std::max(0, static_cast<int>(std::lround((panelWidth - pictureWidth) / 2.0)));
}

std::string PackFileRules::SelectedDirectory(const std::string& nodeFolder, bool hasParent,
                                             const std::string& parentFolder) {
  return WithSlash(nodeFolder.empty() && hasParent ? parentFolder : nodeFolder);
}

std::string PackFileRules::SelectedPackFile(const std::string& nodeFolder, bool hasParent,
                                            const std::string& parentFolder,
                                            const std::string& text, const std::string& extension) {
  if (!nodeFolder.empty() || !hasParent || extension.empty()) return {};
  const std::string name = WithSlash(parentFolder) + text;
  const std::string ext = std::filesystem::path(text).extension().string();
  // The extension may come with or without its dot: "dat" and ".dat" both accept "Map.DAT". A file
  // named just ".dat" has no extension for std::filesystem and is refused.
  const std::string wanted = extension.front() == '.' ? extension : "." + extension;
  return SameTextAscii(ext, wanted) ? name : std::string();
}

}  // namespace qy
