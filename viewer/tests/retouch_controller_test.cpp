// The retouch panel's rules on a small report without a window: move kinds
// and moves, sizes, margins, the model question, the sections of each
// retouch level, hiding and unmasking, and when the report runs again.
#include "viewer/retouch_controller.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/picture/bmp_file.h"
#include "platform/scripted_ui_service.h"
#include "report/model/float_block.h"
#include "report/model/tests/field_test_device.h"

namespace qy::testing {
namespace {

// The outside world of the panel: counts re-runs, lays blocks out by their
// fields' links, and hides body fields beyond `bodyRoom` when the builder
// resizes the body.
class RecordingHost : public TRetouchHost {
 public:
  // Keeps a reference, so the FieldHost must outlive this host.
  explicit RecordingHost(FieldHost& fields) : fields_(fields) {}
  std::int32_t level = 3;
  // timerStarts only counts requests. No timer runs here, so a test that needs the tick calls
  // RefreshTimer itself.
  int reruns = 0, timerStarts = 0;
  bool builder = false;
  // Far more than the four body fields, so ResizeBody hides nothing until a test lowers it.
  int bodyRoom = 100;
  // Filled by a test to say which element of the model matches one of the report; an element
  // without an entry has no counterpart.
  std::map<const TReportElement*, TReportElement*> counterparts;
  std::vector<std::string> hiddenColumns;

  std::int32_t RetouchLevel() const override { return level; }
  TDocument& MainDocument() override { return fields_.doc; }
  TReportBlock* MainDetailBlock() override { return fields_.list.FindBlock("Detail"); }
  bool HasBuilder() const override { return builder; }
  TDocumentStyle BuilderStyle() const override { return dsList; }
  void ResizeBody() override {
    TReportBlock& body = *MainDetailBlock();
    int shown = 0;
    // Walks the fields in index order. The test for visibility comes first in the condition, so
    // hidden fields take up no room. With bodyRoom 3 and four visible fields, the fourth is
    // hidden.
    for (int i = 0; i < body.FieldCount(); ++i)
      if (TReportField* f = body.Fields(i).AsField(); f->GetVisible() && ++shown > bodyRoom)
        f->SetVisible(false);
  }
  void SetReportModified() override {}
  TReportElement* ModelCounterpart(const TReportElement& e) override {
    const auto it = counterparts.find(&e);
    return it == counterparts.end() ? nullptr : it->second;
  }
  std::string ModelName() const override { return "Standard"; }
  std::string models;
  std::string LocalModelPath() const override { return models; }
  // Stands for the layout at the start of a run: it puts the fields where their anchors want them.
  void InitPrintOut() override { MainDetailBlock()->CheckFieldPos(); }
  void SetColumnVisible(TReportField& f, bool shown) override {
    if (!shown) hiddenColumns.push_back(f.Name());
  }
  // The re-run is counted and nothing is printed, which lets the tests tell one refresh from
  // several.
  void RefreshRetouches() override { ++reruns; }
  void StartRefreshTimer() override { ++timerStarts; }

 private:
  FieldHost& fields_;
};

class RetouchController : public ::testing::Test {
 public:
  void SetUp() override {
    // Mute mode belongs to the current run and not to this fixture, so it is set here: the tests
    // below count the boxes that are shown.
    CurrentRun().qyMuteMode = false;
    auto service = std::make_unique<ScriptedUIService>();
    // The pointer is taken before the service is handed over, because the tests go on to script
    // its answers and read what it was asked.
    ui_ = service.get();
    SetUIService(std::move(service));
    // The number of tabs gives the nesting: blocks under the report, fields under their block.
    LoadReport(fields, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Const, a",
                        "\t\tField=B, String, Const, b", "\t\tField=C, String, Const, c",
                        "\t\tField=D, String, Const, d", "\tBlock=ReportHeader",
                        "\t\tField=T, String, Const, t"});
    detail = &fields.Block("Detail", 0, 0, 600, 100);
    fields.Block("ReportHeader", 0, 0, 600, 40);
    // Four fields of 50 by 20 pixels in one row, with gaps between them, inside a block of 600 by
    // 100. The tests take their limits from these numbers.
    a = &Place<TReportField>(detail->FieldByName("A"), 10, 0, 50, 20);
    b = &Place<TReportField>(detail->FieldByName("B"), 100, 0, 50, 20);
    c = &Place<TReportField>(detail->FieldByName("C"), 200, 0, 50, 20);
    d = &Place<TReportField>(detail->FieldByName("D"), 300, 0, 50, 20);
  }
  // Takes the scripted service out again, so ui_ must not be used after this.
  void TearDown() override { SetUIService(nullptr); }

  void Select(TReportElement& e) {
    // Needed first because ToggleSelection would deselect an element that is already selected.
    panel.ClearSelection();
    panel.ToggleSelection(e, nullptr);
    panel.DisplaySelection();
  }
  // B right of A, C right of B, D right of C, each touching its base.
  void Chain() {
    b->SetAnchor(a, asLeft);
    c->SetAnchor(b, asLeft);
    d->SetAnchor(c, asLeft);
    // Setting an anchor records the link; this call then moves the fields to match, once all three
    // links are in place.
    detail->CheckFieldPos();
  }
  int Boxes() const { return int(ui_->asked.size()); }

  FieldHost fields;
  // The order of declaration matters: members are built from top to bottom, and the panel needs
  // the host, which needs the fields.
  RecordingHost host{fields};
  TRetouchController panel{host};
  ScriptedUIService* ui_ = nullptr;
  // Plain pointers into the loaded report, set again by SetUp for each test.
  TReportBlock* detail;
  TReportField *a, *b, *c, *d;
};

TEST_F(RetouchController, MoveKindsByPositionMode) {
  struct Case {
    const char* what;
    std::function<void(RetouchController&)> arrange;
    // Indexed by TAnchorSide in the loop below, so the order here must follow the order of that
    // enumeration.
    std::array<TMoveKind, 4> kinds;  // left, top, right, bottom
  };
  // A link on one side turns a move towards the other field into a swap. A nested field slides
  // along its edge and cannot leave it. In the sixth row A itself is free, but B hangs on its
  // right, so that one direction swaps.
  const std::vector<Case> cases{
      {"free", [](auto&) {}, {mkFree, mkFree, mkFree, mkFree}},
      {"isolated", [](auto& t) { t.a->SetPosMode(pmIsolated); }, {mkFree, mkFree, mkFree, mkFree}},
      {"anchored by its left side",
       [](auto& t) { t.a->SetAnchor(t.d, asLeft); },
       {mkSwapHorizontal, mkNone, mkNone, mkNone}},
      {"nested along the top",
       [](auto& t) { t.a->SetNest(nsTop); },
       {mkFreeHorizontal, mkNone, mkFreeHorizontal, mkNone}},
      {"nested along the left",
       [](auto& t) { t.a->SetNest(nsLeft); },
       {mkNone, mkFreeVertical, mkNone, mkFreeVertical}},
      {"free with a neighbour anchored on its right",
       [](auto& t) { t.b->SetAnchor(t.a, asLeft); },
       {mkFree, mkFree, mkSwapHorizontal, mkFree}},
      {"slave of two columns, no levels",
       [](auto& t) { t.a->SetMasters(t.b, t.c); },
       {mkNone, mkFreeVertical, mkNone, mkFreeVertical}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The rows share the same four fields, so the links and nesting of the row before have to be
    // undone first.
    for (TReportField* f : {d, c, b, a}) f->SetPosMode(pmFree);
    k.arrange(*this);
    Select(*a);
    for (TAnchorSide side : {asLeft, asTop, asRight, asBottom})
      EXPECT_EQ(panel.MoveKindTowards(side), k.kinds[side]) << int(side);
  }
}

TEST_F(RetouchController, TheDisplacementChoosesTheKind) {
  // Nested along the left: free vertically; B anchored on its right: swaps.
  a->SetNest(nsLeft);
  // A can now move up and down by its nesting and swap to the right because of B; to the left it
  // has no move at all.
  b->SetAnchor(a, asLeft);
  Select(*a);
  struct Case {
    std::int32_t dx, dy;
    TMoveKind kind;
  };
  // The larger displacement chooses the axis, and on a tie, 20 and 20, the horizontal one wins.
  // With (-20, 5) the left side offers no move, so the smaller vertical part is used; with (-20,
  // 0) there is no vertical part to fall back on.
  for (const Case& k :
       {Case{10, -30, mkFreeVertical}, Case{30, -10, mkSwapHorizontal},
        Case{20, 20, mkSwapHorizontal}, Case{-20, 5, mkFreeVertical}, Case{-20, 0, mkNone}}) {
    EXPECT_EQ(panel.StartMove(k.dx, k.dy), k.kind) << k.dx << "," << k.dy;
    // Closes the move, even where its kind was mkNone, so that the next row may start one.
    panel.EndMove(0, 0);
  }
  // A move already under way is a fault of the caller.
  panel.StartMove(30, 0);
  // The move started just before was not ended, so this second start raises an error instead of
  // replacing it.
  EXPECT_EQ(RaisedNumber([&] { panel.StartMove(30, 0); }), Msg::InternalError);
}

TEST_F(RetouchController, ADragOverThreeAnchoredNeighboursSwapsThreeTimes) {
  Chain();
  Select(*a);
  // 400 pixels are well past the three neighbours, which are 50 wide each and touch one another.
  ASSERT_EQ(panel.StartMove(400, 0), mkSwapHorizontal);
  EXPECT_TRUE(panel.EndMove(400, 0));
  EXPECT_LT(b->PX, c->PX);
  EXPECT_LT(c->PX, d->PX);
  EXPECT_LT(d->PX, a->PX);
  // Three swaps, but one drag: the report runs again once, when the move ends.
  EXPECT_EQ(host.reruns, 1);
  // The arrow back to the left passes exactly one neighbour.
  Select(*a);
  // The order was B, C, D, A. One press puts A between C and D, however near the others are.
  EXPECT_TRUE(panel.MoveByArrow(asLeft));
  EXPECT_LT(c->PX, a->PX);
  EXPECT_LT(a->PX, d->PX);
}

TEST_F(RetouchController, OffsetMovesStayInsideTheBlock) {
  Select(*a);
  ASSERT_EQ(panel.StartMove(1000, -1000), mkFree);
  EXPECT_TRUE(panel.EndMove(1000, -1000));
  // 10 + 1000 is cut to the block's width of 600 less the field's own 50. Upwards the field is
  // already at 0 and stays there.
  EXPECT_EQ(a->PX, 600 - 50);
  EXPECT_EQ(a->PY(), 0);
  Select(*a);
  // Starts from 550, so the left bound stops it at 0, while the 30 pixels down fit in the block's
  // height of 100.
  panel.StartMove(-1000, 30);
  panel.EndMove(-1000, 30);
  EXPECT_EQ(a->PX, 0);
  EXPECT_EQ(a->PY(), 30);
  // The EndMove before it closed the move, so this one has nothing to apply and says so.
  EXPECT_FALSE(panel.EndMove(10, 10));  // no move under way
}

TEST_F(RetouchController, SizesKeepFivePixelsAndBoxesIgnoreNonNumbers) {
  Select(*a);
  // The setters take pixels, and anything below 5, negative values included, becomes 5.
  panel.SetSelectionWidth(2);
  EXPECT_EQ(a->GetPWidth(), 5);
  panel.SetSelectionHeight(-3);
  EXPECT_EQ(a->GetPHeight(), 5);
  panel.TypeWidth("abc");
  // Begins like a number, yet the whole text has to be one, so it is ignored just like the
  // letters.
  panel.TypeWidth("1.5-");
  EXPECT_EQ(a->GetPWidth(), 5);
  EXPECT_FALSE(panel.RefreshScheduled());
  // Typed sizes are in the document's units, unlike the pixels above, and an accepted one also
  // schedules a refresh.
  panel.TypeWidth("2");
  EXPECT_EQ(a->GetPWidth(), fields.XToPx(2));
  EXPECT_TRUE(panel.RefreshScheduled());
  EXPECT_TRUE(panel.EventsEnabled());
}

TEST_F(RetouchController, MarginsMustLeaveMoreThanTwoCentimetres) {
  TDocument& doc = fields.doc;
  // With 1 on the right and at the bottom, the space left for printing is the page size less 1
  // less the margin being set.
  doc.PRightMargin = fields.XToPx(1);
  doc.PBottomMargin = fields.YToPy(1);
  const long double width = doc.Device()->PXToX(doc.GetPWidth());
  const long double height = doc.Device()->PYToY(doc.GetPHeight());
  // width - 1 - (width - 3) leaves exactly 2, which is not enough: the limit itself is refused,
  // and the old margin stays.
  EXPECT_FALSE(panel.SetMargin(asLeft, width - 3));
  EXPECT_EQ(doc.PLeftMargin, fields.XToPx(1));  // as loaded
  // Half a centimetre less leaves 2.5, which passes.
  EXPECT_TRUE(panel.SetMargin(asLeft, width - 3.5L));
  EXPECT_EQ(doc.PLeftMargin, fields.XToPx(width - 3.5L));
  EXPECT_FALSE(panel.SetMargin(asTop, height - 3));
  EXPECT_TRUE(panel.SetMargin(asTop, 2));
  // The left margin now takes all but 3.5 of the width, so a right margin of 4 does not fit. The
  // margins are checked against each other, not one by one.
  EXPECT_FALSE(panel.SetMargin(asRight, 4));  // with the wide left margin
}

TEST_F(RetouchController, TheModelQuestionComesOncePerPanel) {
  // A field of the header plays the model's version of A. The cast to a reference throws if the
  // field found is of another kind.
  TReportField& model =
      dynamic_cast<TReportField&>(fields.list.FindBlock("ReportHeader")->FieldByName("T"));
  host.counterparts[a] = &model;
  panel.ToggleSelection(*a, nullptr);
  panel.ToggleSelection(*b, nullptr);
  // The counterpart follows directly after its own element; B has none and stands alone.
  EXPECT_EQ(panel.ChangeTargets(), (std::vector<TReportElement*>{a, &model, b}));
  panel.ApplyChanges();
  ASSERT_EQ(Boxes(), 1);
  EXPECT_NE(ui_->asked[0].text.find("\"Standard\""), std::string::npos);
  panel.ApplyChanges();
  // The second change shows no new box but still runs the report again, which makes two re-runs.
  EXPECT_EQ(Boxes(), 1);
  EXPECT_EQ(host.reruns, 2);
}

TEST_F(RetouchController, SectionsByRetouchLevel) {
  struct Case {
    std::int32_t level;
    std::uint16_t sections;
  };
  // Each level keeps the sections of the one below. Level 2 adds the value, display and hyperlink;
  // level 3 adds the bounds.
  for (const Case& k :
       {Case{1, rsFont | rsBrush | rsBorder},
        Case{2, rsValue | rsDisplay | rsHyperlink | rsFont | rsBrush | rsBorder},
        Case{3, rsBounds | rsValue | rsDisplay | rsHyperlink | rsFont | rsBrush | rsBorder}}) {
    host.level = k.level;
    Select(*a);
    EXPECT_EQ(panel.Sections(), k.sections) << k.level;
  }
  panel.ClearSelection();
  // With nothing selected the panel turns to the document itself. The level is still 3 from the
  // last row.
  EXPECT_EQ(panel.Sections(), rsDocument);
  Select(*detail);
  // At the same level a block lacks the font, display and hyperlink sections that a field has.
  EXPECT_EQ(panel.Sections(), rsBounds | rsValue | rsBrush | rsBorder);
  EXPECT_TRUE(panel.HeightEditable());  // a block's height, always
}

TEST_F(RetouchController, WithoutImmediateRefreshCommandsRerunOnceAtTheNextClick) {
  panel.SetImmediateRefresh(false);
  EXPECT_EQ(host.reruns, 0);
  Select(*a);
  // Three commands in a row add up to one pending refresh.
  panel.StepFontSize(true);
  panel.SetFontStyle(page::fsBold, true);
  panel.MoveByArrow(asRight);
  EXPECT_EQ(host.reruns, 0);
  EXPECT_TRUE(panel.RefreshPending());
  panel.PageClicked();
  // The first click has used up the pending refresh, so this one finds nothing to do and the count
  // stays at 1.
  panel.PageClicked();
  EXPECT_EQ(host.reruns, 1);
  EXPECT_TRUE(a->GetFontBold());
}

TEST_F(RetouchController, FontMinusStopsAtFourPoints) {
  a->SetFontSize(5);
  Select(*a);
  // From 5 the step down leads to 4; the next step finds the limit and changes nothing.
  panel.StepFontSize(false);
  EXPECT_EQ(a->GetFontSize(), 4);
  panel.StepFontSize(false);
  EXPECT_EQ(a->GetFontSize(), 4);
}

// A bigger font, typed or stepped, makes its field as high as its text
// needs; a smaller one leaves the height; a text that is no size changes
// nothing.
TEST_F(RetouchController, ABiggerFontMakesItsFieldHigher) {
  struct Case {
    const char* what;
    std::function<void(TRetouchController&)> command;
    std::int32_t size;
  };
  // The step up leads from 10 to 12. The last row keeps the starting size of 10, since its text is
  // refused.
  const Case cases[] = {
      {"typed 36", [](auto& p) { p.SetFontSizeText("36"); }, 36},
      {"stepped up", [](auto& p) { p.StepFontSize(true); }, 12},
      {"typed 8", [](auto& p) { p.SetFontSizeText("8"); }, 8},
      {"typed letters", [](auto& p) { p.SetFontSizeText("ab"); }, 10},
  };
  for (const Case& c : cases) {
    // Size and height are put back for each row; otherwise the height gained at 36 points would
    // hide what the later rows do.
    a->SetFontSize(10);
    a->SetPHeight(20);
    Select(*a);
    c.command(panel);
    EXPECT_EQ(a->GetFontSize(), c.size) << c.what;
    // DefaultPHeight is read after the command, so it belongs to the new font. The larger of it
    // and the old 20 pixels must remain: a field grows to fit but does not shrink.
    EXPECT_EQ(a->GetPHeight(), std::max(20, a->DefaultPHeight())) << c.what;
  }
  // The text of 36 points does not fit 20 pixels.
  a->SetFontSize(36);
  // Guards the table above: if 36 points fitted into 20 pixels, the rows would pass without any
  // growth.
  EXPECT_GT(a->DefaultPHeight(), 20);
}

TEST_F(RetouchController, UnmaskingWhatTheBodyHasNoRoomForNamesIt) {
  host.builder = true;
  // A is visible and takes the first place, B and C the other two, and nothing is left for D.
  host.bodyRoom = 3;
  for (TReportField* f : {b, c, d}) {
    f->SetVisible(false);
    f->SetCompactable(true);
  }
  panel.TakeReportFields({a, b, c, d});
  ASSERT_EQ(panel.HiddenFields().size(), 3u);
  // The last argument is the dialog's answer, true for accepted. The host then hides D again while
  // it resizes the body.
  panel.ChooseHiddenFields({b, c, d}, true, true);
  EXPECT_TRUE(b->GetVisible());
  EXPECT_TRUE(c->GetVisible());
  EXPECT_FALSE(d->GetVisible());
  // D is taken out of the selection and goes back to the hidden list, so the two agree with what
  // the page shows.
  EXPECT_EQ(panel.Selection(), (std::vector<TReportElement*>{b, c}));
  EXPECT_EQ(panel.HiddenFields(), (std::vector<TReportField*>{d}));
  ASSERT_EQ(Boxes(), 1);
  const std::string& text = ui_->asked[0].text;
  EXPECT_NE(text.find(LangStr(Msg::RetouchUnmaskNoRoom)), std::string::npos);
  // Names are listed with five blanks before them. Searching with the blanks finds an entry of the
  // list rather than a chance match elsewhere, and C, which did fit, must not appear.
  EXPECT_NE(text.find("     " + d->GetDescription()), std::string::npos);
  EXPECT_EQ(text.find("     " + c->GetDescription()), std::string::npos);
  EXPECT_TRUE(panel.EventsEnabled());
}

TEST_F(RetouchController, ACancelledDialogLeavesThePanelUsable) {
  Select(*a);
  // The dialog is cancelled here by the last argument. The selection is emptied nevertheless,
  // which is why A is selected again below.
  panel.ChooseHiddenFields({b}, true, false);
  EXPECT_TRUE(panel.Selection().empty());
  EXPECT_TRUE(panel.EventsEnabled());
  Select(*a);
  panel.StepFontSize(true);  // the latch is free: the command runs
  EXPECT_EQ(host.reruns, 1);
}

TEST_F(RetouchController, HidingASelectionWithABlockHidesOnlyItsFields) {
  panel.ToggleSelection(*detail, nullptr);
  panel.ToggleSelection(*a, nullptr);
  panel.HideSelectedFields();
  EXPECT_FALSE(a->GetVisible());
  EXPECT_TRUE(detail->GetVisible());
  // Works on the selection, which still holds A after the hiding; a hidden field stays selected so
  // that it can be brought back.
  panel.UnmaskSelectedFields();
  EXPECT_TRUE(a->GetVisible());
  EXPECT_TRUE(detail->GetVisible());
}

TEST_F(RetouchController, ALabelInsertedSaysTypeHereAndIsSelected) {
  panel.BeginFieldInsertion(ikLabel);
  EXPECT_EQ(panel.InsertionKind(), ikLabel);
  // The position is counted within the block and becomes the label's own.
  panel.InsertField(*detail, 40, 50);
  TReportField* label = panel.InsertedField();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetAsString(), LangStr(Msg::RetouchTypeHere));
  // Isolated, so no anchor or nesting pulls the new label away from the point chosen.
  EXPECT_EQ(label->PosMode, pmIsolated);
  EXPECT_EQ(label->PX, 40);
  EXPECT_EQ(label->PY(), 50);
  EXPECT_EQ(panel.Selection(), (std::vector<TReportElement*>{label}));
  // Insertion mode ends by itself after one field; the next click selects again.
  EXPECT_EQ(panel.InsertionKind(), ikNone);
  EXPECT_TRUE(panel.CanDeleteField());
  // The name is copied first, because the label must not be read once it has been deleted.
  const std::string name = label->Name();
  panel.DeleteField();
  EXPECT_EQ(detail->FindField(name), nullptr);
}

TEST_F(RetouchController, BackgroundItemsByKindOfElement) {
  Select(*a);
  ASSERT_EQ(panel.BrushItemCount(), 11);
  struct Case {
    std::int32_t item;
    page::TBrushStyle style;
    TColorGradientMode gradient;
  };
  // The rows run on the same field without a reset. Item 4 after item 3 therefore also shows that
  // leaving the alternate gradient sets the mode back to grNone.
  for (const Case& k : {Case{0, page::TBrushStyle::bsSolid, grNone},
                        Case{3, page::TBrushStyle::bsSolid, grAlternate},
                        Case{4, page::TBrushStyle::bsClear, grNone},
                        Case{5, page::TBrushStyle::bsHorizontal, grNone}}) {
    panel.SetBrushItem(k.item);
    EXPECT_EQ(a->Brush.Style, k.style) << k.item;
    EXPECT_EQ(a->ColorGradientMode(), k.gradient) << k.item;
    EXPECT_EQ(panel.BrushItem(), k.item);
  }
  // A colour on a transparent background makes it plain.
  panel.SetBrushItem(4);
  // A transparent background would not show the colour, so choosing one moves the item from 4 to
  // 0, the solid background.
  panel.SetBrushColor(RGB(0, 128, 0));
  EXPECT_EQ(panel.BrushItem(), 0);
  // A block has no alternate gradient: transparent is item 3.
  Select(*detail);
  // One item fewer than a field has. From item 3 on, the numbers are one lower, so an index must
  // be read together with the kind of element selected.
  EXPECT_EQ(panel.BrushItemCount(), 10);
  panel.SetBrushItem(3);
  EXPECT_EQ(detail->Brush.Style, page::TBrushStyle::bsClear);
}

TEST_F(RetouchController, BorderSampleZonesToggleSidesCornersAndTheWhole) {
  using C = TRetouchController;
  struct Zone {
    std::int32_t x, y;
    C::TBorderZone zone;
  };
  // On a sample of 120 by 80, a point near two sides is a corner, a point near one side is that
  // side, and the middle stands for the whole border.
  for (const Zone& z :
       {Zone{5, 5, C::bzCorner}, Zone{5, 40, C::bzLeft}, Zone{60, 3, C::bzTop},
        Zone{118, 40, C::bzRight}, Zone{60, 78, C::bzBottom}, Zone{60, 40, C::bzWhole}})
    EXPECT_EQ(C::SampleZone(z.x, z.y, 120, 80, 16), z.zone) << z.x << "," << z.y;
  Select(*a);
  panel.ClickBorderSample(C::bzLeft);
  // Widths are numbered from 1: the left side is 1, and side 3 must stay untouched by this click.
  EXPECT_EQ(a->Border().GetWidths(1), 1);
  EXPECT_EQ(a->Border().GetWidths(3), 0);
  panel.ClickBorderSample(C::bzLeft);
  // The second click takes away the one side there was, and a border without sides no longer
  // exists.
  EXPECT_FALSE(a->Border().Exists());
  panel.ClickBorderSample(C::bzWhole);
  for (int side = 1; side <= 4; ++side) EXPECT_EQ(a->Border().GetWidths(side), 1);
  panel.ClickBorderSample(C::bzCorner);
  // The corner switches rounding on and off and does not touch the sides.
  EXPECT_GT(a->Border().GetRadius(), 0);
  panel.ClickBorderSample(C::bzCorner);
  EXPECT_EQ(a->Border().GetRadius(), 0);
  // All four sides are drawn at this point, so the whole zone removes them.
  panel.ClickBorderSample(C::bzWhole);
  EXPECT_FALSE(a->Border().Exists());
}

TEST_F(RetouchController, ALinkThatLeadsNowhereIsRemoved) {
  Select(*a);
  struct Case {
    THyperlinkKind kind;
    std::string link;
    int error;
  };
  // An error of 0 means that nothing is raised. The last row points at this source file, which is
  // sure to exist where the tests are built.
  for (const Case& k : {Case{lkInternet, "www.example.org", Msg::RetouchBadWebAddress},
                        Case{lkInternet, "https://example.org", 0},
                        Case{lkReport, "/nowhere/missing.qnd", Msg::FileNotFound},
                        Case{lkFile, LUMI_TEST_SOURCE_DIR "/retouch_controller_test.cpp", 0}}) {
    panel.SetLinkKind(true, k.kind);
    panel.SetHyperlink(k.link);
    // SetHyperlink takes the text as it is; the check comes with the timer. A link that fails
    // raises its message and is removed, so the field is no longer interactive.
    EXPECT_EQ(RaisedNumber([&] { panel.RefreshTimer(); }), k.error) << k.link;
    EXPECT_EQ(a->IsInteractive(), k.error == 0) << k.link;
    EXPECT_TRUE(panel.EventsEnabled());
  }
  // A view chosen becomes the link; "[Néant]" removes it.
  panel.SetLinkKind(true, lkView);
  // The rows above may have run the report already, so the count is compared with its value here.
  const int reruns = host.reruns;
  panel.ChoosePopUpView("Clients");
  EXPECT_TRUE(a->IsInteractive());
  EXPECT_EQ(a->Hyperlink, "Clients");
  EXPECT_EQ(host.reruns, reruns + 1);
  panel.ChoosePopUpView("");
  EXPECT_FALSE(a->IsInteractive());
}

TEST_F(RetouchController, AnImageInsertedWithoutDefaultPictureWritesOne) {
  host.models = (std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work" / "models").string();
  // A picture left by an earlier run would be used as it is. Removing the folder makes the panel
  // create both the folder and the file.
  std::filesystem::remove_all(host.models);
  panel.BeginFieldInsertion(ikImage);
  panel.InsertField(*detail, 0, 0);
  TReportField* image = panel.InsertedField();
  ASSERT_NE(image, nullptr);
  // The field holds the bare file name, without the folder of the models.
  EXPECT_EQ(image->GetAsString(), "DefaultImage.bmp");
  EXPECT_EQ(&detail->Fields(0), image);  // printed first, under the others
  // Read back from disk, which shows that a whole and readable bitmap was written.
  const Picture written = LoadBmpFile(host.models + "/DefaultImage.bmp");
  EXPECT_EQ(written.Width(), 212);
  EXPECT_EQ(written.Height(), 297);
}

TEST_F(RetouchController, ADataColumnOfAnotherTypeReplacesTheFieldInPlace) {
  // Choosing a column requires an isolated field; the end of this test shows the refusal.
  b->SetPosMode(pmIsolated);
  Select(*b);
  panel.ChooseDataColumn("Montant", dtFloat);
  TReportField* made = panel.CurrentField();
  ASSERT_NE(made, nullptr);
  // From here b is compared but not read: its field has been replaced and has left the block.
  EXPECT_NE(made, b);
  EXPECT_EQ(made->GetDataType(), dtFloat);
  EXPECT_EQ(made->SourceKind(), srData);
  EXPECT_EQ(made->DbFieldName, "Montant");
  // The new field takes over the index as well as the position, so the printing order stays the
  // same.
  EXPECT_EQ(made->GetIndex(), 1);  // where B was
  EXPECT_EQ(made->PX, 100);
  EXPECT_EQ(detail->FindField("B"), nullptr);
  EXPECT_EQ(host.reruns, 1);
  // A column of the same type only binds the field.
  panel.ChooseDataColumn("Total", dtFloat);
  // The type already matches, so the same object is kept and just gets the new column name.
  EXPECT_EQ(panel.CurrentField(), made);
  EXPECT_EQ(made->DbFieldName, "Total");
  // Only an isolated field may change its column.
  Select(*a);
  EXPECT_EQ(RaisedNumber([&] { panel.ChooseDataColumn("Montant", dtFloat); }), Msg::InternalError);
  // The refusal is an exception, and the panel must still release its events on the way out, or it
  // would ignore later commands.
  EXPECT_TRUE(panel.EventsEnabled());
}

TEST(RetouchFormatLists, ModelFormatsThenNamedFormatsByTypeSorted) {
  // The model's formats by type, on purpose not in sorted order for dtFloat. Dates and booleans
  // have none.
  const auto model = [](TDataType type) -> std::vector<std::string> {
    switch (type) {
      case dtString: return {">"};
      case dtInteger: return {"#,##0", "0"};
      case dtFloat: return {"0.00", "#,##0.00"};
      default: return {};
    }
  };
  const std::vector<TFormatEntry> named = {{"Prix", "0.00 EUR", dtFloat},
                                           {"Code", "000", dtInteger},
                                           {"Jour", "dd/mm", dtDateTime},
                                           {"Oui", "Oui;Non", dtBoolean}};
  const TFormatLists lists = LoadFormatLists(model, named);
  using L = std::vector<std::string>;
  EXPECT_EQ(lists[dtString], L({">"}));
  // The model's formats come first. Named ones follow with a colon before the name, which tells
  // them from a format written out.
  EXPECT_EQ(lists[dtInteger], L({"#,##0", "0", ":Code"}));
  // Sorting puts "#" before "0", the reverse of the order in which the model gave them.
  EXPECT_EQ(lists[dtFloat], L({"#,##0.00", "0.00", ":Prix"}));
  EXPECT_EQ(lists[dtDateTime], L({":Jour"}));
  // The list by the field's true type; a number by its column's entry.
  const struct {
    TDataType type;
    bool integerColumn;
    // Compared by address: FormatListFor must return a pointer into `lists`, not to a copy, so the
    // lists have to outlive it.
    const L* list;
  } cases[] = {{dtString, false, &lists[dtString]}, {dtInteger, true, &lists[dtInteger]},
               {dtInteger, false, &lists[dtFloat]}, {dtFloat, true, &lists[dtInteger]},
               {dtFloat, false, &lists[dtFloat]},   {dtDateTime, false, &lists[dtDateTime]},
               {dtBoolean, false, nullptr},         {dtMemo, false, nullptr}};
  for (const auto& c : cases)
    EXPECT_EQ(FormatListFor(lists, c.type, c.integerColumn), c.list)
        << int(c.type) << " " << c.integerColumn;
}

TEST_F(RetouchController, TheDictionaryQuestionFollowsTheFeedMode) {
  const struct {
    TRepositoryFeedMode mode;
    std::pair<bool, bool> answer;  // (yes, don't ask again), when asked
    bool stored, asked;
    TRepositoryFeedMode after;
  } cases[] = {{rfNone, {}, false, false, rfNone},
               {rfAuto, {}, true, false, rfAuto},
               {rfProposed, {true, false}, true, true, rfProposed},
               {rfProposed, {false, false}, false, true, rfProposed},
               {rfProposed, {true, true}, true, true, rfNone}};
  for (const auto& c : cases) {
    ui_->asked.clear();
    // Scripted for each row, though the rows that do not ask leave it unused.
    ui_->dontAskAnswers = {c.answer};
    // A copy, because the function changes the mode passed to it and the rows are constant.
    TRepositoryFeedMode mode = c.mode;
    EXPECT_EQ(AskStoreInDictionary(mode, "Montant HT"), c.stored) << int(c.mode);
    EXPECT_EQ(mode, c.after) << int(c.mode);
    ASSERT_EQ(Boxes(), c.asked ? 1 : 0) << int(c.mode);
    if (c.asked) {
      EXPECT_NE(ui_->asked[0].text.find("\"Montant HT\"."), std::string::npos);
      EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::DictionaryStoreQuestion)), std::string::npos);
    }
  }
}

TEST_F(RetouchController, TheAnchorLengthBoxTakesDocumentUnits) {
  Chain();
  const TModelDevice& unit = *detail->Device();
  // The anchor length goes to the anchored field and moves it.
  Select(*b);
  // Taken after Chain has placed the fields, so the difference below is due to the typed length
  // alone.
  const std::int32_t x = b->PX;
  panel.TypeAnchorLength("1");
  // One document unit becomes pixels, and B moves away from A by that same amount.
  EXPECT_EQ(b->AnchorLength, unit.XToPx(1));
  EXPECT_EQ(b->PX, x + unit.XToPx(1));
  // Not a number: the length typed before remains, and the panel goes on taking events.
  panel.TypeAnchorLength("x");
  EXPECT_EQ(b->AnchorLength, unit.XToPx(1));
  EXPECT_TRUE(panel.EventsEnabled());
}

TEST_F(RetouchController, BrowseButtonsStartAtTheBoxsFileAndGivePortableNames) {
  const auto expand = [](const std::string& name) {
    // "$REP/" has five characters; they are replaced by the real folder. Other names pass
    // unchanged.
    return name.starts_with("$REP/") ? "/data/rep/" + name.substr(5) : name;
  };
  const auto portable = [](const std::string& name) {
    // The way back: the ten characters of "/data/rep/" become "$REP/" again, so a file in that
    // folder keeps a portable name.
    return name.starts_with("/data/rep/") ? "$REP/" + name.substr(10) : name;
  };
  // An answer of nullopt is a cancelled dialog, and nothing is chosen then. `proposed` is the name
  // with which the dialog must open.
  const struct {
    std::string current, defaultFolder;
    std::optional<std::string> answer, chosen;
    std::string proposed;
  } cases[] = {
      {"$REP/logo.png", "/home/u", "/data/rep/b.png", "$REP/b.png", "/data/rep/logo.png"},
      {"logo.png", "/home/u", "/elsewhere/c.png", "/elsewhere/c.png", "/home/u/logo.png"},
      {"", "/home/u", std::nullopt, std::nullopt, "/home/u/"},
      {"logo.png", "", std::nullopt, std::nullopt, "logo.png"},
  };
  for (const auto& c : cases) {
    ui_->fileBoxes.clear();
    // One answer for the one box expected. fileBoxes is emptied just before, so its first entry
    // belongs to this row.
    ui_->files = {c.answer};
    EXPECT_EQ(BrowseForFile(c.current, c.defaultFolder, Msg::RetouchPickPicture,
                            Msg::PictureFilesFilter, expand, portable),
              c.chosen)
        << c.current;
    ASSERT_EQ(ui_->fileBoxes.size(), 1u);
    // A name without a folder gets the default one in front, an empty box proposes that folder
    // with a closing slash, and without a default folder the name stands alone.
    EXPECT_EQ(ui_->fileBoxes[0].fileName, c.proposed) << c.current;
    EXPECT_EQ(ui_->fileBoxes[0].caption, LangStr(Msg::RetouchPickPicture));
  }
}

}  // namespace
}  // namespace qy::testing
