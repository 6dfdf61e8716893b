#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>
#include <QString>

namespace kv {

class HubController;

/// The hub's session logic, driven through one state number (0 just made,
/// 1 and 2 not connected, 3 connected and idle, ..., 23 quitting). So far it
/// knows the start-up, the offline rule, the local VAZ manager's settings
/// and "Exit"; the connection, the local servers and the hand-over to the
/// viewer join later.
///
/// Lives on the GUI thread and is used there only; owned by the controller.
/// Every state change is written to standard output as "going from A to B"
/// and signalled with `stateChanged`.
class LUMERISHUBTRAY_EXPORT ConnectionHandler : public QObject {
  Q_OBJECT
public:
  enum { kLocalServersStopped = 1, kLocalServersRunning = 3 };

  ConnectionHandler(HubController* controller, const QString& localManagerSettingsPath,
                    const QString& hubSettingsPath, const QString& handOverBlockId);
  ~ConnectionHandler() override;

  int currentState() const { return mState; }
  /// Leaves state 0 by the offline rule; the error is never set so far.
  void start(QString& error);
  /// One tick of the controller's timer: false once the hub may end.
  bool poll();
  /// Returns whether the local VAZ manager is installed; current tells
  /// whether it is at the version this hub expects.
  bool readLocalServerSettings(bool& current);
  /// The local servers' state (1 stopped, 3 running) and its last text.
  int getLocalServersStatus(QString& statusText) const;

public Q_SLOTS:
  void onActionCalled(const QString& actionName);

Q_SIGNALS:
  void stateChanged(int oldState, int newState);
  void buildsCleared();

private:
  void setState(int state);
  int offlineState();

  HubController* mController;
  QString mLocalManagerSettingsPath;
  QString mHubSettingsPath;
  QString mHandOverBlockId;
  QString mLocalServersVersion;
  int mState = 0;
  bool mQuitRequested = false;
};

} // namespace kv
