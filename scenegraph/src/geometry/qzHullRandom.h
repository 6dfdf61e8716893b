#pragma once

// The pseudo-random source of the hull algorithms: 15-bit values (0 to
// 32767) from a 64-bit linear congruential state (Knuth's MMIX constants,
// top bits taken). Each operation seeds its own generator with a fixed
// value, so a result is the same on every run and machine and does not
// depend on, or disturb, the C library's shared generator.

#include <cstdint>

namespace qz::geometry {

class HullRandom {
public:
  static constexpr int kMax = 32767;

  explicit HullRandom(std::uint64_t seed) : mState(seed) {}

  int next() {
    mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
    return int(mState >> 49);
  }

private:
  std::uint64_t mState;
};

} // namespace qz::geometry
