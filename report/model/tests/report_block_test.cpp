/*
 * Loads REPORT sections into the block list of a BlockHost and checks the blocks, the text saved
 * back and the message numbers of refusals. The host carries the version and the IoMode, which a
 * test sets before the load or save they are to govern, and its list lives on from one load to the
 * next. Other tests work on the live blocks, renaming, freeing or describing them and replacing a
 * field by one of another type, to see that names, links and lookups still agree.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field.h"
#include "report/model/tests/block_test_host.h"

namespace qy {
namespace {

using testing::BlockHost;

// Returns the section as saved back after the load. Without an error list the first error leaves
// as an exception, which LoadError relies on; with one, errors are collected and loading goes on.
std::vector<std::string> Load(BlockHost& host, const std::vector<std::string>& lines,
                              TScriptErrorList* errors = nullptr) {
  return testing::LoadReport(host, lines, errors);
}

// The statements stand in the order the writer uses, since the comparison is exact. PageHeader
// names GroupHeader1 before that block exists, so a reference to a later block must load.
TEST(ReportBlocks, ReportSectionLoadsAndSavesBackByteIdentical) {
  const std::vector<std::string> script{
      "REPORT",
      "\tBlock=PageHeader",
      "\t\tWidth=20",
      "\t\tHeight=1.5",
      "\t\tInsertAfter=\"GroupHeader1\"",
      "\t\tVisible=\"(PageNumber > 1)\"",
      "\t\tContinuity=1",
      "\t\tLevelHeight=0.5",
      "\t\tColorGradientMargins=0.2, 0.3",
      "\t\tField=Title, String, Const",
      "\t\t\tWidth=3",
      "\t\t\tHeight=0.5",
      "\t\t\tValue=EN, \"Sales\"",
      "\tBlock=GroupHeader1",
      "\t\tWidth=8",
      "\t\tHeight=1",
      "\t\tInsertBefore=\"PageHeader\"",
      "\tBlock=Detail",
      "\t\tWidth=20",
      "\t\tHeight=0.5",
  };
  BlockHost host;
  const std::vector<std::string> saved = Load(host, script);
  ASSERT_EQ(host.list.BlockCount(), 3);
  // The statement gives no kind, so GroupHeader1 gets its kind from its name.
  EXPECT_EQ(host.list.Blocks(1).Kind, bkGroupHeader);
  EXPECT_EQ(host.list.Blocks(0).FieldCount(), 1);
  EXPECT_FALSE(host.list.Blocks(0).GetVisible());
  EXPECT_EQ(saved, script);
}

TEST(ReportBlocks, OlderVersionsWriteTheOlderKeywords) {
  BlockHost host;
  // The version is set before Load because the saving is part of that call. The newer keywords are
  // still read; only the writing changes, for instance from InsertAfter to PrintAfter. Width=20 is
  // written although the script gives no width.
  host.Version = "3.03b";
  const std::vector<std::string> saved =
      Load(host, {"REPORT", "\tBlock=Detail", "\t\tHeight=0.5", "\t\tInsertAfter=\"PageSkip\"",
                  "\t\tContinuity=1", "\t\tColorGradientMargins=1, 0"});
  EXPECT_EQ(saved,
            (std::vector<std::string>{"REPORT", "\tBlock=Detail", "\t\tWidth=20", "\t\tHeight=0.5",
                                      "\t\tPrintAfter=\"PageSkip\"", "\t\tGrantsContinuity=1",
                                      "\t\tColorGradationMargins=1, 0"}));
}

// The message number a REPORT section raised, 0 when none.
int LoadError(BlockHost& host, const std::vector<std::string>& lines) {
  try {
    Load(host, lines);
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST(ReportBlocks, RefusalsWithTheirNumbers) {
  // Names are compared without regard to case, so Detail and detail clash, as do F1 and f1. A dot
  // is refused in a block name; in names such as Detail.F2 it stands between block and field.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"REPORT", "\tBlock=Detail", "\tBlock=detail"}, Msg::DuplicateBlockName},
      {{"REPORT", "\tBlock=Sales.2025"}, Msg::ForbiddenCharacter},
      {{"REPORT", "\tBlock=A/B"}, Msg::ForbiddenCharacter},
      {{"REPORT", "\tBlock=Detail", "\t\tNest=Middle"}, Msg::InvalidKeyword},
      {{"REPORT", "\tBlock=Detail", "\t\tImageDisplayMode=Tiled"}, Msg::InvalidKeyword},
      {{"REPORT", "\tBlock=Detail", "\t\tColorGradientMargins=1"}, Msg::InvalidSyntax},
      {{"REPORT", "\tBlock=Detail", "\t\tField=F1, Text, Const"}, Msg::InvalidKeyword},
      {{"REPORT", "\tBlock=Detail", "\t\tField=F1, String, Calc, Median"}, Msg::InvalidKeyword},
      {{"REPORT", "\tBlock=Detail", "\t\tField=F1, String"}, Msg::InvalidSyntax},
      {{"REPORT", "\tBlock=Detail", "\t\tField=F1, String, Const", "\t\tField=f1, Integer, Const"},
       Msg::DuplicateFieldName},
      {{"REPORT", "\tBlock=Detail", "\t\tField=F1, String, Const", "\t\tBlock=Detail"},
       Msg::DuplicateBlockName},  // a block statement inside a block still reaches the list
  };
  for (const auto& [lines, error] : cases) {
    // Each case needs its own host: blocks left over from the case before would raise
    // DuplicateBlockName in place of the expected number.
    BlockHost host;
    EXPECT_EQ(LoadError(host, lines), error) << lines.back();
  }
}

TEST(ReportBlocks, WithAnErrorListTheLoadGoesOnPastABadBlock) {
  BlockHost host;
  TScriptErrorList errors;
  Load(host, {"REPORT", "\tBlock=Detail", "\tBlock=Detail", "\tBlock=PageSkip"}, &errors);
  // The second Detail costs one error and leaves no block behind, so PageSkip takes index 1.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(host.list.BlockCount(), 2);
  EXPECT_EQ(host.list.Blocks(1).Name(), "PageSkip");
}

TEST(ReportBlocks, ImportEmptiesAnExistingBlockAndTurnsDataSourcesIntoConstants) {
  BlockHost host;
  Load(host, {"REPORT", "\tBlock=Detail", "\t\tField=F1, String, Data, Customer"});
  // In import mode a block that already exists is filled anew instead of being refused as a
  // duplicate. F1 is therefore gone, and F2 arrives as a constant although its statement says
  // Data.
  host.IoMode = dvImport;
  Load(host, {"REPORT", "\tBlock=Detail", "\t\tField=F2, String, Data, Customer"});
  ASSERT_EQ(host.list.BlockCount(), 1);
  ASSERT_EQ(host.list.Blocks(0).FieldCount(), 1);
  const auto& field = static_cast<TReportField&>(host.list.Blocks(0).Fields(0));
  EXPECT_EQ(field.Name(), "F2");
  EXPECT_EQ(field.SourceKind(), srConst);
  // Pasting leaves Detail alone and adds the chart as block 1. The field written as Detail.F2 is
  // found there under a prefixed name without the block part.
  host.IoMode = dvPaste;
  Load(host, {"REPORT", "\tBlock=Chart1, Graphic", "\t\tField=Detail.F2, String, Const"});
  EXPECT_EQ(host.kinds.back(), "Graphic");
  EXPECT_NE(host.list.Blocks(1).FindField("@%$#_F2"), nullptr);
}

TEST(ReportBlocks, NamesOfBlocksAndFields) {
  BlockHost host;
  Load(host, {"REPORT", "\tBlock=Detail", "\t\tField=Field, String, Const",
              "\t\tField=Amount, String, Const", "\tBlock=Total", "\t\tInsertAfter=\"Detail\"",
              "\tBlock=Other", "\t\tInsertAfter=\"Detail;Total\""});
  TReportBlock& detail = host.list.Blocks(0);
  // A free name is kept as it is and a taken one gets a number. Trailing digits are dropped and
  // numbering starts again, so Price7 gives Price1 even though Price is free. A name made of
  // digits alone falls back on Field.
  EXPECT_EQ(detail.DefaultFieldName("Amount"), "Amount1");
  EXPECT_EQ(detail.DefaultFieldName("Price"), "Price");
  EXPECT_EQ(detail.DefaultFieldName("Price7"), "Price1");
  EXPECT_EQ(detail.DefaultFieldName("42"), "Field1");
  // The name is matched without regard to case, and level 0 of a group header means the report
  // header. A suffix that is not a number makes it a user block.
  EXPECT_EQ(BlockKindOfName("groupheader0"), bkReportHeader);
  int level = 0;
  EXPECT_EQ(BlockKindOfName("GroupFooter2", &level), bkGroupFooter);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(BlockKindOfName("GroupFooterX"), bkUser);
  // Another block is already called Total, and case does not count, so the name is refused.
  EXPECT_THROW(detail.SetName("total"), ECorvalenError);
  // Renaming follows into other blocks only where the whole formula is the old name: Detail
  // becomes Lines, but the list Detail;Total keeps the old name.
  detail.SetName("Lines");
  EXPECT_EQ(host.list.Blocks(1).PrintAfterFormula, "Lines");
  EXPECT_EQ(host.list.Blocks(2).PrintAfterFormula, "Detail;Total");
  try {
    detail.FieldByName("Missing");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::UnknownReportField);
  }
}

// The list keeps its "Detail" block at hand: after every change of its
// blocks or of their names, FindBlock answers as a search of the blocks.
TEST(ReportBlocks, TheDetailBlockIsFoundAsASearchFindsItAfterEveryChange) {
  BlockHost host;
  // The plain walk through the blocks that FindBlock is measured against. It keeps no state, so it
  // cannot go stale.
  const auto searched = [&](std::string_view name) -> TReportBlock* {
    for (int i = 0; i < host.list.BlockCount(); ++i)
      if (nocase::Equal(host.list.Blocks(i).Name(), name)) return &host.list.Blocks(i);
    return nullptr;
  };
  const auto check = [&](const std::string& step) {
    // Besides three spellings of the kept name, the list has names one letter shorter and longer,
    // another block's name and the empty one, so that a shortcut matching too loosely shows up.
    for (const char* name : {"Detail", "DETAIL", "detail", "Lines", "Detai", "Details", ""})
      EXPECT_EQ(host.list.FindBlock(name), searched(name)) << step << ": " << name;
  };
  // Adopt takes ownership of the block. The reference returned here is good only until Free or
  // Clear removes that block.
  const auto make = [&](const std::string& name) -> TReportBlock& {
    return host.list.Adopt(std::make_unique<TReportBlock>(name, host, BlockKindOfName(name)));
  };
  check("empty");
  TReportBlock& header = make("PageHeader");
  check("no detail");
  TReportBlock& detail = make("dEtAiL");
  check("made");
  ASSERT_EQ(host.list.FindBlock("Detail"), &detail);
  detail.SetName("Lines");
  check("renamed away");
  EXPECT_EQ(host.list.FindBlock("Detail"), nullptr);
  header.SetName("DETAIL");
  check("another renamed to it");
  EXPECT_EQ(host.list.FindBlock("Detail"), &header);
  // A block may take its own name in another case; this must neither count as a duplicate nor lose
  // the kept block.
  header.SetName("Detail");  // the case alone
  check("case changed");
  TReportBlock& later = make("Total");
  // The block freed is the one kept at hand, so a stale pointer would show up in the next check.
  // The header reference is dead from here on.
  host.list.Free(header);
  check("freed");
  later.SetName("Detail");
  check("the last renamed to it");
  EXPECT_EQ(host.list.FindBlock("detail"), &later);
  // The renamed block begins with Detail but is not it. Once the real one is freed, FindBlock must
  // find nothing rather than settle for this one.
  detail.SetName("Detail2");
  host.list.Free(later);
  check("freed again");
  make("Detail");
  check("made again");
  host.list.Clear();
  check("cleared");
  EXPECT_EQ(host.list.FindBlock("Detail"), nullptr);
}

// The field is replaced by a new object at the same index. Name, size, description and links are
// carried over, while the source falls back to a constant. Fields anchored to the old object must
// be pointed at the new one, and the new one must list them in turn; otherwise they would hold a
// pointer to a field no longer in the block.
TEST(ReportBlocks, ChangeFieldTypeKeepsTheFieldsPlaceLookAndLinks) {
  BlockHost host;
  Load(host, {"REPORT", "\tBlock=Detail", "\t\tField=Name, String, Data, \"Name\"", "\t\t\tWidth=3",
              "\t\t\tDescription=EN, \"Customer\"", "\t\t\tInteractive=\"0\"",
              "\t\t\tHyperlink=\"http://x\"", "\t\tField=Next, String, Const",
              "\t\t\tAnchor=Right, Name", "\tBlock=Chart, Graphic"});
  TReportBlock& detail = host.list.Blocks(0);
  auto& old = dynamic_cast<TReportField&>(detail.Fields(0));
  // From here on use made; the old reference no longer stands for the field in the block.
  TReportField& made = detail.ChangeFieldType(old, dtDateTime);
  ASSERT_EQ(&detail.Fields(0), &made);
  EXPECT_EQ(made.Name(), "Name");
  EXPECT_EQ(made.GetDataType(), dtDateTime);
  EXPECT_EQ(made.SourceKind(), srConst);
  auto& next = dynamic_cast<TReportField&>(detail.Fields(1));
  EXPECT_EQ(next.AnchorBase, &made);
  EXPECT_NE(std::find(made.AnchoredFields.begin(), made.AnchoredFields.end(), &next),
            made.AnchoredFields.end());
  // The saved statements show the look and links carried over.
  TMemScript out(smCreate);
  // The mode is switched before saving by hand, since here the save is not done by Load.
  host.IoMode = dvSave;
  host.list.SaveToScript(out);
  const std::vector<std::string>& saved = out.Lines;
  const auto has = [&saved](const std::string& line) {
    return std::find(saved.begin(), saved.end(), line) != saved.end();
  };
  EXPECT_TRUE(has("\t\tField=Name, DateTime, Const, \"\"")) << ::testing::PrintToString(saved);
  for (const char* line : {"\t\t\tWidth=3", "\t\t\tDescription=EN, Customer",
                           "\t\t\tInteractive=\"0\"", "\t\t\tHyperlink=\"http://x\""})
    EXPECT_TRUE(has(line)) << line << "\n" << ::testing::PrintToString(saved);

  // The field belongs to Detail, and asking Chart to change it is refused with InternalError.
  TReportBlock& chart = host.list.Blocks(1);
  try {
    chart.ChangeFieldType(made, dtString);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::InternalError);
  }
}

}  // namespace
}  // namespace qy

namespace qy {
namespace {

// The data browsing program names group bands as chapters and paragraphs:
// level 1 a chapter (a paragraph when it is the only level), level 2 a
// paragraph; other levels, and the other programs, keep kind and level.
TEST(ReportBlocks, GroupBandsDescribeThemselvesAsChaptersInTheBrowsingProgram) {
  // Makes a header and a footer for each level from 1 upwards. The number of levels matters as
  // much as the level itself: GroupHeader1 is a paragraph alone but a chapter when there are two.
  auto load = [](BlockHost& host, int levels) {
    for (int level = 1; level <= levels; ++level) {
      const std::string n = std::to_string(level);
      host.list.Adopt(std::make_unique<TGroupHeaderBlock>("GroupHeader" + n, host, bkGroupHeader,
                                                          std::uint8_t(level)));
      host.list.Adopt(std::make_unique<TGroupFooterBlock>("GroupFooter" + n, host, bkGroupFooter,
                                                          std::uint8_t(level)));
    }
  };
  // The block found is used without a check, so a row may name only blocks that load makes for its
  // number of levels.
  auto description = [](BlockHost& host, const std::string& name) {
    return host.list.FindBlock(name)->GetDescription();
  };
  const struct {
    int levels;
    const char* block;
    int text;  // 0: the general description
  } rows[] = {
      {2, "GroupHeader1", Msg::ChapterStartBand},
      {2, "GroupFooter1", Msg::ChapterEndBand},
      {2, "GroupHeader2", Msg::ParagraphStartBand},
      {2, "GroupFooter2", Msg::ParagraphEndBand},
      {1, "GroupHeader1", Msg::ParagraphStartBand},
      {1, "GroupFooter1", Msg::ParagraphEndBand},
      {3, "GroupHeader3", 0},
      {3, "GroupHeader1", Msg::ChapterStartBand},
  };
  // The texts come from the language library, so it is bound before the first description is asked
  // for. The next line makes sure the French texts really are in use.
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  EXPECT_EQ(LangStr(Msg::ChapterStartBand), "Début de chapitre");
  for (const auto& row : rows) {
    BlockHost host;
    load(host, row.levels);
    // The general description is taken while the flag is off, to serve as the expected text for
    // levels without a word of their own.
    const std::string general = description(host, row.block);
    EXPECT_NE(general, LangStr(Msg::ChapterStartBand));
    ProcessSetup().qyChapterBandWords = true;
    EXPECT_EQ(description(host, row.block), row.text ? LangStr(std::uint16_t(row.text)) : general)
        << row.levels << " levels, " << row.block;
    // The flag belongs to the whole process. Left on, it would spoil the general description of
    // the next row and reach into other tests.
    ProcessSetup().qyChapterBandWords = false;
  }
  UnbindLanguageLibrary();
}

}  // namespace
}  // namespace qy
