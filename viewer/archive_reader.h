// Reads a paged archive: a ".rsl" file, the archive carried by a
// self-displaying program (after its marker), or a plain ".emf" file shown
// as a one-page archive. Header versions 0 to 4 are read. The file is never
// trusted: every offset and count is checked against the file size and the
// others before it is used, and an inflated page may not pass 64 MiB; a
// faulty file raises 1268 at opening or 3 on a page, never more.
//
// Only the page shown is in memory; the page table, the group index and the
// keywords are read once at opening.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"
#include "output/page/display_list.h"
#include "platform/fd.h"
#include "report/run/archive_report.h"
#include "viewer/active_area.h"  // TFieldAreaStatus

namespace qy {

class TGraphicPrinter;

// A link area of the page read last, in the page's pixels.
struct TArchiveActiveArea {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int32_t X = 0, Y = 0;   // where the text starts
  std::int16_t FontSize = 0;   // points
  std::uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strikeout
  std::string FontName, Text, Link;
  TFieldAreaStatus Status = faNormal;
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= Left && x <= Right && y >= Top && y <= Bottom;
  }
};

// The title field: title, then subtitle and parameter text, each
// introduced by the bytes 7C A7.
struct TArchiveTitle {
  std::string Title, SubTitle, Params;
};
TArchiveTitle SplitArchiveTitle(std::string_view field);

// The 80-bit extended real of a group key, decoded without the machine's
// long double (infinities and NaNs as they are).
long double DecodeExtended(const std::uint8_t bytes[10]);

// Where the archive starts in a program file: just after the marker, which
// is looked for from byte 400,000 in 10,000-byte blocks that overlap by 13
// bytes; -1 when there is none.
std::int64_t FindArchiveStart(int fd);

// The print parameters as the printing reads them.
struct TArchivePrintRange {
  std::int32_t StartPage = 1, EndPage = 0;  // 0: the last page
  int Parity = 0;                           // 0 all, 1 odd, 2 even
  std::int32_t Copies = 1;
  std::string Printer;
  // The pages one copy prints, in order.
  std::vector<std::int32_t> Pages(std::int32_t pageCount) const;
};
TArchivePrintRange ReadPrintRange(const std::vector<std::string>& options);

// The keyword dialog's list for a typed prefix: accents removed and cut to
// 255 characters, the sorted keywords from the first not below it, as long
// as they begin with it exactly. The indexes of the keywords listed.
std::vector<int> ArchiveKeywordMatches(
    const std::vector<std::pair<std::string, std::vector<std::int32_t>>>& keywords,
    const std::string& prefix);

// How a reader takes the format. The suite's programs read the first 500
// header bytes, cut the title field of every version at "|§" (keeping the
// subtitle and parameter text) and read a key text up to its NUL. The
// stand-alone viewer reads 150 header bytes (a version 0 or 1 title stops
// where they end), cuts the title of versions 3 and 4 only (the whole field
// is the title of the others) and ends the group index at a string key above
// 30 characters or a memo or image key above 254 (the pages stay readable).
struct TArchiveReadingWays {
  std::size_t HeaderRead = 500;
  std::uint8_t TitleCutFromVersion = 0;
  std::size_t MaxStringKey = 0;  // characters; 0: any length
  std::size_t MaxMemoKey = 0;
  static TArchiveReadingWays StandAloneViewer() { return {150, 3, 30, 254}; }
};

class TArchiveReader : public TArchiveReport {
 public:
  static constexpr std::size_t kMaxPageBytes = 64u << 20;  // an inflated page
  static constexpr std::int64_t kMarkerSearchStart = 400000;
  // Set before Open.
  TArchiveReadingWays Ways;

  TArchiveReader();
  ~TArchiveReader() override;

  // Raises 4 (missing), 5 (cannot open), 1268 (not an archive, or one whose
  // tables contradict each other or the file), 1293 (a version above 4).
  void Open(const std::string& fileName) override;
  void Close();
  bool IsOpen() const { return fd_.IsOpen() || singleMetafile_; }
  std::string GetTitle() const override;
  // Shows the archive through OnPreview.
  void Preview() override;
  // Prints the pages the print parameters ask for (Options), from a second
  // reader of the same file: the one a window shows stays as it is.
  void Print() override;
  // Loads page n (from 1); raises 3 when the page cannot be read.
  void ReadPage(std::int32_t n);
  std::int32_t NumberOfPages() const;
  // The page where the group with these key values starts (the best match
  // in key order); 0 without groups.
  std::int32_t FindPageAtKey(const TDataRecord& keys);
  // Follows an area's link (web and mail addresses only) and marks it visited.
  void RunLink(TArchiveActiveArea& area);
  // Every area's status from the visited links.
  void UpdateVisited();

  // What the program installs: showing the archive in a window (none:
  // Preview only opens it); opening a link (none: the desktop's opener).
  std::function<void(TArchiveReader&)> OnPreview;
  std::function<bool(const std::string& address)> OpenLink;

  // ----- Read at opening
  const std::string& FileName() const { return fileName_; }
  std::uint8_t Version() const { return version_; }
  bool Compressed() const { return compressed_; }
  bool SingleMetafile() const { return singleMetafile_; }
  std::int64_t DataStart() const { return dataStart_; }
  std::uint8_t Orientation() const { return orientation_; }
  std::int16_t PaperSize() const { return paperSize_; }
  const std::string& Title() const { return title_; }
  const std::string& SubTitle() const { return subTitle_; }
  const std::string& ParamText() const { return paramText_; }
  int LevelCount() const { return int(levelTypes_.size()); }
  const std::vector<std::uint8_t>& LevelTypes() const { return levelTypes_; }
  const std::vector<std::string>& LevelNames() const { return levelNames_; }
  const std::vector<std::string>& LevelFormats() const { return levelFormats_; }
  // The group index in key order; each key record's RecNo is the page where
  // the group starts.
  TDataIndex* GroupIndex() { return groupIndex_.get(); }
  // The same key records in the order the file holds them.
  const std::vector<TDataRecord*>& GroupsInFileOrder() const { return groupsInFileOrder_; }
  const TQyFieldDefs& LevelDefs() const { return levelDefs_; }
  // Keywords sorted by their bytes, each with its pages.
  const std::vector<std::pair<std::string, std::vector<std::int32_t>>>& Keywords() const {
    return keywords_;
  }
  const std::vector<std::int32_t>& PageOffsets() const { return pageOffsets_; }

  // ----- The page read last
  std::int32_t PageRead() const { return pageRead_; }
  std::uint8_t PageOrientation() const { return pageOrientation_; }
  const page::PageDisplayList& PageMetafile() const { return pageMetafile_; }
  std::vector<TArchiveActiveArea>& Areas() { return areas_; }
  void ClearActiveAreas() { areas_.clear(); }

  std::vector<std::string> VisitedLinks;
  bool AbortRequested = false;

 private:
  void ReadHeader();
  void ReadPageTable();
  void ReadGroupIndex();
  void ReadKeywords();
  // `size` bytes at an archive position; 1268 when the file ends first.
  std::vector<std::uint8_t> ReadBytes(std::int64_t at, std::int64_t size) const;
  [[noreturn]] void NotAnArchive() const;
  std::vector<std::uint8_t> PageRecord(std::int32_t n) const;
  void ParsePage(const std::vector<std::uint8_t>& record);
  void PrintPages(TGraphicPrinter& printer, const TArchivePrintRange& range);

  UniqueFd fd_;
  std::string fileName_;
  std::int64_t fileSize_ = 0;   // the archive's bytes, from the data start
  std::int64_t dataStart_ = 0;  // the archive's place in the file
  std::int64_t headerEnd_ = 0;
  std::uint8_t version_ = 0;
  bool compressed_ = false;
  bool singleMetafile_ = false;
  std::uint8_t orientation_ = 0;
  std::int16_t paperSize_ = 0;
  std::string title_, subTitle_, paramText_;
  std::int64_t pageTableOffset_ = 0, groupIndexOffset_ = 0, keywordIndexOffset_ = 0;
  std::vector<std::uint8_t> levelTypes_;
  std::vector<std::string> levelNames_, levelFormats_;
  TQyFieldDefs levelDefs_;
  std::unique_ptr<TDataIndex> groupIndex_;
  std::vector<TDataRecord*> groupsInFileOrder_;  // owned by groupIndex_
  std::vector<std::pair<std::string, std::vector<std::int32_t>>> keywords_;
  std::vector<std::int32_t> pageOffsets_;
  std::int32_t pageRead_ = 0;
  std::uint8_t pageOrientation_ = 0;
  page::PageDisplayList pageMetafile_;
  std::vector<TArchiveActiveArea> areas_;
};

}  // namespace qy
