#pragma once

// The heap a measured pass uses itself, where the process's high-water mark
// also holds whatever ran before it: the bytes that operator new hands out
// and operator delete takes back are counted while a measurement runs, and
// the highest count above its start is the pass's peak. Blocks that bypass
// operator new (large tables mapped directly, thread stacks) are not seen.

#include <cstdint>

namespace simplificationbench {

/// One measurement at a time, from one thread; the counting itself is
/// thread-safe, so the pass may run on any number of threads.
class HeapPeak {
public:
  /// Starts counting from 0.
  static void start();
  /// Stops counting; the highest count above the start, in bytes.
  static std::int64_t stop();
};

} // namespace simplificationbench
