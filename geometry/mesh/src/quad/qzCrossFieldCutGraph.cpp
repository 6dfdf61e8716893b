#include "qzCrossFieldData.h"

#include <qzMeshLib/qzIndexedHeap.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t kNone = qzMeshProperties::tEdgeProperty::kNoTriangle;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kTries = 64;

} // namespace

void qzCrossField::computeCutGraph() {
  const tFieldMeshData& work = *mWorkingData;
  const auto& edges = *work.mEdges;
  const std::uint32_t n = mNoTriangles, E = work.mEdgeCount;
  const auto other = [&](std::uint32_t e, std::uint32_t v) {
    return work.edge(e).vertex0 == v ? work.edge(e).vertex1 : work.edge(e).vertex0;
  };
  mCutGraph.assign(E, false);
  std::vector<bool> onCut(mNoVertices, false);

  // The edges left when a breadth-first tree of the triangles from one seed
  // is taken out and the dangling branches are pruned; of 64 evenly spread
  // seeds the one leaving the fewest edges is kept. A mesh without
  // triangles has no seed.
  std::vector<bool> cut;
  std::uint32_t bestSeed = 0, bestSize = std::numeric_limits<std::uint32_t>::max();
  for (std::uint32_t f = 0; f < kTries && n > 0; ++f) {
    const std::uint32_t seed =
        f + 1 == kTries ? bestSeed : std::uint32_t(float(f) / float(kTries) * float(n - 1));
    cut.assign(E, true);
    std::vector<float> distance(n, kInfinity);
    qzIndexedHeap<float> heap(n);
    distance[seed] = 0.0f;
    heap.insert(seed, 0.0f);
    while (heap.size() > 0) {
      const std::uint32_t t = heap.top().first;
      heap.remove(t);
      // With unit steps a triangle's first distance is its least, so a
      // reached triangle is never relaxed again.
      for (const std::uint32_t e : edges.triangleEdges[t]) {
        const std::uint32_t u = work.across(e, t);
        if (u == kNone || distance[u] != kInfinity) continue;
        distance[u] = distance[t] + 1.0f;
        heap.insert(u, distance[u]);
        cut[e] = false;
      }
    }
    std::vector<std::uint32_t> count(mNoVertices, 0);
    for (std::uint32_t e = 0; e < E; ++e)
      if (cut[e]) ++count[work.edge(e).vertex0], ++count[work.edge(e).vertex1];
    for (std::uint32_t v = 0; v < mNoVertices; ++v)
      for (std::uint32_t at = v; count[at] == 1;) {
        const auto& incident = edges.getVertexEdges(at);
        const std::uint32_t e = *std::find_if(incident.begin(), incident.end(),
                                              [&](std::uint32_t k) { return cut[k]; });
        cut[e] = false;
        --count[work.edge(e).vertex0];
        --count[work.edge(e).vertex1];
        at = other(e, at);
      }
    const std::uint32_t size = std::uint32_t(std::count(cut.begin(), cut.end(), true));
    if (size == 0) break;
    if (size < bestSize) {
      bestSize = size;
      bestSeed = seed;
    }
  }
  for (std::uint32_t e = 0; e < E; ++e)
    if (cut[e]) {
      mCutGraph[e] = true;
      onCut[work.edge(e).vertex0] = onCut[work.edge(e).vertex1] = true;
    }

  // Every singular vertex a path reaches is joined to the cut by a path of
  // fewest edges, the geometric length separating near-equal paths; the
  // nearest is joined first and the cut grows with each path.
  if (std::find(onCut.begin(), onCut.end(), true) == onCut.end() && !mSingularVertices.empty())
    onCut[mSingularVertices.front()] = true;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  qzBBox box;
  for (std::uint32_t v = 0; v < mNoVertices; ++v) box.selfExpand(vertices.Position3(int(v)));
  const float diagonal = mNoVertices > 0 ? (box.getMaxPoint() - box.getMinPoint()).Length() : 0.0f;
  const auto step = [&](std::uint32_t a, std::uint32_t b) {
    // A mesh whose vertices all coincide has no length to measure.
    if (!(diagonal > 0.0f)) return 1.0f;
    return 1.0f +
           0.001f * (vertices.Position3(int(a)) - vertices.Position3(int(b))).Length() / diagonal;
  };
  for (;;) {
    std::vector<float> distance(mNoVertices, kInfinity);
    std::vector<std::uint32_t> predecessor(mNoVertices, kNone);
    qzIndexedHeap<float> heap(mNoVertices);
    for (std::uint32_t v = 0; v < mNoVertices; ++v)
      if (onCut[v]) {
        distance[v] = 0.0f;
        heap.insert(v, 0.0f);
      }
    while (heap.size() > 0) {
      const std::uint32_t a = heap.top().first;
      heap.remove(a);
      for (const std::uint32_t e : edges.getVertexEdges(a)) {
        const std::uint32_t b = other(e, a);
        const float candidate = distance[a] + step(a, b);
        if (!(candidate < distance[b])) continue;
        const bool queued = distance[b] != kInfinity;
        distance[b] = candidate;
        predecessor[b] = a;
        if (queued)
          heap.update(b, candidate);
        else
          heap.insert(b, candidate);
      }
    }
    std::uint32_t chosen = kNone;
    for (const std::uint32_t v : mSingularVertices)
      if (!onCut[v] && distance[v] != kInfinity &&
          (chosen == kNone || distance[v] < distance[chosen]))
        chosen = v;
    if (chosen == kNone) break;
    for (std::uint32_t t = chosen; !onCut[t];) {
      const std::uint32_t w = predecessor[t];
      const auto& incident = edges.getVertexEdges(t);
      mCutGraph[*std::find_if(incident.begin(), incident.end(),
                              [&](std::uint32_t k) { return other(k, t) == w; })] = true;
      onCut[t] = true;
      t = w;
    }
  }
}
