/*
 * Gives the paths of the hub's settings, lock and log files and opens a settings file. The paths
 * are built from the user's or the common application data folder; nothing here creates a folder
 * or checks that a file exists.
 */
#include <LumerisHubTray/HubSettings.h>

#include <qzSystem/qzDirUtils.h>

#include <QFileInfo>
#include <QSettings>

namespace kv {

namespace {

const QString kHubFolderName = QStringLiteral("3DAvaviLumeris") + QStringLiteral("X64");

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

} // namespace

QString HubSettings::HubFolder() {
  return fromUtf8(qz::qzDirUtils::GetAppDataFolderUtf8()) + QLatin1Char('/') + kHubFolderName;
}

QString HubSettings::AllUsersHubFolder() {
  return fromUtf8(qz::qzDirUtils::GetCommonAppDataFolderUtf8()) + QLatin1Char('/') + kHubFolderName;
}

QString HubSettings::HubSettingsPath() { return HubFolder() + QStringLiteral("/Settings.ini"); }

QString HubSettings::LocalManagerSettingsPath() {
  return fromUtf8(qz::qzDirUtils::GetCommonAppDataFolderUtf8()) +
         QStringLiteral("/3DAvaviLocalDMUManagerX64/Settings.ini");
}

QString HubSettings::LockFilePath() { return HubFolder() + QStringLiteral("/3DAvaviHub.lock"); }

// The hub's log goes beside the named file with "_hub" after the base name, which ends at the
// first dot: "/tmp/run.a.log" gives "/tmp/run_hub.a.log".
QString HubSettings::LogFilePath(const QString& loggingLogFile) {
  if (loggingLogFile.isEmpty()) return HubFolder() + QStringLiteral("/log_hub.txt");
  const QFileInfo named(loggingLogFile);
  return named.absolutePath() + QLatin1Char('/') + named.baseName() + QStringLiteral("_hub.") +
         named.completeSuffix();
}

std::unique_ptr<QSettings> HubSettings::Open(const QString& path) {
  auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
  // Set before any value is read, as QSettings would otherwise not decode an INI file's non-ASCII
  // text as UTF-8.
  settings->setIniCodec("UTF-8");
  return settings;
}

} // namespace kv
