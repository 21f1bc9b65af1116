/*
 * Keeps the format, page range and file name of a visual export consistent while the user edits
 * them. Show must run first, since it fills the folder, prefix and extension that the other
 * methods build on. Each later change updates its own state and ends in RebuildFileName, page
 * changes by way of AlignPages. CloseQuery then checks the resulting name against the disk, and
 * Close(true) copies the result into choice_, which is otherwise only read here.
 */
#include "report/run/component/visual_export_rules.h"

#include <filesystem>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/run/devices/image_device.h"

namespace qy {

// The table follows the order of the fm values, with the image formats last because
// RebuildFileName tests Format >= fmBmp.
const char* TVisualExportRules::Extension(int format) {
  static const char* const kExtensions[kFormats] = {".pdf", ".htm", ".rsl", ".exe",
                                                    ".bmp", ".jpg", ".emf"};
  return kExtensions[std::clamp(format, 0, kFormats - 1)];
}

std::int32_t TVisualExportRules::FilterText(int format) {
  switch (format) {
    case fmPdf: return Msg::PdfFilesFilter;
    case fmHtml: return Msg::HtmlFilesFilter;
    case fmArchive: return Msg::ArchiveFilesFilter;
    case fmStandalone: return Msg::ProgramFilesFilter;
    default: return 0;
  }
}

TVisualExportRules::~TVisualExportRules() = default;

// Blank and unreadable text both give the caller's default: 1 for a start page, 0 for an end page.
std::int32_t TVisualExportRules::PageOf(const std::string& text, std::int32_t empty) {
  if (Trim(text).empty()) return empty;
  return TryQyStrToInt(Trim(text)).value_or(empty);
}

void TVisualExportRules::Show() {
  if (choice_.Send) {
    TempFolder = MakeTempDir();
    OutputFolder = TempFolder;
  } else if (!choice_.DefaultDir.empty()) {
    OutputFolder = choice_.DefaultDir;
  } else {
    const std::string folder = std::filesystem::path(choice_.ReportName).parent_path().string();
    OutputFolder = folder.empty() ? folder : WithEndSlash(folder);
  }
  Prefix = std::filesystem::path(choice_.ReportName).stem().string();
  const std::string chosen = std::filesystem::path(choice_.FileName).extension().string();
  // PDF stays selected when the extension of choice_.FileName is missing or matches no format.
  Format = fmPdf;
  for (int i = 0; i < kFormats; ++i)
    if (nocase::Equal(chosen, Extension(i))) Format = i;
  extension_ = Extension(Format);
  StartText = "1";
  AlignPages();
}

void TVisualExportRules::FormatClicked(int format) {
  Format = format;
  extension_ = Extension(format);
  RebuildFileName();
}

void TVisualExportRules::CompressClicked(bool checked) {
  Compress = checked;
  RebuildFileName();
}

void TVisualExportRules::FileNameChanged(const std::string& text) {
  const std::filesystem::path path(text);
  const std::string folder = path.parent_path().string();
  OutputFolder = folder.empty() ? folder : WithEndSlash(folder);
  Prefix = path.stem().string();
  // A page file's name gives back the prefix of the pages.
  const std::string marker = " " + LangStr(Msg::PageText) + " ";
  if (const auto at = Prefix.find(marker); at != std::string::npos) Prefix.resize(at);
  // Each key rebuilds the name with the extension after the caret: a name
  // typed with its extension would end with it twice ("x.pdf.pdf").
  while (!extension_.empty() && Prefix.size() >= extension_.size() &&
         nocase::Equal(Prefix.substr(Prefix.size() - extension_.size()), extension_))
    Prefix.resize(Prefix.size() - extension_.size());
  RebuildFileName();
}

void TVisualExportRules::AllClicked() {
  Pages = pgAll;
  StartText = "1";
  EndText = "0";
  AlignPages();
}

void TVisualExportRules::CurrentPageClicked() {
  Pages = pgCurrent;
  StartText = EndText = std::to_string(choice_.PreviewPage);
  AlignPages();
}

// After pgAll both fields are blank, so they become "1" and "0" here. AlignPages turns that pair
// back into pgAll unless PagesFocused or StartFocused is set.
void TVisualExportRules::PagesClicked() {
  Pages = pgPages;
  StartText = std::to_string(PageOf(StartText, 1));
  EndText = std::to_string(PageOf(EndText, 0));
  AlignPages();
}

void TVisualExportRules::StartChanged(const std::string& text) {
  Pages = pgPages;
  StartText = text;
  AlignPages();
}

void TVisualExportRules::EndChanged(const std::string& text) {
  Pages = pgPages;
  EndText = PageOf(text, 0) < 0 ? "0" : text;
  AlignPages();
}

void TVisualExportRules::AlignPages() {
  // Both numbers are read once, before the corrections below, so later tests see the range as
  // entered.
  const std::int32_t start = PageOf(StartText, 1), end = PageOf(EndText, 0);
  if (!Trim(StartText).empty() && !Trim(EndText).empty() && start == 1 && end == 0 &&
      !PagesFocused && !StartFocused)
    Pages = pgAll;
  if (start == choice_.PreviewPage && end == choice_.PreviewPage) Pages = pgCurrent;
  // The field being edited wins: typing start 7 against end 5 moves the end to 7. An end of 0 sets
  // no limit and is left alone.
  if (StartFocused && end != 0 && end < start) EndText = StartText;
  if (EndFocused && end != 0 && start > end) StartText = EndText;
  if (Pages == pgAll) StartText.clear();
  if (PageOf(EndText, 0) == 0) EndText.clear();
  RebuildFileName();
}

void TVisualExportRules::RebuildFileName() {
  // Compression takes precedence over the image page name, so a zipped image export shows one .zip
  // name.
  if (Compress) FileName = OutputFolder + Prefix + ".zip";
  else if (Format >= fmBmp)
    FileName =
        TImageDevice::GetPageFileName(OutputFolder, Prefix, PageOf(StartText, 1), extension_);
  else FileName = OutputFolder + Prefix + extension_;
}

bool TVisualExportRules::CloseQuery() {
  RebuildFileName();
  return !FileExists(FileName) || MsgConfirmation(Msg::OverwriteFile, FileName);
}

void TVisualExportRules::Close(bool ok) {
  if (ok) {
    choice_.StartPage = PageOf(StartText, 1);
    choice_.EndPage = PageOf(EndText, 0);
    choice_.Compress = Compress;
    // The name keeps the format's extension even when zipped, because EnterVisualExportParams
    // picks the channel from it and passes Compress separately.
    choice_.FileName = OutputFolder + Prefix + extension_;
  } else if (!TempFolder.empty()) {
    // Only a cancelled send removes its temporary folder; after ok the chosen file name still
    // points into it.
    DelTree(TempFolder, false);
    TempFolder.clear();
  }
}

}  // namespace qy
