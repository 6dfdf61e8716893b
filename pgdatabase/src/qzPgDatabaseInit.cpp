/*
 * Keeps one shared updater thread alive between library initialization and finalization, so that
 * other code of the library can hang periodic callbacks on it. Initialize and finalize go on only
 * when the init counter tells them to, and gPurgeMutex covers every access to the thread pointer.
 */
#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include "PgInternal.h"

#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzThreadPeriodicalUpdater.h>

#include <memory>
#include <mutex>

namespace qz::pg {
namespace {

qz::impl::LibInitCounter gCounter("qzPgDatabase", false);
std::mutex gPurgeMutex;
std::unique_ptr<qzThreadPeriodicalUpdater> gPurgeThread; // guarded by gPurgeMutex

} // namespace

void initializeLibrary() {
  if (!gCounter.incrementInitCounter()) return;
  if (!PQisthreadsafe())
    impl::Log(CRITICAL) << "libpq is built without thread safety: connections must stay on one thread";
  std::lock_guard<std::mutex> lock(gPurgeMutex);
  gPurgeThread = std::make_unique<qzThreadPeriodicalUpdater>(qzPostgreConnectionPool::kPurgePeriodSec);
}

void finalizeLibrary() {
  if (!gCounter.decrementInitCounter()) return;
  // Declared outside the locked block, so the updater is destroyed after gPurgeMutex is released.
  // Destroyed under the lock, it could wait forever for a callback that is itself blocked in
  // RemovePurgeCallback.
  std::unique_ptr<qzThreadPeriodicalUpdater> thread;
  {
    std::lock_guard<std::mutex> lock(gPurgeMutex);
    thread = std::move(gPurgeThread);
  }
}

namespace impl {

bool AddPurgeCallback(void (*callback)(void*), void* userData) {
  std::lock_guard<std::mutex> lock(gPurgeMutex);
  if (!gPurgeThread) return false;
  gPurgeThread->addCallback(callback, userData);
  return true;
}

void RemovePurgeCallback(void (*callback)(void*), void* userData) {
  std::lock_guard<std::mutex> lock(gPurgeMutex);
  if (gPurgeThread) gPurgeThread->removeCallback(callback, userData);
}

} // namespace impl
} // namespace qz::pg
