/*
 * Keeps a report field consistent with the engine's ordered field lists and turns its definition
 * into SQL and descriptive text. A field's place is its position in the primary, final and sort
 * lists, so selecting inserts it there and unselecting removes it. Fields calculated from it are
 * found through their formula or base field and marked, and the engine deletes the marked ones in
 * a separate step. Filter values become either typed SQL constants or parameters of the primary
 * dataset, depending on FilterFixed.
 */
#include "dataengine/engine/gfield.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "dataengine/engine/data_engine.h"
#include "env/sql_insertion.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

namespace {

int IndexIn(const std::vector<TGField*>& list, const TGField* field) {
  const auto it = std::find(list.begin(), list.end(), field);
  return it == list.end() ? -1 : int(it - list.begin());
}

// A position past the end appends. SelectAndSetIndex passes one position for two lists of
// different lengths: 5 in a list of three fields inserts at 3.
void InsertAt(std::vector<TGField*>& list, int position, TGField* field) {
  const auto at = std::min<std::size_t>(std::size_t(position), list.size());
  list.insert(list.begin() + std::ptrdiff_t(at), field);
}

void RemoveFrom(std::vector<TGField*>& list, const TGField* field) {
  list.erase(std::remove(list.begin(), list.end(), field), list.end());
}

bool BeginsWithDigit(const std::string& text) {
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]));
}

// A driver that sets no delimiter, a zero character, gets the double quote.
std::string DelimiterText(char c) { return std::string(1, c ? c : '"'); }

}  // namespace

TGField::TGField(const TEngineMetaField* metaField, TDataEngine& engine, TGDataset* dataset)
    : DataEngine(engine), GDataset(dataset), MetaField(metaField) {
  SetFilterFixed(true);
}

TGField::~TGField() = default;

// The field takes ownership and MetaField merely points at the owned object. SetAnalyzable and
// SetTotalizable depend on this: they change an owned description and refuse one that belongs to
// the dictionary.
void TGField::OwnMetaField(std::unique_ptr<TTempMetaField> field) {
  ownedMeta_ = std::move(field);
  MetaField = ownedMeta_.get();
}

TDataType TGField::DataType() const { return MetaField ? MetaField->DataType() : dtUnknown; }
std::string TGField::Description() const {
  return MetaField ? MetaField->Description() : std::string();
}
bool TGField::GetAnalyzable() const { return MetaField && MetaField->Analyzable(); }
bool TGField::GetTotalizable() const { return MetaField && MetaField->Totalizable(); }

void TGField::SetAnalyzable(bool on) {
  if (!ownedMeta_) RaiseError(Msg::InternalError, "TGField.SetAnalyzable");
  ownedMeta_->SetAnalyzable(on);
}

void TGField::SetTotalizable(bool on) {
  if (!ownedMeta_) RaiseError(Msg::InternalError, "TGField.SetTotalizable");
  ownedMeta_->SetTotalizable(on);
}

int TGField::GetFinalIndex() const { return IndexIn(DataEngine.FinalGFields, this); }
int TGField::GetPrimaryIndex() const { return IndexIn(DataEngine.PrimaryGFields, this); }
int TGField::SortIndex() const { return IndexIn(DataEngine.SortGFields, this); }
int TGField::PrimarySortIndex() const { return IndexIn(DataEngine.PrimarySortGFields, this); }

// Gives the column to read in the dataset currently shown. A crosstab has its own numbering in
// MemFieldIndex; otherwise direct access follows the primary order and the other modes the final
// order. A field missing from the list used gives -1.
int TGField::DbFieldIndex() const {
  if (DataEngine.CrosstabMode() != crNone) return MemFieldIndex;
  return DataEngine.DataAccessMode != daDirect ? GetFinalIndex() : GetPrimaryIndex();
}

TKeyInfo* TGField::KeyInfo() const {
  if (KeyStatus == ksNone) return nullptr;
  for (int i = 0; i < DataEngine.KeyCount; ++i) {
    // A key can be reached from its field in the primary data or from the field that stands for it
    // in memory, so both are compared.
    TKeyInfo& key = DataEngine.Key(i);
    if (key.PrimaryGField == this || key.MemGField() == this) return &key;
  }
  return nullptr;
}

// A data field is its own source and a memory key field leads to the primary field of its key.
// Calculated fields have no single source and give null.
TGField* TGField::PrimaryGField() {
  if (Origin == orData) return this;
  if (Origin == orSystem && KeyStatus == ksMemory)
    if (const TKeyInfo* key = KeyInfo()) return key->PrimaryGField;
  return nullptr;
}

bool TGField::Collective() const {
  return DataEngine.CrosstabMode() != crNone && Selected && Summarized;
}

std::string TGField::CollectiveFieldFormat() const {
  // Percentages replace the field's own format, with two decimals for a float and none for an
  // integer. A field of another type cannot be shown as a percentage and raises an error.
  if (DataEngine.CrosstabMode() == crPercent) {
    if (DataType() == dtInteger) return "0%";
    if (DataType() == dtFloat) return "0.00%";
    RaiseError(Msg::InternalError, "TGField.CollectiveFieldFormat");
  }
  return MetaField ? MetaField->Format() : std::string();
}

bool TGField::Sortable() const {
  if (DataType() == dtMemo || DataType() == dtImage) return false;
  // Cumulative sums and ranks depend on the order of the rows, so they cannot define that order.
  return !(Origin == orCalc && (CalcMode == caCumulativeSum || CalcMode == caRank));
}

bool TGField::Summarizable() const {
  // A key groups the rows, so it is not summarized itself. Dates cannot be added up, which leaves
  // them the minimum and maximum modes.
  if (Origin != orData || KeyStatus != ksNone) return false;
  return GetTotalizable() ||
         (DataType() == dtDateTime && (SummaryMode == smMin || SummaryMode == smMax));
}

void TGField::SelectAndSetIndex(int position) {
  // A field already selected keeps its place, which also prevents a second entry in the lists.
  if (PrimarySelected || Selected) return;
  const bool data = Origin == orData;
  if (data) PrimarySelected = true;
  Selected = true;
  // The same position serves both lists; a negative one or INT_MAX appends. Calculated and system
  // fields have no primary column and enter the final list alone.
  if (position >= 0 && position < INT_MAX) {
    if (data) InsertAt(DataEngine.PrimaryGFields, position, this);
    InsertAt(DataEngine.FinalGFields, position, this);
  } else {
    if (data) DataEngine.PrimaryGFields.push_back(this);
    DataEngine.FinalGFields.push_back(this);
  }
}

void TGField::Unselect(bool deleteNow) {
  if (Origin == orData && !PrimarySelected) return;
  PrimarySelected = Selected = Totalized = Summarized = false;
  // The keys are validated after the flags are cleared, so they find the field already unselected.
  if (KeyStatus != ksNone)
    for (int i = 0; i < DataEngine.KeyCount; ++i) DataEngine.Key(i).Validate();
  if (IsSortField()) SortDescending = false;
  RemoveFrom(DataEngine.SortGFields, this);
  RemoveFrom(DataEngine.PrimaryGFields, this);
  RemoveFrom(DataEngine.FinalGFields, this);
  // The dependents are looked up afresh before they are marked. While the engine is loading, or
  // when deleteNow is false, they stay marked until a later DeleteMarkedGFields.
  UpdateDependentGFields();
  for (TGField* dependent : Dependents) dependent->MarkForDeletion();
  if (deleteNow && !DataEngine.Loading) DataEngine.DeleteMarkedGFields();
}

// Raises an error if the field is still needed and otherwise changes nothing but Dependents. The
// first dependent alone decides the message. Unselect does not call this, so the check has to come
// before it.
void TGField::CheckBeforeUnselection() {
  if (KeyStatus != ksNone) RaiseError(Msg::UnselectKeyField, Description());
  // A sort field may go when the engine reports the data as primary sorted.
  if (IsSortField() && !DataEngine.IsPrimarySorted())
    RaiseError(Msg::UnselectSortField, Description());
  UpdateDependentGFields();
  if (Dependents.empty()) return;
  const TGField& first = *Dependents.front();
  switch (first.CalcMode) {
    case caFormula: RaiseError(Msg::UnselectFormulaField, first.Description());
    case caShare: RaiseError(Msg::UnselectShareField, first.Description());
    case caGrowth: RaiseError(Msg::UnselectGrowthField, first.Description());
    default: break;  // a parallel GField follows its base
  }
}

// Rebuilds the list from the calculated fields: formulas that refer to this field, and shares,
// growths and parallels based on it. The pointers are borrowed from the engine and go stale when
// those fields are deleted.
void TGField::UpdateDependentGFields() {
  Dependents.clear();
  for (const auto& g : DataEngine.NonDataGFields) {
    if (g->Origin != orCalc) continue;
    const bool formula = g->CalcMode == caFormula && g->Formula && g->Formula->RefersTo(*this);
    const bool based =
        (g->CalcMode == caShare || g->CalcMode == caGrowth || g->CalcMode == caParallel) &&
        g->BaseGField == this;
    if (formula || based) Dependents.push_back(g.get());
  }
}

void TGField::MarkForDeletion() {
  auto& marked = DataEngine.MarkedGFields;
  // This early return ends the recursion when fields depend on each other in a circle, and keeps
  // the list free of duplicates.
  if (std::find(marked.begin(), marked.end(), this) != marked.end()) return;
  marked.push_back(this);
  const std::vector<TGField*> finals = DataEngine.FinalGFields;
  // Dependents are followed through the whole chain: if a formula reads this field and a share is
  // based on that formula, both are marked.
  for (TGField* g : finals) {
    if (g->Origin != orCalc) continue;
    const bool formula = g->CalcMode == caFormula && g->Formula && g->Formula->RefersTo(*this);
    const bool based = (g->CalcMode == caShare || g->CalcMode == caGrowth) && g->BaseGField == this;
    if (formula || based) g->MarkForDeletion();
  }
}

// Summarizing requires a selected field. Switching it off leaves the field selected.
void TGField::SetSummarized(bool on) {
  Summarized = on;
  if (on) Select();
}

void TGField::SetBaseGField(TGField* base) {
  BaseGField = base;
  if (base) base->Select();
}

void TGField::SetMappedGField(TGField* other) {
  if (other == MappedGField) return;
  // Mapping is mutual, so both former partners are released first. With A mapped to B and C to D,
  // mapping A to C leaves B and D unmapped. Null just dissolves the pair.
  if (MappedGField) MappedGField->MappedGField = nullptr;
  if (other && other->MappedGField) other->MappedGField->MappedGField = nullptr;
  MappedGField = other;
  if (other) other->MappedGField = this;
}

void TGField::SetFilterFixed(bool fixed) {
  FilterFixed = fixed;
  if (fixed) {
    // Values tied to a parameter number are meaningless as constants and are cleared; typed values
    // stay.
    for (TFilterValue& v : FilterValues)
      if (v.ParamNumber != 0) v = TFilterValue{};
    return;
  }
  const TDataType type = DataType();
  const bool typed =
      type == dtInteger || type == dtFloat || type == dtDateTime || type == dtBoolean;
  for (std::size_t i = 0; i < FilterValues.size(); ++i) {
    const std::string& text = FilterValues[i].Text;
    // When the filter becomes a parameter, each value is read as a parameter name. An empty text,
    // or one starting with a digit in a numeric, date or boolean field, cannot be meant as a name
    // and gets a default one. A string field keeps a text such as "12".
    if (text.empty() || (typed && BeginsWithDigit(text))) AssignDefaultParameterName(int(i));
  }
}

void TGField::AssignDefaultParameterName(int valueIndex) {
  // Numbers run from 1 to 255 and are shared by the data fields of all datasets; index 0 stays
  // unused because 0 means no parameter.
  std::vector<bool> used(256, false);
  for (const auto& dataset : DataEngine.GDatasets)
    for (const auto& g : dataset->GFields)
      for (const TFilterValue& v : g->FilterValues)
        if (v.ParamNumber > 0 && v.ParamNumber < 256) used[std::size_t(v.ParamNumber)] = true;
  std::string prefix = MessageText(Msg::DefaultParameterPrefix);
  if (prefix.empty()) prefix = "Param";  // no language library bound
  for (int n = 1; n <= 255; ++n) {
    const std::string name = prefix + std::to_string(n);
    // A name the dataset already knows is passed over as well: with 1 and 2 used and Param3
    // declared, the value becomes Param4. An error is raised when none of the 255 is free.
    if (used[std::size_t(n)] || DataEngine.PrimaryDataset().HasParam(name)) continue;
    FilterValues.at(std::size_t(valueIndex)) = TFilterValue{name, n};
    return;
  }
  RaiseError(Msg::TooManyParameters);
}

// Makes the name unique among the final fields, ignoring case: with "total" and "Total1" taken,
// "Total" becomes "Total2". Name is filled just once, while empty, so a later renaming leaves it
// alone.
void TGField::AssignNewName(const std::string& name) {
  const auto taken = [&](const std::string& candidate) {
    for (const TGField* g : DataEngine.FinalGFields)
      if (g != this && nocase::Equal(g->NewName, candidate)) return true;
    return false;
  };
  std::string candidate = name;
  for (int n = 1; taken(candidate); ++n) candidate = name + std::to_string(n);
  NewName = candidate;
  if (Name.empty()) Name = NewName;
}

std::string TGField::DefaultCalcFieldName() const {
  std::string name = RemoveAccents(Description());
  if (name.empty()) name = "CalcField";
  // Separators and operators become "_": "Net sales (%)" gives "Net_sales__%_". A description that
  // is empty falls back to CalcField.
  for (char& c : name)
    if (std::string_view(" .,;:+-*/&=<>()\"").find(c) != std::string_view::npos) c = '_';
  return name;
}

std::string TGField::SqlDbmsName() const {
  const std::string name = DataEngine.MakeSqlName(ColumnName);
  if (Origin != orData || !GDataset || GDataset->SqlAlias.empty()) return name;
  const bool quoted = !name.empty() && name[0] == DataEngine.Capabilities.NameDelimiter;
  // A name that comes back delimited is qualified with the alias even when the engine does not ask
  // for qualified names.
  return DataEngine.QualifiedNames || quoted ? GDataset->SqlAlias + "." + name : name;
}

std::string TGField::SqlExeName() const { return DataEngine.MakeSqlName(Name); }

std::string TGField::SqlFormatValue(const std::string& value) const {
  if (!FilterFixed) return ParameterValue(value);
  return SqlTypedConstant(value, DataType(), DataEngine.Capabilities);
}

std::string SqlTypedConstant(const std::string& value, TDataType type,
                             const TDriverCapabilities& caps) {
  const std::string constDelimiter = DelimiterText(caps.ConstDelimiter);
  switch (type) {
    case dtString:
      // The delimiter doubled inside: the value stays one constant.
      return SqlConstant(value, constDelimiter[0]);
    case dtInteger: {
      // Numbers are parsed and printed again, so the statement receives the converted value and
      // not the typed text. An empty value counts as 0.
      const auto v = TryQyStrToInt(value.empty() ? "0" : value);
      if (!v) RaiseError(Msg::BadIntegerValue, value);
      return std::to_string(*v);
    }
    case dtFloat: {
      const auto v = TryQyStrToFloat(value.empty() ? "0" : value);
      if (!v) RaiseError(Msg::BadNumericValue, value);
      const std::string text =
          ReplaceChar(".", std::string(1, caps.DecimalSeparator), QyFloatToStr(*v));
      // With a decimal comma the number is delimited, because a bare comma would separate two
      // items in SQL: 1.5 is written as 1,5 between delimiters.
      return caps.DecimalSeparator == ',' ? constDelimiter + text + constDelimiter : text;
    }
    case dtDateTime: {
      const auto v = TryQyStrToDateTime(value);
      if (!v) RaiseError(Msg::BadDateTime, value);
      TFormatSettings fs = InternalFormat();
      // Both the separator and the surrounding delimiter come from the driver, while the other
      // settings stay those of the internal format.
      fs.DateSeparator = std::string(1, caps.DateSeparator);
      const std::string date = DelimiterText(caps.DateDelimiter);
      return date + FormatDateTime(caps.DateFormat, *v, fs) + date;
    }
    case dtBoolean:
      return FormatBool(caps.BooleanFormat, QyStrToBool(value, false, false), InternalFormat());
    default: return {};
  }
}

// A parameter of the primary dataset named after the value: only letters,
// digits and "_" (anything else becomes "_"), so the value cannot change the
// statement around the parameter.
std::string TGField::ParameterValue(const std::string& value) const {
  std::string name = RemoveAccents(value);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  TEnginePrimaryDataset& dataset = DataEngine.PrimaryDataset();
  // The database is offered the parameter first. If there is none or it declines, the parameter is
  // declared on the dataset with the original value, not the altered name: "order date" gives
  // ":order_date".
  if (!DataEngine.Database || !DataEngine.Database->AssignParameter(name, DataType(), dataset))
    dataset.DeclareParam(name, DataType(), value);
  return ":" + name;
}

// Describes how the field is obtained, as phrases joined by ", " in a fixed order: key grouping,
// calculation or summary, then multiplying, smoothing and rounding. A plain field gives an empty
// text.
std::string TGField::CalcText() const {
  std::vector<std::string> phrases;
  const TKeyInfo* key = KeyInfo();
  // A partial key is described by its length and a periodicity on the same key is then not
  // mentioned.
  if (key && key->PrefixLength > 0) {
    phrases.push_back(MessageText(Msg::PartialKeyOpening) + std::to_string(key->PrefixLength) +
                      " " + MessageText(Msg::PartialKeyClosing));
  } else if (key) {
    switch (key->Periodicity) {
      case prDay: phrases.push_back(MessageText(Msg::DayPositionPhrase)); break;
      case prWeek: phrases.push_back(MessageText(Msg::WeekPositionPhrase)); break;
      case pr10Days: phrases.push_back(MessageText(Msg::TenDaysPositionPhrase)); break;
      case prMonth: phrases.push_back(MessageText(Msg::MonthPositionPhrase)); break;
      case prQuarter: phrases.push_back(MessageText(Msg::QuarterPositionPhrase)); break;
      case prSemester: phrases.push_back(MessageText(Msg::SemesterPositionPhrase)); break;
      case prYear: phrases.push_back(MessageText(Msg::YearPositionPhrase)); break;
      default: break;
    }
  }
  const std::string base = BaseGField ? BaseGField->Description() : std::string();
  if (Origin == orCalc) {
    switch (CalcMode) {
      case caFormula:
        phrases.push_back(MessageText(Msg::CalcFormulaPhrase) + " " +
                          (Formula ? Formula->Text() : ""));
        break;
      case caCumulativeSum:
        phrases.push_back(MessageText(Msg::CalcCumulativeSumPhrase) + " " + base);
        break;
      case caShare: phrases.push_back(MessageText(Msg::CalcSharePhrase) + " " + base); break;
      case caGrowth: phrases.push_back(MessageText(Msg::CalcGrowthPhrase) + " " + base); break;
      case caParallel: phrases.push_back(MessageText(Msg::CalcParallelPhrase)); break;
      case caRank: phrases.push_back(MessageText(Msg::CalcRankPhrase)); break;
      case caCount: phrases.push_back(MessageText(Msg::CalcCountPhrase)); break;
    }
  } else if (Origin == orSystem) {
    if (DataEngine.HasFrameworkKey()) phrases.push_back(MessageText(Msg::FrameworkValuePhrase));
  } else if (Summarized) {
    // Each mode has its own text; the "number of rows" text is a count's.
    static constexpr std::int32_t kSummaryTexts[] = {Msg::SummarizeSum, Msg::SummarizeAverage,
                                                     Msg::SummarizeMinimum, Msg::SummarizeMaximum};
    // SummaryMode indexes the table directly, so its values must keep the order sum, average,
    // minimum, maximum.
    phrases.push_back(MessageText(kSummaryTexts[SummaryMode]));
  }
  if (Has(tfMultiply))
    phrases.push_back(MessageText(Msg::MultiplyByPhrase) + QyFloatToStr(MultiplyFactor));
  if (Has(tfSmooth)) phrases.push_back(MessageText(Msg::SmoothPhrase));
  // The rounding texts are numbered consecutively around RoundToUnits, from three below to three
  // above. RoundDigits 2 takes the second text after it, and 5 is clamped to 3.
  if (Has(tfRound))
    phrases.push_back(MessageText(Msg::RoundToUnits + std::clamp<int>(RoundDigits, -3, 3)));
  std::string text;
  for (const std::string& phrase : phrases) text += (text.empty() ? "" : ", ") + phrase;
  return text;
}

std::string TGField::MakeCalcDef() const {
  const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  std::string def = Name + ";" + flag(Selected) + ";" + flag(Totalized) + ";" + flag(Summarized);
  def += Summarized ? std::to_string(int(SummaryMode)) + ";" : ";";
  // From here on each item has a fixed place, so an absent one leaves an empty slot between its
  // separators. Modes are written as numbers, so renumbering their enumerations changes the text.
  def += ";" + (BaseGField ? BaseGField->SqlDbmsName() : std::string());
  def += ";" + (MappedGField ? MappedGField->SqlDbmsName() : std::string());
  def += ";" + (Has(tfMultiply) ? QyFloatToStr(MultiplyFactor) : std::string());
  def += ";" + flag(Has(tfSmooth));
  def += ";" + (Has(tfRound) ? std::to_string(int(RoundDigits)) : std::string());
  def += ";" + (Origin == orCalc ? std::to_string(int(CalcMode)) : std::string());
  return def;
}

}  // namespace qy
