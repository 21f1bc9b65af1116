/*
 * Translates between the engine's values and the plain types a host program handles. The functions
 * keep no state and can be called in any order.
 */
#include "api/activex/values.h"

#include <cfenv>
#include <cmath>

namespace qy::ocx {

int ItemCount(const QString& list) {
  if (list.isEmpty()) return 0;
  qsizetype n = list.size();
  // NUL, LF and CR are removed in this order, so "A\r\n" plus NUL shrinks to "A" and counts as 1.
  if (list[n - 1] == QChar(0)) --n;
  if (n > 0 && list[n - 1] == '\n') --n;
  if (n > 0 && list[n - 1] == '\r') --n;
  return 1 + int(list.left(n).count('\r'));
}

QString Item(const QString& list, int index) {
  if (list.isEmpty()) return {};
  int count = 0;
  qsizetype start = 0, end = list.size();  // end: one past the item's last character
  for (qsizetype j = 0; j < list.size(); ++j) {
    if (list[j] != '\r') continue;
    ++count;
    if (count > index) {
      end = j;
      break;
    }
    // An LF right after the CR belongs to the separator: in "A\r\nB" item 1 starts at position 3.
    start = j + 1 < list.size() && list[j + 1] == '\n' ? j + 2 : j + 1;
  }
  // Empty when there are too few separators, or when nothing follows the last one.
  if (count < index || end <= start) return {};
  return list.mid(start, end - start);
}

std::int32_t Thousandths(long double value) {
  // nearbyint rounds in the current mode, which is to nearest, ties to even.
  return std::int32_t(std::nearbyint(value * 1000));
}

QVariant ToVariant(const TValue& value) {
  if (value.IsNull()) return {};
  switch (value.Type()) {
    case dtInteger: return value.AsInteger();
    case dtBoolean: return value.AsBoolean();
    case dtFloat:
    // Dates travel as plain numbers, and FromVariant casts them back.
    case dtDateTime: return double(value.AsFloat());
    default: return QString::fromStdString(value.AsText());
  }
}

TValue FromVariant(const QVariant& value, TDataType type) {
  if (!value.isValid() || value.isNull()) return TValue::Null(type);
  switch (type) {
    case dtInteger: return TValue::Integer(value.toInt());
    case dtBoolean: return TValue::Boolean(value.toBool());
    case dtFloat: return TValue::Float(value.toDouble());
    case dtDateTime: return TValue::Float(value.toDouble()).CastTo(dtDateTime);
    default:
      return TValue::Text(value.toString().toStdString(),
                          TValue::IsTextType(type) ? type : dtString);
  }
}

}  // namespace qy::ocx
