/*
 * Turns what the archive reader holds into the lists the viewer window works with. Open drops the
 * former archive, opens the new one and builds the keyword list once for it, while ReadPage
 * refills the areas for one page at a time and marks those whose link was visited. VisitedLinks is
 * left alone by Open, Close and ReadPage, so a link stays marked from page to page.
 */
#include "programs/slidereel/leafcabinet.h"

#include <algorithm>
#include <filesystem>

#include "lib/formats.h"
#include "lib/strings/characters.h"

namespace qy::slidereel {
namespace {

std::string FoldedCase(const std::string& word) { return LocaleLowerCase(word); }

}  // namespace

TLeafcabinet::TLeafcabinet() { reader_.Ways = TArchiveReadingWays::StandAloneViewer(); }
TLeafcabinet::~TLeafcabinet() { Close(); }

void TLeafcabinet::Open(const std::string& fileName) {
  Close();
  reader_.Open(fileName);
  ReadKeywords();
}

void TLeafcabinet::Close() {
  reader_.Close();
  keywords_.clear();
  areas_.clear();
}

void TLeafcabinet::ReadKeywords() {
  // The reader keeps every entry in byte order; the search lists each word
  // once, in an order that ignores case.
  for (const auto& [word, pages] : reader_.Keywords()) {
    const std::string folded = FoldedCase(word);
    // The binary search needs the list sorted by folded word at every step. From "Zoo", "apple",
    // "zoo" in byte order, "apple" goes in before "Zoo", and "zoo" then meets "Zoo" and is
    // dropped.
    auto at = std::lower_bound(
        keywords_.begin(), keywords_.end(), folded,
        [](const TLeafKeyword& k, const std::string& w) { return FoldedCase(k.Word) < w; });
    if (at != keywords_.end() && FoldedCase(at->Word) == folded) continue;
    keywords_.insert(at, TLeafKeyword{word, pages});
  }
}

void TLeafcabinet::ReadPage(std::int32_t n) {
  // Emptied before the read, so that a page that raises leaves no areas of the former one.
  areas_.clear();
  reader_.ReadPage(n);
  for (const TArchiveActiveArea& a : reader_.Areas()) {
    TSlideActiveArea area;
    area.Left = a.Left;
    area.Top = a.Top;
    area.Right = a.Right;
    area.Bottom = a.Bottom;
    area.TextX = a.X;
    area.TextY = a.Y;
    area.FontName = a.FontName;
    area.FontSize = a.FontSize;
    area.FontStyle = a.FontStyle;
    area.Text = a.Text;
    area.Link = a.Link;
    areas_.push_back(std::move(area));
  }
  UpdateAreaStates();
}

void TLeafcabinet::UpdateAreaStates() {
  for (TSlideActiveArea& area : areas_) {
    const bool visited =
        std::find(VisitedLinks.begin(), VisitedLinks.end(), area.Link) != VisitedLinks.end();
    area.State = visited ? TSlideActiveArea::asVisited : TSlideActiveArea::asNotVisited;
  }
}

std::string TLeafcabinet::GetTitle() const {
  if (!reader_.Title().empty()) return reader_.Title();
  return std::filesystem::path(reader_.FileName()).filename().string();
}

std::int32_t TLeafcabinet::PageOfKeys(const TDataRecord& keys) {
  return reader_.FindPageAtKey(keys);
}

std::vector<TLeafGroup> TLeafcabinet::Groups() {
  std::vector<TLeafGroup> groups;
  const TFormatSettings fs;
  for (TDataRecord* keys : reader_.GroupsInFileOrder()) {
    TLeafGroup group;
    group.Keys = keys;
    // The key record's number serves as the page its group starts on.
    group.Page = group.Keys->RecNo;
    for (int level = 0; level < KeyCount(); ++level)
      group.Texts.push_back(
          group.Keys->ValueAsFormatted(level, KeyFormats()[std::size_t(level)], fs));
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace qy::slidereel
