// Pre-calculated fields: a pass over all rows before printing computes, for
// every occurrence of every group, the average, maximum, minimum, sum, count
// or concatenation of a data field, so that a group header can show the
// total of the rows that follow it.
#include <algorithm>

#include "lib/messages.h"
#include "report/run/device_report.h"

namespace qy {

namespace {

// The count is the number of rows of the group so far with this one included, so it starts at 1
// and can divide. A null enters as 0: it pulls an average down, can become the minimum and still
// counts as a row.
void UpdatePrecalc(TCalcMode mode, std::int32_t count, const TValue& v, long double& number,
                   std::string& text) {
  const long double x = v.IsNull() ? 0 : v.AsFloat();
  switch (mode) {
    // The old average is turned back into a sum first: values 10, 20 and 60 give 10, then (10 * 1
    // + 20) / 2 = 15, then (15 * 2 + 60) / 3 = 30.
    case cmPrecalcAverage: number = (number * (count - 1) + x) / count; break;
    // The first row replaces the initial 0, which would otherwise stay the maximum of a group of
    // negative values.
    case cmPrecalcMax: number = count == 1 || x > number ? x : number; break;
    case cmPrecalcMin: number = count == 1 || x < number ? x : number; break;
    case cmPrecalcSum: number += x; break;
    case cmPrecalcCount: number += 1; break;
    case cmPrecalcConcat: {
      text = text.empty() ? v.AsText() : text + "|" + v.AsText();
      if (text.size() > 255) text.resize(255);
      break;
    }
    default: break;
  }
}

}  // namespace

// ComputePreCalcFields stores slots by position in this list and PrecalcValue looks them up by
// position, so the order must not change between the two.
std::vector<TReportField*> TReportDevice::PrecalcFields() const {
  std::vector<TReportField*> fields;
  if (!LoadedReport) return fields;
  for (TReportField* field : LoadedReport->CalcFields())
    if (field->IsPrecalcField()) fields.push_back(field);
  return fields;
}

void TReportDevice::ComputePreCalcFields() {
  if (!Data) RaiseError(Msg::PrecalcWithoutQuery);
  precalc_.clear();
  precalcSlots_.clear();
  const std::vector<TReportField*> fields = PrecalcFields();
  if (fields.empty()) return;
  const int levels = GroupLevelCount();
  precalc_.resize(std::size_t(levels) + 1);
  // Each field's slot among the fields of its level.
  std::vector<std::size_t> slots, perLevel(std::size_t(levels) + 1, 0);
  std::vector<int> levelOf;
  for (TReportField* field : fields) {
    if (field->CalcMode() != cmPrecalcCount &&
        (!field->BaseField || field->BaseField->DbFieldName.empty()))
      RaiseError(Msg::PrecalcBaseNotData, field->Name());
    const int level = std::clamp(field->ResetLevel, 0, levels);
    levelOf.push_back(level);
    // Fields with levels 0, 1, 0 get slots 0, 0, 1.
    slots.push_back(perLevel[std::size_t(level)]++);
  }
  precalcSlots_ = slots;
  const auto addRecord = [&](int level) {
    const std::size_t n = perLevel[std::size_t(level)];
    precalc_[std::size_t(level)].push_back(
        {0, std::vector<long double>(n, 0), std::vector<std::string>(n)});
  };
  addRecord(0);
  bool first = true;
  for (Data->First(); !Data->Eof(); Data->Next()) {
    // The first row opens a record at each group level; later rows open records from the outermost
    // changed level inwards, as an inner group ends with its outer one.
    int from = first ? 1 : 0;
    for (int level = 1; level <= levels && !first && !from; ++level)
      if (GroupKeyChanged(level)) from = level;
    if (from)
      for (int level = from; level <= levels; ++level) addRecord(level);
    // Level 0 got its record before the loop and the other levels get theirs at the first row, so
    // back() has a record to return.
    for (auto& records : precalc_) ++records.back().RowCount;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      TPrecalcRecord& record = precalc_[std::size_t(levelOf[i])].back();
      const TReportField* base = fields[i]->BaseField;
      const TValue value = base ? Data->FieldValue(base->DbFieldName) : TValue::Null(dtFloat);
      UpdatePrecalc(fields[i]->CalcMode(), record.RowCount, value, record.Numbers[slots[i]],
                    record.Texts[slots[i]]);
    }
    SaveGroupKeys();
    first = false;
  }
}

TValue TReportDevice::PrecalcValue(const TReportField& field) const {
  const std::vector<TReportField*> fields = PrecalcFields();
  const auto it = std::find(fields.begin(), fields.end(), &field);
  const bool text = field.CalcMode() == cmPrecalcConcat;
  const TValue none = text ? TValue::Text({}) : TValue::Float(0);
  if (it == fields.end() || precalc_.empty() ||
      std::size_t(it - fields.begin()) >= precalcSlots_.size())
    return none;
  const std::size_t level =
      std::size_t(std::clamp(field.ResetLevel, 0, std::int32_t(precalc_.size()) - 1));
  // ResetCounters starts at -1 and ResetCalcFields raises it when a group begins, so the third
  // group of a level reads record 2. Before the first reset the result is 0 or an empty text.
  const std::int32_t occurrence = level < ResetCounters.size() ? ResetCounters[level] : -1;
  if (occurrence < 0 || std::size_t(occurrence) >= precalc_[level].size()) return none;
  const TPrecalcRecord& record = precalc_[level][std::size_t(occurrence)];
  const std::size_t slot = precalcSlots_[std::size_t(it - fields.begin())];
  return text ? TValue::Text(record.Texts[slot]) : TValue::Float(record.Numbers[slot]);
}

void TReportDevice::CalculateRunningFields() {
  if (!LoadedReport) return;
  for (TReportField* field : LoadedReport->CalcFields())
    if (!field->IsPrecalcField()) field->Calculate();
}

}  // namespace qy
