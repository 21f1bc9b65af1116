// The preview's rules without a report run: which page jump restarts the
// run or asks, the zoom arithmetic, the area hit test and the retouch drags,
// and the link policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "report/model/report_object.h"
#include "viewer/active_area.h"
#include "viewer/area_set.h"
#include "viewer/link_policy.h"
#include "viewer/page_buffer.h"
#include "viewer/page_navigator.h"
#include "viewer/preview_geometry.h"
#include "viewer/retouch_panel.h"

namespace qy {
namespace {

// Adds the pages first to last in rising order. A last below first adds nothing, which is how the
// row {0, -1} below gets an empty buffer; a range longer than the capacity leaves its highest
// numbers.
PageBuffer BufferOf(std::int32_t first, std::int32_t last, std::int32_t capacity = 10) {
  PageBuffer buffer(capacity);
  // The pages carry no picture: the rules under test need the numbers alone.
  for (std::int32_t n = first; n <= last; ++n) buffer.Add(n, nullptr);
  return buffer;
}

TEST(PageBufferRules, KeepsTheNewestPagesUpToItsSize) {
  PageBuffer buffer = BufferOf(1, 25);
  // 25 pages went into a buffer of 10, so 1 to 15 have been pushed out and the rest keep their
  // order.
  EXPECT_EQ(buffer.Numbers(), (std::vector<std::int32_t>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(buffer.MetaFiles().size(), 10u);
  buffer.SetCapacity(0);  // never below one page
  EXPECT_EQ(buffer.Numbers(), (std::vector<std::int32_t>{25}));
  buffer.Add(25, nullptr);  // a page is held once
  EXPECT_EQ(buffer.Count(), 1);
}

TEST(PageJumpRules, BufferedPagesShowAtOnceAndOnlyFarPagesBehindAsk) {
  struct Case {
    std::int32_t first, last;  // buffer
    std::int32_t drawn;        // pages drawn by the run
    bool queueEmpty;
    // n is the page asked for, with 0 standing for the last page. The threshold is compared with n
    // itself, not with the distance to go back.
    std::int32_t n, threshold;
    TPageJump::TAction action;
    bool confirm;
  };
  // The buffer is looked at before the threshold: page 21 shows at once although it lies above 15.
  // A restart asks when n is greater than the threshold, so 6 against 5 asks and 5 against 5 does
  // not. Going ahead continues the run and never asks in these rows.
  const Case cases[] = {
      {0, -1, 0, false, 25, 20, TPageJump::jaRestart, false},  // nothing drawn yet
      {16, 25, 25, false, 20, 20, TPageJump::jaShowBuffered, false},
      {16, 25, 25, false, 15, 20, TPageJump::jaRestart, false},  // behind, within the threshold
      {16, 25, 25, false, 21, 15, TPageJump::jaShowBuffered, false},
      {6, 15, 15, false, 40, 20, TPageJump::jaContinue, false},     // ahead
      {31, 40, 40, true, 25, 20, TPageJump::jaRestart, true},       // behind, above the threshold
      {31, 40, 40, true, 1, 0, TPageJump::jaRestart, false},        // page 1 never asks
      {31, 40, 40, true, 0, 20, TPageJump::jaShowBuffered, false},  // the last page, drawn
      {6, 15, 15, false, 0, 20, TPageJump::jaContinue, false},      // the last page, not drawn yet
      {31, 40, 40, true, 99, 20, TPageJump::jaContinue,
       false},                                             // past the end: nothing left to draw
      {1, 1, 9, false, 6, 5, TPageJump::jaRestart, true},  // "0,5": a buffer of one page
      {1, 1, 9, false, 5, 5, TPageJump::jaRestart, false},
  };
  for (const Case& c : cases) {
    // No row spans more than ten pages, so each buffer holds exactly the range that its row names.
    const PageBuffer buffer = BufferOf(c.first, c.last);
    const TPageJump jump = PlanPageJump(c.n, buffer, c.drawn, c.queueEmpty, c.threshold);
    EXPECT_EQ(jump.Action, c.action) << "page " << c.n << " with " << c.first << "-" << c.last;
    EXPECT_EQ(jump.Confirm, c.confirm) << "page " << c.n << " with " << c.first << "-" << c.last;
  }
  // With 15 as the second argument, page 40 is 25 further on and shows progress, while page 25 is
  // 10 further on and does not. Page 0, the last page, shows it as well. The exact limit between
  // 10 and 25 is not pinned here.
  EXPECT_TRUE(JumpShowsProgress(0, 15));
  EXPECT_TRUE(JumpShowsProgress(40, 15));
  EXPECT_FALSE(JumpShowsProgress(25, 15));
}

TEST(PreviewGeometry, ZoomFitsThePageAndKeepsItsLimits) {
  // A view of 848 by 600 pixels with 16 pixels kept free around the page, which is 794 by 1123 at
  // scale 1.
  const TPreviewBox box{848, 600, 16, 16};
  EXPECT_EQ(ZoomScale(zoNormal, box, 794, 1123), 1.0L);
  // Fitting takes 48 off the view, 16 more than the two margins: 800 / 794 is slightly above 1.
  EXPECT_NEAR(double(ZoomScale(zoFitWidth, box, 794, 1123)), (848 - 48) / 794.0, 1e-9);
  // The height decides here: 552 / 1123 is about 0.49, smaller than the 1.008 that the width would
  // allow.
  EXPECT_NEAR(double(ZoomScale(zoFitToPage, box, 794, 1123)), (600 - 48) / 1123.0, 1e-9);
  // A view of 10 pixels less 48 is negative, so the scale has to be raised to the lower limit.
  EXPECT_EQ(ZoomScale(zoFitWidth, {10, 10, 16, 16}, 794, 1123), kMinScale);
  // Nearly 90000 / 794 would give a scale of about 113, which is cut to the upper limit.
  EXPECT_EQ(ZoomScale(zoFitWidth, {90000, 90000, 16, 16}, 794, 1123), kMaxScale);
  // Page pixels to view pixels and back, and the view a page needs.
  EXPECT_EQ(ClientPx(100, 1.5L, box), 166);
  // The inverse of the line above: 100 * 1.5 + 16 = 166, and (166 - 16) / 1.5 = 100. The margin is
  // added after scaling and so must be taken off before dividing.
  EXPECT_EQ(PageX(166, 1.5L, box), 100);
  // 794 * 1.5 = 1191, plus a margin of 16 on both sides. The margins do not grow with the zoom.
  EXPECT_EQ(RequiredClientWidth(794, 1.5L, box), 1191 + 32);
  const page::TRect page = PageRect(794, 1123, 1.0L, box);
  EXPECT_EQ(page, (page::TRect{16, 16, 810, 1139}));
  const TPageShadow shadow = PageShadow(page);
  // The shadow starts 2 pixels outside the page and 8 pixels along it: 810 + 2 and 16 + 8 for the
  // strip on the right.
  EXPECT_EQ(shadow.Top, (page::TPoint{812, 24}));
  // The strip below mirrors that one: 16 + 8 across and 1139 + 2 down.
  EXPECT_EQ(shadow.Left, (page::TPoint{24, 1141}));
}

// A retouch panel that records what the areas ask of it.
class RecordingPanel : public TRetouchPanel {
 public:
  // Kept in the order of selection, each element at most once, because ToggleSelection erases
  // before it adds.
  std::vector<const TReportObject*> selection;
  // A width or height still at -1 tells that the setter was not called. moveKind is what StartMove
  // answers, whatever the displacement.
  std::int32_t width = -1, height = -1, insertion = -1, moveKind = 1;
  int applied = 0, displayed = 0, docChanges = 0;
  // Ready answers for CanMoveSelection and EndMove; a test may change them before it drags.
  bool moves = true, moved = true;
  void TakeReportFields(const std::vector<TReportElement*>&) override {}
  void ClearSelection() override { selection.clear(); }
  void ToggleSelection(TReportObject& e, TReportElement*) override {
    // std::erase returns how many entries it removed. Zero means the element was not selected, so
    // it is added; otherwise the erase has already deselected it.
    if (std::erase(selection, &e) == 0) selection.push_back(&e);
  }
  bool IsSelected(const TReportObject& e) const override {
    return std::find(selection.begin(), selection.end(), &e) != selection.end();
  }
  void DisplaySelection() override { ++displayed; }
  void PopupMenu(std::int32_t, std::int32_t) override {}
  std::int32_t InsertionKind() const override { return insertion; }
  void LeaveInsertion() override { insertion = -1; }
  void InsertField(TReportObject&, std::int32_t, std::int32_t) override {}
  void SetSelectionWidth(std::int32_t w) override { width = w; }
  void SetSelectionHeight(std::int32_t h) override { height = h; }
  void ApplyChanges() override { ++applied; }
  bool CanMoveSelection() const override { return moves; }
  std::int32_t StartMove(std::int32_t, std::int32_t) override { return moveKind; }
  bool EndMove(std::int32_t, std::int32_t) override { return moved; }
  void SetMarginEdits(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void RecalcBlockLayout() override {}
  void ApplyDocumentChange() override { ++docChanges; }
};

// An area whose runs are counted.
class CountingArea : public TFieldArea {
 public:
  int runs = 0;
  // Replaces the area's own action, so a click that reaches it leaves a count and nothing else.
  void Run(TAreaServices&, TMouseButton, TShiftState, std::int32_t, std::int32_t) override {
    ++runs;
  }
};

TEST(AreaRules, TheAreaMadeLastWinsAndBoundsCount) {
  PageBuffer buffer = BufferOf(1, 1);
  TAreaServices services;
  // The areas belong to the page in the buffer, and Page takes an index from 0, not the page
  // number 1.
  auto& areas = buffer.Page(0).Areas;
  auto first = std::make_unique<CountingArea>(), second = std::make_unique<CountingArea>();
  first->SetRect({0, 0, 60, 20});
  second->SetRect({40, 0, 100, 20});
  // Plain pointers are taken before the unique_ptrs move into the list. They stay valid, since the
  // move hands over ownership and leaves the objects where they are.
  CountingArea *a = first.get(), *b = second.get();
  areas.push_back(std::move(first));
  areas.push_back(std::move(second));
  // It covers both other areas and is added last, so it would win each hit below if it took part
  // in the test.
  auto document = std::make_unique<TDocumentArea>();
  document->SetRect({0, 0, 500, 500});
  areas.push_back(std::move(document));  // never hit
  AreaSet set(buffer, services);
  set.SetCurrentPage(0);
  // x = 50 lies in both rectangles, 0 to 60 and 40 to 100; the one added later is found.
  EXPECT_EQ(AreaAt(areas, 50, 10), b);
  // x = 39 is one pixel left of the second area, and y = 20 is the bottom bound of the first.
  EXPECT_EQ(AreaAt(areas, 39, 20), a);  // bounds included
  // One pixel past the right bound of 100. The document area still covers this point, yet nothing
  // is found.
  EXPECT_EQ(AreaAt(areas, 101, 10), nullptr);
  // A click where both areas overlap runs the upper one alone, as the two counts at the end
  // confirm.
  EXPECT_EQ(set.LeftClick(false, false, 0, 50, 10), crFollowedLink);
  EXPECT_EQ(set.LeftClick(false, false, 0, 300, 300), crNothing);
  EXPECT_EQ(a->runs, 0);
  EXPECT_EQ(b->runs, 1);
}

TEST(AreaRules, AreaKindByElementAndMode) {
  TAreaCreation block;
  block.IsBlock = true;
  EXPECT_EQ(AreaForBorder(block), akNone);
  // The flags add up on the same object, so each expectation depends on the assignments before it.
  block.InspectionMode = true;
  EXPECT_EQ(AreaForBorder(block), akInspection);
  block.RetouchMode = true;  // retouch mode wins, and makes nothing when refused
  EXPECT_EQ(AreaForBorder(block), akNone);
  block.CanCreateRetouchArea = true;
  EXPECT_EQ(AreaForBorder(block), akRetouch);
  TAreaCreation picture;
  // WantHyperlinks is not set here: it has to be on by default for this picture to get an area, as
  // switching it off below removes that area.
  picture.IsField = picture.HasHyperlink = picture.ImageOrBarcode = true;
  EXPECT_EQ(AreaForBorder(picture), akFieldImage);
  picture.WantHyperlinks = false;
  EXPECT_EQ(AreaForBorder(picture), akNone);
  // Links are still unwanted at this point; a search hit gets its area regardless.
  picture.SearchHit = true;
  EXPECT_EQ(AreaForBorder(picture), akSearchHit);
  EXPECT_TRUE(LineIsLink(true, true, false, false, "site", true));
  EXPECT_FALSE(
      LineIsLink(true, true, true, false, "site", true));  // retouch mode draws links as text
  EXPECT_FALSE(LineIsLink(true, true, false, false, "", true));
}

TEST(RetouchRules, GripDragsSizeTheSelectionAndMovesStartPastTwoPixels) {
  RecordingPanel panel;
  TAreaServices services;
  services.Retouch = &panel;
  TRetouchArea area;
  // The left-middle grip dragged 20 pixels to the left moves the left edge.
  area.BeginGripDrag(7, 500, 300);
  // 20 pixels left and 5 down. Grip 7 holds the left edge alone, so the 5 pixels have no effect
  // and the frame's left becomes 100 - 20 = 80.
  area.DragTo(480, 305);
  EXPECT_EQ(area.DragFrame({100, 100, 200, 150}), (page::TRect{80, 100, 200, 150}));
  EXPECT_EQ(GripEdges(7).Left, true);
  EXPECT_EQ(GripEdges(7).Top, false);
  // Grips sit on the corners and the rounded middles.
  const auto centres = GripCentres({100, 100, 201, 150});
  // (100 + 201) / 2 is 150.5 and rounds up to 151. Grips are numbered clockwise from the top-left
  // corner, 0, so 1 is the top middle.
  EXPECT_EQ(centres[1], (page::TPoint{151, 100}));
  EXPECT_EQ(centres[7], (page::TPoint{100, 125}));
  // With the first flag on and the second off, the left-middle grip shows, as it changes the width
  // alone. A corner would change the height too and is left out.
  EXPECT_TRUE(GripShown(7, true, false));
  EXPECT_FALSE(GripShown(0, true, false));
  // A press that moves 2 pixels is a click; 3 pixels start a move.
  TRetouchArea press;
  // The press is at (10, 10). Both axes move by 2, one of them backwards, which is still a click.
  EXPECT_FALSE(press.BeginMove(services, 10, 10, 12, 8));
  // The panel is asked for the kind of move here, and RecordingPanel answers 1 unless told
  // otherwise.
  EXPECT_TRUE(press.BeginMove(services, 10, 10, 13, 10));
  EXPECT_EQ(press.Grip, kMoveGrip);
  // The displacement counts from the press, giving 30 across and 7 down. The 7 is dropped below
  // because of the kind.
  press.DragTo(10 + 30, 10 + 7);
  EXPECT_EQ(press.DragFrame({0, 0, 50, 20}), (page::TRect{30, 0, 80, 20}));  // kind 1: across only
}

// An element of 100 by 40 pixels (no device: only its size is read).
class SizedElement : public TReportObject {
 public:
  SizedElement() : TReportObject(nullptr) {}
  std::int32_t GetPWidth() const override { return 100; }
  std::int32_t GetPHeight() const override { return 40; }
  void CheckMinimumWidth() override {}
};

TEST(RetouchRules, EndingAGripDragSizesTheSelectionThroughThePanel) {
  RecordingPanel panel;
  TAreaServices services;
  services.Retouch = &panel;
  SizedElement element;
  TRetouchArea area;
  // EndDrag works out the new size from this element's own, so it must be set before the drag
  // ends.
  area.Element = &element;
  area.BeginGripDrag(7, 500, 300);  // left-middle, 20 pixels to the left
  area.DragTo(480, 300);
  area.EndDrag(services);
  // 100 wide plus the 20 pixels by which the left edge moved outwards.
  EXPECT_EQ(panel.width, 120);
  EXPECT_EQ(panel.height, -1);  // a middle grip leaves the height
  EXPECT_EQ(panel.applied, 1);
  area.BeginGripDrag(4, 0, 0);  // bottom-right, far up and left: at least 5
  // The panel records sizes without changing the element, so this drag starts again from 100 by
  // 40. Both 100 - 300 and 40 - 300 fall below zero and are raised to 5.
  area.DragTo(-300, -300);
  area.EndDrag(services);
  EXPECT_EQ(panel.width, 5);
  EXPECT_EQ(panel.height, 5);
  // A click selects the element; Shift adds without clearing.
  SizedElement other;
  TRetouchArea second;
  second.Element = &other;
  area.Run(services, mbLeft, 0, 0, 0);
  second.Run(services, mbLeft, ssShift, 0, 0);
  EXPECT_EQ(panel.selection.size(), 2u);
  // The plain click clears before it toggles. Without the clearing, toggling would take `other`
  // out of the selection and leave the first element.
  second.Run(services, mbLeft, 0, 0, 0);
  EXPECT_EQ(panel.selection, (std::vector<const TReportObject*>{&other}));
  EXPECT_TRUE(second.Selected);
}

TEST(RetouchRules, DraggedMarginsNeverGoBelowZero) {
  TDocumentArea area;
  area.BeginGripDrag(0, 100, 100);  // the top-left corner moves left and top
  // The corner goes 40 to the left and 20 down: the left margin falls to -10 and is held at 0, the
  // top one rises from 30 to 50.
  area.DragTo(60, 120);
  const TDocumentArea::TMargins m = area.DraggedMargins({30, 30, 30, 30});
  EXPECT_EQ(m.Left, 0);  // 30 - 40
  EXPECT_EQ(m.Top, 50);
  EXPECT_EQ(m.Right, 30);
  area.BeginGripDrag(4, 100, 100);  // the bottom-right corner
  // At the bottom-right corner the signs turn round. Moving 10 to the left widens the right margin
  // to 40, and moving 40 down would take the bottom one to -10.
  area.DragTo(90, 140);
  const TDocumentArea::TMargins n = area.DraggedMargins({30, 30, 30, 30});
  EXPECT_EQ(n.Right, 40);
  EXPECT_EQ(n.Bottom, 0);
}

TEST(LinkPolicyRules, WebAndMailOpenOthersAskAndNothingAsksWithoutAUser) {
  // The scheme decides, in either case of letters. Whatever is not one of the four opening schemes
  // asks, including a relative path and an empty address.
  const std::pair<const char*, TLinkVerdict> addresses[] = {{"http://a.example/", lvOpen},
                                                            {"HTTPS://a.example/x?y=1", lvOpen},
                                                            {"ftp://files.example/", lvOpen},
                                                            {"mailto:ada@example.org", lvOpen},
                                                            {"javascript:alert(1)", lvAsk},
                                                            {"file:///etc/passwd", lvAsk},
                                                            {"smb://host/share", lvAsk},
                                                            {"../notes.txt", lvAsk},
                                                            {"sh -c 'id'", lvAsk},
                                                            {"", lvAsk}};
  for (const auto& [address, verdict] : addresses)
    EXPECT_EQ(InternetLinkVerdict(address), verdict) << address;
  // A default policy stands for a user who can answer; batch and mute each mean that nobody can.
  TLinkPolicy user, batch, mute;
  batch.Batch = true;
  mute.Mute = true;
  EXPECT_EQ(Decide(lvAsk, user), lvAsk);
  EXPECT_EQ(Decide(lvAsk, batch), lvRefuse);
  EXPECT_EQ(Decide(lvAsk, mute), lvRefuse);
  // Batch mode turns a question into a refusal but leaves a verdict that needs no question as it
  // is.
  EXPECT_EQ(Decide(lvOpen, batch), lvOpen);
}

TEST(LinkPolicyRules, ProgramLinesSplitWithoutAShellAndTrustedFoldersAreExact) {
  // Single quotes do not group: they stay in the words, and the blanks between them still split.
  EXPECT_EQ(SplitCommandLine("sh -c 'rm -rf x'"),
            (std::vector<std::string>{"sh", "-c", "'rm", "-rf", "x'"}));
  // Double quotes group and then disappear, even inside a word, so a"b c" becomes one word with a
  // blank. The semicolon and $(id) come out as ordinary words.
  EXPECT_EQ(SplitCommandLine("\"/opt/my tools/run\" a\"b c\" ; $(id)"),
            (std::vector<std::string>{"/opt/my tools/run", "ab c", ";", "$(id)"}));
  const std::vector<std::string> trusted = {"/opt/tools"};
  EXPECT_TRUE(InTrustedFolder("/opt/tools/run", trusted));
  // As text this path starts with the folder, but its dots lead to /bin/sh, so a comparison of
  // prefixes would give the wrong answer.
  EXPECT_FALSE(InTrustedFolder("/opt/tools/../../bin/sh", trusted));
  // The folder has to match as a whole name: "toolsmith" merely begins with "tools".
  EXPECT_FALSE(InTrustedFolder("/opt/toolsmith/run", trusted));
  EXPECT_FALSE(InTrustedFolder("tools/run", trusted));
  // Files that run something ask: by their kind or their execute bit.
  const std::filesystem::path folder =
      std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work" / "policy";
  std::filesystem::create_directories(folder);
  // The stream is a temporary and closes at the end of the statement, so the file is complete on
  // disk before it is examined.
  std::ofstream(folder / "notes.txt") << "x";
  std::ofstream(folder / "run") << "#!/bin/sh\n";
  // `add` keeps the permissions the file already has and sets the owner's execute bit besides.
  std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_FALSE(FileRunsSomething((folder / "notes.txt").string()));
  EXPECT_TRUE(FileRunsSomething((folder / "run").string()));
  // Neither this file nor Setup.SH was written, so the answer comes from the name alone, in either
  // case of letters.
  EXPECT_TRUE(FileRunsSomething((folder / "app.desktop").string()));
  EXPECT_TRUE(FileRunsSomething((folder / "Setup.SH").string()));
}

TEST(LinkPolicyRules, ReportLinksAndTheirRowFilter) {
  const TReportLink plain = SplitReportLink(" detail.qnd ");
  EXPECT_EQ(plain.Report, "detail.qnd");
  EXPECT_FALSE(plain.HasOptions);
  // The text is split at ">" and the blanks around both parts are dropped.
  const TReportLink pdf = SplitReportLink("detail.qnd > pdf");
  EXPECT_EQ(pdf.Report, "detail.qnd");
  EXPECT_EQ(pdf.Options, "pdf");
  EXPECT_EQ(SplitReportLink(">pdf").Report, "");  // the current report
  // Values holding the separators stay whole; inner delimiters are doubled.
  EXPECT_EQ(BuildRowFilter({{"Id", "100"}, {"Nom", "Chez \"Lo\"; a=b"}}, '"'),
            ";Id=\"100\";Nom=\"Chez \"\"Lo\"\"; a=b\"");
}

}  // namespace
}  // namespace qy
