/*
 * Prepares the user's Settings.ini and opens it as mSettings. loadLanguage must run first, since
 * it computes the paths the other steps use. initSettings then merges the common defaults into the
 * user's file, lets the plug-ins declare their own defaults, has the result checked and starts
 * file logging from the values read. A refused file is moved away and an empty one opened, so
 * mSettings is set on either outcome.
 */
#include <KalViewer/PluginManager.h>

#include "ViewerLog.h"

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/MTLogger.h>
#include <KalKernel/qzDMPlugin.h>

#include <qzSystem/qzDirUtils.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kal {

namespace {

QSettings* openIni(const QString& path) {
  auto* settings = new QSettings(path, QSettings::IniFormat);
  settings->setIniCodec("UTF-8");
  return settings;
}

} // namespace

void PluginManager::loadLanguage(const QString& applicationName) {
  mApplicationFolder = QString::fromStdString(qz::qzDirUtils::GetAppDataFolderUtf8()) + QLatin1Char('/') +
                       applicationName;
  mApplicationFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  mSettingsFilePath = mApplicationFolder + QStringLiteral("/Settings.ini");
}

QString PluginManager::CommonDefaultsPath(const QString& applicationName) {
  return QString::fromStdString(qz::qzDirUtils::GetCommonAppDataFolderUtf8()) + QLatin1Char('/') +
         applicationName + QStringLiteral("/defaultSettings.ini");
}

void PluginManager::MergeDefaults(const QString& defaultsPath, const QString& userPath) {
  const QFileInfo defaultsFile(defaultsPath);
  if (!defaultsFile.exists()) return;
  const QFileInfo userFile(userPath);
  // A missing user file counts as older. With defaults a=1, b=2 and a user file holding a=5, newer
  // defaults give a=1, b=2, while older ones only add b=2 and keep a=5. Keys known only to the
  // user's file are kept in both cases.
  const bool newer = !userFile.exists() || userFile.lastModified() < defaultsFile.lastModified();
  if (newer) impl::viewerLog(qz::INFO) << "defaultSettings.ini is newer than Settings.ini, apply it";
  std::unique_ptr<QSettings> defaults(openIni(defaultsFile.absoluteFilePath()));
  std::unique_ptr<QSettings> user(openIni(userPath));
  for (const QString& key : defaults->allKeys()) {
    if (newer || !user->contains(key)) user->setValue(key, defaults->value(key));
  }
  user->sync();
}

bool PluginManager::initSettings(const QString& applicationName, QString& errorText) {
  MergeDefaults(CommonDefaultsPath(applicationName), mSettingsFilePath);
  if (initSettingsImpl(applicationName, errorText)) return true;
  // The refused file is kept aside rather than deleted, so that the user's
  // other settings can be recovered; the next start rebuilds the file from
  // the defaults as after a deletion.
  delete mSettings;
  // The object had to go before the file is moved: its destructor writes pending changes and could
  // otherwise bring the refused file back.
  mSettings = nullptr;
  const QString aside = mSettingsFilePath + QStringLiteral(".refused");
  // QFile::rename does not overwrite, so an earlier refused copy is removed first; only the latest
  // one is kept.
  QFile::remove(aside);
  if (!QFile::rename(mSettingsFilePath, aside)) QFile::remove(mSettingsFilePath);
  mSettings = openIni(mSettingsFilePath);
  mSettings->sync();
  return false;
}

bool PluginManager::initSettingsImpl(const QString& applicationName, QString& errorText) {
  KalControlCenter::InitDefaultSettingsValues(applicationName);
  // Declared before EnsureSettings runs, so the plug-ins' defaults are known by the time the file
  // is checked.
  for (qzDMPlugin* plugin : mPlugins) plugin->declareDefaultSettings();
  QDir().mkpath(mApplicationFolder);
  delete mSettings;
  mSettings = openIni(mSettingsFilePath);
  // Upgrades a version 1 file once: it sets the engine to deferred and stores version 2, so a
  // later choice of engine is not overwritten. A file without a version reads as 0 and is left
  // alone.
  if (mSettings->value(QStringLiteral("settingsVersion"), 0).toInt() == 1) {
    mSettings->setValue(QStringLiteral("settingsVersion"), 2);
    mSettings->setValue(QStringLiteral("engine"), QStringLiteral("deferred"));
    mSettings->sync();
  }
  if (!KalControlCenter::EnsureSettings(*mSettings, errorText)) return false;
  mSettings->sync();
  const QString logFile = mSettings->value(QStringLiteral("Logging/logFile")).toString();
  const QString blacklist = mSettings->value(QStringLiteral("debuglogtypeblacklist")).toString();
  MTLogger::InstallFileHandler(logFile.toStdString(), isDiagModeEnable(), blacklist.toStdString());
  impl::logStep("End Init settings");
  return true;
}

} // namespace kal
