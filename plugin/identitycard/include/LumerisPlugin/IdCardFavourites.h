#pragma once

#include <LumerisPlugin/IdCardEntry.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

#include <vector>

namespace kv::client {

class AttributesDictionnaryInterface;
class SessionSettingsModel;

/// Whether the session's favourite identity-card keys hold `key` (case
/// sensitive).
LUMERISPLUGIN_EXPORT bool isFilteredIdCardKey(const QString& key, const SessionSettingsModel& settings);
/// Removes every occurrence of `key` from the favourite keys when they hold
/// it, else appends it, and stores the keys.
LUMERISPLUGIN_EXPORT void toggleFilteredIdCardKey(const QString& key, SessionSettingsModel& settings);

/// Appends to `target` the entries of `source` whose attribute is a
/// favourite, keeping the parents of favourite children, and skipping the
/// source entries whose name `target` already holds (so that, called from
/// the selected level up to the root, the deeper level wins). `prefix` is
/// the dotted key of the parent. True when anything was appended.
LUMERISPLUGIN_EXPORT bool mergeFilteredIdCardEntries(const QString& prefix, const std::vector<tIdCardEntry>& source,
                                                     std::vector<tIdCardEntry>& target,
                                                     const SessionSettingsModel& settings,
                                                     const AttributesDictionnaryInterface& dictionary);

} // namespace kv::client
