// The join editor's pairs over the demo's orders and customers: drops
// (refused between types, a paired column changing partner), the grid's
// checks (13970 on a half row, 13971 before anything is stored), Cancel
// putting pairs and kind back, and the kinds a capability list allows.
#include "datatools/join_edit_rules.h"

#include <gtest/gtest.h>

#include "datatools/tests/wizard_fixture.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

class JoinEdit : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    demo_ = repository_->FindDatabase("Demo");
    ASSERT_NE(demo_, nullptr);
    for (const char* t : {"orders", "customers"}) demo_->TableByName(t).Synchronize();
  }
  TMetaField* F(const char* table, const char* column) const {
    return &demo_->TableByName(table).FieldByName(column);
  }
  TMetaJoin* NewJoin() const {
    auto* join = new TMetaJoin("Edited", demo_->Joins);
    join->SetTable1(&demo_->TableByName("orders"));
    join->SetTable2(&demo_->TableByName("customers"));
    return join;
  }
  static int ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return -1;
  }
  TMetaDatabase* demo_ = nullptr;
};

TEST_F(JoinEdit, DropsPairColumnsOfOneType) {
  TMetaJoin* join = NewJoin();
  TJoinEditSession s(*join);
  EXPECT_FALSE(s.Drop(F("orders", "Jour"), F("customers", "Nom")));  // a date on a string
  EXPECT_EQ(join->ItemCount(), 0);
  EXPECT_TRUE(s.Drop(F("orders", "Client"), F("customers", "Id")));
  // A second right column dropped on the paired left one replaces its partner.
  EXPECT_TRUE(s.Drop(F("orders", "Client"), F("customers", "Id")));
  ASSERT_EQ(join->ItemCount(), 1);
  EXPECT_TRUE(s.Drop(F("orders", "Id"), F("customers", "Id")));  // Id is taken: its item changes
  ASSERT_EQ(join->ItemCount(), 1);
  EXPECT_EQ(join->GetItems(0).Field1, F("orders", "Id"));
  EXPECT_EQ(s.PairOf(F("customers", "Id"), jsRight), 0);
  EXPECT_EQ(s.PairOf(F("orders", "Client"), jsLeft), -1);
}

TEST_F(JoinEdit, GridChecksComeBeforeAnyChange) {
  TMetaJoin* join = NewJoin();
  TJoinEditSession s(*join);
  s.EnsureEmptyLast();
  s.SetField(0, jsLeft, F("orders", "Client"));
  s.EnsureEmptyLast();
  ASSERT_EQ(join->ItemCount(), 2);
  EXPECT_EQ(ErrorOf([&] { s.ValidateRow(0); }), Msg::JoinPairUndefined);
  EXPECT_EQ(ErrorOf([&] { s.ValidateRow(1); }), -1);  // the empty last row is never reported
  // A string column facing an integer is refused and the item keeps its column.
  s.SetField(0, jsRight, F("customers", "Id"));
  EXPECT_EQ(ErrorOf([&] { s.SetField(0, jsRight, F("customers", "Nom")); }),
            Msg::JoinTypesIncompatible);
  EXPECT_EQ(join->GetItems(0).Field2, F("customers", "Id"));
  s.Accept();
  ASSERT_EQ(join->ItemCount(), 1);
  EXPECT_TRUE(F("orders", "Client")->Analyzable);
  EXPECT_FALSE(F("customers", "Id")->Totalizable);
}

TEST_F(JoinEdit, CancelPutsPairsAndKindBack) {
  TMetaJoin* join = NewJoin();
  join->AddItem(F("orders", "Client"), joEqual, F("customers", "Id"));
  join->SetKind(jkLeftOuter);
  TJoinEditSession s(*join);
  s.Clear();
  ASSERT_TRUE(s.Drop(F("orders", "Id"), F("customers", "Id")));
  join->SetKind(jkFullOuter);
  s.Restore();
  ASSERT_EQ(join->ItemCount(), 1);
  EXPECT_EQ(join->GetItems(0).Field1, F("orders", "Client"));
  EXPECT_EQ(join->Kind, jkLeftOuter);
}

TEST(JoinKinds, CapabilitiesBoxesAndCircles) {
  const auto pg = AllowedJoinKinds({"SupportsFullOuterJoin=0", "SupportsLeftOuterJoin=0"});
  EXPECT_EQ(pg, (std::array<bool, 4>{true, false, true, false}));
  EXPECT_EQ(AllowedJoinKinds({}), (std::array<bool, 4>{true, true, true, true}));
  const struct {
    bool left, right;
    TJoinKind kind;
    std::array<bool, 2> filled;
  } cases[] = {{false, false, jkInner, {true, true}},
               {true, false, jkLeftOuter, {true, false}},
               {false, true, jkRightOuter, {false, true}},
               {true, true, jkFullOuter, {false, false}}};
  for (const auto& c : cases) {
    EXPECT_EQ(JoinKindFromBoxes(c.left, c.right), c.kind);
    EXPECT_EQ(LinkCirclesFilled(c.kind), c.filled) << int(c.kind);
  }
}

}  // namespace
}  // namespace qy
