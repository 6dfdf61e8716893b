/*
 * Checks settings that are held as text. Each check leaves an acceptable value exactly as written
 * and replaces any other with the caller's default, which is not checked itself. They all return
 * true, because a bad value is replaced rather than reported.
 */
#include <LumerisPlugin/PluginSettingsChecks.h>

#include <LumerisPlugin/HostResources.h>

#include <QColor>

#include <algorithm>
#include <cstdint>

namespace kv::settings {

namespace {

// The decimal reading of the text; 0 when it is no number.
qlonglong decimal(const QString& value) { return value.toLongLong(nullptr, 10); }

} // namespace

bool ensureOrientationPolicy(const QString&, const QString& defaultValue, QString& value, QString&) {
  // The comparison is case-sensitive: "lock" is replaced by the default.
  if (value != QLatin1String("Automatic") && value != QLatin1String("Billboard") && value != QLatin1String("Lock"))
    value = defaultValue;
  return true;
}

bool ensureAnnotationScaleFactor(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const int factor = value.toInt(&ok, 10);
  // Both limits are accepted, 50 as well as 500.
  if (!ok || factor < 50 || factor > 500) value = defaultValue;
  return true;
}

bool ensureBackgroundColor(const QString&, const QString& defaultValue, QString& value, QString&) {
  if (!QColor::isValidColor(value)) value = defaultValue;
  return true;
}

bool ensureLoaderThreadCount(const QString&, const QString& defaultValue, QString& value, QString&) {
  const qlonglong count = decimal(value);
  // Text that is no number reads as 0 and fails the lower limit. The upper limit depends on the
  // machine, so a count stored on a larger one can fall back to the default here.
  if (count < 1 || count > HostResources::getIdealThreadCount()) value = defaultValue;
  return true;
}

bool ensureMaxCPUMemory(const QString&, const QString& defaultValue, QString& value, QString&) {
  // The unsigned cast turns a negative number into a huge one, so -1 fails this single comparison
  // too. Exactly 4294967296 is still accepted.
  if (static_cast<std::uint64_t>(decimal(value)) > (std::uint64_t(1) << 32)) value = defaultValue;
  return true;
}

bool ensureVisiblersCount(const QString&, const QString& defaultValue, QString& value, QString&) {
  if (decimal(value) < 1) value = defaultValue;
  return true;
}

bool ensureDynamicModelProfile(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const qlonglong profile = value.toLongLong(&ok, 10);
  // The ok flag is needed because 0, the reading of unreadable text, is itself a valid profile.
  if (!ok || profile < 0 || profile > 2) value = defaultValue;
  return true;
}

// Leaves two threads free but gives at least one: 8 yields 6, and 2 yields 1.
int DefaultLoaderThreadCount() { return std::max(1, HostResources::getIdealThreadCount() - 2); }

} // namespace kv::settings
