/*
 * Keeps one process-wide exactness flag; relaxed atomics make concurrent access well defined but
 * order no other memory.
 */
#include <qzSoftwareRenderer/srFastMath.h>

#include "srSimd.h"

#include <atomic>

namespace sr {

namespace {
std::atomic<bool> gExact{false};
} // namespace

void srFastMath::setExactMode(bool exact) { gExact.store(exact, std::memory_order_relaxed); }
bool srFastMath::isExactMode() { return gExact.load(std::memory_order_relaxed); }

bool impl::exactArithmetic() { return srFastMath::isExactMode(); }

} // namespace sr
