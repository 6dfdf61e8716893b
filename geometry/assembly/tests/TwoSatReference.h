#pragma once

// The cost model of the 2-SAT solvers written out over every assignment,
// the reference that both solvers' tests compare with.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace twosat {

constexpr std::uint64_t kOneSided = 0xFFFFFFFFFFFFFFFEull;
constexpr std::uint64_t kUnsolvable = 0xFFFFFFFFFFFFFFFFull;

/// One constraint as the caller sets it.
struct Constraint {
  std::uint32_t x, y;
  bool active = true;
  bool releaseFirst = false, releaseSecond = false;
  std::uint32_t firstPenalty = 0, secondPenalty = 0;
  bool soft = false;
};

/// The cost model written out for one assignment: a column not released
/// forbids its mixed assignment, an equality forbids both, a released one
/// adds its penalty shifted by the size bits, a soft one (penalty > 0)
/// raises the high word; the size term is min(T, F) while nothing released
/// is paid, max otherwise; one-sided assignments cost kOneSided. Groups of
/// one cluster are equal.
inline std::uint64_t costOf(std::uint32_t a, std::uint32_t n, const std::vector<Constraint>& constraints,
                     const std::vector<std::vector<std::uint32_t>>& equalGroups) {
  const std::uint32_t sizeBits = std::uint32_t(std::bit_width(n));
  auto value = [a](std::uint32_t v) { return (a >> v) & 1u; };
  std::uint32_t high = 0;
  std::uint64_t low = 0;
  for (const auto& group : equalGroups)
    for (std::uint32_t v : group)
      if (value(v) != value(group.front())) return kUnsolvable;
  for (const Constraint& k : constraints) {
    if (!k.active) continue;
    const bool mixed[2] = {value(k.x) && !value(k.y), !value(k.x) && value(k.y)};
    const bool released[2] = {k.releaseFirst, k.releaseSecond};
    const std::uint32_t penalty[2] = {k.firstPenalty, k.secondPenalty};
    for (int i = 0; i < 2; ++i) {
      if (!mixed[i]) continue;
      if (!released[i]) return kUnsolvable;
      if (k.soft && penalty[i] != 0) high = std::max(high, penalty[i]);
      else low += std::uint64_t(penalty[i]) << sizeBits;
    }
  }
  const std::uint32_t t = std::uint32_t(std::popcount(a));
  const std::uint32_t f = n - t;
  if (t == 0 || f == 0) return kOneSided;
  return (std::uint64_t(high) << 32) + low +
         ((low >> sizeBits) == 0 ? std::min(t, f) : std::max(t, f));
}

inline std::uint64_t bruteForce(std::uint32_t n, const std::vector<Constraint>& constraints,
                         const std::vector<std::vector<std::uint32_t>>& equalGroups) {
  std::uint64_t best = kUnsolvable;
  for (std::uint32_t a = 0; a < (1u << n); ++a)
    best = std::min(best, costOf(a, n, constraints, equalGroups));
  return best;
}

/// A random problem of up to 12 variables: constraints switched off,
/// equalities, one-way, released and soft ones.
inline std::vector<Constraint> randomConstraints(std::mt19937& random, std::uint32_t n) {
  std::vector<Constraint> constraints;
  if (n < 2) return constraints;
  for (std::uint32_t i = random() % (2 * n + 1); i > 0; --i) {
    Constraint k{std::uint32_t(random() % n), std::uint32_t(random() % n)};
    if (k.x == k.y) k.y = (k.x + 1) % n;
    switch (random() % 5) {
    case 0: k.active = false; break;
    case 1: break;
    default:
      k.releaseFirst = random() % 2;
      k.releaseSecond = !k.releaseFirst || random() % 2;
      k.firstPenalty = random() % 4;
      k.secondPenalty = random() % 4;
      k.soft = random() % 4 == 0;
    }
    constraints.push_back(k);
  }
  return constraints;
}

} // namespace twosat
