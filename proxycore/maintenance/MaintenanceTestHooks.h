#pragma once

// Where the two maintenance workers tell a test that they start on a job,
// with the job's path or pool name. Only with QZ_MAINTENANCE_TEST_HOOKS,
// which the library's build never sets: the tests that hold a worker at the
// start of its jobs link the two workers compiled again with it (see
// proxycore/CMakeLists.txt), so the shipped library holds no such seam.

#ifdef QZ_MAINTENANCE_TEST_HOOKS

#include <atomic>
#include <string>

namespace kv::proxy::impl {

using tWorkerJobHook = void (*)(const std::string& job);

inline std::atomic<tWorkerJobHook>& ClearFileJobHook() {
  static std::atomic<tWorkerJobHook> hook{nullptr};
  return hook;
}

inline std::atomic<tWorkerJobHook>& PoolCleanupJobHook() {
  static std::atomic<tWorkerJobHook> hook{nullptr};
  return hook;
}

inline void CallJobHook(std::atomic<tWorkerJobHook>& hook, const std::string& job) {
  if (const tWorkerJobHook call = hook.load()) call(job);
}

} // namespace kv::proxy::impl

#endif
