#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QTimer>

#include <cstdint>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// Watches the user's mouse and keyboard input across the application (an
/// event filter on the Qt application). After the warning delay without
/// input it shows a warning toast; after the whole idle limit it closes
/// the data session, tells the user (offering to save unsaved work) and
/// triggers "Quit". Nothing is watched until a limit above 0 is set, and
/// the periods start with the first counted input. Owned by the main
/// window, no parent; the application is not owned and may be null (then
/// nothing but the timers and the signals happens). GUI thread only.
class LUMERISPLUGIN_EXPORT InactivityController : public QObject {
  Q_OBJECT

public:
  explicit InactivityController(kal::qzDMIApplication* application = nullptr);
  ~InactivityController() override;

  /// The idle limit in milliseconds; the same value again changes nothing.
  /// The warning comes after 0.666 of it rounded up to whole seconds. Qt's
  /// timers hold 2^31 - 1 ms at most, so a longer limit fires then. 0 stops
  /// watching.
  void setInactivityTimeout(std::uint64_t milliseconds);
  std::uint64_t getInactivityTimeout() const { return mTimeoutMs; }
  /// The warning delay in milliseconds; 0 while no limit is set.
  std::int32_t getWarningTimeout() const { return mTimeoutMs ? mWarningTimer.interval() : 0; }
  /// Whether the idle periods run (a limit is set and input was seen).
  bool isWatching() const { return mInactivityTimer.isActive(); }
  bool isWarningShown() const { return mWarningShown; }

  /// The texts of the warning and of the final box, durations filled in.
  QString warningText() const;
  QString disconnectionText() const;

signals:
  void warningReached();
  void limitReached();

protected slots:
  void onInactivityDetected();
  void onIdleWarning();
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QTimer mInactivityTimer;
  QTimer mWarningTimer;
  kal::qzDMIApplication* mApplication;
  std::uint64_t mTimeoutMs = 0;
  bool mWarningShown = false;
};

} // namespace kv::client
