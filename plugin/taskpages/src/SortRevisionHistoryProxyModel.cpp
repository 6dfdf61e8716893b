/*
 * Orders rows by the Qt::UserRole values of the two source indexes, choosing the comparison from
 * the left value's type.
 */
#include <LumerisPlugin/SortRevisionHistoryProxyModel.h>

#include <QByteArray>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace kv::client {

bool SortRevisionHistoryProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QVariant a = sourceModel()->data(left, Qt::UserRole);
  const QVariant b = sourceModel()->data(right, Qt::UserRole);
  switch (a.userType()) {
  case QMetaType::Int:
  case QMetaType::LongLong:
    return a.toLongLong() < b.toLongLong();
  case QMetaType::UInt:
  case QMetaType::ULongLong:
    return a.toULongLong() < b.toULongLong();
  case QMetaType::QString:
    return a.toString() < b.toString();
  case QMetaType::QByteArray: {
    const QByteArray x = a.toByteArray();
    const QByteArray y = b.toByteArray();
    // Bytes compare as unsigned values over the shared length; on a tie the shorter array comes
    // first, so "ab" precedes "abc". If either is empty, memcmp is skipped and size alone decides.
    const int common = std::min(x.size(), y.size());
    const int order = common > 0 ? std::memcmp(x.constData(), y.constData(), std::size_t(common)) : 0;
    return order < 0 || (order == 0 && x.size() < y.size());
  }
  default:
    return false;
  }
}

} // namespace kv::client
