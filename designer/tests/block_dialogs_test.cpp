// The block dialogs' rules on the demo reports: the blocks offered for
// creation, the geometry of a new block, and the import of another
// report's blocks.
#include "designer/block_dialogs.h"

#include <gtest/gtest.h>

#include "designer/tests/design_fixture.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/model/float_block.h"

namespace qy::design {
namespace {

// Checks the rules for creating and importing blocks against reports loaded from the demo folder,
// with no dialog opened. The sales report comes from the base fixture and further reports from
// LoadOther, each held by a component of its own. The creation tests compare the names on offer
// with the blocks the report has, then create blocks by those names; the import test passes
// pointers to blocks of the source reports straight to the target. The two name helpers flatten
// choices and fields to strings, so a failed comparison prints readable lists.
class BlockDialogs : public testing::DesignFixture {
 protected:
  // Another demo report, loaded for design as the import dialog loads it.
  TDeviceReport& LoadOther(TQuillory& component, const char* name) {
    // The returned reference comes out of the component passed in, so a caller keeps that
    // component in scope for as long as it uses the report.
    component.Repository = repository_.get();
    component.ReportDir = demo_.string();
    component.SetReportName(name);
    return component.LaidOutReport(dvLoad);
  }
  static std::vector<std::string> Names(const std::vector<TBlockChoice>& choices) {
    std::vector<std::string> names;
    for (const TBlockChoice& c : choices) names.push_back(c.Name);
    return names;
  }
  static std::vector<std::string> FieldNames(const TReportBlock& block) {
    std::vector<std::string> names;
    for (int i = 0; i < block.FieldCount(); ++i) names.push_back(block.Fields(i).Name());
    return names;
  }
};

TEST_F(BlockDialogs, OffersTheMissingBlocksAndTheFirstFreeNumbers) {
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  const int levels = report.Device().GroupLevelCount();
  std::vector<TBlockChoice> choices = CreatableBlocks(report);
  std::vector<std::string> expected = {"Background",      "ColHeader",       "FirstPageBackground",
                                       "FirstPageFooter", "FirstPageHeader", "GroupFooter0",
                                       "GroupHeader0",    "Graphic1",        "PageSkip",
                                       "UserBlock1"};
  // Level 1 is left out because the sales report already has both its bands. With a single group
  // level the loop adds nothing and the ten names above stand alone.
  for (int n = 2; n <= levels; ++n) {
    expected.push_back("GroupFooter" + std::to_string(n));
    expected.push_back("GroupHeader" + std::to_string(n));
  }
  // The offer is compared in order, by internal name and not by display text: "Graphic1" has to
  // come before "GroupFooter0", which the list as typed does not do.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(choices), expected);
  EXPECT_EQ(choices.front(), (TBlockChoice{"Background", "Fond de page"}));

  // UserBlock1 and UserBlock3 are taken and UserBlock2 is free, so the gap must be offered and not
  // the number after the highest. The count below shows that UserBlock4 is not offered beside it.
  report.CreateBlock("UserBlock1", bkUser);
  report.CreateBlock("UserBlock3", bkUser);
  report.CreateBlock("Graphic1", bkGraphic);
  std::vector<std::string> names = Names(CreatableBlocks(report));
  EXPECT_NE(std::find(names.begin(), names.end(), "UserBlock2"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Graphic2"), names.end());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.starts_with("UserBlock"); }),
            1);
}

TEST_F(BlockDialogs, DisplayTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"GroupHeader1", "Début de groupe 1"}, {"GroupFooter2", "Fin de groupe 2"},
      {"GroupHeader0", "Début de rapport"},  {"GroupFooter0", "Fin de rapport"},
      {"Graphic4", "Bloc graphique"},        {"UserBlock2", "Bloc utilisateur"},
      {"PageSkip", "Fin de liste"},          {"FirstPageHeader", "Entête de première page"},
  };
  // The text depends on the name alone, so no report is loaded. Group bands keep their level
  // except level 0, which reads as the report's own start or end; chart and user blocks drop their
  // number.
  for (const auto& [name, text] : cases) EXPECT_EQ(BlockDisplayText(name), text) << name;
}

TEST_F(BlockDialogs, NewBlocksTakeTheGeometryOfTheirKind) {
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  const TDocument& document = report.Document();
  struct Case {
    const char* name;
    long double heightCm;
    int posMode;  // -1: not a floating block
    TNestMode nest;
    bool maxWidth;
  };
  // The sales report comes with a page header; it goes first so that the last case can create it
  // anew.
  report.DeleteBlock(*report.FindBlock("PageHeader"));
  const Case cases[] = {
      {"GroupHeader0", 1, bpSlave, nsLeftTop, false},
      {"ColHeader", 1, bpSlave, nsLeftTop, false},
      {"PageSkip", 1, bpSlave, nsLeftTop, false},
      {"UserBlock1", 1, bpStandard, nsLeftTop, false},
      {"Graphic1", 10, bpStandard, nsLeftTop, false},
      {"Background", 1, -1, nsClient, false},
      {"PageHeader", 1, -1, nsLeftTop, true},
  };
  // The cases share one report, so each block is created beside those of the cases before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TReportBlock& block = CreateChosenBlock(report, c.name);
    EXPECT_EQ(report.FindBlock(c.name), &block);
    // The table holds centimetres and CmToUnit brings them to the document's unit; the tolerance
    // absorbs rounding in the stored height.
    EXPECT_NEAR(double(block.GetHeight()), double(document.CmToUnit(c.heightCm)), 0.05);
    // A max-width block takes the width between the margins instead.
    if (!c.maxWidth) {
      EXPECT_EQ(block.GetPWidth(), document.GetPWidth());
    }
    if (c.posMode >= 0) {
      EXPECT_EQ(int(block.PosMode), c.posMode);
    }
    EXPECT_EQ(block.Nest(), c.nest);
    EXPECT_EQ(block.WantMaxWidth(), c.maxWidth);
  }
}

TEST_F(BlockDialogs, ImportWritesTheFirstDetailAndReplacesNamesakes) {
  TQuillory component(nullptr), invoices(nullptr), chart(nullptr);
  TDeviceReport& target = LoadSales(component);
  TDeviceReport& first = LoadOther(invoices, "Invoices.qnd");
  TDeviceReport& second = LoadOther(chart, "SalesChart.qnd");
  target.Install();

  std::vector<const TReportBlock*> offered = ImportableBlocks(first);
  // One block fewer than the report has, and the first offered is index 1: block 0 is held back.
  // The assertion also guards the call to front() below, which needs a list that is not empty.
  ASSERT_EQ(int(offered.size()), first.BlockList().BlockCount() - 1);
  EXPECT_EQ(offered.front(), &first.BlockList().Blocks(1));

  const TReportBlock& detail1 = *first.FindBlock("Detail");
  const TReportBlock& detail2 = *second.FindBlock("Detail");
  const TReportBlock& graphic = *second.FindBlock("Ventes");
  // The order matters: two checked blocks are called Detail, and the one from the first report
  // comes earlier. The overwritten list names Detail once for each of them, while Ventes has no
  // namesake in the target and is not listed.
  std::vector<const TReportBlock*> checked = {&graphic, &detail1, &detail2};
  EXPECT_EQ(OverwrittenBlocks(target, checked), (std::vector<std::string>{"Detail", "Detail"}));
  EXPECT_TRUE(ModelFixedClashes(target, checked).empty());
  EXPECT_EQ(OverwriteQuestion({"Detail"}), LangStr(Msg::ImportBlocksOverwritten) +
                                               "\n\n     Detail\n\n" + LangStr(Msg::ImportConfirm));

  const int blocks = target.BlockList().BlockCount();
  ImportChosenBlocks(target, checked);
  EXPECT_EQ(target.BlockList().BlockCount(), blocks + 1);  // Detail replaced, Ventes added
  ASSERT_NE(target.FindBlock("Ventes"), nullptr);
  EXPECT_EQ(target.FindBlock("Ventes")->Kind, bkGraphic);
  EXPECT_EQ(FieldNames(*target.FindBlock("Detail")), FieldNames(detail1));
  // The two details must differ in their fields, or the comparison above could not tell which of
  // them was imported.
  EXPECT_NE(FieldNames(detail1), FieldNames(detail2));
}

}  // namespace
}  // namespace qy::design
