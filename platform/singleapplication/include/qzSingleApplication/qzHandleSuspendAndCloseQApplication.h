#pragma once

#include <qzSingleApplication/qzSingleApplicationExport.h>

#include <QApplication>
#include <QString>

#include <memory>

class QWidget;

namespace qz {

/// The application object of the viewer and the hub: a QApplication that
/// knows whether another process of the same program and user runs already
/// (`isRunning`), hands that process a text (`sendMessage`, received there
/// as `messageReceived`), and raises its activation window when told to.
/// Every event is dispatched inside the crash guard: an exception escaping
/// a handler is logged CRITICAL and passed on.
///
/// The identifier is made from the program file's path and the user id.
/// The first object to call `isRunning` (or `sendMessage`) for an identifier
/// holds it until destroyed. GUI thread only.
///
/// Power: logind's PrepareForSleep(true) on the system bus is the suspend
/// announcement (it marks the application suspended and, with the suspend
/// signal enabled, emits `computerSuspend` before the machine sleeps: a
/// delay inhibitor is held while the signal is enabled, and given back once
/// the receivers ran); PrepareForSleep(false) is the resume, which emits
/// `computerResumedFromSleep` only after an announced suspend. Keeping the
/// machine awake is the job of the owned `qzPreventSuspendThread`. Without
/// a system bus one INFO line says so and the switches have no effect. The
/// application listens to logind from the first time the suspend signal or
/// keep-awake is switched on, so a program that keeps them off (the viewer)
/// never opens the system bus. The session-end query has no Linux
/// counterpart: blocking shutdown is a kept switch. All switches are off
/// after construction.
class QZSINGLEAPPLICATION_EXPORT qzHandleSuspendAndCloseQApplication : public QApplication {
  Q_OBJECT
public:
  qzHandleSuspendAndCloseQApplication(int& argc, char** argv, bool gui = true);
  /// Stops the keep-awake thread (waiting for it) and gives the identifier up.
  ~qzHandleSuspendAndCloseQApplication() override;

  /// True when another live process holds the identifier; otherwise this
  /// object takes it and starts listening.
  bool isRunning();
  /// Hands message to the running process; false when none answers within
  /// timeoutMs (or when this process is the running one).
  bool sendMessage(const QString& message, int timeoutMs = 5000);
  const QString& id() const;
  /// The folder of the lock file and the socket: the session's runtime
  /// folder, else a folder of this user's own in the temporary folder; empty
  /// when neither is private to this user, and each start then runs alone.
  static QString RuntimeFolder();
  /// With activateOnMessage, every message received raises and activates
  /// the widget after the receivers of `messageReceived` ran.
  void setActivationWindow(QWidget* widget, bool activateOnMessage = true);
  QWidget* activationWindow() const;

  void setBlockShutdown(bool enabled) { mBlockShutdown = enabled; }
  bool isShutdownBlocked() const { return mBlockShutdown; }
  void setNotifySuspend(bool enabled);
  bool isSuspendNotified() const { return mNotifySuspend; }
  void setPreventSuspend(bool enabled);
  bool isSuspendPrevented() const;
  /// True from a suspend announcement to the next resume.
  bool isSuspended() const { return mSuspended; }
  // The names the hub's code uses for the same switches.
  void setSuspendSignalEnabled(bool enabled) { setNotifySuspend(enabled); }
  void setKeepAwake(bool enabled) { setPreventSuspend(enabled); }
  void setShutdownBlockReason(const QString& reason) { mShutdownBlockReason = reason; }
  const QString& getShutdownBlockReason() const { return mShutdownBlockReason; }

  bool notify(QObject* receiver, QEvent* event) override;

Q_SIGNALS:
  void messageReceived(const QString& message);
  void computerSuspend();
  void computerResumedFromSleep();

public Q_SLOTS:
  /// Restores, raises and activates the activation window.
  void activateWindow();

private Q_SLOTS:
  void onNewConnection();
  // logind's PrepareForSleep: true before a suspend, false after the resume.
  void onPrepareForSleep(bool start);

private:
  // Connects to logind's PrepareForSleep once.
  void watchSystemSleep();

  struct Private;
  std::unique_ptr<Private> mPrivate;
  QString mShutdownBlockReason;
  bool mBlockShutdown = false;
  bool mNotifySuspend = false;
  bool mSuspended = false;
};

} // namespace qz
