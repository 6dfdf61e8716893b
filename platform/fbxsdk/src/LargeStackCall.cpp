#include "LargeStackCall.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>

namespace fbxsdk_impl {
namespace {

constexpr std::size_t kDefaultStackBytes = std::size_t(512) << 20;

struct Call {
  const std::function<void()>* work = nullptr;
  std::exception_ptr failure;
};

void runCall(Call& call) {
  try {
    (*call.work)();
  } catch (...) {
    call.failure = std::current_exception();
  }
}

void* runWork(void* argument) {
  runCall(*static_cast<Call*>(argument));
  return nullptr;
}

// The work on a new thread with a stack of stackBytes, joined; pthread's
// error number, 0 when it ran.
int runOnNewThread(Call& call, std::size_t stackBytes) {
  pthread_attr_t attributes;
  int result = pthread_attr_init(&attributes);
  if (result != 0) return result;
  result = pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  if (result == 0) result = pthread_create(&thread, &attributes, &runWork, &call);
  pthread_attr_destroy(&attributes);
  if (result == 0) pthread_join(thread, nullptr);
  return result;
}

// One thread of the process with the default large stack, serving calls in
// turn, so that a load does not pay for a new thread and its stack mapping.
// After each call it gives back the stack pages the call used below its
// own frame (a deep file's recursion would otherwise keep them). It is made
// on first use and lives as long as the process; a forked child (whose copy
// has no thread) makes its own.
class StackWorker {
public:
  // The process's worker, made when there is none yet; null when its
  // thread cannot be started.
  static StackWorker* ofThisProcess() {
    static const bool forkSafe = ::pthread_atfork(&lockMade, &unlockMade, &unlockMade) == 0;
    (void)forkSafe;
    const std::lock_guard<std::mutex> lock(made());
    static StackWorker* worker = nullptr;
    const pid_t self = ::getpid();
    if (worker && worker->mOwner == self) return worker;
    // A copy inherited through fork has no thread: it is left as it is.
    auto* fresh = new StackWorker(self);
    if (!fresh->start()) {
      delete fresh;
      return nullptr;
    }
    worker = fresh;
    return worker;
  }

  // Runs the call on the worker and waits; false when the worker is busy
  // (a call from another thread, or from inside a call), which leaves the
  // call to its caller.
  bool tryRun(Call& call) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCall || mRunning) return false;
    mCall = &call;
    mRunning = true;
    mWake.notify_one();
    mDone.wait(lock, [this] { return !mRunning; });
    return true;
  }

private:
  explicit StackWorker(pid_t owner) : mOwner(owner) {}

  // Guards the making of the process's worker. A fork happens with it
  // held, so that a forked process never inherits it locked by a thread it
  // does not have (its first call would wait forever).
  static std::mutex& made() {
    static std::mutex sMade;
    return sMade;
  }
  static void lockMade() { made().lock(); }
  static void unlockMade() { made().unlock(); }

  bool start() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool started = pthread_attr_setstacksize(&attributes, kDefaultStackBytes) == 0 &&
                   pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    pthread_t thread;
    started = started && pthread_create(&thread, &attributes, &StackWorker::loop, this) == 0;
    pthread_attr_destroy(&attributes);
    return started;
  }

  static void* loop(void* argument) {
    auto& self = *static_cast<StackWorker*>(argument);
    self.findStack();
    std::unique_lock<std::mutex> lock(self.mMutex);
    for (;;) {
      self.mWake.wait(lock, [&self] { return self.mCall != nullptr; });
      Call* call = self.mCall;
      lock.unlock();
      runCall(*call);
      self.releaseUsedStack();
      lock.lock();
      self.mCall = nullptr;
      self.mRunning = false;
      self.mDone.notify_all();
    }
    return nullptr;
  }

  void findStack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0) mStackLow = reinterpret_cast<std::uintptr_t>(low);
    pthread_attr_destroy(&attributes);
  }

  // Drops the pages a deep call used below this frame (the stack grows
  // down), keeping the first megabyte for the calls that follow; what the
  // next call touches comes back as zeroed pages. Whether the call went that
  // deep is asked of one page, so a shallow call (most of them) costs no
  // release, whose flush of every processor's address cache is dear.
  void releaseUsedStack() const {
    if (mStackLow == 0) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    volatile char here = 0;
    const std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(&here);
    constexpr std::uintptr_t kKept = std::uintptr_t(1) << 20;
    if (frame < mStackLow + kKept + std::uintptr_t(page)) return;
    const std::uintptr_t probe = (frame - kKept) & ~(std::uintptr_t(page) - 1);
    unsigned char resident = 0;
    if (::mincore(reinterpret_cast<void*>(probe), std::size_t(page), &resident) != 0 || (resident & 1) == 0) return;
    ::madvise(reinterpret_cast<void*>(mStackLow), probe + std::uintptr_t(page) - mStackLow, MADV_DONTNEED);
  }

  const pid_t mOwner;
  std::uintptr_t mStackLow = 0;
  std::mutex mMutex;
  std::condition_variable mWake;
  std::condition_variable mDone;
  Call* mCall = nullptr;
  bool mRunning = false;
};

} // namespace

bool runWithLargeStack(const std::function<void()>& work, std::string& error, std::size_t stackBytes) {
  Call call;
  call.work = &work;
  int result = 0;
  StackWorker* worker = stackBytes == kDefaultStackBytes ? StackWorker::ofThisProcess() : nullptr;
  if (!worker || !worker->tryRun(call)) result = runOnNewThread(call, stackBytes);
  if (result != 0) {
    error = std::string("cannot start a thread with a large stack: ") + std::strerror(result);
    return false;
  }
  if (call.failure) std::rethrow_exception(call.failure);
  return true;
}

} // namespace fbxsdk_impl
