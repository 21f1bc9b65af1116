// The print sequence codec: item texts read into panel states, written
// back, and the faults of the bad ones.
#include "designer/print_sequence.h"

#include <gtest/gtest.h>

#include "lib/msg_names.h"

namespace qy::design {
namespace {

// The braces fill TSequenceItem by position. The last four values are all bools, so a changed
// field order would still compile and quietly swap their meanings.
TSequenceItem Item(TSequenceItemKind kind, std::string target, int count, bool page, bool reset,
                   bool first, bool section) {
  return {kind, std::move(target), count, page, reset, first, section};
}

TEST(PrintSequence, ItemsReadAndWrittenBack) {
  struct Case {
    const char* text;
    TSequenceItem item;
    // Differs from text where reading normalises: a count of 1 is left out, .toc comes back in
    // capitals, and marks that do not apply are dropped.
    const char* written;
  };
  // One slash is a page break, two add the paging reset and the first-page header, three give the
  // header without the reset, and a fourth is ignored. The count follows the last star, so "***"
  // leaves "**" as the name with a count of 1.
  const Case cases[] = {
      {"+//Annex.qnd*3", Item(siSubReport, "Annex.qnd", 3, true, true, true, true),
       "+//Annex.qnd*3"},
      {"/%Chapter", Item(siTocEntry, "Chapter", 1, true, false, false, false), "/%Chapter"},
      {"/Chapter*2", Item(siBlock, "Chapter", 2, true, false, false, false), "/Chapter*2"},
      {"///.toc", Item(siToc, "", 1, true, false, true, false), "///.TOC"},
      {"Chapter*1", Item(siBlock, "Chapter", 1, false, false, false, false), "Chapter"},
      {"12", Item(siBlock, "12", 1, false, false, false, false), "12"},
      // A section only opens on a page break, and only for a sub-report.
      {"+Annex.qnd", Item(siSubReport, "Annex.qnd", 1, false, false, false, false), "Annex.qnd"},
      {"+/Chapter", Item(siBlock, "Chapter", 1, true, false, false, false), "/Chapter"},
      // Bad counts and marks: the documented defaults.
      {"Chapter*x", Item(siBlock, "Chapter", 1, false, false, false, false), "Chapter"},
      {"Chapter*0", Item(siBlock, "Chapter", 1, false, false, false, false), "Chapter"},
      {"Chapter*99999999999", Item(siBlock, "Chapter", 1, false, false, false, false), "Chapter"},
      {"***", Item(siBlock, "**", 1, false, false, false, false), "**"},
      {"////", Item(siBlock, "", 1, true, false, true, false), "///"},
      {"%", Item(siTocEntry, "", 1, false, false, false, false), "%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSequenceItem item = DecodeSequenceItem(c.text);
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(EncodeSequenceItem(item), c.written);
  }
}

TEST(PrintSequence, PageOptionsFollowThePageBreak) {
  TSequenceItem item = DecodeSequenceItem("+//Annex.qnd*3");
  // The other flags stay set in the item. The encoder itself must leave out the plus sign and both
  // slashes once the page break is gone, while the count of 3 remains.
  item.NewPage = false;  // "Saut de page avant" unticked
  EXPECT_EQ(EncodeSequenceItem(item), "Annex.qnd*3");
  item = DecodeSequenceItem("/Annex.qnd");
  item.ResetPaging = true;  // implies the first-page header
  // The rules change the item in place, so they run before the encoding.
  ApplyPageOptionRules(item);
  EXPECT_TRUE(item.ForceFirstHeader);
  EXPECT_EQ(EncodeSequenceItem(item), "//Annex.qnd");
}

TEST(PrintSequence, SubReportNameMadePortable) {
  TSequenceItem item = DecodeSequenceItem("/Annex");
  // Without the .qnd ending the text reads as a block, so the kind is set by hand.
  item.Kind = siSubReport;
  // Appends without looking at the name: if the encoder called it for the empty target below, the
  // result would be "/.qnd" instead of "/".
  auto portable = [](const std::string& name) { return name + ".qnd"; };
  EXPECT_EQ(EncodeSequenceItem(item, portable), "/Annex.qnd");
  item.Target.clear();  // nothing typed: nothing to complete
  EXPECT_EQ(EncodeSequenceItem(item, portable), "/");
}

TEST(PrintSequence, MissingTargetsAreRefused) {
  EXPECT_EQ(SequenceItemFault(DecodeSequenceItem("/Chapter")), 0);
  // A table of contents has no target and needs none, so its empty name is no fault.
  EXPECT_EQ(SequenceItemFault(DecodeSequenceItem(".TOC")), 0);
  EXPECT_EQ(SequenceItemFault(DecodeSequenceItem("////")), Msg::SequenceBlockMissing);
  EXPECT_EQ(SequenceItemFault(DecodeSequenceItem("%")), Msg::SequenceBlockMissing);
  TSequenceItem sub;
  // The kind picks the message: an empty target gives the block message for blocks and "%"
  // entries, and a separate one for sub-reports.
  sub.Kind = siSubReport;
  EXPECT_EQ(SequenceItemFault(sub), Msg::SequenceSubReportMissing);
}

TEST(PrintSequence, SequenceSplitAndJoined) {
  // An empty text splits into no items, yet the gap between two semicolons below is kept as an
  // empty item, so that joining gives back the same text.
  EXPECT_EQ(SplitSequence("").size(), 0U);
  std::vector<std::string> items = SplitSequence("/Chapter*2;%Chapter;;.TOC");
  EXPECT_EQ(items, (std::vector<std::string>{"/Chapter*2", "%Chapter", "", ".TOC"}));
  EXPECT_EQ(JoinSequence(items), "/Chapter*2;%Chapter;;.TOC");
  // An empty sequence opens with one empty block item.
  std::vector<TSequenceItem> start = DecodeSequence("");
  ASSERT_EQ(start.size(), 1U);
  EXPECT_EQ(start[0], TSequenceItem{});
}

}  // namespace
}  // namespace qy::design
