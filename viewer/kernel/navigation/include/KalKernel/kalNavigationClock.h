#pragma once

#include <KalKernel/KalKernelExport.h>
#include <KalKernel/kalNavigationTimer.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace kal {

/// The time source of the navigation classes: the millisecond time base of
/// touch histories and the timers of key repeat, the centre marker and the
/// ground animation. The system clock (steady milliseconds, Qt timers) is
/// used unless another one is installed; tests install a clock they drive.
/// GUI thread.
class KALKERNEL_EXPORT kalNavigationClock {
public:
  virtual ~kalNavigationClock();

  /// Milliseconds since an arbitrary start, never going back.
  virtual std::int64_t nowMs() const = 0;
  virtual std::unique_ptr<kalNavigationTimer> createTimer(int intervalMs, bool singleShot,
                                                          std::function<void()> callback) = 0;

  /// The installed clock, else the system one.
  static kalNavigationClock& Get();
  /// Not owned; null goes back to the system clock. Timers made by a clock
  /// must be gone before it is uninstalled and destroyed.
  static void Install(kalNavigationClock* clock);

protected:
  kalNavigationClock() = default;
};

} // namespace kal
