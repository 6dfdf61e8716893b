/*
 * Keeps a process-wide table of settings keys, each with a default and a check, and brings a
 * QSettings object into line with it. The table has to be filled before EnsureSettings runs; that
 * call hands each stored text to its check, which may rewrite it in place, and stores the result.
 * Number, word and host checks repair bad input and answer true, so only the folder and file
 * checks, which touch the disk, can stop the run with a message. The table and the list of end
 * checks are shared static state without a lock.
 */
#include <KalControlCenter/KalControlCenter.h>

#include <KalControlCenter/KalControlCenterVersion.h>

#include <KalKernel/qzDMRenderer.h>

#include <qzSystem/qzDirUtils.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KalControlCenter {
using tRecord = qz::impl::VersionRecord<1, 1, 0, 237, 2026, 6>;
// The alias keeps the commas of the template arguments out of the macro call, where the
// preprocessor would split them into several arguments.
QZ_VERSION_RECORD_DEFINITIONS(tRecord)
} // namespace KalControlCenter

namespace kal {

// Constructed during static initialization, so registrations belong after main() has started: a
// static object of another source file might run before the map exists.
KalControlCenter::tRegistry KalControlCenter::mDefaultSettingsValues;
std::vector<KalControlCenter::tEndCheckFunction> KalControlCenter::msCheckFunctions;

namespace {

constexpr unsigned long long kMinCacheSize = 10;
constexpr unsigned long long kMaxCacheSize = 10240;
constexpr unsigned long long kMinTriangles = 50000;
constexpr unsigned long long kMaxTriangles = 500000000;
constexpr unsigned long long kMinMemory = 134217728ull;           // 128 MiB
// The upper limit for ensureMaxGPUMemory, its two CPU aliases and ensureSimplificationRAM alike.
// It does not fit 32 bits, hence the unsigned long long counts.
constexpr unsigned long long kMaxMemory = 8489271296ull;          // 7.906 GiB
constexpr unsigned long long kMinSimplificationRAM = 67108864ull; // 64 MiB
constexpr int kMaxPort = 65535;
constexpr int kMaxFaceAngle = 359;
constexpr float kMaxFaceSag = 100.0f;
constexpr int kMaxHostNameLength = 255;
constexpr float kUnitTolerance = 0.001f;

// The first argument is the context under which translations are looked up; changing it loses the
// translated messages.
QString tr(const char* text) { return QCoreApplication::translate("KalControlCenter", text); }

/// Creates the folder with its parents; a folder made here is private to the
/// user when asked (the shared cache must not be readable by others).
bool makeFolder(const QString& folder, bool privateMode) {
  // An existing folder keeps the permissions it has, even when privateMode is set.
  if (QDir(folder).exists()) return true;
  if (!QDir(folder).mkpath(QStringLiteral("."))) return false;
  // Applies to the last folder of the path only; parents that mkpath had to create keep the
  // default mode.
  if (privateMode) QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return true;
}

bool ensureFolderImpl(const QString& defaultValue, QString& value, bool privateMode) {
  // QDir takes an empty path for the current directory, which exists, so without this test an
  // empty setting would be accepted.
  if (!value.isEmpty()) {
    KalControlCenter::CleanupFolder(value);
    if (QDir(value).exists()) return true;
  }
  // From here on value holds the default even when creation fails, so a caller's error message
  // names the default folder and not the one the user had set.
  value = defaultValue;
  KalControlCenter::CleanupFolder(value);
  return makeFolder(value, privateMode);
}

// Needs low <= high; otherwise high wins, because it is applied last.
template <class T> T clampTo(T value, T low, T high) { return std::min(std::max(value, low), high); }

} // namespace

void KalControlCenter::CleanupFolder(QString& path) {
  // Runs before the slash test so that a trailing backslash goes too: "C:\data\" becomes
  // "C:/data/" and then "C:/data".
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
}

void KalControlCenter::InitDefaultSettingsValues(const QString& applicationName) {
  QString appData = QString::fromStdString(qz::qzDirUtils::GetAppDataFolderUtf8()) + QLatin1Char('/') + applicationName;
  CleanupFolder(appData);
  // A per-user cache folder: a name made of the shared temporary folder,
  // the application and the user could be created first by another user.
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  cache += QLatin1Char('/') + applicationName;
  CleanupFolder(cache);

  // RegisterSetting ignores keys that are present, so a default registered before this call stays.
  // For the same reason a second call with another application name changes nothing unless
  // ClearSettingsValues comes first.
  RegisterSetting(QStringLiteral("engine"), QStringLiteral("deferred"), &ensureEngine);
  RegisterSetting(QStringLiteral("settingsVersion"), QStringLiteral("2"), &ensureSettingsVersion);
  RegisterSetting(QStringLiteral("enablediag"), QStringLiteral("false"), &ensureBool);
  RegisterSetting(QStringLiteral("debuglogtypeblacklist"), QString(), &noOp);
  RegisterSetting(QStringLiteral("Logging/logFile"), appData + QStringLiteral("/log.txt"), &ensureFile);
  RegisterSetting(QStringLiteral("DBCache/cacheSize"), QStringLiteral("4096"), &noOp);
  RegisterSetting(QStringLiteral("DBCache/cacheDirectory"), cache, &ensureDMCacheFolder);
}

bool KalControlCenter::RegisterSetting(const QString& key, const QString& defaultValue, tCheckFunction check) {
  return mDefaultSettingsValues.emplace(key, std::make_pair(defaultValue, check)).second;
}

bool KalControlCenter::RegisterEndCheckFunction(tEndCheckFunction check) {
  if (std::find(msCheckFunctions.begin(), msCheckFunctions.end(), check) != msCheckFunctions.end()) return false;
  msCheckFunctions.push_back(check);
  return true;
}

bool KalControlCenter::EnsureSettings(QSettings& settings, QString& errorMessage) {
  // The map sorts by key, so no check may count on a key that sorts later having been repaired
  // already.
  for (const auto& [key, entry] : mDefaultSettingsValues) {
    QString value = settings.value(key, entry.first).toString();
    // A null check accepts the value as it is. On failure the keys before this one are already
    // written back, while the failing key keeps its stored value.
    if (entry.second && !entry.second(key, entry.first, value, errorMessage)) return false;
    // Written even when unchanged, so a key missing from the settings is stored with its default.
    settings.setValue(key, value);
  }
  // Comes before the end checks, which therefore start with the repaired values already flushed;
  // what they change themselves is not synced here.
  settings.sync();
  for (tEndCheckFunction check : msCheckFunctions)
    if (check && !check(settings, errorMessage)) return false;
  return true;
}

QString KalControlCenter::GetDefaultSettingsValue(const QString& key) {
  const auto it = mDefaultSettingsValues.find(key);
  return it == mDefaultSettingsValues.end() ? QString() : it->second.first;
}

void KalControlCenter::ClearSettingsValues() { mDefaultSettingsValues.clear(); }

bool KalControlCenter::ensureBool(const QString&, const QString& defaultValue, QString& value, QString&) {
  if (value != QLatin1String("true") && value != QLatin1String("false")) value = defaultValue;
  return true;
}

bool KalControlCenter::ensureEngine(const QString&, const QString& defaultValue, QString& value, QString&) {
  if (value != QLatin1String("deferred") && value != QLatin1String("software")) value = defaultValue;
  return true;
}

bool KalControlCenter::ensureSettingsVersion(const QString&, const QString& defaultValue, QString& value,
                                             QString&) {
  // The stored version is never compared, just overwritten with the default.
  value = defaultValue;
  return true;
}

bool KalControlCenter::noOp(const QString&, const QString&, QString&, QString&) { return true; }

bool KalControlCenter::ensureCacheSize(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const unsigned long long size = value.toULongLong(&ok);
  if (!ok || size < kMinCacheSize || size > kMaxCacheSize) value = defaultValue;
  return true;
}

bool KalControlCenter::ensureCoreNumber(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const int count = value.toInt(&ok);
  if (!ok) {
    value = defaultValue;
    return true;
  }
  // idealThreadCount can be -1 when the count is unknown; the inner max keeps the upper bound at 1
  // or more. With 8 threads "64" becomes "8" and "0" becomes "1".
  value = QString::number(clampTo(count, 1, std::max(1, QThread::idealThreadCount())));
  return true;
}

bool KalControlCenter::ensureLogLevel(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const int level = value.toInt(&ok);
  // Only negative levels are raised, "-4" to "0". A number too large for int fails to parse and
  // gives the default.
  value = ok ? QString::number(std::max(level, 0)) : defaultValue;
  return true;
}

namespace {
// A decimal count clamped to [low, high]; not a number: the default.
void clampCount(const QString& defaultValue, QString& value, unsigned long long low, unsigned long long high) {
  bool ok = false;
  const unsigned long long count = value.toULongLong(&ok);
  // For the triangle cap "10" becomes "50000" and "600000000" becomes "500000000". A number beyond
  // 64 bits does not parse, so it gives the default and not the high bound.
  value = ok ? QString::number(clampTo(count, low, high)) : defaultValue;
}

// A decimal count kept only inside [low, high].
void keepCountIn(const QString& defaultValue, QString& value, unsigned long long low, unsigned long long high) {
  bool ok = false;
  const unsigned long long count = value.toULongLong(&ok);
  // Unlike clampCount, an outlier is not moved to the nearest bound: "1000" as simplification RAM
  // gives the default, not 67108864. An accepted text stays as written.
  if (!ok || count < low || count > high) value = defaultValue;
}
} // namespace

bool KalControlCenter::ensureLODTrianglesCap(const QString&, const QString& defaultValue, QString& value, QString&) {
  clampCount(defaultValue, value, kMinTriangles, kMaxTriangles);
  return true;
}

bool KalControlCenter::ensureMaxGPUMemory(const QString&, const QString& defaultValue, QString& value, QString&) {
  clampCount(defaultValue, value, kMinMemory, kMaxMemory);
  return true;
}

bool KalControlCenter::ensurePortValue(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const int port = value.toInt(&ok);
  // Port 0 is accepted; "70000" gives the default.
  if (!ok || port < 0 || port > kMaxPort) value = defaultValue;
  return true;
}

bool KalControlCenter::ensurePositiveInteger(const QString&, const QString& defaultValue, QString& value, QString&) {
  bool ok = false;
  const qlonglong number = value.toLongLong(&ok);
  if (!ok || number <= 0) value = defaultValue;
  return true;
}

bool KalControlCenter::ensureSimplificationRAM(const QString&, const QString& defaultValue, QString& value,
                                               QString&) {
  keepCountIn(defaultValue, value, kMinSimplificationRAM, kMaxMemory);
  return true;
}

bool KalControlCenter::ensureSimplificationThreads(const QString&, const QString&, QString& value, QString&) {
  // Fixed at one thread, whatever the stored value or the registered default says.
  value = QStringLiteral("1");
  return true;
}

bool KalControlCenter::ensureTesselationMaxFaceAngle(const QString&, const QString& defaultValue, QString& value,
                                                     QString&) {
  bool ok = false;
  const int angle = value.toInt(&ok);
  // Whole degrees only: "400" becomes "359", but "12.5" does not parse as int and gives the
  // default.
  value = ok ? QString::number(clampTo(angle, 0, kMaxFaceAngle)) : defaultValue;
  return true;
}

bool KalControlCenter::ensureTesselationMaxFaceSag(const QString&, const QString& defaultValue, QString& value,
                                                   QString&) {
  bool ok = false;
  const float sag = value.toFloat(&ok);
  // "nan" parses; it is no number to clamp.
  if (!ok || std::isnan(sag)) {
    value = defaultValue;
    return true;
  }
  // Six significant digits, so "0.1234567" is stored as "0.123457".
  value = QString::number(clampTo(sag, 0.0f, kMaxFaceSag), 'g', 6);
  return true;
}

bool KalControlCenter::ensureRaytracerQuality(const QString&, const QString& defaultValue, QString& value,
                                              QString&) {
  const auto& names = qzDMRenderer::scQualityEnum;
  if (std::find(std::begin(names), std::end(names), value) == std::end(names)) value = defaultValue;
  return true;
}

bool KalControlCenter::ensureSceneUnit(const QString&, const QString& defaultValue, QString& value, QString&) {
  static const char* const kUnits[] = {"0.001", "0.01", "0.1", "1", "10", "100", "1000"};
  bool ok = false;
  const float unit = value.toFloat(&ok);
  if (ok) {
    for (const char* text : kUnits) {
      // Snaps to the listed spelling: "1.0005" becomes "1", while "5" matches nothing and gives
      // the default. The tolerance is absolute, and the ranges around the units do not overlap, so
      // at most one entry matches.
      if (std::fabs(unit - std::strtof(text, nullptr)) < kUnitTolerance) {
        value = QString::fromLatin1(text);
        return true;
      }
    }
  }
  value = defaultValue;
  return true;
}

bool KalControlCenter::ensureIpOrHostName(const QString&, const QString& defaultValue, QString& value, QString&) {
  static const QRegularExpression kAddress(QRegularExpression::anchoredPattern(
      QStringLiteral("([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})")));
  // The star lets an empty label match, so a name with a final dot such as "host." passes.
  static const QRegularExpression kLabel(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9\\-]*")));
  if (value.isEmpty() || value.size() > kMaxHostNameLength) {
    value = defaultValue;
    return true;
  }
  const QRegularExpressionMatch address = kAddress.match(value);
  if (address.hasMatch()) {
    for (int i = 1; i <= 4; ++i)
      if (address.captured(i).toInt() > 255) {
        value = defaultValue;
        return true;
      }
    return true;
  }
  for (const QString& part : value.split(QLatin1Char('.'), Qt::KeepEmptyParts))
    if (!kLabel.match(part).hasMatch()) {
      value = defaultValue;
      return true;
    }
  return true;
}

bool KalControlCenter::ensureFolder(const QString& defaultValue, QString& value) {
  return ensureFolderImpl(defaultValue, value, false);
}

bool KalControlCenter::ensureFile(const QString&, const QString& defaultValue, QString& value, QString& errorMessage) {
  if (!value.isEmpty()) {
    CleanupFolder(value);
    // Only the folder has to exist; the file itself is neither looked for nor created.
    if (QFileInfo(value).absoluteDir().exists()) return true;
  }
  value = defaultValue;
  CleanupFolder(value);
  const QString folder = QFileInfo(value).absoluteDir().absolutePath();
  if (!makeFolder(folder, false)) {
    errorMessage = tr("Could not use the 3DAvavi log file, file \"%1\" could not be created").arg(value);
    return false;
  }
  return true;
}

bool KalControlCenter::ensureDMCacheFolder(const QString&, const QString& defaultValue, QString& value,
                                           QString& errorMessage) {
  if (ensureFolderImpl(defaultValue, value, true)) return true;
  errorMessage = tr("Could not use the 3D database cache, folder \"%1\" could not be created").arg(value);
  return false;
}

bool KalControlCenter::ensureTmpFolder(const QString&, const QString& defaultValue, QString& value,
                                       QString& errorMessage) {
  // The default folder is created first, even if the user's own folder is used in the end. When
  // that fails, value is left untouched and the message names the default.
  QString folder = defaultValue;
  CleanupFolder(folder);
  if (!makeFolder(folder, false)) {
    errorMessage = tr("Could not create compulsory folder \"%1\"").arg(defaultValue);
    return false;
  }
  if (!value.isEmpty()) {
    CleanupFolder(value);
    if (QDir(value).exists()) return true;
  }
  value = defaultValue;
  return true;
}

} // namespace kal
