#pragma once

#include <qzMeshLib/qzMeshLibExport.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace qz {
class qzVertexBuffer;
} // namespace qz

/// The cost model of qzMeshProcessing::GenericEdgeCollapse: per-vertex 4 x 4
/// quadrics (row-major floats) in the frame where the mesh's bounding box is
/// centred and its longest side spans [-1, 1]. Error quadrics sum the planes
/// of a vertex's triangles that are not thin; placement quadrics add the
/// weighted line quadrics of its thin ones and place a collapsed vertex by a
/// solve regularised towards the edge midpoint. Costs are squared
/// normalised distances; a collapse that flips a surrounding triangle or
/// leaves more than 10 of them costs +infinity. When the placement system
/// cannot be inverted the vertex goes to the midpoint.
///
/// The vertex and edge bookkeeping (edge records, union-find parent arrays of
/// vertices and edges, per-vertex maps from a neighbour to the joining edge)
/// belongs to the caller and is only read here. Threads: one at a time.
class QZMESHLIB_EXPORT qzMeshProcessing::qzQuadricErrorMetric {
public:
  using tEdge = qzMeshPropertiesPublicInterface<qzMeshProperties>::tEdgeProperty::tEdge;
  class tVertexMap;

  explicit qzQuadricErrorMetric(float regularization = 0.01f);

  /// Builds the quadrics of the mesh (whose indices the caller has checked)
  /// and writes the cost of every edge e into costs[e]; the caller sizes
  /// costs to the number of edges. Replaces the quadrics of an earlier mesh.
  void init(const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
            const std::vector<std::uint32_t>& vertexRepresentatives,
            const std::vector<std::uint32_t>& edgeRepresentatives, const std::vector<tVertexMap>& vertexMaps,
            std::vector<float>& costs);
  /// The cost of collapsing the edge, and in position where the merged
  /// vertex would go (written also when the cost is +infinity). Reads the
  /// representative chains without shortening them.
  float estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                         const std::vector<std::uint32_t>& vertexRepresentatives,
                         const std::vector<std::uint32_t>& edgeRepresentatives,
                         const std::vector<tVertexMap>& vertexMaps, Wm4::Vector3<float>& position) const;
  /// The same cost where the position is not wanted: an edge vetoed by the
  /// count of its faces then costs no placement.
  float estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                         const std::vector<std::uint32_t>& vertexRepresentatives,
                         const std::vector<std::uint32_t>& edgeRepresentatives,
                         const std::vector<tVertexMap>& vertexMaps) const;

  /// The distinct triangles around one vertex, read from its map through
  /// the edge representatives: up to kMost of them, more set when there are
  /// others too (then every edge at the vertex has more faces than a
  /// collapse may leave).
  struct tFaceRing {
    static constexpr std::uint32_t kMost = 12;
    std::uint32_t count = 0;
    bool more = false;
    /// The first count entries; the others hold no triangle (0xFFFFFFFF).
    alignas(16) std::uint32_t faces[16];
  };
  static void collectFaces(std::uint32_t vertex, const std::vector<tEdge>& edges,
                           const std::vector<std::uint32_t>& edgeRepresentatives,
                           const std::vector<tVertexMap>& vertexMaps, tFaceRing& ring);
  /// The cost without the position, from the rings of the edge's two end
  /// representatives collected since the bookkeeping last changed: for a
  /// caller that prices many edges around the same vertices in a row.
  float estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                         const std::vector<std::uint32_t>& vertexRepresentatives, const tFaceRing& ring0,
                         const tFaceRing& ring1) const;
  /// The position estimateEdgeCost writes, without the cost.
  Wm4::Vector3<float> placeEdge(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                                const std::vector<std::uint32_t>& vertexRepresentatives) const;
  /// What an estimate from rings keeps for pricing the same edge again.
  struct tPlacement {
    Wm4::Vector3<float> position = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    /// The quadric part of the cost at position.
    float surfaceCost = 0.0f;
    /// Whether the estimate placed the vertex and no face vetoed it (the
    /// two values above hold only then).
    bool unvetoed = false;
    /// The surrounding face that turned over and vetoed the estimate, else
    /// no triangle (0xFFFFFFFF).
    std::uint32_t vetoingFace = 0xFFFFFFFFu;
    /// Whether the rings held more faces than a collapse may leave: the
    /// same rings give +infinity again.
    bool crowded = false;
  };
  /// Per triangle, what a caller that merges vertices keeps for the face
  /// tests: its corners' representatives and the last iteration in which
  /// one of them moved, or kNotKept where it keeps neither (the corners are
  /// then followed through the representatives).
  struct alignas(16) tFaceCorners {
    static constexpr std::uint32_t kNotKept = 0xFFFFFFFFu;
    std::uint32_t corners[3];
    std::uint32_t movedIn;
  };
  /// The cost from the rings, as above; what it found goes to `placement`.
  /// The surrounding faces' corners are read from `faces`, one record per
  /// triangle of the mesh.
  float estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                         const std::vector<std::uint32_t>& vertexRepresentatives,
                         const std::vector<tFaceCorners>& faces, const tFaceRing& ring0, const tFaceRing& ring1,
                         tPlacement& placement) const;
  /// The same cost for an edge whose last estimate left `placement`
  /// unvetoed or vetoed by a face, when since then neither end has moved nor
  /// changed its quadrics and the faces around the ends have only become
  /// fewer (movedIn, per vertex, the iteration of its last move; `since`
  /// that of the last estimate). Unvetoed, the placement is kept and only the
  /// faces with a corner whose representative moved after `since` are tested
  /// again: those whose record in `faces` says so, or, where its corners are
  /// not kept, whose corners' representatives' movedIn does. Vetoed, the cost
  /// stays +infinity while the vetoing face is still around the edge and
  /// none of its corners moved; otherwise the edge is estimated afresh.
  /// Updates `placement` as an estimate does.
  float reestimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                           const std::vector<std::uint32_t>& vertexRepresentatives,
                           const std::vector<tFaceCorners>& faces, const tFaceRing& ring0, const tFaceRing& ring1,
                           const std::vector<std::uint32_t>& movedIn, std::uint32_t since,
                           tPlacement& placement) const;
  /// Both end vertices' quadrics become their sum (the caller passes the
  /// representatives).
  void collapseEdge(const tEdge& edge);

  /// The square of GenericEdgeCollapse's error bound, stored there.
  float squaredErrorBound = 0.0f;
  std::vector<Wm4::Matrix4<float>> errorQuadrics;
  std::vector<Wm4::Matrix4<float>> placementQuadrics;
  /// Centre and half the longest side of the vertices' bounding box.
  Wm4::Vector3<float> center = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  float halfExtent = 0.0f;
  /// Weight of the pull towards the edge midpoint.
  float regularization;

private:
  /// The regularised placement of the merge of representatives r0 and r1:
  /// the homogeneous solution in the normalised frame, and in position the
  /// mesh's point.
  Wm4::Vector4<float> place(std::uint32_t r0, std::uint32_t r1, const qz::qzVertexBuffer& vertices,
                            Wm4::Vector3<float>& position) const;
  /// estimateEdgeCost from the end representatives' rings, writing the
  /// position only where wanted is not null, and what was found where kept
  /// is not null; the faces' corners read from `faces` where it is not null.
  float evaluate(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                 const std::vector<std::uint32_t>& vertexRepresentatives, const tFaceCorners* faces,
                 const tFaceRing& ring0, const tFaceRing& ring1, Wm4::Vector3<float>* wanted,
                 tPlacement* kept) const;
  /// evaluate, the rings read from the maps.
  float evaluate(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                 const std::vector<std::uint32_t>& vertexRepresentatives,
                 const std::vector<std::uint32_t>& edgeRepresentatives, const std::vector<tVertexMap>& vertexMaps,
                 Wm4::Vector3<float>* wanted) const;
};

/// One vertex's map from a neighbouring vertex to the joining edge: (neighbour,
/// edge) pairs in increasing neighbour order, each neighbour once. A vertex
/// has a handful of neighbours, so a sorted vector, searched from its end,
/// beats a tree and keeps its storage when cleared.
class qzMeshProcessing::qzQuadricErrorMetric::tVertexMap {
public:
  using value_type = std::pair<std::uint32_t, std::uint32_t>;
  using const_iterator = std::vector<value_type>::const_iterator;

  /// The edge stored for the neighbour, inserted in order as 0 when absent.
  std::uint32_t& operator[](std::uint32_t neighbour) {
    auto at = mEntries.end();
    while (at != mEntries.begin() && (at - 1)->first >= neighbour) {
      --at;
      if (at->first == neighbour) return at->second;
    }
    return mEntries.insert(at, value_type(neighbour, 0u))->second;
  }
  const_iterator begin() const { return mEntries.begin(); }
  const_iterator end() const { return mEntries.end(); }
  std::size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  void clear() { mEntries.clear(); }
  void reserve(std::size_t count) { mEntries.reserve(count); }
  void swap(tVertexMap& other) noexcept { mEntries.swap(other.mEntries); }

private:
  std::vector<value_type> mEntries;
};
