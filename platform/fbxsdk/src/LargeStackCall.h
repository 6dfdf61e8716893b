#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fbxsdk_impl {

/// Runs `work` on a thread with a stack of `stackBytes` and waits for it.
/// assimp reads and writes node trees recursively, about a kilobyte of
/// stack per level: on an ordinary thread a file a few thousand levels deep
/// overflows the stack. The large stack is only reserved; pages are used as
/// the recursion reaches them. With the default size the process's one
/// large-stack thread runs the work (made on first use, kept, its used
/// stack pages given back after each call); a call that finds it busy, from
/// another thread or from inside a call, or that asks another size, gets a
/// thread of its own. An exception that leaves `work` is thrown again on
/// the calling thread. False, with `error`, when no such thread can be
/// started (`work` has then not run).
bool runWithLargeStack(const std::function<void()>& work, std::string& error,
                       std::size_t stackBytes = std::size_t(512) << 20);

} // namespace fbxsdk_impl
