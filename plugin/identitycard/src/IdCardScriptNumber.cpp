/*
 * Converts script numbers to int through double, so that rounding and range checks happen before
 * the final cast.
 */
#include "IdCardScriptNumber.h"

#include <cmath>
#include <limits>

namespace kv::client::idcardscript {

int toInt(const QVariant& value) {
  double number = 0.0;
  switch (static_cast<QMetaType::Type>(value.userType())) {
  case QMetaType::Double:
  case QMetaType::Float:
    number = value.toDouble();
    break;
  case QMetaType::LongLong:
    number = static_cast<double>(value.toLongLong());
    break;
  case QMetaType::ULongLong:
    number = static_cast<double>(value.toULongLong());
    break;
  default:
    return value.toInt();
  }
  // NaN fails both comparisons below and would reach the cast.
  if (std::isnan(number)) return 0;
  // Halves go upwards for negatives too: 2.5 gives 3, -2.5 gives -2.
  number = std::floor(number + 0.5);
  if (number <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (number >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(number);
}

} // namespace kv::client::idcardscript
