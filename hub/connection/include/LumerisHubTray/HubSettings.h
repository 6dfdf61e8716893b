#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QString>

#include <memory>

class QSettings;

namespace kv {

/// The hub's folders and settings files, in one place. Paths use "/" and
/// are UTF-8 once converted; the folders follow the XDG folders of
/// qz::qzDirUtils. Any thread may call these.
class LUMERISHUBTRAY_EXPORT HubSettings {
public:
  /// The user's configuration folder + "/3DAvaviLumerisX64".
  static QString HubFolder();
  /// The all-users data folder + "/3DAvaviLumerisX64".
  static QString AllUsersHubFolder();
  static QString HubSettingsPath();
  /// The all-users data folder + "/3DAvaviLocalDMUManagerX64/Settings.ini".
  static QString LocalManagerSettingsPath();
  static QString LockFilePath();

  /// The log file for a `Logging/logFile` value: empty gives "log_hub.txt"
  /// in the hub folder; otherwise the named file's absolute folder and its
  /// base name (up to the first dot) + "_hub." + everything after that dot.
  static QString LogFilePath(const QString& loggingLogFile);

  /// An INI settings object on path with the UTF-8 codec; the caller owns it.
  static std::unique_ptr<QSettings> Open(const QString& path);
};

} // namespace kv
