// The control's value conventions: the list utilities over texts of
// CR LF separated items, lengths in thousandths, engine values as variants.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

#include "lib/value.h"

namespace qy::ocx {

// The number of items of a list: 0 when empty; one trailing line break
// (after a trailing NUL) does not start an item; only CR separates.
int ItemCount(const QString& list);
// The item `index` (from 0) of a list; empty past the last. A negative
// index gives the first item, as the scan stops at its first CR.
QString Item(const QString& list, int index);
// An engine length in thousandths, the nearest integer (halves to even).
std::int32_t Thousandths(long double value);
// An engine value as a variant (null: invalid), and back as `type`.
QVariant ToVariant(const TValue& value);
TValue FromVariant(const QVariant& value, TDataType type);

}  // namespace qy::ocx
