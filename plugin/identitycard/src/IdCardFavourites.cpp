/*
 * Keeps the list of favourite keys in the session settings and copies matching entries from one
 * tree to another. The merge asks the settings anew for each leaf it tests, so a toggled key
 * counts from the next merge on.
 */
#include <LumerisPlugin/IdCardFavourites.h>

#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/AttributesDictionnaryInterface.h>

#include <QSet>

namespace kv::client {

bool isFilteredIdCardKey(const QString& key, const SessionSettingsModel& settings) {
  return settings.getFilteredIdCardKeys().contains(key, Qt::CaseSensitive);
}

void toggleFilteredIdCardKey(const QString& key, SessionSettingsModel& settings) {
  QStringList keys = settings.getFilteredIdCardKeys();
  if (keys.contains(key, Qt::CaseSensitive))
    keys.removeAll(key);
  else
    keys.append(key);
  // The list is edited as a copy and takes effect only when set back.
  settings.setFilteredIdCardKeys(keys);
}

bool mergeFilteredIdCardEntries(const QString& prefix, const std::vector<tIdCardEntry>& source,
                                std::vector<tIdCardEntry>& target, const SessionSettingsModel& settings,
                                const AttributesDictionnaryInterface& dictionary) {
  // Collected before the loop: names already in the target block a source entry with its whole
  // subtree, while equal names within the source do not block each other.
  QSet<QString> present;
  for (const tIdCardEntry& entry : target) present.insert(entry.mName);
  bool merged = false;
  for (const tIdCardEntry& entry : source) {
    if (present.contains(entry.mName)) continue;
    QString key = prefix;
    if (!key.isEmpty() && !entry.mName.isEmpty())
      key += QLatin1Char('.') + entry.mName;
    else if (key.isEmpty())
      key = entry.mName;
    if (entry.mChildren.empty()) {
      // A leaf is matched by the dictionary's name for its attribute, not by its own mName.
      if (isFilteredIdCardKey(dictionary.getAttributeInfo(entry.mAttributeKey).mName, settings)) {
        target.push_back(entry);
        merged = true;
      }
      continue;
    }
    tIdCardEntry copy = entry;
    copy.mChildren.clear();
    // The childless copy is kept only if something below it matched, so no empty group is added.
    if (mergeFilteredIdCardEntries(key, entry.mChildren, copy.mChildren, settings, dictionary)) {
      target.push_back(std::move(copy));
      merged = true;
    }
  }
  return merged;
}

} // namespace kv::client
