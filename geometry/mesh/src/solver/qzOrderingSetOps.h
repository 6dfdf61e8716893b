#pragma once

// The set operations of the minimum-degree ordering written once for any
// ascending container of variable and element numbers: the exported
// helpers run them on ordered sets, the ordering itself on sorted vectors.

#include <cstdint>
#include <vector>

namespace qz::meshlib {

template <typename S>
bool indistinguishable(std::uint32_t i, const S& Ai, const S& Ei, std::uint32_t j, const S& Aj, const S& Ej) {
  if (Ai.size() != Aj.size() || Ei.size() != Ej.size() || Ei != Ej) return false;
  auto a = Ai.begin(), b = Aj.begin();
  while (a != Ai.end() && b != Aj.end()) {
    if (*a == *b) {
      ++a;
      ++b;
    } else if (*a == j) {
      ++a;
    } else if (*b == i) {
      ++b;
    } else {
      return false;
    }
  }
  return true;
}

template <typename S>
std::uint32_t bucketOf(const S& a, const S& e, std::uint32_t n, const std::vector<std::uint32_t>& representatives) {
  std::uint32_t sum = 0;
  for (const std::uint32_t x : a)
    if (representatives[x] == x) sum += x;
  for (const std::uint32_t x : e) sum += x;
  return sum % (n - 1);
}

} // namespace qz::meshlib
