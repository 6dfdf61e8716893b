/*
 * Numbers stamps from 1 up; atomic fetch_add gives concurrent callers of one generator different
 * values.
 */
#include <qzSystem/qzStampGenerator.h>

namespace qz {

StampGenerator::StampGenerator() : mCounter(std::make_unique<std::atomic<std::uint64_t>>(1)) {}

StampGenerator::~StampGenerator() = default;

Stamp StampGenerator::generateStamp() {
  return Stamp(mCounter->fetch_add(1, std::memory_order_seq_cst));
}

} // namespace qz
