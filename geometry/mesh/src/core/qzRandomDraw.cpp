/*
 * Each call advances one process-wide state by a step and returns 15 of its upper bits.
 */
#include "qzRandomDraw.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::uint32_t> sState{0};
std::atomic<bool> sSeeded{false};

} // namespace

int qz::impl::randomDraw() {
  if (!sSeeded.load(std::memory_order_relaxed)) {
    sState.store(14973945u, std::memory_order_relaxed);
    sSeeded.store(true, std::memory_order_relaxed);
  }
  // Unsigned arithmetic wraps modulo 2^32, as the recurrence requires.
  const std::uint32_t next = sState.load(std::memory_order_relaxed) * 214013u + 2531011u;
  sState.store(next, std::memory_order_relaxed);
  return int((next >> 16) & 0x7FFFu);
}
