// THypercube: the cube view of a report's computed data. Two or three break
// keys are its axes (rows X, columns Y, pages Z) and one summarized field
// its value; every cell, row, column and page sums that value over the
// memory table. The work is cut into five steps, each redone only when a
// setting it depends on changes; a setting changed while a step runs stops
// that step, which the computing loop then redoes with the new settings.
//
// Text axis values are compared without regard to letter case everywhere:
// in the value lists, the page filter and the cell indexes, so that the
// cells of a row add up to its total.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/records.h"

namespace qy {

class TDataEngine;
class TGField;
class TMemoryTable;

// The computing steps, in computing order.
enum THypercubeCalc : std::uint8_t { hcXValues, hcYValues, hcZValues, hcFront, hcCube };
constexpr int kHypercubeCalcCount = hcCube + 1;
// A set of steps (bit n stands for step n).
using THypercubeCalcs = std::uint8_t;
constexpr THypercubeCalcs CalcBit(THypercubeCalc c) { return THypercubeCalcs(1u << c); }
constexpr THypercubeCalcs kAllHypercubeCalcs = 0x1F;

// An axis or value the viewer may pick: the GField's description and the GField.
struct THypercubeChoice {
  std::string Text;
  TGField* Field = nullptr;
};

class THypercube {
 public:
  // Fills the choices (the memory table is made first in direct mode);
  // nothing is computed until InitAxes.
  explicit THypercube(TDataEngine& engine);
  ~THypercube();
  THypercube(const THypercube&) = delete;
  THypercube& operator=(const THypercube&) = delete;

  std::vector<THypercubeChoice> AxisChoices;   // one per break key, in key order
  std::vector<THypercubeChoice> ValueChoices;  // one per summarized final GField

  // --- Settings; each recomputes what it invalidates ---
  // X, Y and Z from the first three axis choices, the first value, all pages.
  void InitAxes();
  void SetXGField(TGField* field);
  void SetYGField(TGField* field);
  void SetZGField(TGField* field);
  void SetValueGField(TGField* field);
  // The page's position in the Z values, -1 for all pages.
  void SetPage(std::int64_t page);
  void ExchangeXAndY();
  void ExchangeYAndZ();
  void ExchangeZAndX();

  // --- Reading ---
  // A cell at positions in the value lists; -1 for x or y stands for the
  // total over that axis (read for the selected page only), z -1 for all pages.
  long double GetCellValue(std::int64_t x, std::int64_t y, std::int64_t z);
  std::string XValueText(std::int64_t position) const;
  std::string YValueText(std::int64_t position) const;
  std::string ZValueText(std::int64_t position) const;
  std::int64_t XCount() const { return Count(x_); }
  std::int64_t YCount() const { return Count(y_); }
  std::int64_t ZCount() const { return Count(z_); }
  TGField* XGField() const { return x_.Field; }
  TGField* YGField() const { return y_.Field; }
  TGField* ZGField() const { return z_.Field; }
  TGField* ValueGField() const { return valueGField_; }
  std::int64_t Page() const { return page_; }

  // --- Steps ---
  bool AllStepsDone() const;
  // Stops those steps when they run and marks them not done.
  void InvalidateSteps(THypercubeCalcs steps);
  // Runs every step not done, in computing order.
  void ComputePendingSteps();

 private:
  struct TAxis {
    TGField* Field = nullptr;
    std::uint8_t KeyPosition = 0;             // its key in the cube index
    std::unique_ptr<TQyFieldDefs> ValueDefs;  // the value list's own definitions
    std::unique_ptr<TDataIndex> Values;
    std::unique_ptr<TDataRecord> Search;  // a search record on Values
    std::vector<long double> Totals;      // X and Y only
  };

  void RunStep(THypercubeCalc step);
  void ComputeAxisValues(TAxis& axis);
  void ComputeFrontIndexAndTotals();
  void ComputeCubeIndex();
  void CheckAbort() const;
  // The position of the record's axis value in the axis's values; -1 when absent.
  std::int64_t ValuePosition(TAxis& axis, const TDataRecord& record) const;
  // The GField's column name in the memory table.
  const std::string& ColumnName(const TGField& field) const;
  // Gathers the table's records by identifier.
  void IndexRecordsById();
  // Sums the value of the records of the entries equal to `keys`.
  long double SumFound(TDataIndex& index, const TDataRecord& keys) const;
  std::string ValueText(const TAxis& axis, std::int64_t position) const;
  static std::int64_t Count(const TAxis& axis) { return axis.Values ? axis.Values->Count() : 0; }
  static void SwapAxes(TAxis& a, TAxis& b);

  TDataEngine& engine_;
  TMemoryTable& table_;
  std::array<bool, kHypercubeCalcCount> done_{};
  std::array<bool, kHypercubeCalcCount> running_{};
  TGField* valueGField_ = nullptr;
  std::int32_t valuePosition_ = -1;
  std::unique_ptr<TDataIndex> cubeIndex_;
  std::unique_ptr<TDataRecord> cubeKeyRecord_;
  std::unique_ptr<TDataIndex> frontIndex_;
  std::unique_ptr<TDataRecord> frontKeyRecord_;
  long double grandTotal_ = 0;
  std::int64_t page_ = -1;
  bool abort_ = false;
  TAxis x_, y_, z_;
  // The table's records by identifier, as the indexes refer to them.
  std::vector<const TDataRecord*> byId_;
};

}  // namespace qy
