#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace kal {

/// A Qt thread that sleeps until it is woken and then runs one `doWork`.
/// A derived class stores the work, then calls `wakeForWork` (or clears the
/// idle flag and wakes the condition itself); a wake-up while `doWork` runs
/// is lost, so wakers check `isIdle`. Spurious wake-ups each run `doWork`.
/// `stopThread` must not be called on the worker itself; a derived class
/// calls it in its own destructor, before its data goes.
class KALKERNEL_EXPORT WorkThread : public QThread {
public:
  WorkThread();
  ~WorkThread() override;

  /// Written by the worker, read by any thread.
  bool isIdle() const { return mIdle.load(); }
  /// Sets the stop flag, wakes the worker and waits until it has ended.
  virtual void stopThread();

protected:
  void run() override;
  /// One unit of work, on the worker thread.
  virtual void doWork() = 0;
  /// Marks the thread busy and wakes it.
  void wakeForWork();

  QWaitCondition mCondition;
  QMutex mMutex;
  std::atomic<bool> mIdle{true};
  /// Under mMutex only.
  bool mStop = false;
};

} // namespace kal
