// Quadric-error edge collapse of a closed manifold mesh. Vertices and edges
// merge through union-find parent arrays (paths shortened on every lookup),
// each vertex keeps a sorted map from its neighbours to the joining edges,
// and an indexed heap orders the edges by the metric's cost (those of the
// cheapest buckets of costs; the others wait in theirs). A collapse
// keeps the smaller vertex number, merges the two side edges of each of the
// two disappearing triangles and re-prices every edge of every neighbour of
// the survivor.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzKeyBuckets.h"
#include "processing/qzMetricQuadrics.h"
#include "processing/qzPrefetch.h"
#include "processing/qzTriangleList.h"

#include <qzMeshLib/qzIndexedHeap.h>
#include <qzMeshLib/qzQuadricErrorMetric.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <iostream>
#include <limits>

using tVector3f = Wm4::Vector3<float>;
using Metric = qzMeshProcessing::qzQuadricErrorMetric;
using tEdge = Metric::tEdge;

namespace {

constexpr std::uint32_t kNoTriangle = qzMeshPropertyRecords::tEdgeProperty::kNoTriangle;
constexpr const char* kNotManifold = "Error while initializing edge collapse: input mesh is not manifold";

/// The root of i, whose parent is not one, every entry on the way pointed
/// at it; out of line, as it is seldom needed.
[[gnu::noinline]] std::uint32_t findFarRoot(std::vector<std::uint32_t>& parents, std::uint32_t i, std::uint32_t root) {
  while (parents[root] != root) root = parents[root];
  while (parents[i] != root) {
    const std::uint32_t next = parents[i];
    parents[i] = root;
    i = next;
  }
  return root;
}

/// The root of i, every entry on the way pointed at it.
inline std::uint32_t findRoot(std::vector<std::uint32_t>& parents, std::uint32_t i) {
  // Most lookups start at a root or next to one: nothing to shorten.
  const std::uint32_t root = parents[i];
  return parents[root] == root ? root : findFarRoot(parents, i, root);
}

/// Per vertex set (as its representative), the triangles with exactly one
/// corner in it, and per triangle its corners' representatives and the
/// stamp of the last collapse in which one of them moved: the last collapse
/// whose survivor's set it was about (0 for none). Once two of its corners
/// are in one set, a triangle keeps neither, and a list that still holds it
/// leaves it out when that set next merges. A merged set's list is written
/// anew at the end of one pool, which is packed again whenever it holds
/// twice what the lists do.
struct tFaceMoves {
  static constexpr std::uint32_t kMerged = Metric::tFaceCorners::kNotKept;
  /// A merge's mark on the triangles of its first set, never a stamp.
  static constexpr std::uint32_t kOnA = kMerged - 1;
  // merge rewrites a record as one aligned 16-byte vector: three corners,
  // then movedIn.
  static_assert(sizeof(Metric::tFaceCorners) == 16 && alignof(Metric::tFaceCorners) == 16 &&
                offsetof(Metric::tFaceCorners, movedIn) == 12);
  std::vector<std::uint32_t> pool;
  /// Per vertex, where its list starts in the pool and its length.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lists;
  std::vector<Metric::tFaceCorners> faces;
  /// The lists' total length.
  std::size_t listed = 0;

  explicit tFaceMoves(const qz::meshlib::tTriangleList& triangles) {
    lists.assign(triangles.vertices, {0u, 0u});
    for (std::size_t c = 0; c < 3 * std::size_t(triangles.triangles); ++c) ++lists[triangles.corners[c]].second;
    std::uint32_t start = 0;
    for (auto& [first, count] : lists) {
      first = start;
      start += count;
      count = 0;
    }
    pool.resize(start);
    listed = start;
    for (std::uint32_t c = 0; c < 3 * triangles.triangles; ++c) {
      auto& [first, count] = lists[triangles.corners[c]];
      pool[first + count++] = c / 3;
    }
    faces.resize(triangles.triangles);
    for (std::uint32_t t = 0; t < triangles.triangles; ++t) {
      const std::uint32_t* corners = triangles.corners + 3 * std::size_t(t);
      faces[t] = {{corners[0], corners[1], corners[2]}, 0};
    }
  }

  /// The sets of a and b (representatives) merged into survivor's by the
  /// collapse of that stamp: a triangle on both lists now has two corners in
  /// one set, the others moved.
  void merge(std::uint32_t a, std::uint32_t b, std::uint32_t survivor, std::uint32_t stamp) {
    const auto [firstA, countA] = lists[a];
    const auto [firstB, countB] = lists[b];
    // The triangles on a's list are marked; those on b's list that carry
    // the mark are on both.
    for (std::uint32_t k = 0; k < countA; ++k)
      if (std::uint32_t& movedIn = faces[pool[firstA + k]].movedIn; movedIn != kMerged) movedIn = kOnA;
    for (std::uint32_t k = 0; k < countB; ++k)
      if (std::uint32_t& movedIn = faces[pool[firstB + k]].movedIn; movedIn == kOnA) movedIn = kMerged;
    const __m128i cornerA = _mm_set1_epi32(int(a)), cornerB = _mm_set1_epi32(int(b));
    const __m128i kept = _mm_set1_epi32(int(survivor));
    const auto start = std::uint32_t(pool.size());
    for (const auto& [first, count] : {lists[a], lists[b]})
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t t = pool[first + k];
        Metric::tFaceCorners& face = faces[t];
        if (face.movedIn == kMerged) continue;
        // Each corner in a or b becomes the survivor, the record's four
        // lanes at once (the last, movedIn, is written after).
        auto* const lanes = reinterpret_cast<__m128i*>(&face);
        const __m128i corners = _mm_load_si128(lanes);
        const __m128i moved = _mm_or_si128(_mm_cmpeq_epi32(corners, cornerA), _mm_cmpeq_epi32(corners, cornerB));
        _mm_store_si128(lanes, _mm_or_si128(_mm_andnot_si128(moved, corners), _mm_and_si128(moved, kept)));
        face.movedIn = stamp;
        pool.push_back(t);
      }
    lists[a] = lists[b] = {0u, 0u};
    lists[survivor] = {start, std::uint32_t(pool.size()) - start};
    listed += lists[survivor].second;
    listed -= std::size_t(countA) + countB;
    if (pool.size() > 2 * listed) pack();
  }

  void pack() {
    std::vector<std::uint32_t> packed;
    packed.reserve(listed);
    for (auto& [first, count] : lists) {
      const auto from = std::uint32_t(packed.size());
      packed.insert(packed.end(), pool.begin() + first, pool.begin() + first + count);
      first = from;
    }
    pool.swap(packed);
  }
};

/// The bookkeeping of one collapse run.
struct tCollapse {
  qz::qzTriMesh& mesh;
  Metric& metric;
  const std::vector<bool>* mask;
  qz::meshlib::tTriangleList list;
  std::vector<tEdge> edges;
  std::vector<std::array<std::uint32_t, 3>> triangleEdges;
  std::vector<std::uint32_t> triangleCounts;
  std::vector<Metric::tVertexMap> vertexMaps;
  std::vector<std::uint32_t> vertexParents;
  std::vector<std::uint32_t> edgeParents;

  /// Whether edge e may be in the heap: two triangles, both flagged.
  bool collapsible(std::uint32_t e) const {
    const tEdge& edge = edges[e];
    if (edge.triangle0 == kNoTriangle || edge.triangle1 == kNoTriangle) return false;
    return !mask || ((*mask)[edge.triangle0] && (*mask)[edge.triangle1]);
  }

  bool build();
  /// Prices the edges, then takes up to iterations edges from the heap (none
  /// for 0, which reports no progress either).
  void run(unsigned int iterations, float bound, qz::qzProgressNotifierInterface* notifier);
  void rebuild();
};

bool tCollapse::build() {
  const std::uint32_t* corners = list.corners;
  const std::size_t cornerCount = 3 * std::size_t(list.triangles);
  for (std::size_t c = 0; c < cornerCount; c += 3)
    if (corners[c] == corners[c + 1] || corners[c + 1] == corners[c + 2] || corners[c + 2] == corners[c]) return false;
  // Corner c starts the side from corners[c] to the next corner of its
  // triangle.
  const auto next = [](std::size_t c) { return c % 3 == 2 ? c - 2 : c + 1; };

  // Per corner, the first corner of its edge; an edge of three sides or
  // more is not manifold. The sides are grouped by their lower end, each as
  // (higher end, corner), and sorted: the sides of one edge lie together,
  // its first corner first. (Corners number fewer than 2^31.)
  std::vector<std::uint32_t> edgeOf(cornerCount);
  {
    std::vector<std::uint32_t> lowStarts(std::size_t(list.vertices) + 1, 0);
    for (std::size_t c = 0; c < cornerCount; ++c) ++lowStarts[std::size_t(std::min(corners[c], corners[next(c)])) + 1];
    for (std::uint32_t v = 0; v < list.vertices; ++v) lowStarts[v + 1] += lowStarts[v];
    std::vector<std::uint64_t> sides(cornerCount);
    std::vector<std::uint32_t> filled(lowStarts.begin(), lowStarts.end() - 1);
    for (std::size_t c = 0; c < cornerCount; ++c) {
      const std::uint32_t a = corners[c], b = corners[next(c)];
      sides[filled[std::min(a, b)]++] = (std::uint64_t(std::max(a, b)) << 32) | c;
    }
    for (std::uint32_t v = 0; v < list.vertices; ++v) {
      const auto first = sides.begin() + lowStarts[v], last = sides.begin() + lowStarts[v + 1];
      std::sort(first, last);
      for (auto run = first; run != last;) {
        auto end = run + 1;
        while (end != last && (*end >> 32) == (*run >> 32)) ++end;
        if (end - run > 2) return false;
        for (auto side = run; side != end; ++side) edgeOf[std::uint32_t(*side)] = std::uint32_t(*run);
        run = end;
      }
    }
  }
  // Edges are numbered in the order of their first corners; each corner's
  // entry becomes its edge's number (an edge's first corner is met before
  // its other one).
  edges.reserve(cornerCount / 2 + 1);
  for (std::size_t c = 0; c < cornerCount; ++c) {
    const auto t = std::uint32_t(c / 3);
    if (edgeOf[c] == c) {
      const std::uint32_t a = corners[c], b = corners[next(c)];
      edgeOf[c] = std::uint32_t(edges.size());
      edges.push_back({std::min(a, b), std::max(a, b), t, kNoTriangle});
    } else {
      edgeOf[c] = edgeOf[edgeOf[c]];
      edges[edgeOf[c]].triangle1 = t;
    }
  }

  triangleEdges.resize(list.triangles);
  triangleCounts.assign(list.vertices, 0);
  vertexMaps.resize(list.vertices);
  // Each vertex's (neighbour, edge) pairs are gathered first and entered in
  // increasing neighbour order, so that each lands at the end of its sorted
  // map: entered in the triangles' order, the neighbours of a vertex of a
  // large fan listed downwards, or shuffled, would cost the square of their
  // number. A vertex takes one pair for each of its corners.
  std::vector<std::uint32_t> starts(std::size_t(list.vertices) + 1, 0);
  for (std::size_t c = 0; c < cornerCount; ++c) ++starts[std::size_t(corners[c]) + 1];
  for (std::uint32_t v = 0; v < list.vertices; ++v) starts[v + 1] += starts[v];
  std::vector<std::uint32_t> filled(starts.begin(), starts.end() - 1);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(cornerCount);
  for (std::size_t c = 0; c < cornerCount; ++c) {
    triangleEdges[c / 3][c % 3] = edgeOf[c];
    pairs[filled[corners[next(c)]]++] = {corners[c], edgeOf[c]};
    ++triangleCounts[corners[c]];
  }
  for (std::uint32_t v = 0; v < list.vertices; ++v) {
    // A neighbour met twice names the same edge both times.
    const auto first = pairs.begin() + starts[v], last = pairs.begin() + starts[v + 1];
    std::sort(first, last);
    const auto distinct = std::unique(first, last);
    vertexMaps[v].reserve(std::size_t(distinct - first));
    for (auto at = first; at != distinct; ++at) vertexMaps[v][at->first] = at->second;
  }
  return true;
}

void tCollapse::run(unsigned int iterations, float bound, qz::qzProgressNotifierInterface* notifier) {
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const bool colours = vertices.GetAttributes().HasColor(0);
  const auto edgeCount = std::uint32_t(edges.size());
  // The metric's init, done here so that the loop keeps what its first
  // estimates found: the rings they read and each edge's pricing stand
  // until a collapse changes them, as those of the loop's own estimates do.
  qz::meshlib::buildQuadrics(metric, mesh);
  // The face ring of every vertex, kept until a collapse changes the edges
  // it is read from: those of its two ends (the survivor takes a new map)
  // and of its side edges (merged, or given another triangle), all at those
  // edges' ends.
  std::vector<Metric::tFaceRing> rings(list.vertices);
  for (std::uint32_t v = 0; v < list.vertices; ++v) Metric::collectFaces(v, edges, edgeParents, vertexMaps, rings[v]);
  // One byte a vertex rather than one bit: the re-pricing reads it for both
  // ends of most edges it visits.
  std::vector<std::uint8_t> ringKnown(list.vertices, 1);
  // Per edge, side by side since the re-pricing reads them together: its
  // key (while it is keyed), when it was last priced and what that estimate
  // found. Iteration i stamps i + 1 here and in the other records of when
  // something happened, so that 0 comes before the loop: the first
  // estimates, the moves of no vertex and the rings known from the start.
  struct tPricing {
    float cost;
    std::uint32_t pricedIn;
    Metric::tPlacement placement;
  };
  std::vector<tPricing> pricing(edgeCount);
  tFaceMoves faceMoves(list);
  for (std::uint32_t e = 0; e < edgeCount; ++e) {
    tPricing& priced = pricing[e];
    priced.pricedIn = 0;
    priced.cost = metric.estimateEdgeCost(e, mesh, edges, vertexParents, faceMoves.faces, rings[edges[e].vertex0],
                                          rings[edges[e].vertex1], priced.placement);
  }
  // Where each edge is keyed: nowhere (it cannot collapse, merged or was
  // taken), in the heap, or waiting outside it: in a bucket not yet taken,
  // or at +infinity (not a number counts as that). The heap holds the
  // edges of the buckets taken; it takes the next bucket when it runs
  // empty, so that its top is always the cheapest edge of all, and stays a
  // few thousand edges deep where the whole mesh would make each walk down
  // the tree a chain of cache misses. The loop stops at the first top key
  // that is at least the bound, so an edge at +infinity is never taken and
  // waits in no bucket; where only such edges are left, the loop stops.
  // One byte an edge, as ringKnown: every visit reads it.
  enum : std::uint8_t { kUnkeyed, kWaiting, kInHeap };
  std::vector<std::uint8_t> keyed(edgeCount, kUnkeyed);
  const auto finite = [](float key) { return key < std::numeric_limits<float>::infinity(); };
  qzIndexedHeap<float> heap(edgeCount);
  qz::meshlib::tKeyBuckets waiting;
  for (std::uint32_t e = 0; e < edgeCount; ++e)
    if (collapsible(e)) {
      if (finite(pricing[e].cost)) waiting.add(e, pricing[e].cost);
      keyed[e] = kWaiting;
    }
  if (iterations == 0) return;
  // The edges of the next bucket that still wait under a key of that
  // bucket enter the heap, in the order they were added, until one does.
  std::vector<std::uint32_t> bucket;
  const auto refill = [&] {
    std::uint32_t number;
    while (waiting.takeNext(number, bucket)) {
      for (const std::uint32_t e : bucket)
        if (keyed[e] == kWaiting && qz::meshlib::tKeyBuckets::bucketOf(pricing[e].cost) == number) {
          heap.insert(e, pricing[e].cost);
          keyed[e] = kInHeap;
        }
      if (heap.size() != 0) return;
    }
  };

  // Per vertex, when it last moved and took new quadrics (as a survivor).
  std::vector<std::uint32_t> movedIn(list.vertices, 0);
  // Per vertex, when its ring was last forgotten.
  std::vector<std::uint32_t> ringForgottenIn(list.vertices, 0);
  std::uint32_t stamp = 0;
  const auto forgetRing = [&](std::uint32_t v) {
    ringKnown[v] = false;
    ringForgottenIn[v] = stamp;
  };
  const auto ringOf = [&](std::uint32_t v) -> const Metric::tFaceRing& {
    if (!ringKnown[v]) {
      Metric::collectFaces(v, edges, edgeParents, vertexMaps, rings[v]);
      ringKnown[v] = true;
    }
    return rings[v];
  };
  Metric::tVertexMap merged;
  // What the re-pricing of one collapse does to the heap, in order: an edge
  // leaves it, enters it with a new key, or both.
  struct tHeapStep {
    std::uint32_t edge;
    float key;
    bool remove;
    bool insert;
  };
  std::vector<tHeapStep> heapSteps;
  std::vector<std::uint32_t> neighboursOfP;
  std::vector<std::uint32_t> removals;
  std::vector<std::uint32_t> visited;
  for (unsigned int i = 0; i < iterations; ++i) {
    stamp = i + 1;
    if (notifier) notifier->setCurrentStepProgress(double(i) / double(iterations));
    if (heap.size() == 0) refill();
    if (heap.size() == 0 || !(heap.top().second < bound)) break;
    const auto [n, key] = heap.top();
    // What the collapse reads first is asked for before the heap's walk,
    // and what those records name once they are there.
    __builtin_prefetch(&edges[n]);
    __builtin_prefetch(&edgeParents[n]);
    __builtin_prefetch(&pricing[n]);
    heap.remove(n);
    keyed[n] = kUnkeyed;
    if (edgeParents[n] != n) continue;
    for (const std::uint32_t t : {edges[n].triangle0, edges[n].triangle1}) {
      if (t == kNoTriangle) continue;
      __builtin_prefetch(&triangleEdges[t]);
      __builtin_prefetch(&list.corners[3 * std::size_t(t)]);
    }
    for (const std::uint32_t end : {edges[n].vertex0, edges[n].vertex1}) {
      __builtin_prefetch(&vertexParents[end]);
      __builtin_prefetch(&vertexMaps[end]);
    }
    const std::uint32_t o = findRoot(vertexParents, edges[n].vertex0);
    const std::uint32_t p = findRoot(vertexParents, edges[n].vertex1);
    // The cost again only feeds the check of the first iterations' keys.
    // The placement of the edge's last pricing stands while neither end has
    // moved since: the same ends, quadrics and positions give it again.
    tVector3f position;
    float estimated = key;
    const Metric::tPlacement& placed = pricing[n].placement;
    if (i < 100)
      estimated = metric.estimateEdgeCost(n, mesh, edges, vertexParents, edgeParents, vertexMaps, position);
    else if (placed.unvetoed && movedIn[o] <= pricing[n].pricedIn && movedIn[p] <= pricing[n].pricedIn)
      position = placed.position;
    else
      position = metric.placeEdge(n, mesh, edges, vertexParents);
    if (o == p) continue;
    const auto opposite = [&](std::uint32_t t) {
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = findRoot(vertexParents, list.corners[3 * t + std::uint32_t(k)]);
        if (v != o && v != p) return v;
      }
      return o;
    };
    const std::uint32_t q = opposite(edges[n].triangle0), s = opposite(edges[n].triangle1);
    if (triangleCounts[q] < 4 || triangleCounts[s] < 4) continue;

    // Link condition: the two ends share no neighbour but q and s (p's
    // neighbours' representatives found once). The maps of the neighbours,
    // which the re-pricing reads, are asked for here, well before.
    neighboursOfP.clear();
    for (const auto& [other, f] : vertexMaps[p]) {
      const std::uint32_t a = findRoot(vertexParents, other);
      __builtin_prefetch(&vertexMaps[a]);
      neighboursOfP.push_back(a);
    }
    bool shared = false;
    for (const auto& [around, e] : vertexMaps[o]) {
      const std::uint32_t a = findRoot(vertexParents, around);
      __builtin_prefetch(&vertexMaps[a]);
      if (a == q || a == s) continue;
      if (std::find(neighboursOfP.begin(), neighboursOfP.end(), a) != neighboursOfP.end()) {
        shared = true;
        break;
      }
    }
    if (shared) continue;

    // The side edges of each disappearing triangle: the one at p merges
    // into the one at o, which takes the merged edge's other triangle.
    for (const std::uint32_t f : {edges[n].triangle0, edges[n].triangle1}) {
      std::uint32_t sides[2], count = 0;
      for (const std::uint32_t e : triangleEdges[f]) {
        const std::uint32_t root = findRoot(edgeParents, e);
        if (root != n && count < 2) sides[count++] = root;
      }
      if (count < 2) continue;
      const auto touches = [&](std::uint32_t e, std::uint32_t v) {
        return findRoot(vertexParents, edges[e].vertex0) == v || findRoot(vertexParents, edges[e].vertex1) == v;
      };
      const bool firstAtP = touches(sides[0], p);
      const std::uint32_t gone = firstAtP ? sides[0] : sides[1], kept = firstAtP ? sides[1] : sides[0];
      const tEdge& goneEdge = edges[gone];
      const std::uint32_t beyond = goneEdge.triangle0 == f ? goneEdge.triangle1 : goneEdge.triangle0;
      tEdge& keptEdge = edges[kept];
      (keptEdge.triangle0 == f ? keptEdge.triangle0 : keptEdge.triangle1) = beyond;
      for (const std::uint32_t side : {gone, kept})
        for (const std::uint32_t end : {edges[side].vertex0, edges[side].vertex1})
          forgetRing(findRoot(vertexParents, end));
      edgeParents[gone] = kept;
      heap.remove(gone);
      keyed[gone] = kUnkeyed;
      if (!collapsible(kept)) {
        heap.remove(kept);
        keyed[kept] = kUnkeyed;
      }
    }
    --triangleCounts[q];
    --triangleCounts[s];

    // The merged map names each edge by its representative: every reader
    // goes through the representatives, and the estimates, which may not
    // shorten chains, then find short ones. The entries of the neighbours'
    // maps are asked for here, their headers having come since the link
    // test, and the quadrics and position of each neighbour, which the
    // estimates of the edges at the survivor read.
    const auto mergeIn = [&](std::uint32_t a, std::uint32_t e) {
      const Metric::tVertexMap& map = vertexMaps[a];
      if (!map.empty()) __builtin_prefetch(&*map.begin());
      qz::meshlib::prefetchSpan(&metric.errorQuadrics[a], sizeof(metric.errorQuadrics[a]));
      qz::meshlib::prefetchSpan(&metric.placementQuadrics[a], sizeof(metric.placementQuadrics[a]));
      __builtin_prefetch(&vertices.Position3(int(a)));
      merged[a] = findRoot(edgeParents, e);
    };
    merged.clear();
    for (const auto& [around, e] : vertexMaps[o])
      if (const std::uint32_t a = findRoot(vertexParents, around); a != p) mergeIn(a, e);
    for (const auto& [around, e] : vertexMaps[p])
      if (const std::uint32_t a = findRoot(vertexParents, around); a != o) mergeIn(a, e);
    if (!(estimated == key) && i < 100)
      std::cout << "error at edge " << n << " (iteration" << i << "): " << estimated << " != " << key << std::endl;

    const std::uint32_t survivor = std::min(o, p), other = std::max(o, p);
    vertexParents[other] = survivor;
    triangleCounts[survivor] += triangleCounts[other] - 4;
    vertices.Position3(int(survivor)) = position;
    if (colours) vertices.Color3(0, int(survivor)) = Wm4::ColorRGB(0.2f, 0.2f, 1.0f);
    // The survivor's old map keeps its storage for the next merge.
    vertexMaps[survivor].swap(merged);
    vertexMaps[other].clear();
    const Metric::tVertexMap& around = vertexMaps[survivor];
    forgetRing(o);
    forgetRing(p);
    metric.collapseEdge(tEdge{o, p, edges[n].triangle0, edges[n].triangle1});
    movedIn[survivor] = stamp;
    faceMoves.merge(o, p, survivor, stamp);

    heapSteps.clear();

    // Every edge of every neighbour of the survivor is re-priced, once
    // however many neighbours list it (nothing an estimate reads changes in
    // between), and re-keyed unless it is keyed with that very cost: most
    // of them are, and each heap operation is a walk down the tree.
    // The heap and the buckets end up with the keys that a remove and insert
    // on every visit would leave in a heap of all edges, in another shape:
    // of two equal keys (flat regions cost exactly 0) another one may pop
    // first, so the collapse order, though the same on every run, is not
    // that of re-keying on every visit, which costs 1.7 times as long on a
    // 1M-triangle sphere.
    // The edges are gathered first, in the order visited, each pass asking
    // the memory for what the next one reads: the edges' parents, then
    // their records and pricing (nothing gathered changes while the edges
    // are priced). A merged edge left the heap when it merged, so only its
    // representative is gathered. They are written to the front of visited,
    // which only grows, sized from the maps.
    std::size_t listed = 0;
    for (const auto& [neighbour, unused] : around) {
      const Metric::tVertexMap& map = vertexMaps[findRoot(vertexParents, neighbour)];
      listed += map.size();
    }
    if (visited.size() < listed) visited.resize(listed);
    std::uint32_t* const gathered = visited.data();
    std::size_t count = 0;
    for (const auto& [neighbour, unused] : around)
      for (const auto& [next, e] : vertexMaps[findRoot(vertexParents, neighbour)]) {
        __builtin_prefetch(&edgeParents[e]);
        gathered[count++] = e;
      }
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t e = findRoot(edgeParents, gathered[k]);
      gathered[k] = e;
      __builtin_prefetch(&pricing[e]);
      __builtin_prefetch(&edges[e]);
    }
    for (std::size_t k = 0; k < count; ++k) {
      // keyed spares the heap's index table the look-up of an edge that is
      // not in it.
      const std::uint32_t c = gathered[k];
      tPricing& priced = pricing[c];
      const std::uint32_t last = priced.pricedIn;
      if (last == stamp) continue;
      priced.pricedIn = stamp;
      if (!collapsible(c)) {
        priced.placement = Metric::tPlacement{};
        if (keyed[c] == kInHeap) heapSteps.push_back({c, 0.0f, true, false});
        keyed[c] = kUnkeyed;
        continue;
      }
      const std::uint32_t v0 = findRoot(vertexParents, edges[c].vertex0);
      const std::uint32_t v1 = findRoot(vertexParents, edges[c].vertex1);
      // Too many faces around it, keyed at +infinity: so it stays while
      // neither end's ring changes (its ends merging, or its own triangles
      // changing, forget them).
      const bool crowded = priced.placement.crowded && keyed[c] != kUnkeyed;
      if (crowded && ringForgottenIn[v0] <= last && ringForgottenIn[v1] <= last) continue;
      const Metric::tFaceRing& ring0 = ringOf(v0);
      const Metric::tFaceRing& ring1 = ringOf(v1);
      // So does one with an end whose faces overflow its ring.
      if (crowded && (ring0.more || ring1.more)) continue;
      // An edge neither of whose ends moved since its last estimate, which
      // no face vetoed, keeps its placement and its cost but for the faces
      // with a corner that moved since: the faces around a vertex that
      // does not move only ever become fewer. Not every such collapse
      // re-priced the edge: a neighbour across an edge of one triangle may
      // be missing from the survivor's map. One that a face vetoed stays
      // vetoed while that face is around it and unmoved.
      const bool kept = priced.placement.unvetoed || priced.placement.vetoingFace != kNoTriangle;
      const bool unmoved = kept && movedIn[v0] <= last && movedIn[v1] <= last;
      const float cost =
          unmoved ? metric.reestimateEdgeCost(c, mesh, edges, vertexParents, faceMoves.faces, ring0, ring1, movedIn,
                                              last, priced.placement)
                  : metric.estimateEdgeCost(c, mesh, edges, vertexParents, faceMoves.faces, ring0, ring1,
                                            priced.placement);
      if (keyed[c] != kUnkeyed && cost == priced.cost) continue;
      // The heap holds the keys of the buckets taken, before and after: a
      // key above them waits in its bucket.
      const bool leaves = keyed[c] == kInHeap, enters = finite(cost) && waiting.taken(cost);
      if (leaves || enters) heapSteps.push_back({c, cost, leaves, enters});
      if (!enters && finite(cost)) waiting.add(c, cost);
      keyed[c] = enters ? kInHeap : kWaiting;
      priced.cost = cost;
    }

    // The estimates do not read the heap: it takes the changes afterwards,
    // in the same order, its removals' walks down the tree made at once.
    removals.clear();
    for (const tHeapStep& step : heapSteps)
      if (step.remove) removals.push_back(step.edge);
    heap.prefetchRemovals(removals.data(), removals.size());
    for (const tHeapStep& step : heapSteps) {
      if (step.remove) heap.remove(step.edge);
      if (step.insert) heap.insert(step.edge, step.key);
    }
  }
  if (notifier) notifier->setCurrentStepProgress(1.0);
}

void tCollapse::rebuild() {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  std::vector<std::uint32_t> kept;
  kept.reserve(3 * std::size_t(list.triangles));
  std::vector<std::uint32_t> numbers(list.vertices, 0);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    std::uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = findRoot(vertexParents, list.corners[3 * t + std::uint32_t(k)]);
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) continue;
    for (const std::uint32_t v : c) {
      numbers[v] = 1;
      kept.push_back(v);
    }
  }
  std::uint32_t used = 0;
  for (std::uint32_t& number : numbers) number = number ? used++ : 0xFFFFFFFFu;

  const qz::qzAttributes& attributes = vertices.GetAttributes();
  const bool normals = attributes.HasNormal(), colours = attributes.HasColor(0);
  qz::qzPointer<qz::qzVertexBuffer> newVertices = new qz::qzVertexBuffer(attributes, int(used));
  for (std::uint32_t v = 0; v < list.vertices; ++v) {
    if (numbers[v] == 0xFFFFFFFFu) continue;
    const int to = int(numbers[v]);
    newVertices->Position3(to) = vertices.Position3(int(v));
    if (normals) newVertices->Normal3(to) = vertices.Normal3(int(v));
    if (colours) newVertices->Color3(0, to) = vertices.Color3(0, int(v));
  }
  qz::qzPointer<qz::qzIndexBuffer> newIndices = new qz::qzIndexBuffer(int(kept.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < kept.size(); ++i) (*newIndices)[int(i)] = std::int32_t(numbers[kept[i]]);
  mesh.setIndexBuffer(newIndices.get());
  mesh.setVertexBuffer(newVertices.get());
}

} // namespace

void qzMeshProcessing::GenericEdgeCollapse(qz::qzTriMesh& mesh, qzQuadricErrorMetric& metric, unsigned int target,
                                           float errorBound, const std::vector<bool>* mask,
                                           qz::qzProgressNotifierInterface* notifier) {
  metric.squaredErrorBound = errorBound * errorBound;
  tCollapse collapse{mesh, metric, mask, {}, {}, {}, {}, {}, {}, {}};
  if (!qz::meshlib::readTriangleList(mesh, "GenericEdgeCollapse", collapse.list)) return;
  if ((mask && mask->size() != collapse.list.triangles) || !collapse.build()) {
    std::cout << kNotManifold << std::endl;
    return;
  }
  const std::uint32_t vertexCount = collapse.list.vertices, triangles = collapse.list.triangles;
  collapse.vertexParents.resize(vertexCount);
  for (std::uint32_t v = 0; v < vertexCount; ++v) collapse.vertexParents[v] = v;
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  if (vertices.GetAttributes().HasColor(0))
    for (std::uint32_t v = 0; v < vertexCount; ++v) vertices.Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 0.2f, 0.2f);
  collapse.edgeParents.resize(collapse.edges.size());
  for (std::uint32_t e = 0; e < collapse.edgeParents.size(); ++e) collapse.edgeParents[e] = e;

  const unsigned int iterations = triangles >= target && triangles - target >= 2 ? (triangles - target) / 2 : 0;
  collapse.run(iterations, metric.squaredErrorBound, notifier);
  collapse.rebuild();
}
