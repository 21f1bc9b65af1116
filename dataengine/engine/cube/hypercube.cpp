// The hypercube's steps: the sorted distinct values of each axis, the front
// index of the selected page with its row and column totals, and the cube
// index of every record by its three axis values.
#include "dataengine/engine/cube/hypercube.h"

#include <algorithm>
#include <cmath>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/data_params.h"
#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {

namespace {

// The memory table the cube indexes, made from the primary rows in direct mode.
TMemoryTable& CubeTable(TDataEngine& engine) {
  // Must come before MemTable() is read: in direct mode this call is what makes and fills the
  // table.
  engine.CheckIndirectMode();
  if (!engine.MemTable()) RaiseError(Msg::InternalError, "THypercube.Create");
  return *engine.MemTable();
}

// The hourglass while the steps run.
class THypercubeWaitCursor {
 public:
  THypercubeWaitCursor() { HourGlass(); }
  // Restoring in the destructor covers an error leaving the step loop as well as the normal
  // return.
  ~THypercubeWaitCursor() { RestoreCursor(); }
  THypercubeWaitCursor(const THypercubeWaitCursor&) = delete;
  THypercubeWaitCursor& operator=(const THypercubeWaitCursor&) = delete;
};

}  // namespace

// The cube keeps references to the engine and to its memory table, so it must not outlive either;
// GetHypercube stores it inside that table for this reason.
THypercube::THypercube(TDataEngine& engine) : engine_(engine), table_(CubeTable(engine)) {
  for (int k = 0; k < engine.KeyCount; ++k) {
    TGField* field = engine.Key(k).MemGField();
    // A key without a field in memory gives no choice, so AxisChoices can be shorter than
    // KeyCount. InitAxes therefore tests the size of the list.
    if (field) AxisChoices.push_back({field->Description(), field});
  }
  for (TGField* field : engine.FinalGFields)
    if (field->Summarized) ValueChoices.push_back({field->Description(), field});
}

THypercube::~THypercube() = default;

// Defined where THypercube is a complete type, as delete needs in order to run the destructor.
void THypercubeDeleter::operator()(THypercube* cube) const { delete cube; }

// --- Settings ---------------------------------------------------------------

void THypercube::InitAxes() {
  // X, Y and the value are dereferenced by the later steps without a test, so two axes and one
  // value are the minimum; only Z may be missing.
  if (AxisChoices.size() < 2 || ValueChoices.empty())
    RaiseError(Msg::BadFunctionCall, "THypercube.InitAxes");
  InvalidateSteps(kAllHypercubeCalcs);
  x_.Field = AxisChoices[0].Field;
  y_.Field = AxisChoices[1].Field;
  z_.Field = AxisChoices.size() > 2 ? AxisChoices[2].Field : nullptr;
  valueGField_ = ValueChoices[0].Field;
  valuePosition_ = valueGField_->MemFieldIndex;
  // A page is a position in the Z value list, so it means nothing once Z changes.
  page_ = -1;
  ComputePendingSteps();
}

void THypercube::SetXGField(TGField* field) {
  if (!field) RaiseError(Msg::BadFunctionCall, "THypercube.SetXGField");
  // The Y and Z value lists do not depend on X and are kept; both indexes have X among their keys
  // and must be rebuilt.
  InvalidateSteps(CalcBit(hcXValues) | CalcBit(hcFront) | CalcBit(hcCube));
  x_.Field = field;
  ComputePendingSteps();
}

void THypercube::SetYGField(TGField* field) {
  if (!field) RaiseError(Msg::BadFunctionCall, "THypercube.SetYGField");
  InvalidateSteps(CalcBit(hcYValues) | CalcBit(hcFront) | CalcBit(hcCube));
  y_.Field = field;
  ComputePendingSteps();
}

void THypercube::SetZGField(TGField* field) {
  // Null is accepted here, unlike for X and Y: the Z step then leaves no value list, ZCount() is 0
  // and the cube index has two keys.
  InvalidateSteps(CalcBit(hcZValues) | CalcBit(hcFront) | CalcBit(hcCube));
  z_.Field = field;
  page_ = -1;
  ComputePendingSteps();
}

void THypercube::SetValueGField(TGField* field) {
  if (!field) RaiseError(Msg::BadFunctionCall, "THypercube.SetValueGField");
  InvalidateSteps(CalcBit(hcFront) | CalcBit(hcCube));
  valueGField_ = field;
  // Cached because the totals and SumFound read this column for each record they add.
  valuePosition_ = field->MemFieldIndex;
  ComputePendingSteps();
}

void THypercube::SetPage(std::int64_t page) {
  // With four Z values, -1 to 3 are accepted. While the Z list is not computed the upper bound
  // cannot be tested here; the front step checks the page again when it fetches its value.
  if (page < -1 || (page >= 0 && (!z_.Field || (z_.Values && page >= z_.Values->Count()))))
    RaiseError(Msg::BadFunctionCall, "THypercube.SetPage");
  InvalidateSteps(CalcBit(hcFront));
  page_ = page;
  ComputePendingSteps();
}

// Key positions travel with the axes: the cube index and the value lists
// stay as they are, only the front (keyed X then Y) is rebuilt.
void THypercube::SwapAxes(TAxis& a, TAxis& b) {
  std::swap(a.Field, b.Field);
  // After the first build X has key 0 and Y key 1. Exchanging them gives X key 1 and Y key 0, so
  // GetCellValue still fills the cube's search record in the order the index was built with.
  std::swap(a.KeyPosition, b.KeyPosition);
  std::swap(a.ValueDefs, b.ValueDefs);
  std::swap(a.Values, b.Values);
  std::swap(a.Search, b.Search);
  std::swap(a.Totals, b.Totals);
}

void THypercube::ExchangeXAndY() {
  InvalidateSteps(CalcBit(hcFront));
  SwapAxes(x_, y_);
  // Z is untouched, so the same page stays valid; the call serves to rebuild the front index and
  // totals.
  SetPage(page_);
}

void THypercube::ExchangeYAndZ() {
  if (!z_.Field) RaiseError(Msg::BadFunctionCall, "THypercube.ExchangeYAndZ");
  InvalidateSteps(CalcBit(hcFront));
  SwapAxes(y_, z_);
  // The Z list is now the former Y list, where the old page position would point at an unrelated
  // value.
  SetPage(-1);
}

void THypercube::ExchangeZAndX() {
  if (!z_.Field) RaiseError(Msg::BadFunctionCall, "THypercube.ExchangeZAndX");
  InvalidateSteps(CalcBit(hcFront));
  SwapAxes(z_, x_);
  SetPage(-1);
}

// --- Steps ------------------------------------------------------------------

bool THypercube::AllStepsDone() const {
  return std::all_of(done_.begin(), done_.end(), [](bool done) { return done; });
}

// One thread: a step can only be running here when a setting changes from
// inside it (window messages processed while it works). The step is asked
// to stop and sees it at its next record; the loop that runs it clears the
// request and redoes the pending steps with the new settings.
void THypercube::InvalidateSteps(THypercubeCalcs steps) {
  bool stopping = false;
  for (int s = 0; s < kHypercubeCalcCount; ++s) {
    // The step number selects the bit: hcFront is step 3, so its mask is 8 and steps 0 to 2 are
    // passed over.
    if (!(steps & CalcBit(THypercubeCalc(s)))) continue;
    if (running_[std::size_t(s)]) stopping = true;
    done_[std::size_t(s)] = false;
  }
  abort_ = stopping;
}

void THypercube::ComputePendingSteps() {
  // A nested call leaves the work to the loop already running.
  if (std::any_of(running_.begin(), running_.end(), [](bool running) { return running; })) return;
  THypercubeWaitCursor wait;
  for (;;) {
    // The search restarts from the first step each time, because a setting changed during a late
    // step can make an early one pending. After SetXGField, steps 0, 3 and 4 run in that order,
    // and the front step needs the value lists made before it.
    const auto pending = std::find(done_.begin(), done_.end(), false);
    if (pending == done_.end()) return;
    RunStep(THypercubeCalc(pending - done_.begin()));
  }
}

void THypercube::RunStep(THypercubeCalc step) {
  bool& running = running_[step];
  running = true;
  try {
    switch (step) {
      case hcXValues: ComputeAxisValues(x_); break;
      case hcYValues: ComputeAxisValues(y_); break;
      case hcZValues: ComputeAxisValues(z_); break;
      case hcFront: ComputeFrontIndexAndTotals(); break;
      case hcCube: ComputeCubeIndex(); break;
    }
    running = false;
    // A step stopped by a setting is pending again whatever it finished.
    if (!abort_) done_[step] = true;
    // The request is used up here; left set, it would stop the next step at its first record.
    abort_ = false;
  } catch (const ECorvalenError& error) {
    running = false;
    // A stop request ends here with the step still pending, so the loop in ComputePendingSteps
    // runs it again. Other errors go on to the caller, also with the step pending.
    if (error.Number() != Msg::ProcessAborted) {
      abort_ = false;
      throw;
    }
    abort_ = false;
  }
}

void THypercube::CheckAbort() const {
  // The exception takes the stop out of the record loop to RunStep, which recognizes it by its
  // number.
  if (abort_) RaiseError(Msg::ProcessAborted, "");
}

const std::string& THypercube::ColumnName(const TGField& field) const {
  if (field.MemFieldIndex < 0 || field.MemFieldIndex >= table_.FieldDefs.Count())
    RaiseError(Msg::InternalError, "THypercube.ColumnName");
  return table_.FieldDefs.GetFieldName(field.MemFieldIndex);
}

void THypercube::IndexRecordsById() {
  byId_.assign(std::size_t(table_.RecordCount()), nullptr);
  for (std::int64_t p = 0; p < table_.RecordCount(); ++p) {
    const TDataRecord* record = table_.GetRecords(p);
    // RecNo must lie between 0 and the record count minus one; at() throws on a larger one.
    // SumFound uses this array to go from an index entry to the full record. Both index steps fill
    // it, as either may run without the other.
    byId_.at(std::size_t(record->RecNo)) = record;
  }
}

void THypercube::ComputeAxisValues(TAxis& axis) {
  // Released in the reverse order of their making: the search record comes from the index, and the
  // index is made over the definitions.
  axis.Search.reset();
  axis.Values.reset();
  axis.ValueDefs.reset();
  if (!axis.Field) return;
  const int column = axis.Field->MemFieldIndex;
  const std::string& name = ColumnName(*axis.Field);
  auto defs = std::make_unique<TQyFieldDefs>();
  auto values = std::make_unique<TDataIndex>(*defs);
  // Must agree with the setting of both indexes. If "Paris" and "PARIS" had two positions here,
  // each would find the records of both there, and they would be counted twice.
  values->CaseSensitive = false;
  values->AddTypedKeyDef(name, table_.FieldDefs.GetFieldType(column), 1);
  auto search = values->NewKeyRecord();
  for (std::int64_t p = 0; p < table_.RecordCount(); ++p) {
    CheckAbort();
    table_.GetRecords(p)->CopyField(column, *search, 0);
    if (!values->FindKeys(*search)) values->AddRecord(*search);
  }
  // Positions in this sorted distinct list are the coordinates used by Totals, SetPage and
  // GetCellValue.
  values->Sort();
  values->ReductToDistinct();
  // Handed over only when complete: a step stopped midway leaves the axis without a list, not with
  // a partial one.
  axis.ValueDefs = std::move(defs);
  axis.Values = std::move(values);
  axis.Search = std::move(search);
}

std::int64_t THypercube::ValuePosition(TAxis& axis, const TDataRecord& record) const {
  // Although the method is const, it overwrites the axis's shared search record and moves the
  // position of its index.
  record.CopyField(axis.Field->MemFieldIndex, *axis.Search, 0);
  return axis.Values->FindKeys(*axis.Search) ? axis.Values->Position : -1;
}

void THypercube::ComputeFrontIndexAndTotals() {
  // Sized from the value lists, which is why those steps have to come first.
  x_.Totals.assign(std::size_t(XCount()), 0);
  y_.Totals.assign(std::size_t(YCount()), 0);
  grandTotal_ = 0;
  frontKeyRecord_.reset();
  frontIndex_.reset();
  auto front = std::make_unique<TDataIndex>(table_.FieldDefs, false, false);
  front->CaseSensitive = false;
  front->AddKeyDef(ColumnName(*x_.Field), 1);
  front->AddKeyDef(ColumnName(*y_.Field), 1);
  const TDataRecord* page = z_.Field && page_ >= 0 ? z_.Values->KeysAtPos(page_) : nullptr;
  if (z_.Field && page_ >= 0 && !page) RaiseError(Msg::InternalError, "THypercube.SetPage");
  const TDataType zType =
      z_.Field ? table_.FieldDefs.GetFieldType(z_.Field->MemFieldIndex) : dtUnknown;
  long double magnitude = 0;
  IndexRecordsById();
  for (std::int64_t p = 0; p < table_.RecordCount(); ++p) {
    const TDataRecord& record = *table_.GetRecords(p);
    // Letter case is ignored as in the Z list, so the page takes in the records of every spelling
    // merged into that value.
    if (page &&
        CompareValues(record.Value(z_.Field->MemFieldIndex), page->Value(0), zType, false) != 0)
      continue;
    CheckAbort();
    front->AddRecord(record);
    const long double value = record.GetValueAsFloat(valuePosition_);
    // Absolute values keep the later check fair when values cancel out: 1000000 and -1000000 add
    // up to 0, but the magnitude of 2000000 allows a difference of 0.02.
    magnitude += std::fabs(value);
    const std::int64_t x = ValuePosition(x_, record);
    // The list was built from all records of the same table, so a value absent from it means the
    // two no longer agree.
    if (x < 0) RaiseError(Msg::InternalError, "THypercube.ComputeFrontIndexAndTotals #1");
    x_.Totals[std::size_t(x)] += value;
    const std::int64_t y = ValuePosition(y_, record);
    if (y < 0) RaiseError(Msg::InternalError, "THypercube.ComputeFrontIndexAndTotals #2");
    y_.Totals[std::size_t(y)] += value;
  }
  front->Sort();
  long double xSum = 0, ySum = 0;
  for (long double t : x_.Totals) xSum += t;
  for (long double t : y_.Totals) ySum += t;
  // The two sums add the same values in other orders: they may differ by
  // rounding, in proportion to the size of what was added.
  if (std::fabs(xSum - ySum) > 1e-8L * std::max<long double>(1, magnitude))
    RaiseError(Msg::InternalError, "THypercube.ComputeFrontIndexAndTotals #3");
  grandTotal_ = xSum;
  frontKeyRecord_ = front->NewKeyRecord();
  frontIndex_ = std::move(front);
}

void THypercube::ComputeCubeIndex() {
  cubeKeyRecord_.reset();
  cubeIndex_.reset();
  auto cube = std::make_unique<TDataIndex>(table_.FieldDefs, false, false);
  cube->CaseSensitive = false;
  cube->AddKeyDef(ColumnName(*x_.Field), 1);
  cube->AddKeyDef(ColumnName(*y_.Field), 1);
  if (z_.Field) cube->AddKeyDef(ColumnName(*z_.Field), 1);
  IndexRecordsById();
  for (std::int64_t p = 0; p < table_.RecordCount(); ++p) {
    CheckAbort();
    cube->AddRecord(*table_.GetRecords(p));
  }
  cube->Sort();
  // These follow the AddKeyDef order above and replace whatever positions earlier exchanges left
  // on the axes.
  x_.KeyPosition = 0;
  y_.KeyPosition = 1;
  z_.KeyPosition = 2;
  cubeKeyRecord_ = cube->NewKeyRecord();
  cubeIndex_ = std::move(cube);
}

// --- Reading ----------------------------------------------------------------

long double THypercube::SumFound(TDataIndex& index, const TDataRecord& keys) const {
  long double sum = 0;
  if (!index.FindKeys(keys)) return 0;
  // Several records can share the keys: with all pages selected, the same X and Y on two pages
  // with values 10 and 5 give 15.
  do {
    const std::int32_t id = index.CurrentKeys()->RecNo;
    if (id < 0 || std::size_t(id) >= byId_.size() || !byId_[std::size_t(id)])
      RaiseError(Msg::InternalError, "THypercube.GetCellValue");
    sum += byId_[std::size_t(id)]->GetValueAsFloat(valuePosition_);
  } while (index.FindNext());
  return sum;
}

long double THypercube::GetCellValue(std::int64_t x, std::int64_t y, std::int64_t z) {
  const bool xInside = x >= 0 && x < XCount(), yInside = y >= 0 && y < YCount();
  if (!AllStepsDone() || (!xInside && x != -1) || (!yInside && y != -1) || z < -1 ||
      (z >= 0 && (!z_.Field || z >= ZCount())))
    RaiseError(Msg::InternalError, "THypercube.GetCellValue");
  if (x < 0 || y < 0) {
    // Totals are kept for the selected page alone: with page 2 selected, asking for a total of
    // page 1 gives 0.
    if (z != page_) return 0;
    if (x < 0 && y < 0) return grandTotal_;
    return x < 0 ? y_.Totals[std::size_t(y)] : x_.Totals[std::size_t(x)];
  }
  if (z == page_) {
    // The front index is rebuilt after each exchange, so X is its key 0 and Y its key 1, unlike in
    // the cube index below.
    x_.Values->KeysAtPos(x)->CopyField(0, *frontKeyRecord_, 0);
    y_.Values->KeysAtPos(y)->CopyField(0, *frontKeyRecord_, 1);
    return SumFound(*frontIndex_, *frontKeyRecord_);
  }
  // An exchange does not rebuild the cube index, so the key to fill comes from the axis, not from
  // its current role.
  x_.Values->KeysAtPos(x)->CopyField(0, *cubeKeyRecord_, x_.KeyPosition);
  y_.Values->KeysAtPos(y)->CopyField(0, *cubeKeyRecord_, y_.KeyPosition);
  z_.Values->KeysAtPos(z)->CopyField(0, *cubeKeyRecord_, z_.KeyPosition);
  return SumFound(*cubeIndex_, *cubeKeyRecord_);
}

std::string THypercube::ValueText(const TAxis& axis, std::int64_t position) const {
  const TDataRecord* value = axis.Values ? axis.Values->KeysAtPos(position) : nullptr;
  if (!value) RaiseError(Msg::BadFunctionCall, "THypercube.ValueText");
  const std::string format =
      axis.Field->MetaField ? axis.Field->MetaField->Format() : std::string();
  return value->ValueAsFormatted(0, format, EnvironmentFormats());
}

std::string THypercube::XValueText(std::int64_t position) const { return ValueText(x_, position); }
std::string THypercube::YValueText(std::int64_t position) const { return ValueText(y_, position); }
std::string THypercube::ZValueText(std::int64_t position) const { return ValueText(z_, position); }

}  // namespace qy
