#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>
#include <QStringList>

namespace kv::client {

/// A search history: texts searched, most recent first, no duplicates, at
/// most a maximum count. The list itself belongs to the session's settings
/// content (so that it is saved with the session); the record points at it
/// and edits it in place. Without a list (no session loaded) nothing is
/// recorded and nothing is given. GUI thread only.
class LUMERISPLUGIN_EXPORT SearchHistory {
public:
  explicit SearchHistory(int maximum = 100) : mMaximum(maximum) {}

  /// Points the record at `list` (not owned; null: no list).
  void setList(QStringList* list) { mList = list; }
  const QStringList* getList() const { return mList; }
  int getMaximum() const { return mMaximum; }

  /// Puts `text` at the front, taking out its earlier occurrences; drops
  /// the oldest entries beyond the maximum (a stored list may hold more).
  void addEntry(const QString& text);
  /// A copy of the first `maxCount` entries, in history order with
  /// `keepOrder`, sorted otherwise.
  QStringList getFirstEntries(bool keepOrder, int maxCount) const;
  /// The first `maxCount` entries that start with `prefix` (case counts),
  /// in history order; the first `maxCount` for an empty prefix.
  QStringList getEntriesStartingWith(const QString& prefix, int maxCount) const;

private:
  QStringList* mList = nullptr;
  int mMaximum;
};

} // namespace kv::client
