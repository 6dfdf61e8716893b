#pragma once

#include <KalControlCenter/KalControlCenterExport.h>

#include <QString>

#include <map>
#include <utility>
#include <vector>

class QSettings;

namespace kal {

/// The process-wide registry of the settings keys the viewer understands,
/// each with a default and a check, and the checks themselves (booleans,
/// engines, sizes, counts, ports, host names, folders, files, units), which
/// plug-ins reuse for their own keys. A check may rewrite the value (to the
/// default, a clamped or a canonical form) and answers false only when the
/// settings cannot be used, with a readable message. Static members only;
/// the registry is filled and read on the GUI thread, unlocked.
class KALCONTROLCENTER_EXPORT KalControlCenter {
public:
  using tCheckFunction = bool (*)(const QString& key, const QString& defaultValue, QString& value,
                                  QString& errorMessage);
  using tEndCheckFunction = bool (*)(QSettings& settings, QString& errorMessage);
  using tRegistry = std::map<QString, std::pair<QString, tCheckFunction>>;

  KalControlCenter() = delete;

  /// The framework's keys; applicationName names the application's folders
  /// (settings and log under the configuration folder, cache under the
  /// user's cache folder).
  static void InitDefaultSettingsValues(const QString& applicationName);
  /// The first registration of a key wins: false when it exists.
  static bool RegisterSetting(const QString& key, const QString& defaultValue, tCheckFunction check);
  /// False when the function is already in the list.
  static bool RegisterEndCheckFunction(tEndCheckFunction check);
  /// Reads, checks, repairs and writes back every registered key in key
  /// order, then runs the end checks; false at the first failing check,
  /// with its message.
  static bool EnsureSettings(QSettings& settings, QString& errorMessage);
  /// A null string for an unknown key.
  static QString GetDefaultSettingsValue(const QString& key);
  static const tRegistry& GetDefaultSettingsValues() { return mDefaultSettingsValues; }
  /// Empties the keys; the end checks stay.
  static void ClearSettingsValues();
  /// Backslashes become slashes; one trailing slash goes.
  static void CleanupFolder(QString& path);

  static bool ensureBool(const QString& key, const QString& defaultValue, QString& value, QString& errorMessage);
  static bool ensureEngine(const QString& key, const QString& defaultValue, QString& value, QString& errorMessage);
  static bool ensureSettingsVersion(const QString& key, const QString& defaultValue, QString& value,
                                    QString& errorMessage);
  static bool noOp(const QString& key, const QString& defaultValue, QString& value, QString& errorMessage);
  static constexpr tCheckFunction ensureSimplificationRatios = &noOp;
  static bool ensureCacheSize(const QString& key, const QString& defaultValue, QString& value,
                              QString& errorMessage);
  static bool ensureCoreNumber(const QString& key, const QString& defaultValue, QString& value,
                               QString& errorMessage);
  static bool ensureLogLevel(const QString& key, const QString& defaultValue, QString& value,
                             QString& errorMessage);
  static bool ensureLODTrianglesCap(const QString& key, const QString& defaultValue, QString& value,
                                    QString& errorMessage);
  static bool ensureMaxGPUMemory(const QString& key, const QString& defaultValue, QString& value,
                                 QString& errorMessage);
  static constexpr tCheckFunction ensureMaxCPUMemory3D = &ensureMaxGPUMemory;
  static constexpr tCheckFunction ensureMaxCPUMemoryRaytracer = &ensureMaxGPUMemory;
  static bool ensurePortValue(const QString& key, const QString& defaultValue, QString& value,
                              QString& errorMessage);
  static bool ensurePositiveInteger(const QString& key, const QString& defaultValue, QString& value,
                                    QString& errorMessage);
  static bool ensureSimplificationRAM(const QString& key, const QString& defaultValue, QString& value,
                                      QString& errorMessage);
  static bool ensureSimplificationThreads(const QString& key, const QString& defaultValue, QString& value,
                                          QString& errorMessage);
  static bool ensureTesselationMaxFaceAngle(const QString& key, const QString& defaultValue, QString& value,
                                            QString& errorMessage);
  static bool ensureTesselationMaxFaceSag(const QString& key, const QString& defaultValue, QString& value,
                                          QString& errorMessage);
  static constexpr tCheckFunction ensureTesselationMaxFaceLength = &ensureTesselationMaxFaceSag;
  static bool ensureRaytracerQuality(const QString& key, const QString& defaultValue, QString& value,
                                     QString& errorMessage);
  static bool ensureSceneUnit(const QString& key, const QString& defaultValue, QString& value,
                              QString& errorMessage);
  static bool ensureIpOrHostName(const QString& key, const QString& defaultValue, QString& value,
                                 QString& errorMessage);
  static bool ensureFile(const QString& key, const QString& defaultValue, QString& value, QString& errorMessage);
  /// A cache folder that this check creates is private to the user (0700).
  static bool ensureDMCacheFolder(const QString& key, const QString& defaultValue, QString& value,
                                  QString& errorMessage);
  static bool ensureTmpFolder(const QString& key, const QString& defaultValue, QString& value,
                              QString& errorMessage);
  /// The value's folder when it exists, else the default's, created if need be.
  static bool ensureFolder(const QString& defaultValue, QString& value);

  static tRegistry mDefaultSettingsValues;
  static std::vector<tEndCheckFunction> msCheckFunctions;
};

} // namespace kal
