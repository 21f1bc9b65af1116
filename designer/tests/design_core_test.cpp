// The designer's rules without a window: the band order for 0 to 5 group
// levels, the placement of the bands at zoom 1 and zoomed, the rubber band's
// strict edges, the arming of anchoring by contact, moves and the edit
// cycle; then the same rules on the demo's SalesByRegion report (hit test on
// the drawn block, a move clamped at 0, a field dropped on another).
#include <gtest/gtest.h>

#include "designer/band_layout.h"
#include "designer/block_render.h"
#include "designer/design_selection.h"
#include "designer/edit_cycle.h"
#include "designer/tests/design_fixture.h"
#include "lib/messages.h"
#include "platform/scripted_ui_service.h"
#include "report/run/report_device.h"

namespace qy::design {
namespace {

std::vector<TBandBlock> Blocks(std::initializer_list<const char*> names) {
  std::vector<TBandBlock> blocks;
  for (const char* name : names) blocks.push_back({name, BlockKindOfName(name)});
  return blocks;
}

std::string Ordered(const std::vector<TBandBlock>& blocks) {
  std::string out;
  for (int i : BandOrder(blocks, GroupLevelsOf(blocks))) out += blocks[i].Name + " ";
  return out;
}

TEST(BandOrder, FollowsTheReportsShapeForZeroToFiveGroupLevels) {
  struct Case {
    std::vector<TBandBlock> blocks;
    const char* order;
  };
  std::vector<TBandBlock> withUser = Blocks({"Notes", "Detail", "Background", "PageHeader"});
  withUser[0].Kind = bkUser;
  std::vector<TBandBlock> graphic = Blocks({"Chart", "Summary", "Detail"});
  graphic[0].Kind = bkGraphic;
  const Case cases[] = {
      {Blocks({"Detail"}), "Detail "},
      {withUser, "PageHeader Detail Notes Background "},
      {graphic, "Detail Summary Chart "},
      {Blocks({"PageFooter", "GroupFooter1", "Detail", "GroupHeader1", "PageHeader"}),
       "PageHeader GroupHeader1 Detail GroupFooter1 PageFooter "},
      {Blocks({"GroupFooter2", "GroupHeader2", "GroupHeader1", "Detail", "GroupFooter1"}),
       "GroupHeader1 GroupHeader2 Detail GroupFooter2 GroupFooter1 "},
      {Blocks({"GroupHeader3", "GroupHeader0", "Detail", "GroupFooter0", "ColHeader",
               "FirstPageHeader", "PageSkip"}),
       "FirstPageHeader GroupHeader0 GroupHeader3 ColHeader Detail PageSkip GroupFooter0 "},
      {Blocks({"GroupFooter4", "GroupHeader4", "Detail", "GroupHeader1", "FirstPageFooter",
               "FirstPageBackground"}),
       "GroupHeader1 GroupHeader4 Detail GroupFooter4 FirstPageFooter FirstPageBackground "},
      {Blocks({"GroupHeader5", "GroupFooter5", "GroupHeader2", "Detail", "GroupFooter3"}),
       "GroupHeader2 GroupHeader5 Detail GroupFooter5 GroupFooter3 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Ordered(c.blocks), c.order);
}

TEST(BandOrder, FixedBlocksStartCollapsedUnlessSelectedOrTranslating) {
  EXPECT_FALSE(ShownByDefault(bkPageHeader, false, false));
  EXPECT_FALSE(ShownByDefault(bkBackground, false, false));
  EXPECT_TRUE(ShownByDefault(bkPageHeader, true, false));
  EXPECT_TRUE(ShownByDefault(bkPageFooter, false, true));
  EXPECT_TRUE(ShownByDefault(bkDetail, false, false));
  EXPECT_TRUE(ShownByDefault(bkGroupFooter, false, false));
}

TEST(Placement, StacksShownBandsWithTheirSplittersAtZoomOneAndZoomed) {
  struct Case {
    long double zoom;
    std::int32_t client;
    std::vector<std::int32_t> tops, heights;
    std::int32_t width, range, container;
  };
  // Blocks of 100 and 40 pixels around a collapsed one, a 680-pixel page
  // 1000 high; the scroll box is 600 pixels wide.
  const Case cases[] = {
      {1.0L, 600, {0, 0, 144}, {136, 0, 76}, 755, 755, 144 + 76 + 8 + 1000},
      {0.5L, 600, {0, 0, 94}, {86, 0, 56}, 600, 415, 94 + 56 + 8 + 500},
      {1.5L, 2000, {0, 0, 194}, {186, 0, 96}, 2000, 1095, 194 + 96 + 8 + 1500},
  };
  for (const Case& c : cases) {
    const std::vector<TBandSize> bands = {{true, RequiredBandHeight(100, c.zoom)},
                                          {false, RequiredBandHeight(50, c.zoom)},
                                          {true, RequiredBandHeight(40, c.zoom)}};
    const TSurfacePlacement p = PlaceBands(bands, c.client, 680, 1000, c.zoom);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.Bands[i].Top, c.tops[i]) << c.zoom << " band " << i;
      EXPECT_EQ(p.Bands[i].Height, c.heights[i]) << c.zoom << " band " << i;
    }
    EXPECT_EQ(p.Bands[0].SplitterTop, c.heights[0]);
    EXPECT_EQ(p.Bands[2].Width, c.width) << c.zoom;
    EXPECT_EQ(p.HorzRange, c.range) << c.zoom;
    EXPECT_EQ(p.ContainerHeight, c.container) << c.zoom;
  }
  EXPECT_DOUBLE_EQ(double(FitZoom(755, 680)), 1.0);
  EXPECT_EQ(WheelPosition(10, 3, 100, true), 25);
  EXPECT_EQ(WheelPosition(95, 3, 100, true), 100);
  EXPECT_EQ(WheelPosition(10, 3, 100, false), 0);
}

TEST(Placement, ChartSampleWalksWithinItsBounds) {
  for (std::uint32_t seed : {1u, 7u, 12345u}) {
    const TChartSample sample = MakeChartSample(seed);
    for (const auto& series : sample) {
      EXPECT_LE(series[0], 99);
      for (std::size_t i = 0; i < series.size(); ++i) {
        EXPECT_GE(series[i], 0);
        EXPECT_LE(series[i], 100);
        if (i > 0) {
          EXPECT_LE(std::abs(series[i] - series[i - 1]), 5) << seed;
        }
      }
    }
  }
}

TEST(Placement, FrameLeavesTheRulerAndThePropertyPanelAbove) {
  const TSurfaceFrame withProps = LayoutFrame(800, 600, 20, 150, true, 680, 1.0L);
  EXPECT_EQ(withProps.RulerTop, 150);
  EXPECT_EQ(withProps.ScrollTop, 170);
  EXPECT_EQ(withProps.ScrollHeight, 430);
  EXPECT_EQ(withProps.RulerWidth, 800);
  const TSurfaceFrame bare = LayoutFrame(700, 600, 20, 150, false, 680, 1.0L);
  EXPECT_EQ(bare.ScrollTop, 20);
  EXPECT_EQ(bare.ScrollHeight, 580);
  EXPECT_EQ(bare.RulerWidth, 755);
}

TEST(RubberBand, MeetsAFieldOnlyAcrossItsEdgesStrictly) {
  // A field at canvas x 100, y 40, 50 x 20; the band is drawn in surface
  // coordinates, 18 pixels below the field's.
  struct Case {
    page::TPoint start;
    std::int32_t dx, dy;
    bool in;
  };
  const Case cases[] = {
      {{90, 50}, 20, 20, true},     // over the top-left corner
      {{160, 80}, -20, -20, true},  // dragged up and left: normalised
      {{60, 50}, 40, 20, false},    // right edge at x 100: strict
      {{150, 50}, 20, 20, false},   // left edge at x 150 = right of the field
      {{110, 20}, 10, 38, false},   // bottom at 58 = field top + 18
      {{110, 20}, 10, 39, true},   {{110, 78}, 10, 10, false},  // top at 78 = field bottom + 18
      {{110, 77}, 10, 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FieldInBand(100, 40, 50, 20, BandRect(c.start, c.dx, c.dy)), c.in)
        << c.start.X << "," << c.start.Y << " +" << c.dx << "," << c.dy;
}

TEST(Anchoring, ArmsOnlyOnceTheMovedFieldHasBeenClear) {
  // Fake fields: only their addresses matter to the tracker.
  alignas(TReportField) char a[sizeof(void*)], b[sizeof(void*)];
  auto* fa = reinterpret_cast<TReportField*>(a);
  auto* fb = reinterpret_cast<TReportField*>(b);
  TAnchorTracker tracker;
  tracker.Reset();
  tracker.Step(fa, asRight);  // starts overlapped: no target
  EXPECT_EQ(tracker.Target(), nullptr);
  EXPECT_FALSE(tracker.Armed());
  tracker.Step(nullptr, asLeft);  // clear once: armed
  EXPECT_TRUE(tracker.Armed());
  tracker.Step(fa, asTop);
  EXPECT_EQ(tracker.Target(), fa);
  EXPECT_EQ(tracker.Side(), asTop);
  tracker.Step(fa, asLeft);  // still the same target: its side stays
  EXPECT_EQ(tracker.Side(), asTop);
  tracker.Step(fb, asBottom);  // another field now: it becomes the target
  EXPECT_EQ(tracker.Target(), fb);
  EXPECT_EQ(tracker.Side(), asBottom);
  tracker.Step(nullptr, asLeft);
  EXPECT_EQ(tracker.Target(), nullptr);
}

TEST(Handles, EightAroundAnElementTwoForASlaveField) {
  const THandlePlaces all = HandlePlaces(10, 20, 31, 11, false);
  const page::TPoint expected[] = {{10, 20}, {26, 20}, {41, 20}, {41, 26},
                                   {41, 31}, {26, 31}, {10, 31}, {10, 26}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i], expected[i]) << i;
  const THandlePlaces slave = HandlePlaces(10, 20, 31, 11, true);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(slave[i].has_value(), i == 1 || i == 5) << i;
  EXPECT_EQ(HandleOrigin({10, 20}, 1.0L), (page::TPoint{58, 36}));
  EXPECT_EQ(HandleOrigin({10, 20}, 2.0L), (page::TPoint{68, 56}));
}

TEST(PropertyPages, ShownBySelectionWithTheirCounterpartInFront) {
  struct Case {
    TSelectionKind kind;
    bool translation, graphic;
    const char* front;
    const char* pages;
    const char* newFront;
  };
  const Case cases[] = {
      {skDocument, false, false, "tabFieldBox",
       "tabDocGeneral tabDocGroups tabDocResources tabDocLayout tabDocPrinter ", "tabDocGeneral"},
      {skDocument, true, false, "tabDocPrinter", "tabDocGeneral tabDocGroups tabDocResources ",
       "tabDocGeneral"},
      {skBlock, false, false, "tabFieldBounds",
       "tabBlockGeneral tabBlockBounds tabBlockBox tabBlockInside ", "tabBlockBounds"},
      {skBlock, true, false, "tabFieldInside", "tabBlockGeneral ", "tabBlockGeneral"},
      {skField, false, false, "tabBlockBox",
       "tabFieldGeneral tabFieldBounds tabFieldBox tabFieldInside tabFieldHyperlink ",
       "tabFieldBox"},
      {skField, false, true, "tabBlockBox", "tabFieldGeneral tabFieldInside ", "tabFieldGeneral"},
      {skFields, false, false, "tabBlockGeneral", "tabFieldBounds tabFieldBox tabFieldInside ",
       "tabFieldBounds"},
      {skFields, false, false, "tabFieldInside", "tabFieldBounds tabFieldBox tabFieldInside ",
       "tabFieldInside"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> pages = VisiblePages(c.kind, c.translation, c.graphic);
    std::string joined;
    for (const std::string& p : pages) joined += p + " ";
    EXPECT_EQ(joined, c.pages) << int(c.kind) << c.front;
    EXPECT_EQ(FrontPage(c.kind, c.front, pages), c.newFront) << int(c.kind) << c.front;
  }
}

TEST(EditCycle, TokenAndCommitFollowTheCycle) {
  TEditCycle cycle;
  std::vector<std::string> saved;
  int marked = 0, actions = 0;
  cycle.MarkChanged = [&] { ++marked; };
  cycle.SaveUndo = [&](const std::string& d) { saved.push_back(d); };
  cycle.UpdateActions = [&] { ++actions; };
  {
    TCommandGuard command(cycle);
    ASSERT_TRUE(command.Taken());
    EXPECT_FALSE(TCommandGuard(cycle).Taken());  // a second command is refused
    command.Commit("Mettre en a&vant plan");
  }
  EXPECT_TRUE(cycle.TokenFree());
  // An empty caption records nothing, yet marks and refreshes.
  ASSERT_TRUE(cycle.BeginCommand());
  cycle.CommitChange("");
  EXPECT_EQ(saved, std::vector<std::string>{"Mettre en avant plan"});
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(actions, 2);
  EXPECT_TRUE(cycle.DesignModified());
  // A command that raises gives the token back; events off refuse commands.
  try {
    TCommandGuard command(cycle);
    RaiseError(Msg::InternalError, "test");
  } catch (const ECorvalenError&) {
  }
  EXPECT_TRUE(cycle.TokenFree());
  {
    TEventsLatch latch(cycle);
    EXPECT_FALSE(cycle.BeginCommand());
  }
  EXPECT_TRUE(cycle.BeginCommand());
  cycle.EndCommand();
  // A failing commit (the undo state could not be written) frees the token.
  cycle.SaveUndo = [](const std::string&) { RaiseError(Msg::InternalError, "save"); };
  ASSERT_TRUE(cycle.BeginCommand());
  EXPECT_THROW(cycle.CommitChange("X"), ECorvalenError);
  EXPECT_TRUE(cycle.TokenFree());
}

TEST(EditCycle, DeferredValueWaitsForTheToken) {
  TEditCycle cycle;
  std::vector<std::string> saved;
  cycle.SaveUndo = [&](const std::string& d) { saved.push_back(d); };
  int applied = 0;
  ASSERT_TRUE(cycle.BeginCommand());
  cycle.DeferCommit([&] { ++applied; }, "&Largeur");
  EXPECT_TRUE(cycle.TokenFree());
  ASSERT_TRUE(cycle.BeginCommand());
  EXPECT_FALSE(cycle.FireDeferred());  // the token is taken: it waits
  EXPECT_TRUE(cycle.DeferredWaiting());
  cycle.EndCommand();
  EXPECT_TRUE(cycle.FireDeferred());
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(saved, std::vector<std::string>{"Largeur"});
  EXPECT_FALSE(cycle.DeferredWaiting());
}

// ----- On the demo report ---------------------------------------------------------

class SalesDesign : public testing::DesignFixture {};

TEST_F(SalesDesign, ClickOnTheDrawnClientFieldHitsIt) {
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  TReportDevice& device = report.Device();
  TReportBlock& detail = *report.FindBlock("Detail");
  const page::PageDisplayList list =
      RenderBlock(device, detail, DesignBit(dsPosition) | DesignBit(dsLook));
  // Every field shows its whole name, the hidden break criterion too.
  std::vector<std::string> texts;
  for (const page::PageRecord& record : list.Records)
    if (const auto* text = std::get_if<page::TextRecord>(&record)) texts.push_back(text->Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"(Region)", "(Client)", "(Commande)", "(Jour)",
                                             "(Montant)"}));
  TReportField& client = Field(report, "Detail", "Client");
  const auto all = [](const TReportField&) { return true; };
  const std::int32_t x = client.CanvasPX() + 3, y = client.PY() + 3;
  EXPECT_EQ(HitField(detail, x, y, all), &client);
  EXPECT_EQ(HitField(detail, client.CanvasPX() - 3, y, all), nullptr);
  // A field the tree does not list is never hit.
  EXPECT_EQ(HitField(detail, x, y, [&](const TReportField& f) { return &f != &client; }), nullptr);
}

// The view draws its blocks again and again, each drawing one block alone
// on the design device: no drawing moves the device down its page (the
// Detail would at last ask for a new page and draw nothing), and none lets
// the window's events in, since the bands draw inside their paint.
TEST_F(SalesDesign, EveryDrawingOfTheDetailShowsItsFieldsAndLetsNoEventsIn) {
  auto ui = std::make_unique<ScriptedUIService>();
  ScriptedUIService& events = *ui;
  SetUIService(std::move(ui));
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  TReportDevice& device = report.Device();
  const std::int32_t y = device.CurrentY;
  const int processed = events.pendingProcessed;  // the load's own
  const auto texts = [&](TReportBlock& block) {
    int count = 0;
    for (const page::PageRecord& record :
         RenderBlock(device, block, DesignBit(dsPosition) | DesignBit(dsLook)).Records)
      count += std::holds_alternative<page::TextRecord>(record);
    return count;
  };
  TReportBlock& detail = *report.FindBlock("Detail");
  TReportBlock& footer = *report.FindBlock("GroupFooter1");
  const int fields = texts(detail), totals = texts(footer);
  ASSERT_EQ(fields, 5);
  ASSERT_GT(totals, 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(texts(detail), fields) << "drawing " << i;
    ASSERT_EQ(texts(footer), totals) << "drawing " << i;
  }
  EXPECT_EQ(device.CurrentY, y);
  EXPECT_EQ(events.pendingProcessed, processed);
  SetUIService(nullptr);
}

TEST_F(SalesDesign, MovesStopAtTheBlockOriginAndDroppedFieldsAnchor) {
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  TReportField& client = Field(report, "Detail", "Client");
  TReportField& command = Field(report, "Detail", "Commande");
  TDesignSelection selection;
  selection.Select(client);
  ASSERT_EQ(selection.Kind(), skField);
  const std::int32_t x = client.PX;
  ApplyMove(selection, 30, 0, nullptr, asLeft);
  EXPECT_EQ(client.PX, x + 30);
  ApplyMove(selection, -100000, -5, nullptr, asLeft);
  EXPECT_EQ(client.PX, 0);
  EXPECT_EQ(client.PY(), 0);
  // Dropped against "Commande": anchored on the side the model names.
  selection.Clear();
  selection.Select(command);
  ApplyMove(selection, 0, 10, &client, asRight);
  EXPECT_EQ(command.PosMode, pmAnchored);
  EXPECT_EQ(command.AnchorBase, &client);
  EXPECT_EQ(client.AnchoredFields[asRight], &command);
  // The block grew to keep the moved field.
  TReportBlock& detail = client.Block();
  EXPECT_GE(detail.GetPHeight(), command.PY() + command.GetPHeight());
}

TEST_F(SalesDesign, SelectionKindsFollowTheElements) {
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  TReportField& client = Field(report, "Detail", "Client");
  TReportField& jour = Field(report, "Detail", "Jour");
  TReportBlock& detail = client.Block();
  TDesignSelection s;
  EXPECT_EQ(s.Kind(), skDocument);
  s.Select(detail);
  EXPECT_EQ(s.Kind(), skBlock);
  EXPECT_EQ(s.Shown(), &detail);
  s.Toggle(client);  // a field with Ctrl while a block is selected: a new selection
  EXPECT_EQ(s.Kind(), skField);
  EXPECT_EQ(s.Elements().size(), 1u);
  s.Toggle(jour);
  EXPECT_EQ(s.Kind(), skFields);
  EXPECT_EQ(s.AnchorField(), &client);
  EXPECT_EQ(s.SelectedBlock(), &detail);
  s.Toggle(client);
  EXPECT_EQ(s.Kind(), skField);
  EXPECT_EQ(s.AnchorField(), &jour);
}

// A selection is the document, one block or fields of one block: a block
// selected over fields replaces them, a field selected over a block too.
TEST_F(SalesDesign, ABlockAndFieldsAreNeverSelectedTogether) {
  TQuillory component(nullptr);
  TDeviceReport& report = LoadSales(component);
  TReportField& client = Field(report, "Detail", "Client");
  TReportBlock& footer = *report.FindBlock("GroupFooter1");
  TDesignSelection s;
  s.Select(client);
  s.Select(footer);
  EXPECT_EQ(s.Kind(), skBlock);
  EXPECT_EQ(s.Elements(), std::vector<TReportElement*>{&footer});
  s.Select(client);
  EXPECT_EQ(s.Kind(), skField);
  EXPECT_EQ(s.Elements(), std::vector<TReportElement*>{&client});
}

// The edit cycle over the design report's undo lists.
TEST_F(SalesDesign, CommitsKeepTwentyUndoStepsAndANewCommitEndsRedo) {
  TDesignReport component(nullptr);
  TDeviceReport& report = LoadDesign(component);
  TEditCycle cycle;
  cycle.SaveUndo = [&](const std::string& d) { component.SaveUndo(d); };
  TReportField& client = Field(report, "Detail", "Client");
  for (int i = 0; i < 21; ++i) {
    ASSERT_TRUE(cycle.BeginCommand());
    client.PX += 1;
    cycle.CommitChange("D&placement " + std::to_string(i));
  }
  EXPECT_EQ(component.UndoCount(), TDesignReport::kMaxUndoStates);
  EXPECT_EQ(component.UndoDescription(0), "Dplacement 20");
  int steps = 0;
  while (component.CanUndo()) {
    component.Undo();
    ++steps;
  }
  EXPECT_EQ(steps, 20);
  component.Redo(1);
  ASSERT_TRUE(component.CanRedo());
  ASSERT_TRUE(cycle.BeginCommand());
  cycle.CommitChange("Redimensionnement");
  EXPECT_FALSE(component.CanRedo());
  // An empty caption records no state but still marks the design modified.
  const int states = component.UndoCount();
  ASSERT_TRUE(cycle.BeginCommand());
  cycle.CommitChange("");
  EXPECT_EQ(component.UndoCount(), states);
  EXPECT_TRUE(cycle.DesignModified());
}

}  // namespace
}  // namespace qy::design
