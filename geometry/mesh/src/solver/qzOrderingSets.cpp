/*
 * Offers the ordering's set operations on ordered sets: two functions forward to the shared
 * templates, while the others add up set sizes and prune a set in place.
 */
#include <qzMeshLib/qzOrderingSets.h>

#include "solver/qzOrderingSetOps.h"

bool AreIndistiguishable(std::uint32_t i, const tIndexSet& Ai, const tIndexSet& Ei, std::uint32_t j,
                         const tIndexSet& Aj, const tIndexSet& Ej) {
  return qz::meshlib::indistinguishable(i, Ai, Ei, j, Aj, Ej);
}

std::uint32_t Cardinal(const tIndexSet& s, const std::vector<tIndexSet>& sets) {
  std::uint32_t total = 0;
  // An element found in several sets counts once for each, so the total bounds their union's size
  // from above.
  for (const std::uint32_t x : s) total += std::uint32_t(sets[x].size());
  return total;
}

void DiffSets(tIndexSet& a, const tIndexSet& b, const std::vector<std::uint32_t>* representatives) {
  for (auto at = a.begin(); at != a.end();) {
    // An element that is not its own representative goes even if b lacks it; a null pointer skips
    // that test.
    if (b.count(*at) || (representatives && (*representatives)[*at] != *at))
      at = a.erase(at);
    else
      ++at;
  }
}

std::uint32_t Hash(const tIndexSet& a, const tIndexSet& e, std::uint32_t n,
                   const std::vector<std::uint32_t>& representatives) {
  return qz::meshlib::bucketOf(a, e, n, representatives);
}
