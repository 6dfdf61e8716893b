#include <qzMeshLib/qzOrderingSets.h>

bool AreIndistiguishable(std::uint32_t i, const tIndexSet& Ai, const tIndexSet& Ei, std::uint32_t j,
                         const tIndexSet& Aj, const tIndexSet& Ej) {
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

std::uint32_t Cardinal(const tIndexSet& s, const std::vector<tIndexSet>& sets) {
  std::uint32_t total = 0;
  for (const std::uint32_t x : s) total += std::uint32_t(sets[x].size());
  return total;
}

void DiffSets(tIndexSet& a, const tIndexSet& b, const std::vector<std::uint32_t>* representatives) {
  for (auto at = a.begin(); at != a.end();) {
    if (b.count(*at) || (representatives && (*representatives)[*at] != *at))
      at = a.erase(at);
    else
      ++at;
  }
}

std::uint32_t Hash(const tIndexSet& a, const tIndexSet& e, std::uint32_t n,
                   const std::vector<std::uint32_t>& representatives) {
  std::uint32_t sum = 0;
  for (const std::uint32_t x : a)
    if (representatives[x] == x) sum += x;
  for (const std::uint32_t x : e) sum += x;
  return sum % (n - 1);
}
