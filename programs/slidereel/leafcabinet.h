// The stand-alone viewer's reader: the archive appended to the viewer's own
// program file (or any ".rsl", or a program named ".exe"), read through the
// suite's archive reader, which checks every offset, length and count against
// the file, caps inflated pages and bounds texts (1268 at opening, 3 on a
// page, 1293 for a version above 4), in the viewer's own ways: 150 header
// bytes, the title cut at "|§" for versions 3 and 4 only, string keys of at
// most 30 characters. This class adds what the viewer sees of it: its areas
// with their visited state, keywords as the search lists them, the group
// records for the tree in file order. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/records.h"
#include "output/page/display_list.h"
#include "viewer/archive_reader.h"

namespace qy::slidereel {

// A clickable area of the page shown, in the page's own units (its size at
// 100 %).
struct TSlideActiveArea {
  enum TState : std::uint8_t { asNotVisited, asJustClicked, asVisited };
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int32_t TextX = 0, TextY = 0;
  std::string FontName;
  std::int16_t FontSize = 0;
  std::uint8_t FontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
  std::string Text, Link;
  TState State = asNotVisited;
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= Left && x <= Right && y >= Top && y <= Bottom;
  }
};

struct TLeafKeyword {
  std::string Word;
  std::vector<std::int32_t> Pages;
};

// One group record: its key values as shown in the tree and the page it
// starts on.
struct TLeafGroup {
  std::vector<std::string> Texts;  // each key formatted with its display format
  TDataRecord* Keys = nullptr;     // owned by the reader's group index
  std::int32_t Page = 0;
};

class TLeafcabinet {
 public:
  TLeafcabinet();
  ~TLeafcabinet();
  TLeafcabinet(const TLeafcabinet&) = delete;
  TLeafcabinet& operator=(const TLeafcabinet&) = delete;

  // An empty name opens the program's own file and looks for the archive
  // after its marker, as for a name ending in ".exe". Raises 4, 5, 1268,
  // 1293.
  void Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return reader_.IsOpen(); }
  // Reads page n (from 1) with its areas; raises 3.
  void ReadPage(std::int32_t n);
  std::int32_t PageCount() const { return reader_.NumberOfPages(); }
  // The title, or the file's name without its folder.
  std::string GetTitle() const;
  // The page where the group of these key values starts (the best match).
  std::int32_t PageOfKeys(const TDataRecord& keys);

  const std::string& FileName() const { return reader_.FileName(); }
  std::uint8_t Version() const { return reader_.Version(); }
  bool Compressed() const { return reader_.Compressed(); }
  const std::string& Title() const { return reader_.Title(); }
  int KeyCount() const { return reader_.LevelCount(); }
  const std::vector<std::string>& KeyNames() const { return reader_.LevelNames(); }
  const std::vector<std::string>& KeyFormats() const { return reader_.LevelFormats(); }
  const std::vector<std::uint8_t>& KeyTypes() const { return reader_.LevelTypes(); }
  // The group records in the order the file holds them.
  std::vector<TLeafGroup> Groups();
  // Sorted without regard to case; a word met again is left out.
  const std::vector<TLeafKeyword>& Keywords() const { return keywords_; }

  const page::PageDisplayList& Page() const { return reader_.PageMetafile(); }
  std::uint8_t PageOrientation() const { return reader_.PageOrientation(); }
  std::vector<TSlideActiveArea>& Areas() { return areas_; }

  // The links clicked since the program started.
  std::vector<std::string> VisitedLinks;
  // Each area visited (2) when its link is among the visited ones, else 0.
  void UpdateAreaStates();

 private:
  void ReadKeywords();

  TArchiveReader reader_;
  std::vector<TLeafKeyword> keywords_;
  std::vector<TSlideActiveArea> areas_;
};

}  // namespace qy::slidereel
