#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fbxsdk_impl {

/// Runs `work` on a stack of `stackBytes` and waits for it. assimp reads
/// and writes node trees recursively, about a kilobyte of stack per level:
/// on an ordinary thread a file a few thousand levels deep overflows the
/// stack. The large stack is only reserved; pages are used as the
/// recursion reaches them. With the default size the work runs on the
/// calling thread, switched to a large stack of that thread's (reserved on
/// its first call, kept, the stack pages a call used past the first
/// megabyte given back after it), so a call hands nothing to another
/// thread; a call from inside a call, or one that asks another size, gets
/// a thread of its own (under the thread sanitizer, which follows no switch
/// of stacks, every call does). An exception that leaves `work` is thrown
/// again on the calling thread; `work` must not end its thread
/// (pthread_exit, a cancellation), which ends the process. False, with `error`, when no such stack or
/// thread can be had (`work` has then not run).
bool runWithLargeStack(const std::function<void()>& work, std::string& error,
                       std::size_t stackBytes = std::size_t(512) << 20);

} // namespace fbxsdk_impl
