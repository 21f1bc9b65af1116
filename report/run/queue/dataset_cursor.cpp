#include "report/run/queue/dataset_cursor.h"

#include <cstring>

#include "env/db_fields.h"

namespace qy {

namespace {

std::uint64_t Load8(const char* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint32_t Load4(const char* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Compared in line, eight or four bytes at a time (the last ones read
// again from the end, never past it): asked at every ask of every printed
// field.
bool SameFieldName(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (Load8(p + i) != Load8(q + i)) return false;
    return Load8(p + n - 8) == Load8(q + n - 8);
  }
  if (n >= 4) return Load4(p) == Load4(q) && Load4(p + n - 4) == Load4(q + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

}  // namespace

std::optional<TDataType> TDatasetCursor::FieldType(const std::string& name) const {
  const TDbField* field = dataset_.FindField(name);
  return field ? std::optional<TDataType>(field->DataType) : std::nullopt;
}

TValue TDatasetCursor::FieldValue(const std::string& name) const {
  return FindFieldValue(name).value_or(TValue::Null(dtString));
}

std::optional<TValue> TDatasetCursor::FindFieldValue(const std::string& name) const {
  TDbField* field = dataset_.FindField(name);
  if (!field) return std::nullopt;
  // Null when the field is; a memo or picture is read first.
  return field->Value();
}

const TValue* TDatasetCursor::FindFieldValue(const std::string& name,
                                             TDataValueCache& cache) const {
  // The field bound last time while these rows' field list is the one it
  // was found in and the name is the same; else the field found by name.
  TDbField* field = cache.Source;
  if (!field || cache.Rows != &dataset_ || cache.FieldList != dataset_.FieldListStamp() ||
      !SameFieldName(cache.Name, name)) {
    cache.Source = nullptr;
    field = dataset_.FindField(name);
    if (!field) return nullptr;
    cache.Source = field;
    cache.Rows = &dataset_;
    cache.FieldList = dataset_.FieldListStamp();
    cache.Name = name;
  } else if (cache.Stamp != 0 && field->ValueStamp() == cache.Stamp) {
    // The same value stamp: the value kept.
    return &cache.Value;
  }
  field->CopyValueTo(cache.Value);
  cache.Stamp = field->ValueStamp();
  return &cache.Value;
}

}  // namespace qy
