#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>
#include <QString>

#include <cstdint>

namespace kv {

/// Installs, starts, watches and stops the local PostgreSQL cluster and
/// Elasticsearch node, reporting through serversStatusChanged.
///
/// So far it runs no server: its state is SS_Stopped and every request is
/// refused. Created and called on the GUI thread.
class LUMERISHUBTRAY_EXPORT ServersThread : public QObject {
  Q_OBJECT
public:
  enum ServersState : std::int32_t {
    SS_Stopping = 0,
    SS_Stopped = 1,
    SS_Starting = 2,
    SS_Running = 3
  };

  ServersThread(const QString& localServersSettingsPath, const QString& hubSettingsPath);
  ~ServersThread() override;

  int state() const { return SS_Stopped; }
  bool requestStart();
  bool requestStop();
  bool requestRestart();
  /// Aborts a start that waits for its servers.
  void cancelWaiting();

Q_SIGNALS:
  void serversStatusChanged(QString pStatusText);
  void serversInformationMessage(QString pInformationMessage);
  void serverStartingTooLong();
  void serverStartingFinallyStarted();

private:
  QString mLocalServersSettingsPath;
  QString mHubSettingsPath;
};

} // namespace kv
