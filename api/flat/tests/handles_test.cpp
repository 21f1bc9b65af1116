/*
 * Pins the life of registry ids: an id found before is refused once its entry is retired, whether
 * singly, as a stale object of its owner, or with all the owner holds. Adding the same live object
 * again gives back the id it already has.
 */
#include "api/flat/handles.h"

#include <gtest/gtest.h>

namespace qy::flat {
namespace {

// A retired id stays invalid when its slot serves another object, and ids
// are positive: 0 and -1 are never handed out.
TEST(FlatHandles, RetiredIdsStayInvalidWhenTheirSlotIsReused) {
  THandleRegistry registry;
  int a = 0, b = 0;
  const std::int32_t first = registry.Add(THandleKind::ReportObject, &a, 7, 1);
  EXPECT_GT(first, 0);
  EXPECT_EQ(registry.Add(THandleKind::ReportObject, &a, 7, 1), first);
  registry.Retire(first);
  THandleEntry entry;
  EXPECT_FALSE(registry.Find(first, entry));
  // If one slot serves all 5,000 rounds, its generations wrap twice, so positive ids are checked
  // across the wrap, while the inequality check stops short of it.
  for (int i = 0; i < 5000; ++i) {
    const std::int32_t id = registry.Add(THandleKind::ReportObject, &b, 7, 1);
    EXPECT_GT(id, 0);
    // A slot's generations come round after 2,047 uses.
    if (i < 2000) {
      EXPECT_NE(id, first);
    }
    registry.Retire(id);
  }
  for (std::int32_t bad : {0, -1, 0x7FFFFFFF, std::int32_t(0x80000001)})
    EXPECT_FALSE(registry.Find(bad, entry));
}

TEST(FlatHandles, StaleReportObjectsRetireByOwnerAndSerial) {
  THandleRegistry registry;
  int a = 0, b = 0, p = 0;
  const std::int32_t old = registry.Add(THandleKind::ReportObject, &a, 3, 1);
  const std::int32_t other = registry.Add(THandleKind::ReportObject, &b, 4, 1);
  const std::int32_t param = registry.Add(THandleKind::Param, &p, 3);
  // Owner 3's object has serial 1, not 2, so it goes; owner 3's Param stays until RetireOwned.
  registry.RetireStaleObjects(3, 2);
  THandleEntry entry;
  EXPECT_FALSE(registry.Find(old, entry));
  EXPECT_TRUE(registry.Find(other, entry));
  EXPECT_TRUE(registry.Find(param, entry) && entry.kind == THandleKind::Param && entry.owner == 3);
  registry.RetireOwned(3);
  EXPECT_FALSE(registry.Find(param, entry));
  EXPECT_TRUE(registry.Find(other, entry));
}

}  // namespace
}  // namespace qy::flat
