// Testing primary rows against the filters of a framework.
#include <algorithm>
#include <cctype>

#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/sql_tokens.h"
#include "lib/conversions.h"
#include "lib/messages.h"

namespace qy {
namespace {

// Upper case of the letters "a" to "z" only.
std::string FrameworkUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

template <typename T>
bool CompareByOperator(TSQLOperator op, const T& v, const std::vector<T>& values) {
  // A missing value counts as zero or empty text, so an equality filter without values matches 0
  // or an empty string. The list tests differ: with no values, sqIn accepts nothing and sqNotIn
  // everything.
  const T first = values.empty() ? T{} : values[0];
  const T second = values.size() > 1 ? values[1] : T{};
  const bool inList = std::find(values.begin(), values.end(), v) != values.end();
  switch (op) {
    case sqEqual: return v == first;
    case sqDiff: return v != first;
    case sqGreaterEqual: return v >= first;
    case sqGreater: return v > first;
    case sqSmallerEqual: return v <= first;
    case sqSmaller: return v < first;
    // Both bounds belong to the range: with 10 and 20, the values 10 and 20 pass here and fail
    // sqNotBetween. Bounds given in descending order accept nothing.
    case sqBetween: return first <= v && v <= second;
    case sqNotBetween: return !(first <= v && v <= second);
    case sqIn: return inList;
    case sqNotIn: return !inList;
    // Text operators end here for a float column, since strings and integers try TextTest first.
    default: RaiseError(Msg::InvalidFrameworkFilter, std::string(SqlOperatorText(op)));
  }
}

// The text tests; none for other operators.
bool TextTest(TSQLOperator op, const std::string& text, const std::string& pattern, bool& handled) {
  // Lets the caller tell a failed text test from an operator that is not a text test and still has
  // to go through CompareByOperator.
  handled = true;
  switch (op) {
    case sqStartingWith: return StartingWithFilter(text, pattern);
    case sqNotStartingWith: return !StartingWithFilter(text, pattern);
    case sqContaining: return ContainingFilter(text, pattern);
    case sqNotContaining: return !ContainingFilter(text, pattern);
    case sqLike: return LikeFilter(text, pattern);
    case sqNotLike: return !LikeFilter(text, pattern);
    default: handled = false; return false;
  }
}

}  // namespace

bool StartingWithFilter(const std::string& text, const std::string& pattern) {
  // A text shorter than the pattern compares unequal. An empty pattern matches nothing, so the
  // negated operator then accepts every text.
  return !pattern.empty() && text.compare(0, pattern.size(), pattern) == 0;
}

bool ContainingFilter(const std::string& text, const std::string& pattern) {
  return !pattern.empty() && text.find(pattern) != std::string::npos;
}

// Iterative match with backtracking to the last "%": linear in practice and
// never deeper than one frame, whatever the pattern.
bool LikeFilter(const std::string& text, const std::string& pattern) {
  // starP is the last "%" seen and starT where the text it covers currently ends. For "ABCBD"
  // against "A%BD", the first B matches but C does not match D; the "%" then grows over "B" and
  // "C" until "BD" fits at the end.
  std::size_t t = 0, p = 0, starP = std::string::npos, starT = 0;
  while (t < text.size()) {
    // A "%" in the pattern is kept out of the literal comparison, otherwise a "%" in the text
    // would use it up as a plain character.
    if (p < pattern.size() && (pattern[p] == '_' || (pattern[p] != '%' && pattern[p] == text[t]))) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '%') {
      starP = p++;
      starT = t;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  // A "%" may stand for no text, so trailing ones were skipped; any other pattern character left
  // over has nothing to match.
  return p == pattern.size();
}

// Binds the filter to its field and converts numeric values once, so that testing a row parses
// nothing. False means a field number out of range or a value that does not convert, which
// TFramework::Init turns into an error. Clearing first allows the filter to be prepared again on
// other fields.
bool TFrameworkFilter::Init(const std::vector<TDbField*>& fields) {
  field_ = nullptr;
  integers_.clear();
  floats_.clear();
  if (IsRemainder()) return true;
  if (FieldNumber < 0 || std::size_t(FieldNumber) >= fields.size()) return false;
  field_ = fields[std::size_t(FieldNumber)];
  for (const std::string& v : Values) {
    if (field_->DataType == dtInteger) {
      const auto n = TryQyStrToInt(v);
      if (!n) return false;
      integers_.push_back(*n);
    } else if (field_->DataType == dtFloat) {
      const auto x = TryQyStrToDouble(v);
      if (!x) return false;
      floats_.push_back(*x);
    }
  }
  return true;
}

bool TFrameworkFilter::AcceptsCurrentRecord(bool taken) const {
  // Comes before the field test because a remainder filter has no field: Init leaves field_ null
  // for it.
  if (IsRemainder()) return !taken;
  if (Operator == sqNone || !field_) return false;
  if (Operator == sqIsNull) return field_->IsNull();
  if (Operator == sqIsNotNull) return !field_->IsNull();
  bool handled = false;
  switch (field_->DataType) {
    case dtString: {
      const std::string text = FrameworkUpper(field_->GetAsString());
      const bool r =
          TextTest(Operator, text, FrameworkUpper(Values.empty() ? "" : Values[0]), handled);
      if (handled) return r;
      std::vector<std::string> upper;
      for (const std::string& v : Values) upper.push_back(FrameworkUpper(v));
      return CompareByOperator(Operator, text, upper);
    }
    case dtInteger: {
      // Text tests on an integer work on its decimal digits: 1234 starts with 12. The pattern is
      // the converted value printed back, not the text as typed.
      const std::int32_t v = field_->GetAsInteger();
      const bool r = TextTest(Operator, std::to_string(v),
                              integers_.empty() ? "" : std::to_string(integers_[0]), handled);
      return handled ? r : CompareByOperator(Operator, v, integers_);
    }
    // At the double precision of the column's values (see floats_).
    case dtFloat:
      return CompareByOperator(Operator, static_cast<double>(field_->GetAsFloat()), floats_);
    default: return false;
  }
}

// An exclude filter that accepts the row overrules the include filters. Otherwise one include
// filter is enough, and an item without any accepts nothing.
bool TFrameworkItem::AcceptsCurrentRecord(bool taken) const {
  if (Level != 0) return false;
  for (const TFrameworkFilter& f : ExcludeFilters)
    if (f.AcceptsCurrentRecord(taken)) return false;
  for (const TFrameworkFilter& f : IncludeFilters)
    if (f.AcceptsCurrentRecord(taken)) return true;
  return false;
}

void TFramework::Init(const std::vector<TDbField*>& fields, TDataType keyType,
                      const std::string& language) {
  ErrorLog.clear();
  FieldList = fields;
  // The first preparation fixes an unknown key type; later ones must bring a compatible key.
  if (KeyType == dtUnknown) KeyType = keyType;
  else if (!DataTypesCompatible(KeyType, keyType))
    RaiseError(Msg::FrameworkIncompatibleWithKey, "");
  for (const auto& item : Items)
    for (auto* list : {&item->IncludeFilters, &item->ExcludeFilters})
      for (TFrameworkFilter& f : *list)
        if (!f.Init(FieldList))
          RaiseError(Msg::InvalidFrameworkFilter, item->GetDescription(language));
}

// Asking has a side effect: acceptance sets RowTaken, which later remainder filters read. With
// Unicity, a second acceptance of the same row is logged but still granted, so the row counts in
// both items.
bool TFramework::ItemAccepts(const TFrameworkItem& item) {
  if (!item.AcceptsCurrentRecord(RowTaken)) return false;
  if (RowTaken && Unicity && !FieldList.empty())
    ErrorLog.push_back(MessageText(Msg::DataTakenTwice) + " " + FieldList[0]->GetAsString());
  RowTaken = true;
  return true;
}

}  // namespace qy
