// Minimum degree on the quotient graph: eliminated pivots become elements
// that stand for the cliques they create, a variable's adjacency keeps only
// principal variables not yet covered by an element, the degree is an upper
// bound refreshed from the new element's neighbourhood, and variables with
// the same neighbourhood (found through hash buckets) are merged into
// supervariables that are eliminated together.

#include "solver/qzMinimumDegree.h"

#include <qzMeshLib/qzIndexedHeap.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <iostream>

namespace {

struct tOrdering {
  explicit tOrdering(std::vector<tIndexSet> adjacency)
      : n(std::uint32_t(adjacency.size())), A(std::move(adjacency)), E(n), Le(n), S(n), representative(n), degree(n),
        elementWeight(n, 0), w(n, std::int32_t(n)), eliminated(n, false), bucket(n), heap(n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      S[i].insert(i);
      representative[i] = i;
      degree[i] = std::uint32_t(A[i].size());
    }
  }

  bool inBlock(std::uint32_t v) const { return v >= blockStart && v < blockEnd; }
  std::uint32_t weight(std::uint32_t v) const { return std::uint32_t(S[v].size()); }
  void eliminateNext(std::vector<std::uint32_t>& output, qz::qzProgressNotifierInterface* notifier);
  void findSupervariables(std::uint32_t p, tIndexSet& Lp);

  const std::uint32_t n;
  std::vector<tIndexSet> A, E, Le, S;
  std::vector<std::uint32_t> representative, degree;
  /// Cardinal(Le[e], S) of every element, kept up to date as supervariables
  /// grow rather than counted again in every step.
  std::vector<std::uint32_t> elementWeight;
  /// |Le[e] \ Lp| by weight during one step; n where not computed.
  std::vector<std::int32_t> w;
  std::vector<bool> eliminated;
  std::vector<tIndexSet> bucket;
  qzIndexedHeap<unsigned int> heap;
  std::uint32_t t = 0, blockStart = 0, blockEnd = 0;
};

void tOrdering::eliminateNext(std::vector<std::uint32_t>& output, qz::qzProgressNotifierInterface* notifier) {
  if (notifier) notifier->setCurrentStepProgress(double(float(t) / float(n)));
  const std::uint32_t p = heap.top().first;
  heap.remove(p);

  // The new element: the variables reached from p directly or through its
  // elements, principal and outside p's own supervariable.
  tIndexSet& Lp = Le[p];
  Lp = A[p];
  for (const std::uint32_t e : E[p]) {
    qz::meshlib::ensureRoom(Lp, Le[e].size());
    Lp.insert(Le[e].begin(), Le[e].end());
  }
  DiffSets(Lp, S[p], &representative);
  const std::uint32_t s = Cardinal(Lp, S);

  for (const std::uint32_t v : Lp) {
    DiffSets(A[v], Lp, &representative);
    DiffSets(A[v], S[p], &representative);
    DiffSets(E[v], E[p]);
    E[v].insert(p);
    degree[v] = std::min(n - t - 1, degree[v] + s - weight(v));
  }
  for (const std::uint32_t v : Lp)
    for (const std::uint32_t e : E[v]) {
      if (e == p) continue;
      if (w[e] == std::int32_t(n)) w[e] = std::int32_t(elementWeight[e]);
      w[e] -= std::int32_t(weight(v));
    }
  for (const std::uint32_t v : Lp) {
    std::int64_t g = std::int64_t(s) - 2 * std::int64_t(weight(v)) + std::int64_t(Cardinal(A[v], S)) + 1;
    for (const std::uint32_t e : E[v])
      if (e != p) g += w[e];
    degree[v] = std::min(degree[v], std::uint32_t(std::max<std::int64_t>(g, 0)));
    if (!eliminated[v] && inBlock(v)) {
      heap.remove(v);
      heap.insert(v, degree[v]);
    }
  }
  for (const std::uint32_t v : Lp)
    for (const std::uint32_t e : E[v])
      if (e != p) w[e] = std::int32_t(n);

  findSupervariables(p, Lp);
  elementWeight[p] = Cardinal(Lp, S);

  // p's elements are covered by the new one: nothing refers to them now.
  for (const std::uint32_t e : E[p]) tIndexSet().swap(Le[e]);
  eliminated[p] = true;
  A[p].clear();
  E[p].clear();
  for (const std::uint32_t x : S[p])
    if (t < n) output[t++] = x;
}

void tOrdering::findSupervariables(std::uint32_t p, tIndexSet& Lp) {
  std::vector<std::uint32_t> merged, usedBuckets;
  for (const std::uint32_t v : Lp) {
    if (!inBlock(v)) continue;
    const std::uint32_t h = Hash(A[v], E[v], n, representative);
    tIndexSet& candidates = bucket[h];
    const auto u = std::find_if(candidates.begin(), candidates.end(), [&](std::uint32_t x) {
      return AreIndistiguishable(x, A[x], E[x], v, A[v], E[v]);
    });
    if (u == candidates.end()) {
      if (candidates.empty()) usedBuckets.push_back(h);
      candidates.insert(v);
      continue;
    }
    const std::uint32_t target = *u;
    // Every other element of the target holds v too, which keeps counting
    // its own weight: the target's growth adds to those elements.
    for (const std::uint32_t e : E[target])
      if (e != p) elementWeight[e] += weight(v);
    for (const std::uint32_t x : S[v]) representative[x] = target;
    S[target].insert(S[v].begin(), S[v].end());
    degree[target] -= std::min(degree[target], weight(v));
    if (representative[v] == v) std::cout << "error" << std::endl;
    A[v].clear();
    E[v].clear();
    merged.push_back(v);
    heap.remove(v);
  }
  for (const std::uint32_t v : merged) Lp.erase(v);
  for (const std::uint32_t h : usedBuckets) bucket[h].clear();
}

} // namespace

bool qz::meshlib::minimumDegreeOrder(std::vector<tIndexSet> adjacency, std::vector<std::uint32_t>& output,
                                     qz::qzProgressNotifierInterface* notifier,
                                     const std::vector<std::uint32_t>* blockEnds) {
  const std::uint32_t n = std::uint32_t(adjacency.size());
  output.assign(2 * std::size_t(n), 0);
  tOrdering ordering(std::move(adjacency));
  const std::vector<std::uint32_t> wholeRange{n};
  if (notifier) notifier->resetNotifier();
  for (const std::uint32_t given : blockEnds ? *blockEnds : wholeRange) {
    // An end past the last variable would reach past every table.
    const std::uint32_t end = std::min(given, n);
    ordering.blockEnd = end;
    for (std::uint32_t j = ordering.t; j < end; ++j) {
      ordering.heap.remove(j);
      ordering.heap.insert(j, ordering.degree[j]);
    }
    while (ordering.t < end && ordering.heap.size() > 0) ordering.eliminateNext(output, notifier);
    ordering.blockStart = end;
  }

  std::vector<bool> ordered(n, false);
  for (std::uint32_t k = 0; k < ordering.t; ++k) ordered[output[k]] = true;
  bool complete = true;
  for (std::uint32_t i = 0; i < n; ++i)
    if (!ordered[i]) {
      std::cout << "err: " << i << std::endl;
      complete = false;
    }
  for (std::uint32_t k = 0; k < n; ++k) output[n + output[k]] = k;
  return complete;
}
