/*
 * Turns what is typed in a framework editor into stored conditions, then sums a dataset over the
 * framework's rows. ApplyToFilter reads the cells through ReadConditionValues, whose minimum count
 * comes from FrameworkMinValues, and fills the filter. RecomputeFramework walks the records once
 * and splits them between row totals and a remainder. ChooseFrameworkFile loops over the asker's
 * answers until a file name is accepted or the user cancels.
 */
#include "datatools/framework_rules.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/real_dataset.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msg_names.h"

namespace qy {

namespace {

// Relies on the text operators being contiguous in TSQLOperator, from sqStartingWith to sqNotLike.
bool TextOperator(TSQLOperator op) { return op >= sqStartingWith && op <= sqNotLike; }

bool DecimalType(TDataType type) { return type == dtFloat; }

// A decimal value in the user's settings (or the internal ones) as the
// internal number text; 27 when it is not a finite number.
std::string DecimalText(const std::string& text) {
  // The user's formats are tried first, the internal notation second. The range test below is a
  // negated <=, so NaN, which fails every comparison, is refused along with infinity.
  std::optional<long double> v = TryNewStrToFloat(text, EnvironmentFormats());
  if (!v) v = TryQyStrToFloat(text);
  // The value is kept as a double: beyond its range it is no number.
  if (!v || !(std::fabs(*v) <= std::numeric_limits<double>::max()))
    RaiseError(Msg::BadNumericValue, text);
  return QyFloatToStr(*v);
}

}  // namespace

std::vector<TOperatorEntry> FrameworkOperators(bool decimalField) {
  // The numbers are TSQLOperator values in display order and -1 is a separator, so renumbering the
  // enum means revising this list. Separators are also kept for decimal fields.
  static const std::vector<int> order{18, -1, 0,  1,  3,  2, 5, 4,  -1, 7,  8,
                                      10, 12, 14, 16, -1, 6, 9, 11, 13, 15, 17};
  std::vector<TOperatorEntry> list;
  for (int code : order) {
    if (code < 0) {
      list.push_back({sqNone, true});
      continue;
    }
    const auto op = TSQLOperator(code);
    if (decimalField && TextOperator(op)) continue;
    list.push_back({op, false});
  }
  return list;
}

int FrameworkMinValues(TSQLOperator op, bool textField) {
  switch (op) {
    case sqEqual:
    case sqDiff: return textField ? 0 : 1;
    case sqIsNull:
    case sqIsNotNull:
    case sqNone: return 0;
    case sqBetween:
    case sqNotBetween:
    case sqIn:
    case sqNotIn: return 2;
    default: return 1;
  }
}

int FrameworkValueRows(TSQLOperator op) {
  switch (op) {
    case sqIsNull:
    case sqIsNotNull: return 0;
    case sqBetween:
    case sqNotBetween: return 2;
    case sqIn:
    case sqNotIn: return -1;
    default: return 1;
  }
}

std::vector<std::string> ReadConditionValues(const std::vector<std::string>& cells, TSQLOperator op,
                                             TDataType type, bool strict) {
  const std::size_t k = std::size_t(FrameworkMinValues(op, type == dtString));
  std::vector<std::string> values = cells;
  // Walks backwards so that an erase does not shift cells still to be visited, and stops at k so
  // that the first k cells keep their positions even when blank. With k = 2, {"1", "", "", "5"}
  // becomes {"1", "", "5"}.
  for (std::size_t i = values.size(); i > k; --i)
    if (values[i - 1].empty()) values.erase(values.begin() + std::ptrdiff_t(i - 1));
  if (values.size() < k) {
    if (strict) RaiseError(Msg::NoValueGiven);
    values.resize(k);
  }
  for (std::string& value : values) {
    if (value.empty()) continue;
    // The integer is parsed just for the check and its text stays as typed, whereas a decimal is
    // replaced by its internal text.
    if (type == dtInteger) QyStrToInt(value, true, EnvironmentFormats());
    else if (DecimalType(type)) value = DecimalText(value);
  }
  return values;
}

void ApplyToFilter(TFrameworkFilter& filter, int field, TSQLOperator op,
                   const std::vector<std::string>& cells, TDataType type, bool strict) {
  std::vector<std::string> values;
  // Read before the filter is touched: if a value raises, the filter keeps its former field,
  // operator and values.
  if (field != TFrameworkFilter::kRemainder) values = ReadConditionValues(cells, op, type, strict);
  filter.Values.clear();
  filter.FieldNumber = field;
  if (field == TFrameworkFilter::kRemainder) return;
  filter.Operator = op;
  for (const std::string& v : values) filter.AddValue(v);
}

bool EnsureBlankRow(TFramework& framework) {
  if (!framework.Items.empty() && framework.Items.back()->IsNull()) return false;
  framework.InsertItem(int(framework.Items.size()));
  return true;
}

TFrameworkTotals RecomputeFramework(TFramework& framework, TRealDataset& dataset,
                                    const std::vector<TDbField*>& fields, TDataType keyType,
                                    const std::string& language) {
  TFrameworkTotals totals;
  // fields[0] is the key, so measure m is found at fields[m + 1]; an empty field list gives no
  // measures.
  const std::size_t measures = fields.empty() ? 0 : fields.size() - 1;
  totals.rows.assign(framework.Items.size(), std::vector<long double>(measures, 0));
  framework.Init(fields, keyType, language);
  for (dataset.First(); !dataset.GetEOF(); dataset.Next()) {
    // Reset for each record and tested after the row loop, to tell whether any row took it. The
    // loop has no early exit, so a record may count in several rows.
    framework.RowTaken = false;
    for (std::size_t r = 0; r < framework.Items.size(); ++r) {
      const TFrameworkItem& item = *framework.Items[r];
      if (!framework.ItemAccepts(item)) continue;
      // A measure of 100 adds -100 to a ToggleSign row; null measures add nothing.
      const long double sign = item.ToggleSign ? -1 : 1;
      for (std::size_t m = 0; m < measures; ++m)
        if (!fields[m + 1]->IsNull()) totals.rows[r][m] += sign * fields[m + 1]->GetAsFloat();
    }
    if (framework.RowTaken) continue;
    std::vector<std::string> line;
    for (TDbField* f : fields) line.push_back(f->GetAsString());
    totals.remainder.push_back(std::move(line));
  }
  return totals;
}

std::optional<std::string> ChooseFrameworkFile(const std::string& reportFolder,
                                               TFrameworkSaveAsker& asker, std::string& name) {
  std::string proposed;
  for (;;) {
    name = asker.AskName(proposed);
    if (name.empty()) return std::nullopt;
    proposed = name;
    std::string file;
    try {
      file = FrameworkFileName(reportFolder, name);
    } catch (const ECorvalenError& e) {
      asker.ShowError(e.Number(), e.Detail());
      continue;
    }
    std::error_code ec;
    // If the existence check itself fails, exists returns false and the name is accepted without a
    // question. When replacement is declined, the loop asks again with the same name proposed.
    if (std::filesystem::exists(file, ec) && !asker.ConfirmReplace(name)) continue;
    return file;
  }
}

}  // namespace qy
