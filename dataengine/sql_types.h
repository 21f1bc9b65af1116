// Value and comparison types shared by the query model and its users: data
// types of fields, join kinds, join operators and restriction operators.
#pragma once

#include <cstdint>

#include "lib/datatypes.h"
#include "lib/strings.h"  // ReverseJoinOperator

namespace qy {

// Kind of a join; the first four also make the set of supported kinds.
enum TJoinKind : std::uint8_t {
  jkInner = 0,
  jkLeftOuter = 1,
  jkRightOuter = 2,
  jkFullOuter = 3,
  jkNone = 4,
};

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
