/*
 * Runs a derived object's run() on its own std::thread, inside the crash guard. mThread is set
 * from a successful start until waitThread joins, and decides whether a start or a wait does
 * anything. Starting is a two-way handshake: the new thread publishes its id, the starter builds
 * the name from it, and only then does run() begin.
 */
#include <qzSystem/qzCrashGuard.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTypeName.h>

#include "qzSystemCritical.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <typeinfo>

namespace qz {

struct qzThread::Holder {
  std::thread thread;
};

namespace {

// A thread's default name is its class name without the log lines' "class ".
std::string dynamicTypeName(const std::type_info& type) {
  std::string name = qzRuntimeTypeName(type);
  name.erase(0, 6);
  return name;
}

// Debuggers show at most 15 bytes of a thread's name.
void announceThreadName(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

} // namespace

qzThread::qzThread() {
  impl::CheckCreatedAfterFullInit("Thread create before full init of qzSystem");
}

qzThread::~qzThread() {
  CheckIfProcessForkAfterThreadSafeInit();
  waitThread(kInfinite);
}

void qzThread::startThread(const char* name) {
  if (mThread) return;
  mRunning.store(true);
  // Both handshake values are reset before the thread exists; clearing the id later could erase
  // one already published and block the wait below for ever.
  mThreadId.store(0);
  mNameReady.store(false);
  auto holder = std::make_unique<Holder>();
  try {
    holder->thread = std::thread(&qzThread::Run, this);
  } catch (...) {
    // No thread was made: an owner that waits while isRunning would wait
    // for ever.
    mRunning.store(false);
    throw;
  }
  mThread = std::move(holder);

  // The name needs the id that Run stores: "pool" with id 4711 becomes "pool 4711". Run reads
  // mName only once mNameReady is true, so it cannot see a half-written string.
  mThreadId.wait(0);
  mName = (name ? std::string(name) : dynamicTypeName(typeid(*this))) + " " +
          std::to_string(mThreadId.load());
  mNameReady.store(true);
  mNameReady.notify_one();
}

void qzThread::Run(qzThread* self) {
  self->mThreadId.store(static_cast<std::int64_t>(gettid()));
  self->mThreadId.notify_one();
  self->mNameReady.wait(false);
  announceThreadName(self->mName);

  exception::impl::ExecGuardedCode(&qzThread::RunGuarded, self);
  self->mRunning.store(false);
}

void qzThread::RunGuarded(void* self) { static_cast<qzThread*>(self)->run(); }

// Returns true only after a join, false when there is no thread or time runs out. A timed wait
// polls every 15 ms, so a limit of 20 gives up at about 30.
bool qzThread::waitThread(std::int32_t milliseconds) {
  if (!mThread) return false;
  if (milliseconds != kInfinite) {
    const auto start = std::chrono::steady_clock::now();
    while (mRunning.load()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(milliseconds))
        return false;
      msleep(15);
    }
  }
  // Joining itself would wait forever: refuse it as the standard thread does.
  if (mThread->thread.get_id() == std::this_thread::get_id())
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  // mRunning turns false slightly before the thread ends; the join covers that rest. Dropping
  // mThread then lets startThread work again.
  mThread->thread.join();
  mThread.reset();
  return true;
}

// Stays false after run() has ended until waitThread has joined the thread.
bool qzThread::isFinished() const { return !mRunning.load() && !mThread; }

std::string qzThread::getThreadId() const {
  if (!mThread) return "InvalidThread";
  return std::to_string(mThreadId.load());
}

std::string qzThread::CurrentThreadId() { return std::to_string(gettid()); }

void qzThread::msleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void qzThread::sleep(std::uint32_t seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void qzThread::usleep(std::uint32_t microseconds) { msleep(microseconds / 1000u); }

} // namespace qz
