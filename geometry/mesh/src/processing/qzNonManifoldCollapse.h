#pragma once

// The engine of the non-manifold edge collapse: triangle and edge tables,
// per-vertex triangle and edge sets, union-find parents and the heap of edge
// costs, built from one mesh, and the collapse loop over them. The entry
// points of qzMeshProcessing and the progressive geometry drive it; each
// instance serves one run on the caller's thread and frees its tables with
// it. The mesh's positions (and, with the colour step, colour 0) are written
// in place; the index buffer is only read.

#include "processing/qzMeshCompaction.h"

#include <qzMeshLib/qzBalancedQuadricErrorMetric.h>
#include <qzMeshLib/qzIndexedHeap.h>
#include <qzMeshLib/qzVertexSets.h>

#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
} // namespace qz

namespace qz::meshlib {

using tBalancedMetric = qzMeshProcessing::qzBalancedQuadricErrorMetric<double>;

/// What a driver of the loop does around each collapse.
class qzCollapseListener {
public:
  virtual ~qzCollapseListener() = default;
  /// Before the two vertices move (kept < gone are representatives); the
  /// key the edge left the heap with; triangles removed before it.
  virtual void beforeCollapse(std::uint32_t kept, std::uint32_t gone, float key, std::uint64_t removed) = 0;
  /// After the triangle and edge steps: both vertices sit at x; removed now
  /// counts this collapse's triangles.
  virtual void afterCollapse(std::uint32_t kept, std::uint32_t gone, const Wm4::Vector3<float>& x,
                             std::uint64_t removed) = 0;
};

class qzNonManifoldCollapse {
public:
  struct tOptions {
    /// Colour 0 of every vertex becomes (1, 0.2, 0.2) when the layout has it.
    bool colour = true;
    /// Adds the pairs of vertices closer than pairDistance x the largest side.
    bool pairSearch = false;
    float pairDistance = 0.0f;
  };

  /// The whole set-up: tables, metric (init) and heap. The mesh and metric
  /// are the caller's and must outlive the engine.
  qzNonManifoldCollapse(qz::qzTriMesh& mesh, tBalancedMetric& metric, const tOptions& options,
                        qz::qzProgressNotifierInterface* progress);

  /// Collapses the cheapest edge while fewer than `target` triangles were
  /// removed (counting across runs), the heap is not empty and its key is
  /// below `keyLimit`.
  void run(std::uint64_t target, float keyLimit, qzCollapseListener* listener);

  /// The vertex's representative; shortens its path.
  std::uint32_t representative(std::uint32_t v) { return FindRepresentative(v, mParents); }
  static std::uint32_t FindRepresentative(std::uint32_t x, std::vector<std::uint32_t>& parents);

  std::uint64_t removed() const { return mRemoved; }
  std::uint32_t triangleCount() const { return std::uint32_t(mTriangles.size()); }
  const std::vector<double>& costs() const { return mCosts; }
  /// The ascending numbers of the live triangles at a representative (the
  /// span holds until the next collapse).
  std::span<const std::uint32_t> trianglesAt(std::uint32_t v) const { return mSets.triangles(v); }
  /// Corners as last rewritten: representatives for the triangles in a
  /// representative's set.
  const tBalancedMetric::tTriangle& triangle(std::uint32_t t) const { return mTriangles[t]; }
  /// The ascending numbers of the live edges at a representative, and an
  /// edge's ends as last rewritten (representatives for those edges).
  std::span<const std::uint32_t> edgesAt(std::uint32_t v) const { return mSets.edges(v); }
  const tBalancedMetric::tEdge& edge(std::uint32_t e) const { return mEdges[e]; }
  /// The input triangles whose three representatives differ, over those
  /// representatives renumbered in ascending order.
  tCompaction compaction();

private:
  /// The edge's key: its cost, as a float.
  float estimate(std::uint32_t edge) const;
  /// The edges of one end's set in the collapse of gone into kept, their
  /// ends rewritten, as (neighbour, edge) ordered by neighbour, equal
  /// neighbours by edge number, into `out`.
  void neighbourList(std::span<const std::uint32_t> edgeSet, std::uint32_t kept, std::uint32_t gone,
                     std::vector<std::uint64_t>& out);
  /// Where the mesh's positions lie: vertex v's at base + v x stride.
  struct tPositionBytes {
    const std::byte* base;
    std::size_t stride;
  };
  /// Ask the memory for both lines of v's sets.
  void prefetchSlot(std::uint32_t v) const;
  /// Ask the memory for what the estimates at representative v read after
  /// its triangle set: the triangles, then their corners' positions (best
  /// once the triangles have come).
  void prefetchTrianglesAt(std::uint32_t v) const;
  void prefetchCornersAt(std::uint32_t v, const tPositionBytes& positions) const;

  qz::qzTriMesh& mMesh;
  tBalancedMetric& mMetric;
  qz::qzProgressNotifierInterface* mProgress;
  std::vector<tBalancedMetric::tTriangle> mTriangles;
  std::vector<tBalancedMetric::tEdge> mEdges;
  /// Each vertex's triangles and edges, side by side.
  qzVertexSets mSets;
  std::vector<std::uint32_t> mParents;
  std::vector<double> mCosts;
  std::unique_ptr<qzIndexedHeap<float>> mHeap;
  std::uint64_t mRemoved = 0;
  // Work lists of one collapse, kept between collapses.
  std::vector<std::uint32_t> mDead, mMoved;
  std::vector<std::uint64_t> mKeptList, mGoneList, mSortScratch;
  std::vector<std::uint32_t> mQueued;
  /// What the heap does with each edge of a collapse's merge, in order:
  /// re-key it, or remove it.
  struct tStep {
    std::uint32_t edge;
    /// The end other than the kept vertex.
    std::uint32_t far;
    float key;
    bool rekey;
  };
  std::vector<tStep> mSteps;
  /// The kept vertex's triangles, read once for all the estimates of a
  /// collapse.
  tBalancedMetric::tPreparedVertex mPrepared;
};

/// Adds to `pairs` (each as smaller << 32 | larger, in any order and maybe
/// repeated) the pairs of vertices closer than pairDistance x the largest
/// side of the bounding box, found in eight grids of cells of that size
/// whose origins are shifted by half a cell per axis bit. Resets the
/// notifier and reports its progress when there is work.
void CollectCloseVertexPairs(const qz::qzTriMesh& mesh, std::vector<std::uint64_t>& pairs, float pairDistance,
                             qz::qzProgressNotifierInterface* progress);

} // namespace qz::meshlib
