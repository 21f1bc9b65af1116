// Fields placed from their links and printed on a recording canvas: the
// display lists were checked by hand once (positions worked out from the
// placement rules, text origins from the font service's metrics).
#include <gtest/gtest.h>

#include "lib/messages.h"
#include "output/page/cairo_render.h"
#include "report/model/field_text.h"
#include "report/model/report_field_kinds.h"
#include "report/model/tests/field_test_device.h"

namespace qy {
namespace {

using testing::Dump;
using testing::FieldHost;
using testing::LoadReport;
using testing::Place;

// What a block does for each row: every field placed, then printed.
void PrintBlock(TReportBlock& block) {
  // The counter starts again for every row, before the first field is placed.
  block.FieldPrintCounter = -1;
  for (int i = 0; i < block.FieldCount(); ++i) {
    auto& f = dynamic_cast<TReportField&>(block.Fields(i));
    // Placing must come before printing, and a base before the fields anchored to it: each field
    // reads the position and printed size its base was given earlier in this same loop.
    f.SetPrintBounds(true);
    f.Print();
  }
}

TEST(FieldLayout, AnchoredNestedAndSlaveFieldsArePlacedFromTheirLinks) {
  FieldHost host;
  LoadReport(host,
             {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Prog", "\t\tField=B, String, Prog",
              "\t\tField=C, String, Prog", "\t\tField=N, String, Prog", "\t\tField=M, String, Prog",
              "\tBlock=GroupFooter1", "\t\tField=S, String, Prog"});
  // The odd width of 401 makes centring N uneven, so the test shows which way the half pixel goes.
  TReportBlock& detail = host.Block("Detail", 0, 0, 401, 60);
  TReportBlock& footer = host.Block("GroupFooter1", 0, 60, 401, 80);
  // S covers levels 1 to 2, so it starts 1 * 20 below the footer's top and is 2 * 20 high. With
  // the footer at 60, that is 80 to 120 on the page.
  footer.LevelHeight = 20;
  auto& a = Place<TReportStringField>(detail.FieldByName("A"), 10, 10, 80, 20);
  auto& b = Place<TReportStringField>(detail.FieldByName("B"), 0, 0, 60, 14);
  auto& c = Place<TReportStringField>(detail.FieldByName("C"), 0, 0, 40, 16);
  auto& n = Place<TReportStringField>(detail.FieldByName("N"), 0, 0, 50, 20);
  auto& m = Place<TReportStringField>(detail.FieldByName("M"), 0, 0, 30, 10);
  auto& s = Place<TReportStringField>(footer.FieldByName("S"), 0, 0, 10, 10);
  // With margin and border both 1, text starts 1 pixel inside the frame and its clip 2 pixels
  // inside at the left and top, but 1 at the right and bottom: frame 10..90 gives text at 11 and
  // clip 12..89.
  for (TReportStringField* f : {&a, &b, &c, &n, &m, &s}) {
    f->SetAsString(f->Name());
    f->LeftMargin = f->TopMargin = 1;
    f->SetBorderWidth(1);
  }
  // 0.2 cm at 96 pixels per inch is 7.56, rounded to 8. A ends at 10 + 80 = 90, so B starts at 98.
  b.SetAnchor(&a, asLeft, alMiddle, 0.2);      // 0.2 cm = 8 pixels right of A
  // B ends at 98 + 60 = 158, and C is 40 wide, so C starts at 118. Its top is B's bottom, 13 + 14
  // = 27.
  c.SetAnchor(&b, asTop, alRightOrBottom, 0);  // under B, right edges level
  n.SetNest(nsCenter);
  // Both edges come from the block: 401 - 30 = 371 across and 60 - 10 = 50 down.
  m.SetNest(nsRightBottom);
  // The masters are handed over in the wrong order on purpose; S must sort them before it can span
  // from the left one to the right one.
  s.SetMasters(&b, &a);  // ordered left to right: A, B
  s.FirstLevel = 1, s.LastLevel = 2;
  // Detail goes first because S, in the footer, takes its left edge and width from where A and B
  // were placed.
  PrintBlock(detail);
  PrintBlock(footer);

  EXPECT_EQ(b.PX, 98);
  EXPECT_EQ(b.PY(), 13);  // (20 - 14) / 2 = 3 below A's top
  EXPECT_EQ(c.PX, 118);
  EXPECT_EQ(c.PY(), 27);
  EXPECT_EQ(n.PX, 175);  // (401 - 50) / 2 truncated
  EXPECT_EQ(n.PY(), 20);
  EXPECT_EQ(m.PX, 371);
  EXPECT_EQ(m.PY(), 50);
  EXPECT_EQ(s.Master1, &a);
  EXPECT_EQ(s.PX, 10);
  EXPECT_EQ(s.PrintWidth, 148);  // A's left to B's right
  EXPECT_EQ(s.PY(), 20);
  EXPECT_EQ(s.PrintHeight, 40);
  EXPECT_EQ(Dump(host.page_),
            "rect 10,10,90,30\n"
            "text 11,11 \"A\" clip 12,12,89,29\n"
            "rect 98,13,158,27\n"
            "text 99,14 \"B\" clip 100,15,157,26\n"
            "rect 118,27,158,43\n"
            "text 119,28 \"C\" clip 120,29,157,42\n"
            "rect 175,20,225,40\n"
            "text 176,21 \"N\" clip 177,22,224,39\n"
            "rect 371,50,401,60\n"
            "text 372,51 \"M\" clip 373,52,400,59\n"
            "rect 10,80,158,120\n"
            "text 11,81 \"S\" clip 12,82,157,119\n");
}

TEST(FieldLayout, ACompactedEmptyFieldLetsTheNextAnchoredFieldCloseUp) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Prog",
                    "\t\tField=E, String, Prog", "\t\tField=Z, String, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 600, 40);
  auto& a = Place<TReportStringField>(detail.FieldByName("A"), 10, 5, 100, 20);
  auto& e = Place<TReportStringField>(detail.FieldByName("E"), 0, 0, 80, 20);
  auto& z = Place<TReportStringField>(detail.FieldByName("Z"), 0, 0, 80, 20);
  a.SetAsString("A"), z.SetAsString("Z");
  e.SetAnchor(&a, asLeft, alLeftOrTop, 0.5);  // 19 pixels
  z.SetAnchor(&e, asLeft, alLeftOrTop, 0.5);
  // E has no value yet, so being compactable it shrinks to nothing, and Z must also drop one of
  // the two gaps: 110 + 19 instead of 110 + 19 + 19.
  e.SetCompactable(true);
  PrintBlock(detail);
  EXPECT_EQ(e.PrintWidth, 0);
  EXPECT_EQ(z.PX, 110 + 19);  // 0.5 cm left of where a filled E would put it
  // The same fields are placed once more with E filled, to show that the collapse is worked out
  // for each row and not kept from the last one.
  e.SetAsString("E");
  PrintBlock(detail);
  EXPECT_EQ(z.PX, 110 + 19 + e.PrintWidth + 19);
}

// The canvas position asked in one go (placing and printing a field) is the
// one its two halves give, and the text rectangle is placed from it: with
// the printer's unprintable margins, in design by position, on a
// continuation.
TEST(FieldLayout, TheCanvasPositionInOneAskIsTheOneOfItsTwoHalves) {
  struct Case {
    const char* what;
    std::int32_t left, top;
    TDesignOptions options;
    std::int32_t continuation;
    page::TPoint field;  // the expected canvas position
  };
  // The block is at 5,40 and the field at 10,7 in it, which gives 15,47. The unprintable margins
  // are taken off: 15 - 12 = 3 and 47 - 30 = 17. Designed by position, the height is the field's
  // own 7. On a continuation that 7 is dropped, leaving 40 - 30 = 10.
  const Case cases[] = {
      {"no margins", 0, 0, 0, 0, {15, 47}},
      {"unprintable margins", 12, 30, 0, 0, {3, 17}},
      {"designed by position", 12, 30, DesignBit(dsPosition), 0, {3, 7}},
      {"a continuation", 12, 30, 0, 2, {3, 10}},
  };
  for (const Case& c : cases) {
    // A new host for each case, so that options and margins of one cannot leak into the next.
    FieldHost host;
    LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Prog"});
    TReportBlock& detail = host.Block("Detail", 5, 40, 600, 40);
    auto& a = Place<TReportStringField>(detail.FieldByName("A"), 10, 7, 100, 20);
    a.SetAsString("A");
    a.LeftMargin = 2;
    host.unprintableLeft = c.left, host.unprintableTop = c.top;
    host.Options = c.options;
    a.ContinuationLine = c.continuation;
    // Everything that moves the field must be set by now, because PrintTextRect is worked out
    // here.
    a.SetPrintBounds(true);
    EXPECT_EQ(detail.CanvasPos(), (page::TPoint{detail.CanvasPX(), detail.CanvasPY()})) << c.what;
    EXPECT_EQ(a.CanvasPos(), (page::TPoint{a.CanvasPX(), a.CanvasPY()})) << c.what;
    EXPECT_EQ(a.CanvasPos(), c.field) << c.what;
    EXPECT_EQ(a.PrintTextRect.Left, c.field.X + 2) << c.what;
    // The left margin of 2 is taken off on both sides, hence 4: with a PrintWidth of 100, the
    // first case runs from 17 to 113.
    EXPECT_EQ(a.PrintTextRect.Right, c.field.X + 2 + a.PrintWidth - 4) << c.what;
    // The top depends on the font's measures, so it is only held between the field's top and its
    // middle.
    EXPECT_GE(a.PrintTextRect.Top, c.field.Y) << c.what;
    EXPECT_LE(a.PrintTextRect.Top, c.field.Y + a.PrintHeight / 2) << c.what;
  }
}

TEST(FieldLayout, WordWrapAndRotatedText) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=W, String, Prog",
                    "\t\tField=R, String, Prog", "\t\tField=L, String, Prog"});
  // Leaves room below for W to grow; an extendable field stops at this limit.
  host.maxCurrentPy = 1000;
  TReportBlock& detail = host.Block("Detail", 0, 0, 600, 200);
  auto& w = Place<TReportStringField>(detail.FieldByName("W"), 10, 10, 100, 20);
  auto& r = Place<TReportStringField>(detail.FieldByName("R"), 200, 10, 30, 120);
  auto& l = Place<TReportStringField>(detail.FieldByName("L"), 300, 10, 120, 80);
  w.SetAsString("The quick brown fox jumps over the lazy dog");
  w.SetExtendable(true);
  r.SetAsString("Total");
  r.SetFontAngle(90);
  r.SetAlignment(faRight);
  l.SetAsString("Sum");
  l.SetFontAngle(-45);
  l.SetAlignment(faCenter), l.SetVertAlignment(vaCenter);
  PrintBlock(detail);
  // A wrapped line keeps the blank it was broken at, so joining the lines gives the value back
  // unchanged.
  EXPECT_EQ(w.PrintedLines,
            (std::vector<std::string>{"The quick brown ", "fox jumps over ", "the lazy dog"}));
  // Three lines of 15 pixels and no top margin make 45, which is why W's clip ends at 55 and not
  // at the 30 it was placed with.
  EXPECT_EQ(w.PrintHeight, 3 * host.TextHeight() + 2 * w.TopMargin);
  // Turned text is printed with a blank added at each end, as in " Total ", while its clip stays
  // the upright rectangle of the field.
  EXPECT_EQ(Dump(host.page_),
            "text 10,10 \"The quick brown \" clip 10,10,110,55\n"
            "text 10,25 \"fox jumps over \" clip 10,10,110,55\n"
            "text 10,40 \"the lazy dog\" clip 10,10,110,55\n"
            "text 215,46 \" Total \" angle 90 clip 200,10,230,130\n"
            "text 354,34 \" Sum \" angle -45 clip 300,10,420,90\n");
}

TEST(FieldLayout, LinesArePlacedByTheMeasuresOfTheFontTheyPrintIn) {
  // The width measured while preparing places the line only while the line
  // and the canvas font are still those it was measured in.
  FieldHost host;
  LoadReport(
      host, {"REPORT", "\tBlock=Detail", "\t\tField=R, String, Prog", "\t\tField=C, String, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 600, 40);
  auto& right = Place<TReportStringField>(detail.FieldByName("R"), 10, 5, 200, 30);
  auto& centred = Place<TReportStringField>(detail.FieldByName("C"), 300, 5, 200, 30);
  right.SetAlignment(faRight);
  centred.SetAlignment(faCenter);
  // Searches from the end, as earlier passes leave their records on the page. Without a text
  // record it gives -1, which fails the comparison.
  const auto lastTextX = [&] {
    for (auto it = host.page_.Records.rbegin(); it != host.page_.Records.rend(); ++it)
      if (const auto* t = std::get_if<page::TextRecord>(&*it)) return t->Origin.X;
    return -1;
  };
  // Works on a copy of the font, so the field keeps its own, but leaves the canvas set to that
  // copy. It is therefore called only after the field has been printed.
  const auto widthIn = [&](const TReportField& f, std::int32_t size, const std::string& line) {
    page::TFont font = f.Font;
    font.Size = size;
    host.canvas->SetFont(font);
    return host.canvas->TextWidth(line);
  };
  struct Case {
    const char* what;
    std::function<void(TReportField&)> betweenPrepareAndPrint;
    std::int32_t size;
    std::string line;
  };
  // The first case may use the width measured while preparing. In the other two that width is out
  // of date, and a line placed by it would miss the right edge or the middle.
  const Case cases[] = {
      {"as prepared", [](TReportField&) {}, 10, "1234"},
      {"font made larger", [](TReportField& f) { f.Font.Size = 20; }, 20, "1234"},
      {"line replaced", [](TReportField& f) { f.PrintedLines.front() = "99"; }, 10, "99"},
  };
  for (const Case& c : cases) {
    for (TReportStringField* f : {&right, &centred}) {
      // An earlier case may have left the size at 20, so it is put back before preparing.
      f->Font.Size = 10;
      f->SetAsString("1234");
      f->SetPrintBounds(true);
      c.betweenPrepareAndPrint(*f);
      f->Print();
      const page::TRect& r = f->PrintTextRect;
      const std::int32_t w = widthIn(*f, c.size, c.line);
      // Right alignment ends the line at the rectangle's edge; centring puts half of the spare
      // room before it. Dividing by 2.0 keeps the half pixel for FieldRound to settle, where a
      // whole division would cut it off first.
      const std::int32_t expected =
          f == &right ? r.Right - w : r.Left + FieldRound((r.Right - r.Left - w) / 2.0);
      EXPECT_EQ(lastTextX(), expected) << c.what << ", " << f->Name();
    }
  }
  // The lines of a value follow one another by the line height of that font too.
  right.SetAsString("12\n34");
  // Two lines of the larger font need more than the 30 pixels the field was placed with.
  right.SetPHeight(100);
  for (const std::int32_t size : {10, 20}) {
    right.Font.Size = 10;
    right.SetPrintBounds(true);
    // Changed after preparing on purpose: a line step kept from size 10 would set the second line
    // too close.
    right.Font.Size = size;
    // Leaves only this pass on the page, so that exactly two text positions are collected.
    host.page_.Records.clear();
    right.Print();
    std::vector<std::int32_t> ys;
    for (const auto& record : host.page_.Records)
      if (const auto* t = std::get_if<page::TextRecord>(&record)) ys.push_back(t->Origin.Y);
    ASSERT_EQ(ys.size(), 2u) << size;
    host.canvas->SetFont(right.Font);
    EXPECT_EQ(ys[1] - ys[0], host.canvas->TextHeight("A")) << size;
  }
}

TEST(FieldLayout, ThePreparedHeightFollowsEveryChangeOfFontOrCanvas) {
  // The line height is kept from row to row: each change that measures
  // differently must be seen by the next prepare.
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, String, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 600, 300);
  auto& f = Place<TReportStringField>(detail.FieldByName("M"), 10, 5, 300, 250);
  f.SetAsString("12\n34");
  page::PageDisplayList finer;
  finer.PixelsPerInchX = finer.PixelsPerInchY = 300;
  // The canvas writes into the list declared before it, so that list must outlive it.
  page::DisplayListCanvas finerCanvas(finer);
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The changes add up: bold is measured at size 24, and the other face in bold at 24. The second
  // step changes nothing and checks that the kept height is still right. The last one also returns
  // the host to its own canvas before the finer one goes out of scope.
  const Step steps[] = {
      {"first row", [] {}},
      {"next row, same font", [] {}},
      {"larger", [&] { f.Font.Size = 24; }},
      {"bold", [&] { f.Font.Style = page::fsBold; }},
      {"another face", [&] { f.Font.Name = "Courier New"; }},
      {"a finer canvas", [&] { host.SetCanvas(&finerCanvas); }},
      {"back to the first canvas", [&] { host.SetCanvas(host.Recorder()); }},
  };
  for (const Step& step : steps) {
    step.change();
    f.SetPrintBounds(true);
    // The expected height is measured afresh with the current font and canvas, never from a value
    // the field has kept. The text has two lines, hence the factor 2.
    host.canvas->SetFont(f.Font);
    EXPECT_EQ(f.PreparedTextHeight, 2 * host.canvas->TextHeight("A")) << step.what;
  }
}

TEST(FieldLayout, AnExtendableMemoContinuesOnTheNextPage) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, Memo, Prog"});
  host.flows["Detail"].Floating = true;
  TReportBlock& detail = host.Block("Detail", 0, 100, 300, 24);
  auto& m = Place<TReportMemoField>(detail.FieldByName("M"), 10, 2, 200, 20);
  m.SetExtendable(true);
  m.AssignText("Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7");
  // The field starts at 100 + 2 = 102, so 58 pixels are left. Lines are 15 high and start at 102,
  // 117, 132 and 147; the clip at 160 bounds the last one.
  host.maxCurrentPy = 160;
  m.SetPrintBounds(true);
  EXPECT_EQ(m.PrintHeight, 160 - 102);  // grown to the room left on the page
  m.Print();
  // The suspended status tells the block that it has to be printed again for the rest.
  EXPECT_EQ(host.statuses, std::vector<TBlockPrintStatus>{psSuspended});
  const std::int32_t next = m.ContinuationLine;
  EXPECT_GT(next, 0);
  // Taken before the records are cleared, because the second page is recorded in the same list.
  const std::string page1 = Dump(host.page_);
  host.page_.Records.clear(), host.statuses.clear();
  // The continuation starts at the block's top, 40, without the field's own offset of 2. Its
  // height is only what the three remaining lines need, 3 * 15 = 45.
  detail.SetPY(40);  // the block again, at the top of the next page
  host.maxCurrentPy = 1000;
  EXPECT_TRUE(m.SetPrintBounds(true));
  m.Print();
  // Zero means nothing is left over; any other value would have the memo resume from that line.
  EXPECT_EQ(m.ContinuationLine, 0);
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_EQ(page1 + "--\n" + Dump(host.page_),
            "text 10,102 \"Line 1\" clip 10,102,210,160\n"
            "text 10,117 \"Line 2\" clip 10,102,210,160\n"
            "text 10,132 \"Line 3\" clip 10,102,210,160\n"
            "text 10,147 \"Line 4\" clip 10,102,210,160\n"
            "--\n"
            "text 10,40 \"Line 5\" clip 10,40,210,85\n"
            "text 10,55 \"Line 6\" clip 10,40,210,85\n"
            "text 10,70 \"Line 7\" clip 10,40,210,85\n");

  // A block that fits its fields to itself simply cuts the memo.
  host.page_.Records.clear();
  // With this set the field must not ask for another page: although lines are cut off, neither a
  // continuation nor a status may remain.
  host.flows["Detail"].FitFieldsToBlock = true;
  detail.SetPY(100), host.maxCurrentPy = 160;
  m.SetPrintBounds(true);
  m.Print();
  EXPECT_EQ(m.ContinuationLine, 0);
  EXPECT_TRUE(host.statuses.empty());
}

TEST(FieldLayout, CrosstabColumnsPrintOnePlaceFurtherEach) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=Region, String, Prog",
                    "\t\tField=Qty, Float, Data, QTY", "\t\tField=Free, String, Prog"});
  host.crosstab = true;
  // The keys join the data name and the column number, so each column finds its own value.
  host.data = {
      {"QTY:0", TValue::Float(7)}, {"QTY:1", TValue::Float(12)}, {"QTY:2", TValue::Float(30)}};
  TReportBlock& detail = host.Block("Detail", 0, 0, 400, 20);
  auto& region = Place<TReportStringField>(detail.FieldByName("Region"), 0, 0, 100, 20);
  auto& qty = Place<TReportNumField>(detail.FieldByName("Qty"), 0, 0, 40, 20);
  auto& free = Place<TReportStringField>(detail.FieldByName("Free"), 0, 0, 40, 20);
  region.SetAsString("North");
  qty.SetAnchor(&region, asLeft);
  // Column 0 starts here and each further one 40 pixels on, the field's width: 100, 140, 180.
  // Numbers end at the right edge, so "12", 14 pixels wide, starts at 180 - 14 = 166.
  qty.CollectiveBaseX = 100;
  region.SetPrintBounds(true), region.Print();
  // Placed once for all three columns; PrintCollective then fetches the value and shifts the field
  // for each.
  qty.SetPrintBounds(true);
  for (int column = 0; column < 3; ++column) qty.PrintCollective(column);
  EXPECT_EQ(Dump(host.page_),
            "text 0,0 \"North\" clip 0,0,100,20\n"
            "text 133,0 \"7\" clip 100,0,140,20\n"
            "text 166,0 \"12\" clip 140,0,180,20\n"
            "text 206,0 \"30\" clip 180,0,220,20\n");
  // This field is not anchored, and a column position can only be worked out for one that is.
  EXPECT_EQ(testing::RaisedNumber([&] { free.PrintCollective(0); }), Msg::CollectiveFieldPosMode);
}

TEST(FieldLayout, ASumUnderCrosstabColumnsShowsEachColumnsTotal) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=Region, String, Prog",
                    "\t\tField=Qty, Float, Data, QTY", "\tBlock=GroupFooter1",
                    "\t\tField=Total, Float, Calc, Sum, Qty, 0"});
  host.crosstab = true;
  // Qty's totals begin at entry 1 of the record; entry 0 is text and belongs to no column.
  host.dataIndexes["QTY"] = 1;
  host.crosstabTotals = {TValue::Text("all"), TValue::Float(49), TValue::Integer(60),
                         TValue::Float(7.5), TValue::Text("x")};
  TReportBlock& detail = host.Block("Detail", 0, 0, 400, 20);
  auto& region = Place<TReportStringField>(detail.FieldByName("Region"), 0, 0, 100, 20);
  auto& qty = Place<TReportNumField>(detail.FieldByName("Qty"), 100, 0, 40, 20);
  qty.SetAnchor(&region, asLeft);
  auto& total = dynamic_cast<TReportNumField&>(
      host.Block("GroupFooter1", 0, 20, 400, 20).FieldByName("Total"));
  // Naming one field as both masters ties the sum to that single column.
  total.SetMasters(&qty, &qty);
  // Standard columns follow each other; interleaved ones skip the other
  // collective fields of their group.
  struct {
    bool interleaved;
    std::int32_t column;
    long double total;
  } cases[] = {{false, 0, 49}, {false, 1, 60}, {false, 2, 7.5}, {true, 1, 7.5}};
  // Standard columns read entry 1 + column, so column 2 gives entry 3, 7.5. Interleaved with two
  // collective fields, the step is 2: column 1 gives 1 + 1 * 2 = 3, the same entry. Integer totals
  // are accepted too, as 60 shows.
  for (const auto& c : cases) {
    host.interleaved = c.interleaved, host.collectiveCount = 2;
    host.SetCrosstabColumn(c.column);
    EXPECT_EQ(total.GetAsFloat(), c.total) << c.column;
  }
  // A column beyond the record, or a total that is no number: internal error.
  for (const std::int32_t column : {3, 4}) {
    // The last case above left this on, and the entries would then be counted in steps of two.
    host.interleaved = false;
    host.SetCrosstabColumn(column);
    EXPECT_EQ(testing::RaisedNumber([&] { total.GetAsFloat(); }), Msg::InternalError) << column;
  }
}

TEST(FieldLayout, AFieldsGradientContinuesItsBlocksAndAlternates) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=G, String, Prog"});
  // The field's gradient is counted from the block's top in the block's own steps, so a field
  // starting at 25 joins in partway instead of beginning again at the first step.
  host.flows["Detail"].GradientTop = 0;
  host.flows["Detail"].GradientStepHeight = 10;
  host.flows["Detail"].GradientSteps = 8;
  TReportBlock& detail = host.Block("Detail", 0, 0, 400, 60);
  auto& g = Place<TReportStringField>(detail.FieldByName("G"), 0, 25, 100, 20);
  g.SetColorGradientMode(grAlternate);
  // In alternating mode the direction follows PrintIndex: index 0 does not start from white, index
  // 1 does. It is set by hand because no row is printed here.
  for (std::int32_t index : {0, 1}) {
    g.PrintIndex = index;
    g.PrintBackgroundColorGradient(0, 25, 100, 45);
  }
  g.SetColorGradientMode(grAscending);
  g.PrintBackgroundColorGradient(0, 25, 100, 45);
  // Stops the test here if a call drew nothing, since the entries are read by index below.
  ASSERT_EQ(host.gradients.size(), 3u);
  EXPECT_EQ(host.gradients[0].firstStep, 2);  // 25 / 10 = 2.5, to even
  EXPECT_EQ(host.gradients[0].steps, 8);
  EXPECT_FALSE(host.gradients[0].fromWhite);
  EXPECT_TRUE(host.gradients[1].fromWhite);
  EXPECT_TRUE(host.gradients[2].fromWhite);
}

// A page whose room is less than one line still takes one line of the rest:
// the field never asks for page after page without printing.
TEST(FieldLayout, AContinuationAlwaysPrintsItsFirstLine) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, Memo, Prog"});
  host.flows["Detail"].Floating = true;
  TReportBlock& detail = host.Block("Detail", 0, 100, 300, 24);
  auto& m = Place<TReportMemoField>(detail.FieldByName("M"), 10, 0, 200, 5);  // lower than a line
  m.SetExtendable(true);
  m.AssignText("1\n2\n3\n4");
  host.maxCurrentPy = 130;
  m.SetPrintBounds(true);
  m.Print();
  ASSERT_EQ(m.ContinuationLine, 2);
  // Only 5 pixels are left, yet the continuation must move from 2 to 3. If it stayed at 2, every
  // further page would be the same again.
  detail.SetPY(40), host.maxCurrentPy = 45;  // less than a line on the next page
  m.SetPrintBounds(true);
  m.Print();
  EXPECT_EQ(m.ContinuationLine, 3);
}

// A sample page of every layout, drawn by cairo as page images are; the
// picture is left in the test's folder to be looked at.
TEST(FieldLayout, ASamplePageRendersWithCairo) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=Title, String, Prog",
                    "\t\tField=Amount, Float, Prog", "\t\tField=Paid, Boolean, Prog",
                    "\t\tField=Note, String, Prog", "\t\tField=Side, String, Prog",
                    "\t\tField=Stamp, String, Prog", "\t\tField=Code, String, Prog"});
  host.maxCurrentPy = 1000;
  host.page_.Width = 500, host.page_.Height = 260;
  TReportBlock& detail = host.Block("Detail", 0, 0, 500, 260);
  auto& title = Place<TReportStringField>(detail.FieldByName("Title"), 0, 0, 200, 24);
  auto& amount = Place<TReportNumField>(detail.FieldByName("Amount"), 0, 0, 90, 24);
  auto& paid = Place<TReportBooleanField>(detail.FieldByName("Paid"), 0, 0, 50, 24);
  auto& note = Place<TReportStringField>(detail.FieldByName("Note"), 20, 60, 180, 20);
  auto& side = Place<TReportStringField>(detail.FieldByName("Side"), 0, 0, 28, 140);
  auto& stamp = Place<TReportStringField>(detail.FieldByName("Stamp"), 0, 0, 120, 60);
  auto& code = Place<TReportStringField>(detail.FieldByName("Code"), 300, 150, 150, 60);
  // The name in braces is replaced from Params, giving "Invoice 2024-117" in the dump below.
  title.SetAsString("Invoice {Number}");
  title.Params = {{"Number", "2024-117"}};
  title.Font.Size = 14, title.Font.Style = page::fsBold;
  // Centred across the page: (500 - 200) / 2 = 150.
  title.SetNest(nsMiddleTop);
  amount.SetAsString("1234,5");
  // The separators printed are those of the locale, not of the pattern: a no-break space between
  // thousands and a decimal comma, as in the value given.
  amount.SetFormat("#,##0.00");
  // Title ends at 24 and the gap is 8 pixels, so Amount starts at 32. Paid follows 8 pixels right
  // of it, at 240 + 8 = 248.
  amount.SetAnchor(&title, asTop, alLeftOrTop, 0.2);
  paid.SetAsString("1");
  paid.SetAnchor(&amount, asLeft, alMiddle, 0.2);
  note.SetAsString("Delivered to the north warehouse; payment due within thirty days of receipt.");
  // The text wraps to three lines, so Note grows from 20 to 45 pixels and ends at 105.
  note.SetExtendable(true);
  side.SetAsString("Customer copy");
  side.SetFontAngle(90);
  side.SetNest(nsLeftBottom);
  stamp.SetAsString("PAID");
  stamp.Font.Size = 16, stamp.Font.Color = RGB(200, 0, 0);
  stamp.SetFontAngle(30);
  stamp.SetNest(nsRightTop);
  code.SetAsString("4006381333931");
  // The fallback frame is the second rectangle of this field in the dump, drawn 1 pixel inside its
  // border at the left and top.
  code.SetDisplayerName("Barcode");  // no barcode library here: its frame
  for (TReportStringField* f : {&title, &note, &side, &stamp, &code}) f->SetBorderWidth(1);
  amount.SetBorderWidth(1), paid.SetBorderWidth(1);
  PrintBlock(detail);
  const std::string file = std::string(LUMI_TEST_BINARY_DIR) + "/fields_sample_page.png";
  // The page is drawn at twice its size, so 500 pixels become the 1000 checked below. Only the
  // width of the picture is tested; exact positions are compared in the dump.
  page::SavePageAsPng(host.page_, file, 2.0);
  const Picture png = Picture::LoadFromFile(file);
  EXPECT_EQ(png.Width(), 1000);
  EXPECT_EQ(Dump(host.page_),
            "rect 150,0,350,24\n"
            "text 150,0 \"Invoice 2024-117\" clip 151,1,350,24\n"
            "rect 150,32,240,56\n"
            "text 189,32 \"1\u00A0"
            "234,50\" clip 151,33,240,56\n"
            "rect 248,32,298,56\n"
            "text 248,32 \"Oui\" clip 249,33,298,56\n"
            "rect 20,60,200,105\n"
            "text 20,60 \"Delivered to the north \" clip 21,61,200,105\n"
            "text 20,75 \"warehouse; payment due \" clip 21,61,200,105\n"
            "text 20,90 \"within thirty days of receipt.\" clip 21,61,200,105\n"
            "rect 0,120,28,260\n"
            "text 0,215 \" Customer copy \" angle 90 clip 1,121,28,260\n"
            "rect 380,0,500,60\n"
            "text 380,30 \" PAID \" angle 30 clip 381,1,500,60\n"
            "rect 300,150,450,210\n"
            "rect 301,151,450,210\n");
}

}  // namespace
}  // namespace qy
