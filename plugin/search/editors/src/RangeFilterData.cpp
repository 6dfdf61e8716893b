/*
 * Decodes a range filter's variant into a typed view, and builds the records and bounds that go
 * back into it. Read keeps the whole list and the stored ranges beside the readable ones, so that
 * withStoredRanges can swap one element and leave the others alone. DateSeconds turns a bound of
 * whatever type into seconds within the two date limits.
 */
#include "RangeFilterData.h"

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <qzSystem/qzVariant.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace kv::client {

namespace {

const QString cDiagonalName = QStringLiteral("obbdiagonalsquared");

QVariant At(const QVariantList& list, int index) { return index < list.size() ? list.at(index) : QVariant(); }

} // namespace

// A list shorter than three returns early with mValid false and the mode left at NumberMode. The
// diagonal is known by its name together with an unknown type; the same name with a known type
// other than a date reads as a number.
RangeFilterData RangeFilterData::Read(const QVariant& data) {
  RangeFilterData read;
  if (data.type() != QVariant::List) return read;
  read.mList = data.toList();
  if (read.mList.size() < 3) return read;
  read.mValid = true;
  read.mName = read.mList.at(0).toString();
  read.mTypeName = read.mList.at(1).toString();
  const qz::qzVariant::Type type = AttributesDictionnaryInterface::AttributeTypeFromString(read.mTypeName);
  if (type == qz::qzVariant::DATETIME)
    read.mMode = DateMode;
  else if (type == qz::qzVariant::UNKNOWN && read.mName == cDiagonalName)
    read.mMode = DiagonalMode;
  read.mStoredRanges = read.mList.at(2).toList();
  for (int position = 0; position < read.mStoredRanges.size(); ++position) {
    const QVariant& stored = read.mStoredRanges.at(position);
    if (stored.type() != QVariant::List) continue;
    const QVariantList record = stored.toList();
    read.mRanges.push_back({position, At(record, 0), At(record, 1), At(record, 2).toBool(), At(record, 3).toBool(),
                            At(record, 4).toBool()});
  }
  return read;
}

QVariantList RangeFilterData::MakeRange(const QVariant& lower, const QVariant& upper, bool withTime) {
  return {lower, upper, true, true, withTime};
}

std::int64_t RangeFilterData::FirstDateSecond() {
  static const std::int64_t first = QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  return first;
}

std::int64_t RangeFilterData::LastDateSecond() {
  static const std::int64_t last = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
  return last;
}

std::int64_t RangeFilterData::DateSeconds(const QVariant& bound) {
  const std::int64_t first = FirstDateSecond();
  const std::int64_t last = LastDateSecond();
  switch (static_cast<int>(bound.type())) {
  case QMetaType::Bool:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
    return std::clamp<std::int64_t>(bound.toLongLong(), first, last);
  case QMetaType::ULongLong:
    // Compared unsigned, as a value above the signed range would turn negative; the lower limit
    // lies before 1970 and needs no check.
    return static_cast<std::int64_t>(std::min<qulonglong>(bound.toULongLong(), static_cast<qulonglong>(last)));
  case QMetaType::QString: {
    bool whole = false;
    // Text that is no whole number goes on to the real path: "1.5e9" gives 1500000000, "abc" gives
    // 0.
    const qlonglong seconds = bound.toString().toLongLong(&whole);
    if (whole) return std::clamp<std::int64_t>(seconds, first, last);
    break;
  }
  default:
    break;
  }
  // Reals are clamped before they become integers: the conversion of a
  // value out of range is undefined.
  bool number = false;
  const double real = bound.toDouble(&number);
  if (!number || !std::isfinite(real)) return 0;
  // 1e300 becomes 253402300799, the last second of 9999; a fraction is cut, so 12.9 gives 12.
  return static_cast<std::int64_t>(std::clamp(real, static_cast<double>(first), static_cast<double>(last)));
}

QVariant RangeFilterData::withStoredRanges(const QVariantList& ranges) const {
  // Needs isValid: a shorter list has no element 2 to replace. The change is made on a copy.
  QVariantList list = mList;
  list[2] = ranges;
  return list;
}

} // namespace kv::client
