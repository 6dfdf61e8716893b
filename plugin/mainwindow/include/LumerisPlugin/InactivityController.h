#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QTimer>

#include <cstdint>

namespace kv::client {

/// The idle limit of a connected user: a warning timer and a log-out timer,
/// both single shots started by `setInactivityTimeout`. The owner (the main
/// window) connects `limitReached` to the data session's disconnect request.
/// GUI thread.
class LUMERISPLUGIN_EXPORT InactivityController : public QObject {
  Q_OBJECT

public:
  explicit InactivityController(QObject* parent = nullptr);
  ~InactivityController() override;

  /// Log-out after `milliseconds`, warning after two thirds of it rounded
  /// up to whole seconds. 0 or less stops both timers.
  void setInactivityTimeout(std::int32_t milliseconds);
  /// The limit in milliseconds; 0 until set.
  std::int32_t getInactivityTimeout() const { return mTimeoutMs; }
  /// The warning delay in milliseconds; 0 while no limit is set.
  std::int32_t getWarningTimeout() const { return mWarningMs; }

signals:
  void warningReached();
  void limitReached();

private:
  QTimer mWarningTimer;
  QTimer mLogoutTimer;
  std::int32_t mTimeoutMs = 0;
  std::int32_t mWarningMs = 0;
};

} // namespace kv::client
