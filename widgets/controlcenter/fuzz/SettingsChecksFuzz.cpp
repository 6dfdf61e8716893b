// Feeds arbitrary settings values to every check: none may crash, and a
// number a check repaired must lie within the check's bounds. The first
// byte picks the check, the rest is the value as UTF-8. The folder checks
// only look at the value (they create nothing but their default, a
// temporary folder of this run).

#include <KalControlCenter/KalControlCenter.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using CC = kal::KalControlCenter;

struct Check {
  CC::tCheckFunction function;
  const char* defaultValue;
  // Bounds of a repaired number; low > high: not a number check.
  double low, high;
};

[[noreturn]] void fail() { std::abort(); }

void expectWithin(const QString& value, const char* defaultValue, double low, double high) {
  if (low > high || value == QLatin1String(defaultValue)) return;
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok || std::isnan(number) || number < low || number > high) fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir folder;
  static const QString tmpDefault = folder.path() + QStringLiteral("/tmp");
  const double cores = QThread::idealThreadCount() < 1 ? 1 : QThread::idealThreadCount();
  const Check checks[] = {
      {&CC::ensureBool, "false", 1, 0},
      {&CC::ensureEngine, "deferred", 1, 0},
      {&CC::ensureSettingsVersion, "2", 1, 0},
      {&CC::noOp, "", 1, 0},
      {&CC::ensureCacheSize, "4096", 10, 10240},
      {&CC::ensureCoreNumber, "2", 1, cores},
      {&CC::ensureLogLevel, "1", 0, 2147483647.0},
      {&CC::ensureLODTrianglesCap, "100000", 50000, 500000000},
      {&CC::ensureMaxGPUMemory, "1073741824", 134217728.0, 8489271296.0},
      {&CC::ensurePortValue, "80", 0, 65535},
      {&CC::ensurePositiveInteger, "5", 1, 9.3e18},
      {&CC::ensureSimplificationRAM, "67108864", 67108864.0, 8489271296.0},
      {&CC::ensureSimplificationThreads, "1", 1, 1},
      {&CC::ensureTesselationMaxFaceAngle, "30", 0, 359},
      {&CC::ensureTesselationMaxFaceSag, "1", 0, 100},
      {&CC::ensureRaytracerQuality, "High", 1, 0},
      {&CC::ensureSceneUnit, "1", 0.001, 1000},
      {&CC::ensureIpOrHostName, "localhost", 1, 0},
      {&CC::ensureFile, "", 1, 0},
      {&CC::ensureDMCacheFolder, "", 1, 0},
      {&CC::ensureTmpFolder, "", 1, 0},
  };
  if (size == 0) return 0;
  const Check& check = checks[data[0] % (sizeof(checks) / sizeof(checks[0]))];
  const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), int(size - 1));
  QString value = input;
  QString error;
  const bool folderCheck = check.function == &CC::ensureFile || check.function == &CC::ensureDMCacheFolder ||
                           check.function == &CC::ensureTmpFolder;
  const QString defaultValue = folderCheck ? tmpDefault : QString::fromLatin1(check.defaultValue);
  const bool accepted = check.function(QStringLiteral("key"), defaultValue, value, error);
  if (!accepted && !folderCheck) fail();
  expectWithin(value, check.defaultValue, check.low, check.high);
  QString cleaned = input;
  CC::CleanupFolder(cleaned);
  if (cleaned.contains(QLatin1Char('\\'))) fail();
  return 0;
}
