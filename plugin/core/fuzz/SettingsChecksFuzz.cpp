// Settings.ini is the user's to edit: any stored text, on a machine with any
// thread count, goes through the plug-in's six checks, and each must leave a
// value its reader takes (the default in place of anything else), keep the
// message and answer true.
#include <LumerisPlugin/HostResources.h>
#include <LumerisPlugin/PluginSettingsChecks.h>

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Check = bool (*)(const QString&, const QString&, QString&, QString&);

qlonglong decimal(const QString& value) { return value.toLongLong(nullptr, 10); }

bool orientation(const QString& value) {
  return value == QLatin1String("Automatic") || value == QLatin1String("Billboard") || value == QLatin1String("Lock");
}

bool scaleFactor(const QString& value) {
  bool ok = false;
  const int factor = value.toInt(&ok, 10);
  return ok && factor >= 50 && factor <= 500;
}

bool colour(const QString& value) { return QColor::isValidColor(value); }

bool loaderThreads(const QString& value) {
  return decimal(value) >= 1 && decimal(value) <= kv::HostResources::getIdealThreadCount();
}

bool cpuMemory(const QString& value) { return static_cast<std::uint64_t>(decimal(value)) <= (std::uint64_t(1) << 32); }

bool visiblers(const QString& value) { return decimal(value) >= 1; }

bool profile(const QString& value) {
  bool ok = false;
  const qlonglong number = value.toLongLong(&ok, 10);
  return ok && number >= 0 && number <= 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  // The first byte plays the machine: 1 to 64 hardware threads.
  kv::HostResources::setIdealThreadCount(1 + data[0] % 64);
  const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  const struct {
    const char* key;
    Check check;
    QString defaultValue;
    bool (*accepted)(const QString&);
  } checks[] = {
      {"Annotation/orientationPolicy", &kv::settings::ensureOrientationPolicy, QStringLiteral("Automatic"), &orientation},
      {"Annotation/scaleFactor", &kv::settings::ensureAnnotationScaleFactor, QStringLiteral("100"), &scaleFactor},
      {"backgroundColor", &kv::settings::ensureBackgroundColor, QStringLiteral("#c0c0c0"), &colour},
      {"Resources/loaderthreadcount", &kv::settings::ensureLoaderThreadCount,
       QString::number(kv::settings::DefaultLoaderThreadCount()), &loaderThreads},
      {"Resources/MaxCPUMemoryMB", &kv::settings::ensureMaxCPUMemory, QStringLiteral("768"), &cpuMemory},
      {"Resources/visiblerscount", &kv::settings::ensureVisiblersCount, QStringLiteral("10000"), &visiblers},
      {"Resources/DynamicModelProfile", &kv::settings::ensureDynamicModelProfile, QStringLiteral("1"), &profile},
  };
  for (const auto& c : checks) {
    QString value = stored;
    QString message = QStringLiteral("kept");
    if (!c.check(QString::fromLatin1(c.key), c.defaultValue, value, message)) std::abort();
    if (message != QLatin1String("kept")) std::abort();
    // Kept as it was when accepted, else the default, which is accepted.
    if (value != (c.accepted(stored) ? stored : c.defaultValue)) std::abort();
    if (!c.accepted(value)) std::abort();
  }
  return 0;
}
