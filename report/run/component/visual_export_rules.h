// The rules of the visual export dialog without its window: the format and
// its extension, the page range controls brought in line after each page
// action, the file name rebuilt from the folder, the prefix, the extension,
// the first page (image formats) and the compression, and send mode's
// temporary folder.
#pragma once

#include <cstdint>
#include <string>

#include "report/run/quillory.h"

namespace qy {

class TVisualExportRules {
 public:
  // The formats in the order of the radio group.
  enum TFormat { fmPdf, fmHtml, fmArchive, fmStandalone, fmBmp, fmJpeg, fmEmf };
  static constexpr int kFormats = 7;
  static const char* Extension(int format);
  // The file chooser's filter text of a format; 0 for the image formats.
  static std::int32_t FilterText(int format);
  // The radio button selected among the page choices.
  enum TPages { pgAll, pgPages, pgCurrent };

  explicit TVisualExportRules(TVisualExportChoice& choice) : choice_(choice) {}
  ~TVisualExportRules();
  TVisualExportRules(const TVisualExportRules&) = delete;
  TVisualExportRules& operator=(const TVisualExportRules&) = delete;

  // What the dialog shows.
  int Format = fmPdf;
  TPages Pages = pgPages;
  std::string StartText = "1", EndText;  // the spin edits' texts
  bool Compress = false;
  std::string FileName;  // the file name edit
  // The focus while the user acts: the controls it changes the rules of.
  bool StartFocused = false, EndFocused = false, PagesFocused = false;

  std::string OutputFolder, Prefix, TempFolder;
  const std::string& ExtensionChosen() const { return extension_; }

  // The dialog opens: the output folder (send mode: a new temporary
  // folder), the prefix, the format of the extension chosen before.
  void Show();
  void FormatClicked(int format);
  void CompressClicked(bool checked);
  // The user edited the file name: folder and prefix taken from it.
  void FileNameChanged(const std::string& text);
  void AllClicked();
  void CurrentPageClicked();
  void PagesClicked();
  void StartChanged(const std::string& text);
  void EndChanged(const std::string& text);
  // OK: the file name rebuilt; false when an existing file is not to be
  // replaced (610 answered no).
  bool CloseQuery();
  // The dialog closes: on OK the choice is filled; on Cancel send mode's
  // temporary folder goes with its content.
  void Close(bool ok);

 private:
  void AlignPages();
  void RebuildFileName();
  static std::int32_t PageOf(const std::string& text, std::int32_t empty);

  TVisualExportChoice& choice_;
  std::string extension_ = ".pdf";
};

}  // namespace qy
