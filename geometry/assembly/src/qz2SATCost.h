#pragma once

// The cost arithmetic that both 2-SAT solvers share: the largest soft
// penalty in the high word, the released penalties' sum above the size
// bits, the size term below them.

#include <qzInverseKinematicsLib/qz2SATState.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qz2sat {

constexpr std::uint64_t kUnsolvable = 0xFFFFFFFFFFFFFFFFull;
constexpr std::uint64_t kOneSided = 0xFFFFFFFFFFFFFFFEull;

/// The cost after choosing a row: the larger high word, the summed low one.
inline std::uint64_t combineCosts(std::uint64_t cost, std::uint64_t rowCost) {
  const std::uint64_t high = std::max(cost, rowCost) & 0xFFFFFFFF00000000ull;
  return high | ((cost + rowCost) & 0xFFFFFFFFull);
}

/// min(T, F) while no released penalty is paid, max(T, F) otherwise.
inline std::uint64_t sizeTerm(std::uint64_t cost, std::uint32_t sizeBits, std::uint32_t noTrue,
                              std::uint32_t noFalse) {
  const bool nothingReleased = ((cost & 0xFFFFFFFFull) >> sizeBits) == 0;
  return nothingReleased ? std::min(noTrue, noFalse) : std::max(noTrue, noFalse);
}

/// The cost of a complete assignment.
inline std::uint64_t completeCost(std::uint64_t cost, std::uint32_t sizeBits, std::uint32_t noTrue,
                                  std::uint32_t noFalse) {
  if (noTrue == 0 || noFalse == 0) return kOneSided;
  return cost + sizeTerm(cost, sizeBits, noTrue, noFalse);
}

/// The rows' soft penalty (high word raised to at least penalty) or
/// released penalty (added above the size bits); the previous high word
/// goes on the stack for a soft one.
template <typename Stack>
void addPenalty(std::uint64_t& rowCost, std::uint32_t penalty, bool soft, std::uint32_t sizeBits,
                Stack& softStack) {
  if (soft) {
    const std::uint32_t high = std::uint32_t(rowCost >> 32);
    softStack.push_back(high);
    rowCost = (rowCost & 0xFFFFFFFFull) | std::uint64_t(std::max(high, penalty)) << 32;
  } else {
    rowCost += std::uint64_t(penalty) << sizeBits;
  }
}

template <typename Stack>
void subtractPenalty(std::uint64_t& rowCost, std::uint32_t penalty, bool soft,
                     std::uint32_t sizeBits, Stack& softStack) {
  if (soft) {
    rowCost = (rowCost & 0xFFFFFFFFull) | std::uint64_t(softStack.back()) << 32;
    softStack.pop_back();
  } else {
    rowCost -= std::uint64_t(penalty) << sizeBits;
  }
}

/// A fresh state of other's size holding its bits.
inline std::unique_ptr<qz2SATState> copyOf(const qz2SATState& other, std::uint32_t noVars) {
  auto state = std::make_unique<qz2SATState>(noVars);
  *state = other;
  return state;
}

} // namespace qz2sat
