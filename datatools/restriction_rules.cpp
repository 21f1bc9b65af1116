/*
 * Decides everything the restriction editor shows and keeps for one column, without touching a
 * window. The column's type filters the operator list, and the chosen operator may force the value
 * kind. Operator, kind and type then give the layout, whose ensured count is the number of values
 * EnsureValueCount fills up. The pick list is a separate path: LoadPickValues asks the connector
 * for its capabilities, builds the statement from them, and passes each row through TPickValues.
 * No state is shared between calls; the callers hold the values.
 */
#include "datatools/restriction_rules.h"

#include <algorithm>
#include <memory>

#include "dataengine/sql_parser.h"
#include "env/data_cursor.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_parameter.h"
#include "env/real_dataset.h"
#include "lib/conversions.h"
#include "lib/periods.h"
#include "lib/strings/collation.h"
#include "lib/strings/text_routines.h"
#include "platform/nocase.h"

namespace qy {

namespace {

bool IsOrdered(TDataType type) {
  return type == dtString || type == dtInteger || type == dtFloat || type == dtDateTime;
}

// A range test on the enumerators: it holds only while the string operators stay contiguous, from
// sqStartingWith to sqNotLike.
bool IsStringOnly(TSQLOperator op) { return op >= sqStartingWith && op <= sqNotLike; }

}  // namespace

// The tests run from special to general, and what reaches the last line (comparisons, between and
// the null tests) needs an ordered type. A boolean column therefore gets only no filter, equal and
// different, and a date column gets no value lists. A type that is neither ordered nor boolean is
// offered nothing, not even the no-filter entry.
bool OperatorOffered(TSQLOperator op, TDataType type) {
  if (op == sqEqual || op == sqDiff || op == sqNone) return IsOrdered(type) || type == dtBoolean;
  if (op == sqIn || op == sqNotIn) return type == dtString || type == dtInteger || type == dtFloat;
  if (IsStringOnly(op)) return type == dtString;
  return IsOrdered(type);
}

std::vector<TOperatorEntry> RestrictionOperators(TDataType type, bool localView) {
  static constexpr int kSeparator = -1;
  std::vector<int> order = {sqNone, kSeparator, sqEqual};
  if (!localView) {
    const std::vector<int> rest = {
        sqDiff,      sqGreater, sqGreaterEqual, sqSmaller,      sqSmallerEqual,    kSeparator,
        sqIsNotNull, sqBetween, sqIn,           sqStartingWith, sqContaining,      sqLike,
        kSeparator,  sqIsNull,  sqNotBetween,   sqNotIn,        sqNotStartingWith, sqNotContaining,
        sqNotLike};
    order.insert(order.end(), rest.begin(), rest.end());
  }
  std::vector<TOperatorEntry> entries;
  for (int code : order) {
    // Separators bypass the type test, so their number does not depend on the column's type.
    if (code == kSeparator) entries.push_back({sqNone, true});
    else if (OperatorOffered(TSQLOperator(code), type)) entries.push_back({TSQLOperator(code)});
  }
  return entries;
}

int OperatorTextNumber(TSQLOperator op) { return 670 + int(op); }

bool KindsEnabled(const TRestrictionInputs& in) {
  return !(in.localView && in.linkType != dtUnknown && in.linkType != in.type);
}

// Two counts are kept apart: ensured is how many values must exist, while count only selects a
// layout. With seven values held, sqIn gives ensured 7 but count 4, hence the tallest filter area,
// 90, and a panel of 130. The kind is taken as given, so KindAfterChoosing has to be applied
// before this.
TRestrictionLayout LayoutRestriction(const TRestrictionInputs& in, int rowHeight) {
  TRestrictionLayout l;
  const bool fixed = in.kind == rkFixed;
  switch (in.op) {
    case sqIsNull:
    case sqIsNotNull:
      l.ensured = l.count = 0;
      l.valueVisible = l.paramEnabled = false;
      break;
    case sqBetween:
    case sqNotBetween:
      l.ensured = l.count = 2;
      l.showValuesVisible = fixed && in.canPick;
      break;
    case sqIn:
    case sqNotIn:
      l.ensured = std::max(2, in.valueCount);
      l.count = 4;
      l.valueVisible = l.paramEnabled = false;
      l.showValuesVisible = fixed && in.canPick;
      break;
    case sqLike:
    case sqNotLike: l.valueVisible = l.paramEnabled = false; break;
    default: l.showValuesVisible = fixed && in.type != dtBoolean && in.canPick; break;
  }
  l.plural = l.count >= 2;
  // The label stands in for the kind choice when that is hidden but values are still entered, as
  // for sqIn and sqLike. The null tests have count 0 and show neither.
  l.labelVisible = !l.valueVisible && l.count != 0;
  l.pageVisible = l.count != 0;
  // Parameters win over the column's type, because a parameter name is picked the same way for
  // every type. Fixed strings and numbers keep the default grid page.
  if (!fixed) l.page = vpParams;
  else if (in.type == dtBoolean) l.page = vpBoolean;
  else if (in.type == dtDateTime) l.page = vpDate;
  l.secondEditVisible = l.count == 2 && l.page != vpGrid && l.page != vpBoolean;
  if (l.page == vpGrid) {
    l.firstEditTop = l.count == 1 ? 8 : 0;
    // Each row takes one unit more than rowHeight. With rowHeight 20, one value gives 21, two give
    // 42 and a list gives 84; longer lists scroll.
    l.gridHeight = std::min(4, std::max(1, l.count)) * (rowHeight + 1);
    l.gridScrollBar = l.count >= 3;
  } else {
    l.firstEditTop = l.secondEditVisible ? 0 : 8;
  }
  switch (l.count) {
    case 0: l.filterHeight = 0; break;
    case 1: l.filterHeight = 40; break;
    case 2: l.filterHeight = l.page == vpGrid ? 50 : 54; break;
    default: l.filterHeight = 90; break;
  }
  l.panelHeight = l.filterHeight + 40;
  return l;
}

// Order is kept and nothing but empty values is dropped, so the result can be longer than n: "a",
// "", "b" becomes "a", "b" for n = 1 as well as for n = 2.
void CompactValues(std::vector<std::string>& values, int n) {
  std::erase_if(values, [](const std::string& v) { return v.empty(); });
  while (int(values.size()) < n) values.emplace_back();
}

// Defaults fill only positions past the values already held; blanks among those are moved to the
// end, not given a default. An integer column holding one empty value, with n = 2, first becomes
// "", "0" and after compaction "0", "".
void EnsureValueCount(TRestrictionValues& v, int n, TRestrictionKind kind, TDataType type) {
  auto defaultName = [&](std::size_t i) {
    return i < v.defaultParamNames.size() ? v.defaultParamNames[i] : std::string();
  };
  while (int(v.values.size()) < n) {
    if (kind == rkParam) v.values.push_back(defaultName(v.values.size()));
    else if (type == dtDateTime) v.values.push_back(v.today);
    else if (type == dtInteger || type == dtFloat || type == dtBoolean) v.values.push_back("0");
    else v.values.emplace_back();
  }
  CompactValues(v.values, n);
  if (kind != rkParam) return;
  // After a switch from fixed values, the old constants are still in the list. They differ from
  // the chosen names, so the default names replace them. Only two default names exist, so later
  // positions become empty.
  for (std::size_t i = 0; i < v.values.size(); ++i)
    if (i >= v.chosenNames.size() || v.values[i] != v.chosenNames[i]) v.values[i] = defaultName(i);
}

// These are the same operators for which LayoutRestriction clears paramEnabled; the two lists must
// change together.
TRestrictionKind KindAfterChoosing(TSQLOperator op, TRestrictionKind kind) {
  switch (op) {
    case sqIsNull:
    case sqIsNotNull:
    case sqIn:
    case sqNotIn:
    case sqLike:
    case sqNotLike: return rkFixed;
    default: return kind;
  }
}

// ----- Value pick list -----

std::string PickDelimiter(const std::string& capability) {
  return capability.empty() ? std::string("\"") : capability.substr(0, 1);
}

// An empty capability also counts as support, so duplicates are then left to the connector.
bool PickDistinct(const std::string& capability) { return capability != "0"; }

std::vector<std::string> PickStatement(const std::string& field, const std::string& table,
                                       const std::string& delimiter, bool distinct) {
  const std::string name = ProtectedString(field, delimiter, false);
  // The order clause matters because TPickValues keeps the order of arrival when it does not
  // emulate distinct.
  return {std::string(distinct ? "select distinct " : "select ") + name + " from " +
              ProtectedString(table, delimiter, false),
          "order by " + name};
}

void TPickValues::Add(const std::string& text) {
  if (text.empty()) return;
  if (!emulate_) {
    values_.push_back(text);
    return;
  }
  // keys_[i] is the upper case of values_[i], and both vectors must grow at the same index. Adding
  // "Paris", "PARIS", "Lyon" leaves "Lyon", "Paris": the first spelling read is the one kept.
  std::string key = nocase::Upper(text);
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (at != keys_.end() && *at == key) return;
  // The index is taken from the iterator before keys_ changes, since the insertion into keys_
  // invalidates it.
  values_.insert(values_.begin() + (at - keys_.begin()), text);
  keys_.insert(at, std::move(key));
}

std::vector<std::string> RestrictionParamList(const TMetaField* field, TDataType type,
                                              bool localView) {
  if (localView) return {"Link"};
  const TMetaDatabase* database = field ? field->FindParentDatabase() : nullptr;
  std::vector<std::string> names;
  if (!database || !database->Parameters) return names;
  for (const TMetaObject* child : database->Parameters->Children)
    if (const auto* param = dynamic_cast<const TMetaParameter*>(child);
        param && param->DataType == type)
      names.push_back(param->Name);
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  return names;
}

// A field without a table or database gives an empty list, not an error. The connector and
// database names are set before the capabilities are read, because the statement's delimiter and
// distinct clause depend on them.
std::vector<std::string> LoadPickValues(const TMetaField& field) {
  const TMetaDataset* table = field.Dataset();
  const TMetaDatabase* database = table ? table->FindParentDatabase() : nullptr;
  if (!database) return {};
  auto dataset = std::make_unique<TRealDataset>();
  dataset->SetConnectorName(database->GetConnectorName());
  dataset->SetDatabaseName(database->Name);
  const auto& capabilities = dataset->MainCursor().DriverCapabilities;
  const bool distinct = PickDistinct(CapabilityValue(capabilities, "SupportsDistinct"));
  const std::string delimiter = PickDelimiter(CapabilityValue(capabilities, "NameDelimiter"));
  dataset->SetSQL(PickStatement(field.Name, table->RealName(), delimiter, distinct));
  dataset->Open();
  TPickValues values(!distinct);
  const TPeriodicity period = field.Periodicity();
  // Periods other than days are read as integers and shown as period text; days and plain fields
  // keep the field's own text.
  const bool asPeriod = period != prNone && period != prDay;
  for (dataset->First(); !dataset->GetEOF(); dataset->Next()) {
    TDbField& value = dataset->GetFields(0);
    if (value.IsNull()) continue;
    if (value.DataType == dtBoolean)
      values.Add(FormatBool("TRUE;FALSE", value.GetAsBoolean(), dataset->Formats));
    else if (asPeriod && !value.GetAsString().empty())
      values.Add(PeriodToStr(value.GetAsInteger(), period, dataset->Formats));
    else values.Add(value.GetAsString());
  }
  dataset->Close();
  return values.Values();
}

// A dialog that ends exactly at the screen's bottom stays below. With anchorY 700, anchor height
// 20, dialog 200 and screen 800, the bottom would be 920, so the top moves to 700 - 20 - 200 - 4 =
// 476.
TPickPlace PlacePickDialog(int anchorX, int anchorY, int anchorWidth, int anchorHeight,
                           int dialogHeight, int screenHeight) {
  TPickPlace p{std::max(0, anchorX - anchorWidth), anchorY + anchorHeight};
  if (p.top + dialogHeight > screenHeight)
    p.top = std::max(0, anchorY - anchorHeight - dialogHeight - 4);
  return p;
}

TBooleanCaptions BooleanItemCaptions(const std::string& items) {
  std::vector<std::string> parts;
  // Empty parts are kept, so the positions hold: ";;Vrai;Faux" splits into four parts and the
  // captions are the third and fourth. An empty text gives one empty part and so two empty
  // captions.
  for (std::size_t from = 0;;) {
    const std::size_t end = items.find(';', from);
    parts.push_back(items.substr(from, end == std::string::npos ? end : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  TBooleanCaptions captions;
  if (parts.size() > 2) captions.yes = parts[2];
  if (parts.size() > 3) captions.no = parts[3];
  return captions;
}

}  // namespace qy
