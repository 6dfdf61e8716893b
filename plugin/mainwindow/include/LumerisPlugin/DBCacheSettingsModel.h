#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

#include <cstdint>

class QSettings;

namespace kv::client {

/// The database cache settings as one value: the cache's folder and its size
/// in bytes. Copied and compared field by field; built on the stack by each
/// caller. GUI thread (the settings object is the application's).
class LUMERISPLUGIN_EXPORT DBCacheSettingsModel {
public:
  /// No folder and a size of 1 byte.
  DBCacheSettingsModel() = default;

  /// "DBCache/cacheDirectory" and "DBCache/cacheSize" (MB); a missing key
  /// reads as an empty text or 0, a size too large for 64 bits as the
  /// largest one.
  void readSettings(const QSettings& settings);
  /// True unless both the folders and the sizes are equal.
  bool isDifferent(const DBCacheSettingsModel& other) const;

  QString cacheDirectory;
  std::uint64_t cacheSize = 1;
};

} // namespace kv::client
