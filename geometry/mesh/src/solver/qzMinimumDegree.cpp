// Minimum degree on the quotient graph: eliminated pivots become elements
// that stand for the cliques they create, a variable's adjacency keeps only
// principal variables not yet covered by an element, the degree is an upper
// bound refreshed from the new element's neighbourhood, and variables with
// the same neighbourhood (found through hash buckets) are merged into
// supervariables that are eliminated together.
//
// Every set is a sorted vector, and membership during one elimination step
// is a stamp in a table indexed by number, so that a step allocates only
// what the new element keeps.

#include "solver/qzMinimumDegree.h"

#include "solver/qzOrderingSetOps.h"

#include <qzMeshLib/qzIndexedHeap.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <iostream>

namespace {

using qz::meshlib::tIndexList;

struct tOrdering {
  explicit tOrdering(std::vector<tIndexList> adjacency)
      : n(std::uint32_t(adjacency.size())), A(std::move(adjacency)), E(n), Le(n), S(n), representative(n), degree(n),
        weights(n, 1), elementWeight(n, 0), w(n, std::int32_t(n)), eliminated(n, false), inElement(n, kNever),
        inPivotElements(n, kNever), bucket(n), heap(n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      S[i].push_back(i);
      representative[i] = i;
      degree[i] = std::uint32_t(A[i].size());
    }
  }

  static constexpr std::uint32_t kNever = 0xFFFFFFFFu;

  bool inBlock(std::uint32_t v) const { return v >= blockStart && v < blockEnd; }
  bool principal(std::uint32_t v) const { return representative[v] == v; }
  std::uint32_t weight(std::uint32_t v) const { return weights[v]; }
  /// The summed weights of the variables of `variables`.
  std::uint32_t weightOf(const tIndexList& variables) const {
    std::uint32_t total = 0;
    for (const std::uint32_t x : variables) total += weights[x];
    return total;
  }
  void eliminateNext(std::vector<std::uint32_t>& output, qz::qzProgressNotifierInterface* notifier);
  void gatherElement(std::uint32_t p);
  void findSupervariables(std::uint32_t p, tIndexList& Lp);

  const std::uint32_t n;
  std::vector<tIndexList> A, E, Le, S;
  std::vector<std::uint32_t> representative, degree;
  /// |S[v]|, read far more often than S[v] itself.
  std::vector<std::uint32_t> weights;
  /// Cardinal(Le[e], S) of every element, kept up to date as supervariables
  /// grow rather than counted again in every step.
  std::vector<std::uint32_t> elementWeight;
  /// |Le[e] \ Lp| by weight during one step; n where not computed.
  std::vector<std::int32_t> w;
  /// The elements whose w is computed in this step.
  std::vector<std::uint32_t> counted;
  /// Scratch of one step: the new element while it is gathered, then the
  /// members of a supervariable while two are merged.
  tIndexList gathered;
  std::vector<bool> eliminated;
  /// The step in which a variable joined the new element, and in which an
  /// element was found among the pivot's elements.
  std::vector<std::uint32_t> inElement, inPivotElements;
  std::vector<tIndexList> bucket;
  qzIndexedHeap<unsigned int> heap;
  std::uint32_t t = 0, blockStart = 0, blockEnd = 0;
};

/// Le[p]: the variables reached from p directly or through its elements,
/// principal and outside p's own supervariable (whose members other than p
/// all have p as representative), ascending.
void tOrdering::gatherElement(std::uint32_t p) {
  // Gathered in a reused list, then stored at its exact size.
  tIndexList& Lp = gathered;
  Lp.clear();
  const auto take = [&](const tIndexList& from) {
    qz::meshlib::ensureRoom(Lp, from.size());
    for (const std::uint32_t x : from)
      if (inElement[x] != t && x != p && principal(x)) {
        inElement[x] = t;
        Lp.push_back(x);
      }
  };
  take(A[p]);
  for (const std::uint32_t e : E[p]) take(Le[e]);
  std::sort(Lp.begin(), Lp.end());
  Le[p].assign(Lp.begin(), Lp.end());
}

void tOrdering::eliminateNext(std::vector<std::uint32_t>& output, qz::qzProgressNotifierInterface* notifier) {
  if (notifier) notifier->setCurrentStepProgress(double(float(t) / float(n)));
  const std::uint32_t p = heap.top().first;
  heap.remove(p);

  gatherElement(p);
  tIndexList& Lp = Le[p];
  const std::uint32_t s = weightOf(Lp);
  for (const std::uint32_t e : E[p]) inPivotElements[e] = t;

  for (const std::uint32_t v : Lp) {
    // Variables now covered by the new element, p's supervariable and
    // absorbed variables leave A[v]; p's elements leave E[v] for p.
    std::erase_if(A[v], [&](std::uint32_t x) { return inElement[x] == t || x == p || !principal(x); });
    tIndexList& Ev = E[v];
    std::erase_if(Ev, [&](std::uint32_t e) { return inPivotElements[e] == t; });
    Ev.insert(std::lower_bound(Ev.begin(), Ev.end(), p), p);
    degree[v] = std::min(n - t - 1, degree[v] + s - weight(v));
  }
  for (const std::uint32_t v : Lp)
    for (const std::uint32_t e : E[v]) {
      if (e == p) continue;
      if (w[e] == std::int32_t(n)) {
        w[e] = std::int32_t(elementWeight[e]);
        counted.push_back(e);
      }
      w[e] -= std::int32_t(weight(v));
    }
  for (const std::uint32_t v : Lp) {
    std::int64_t g = std::int64_t(s) - 2 * std::int64_t(weight(v)) + std::int64_t(weightOf(A[v])) + 1;
    for (const std::uint32_t e : E[v])
      if (e != p) g += w[e];
    degree[v] = std::min(degree[v], std::uint32_t(std::max<std::int64_t>(g, 0)));
    if (!eliminated[v] && inBlock(v)) {
      heap.remove(v);
      heap.insert(v, degree[v]);
    }
  }
  for (const std::uint32_t e : counted) w[e] = std::int32_t(n);
  counted.clear();

  findSupervariables(p, Lp);
  elementWeight[p] = weightOf(Lp);

  // p's elements are covered by the new one: nothing refers to them now.
  for (const std::uint32_t e : E[p]) tIndexList().swap(Le[e]);
  eliminated[p] = true;
  tIndexList().swap(A[p]);
  tIndexList().swap(E[p]);
  for (const std::uint32_t x : S[p])
    if (t < n) output[t++] = x;
}

void tOrdering::findSupervariables(std::uint32_t p, tIndexList& Lp) {
  std::vector<std::uint32_t> usedBuckets;
  bool merged = false;
  for (const std::uint32_t v : Lp) {
    if (!inBlock(v)) continue;
    const std::uint32_t h = qz::meshlib::bucketOf(A[v], E[v], n, representative);
    // Lp is walked in ascending order, so each bucket stays ascending.
    tIndexList& candidates = bucket[h];
    const auto u = std::find_if(candidates.begin(), candidates.end(), [&](std::uint32_t x) {
      return qz::meshlib::indistinguishable(x, A[x], E[x], v, A[v], E[v]);
    });
    if (u == candidates.end()) {
      if (candidates.empty()) usedBuckets.push_back(h);
      candidates.push_back(v);
      continue;
    }
    const std::uint32_t target = *u;
    // Every other element of the target holds v too, which keeps counting
    // its own weight: the target's growth adds to those elements.
    for (const std::uint32_t e : E[target])
      if (e != p) elementWeight[e] += weight(v);
    for (const std::uint32_t x : S[v]) representative[x] = target;
    tIndexList& St = S[target];
    gathered.resize(St.size() + S[v].size());
    std::merge(St.begin(), St.end(), S[v].begin(), S[v].end(), gathered.begin());
    St.assign(gathered.begin(), gathered.end());
    weights[target] = std::uint32_t(St.size());
    degree[target] -= std::min(degree[target], weight(v));
    if (principal(v)) std::cout << "error" << std::endl;
    tIndexList().swap(A[v]);
    tIndexList().swap(E[v]);
    merged = true;
    heap.remove(v);
  }
  // The merged variables are the members of Lp no longer principal.
  if (merged) std::erase_if(Lp, [&](std::uint32_t v) { return !principal(v); });
  for (const std::uint32_t h : usedBuckets) bucket[h].clear();
}

} // namespace

bool qz::meshlib::minimumDegreeOrder(std::vector<tIndexList> adjacency, std::vector<std::uint32_t>& output,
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
