// The device of the archive channel: the report's pages kept in one paged
// archive file (".rsl") that the archive viewers and the title reader open:
// a header with the title and the group levels, one record per page (the
// page as an enhanced metafile and its internet-link areas, each record one
// zlib stream with "Compress"), a page table, an index of the pages where
// the groups start and an index of the words printed in text fields. With
// "Standalone" the archive is appended to the stand-alone viewer's body as
// one self-displaying program; with "Zip" the output is delivered zipped.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "report/run/devices/page_file_device.h"

namespace qy {

// The words of the printed text fields and the pages they are printed on.
// Words are lower case without accents and sort by their bytes. From page 50
// on a word printed on too many pages is dropped for good (the stop list);
// past 10,000 words new words are ignored, and indexing ends when the stop
// list reaches 100,000 words.
class TKeywordIndex {
 public:
  static constexpr std::size_t kMaxWords = 10000;
  static constexpr std::size_t kMaxStopWords = 100000;
  static constexpr std::int32_t kStopListFromPage = 50;

  bool Active = true;
  bool StopListActive = false;
  using TWords = std::map<std::string, std::vector<std::int32_t>>;

  // Every run of two or more characters between separators is a word.
  void IndexWords(std::string_view text, std::int32_t page);
  void AddWord(std::string_view word, std::int32_t page);
  // At the page break that starts `page`.
  void PageStarted(std::int32_t page);
  // At the end of the run of `pages` pages.
  void Close(std::int32_t pages);
  const TWords& Words() const { return words_; }
  bool Stopped(const std::string& word) const { return stopWords_.count(word) != 0; }

 private:
  bool Accepts(std::size_t pageCount, std::int32_t page) const;
  void Check(std::int32_t page);
  TWords words_;
  std::set<std::string> stopWords_;
};

class TArchiveDevice : public TPageFileDevice {
 public:
  explicit TArchiveDevice(TQuillory& report);
  ~TArchiveDevice() override;

  // A run makes a new file.
  void OpenDevice() override;
  // The first call reads the channel parameters and writes the header.
  void InitPrintOut(const std::string& returnContext, TSkipMode skipMode) override;
  void NewPage() override;
  // An internet link is kept as an area of the page, not drawn.
  void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                 const std::string& text) override;
  // The stand-alone program's archive goes with the run, made or not.
  void CloseDevice(bool print) override;
  // Group starts and printed words feed the two indexes.
  void ExportElement(TReportElement& element) override;

  std::string FileName;     // delivered: the archive, or the program when stand-alone
  std::string ArchivePath;  // the archive written
  bool Compress = true;
  bool Standalone = false;
  TKeywordIndex Index;

 protected:
  void SavePage(std::int32_t pageNumber) override;
  void FinishOutput() override;
  std::vector<std::string> OutputNames() const override { return {FileName}; }
  // The stand-alone viewer's body in the suite's program folder.
  virtual std::string ViewerBodyPath() const;

 private:
  void CreateArchive();
  std::string HeaderBytes();
  void WriteBytes(std::string_view bytes);
  void AddGroupEntry();
  void MakeStandaloneFile();
  std::string OpenTarget(const std::string& path);

  UniqueFd file_;
  std::int64_t position_ = 0;
  std::vector<std::int32_t> pageOffsets_;
  int groupLevels_ = 0;
  std::string groupIndex_;    // its entries, encoded
  std::string previousKeys_;  // the key values of the last entry, encoded
  std::string areas_;         // the link areas of the page drawn now, encoded
  std::string workFolder_;    // holds the archive of a stand-alone program
};

}  // namespace qy
