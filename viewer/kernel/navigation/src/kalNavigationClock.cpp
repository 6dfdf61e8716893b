/*
 * Supplies navigation with the current time and with timers through one replaceable clock. Get
 * hands out the installed clock or else a system clock, whose timers wrap QTimer, so time and
 * timers are replaced together.
 */
#include <KalKernel/kalNavigationClock.h>

#include <KalKernel/kalNavigationTimer.h>

#include <qzSystem/qzSystemUtils.h>

#include <QTimer>

namespace kal {

namespace {

class SystemTimer final : public kalNavigationTimer {
public:
  SystemTimer(int intervalMs, bool singleShot, std::function<void()> callback) {
    mTimer.setInterval(intervalMs);
    mTimer.setSingleShot(singleShot);
    // No context object is given, so the connection lasts until mTimer is destroyed; whatever the
    // callback captures must live as long.
    QObject::connect(&mTimer, &QTimer::timeout, std::move(callback));
  }
  void start() override { mTimer.start(); }
  void stop() override { mTimer.stop(); }
  bool isActive() const override { return mTimer.isActive(); }

private:
  QTimer mTimer;
};

class SystemClock final : public kalNavigationClock {
public:
  std::int64_t nowMs() const override { return qz::qzSystemUtils::GetTimeBaseMs(); }
  std::unique_ptr<kalNavigationTimer> createTimer(int intervalMs, bool singleShot,
                                                  std::function<void()> callback) override {
    return std::make_unique<SystemTimer>(intervalMs, singleShot, std::move(callback));
  }
};

kalNavigationClock* gInstalled = nullptr;

} // namespace

kalNavigationClock::~kalNavigationClock() = default;

kalNavigationClock& kalNavigationClock::Get() {
  static SystemClock systemClock;
  return gInstalled ? *gInstalled : systemClock;
}

// The pointer is kept without ownership, so the clock must stay alive while it is installed; null
// brings the system clock back.
void kalNavigationClock::Install(kalNavigationClock* clock) { gInstalled = clock; }

} // namespace kal
