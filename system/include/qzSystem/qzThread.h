#pragma once

#include <qzSystem/qzSystemExport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

/// The base of every worker thread: a subclass implements `run`, the owner
/// starts the thread with a name, polls or waits for its end and destroys it.
/// `run` executes inside the crash guard, so a crash in it leaves a record.
///
/// The owner's thread calls `startThread`, `waitThread` and the destructor;
/// `isRunning` may be read from any thread. A subclass must make `run` return
/// (through its own stop flag) before this destructor runs, or the destruction
/// blocks. States: created, running (`startThread`), returned (`run` ended,
/// thread not yet joined) and joined (`waitThread` true); a joined thread can
/// be started again.
class QZSYSTEM_EXPORT qzThread {
public:
  static constexpr std::int32_t kInfinite = 0x7FFFFFFF;

  qzThread();
  virtual ~qzThread();
  qzThread(const qzThread&) = delete;
  qzThread& operator=(const qzThread&) = delete;

  /// Starts the thread unless one exists. Without a name the object's dynamic
  /// type name is used; a blank and the thread's identifier are appended.
  /// Raises std::system_error when the platform cannot create a thread.
  void startThread(const char* name = nullptr);
  /// True when the thread has been joined; false when there is none or when it
  /// still runs after `milliseconds` (polled every 15 ms). kInfinite joins
  /// without limit. Raises std::system_error when called from the thread itself.
  bool waitThread(std::int32_t milliseconds = kInfinite);

  bool isRunning() const { return mRunning.load(); }
  /// Never started, or already joined. A thread whose `run` returned but that
  /// was not yet joined is neither running nor finished.
  bool isFinished() const;

  const std::string& getThreadName() const { return mName; }
  /// The thread's identifier in decimal, or "InvalidThread" without a thread.
  std::string getThreadId() const;

  static std::string CurrentThreadId();
  static void msleep(std::uint32_t milliseconds);
  static void sleep(std::uint32_t seconds);
  /// Whole milliseconds only: values below 1000 do not sleep.
  static void usleep(std::uint32_t microseconds);

protected:
  virtual void run() = 0;

private:
  QZSYSTEM_NO_EXPORT static void Run(qzThread* self);
  QZSYSTEM_NO_EXPORT static void RunGuarded(void* self);

  struct Holder;
  std::unique_ptr<Holder> mThread;
  std::string mName;
  std::atomic<bool> mRunning{false};
  // Handshake with a starting thread: it publishes its identifier, the
  // starter composes the name with it, and only then is the name announced.
  std::atomic<std::int64_t> mThreadId{0};
  std::atomic<bool> mNameReady{false};
};

} // namespace qz
