#include "processing/qzNonManifoldCollapse.h"
#include "processing/qzPrefetch.h"

#include <qzMeshLib/qzDefaultHash.h>
#include <qzMeshLib/qzRadixSort.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace qz::meshlib {

namespace {

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
  return std::uint64_t(std::min(a, b)) << 32 | std::max(a, b);
}

} // namespace

std::uint32_t qzNonManifoldCollapse::FindRepresentative(std::uint32_t x, std::vector<std::uint32_t>& parents) {
  std::uint32_t at = x;
  while (parents[at] != at) {
    at = parents[at];
    parents[x] = at;
  }
  return at;
}

qzNonManifoldCollapse::qzNonManifoldCollapse(qz::qzTriMesh& mesh, tBalancedMetric& metric, const tOptions& options,
                                             qz::qzProgressNotifierInterface* progress)
    : mMesh(mesh), mMetric(metric), mProgress(progress) {
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  const std::uint32_t V = std::uint32_t(vertices.GetVertexQuantity());
  const std::uint32_t T = std::uint32_t(indices.GetIndexQuantity() / 3);
  const std::uint32_t* corners = reinterpret_cast<const std::uint32_t*>(indices.getData());

  // Every side of two different corners, degenerate triangles included, as
  // its larger corner listed at its smaller one: counted, placed, then each
  // list sorted, which gives the sides in ascending pair order. A pair that
  // one side alone joins is a boundary, which the metric weights.
  std::vector<std::size_t> starts(std::size_t(V) + 1, 0);
  const auto sides = [corners](std::uint32_t t, const auto& side) {
    const std::uint32_t a = corners[3 * t], b = corners[3 * t + 1], c = corners[3 * t + 2];
    if (a != b) side(std::min(a, b), std::max(a, b));
    if (b != c) side(std::min(b, c), std::max(b, c));
    if (c != a) side(std::min(c, a), std::max(c, a));
    return a != b && b != c && c != a;
  };
  for (std::uint32_t t = 0; t < T; ++t)
    sides(t, [&starts](std::uint32_t smaller, std::uint32_t) { ++starts[std::size_t(smaller) + 1]; });
  for (std::uint32_t v = 0; v < V; ++v) starts[v + 1] += starts[v];
  std::vector<std::uint32_t> larger(starts[V]);
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    mTriangles.assign(T, {0, 0, 0});
    mSets = qzVertexSets(V);
    for (std::uint32_t t = 0; t < T; ++t)
      if (sides(t, [&](std::uint32_t smaller, std::uint32_t bigger) { larger[next[smaller]++] = bigger; })) {
        const std::uint32_t a = corners[3 * t], b = corners[3 * t + 1], c = corners[3 * t + 2];
        mTriangles[t] = {a, b, c};
        for (const std::uint32_t corner : {a, b, c}) mSets.append(corner, qzVertexSets::kTriangles, t);
      }
  }
  std::vector<std::uint64_t> boundaries, pairs;
  pairs.reserve(starts[V]);
  for (std::uint32_t v = 0; v < V; ++v) {
    const auto first = larger.begin() + std::ptrdiff_t(starts[v]);
    const auto last = larger.begin() + std::ptrdiff_t(starts[v + 1]);
    std::sort(first, last);
    for (auto at = first; at != last;) {
      const auto end = std::find_if(at, last, [at](std::uint32_t w) { return w != *at; });
      if (end == at + 1) boundaries.push_back(pairKey(v, *at));
      pairs.push_back(pairKey(v, *at));
      at = end;
    }
  }
  larger = {};
  starts = {};
  if (options.pairSearch) {
    const std::size_t sideCount = pairs.size();
    CollectCloseVertexPairs(mesh, pairs, options.pairDistance, progress);
    if (pairs.size() > sideCount) {
      RadixSortKeys64(pairs.data(), pairs.size(), std::vector<std::uint64_t>(pairs.size()).data());
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
  }
  mEdges.resize(pairs.size());
  for (std::size_t e = 0; e < pairs.size(); ++e) mEdges[e] = {std::uint32_t(pairs[e] >> 32), std::uint32_t(pairs[e])};
  pairs = {};
  mParents.resize(V);
  for (std::uint32_t v = 0; v < V; ++v) mParents[v] = v;
  if (options.colour && vertices.GetAttributes().HasColor(0))
    for (std::uint32_t v = 0; v < V; ++v) vertices.Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 0.2f, 0.2f);

  for (std::uint32_t e = 0; e < mEdges.size(); ++e)
    for (const std::uint32_t end : mEdges[e]) mSets.append(end, qzVertexSets::kEdges, e);

  const std::uint32_t E = std::uint32_t(mEdges.size());
  mHeap = std::make_unique<qzIndexedHeap<float>>(E);
  mCosts.assign(E, 0.0);
  mMetric.init(mesh, mEdges, mParents, mSets, mTriangles, boundaries, mCosts);
  for (std::uint32_t e = 0; e < E; ++e) mHeap->insert(e, float(mCosts[e]));

  // The loop keeps the ends of the edges and the corners of the triangles in
  // the sets representatives (see run and neighbourList).
  mPrepared.representativesOnly = true;
  for (auto* list : {&mDead, &mMoved, &mQueued}) list->reserve(2048);
  mSteps.reserve(2048);
  for (auto* list : {&mKeptList, &mGoneList, &mSortScratch}) list->reserve(2048);
}

float qzNonManifoldCollapse::estimate(std::uint32_t edge) const {
  double x, y, z;
  return float(mMetric.estimateEdgeCost(edge, mMesh, mEdges, mParents, mSets, mTriangles, mPrepared, x, y, z));
}

void qzNonManifoldCollapse::neighbourList(std::span<const std::uint32_t> edgeSet, std::uint32_t kept,
                                          std::uint32_t gone, std::vector<std::uint64_t>& out) {
  // Records (neighbour << 32 | edge): ascending order is by neighbour, and
  // by edge number among equal neighbours, the order of a stable sort of
  // the ascending edge set by neighbour. Each collapse rewrites the edges at
  // both its ends, so the ends of an edge in a set are representatives but
  // for gone.
  out.clear();
  for (const std::uint32_t e : edgeSet) {
    tBalancedMetric::tEdge& ends = mEdges[e];
    for (std::uint32_t& end : ends)
      if (end == gone) end = kept;
    const std::uint32_t neighbour = ends[0] == kept ? ends[1] : ends[0];
    out.push_back(std::uint64_t(neighbour) << 32 | e);
  }
  if (out.size() <= 64) {
    std::sort(out.begin(), out.end());
    return;
  }
  // Long lists by the radix sort on the neighbour (the records' first
  // 32-bit field once the halves are swapped).
  for (std::uint64_t& r : out) r = std::rotl(r, 32);
  mSortScratch.resize(out.size());
  RadixSortByKey32(out.data(), out.size(), mSortScratch.data());
  for (std::uint64_t& r : out) r = std::rotl(r, 32);
}

void qzNonManifoldCollapse::prefetchSlot(std::uint32_t v) const {
  __builtin_prefetch(mSets.line(v, qzVertexSets::kTriangles));
  __builtin_prefetch(mSets.line(v, qzVertexSets::kEdges));
}

void qzNonManifoldCollapse::prefetchTrianglesAt(std::uint32_t v) const {
  for (const std::uint32_t t : mSets.triangles(v)) prefetchSpan(&mTriangles[t], sizeof mTriangles[t]);
}

void qzNonManifoldCollapse::prefetchCornersAt(std::uint32_t v, const tPositionBytes& positions) const {
  for (const std::uint32_t t : mSets.triangles(v))
    for (const std::uint32_t corner : mTriangles[t])
      prefetchSpan(positions.base + std::size_t(corner) * positions.stride, 3 * sizeof(float));
}

void qzNonManifoldCollapse::run(std::uint64_t target, float keyLimit, qzCollapseListener* listener) {
  qz::qzVertexBuffer& vertices = *mMesh.getVertexBuffer();
  const tPositionBytes positions{vertices.getDataByte() + vertices.GetAttributes().GetPositionOffsetByte(),
                                 std::size_t(vertices.GetVertexSizeByte())};
  while (mRemoved < target) {
    if (mProgress) mProgress->setCurrentStepProgress(float(mRemoved) / float(target));
    if (mHeap->size() == 0) break;
    const auto [o, key] = mHeap->top();
    // A key that is not a number is +infinity in the heap, never below a limit.
    if (!(key < keyLimit)) break;
    // An edge in the heap is in its ends' sets, so its ends are
    // representatives (see neighbourList).
    const auto [u, v] = mEdges[o];
    // What the collapse reads first is asked for before the heap's walk
    // down the tree, so that both wait on memory together.
    for (const std::uint32_t end : {u, v}) {
      prefetchSlot(end);
      mMetric.prefetchVertex(end, mMesh);
    }
    mHeap->remove(o);
    if (u == v) continue;  // never a live edge: both ends merged already
    const std::uint32_t kept = std::min(u, v), gone = std::max(u, v);
    if (listener) listener->beforeCollapse(kept, gone, key, mRemoved);
    for (const std::uint32_t end : {kept, gone}) prefetchTrianglesAt(end);

    // The combination's optimum is the edge's position; its cost is not
    // used again.
    mMetric.collapseEdge(u, v);
    const Wm4::Vector3<float> X = mMetric.placement(u);
    vertices.Position3(int(u)) = X;
    vertices.Position3(int(v)) = X;
    mParents[gone] = kept;

    // Triangles: those of kept that lost a side die; those of gone move to kept.
    // Every collapse rewrites all the triangles at its two ends, so a live
    // triangle's corners are representatives, gone being the only one that
    // has just stopped being one: no parent is read.
    mDead.clear();
    mMoved.clear();
    const auto rewrite = [this, kept, gone](std::uint32_t t) {
      auto& c = mTriangles[t];
      for (auto& corner : c)
        if (corner == gone) corner = kept;
      return c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
    };
    // A dead triangle's third corner is a common neighbour: its triangle
    // set loses the triangle below and its edge set the duplicate edge
    // after the merge. Its slot is asked for when it is found, so that
    // those wait on memory together.
    const auto prefetchSetsAt = [this](std::uint32_t t) {
      for (const std::uint32_t corner : mTriangles[t]) prefetchSlot(corner);
    };
    for (const std::uint32_t t : mSets.triangles(kept))
      if (rewrite(t)) {
        mDead.push_back(t);
        prefetchSetsAt(t);
        ++mRemoved;
      }
    for (const std::uint32_t t : mSets.triangles(gone))
      if (rewrite(t)) {
        mDead.push_back(t);
        prefetchSetsAt(t);
      } else {
        mMoved.push_back(t);
      }
    mSets.merge(kept, qzVertexSets::kTriangles, mMoved);
    mSets.clear(gone, qzVertexSets::kTriangles);
    for (const std::uint32_t t : mDead) {
      const auto& c = mTriangles[t];
      mSets.erase(c[0], qzVertexSets::kTriangles, t);
      if (c[1] != c[0]) mSets.erase(c[1], qzVertexSets::kTriangles, t);
      if (c[2] != c[0] && c[2] != c[1]) mSets.erase(c[2], qzVertexSets::kTriangles, t);
    }

    // Edges: both lists by neighbour; one leading to a common neighbour is a
    // duplicate, dropped from gone's side.
    mSets.erase(kept, qzVertexSets::kEdges, o);
    mSets.erase(gone, qzVertexSets::kEdges, o);
    neighbourList(mSets.edges(kept), kept, gone, mKeptList);
    neighbourList(mSets.edges(gone), kept, gone, mGoneList);
    // Every edge listed is re-keyed below, each estimate at its far end:
    // what those read first is asked for at once, in two rounds (the
    // heap's node after its index), so that the misses overlap.
    for (const auto* list : {&mKeptList, &mGoneList})
      for (const std::uint64_t r : *list) {
        const std::uint32_t far = std::uint32_t(r >> 32);
        __builtin_prefetch(mSets.line(far, qzVertexSets::kTriangles));
        mMetric.prefetchVertex(far, mMesh);
        mHeap->prefetchIndex(std::uint32_t(r));
      }
    for (const auto* list : {&mKeptList, &mGoneList})
      for (const std::uint64_t r : *list) mHeap->prefetchNode(std::uint32_t(r));
    // The merge decides what becomes of each edge; the estimates, which
    // read neither the heap nor the edge sets, all run before the heap
    // takes their keys in the merge's order.
    mQueued.clear();
    mSteps.clear();
    const auto rekeyStep = [this](std::uint64_t r) {
      mSteps.push_back({std::uint32_t(r), std::uint32_t(r >> 32), 0.0f, true});
    };
    std::size_t i = 0, j = 0;
    while (i < mKeptList.size() && j < mGoneList.size()) {
      const std::uint32_t nk = std::uint32_t(mKeptList[i] >> 32), ng = std::uint32_t(mGoneList[j] >> 32);
      if (nk == ng) {
        const std::uint32_t duplicate = std::uint32_t(mGoneList[j]);
        mSets.erase(ng, qzVertexSets::kEdges, duplicate);
        mSteps.push_back({duplicate, ng, 0.0f, false});
        rekeyStep(mKeptList[i]);
        ++i, ++j;
      } else if (nk < ng) {
        rekeyStep(mKeptList[i++]);
      } else {
        mQueued.push_back(std::uint32_t(mGoneList[j]));
        rekeyStep(mGoneList[j++]);
      }
    }
    for (; i < mKeptList.size(); ++i) rekeyStep(mKeptList[i]);
    for (; j < mGoneList.size(); ++j) {
      mQueued.push_back(std::uint32_t(mGoneList[j]));
      rekeyStep(mGoneList[j]);
    }
    // Every edge estimated here has kept at one end; nothing the estimates
    // read changes until they are all done.
    mMetric.prepareVertex(kept, mMesh, mParents, mSets, mTriangles, mPrepared);
    // Each estimate then reads its far end's triangles, and after them their
    // corners: asked for two steps and one step ahead, when the sets they
    // come from are at hand.
    for (std::size_t k = 0; k < std::min<std::size_t>(2, mSteps.size()); ++k)
      if (mSteps[k].rekey) prefetchTrianglesAt(mSteps[k].far);
    for (std::size_t k = 0; k < mSteps.size(); ++k) {
      if (k + 2 < mSteps.size() && mSteps[k + 2].rekey) prefetchTrianglesAt(mSteps[k + 2].far);
      if (k + 1 < mSteps.size() && mSteps[k + 1].rekey) prefetchCornersAt(mSteps[k + 1].far, positions);
      tStep& step = mSteps[k];
      if (step.rekey) step.key = estimate(step.edge);
    }
    // The heap takes the keys in the merge's order; each step's node was
    // asked for with the far ends' sets.
    for (const tStep& step : mSteps)
      if (step.rekey)
        mHeap->update(step.edge, step.key);
      else
        mHeap->remove(step.edge);
    std::sort(mQueued.begin(), mQueued.end());
    mSets.merge(kept, qzVertexSets::kEdges, mQueued);
    mSets.clear(gone, qzVertexSets::kEdges);

    if (listener) listener->afterCollapse(kept, gone, X, mRemoved);
  }
  if (mProgress) mProgress->setCurrentStepProgress(1.0);
}

tCompaction qzNonManifoldCollapse::compaction() {
  const qz::qzIndexBuffer& indices = *mMesh.getIndexBuffer();
  const std::uint32_t T = std::uint32_t(indices.GetIndexQuantity() / 3);
  const std::uint32_t V = std::uint32_t(mParents.size());
  std::vector<std::uint32_t> roots(V);
  for (std::uint32_t v = 0; v < V; ++v) roots[v] = representative(v);
  const std::uint32_t* corners = reinterpret_cast<const std::uint32_t*>(indices.getData());
  std::vector<bool> keep(T);
  for (std::uint32_t t = 0; t < T; ++t) {
    const std::uint32_t a = roots[corners[3 * t]], b = roots[corners[3 * t + 1]], c = roots[corners[3 * t + 2]];
    keep[t] = a != b && b != c && c != a;
  }
  return compact(tTriangleList{T > 0 ? corners : nullptr, T, V}, keep, &roots);
}

void CollectCloseVertexPairs(const qz::qzTriMesh& mesh, std::vector<std::uint64_t>& pairs, float pairDistance,
                             qz::qzProgressNotifierInterface* progress) {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t V = std::uint32_t(vertices.GetVertexQuantity());
  qzBBox box;
  for (std::uint32_t v = 0; v < V; ++v) box.selfExpand(vertices.Position3(int(v)));
  qzBBox::tAxis axis;
  const float m = V > 0 ? box.getMaxExtent(axis) : 0.0f;
  const float d = pairDistance * m;
  // A cell too small for the box (d = 0 among them) finds nothing; so does
  // one that is not a positive number.
  if (!(d > 0.0f) || m > 2.0f * d * 10000000.0f) return;
  if (progress) progress->resetNotifier();

  const float d2 = d * d;
  std::vector<std::uint32_t> keys(V), order(V), scratch(V);
  for (std::uint32_t p = 0; p < 8; ++p) {
    // Half a cell per axis bit: two vertices closer than d/2 along every
    // axis share a cell in at least one of the eight grids, also where a
    // face of another grid runs between them.
    const Wm4::Vector3<float> origin =
        box.getMinPoint() - Wm4::Vector3<float>(float(p & 1), float((p >> 1) & 1), float((p >> 2) & 1)) * (0.5f * d);
    for (std::uint32_t v = 0; v < V; ++v) {
      const Wm4::Vector3<float> cell = (vertices.Position3(int(v)) - origin) / d;
      std::uint32_t h[3];
      for (int k = 0; k < 3; ++k) {
        // Finite positions give cells within 2 x 10^7 of the origin; others
        // are clamped rather than converted out of range.
        const float c = std::isfinite(cell[k]) ? std::clamp(cell[k], -4.0e9f, 4.0e9f) : 0.0f;
        h[k] = tDefaultHash<unsigned int>::hash(static_cast<unsigned int>(static_cast<std::int64_t>(c)));
      }
      keys[v] = std::rotl(h[2], 25) ^ std::rotl(h[1], 11) ^ h[0];
    }
    RadixSortIndicesByKey32(keys.data(), order.data(), scratch.data(), V);
    for (std::uint32_t j = 0; j < V; ++j) {
      if (progress) progress->setCurrentStepProgress(float(j) * 0.125f / float(V) + float(p) * 0.125f);
      const std::uint32_t a = order[j];
      const Wm4::Vector3<float> pa = vertices.Position3(int(a));
      for (std::uint32_t k = j + 1; k < V && keys[order[k]] == keys[a]; ++k) {
        const std::uint32_t b = order[k];
        if ((vertices.Position3(int(b)) - pa).SquaredLength() < d2) pairs.push_back(pairKey(a, b));
      }
    }
  }
}

} // namespace qz::meshlib
