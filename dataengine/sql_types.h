// Value and comparison types shared by the query model and its users: data
// types of fields, join kinds, join operators and restriction operators.
#pragma once

#include <cstdint>

namespace qy {

// Data type of a field or a value (one byte; stored in files as its number).
enum TDataType : std::uint8_t {
  dtString = 0,
  dtInteger = 1,
  dtFloat = 2,
  dtDateTime = 3,
  dtBoolean = 4,
  dtMemo = 5,
  dtImage = 6,
  dtUnknown = 7,
};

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

// Comparison of a join field pair; same texts as the first six TSQLOperator.
enum TJoinOperator : std::uint8_t {
  joEqual = 0,
  joDiff = 1,
  joGreaterEqual = 2,
  joGreater = 3,
  joSmallerEqual = 4,
  joSmaller = 5,
};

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

// The operator that holds when the two sides of a join pair are exchanged.
constexpr TJoinOperator ReverseJoinOperator(TJoinOperator op) {
  switch (op) {
    case joGreaterEqual: return joSmallerEqual;
    case joSmallerEqual: return joGreaterEqual;
    case joGreater: return joSmaller;
    case joSmaller: return joGreater;
    default: return op;
  }
}

}  // namespace qy
