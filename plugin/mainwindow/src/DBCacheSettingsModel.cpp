/*
 * Loads the cache directory and size from the settings, a missing key giving an empty path or a
 * zero passed to MegabyteBytes, and compares two such models field by field.
 */
#include <LumerisPlugin/DBCacheSettingsModel.h>

#include "SizeArithmetic.h"

#include <QSettings>

namespace kv::client {

void DBCacheSettingsModel::readSettings(const QSettings& settings) {
  cacheDirectory = settings.value(QStringLiteral("DBCache/cacheDirectory")).toString();
  cacheSize = MegabyteBytes(settings.value(QStringLiteral("DBCache/cacheSize")).toULongLong());
}

bool DBCacheSettingsModel::isDifferent(const DBCacheSettingsModel& other) const {
  return cacheDirectory != other.cacheDirectory || cacheSize != other.cacheSize;
}

} // namespace kv::client
