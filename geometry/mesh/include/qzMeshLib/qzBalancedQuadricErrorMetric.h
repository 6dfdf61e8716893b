#pragma once

#include <qzMeshLib/qzMeshLibExport.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzVertexSets.h>

#include <Wm4/Vector3.h>

#include <array>
#include <cstdint>
#include <vector>

namespace qz::collapse {
struct tCollapseQuadric;
} // namespace qz::collapse

/// The cost model of the non-manifold edge collapse: one quadric per vertex,
/// kept relative to the vertex's own position (its centre) and weighted, so
/// that merging two vertices solves for the optimum from the weighted mean
/// of their centres. Triangle planes enter by area; a vertex pair met by one
/// triangle only (a boundary) adds 10 x its length times the distance from
/// a short copy of its direction, which pins boundary vertices. Everything
/// inside is relative to the centre of the bounding box of the positions.
///
/// A plain value owned by the caller; `init` rebuilds it for each run, after
/// which it holds that run's merged quadrics. One thread at a time.
template <>
class QZMESHLIB_EXPORT qzMeshProcessing::qzBalancedQuadricErrorMetric<double> {
public:
  /// Vertex pair (smaller, larger) of the collapse's edge table.
  using tEdge = std::array<std::uint32_t, 2>;
  /// Corners of a triangle of the collapse's triangle table.
  using tTriangle = std::array<std::uint32_t, 3>;
  /// Per vertex, the ascending numbers of the triangles (and edges) at it;
  /// the metric reads the triangles.
  using tVertexSets = qzVertexSets;

  qzBalancedQuadricErrorMetric();
  ~qzBalancedQuadricErrorMetric();
  qzBalancedQuadricErrorMetric(const qzBalancedQuadricErrorMetric& other);
  qzBalancedQuadricErrorMetric& operator=(const qzBalancedQuadricErrorMetric& other);

  /// Builds the centre and one quadric per vertex of the mesh from its index
  /// buffer (degenerate triangles included), then writes the cost of every
  /// edge into costs, which the caller sized to the edge count.
  void init(const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges, const std::vector<std::uint32_t>& parents,
            const tVertexSets& triangleSets, const std::vector<tTriangle>& triangles, std::vector<double>& costs);
  /// init as above, for a caller that already has the boundary: the vertex
  /// pairs (smaller << 32 | larger, ascending) that one triangle side alone
  /// joins among the sides of two different corners of the index buffer.
  void init(const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges, const std::vector<std::uint32_t>& parents,
            const tVertexSets& triangleSets, const std::vector<tTriangle>& triangles,
            const std::vector<std::uint64_t>& boundaries, std::vector<double>& costs);
  /// The error of merging the edge's two representatives at their optimum,
  /// +infinity when that turns over or flattens a triangle that stays (or
  /// when it is not a number); the optimum goes to x, y, z in mesh space.
  /// Reads the parents without shortening them; "error0" or "error1" on
  /// standard output for a triangle set that does not match the triangles.
  double estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                          const std::vector<std::uint32_t>& parents, const tVertexSets& triangleSets,
                          const std::vector<tTriangle>& triangles, double& x, double& y, double& z) const;
  /// One triangle of a vertex's set as the fold-over test reads it: its
  /// corners' representatives, the two corners other than the vertex (D
  /// and B) and their positions in the metric's frame, and the normal
  /// (not normalised) before the vertex moves; vectors as (x, y, z, 0).
  struct tFoldTriangle {
    std::uint32_t corners[3];
    std::uint32_t D, B;
    alignas(16) float atD[4];
    alignas(16) float atB[4];
    alignas(16) float before[4];
  };
  /// The fold-over test's reading of every triangle in one representative's
  /// set, in the set's order: for a caller that prices all the edges at
  /// that vertex in a row. Holds while the parents, the triangle sets, the
  /// triangles and the positions stay as they were; keeps its storage.
  struct tPreparedVertex {
    std::uint32_t vertex = 0xFFFFFFFFu;
    std::vector<tFoldTriangle> triangles;
    /// Set by a caller whose edges' ends and triangles' corners (those in
    /// the sets) are all representatives, as a collapse that rewrites every
    /// edge and triangle at both ends of each merge keeps them:
    /// prepareVertex and the estimates then read no parent.
    bool representativesOnly = false;
  };
  /// Fills `prepared` for representative v.
  void prepareVertex(std::uint32_t v, const qz::qzTriMesh& mesh, const std::vector<std::uint32_t>& parents,
                     const tVertexSets& triangleSets, const std::vector<tTriangle>& triangles,
                     tPreparedVertex& prepared) const;
  /// estimateEdgeCost as above, the prepared vertex's triangles read from
  /// `prepared` where it is an end of the edge.
  double estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                          const std::vector<std::uint32_t>& parents, const tVertexSets& triangleSets,
                          const std::vector<tTriangle>& triangles, const tPreparedVertex& prepared, double& x,
                          double& y, double& z) const;
  /// Asks the memory for what an estimate at representative v reads first
  /// (its quadric and position), so that estimating soon after waits less.
  void prefetchVertex(std::uint32_t v, const qz::qzTriMesh& mesh) const;
  /// The two representatives' quadrics both become their combination.
  void collapseEdge(std::uint32_t u, std::uint32_t v);
  /// The optimum that v's quadric holds, in mesh space: after
  /// collapseEdge(u, v), where both go (the position estimateEdgeCost gave
  /// for their edge).
  Wm4::Vector3<float> placement(std::uint32_t v) const;

  const Wm4::Vector3<float>& center() const { return mCenter; }
  float scale() const { return mScale; }
  std::size_t quadricCount() const;

private:
  /// A quadric on two whole cache lines of its own.
  struct tStoredQuadric;

  Wm4::Vector3<float> mCenter{0.0f, 0.0f, 0.0f};
  float mScale = 1.0f;
  std::vector<tStoredQuadric> mQuadrics;
};
