#include <LumerisHubTray/DateTableWidgetItem.h>

#include <QVariant>

namespace kv {

bool DateTableWidgetItem::operator<(const QTableWidgetItem& other) const {
  const QVariant mine = data(Qt::UserRole);
  const QVariant theirs = other.data(Qt::UserRole);
  // A missing key counts as greater than every key: undated rows go last
  // instead of first, where a plain 0 would put them.
  if (!theirs.isValid()) return mine.isValid();
  if (!mine.isValid()) return false;
  return mine.toULongLong() < theirs.toULongLong();
}

} // namespace kv
