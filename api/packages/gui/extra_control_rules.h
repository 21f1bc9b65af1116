// The rules of the packages' extra controls, without widgets: the folder
// choice dialog's start folder and parent button, the grid's alternate font,
// the image selector's indexes, the video launcher's texts and the pack-file
// paths of the folder tree.
#pragma once

#include <string>

namespace qy {

// The folder choice dialog.
struct DirectoryRules {
  // The folder the dialog opens on: `directory`, or `programFolder` when it
  // is empty, replaced by its parent while it does not exist (up to the
  // root).
  static std::string StartFolder(const std::string& directory, const std::string& programFolder);
  // The folder the parent button leads to; empty (button disabled) for a
  // root or a text that is no folder.
  static std::string ParentOf(const std::string& folder);
  // The dialog's caption: the title, else the language's text, else English.
  static std::string Caption(const std::string& title, const std::string& languageText);
};

// The grid draws a cell in the alternate font when it is in the alternate
// column, below the fixed rows, and a font name is set.
bool UsesAltFont(int column, int row, int fixedRows, int altFontCol,
                 const std::string& altFontName);

// The image selector offers the images of its list from the seventh on.
constexpr int kFirstOfferedImage = 6;
inline int ImageIndexOfItem(int item) { return item + kFirstOfferedImage; }
inline int ItemOfImageIndex(int imageIndex) { return imageIndex - kFirstOfferedImage; }

// The video launcher's label and hint from the clip's text: the part before
// the first ";" is the label; the rest, each "//" a line break, the hint.
struct LauncherTexts {
  std::string caption, hint;
};
LauncherTexts LauncherTextsOf(const std::string& text);
// The picture's left edge, centred: never left of the panel.
int CentredPictureLeft(int panelWidth, int pictureWidth);

// Pack files shown as leaves of the folder tree. A leaf has no folder of its
// own; its parent's folder holds it.
struct PackFileRules {
  // The folder of the selection, with a trailing "/".
  static std::string SelectedDirectory(const std::string& nodeFolder, bool hasParent,
                                       const std::string& parentFolder);
  // The full name of a selected leaf whose extension is `extension`
  // (ignoring case), else empty.
  static std::string SelectedPackFile(const std::string& nodeFolder, bool hasParent,
                                      const std::string& parentFolder, const std::string& text,
                                      const std::string& extension);
};

}  // namespace qy
