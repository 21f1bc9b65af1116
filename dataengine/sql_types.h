// Sets of join kinds and restriction operators of the query model (data
// types, join kinds and join operators are the foundation's, lib/datatypes.h).
#pragma once

#include <cstdint>

#include "lib/datatypes.h"

namespace qy {

// Set of TJoinKind values (bit n stands for kind n).
using TJoinKinds = std::uint8_t;
constexpr TJoinKinds JoinKindBit(TJoinKind kind) { return TJoinKinds(1u << kind); }
constexpr TJoinKinds kAllJoinKinds = JoinKindBit(jkInner) | JoinKindBit(jkLeftOuter) |
                                     JoinKindBit(jkRightOuter) | JoinKindBit(jkFullOuter);

// Restriction operator, in this order.
enum TSQLOperator : std::uint8_t {
  sqEqual,
  sqDiff,
  sqGreaterEqual,
  sqGreater,
  sqSmallerEqual,
  sqSmaller,
  sqIsNull,
  sqIsNotNull,
  sqBetween,
  sqNotBetween,
  sqIn,
  sqNotIn,
  sqStartingWith,
  sqNotStartingWith,
  sqContaining,
  sqNotContaining,
  sqLike,
  sqNotLike,
  sqNone,
};
constexpr int kSqlOperatorCount = sqNone + 1;

}  // namespace qy
