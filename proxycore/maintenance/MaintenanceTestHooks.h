#pragma once

// Seams for the tests of the two maintenance workers: a function called on
// the worker just before it starts on a job, with the job's path or pool
// name. Null (the default) outside tests. Private to the library.

#include <atomic>
#include <string>

namespace kv::proxy::impl {

using tWorkerJobHook = void (*)(const std::string& job);

std::atomic<tWorkerJobHook>& ClearFileJobHook();
std::atomic<tWorkerJobHook>& PoolCleanupJobHook();

inline void CallJobHook(std::atomic<tWorkerJobHook>& hook, const std::string& job) {
  if (const tWorkerJobHook call = hook.load()) call(job);
}

} // namespace kv::proxy::impl
