#pragma once

// Holds a maintenance worker at the start of its jobs: while the gate is
// closed the worker waits there, after it took the job (the job is in
// progress, the rest stays queued). Records the jobs in the order started.

#include "MaintenanceTestHooks.h"

#include <QzBlockingCall.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace maintenancetest {

class WorkerGate {
public:
  explicit WorkerGate(std::atomic<kv::proxy::impl::tWorkerJobHook>& hook) : mHook(hook) {
    msGate = this;
    mHook.store(&WorkerGate::Hook);
  }
  ~WorkerGate() {
    open();
    mHook.store(nullptr);
    msGate = nullptr;
  }
  void close() {
    std::lock_guard<std::mutex> lock(mMutex);
    mClosed = true;
  }
  void open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mClosed = false;
    mChanged.notify_all();
  }
  /// Until `count` jobs have started (the last one may be held), at most 60 s.
  bool waitForStarted(std::size_t count) {
    return qztest::WaitFor([&] { return started().size() >= count; });
  }
  std::vector<std::string> started() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStarted;
  }

private:
  static void Hook(const std::string& job) {
    WorkerGate* gate = msGate;
    std::unique_lock<std::mutex> lock(gate->mMutex);
    gate->mStarted.push_back(job);
    gate->mChanged.wait(lock, [gate] { return !gate->mClosed; });
  }

  static inline WorkerGate* msGate = nullptr;
  std::atomic<kv::proxy::impl::tWorkerJobHook>& mHook;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mClosed = false;
  std::vector<std::string> mStarted;
};

} // namespace maintenancetest
