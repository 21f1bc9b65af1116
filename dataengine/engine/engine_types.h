// Enumerations of the data engine: origins and calculations of engine
// fields, key roles, summaries, transformations, cross-tab, source and
// access modes, report joins and truncation. Stored as one byte, values from
// 0 in the order given (their words in the DATA section follow that order).
#pragma once

#include <cstdint>

namespace qy {

enum TFieldOrigin : std::uint8_t { orData, orCalc, orSystem };

enum TDataCalcMode : std::uint8_t {
  caFormula,
  caCumulativeSum,
  caShare,
  caGrowth,
  caParallel,
  caRank,
  caCount,
};

// Role of a GField in a break key: none; the key's source field replaced in
// the result by system GFields; a system GField holding the key's value in
// the memory table; the key's source field that also holds the key.
enum TKeyStatus : std::uint8_t { ksNone, ksPrimary, ksMemory, ksBoth };

enum TSummaryMode : std::uint8_t { smSum, smAvg, smMin, smMax };

enum TFieldTransformation : std::uint8_t { tfMultiply, tfSmooth, tfRound };
// Set of transformations: bit n stands for transformation n.
using TFieldTransformations = std::uint8_t;
constexpr TFieldTransformations TransformationBit(TFieldTransformation t) {
  return TFieldTransformations(1u << t);
}

enum TCrosstabMode : std::uint8_t { crNone, crStandard, crInterleaved, crPercent };

enum TDataSourceType : std::uint8_t {
  dsTables,
  dsView,
  dsSql,
  dsReport,
  dsExternal,
  dsAssembly,
  dsNone
};

// daDirect: the final data are the primary dataset; daIndirect: the memory
// table; daNone: closed.
enum TDataAccessMode : std::uint8_t { daDirect, daIndirect, daNone };

enum TReportJoinMode : std::uint8_t { rjNone, rjMerge, rjIntersect, rjExclude, rjParallel };

enum TTruncateMode : std::uint8_t { trNone, trCount, trPercent };

// How long the primary rows take to read, as the data viewer estimates it
// before loading them into memory.
enum TDataSize : std::uint8_t { dsUnknown, dsSmall, dsMedium, dsLarge, dsTooMuch };

// Number of break keys an engine holds.
inline constexpr int kKeyCapacity = 99;

}  // namespace qy
