#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fbxsdk_impl {

/// Runs `work` on a thread of its own with a stack of `stackBytes` and
/// waits for it. assimp reads and writes node trees recursively, about a
/// kilobyte of stack per level: on an ordinary thread a file a few thousand
/// levels deep overflows the stack. The large stack is only reserved;
/// pages are used as the recursion reaches them. An exception that leaves
/// `work` is thrown again on the calling thread. False, with `error`, when
/// no such thread can be started (`work` has then not run).
bool runWithLargeStack(const std::function<void()>& work, std::string& error,
                       std::size_t stackBytes = std::size_t(512) << 20);

} // namespace fbxsdk_impl
