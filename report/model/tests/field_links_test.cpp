// The links between fields: anchors, masters, isolation, exchanges, and what
// the designer may move.
#include <gtest/gtest.h>

#include "lib/messages.h"
#include "report/model/report_field_kinds.h"
#include "report/model/tests/field_test_device.h"

namespace qy {
namespace {

using testing::FieldHost;
using testing::LoadReport;
using testing::Place;

class FieldLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadReport(
        host, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Prog", "\t\tField=B, String, Prog",
               "\t\tField=C, String, Prog", "\t\tField=D, String, Prog", "\tBlock=GroupFooter1",
               "\t\tField=S, String, Prog"});
    detail = &host.Block("Detail", 0, 0, 400, 40);
    a = &Place<TReportField>(detail->FieldByName("A"), 10, 0, 50, 20);
    b = &Place<TReportField>(detail->FieldByName("B"), 100, 0, 50, 20);
    c = &Place<TReportField>(detail->FieldByName("C"), 200, 0, 50, 20);
    d = &Place<TReportField>(detail->FieldByName("D"), 300, 0, 50, 20);
    s = &dynamic_cast<TReportField&>(host.list.FindBlock("GroupFooter1")->FieldByName("S"));
  }
  FieldHost host;
  TReportBlock* detail;
  TReportField *a, *b, *c, *d, *s;
};

TEST_F(FieldLinks, RefusalsWithTheirNumbers) {
  EXPECT_EQ(testing::RaisedNumber([&] { b->SetAnchor(nullptr, asLeft); }), Msg::MissingAnchorBase);
  d->SetPosMode(pmIsolated);
  EXPECT_EQ(testing::RaisedNumber([&] { b->SetAnchor(d, asLeft); }), Msg::IsolatedFieldLink);
  EXPECT_EQ(testing::RaisedNumber([&] { s->SetMasters(a, d); }), Msg::IsolatedFieldLink);
  EXPECT_EQ(testing::RaisedNumber([&] { s->SetMasters(nullptr, a); }), Msg::BadFunctionCall);
  EXPECT_EQ(testing::RaisedNumber([&] { d->SetWantMaxWidth(true); }),
            Msg::MaxWidthWithSlaveOrIsolated);
  c->SetNest(nsCenter);
  EXPECT_EQ(testing::RaisedNumber([&] { c->SetWantMaxWidth(true); }),
            Msg::MaxWidthWithCenteredNest);
  EXPECT_EQ(testing::RaisedNumber([&] {
              std::vector<TReportField*> l;
              a->GetSharedSlaves(asTop, l);
            }),
            Msg::InternalError);
  EXPECT_EQ(testing::RaisedNumber([&] { a->ExchangeWithAnchorBaseField(); }),
            Msg::InternalError);  // not anchored
  // A circle through a chain: A under B, B under C; C under A closes it.
  a->SetAnchor(b, asTop);
  b->SetAnchor(c, asTop);
  EXPECT_FALSE(c->CanAnchorTo(a));
  EXPECT_FALSE(c->CanAnchorTo(c));
  EXPECT_TRUE(a->CanAnchorTo(c));
  EXPECT_EQ(testing::RaisedNumber([&] { c->InsertAnchor(a, asTop); }), Msg::CircularAnchor);
  EXPECT_EQ(c->PosMode, pmNested);  // unchanged
  c->SetAnchor(a, asTop);           // SetAnchor alone does not look for circles
  EXPECT_EQ(c->AnchorBase, a);
  EXPECT_FALSE(d->CanAnchorTo(a));  // the walk along the circle ends
}

TEST_F(FieldLinks, AnchorsTakeTheirSideAndFreeWhatWasThere) {
  b->SetAnchor(a, asLeft);
  EXPECT_EQ(a->AnchoredFields[asLeft], b);
  c->SetAnchor(a, asLeft);  // the side was B's: B is freed
  EXPECT_EQ(b->PosMode, pmFree);
  EXPECT_EQ(b->AnchorBase, nullptr);
  EXPECT_EQ(a->AnchoredFields[asLeft], c);
  EXPECT_EQ(c->AnchorNeighbor(asLeft, false), a);
  EXPECT_EQ(a->AnchorNeighbor(asRight, false), c);
  // A field anchored before its base moves to the base's place in the list.
  a->SetAnchor(d, asTop);
  EXPECT_GT(a->GetIndex(), d->GetIndex());
  EXPECT_EQ(detail->FieldCount(), 4);
  // Bring to front and send to back: an anchored field and the first stay.
  const int index = a->GetIndex();
  a->BringToFront();
  EXPECT_EQ(a->GetIndex(), index);
  TReportField& first = dynamic_cast<TReportField&>(detail->Fields(0));
  first.SendToBack();
  EXPECT_EQ(&detail->Fields(0), &first);
  b->BringToFront();
  EXPECT_EQ(b->GetIndex(), 3);
}

TEST_F(FieldLinks, IsolatingAFieldFreesItsAnchoredFieldsAndSlaves) {
  b->SetAnchor(a, asLeft);
  c->SetAnchor(a, asBottom);
  s->SetMasters(a, c);
  EXPECT_TRUE(a->HasSlaves);
  a->SetPosMode(pmIsolated);
  for (TReportField* f : {b, c, s}) EXPECT_EQ(f->PosMode, pmFree) << f->Name();
  EXPECT_EQ(s->Master1, nullptr);
  EXPECT_FALSE(a->HasSlaves);
  EXPECT_FALSE(c->HasSlaves);
}

TEST_F(FieldLinks, MastersAreOrderedAndSwappedWhenTheyChangeSides) {
  s->SetMasters(c, a);
  EXPECT_EQ(s->Master1, a);
  EXPECT_EQ(s->Master2, c);
  a->PrintWidth = 50, c->PrintWidth = 50;
  ASSERT_TRUE(s->SetBounds(true));
  EXPECT_EQ(s->PX, 10);
  EXPECT_EQ(s->PrintWidth, 240);
  c->PX = 0, a->PX = 200;  // the masters have changed sides
  s->SetBounds(true);
  EXPECT_EQ(s->Master1, c);
  EXPECT_EQ(s->PX, 0);
  EXPECT_EQ(s->PrintWidth, 250);
}

TEST_F(FieldLinks, ExchangingAFieldWithItsBase) {
  b->SetAnchor(a, asLeft);
  c->SetAnchor(b, asLeft);
  ASSERT_TRUE(b->ExchangeWithAnchorBaseField());  // A B C becomes B A C
  EXPECT_EQ(b->PosMode, pmFree);
  EXPECT_EQ(b->PX, 10);
  EXPECT_EQ(a->AnchorBase, b);
  EXPECT_EQ(c->AnchorBase, a);
  // A column from B to A: putting C in A's place would cut it.
  s->SetMasters(b, a);
  EXPECT_FALSE(c->ExchangeWithAnchorBaseField());
  EXPECT_EQ(c->AnchorBase, a);
  // A and B change places: the column follows its limits.
  ASSERT_TRUE(a->ExchangeWithAnchorBaseField());  // B A C becomes A B C
  EXPECT_EQ(s->Master1, a);
  EXPECT_EQ(s->Master2, b);
  EXPECT_EQ(c->AnchorBase, b);
  // Vertical anchors always exchange: D under C takes C's place beside B.
  d->SetAnchor(c, asTop);
  EXPECT_TRUE(d->ExchangeWithAnchorBaseField());
  EXPECT_EQ(d->AnchorBase, b);
  EXPECT_EQ(d->AnchorSide, asLeft);
  EXPECT_EQ(c->AnchorBase, d);
  EXPECT_EQ(c->AnchorSide, asTop);
}

TEST_F(FieldLinks, WhatTheDesignerMayMove) {
  struct Case {
    TFieldPosMode mode;
    TNestMode nest;
    bool maxWidth;
    std::int32_t firstLevel;
    bool moveH, moveV, resizeH, resizeV;
  };
  const Case cases[] = {
      {pmFree, nsLeftTop, false, -1, true, true, true, true},
      {pmAnchored, nsLeftTop, false, -1, false, false, true, true},
      {pmAnchored, nsLeftTop, true, -1, false, false, false, true},
      {pmSlave, nsLeftTop, false, -1, false, true, false, true},
      {pmSlave, nsLeftTop, false, 0, false, false, false, false},
      {pmNested, nsTop, false, -1, true, false, true, true},
      {pmNested, nsRight, false, -1, false, true, true, true},
      {pmNested, nsLeft, true, -1, false, true, false, true},
      {pmNested, nsClient, false, -1, false, false, false, false},
  };
  for (const Case& k : cases) {
    c->SetPosMode(pmFree);
    c->SetWantMaxWidth(false);
    if (k.mode == pmAnchored) c->SetAnchor(a, asLeft);
    if (k.mode == pmSlave) s->SetPosMode(pmFree), c->SetMasters(a, b);
    if (k.mode == pmNested) c->SetNest(k.nest);
    c->FirstLevel = k.firstLevel;
    if (k.maxWidth) c->SetWantMaxWidth(true);
    EXPECT_EQ(c->CanMoveHorizontally(), k.moveH) << int(k.mode) << " " << int(k.nest);
    EXPECT_EQ(c->CanMoveVertically(), k.moveV) << int(k.mode) << " " << int(k.nest);
    EXPECT_EQ(c->CanResizeHorizontally(), k.resizeH) << int(k.mode) << " " << int(k.nest);
    EXPECT_EQ(c->CanResizeVertically(), k.resizeV) << int(k.mode) << " " << int(k.nest);
  }
}

TEST_F(FieldLinks, MaxWidthReachesTheBlocksRightEdge) {
  c->SetAnchor(b, asRight);  // left of B: starts at the block's left edge
  c->SetWantMaxWidth(true);
  b->PrintWidth = 50;
  c->SetBounds(true);
  EXPECT_EQ(c->PX, 0);
  EXPECT_EQ(c->GetPWidth(), 400);
  d->SetNest(nsClient);
  d->SetBounds(true);
  EXPECT_EQ(d->GetPWidth(), 400);
  EXPECT_EQ(d->GetPHeight(), 40);
}

TEST_F(FieldLinks, TheDesignersLookDrawsTheAnchorMarks) {
  b->SetAnchor(a, asLeft, alMiddle, 0);
  b->SetAsString("B");
  host.Options = DesignBit(dsLook);
  a->SetPrintBounds(true);
  b->SetPrintBounds(true);
  host.page_.Records.clear();
  b->Print();
  // Across the facing edges at x = 60, at B's middle (y = 10): the line from
  // 7 pixels inside A to 7 inside B, a wedge on A, the arrow point over B.
  EXPECT_EQ(testing::Dump(host.page_),
            "rect 60,0,110,20\n"
            "text 60,0 \"B\" clip 60,0,110,20\n"
            "line 53,10 67,10\n"
            "line 53,9 58,9\nline 53,11 58,11\nline 54,8 58,8\nline 54,12 58,12\n"
            "line 55,7 58,7\nline 55,13 58,13\nline 56,6 58,6\nline 56,14 58,14\n"
            "line 60,9 65,9\nline 60,11 65,11\nline 60,8 63,8\nline 60,12 63,12\n");
}

TEST_F(FieldLinks, OverlapsAtAnOffset) {
  TAnchorSide side = asLeft;
  EXPECT_EQ(a->IntersectedFieldAtOffset({0, 0}, side), nullptr);
  EXPECT_EQ(a->IntersectedFieldAtOffset({80, 5}, side), b);  // A at 90..140, 5..25 over B
  EXPECT_EQ(side, asTop);  // B's bottom is 15 pixels below A's moved top: the least overlap
  EXPECT_EQ(a->IntersectedFieldAtOffset({55, 0}, side), b);
  EXPECT_EQ(side, asRight);  // 15 pixels into B's left edge
  EXPECT_FALSE(a->IntersectsAtOffset(*a, {0, 0}));
  b->PrintWidth = 50, b->PrintHeight = 20;
  EXPECT_TRUE(b->IsMouseInField(120, 10, 0));
  EXPECT_FALSE(b->IsMouseInField(151, 10, 0));
}

}  // namespace
}  // namespace qy
