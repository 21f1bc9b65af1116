// Small enumerations shared by the whole suite: value types, periodicities and
// join comparison operators. Their numbers are stored in files and cross the
// connector interface, so the order is fixed.
#pragma once

#include <cstdint>

namespace qy {

enum TDataType : std::uint8_t {
  dtString = 0,
  dtInteger = 1,
  dtFloat = 2,
  dtDateTime = 3,
  dtBoolean = 4,
  dtMemo = 5,
  dtImage = 6,
  dtUnknown = 7,  // "none" across the connector interface
};
inline constexpr int kDataTypeCount = 8;

enum TPeriodicity : std::uint8_t {
  prDay = 0,
  prWeek = 1,
  prMonth = 2,
  pr2Months = 3,
  prQuarter = 4,
  pr4Months = 5,
  prSemester = 6,
  prYear = 7,
  pr10Days = 8,
  prNone = 9,
};
inline constexpr int kPeriodicityCount = 10;

// Comparison of a join's field pair, written "=", "<>", ">=", ">", "<=", "<".
enum TJoinOperator : std::uint8_t {
  joEqual = 0,
  joDiff = 1,
  joGreaterEqual = 2,
  joGreater = 3,
  joSmallerEqual = 4,
  joSmaller = 5,
};

// Kind of a join, of the dictionary's joins and of the query model's; the
// first four also make the set of kinds a connector supports.
enum TJoinKind : std::uint8_t {
  jkInner = 0,
  jkLeftOuter = 1,
  jkRightOuter = 2,
  jkFullOuter = 3,
  jkNone = 4,
};

}  // namespace qy
