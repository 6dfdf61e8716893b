/*
 * Keeps recent search texts, newest first, in a string list reached through a pointer; while no
 * list is set, adding does nothing and lookups return an empty list.
 */
#include <LumerisPlugin/SearchHistory.h>

namespace kv::client {

void SearchHistory::addEntry(const QString& text) {
  if (!mList) return;
  // Removing first avoids a second copy: adding b to a, b, c gives b, a, c.
  mList->removeAll(text);
  mList->prepend(text);
  // A stored list may already be longer than the maximum.
  while (mList->size() > mMaximum) mList->removeLast();
}

QStringList SearchHistory::getFirstEntries(bool keepOrder, int maxCount) const {
  if (!mList || maxCount <= 0) return {};
  QStringList entries = mList->mid(0, maxCount);
  // Sorting follows the cut, so it reorders the newest entries and brings in no older ones.
  if (!keepOrder) entries.sort();
  return entries;
}

QStringList SearchHistory::getEntriesStartingWith(const QString& prefix, int maxCount) const {
  if (!mList || maxCount <= 0) return {};
  QStringList entries;
  for (const QString& entry : *mList) {
    if (!entry.startsWith(prefix, Qt::CaseSensitive)) continue;
    entries.append(entry);
    if (entries.size() == maxCount) break;
  }
  return entries;
}

} // namespace kv::client
