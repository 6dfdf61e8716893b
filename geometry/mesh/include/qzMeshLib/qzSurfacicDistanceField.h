#pragma once

#include <qzMeshLib/qzDualOctree.h>
#include <qzMeshLib/qzMeshLibExport.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzProgressMonitorable.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <map>
#include <vector>

namespace qz {
class qzTriMesh;
}

/// The distance field of one triangle mesh: nearest triangle points, the
/// potential "unsigned distance minus the surface offset" (whose zero set is
/// the surface at the offset on both sides of the mesh), ray and
/// padded-triangle tests, the remeshing of the mesh as a closed offset
/// surface through the dual octree or by marching cubes, and the splitting
/// of a remeshed mesh's edges at the mesh's creases.
///
/// Everything is prepared once by the constructor: one record per triangle
/// from which its nearest point to any point follows by products and clamps,
/// and a surface-area hierarchy over the triangles. Building a field rotates
/// the corners of obtuse triangles in the mesh's own index buffer (the obtuse
/// corner first, orientation kept), although the mesh is given as constant.
/// A triangle with an index at or beyond the vertex count, or with (nearly)
/// no area against its longest edge, is degenerate: never nearest, never
/// hit, skipped by the batch search.
///
/// Ownership: the mesh is borrowed, not referenced; it must outlive the field
/// and keep its positions and indices. Copies share it. The progress
/// notifier is borrowed too.
///
/// Threads: construction writes the mesh's index buffer and must run alone;
/// the const queries write only what their caller passes and may run
/// concurrently. remeshV2, remesh and projectOnEdges run on the caller's
/// thread. Nothing is thrown or
/// logged; bad geometry gives the results documented per operation.
class qzSurfacicDistanceField : public qz::qzProgressMonitorable {
public:
  /// Twelve floats per triangle with corners A, B, C (after rotation),
  /// u = B - A, v = C - A, d = u.v, det = |u|^2 |v|^2 - d^2: the unit normal,
  /// |u|^2/det, d/det, |v|^2/det, d/|v|^2, d/|u|^2,
  /// ((A - C).(B - C))/|C - B|^2, d|u|^2/det, |u|^2|v|^2/det, -d/|u|^2.
  /// Bit 0 of r[9] is the obtuse flag (d < 0), bit 0 of r[10] the degenerate
  /// flag; arithmetic reads those two floats with their flag bits.
  struct tUVMatrix {
    float r[12];

    bool isObtuse() const { return (bits(9) & 1u) != 0; }
    bool isDegenerate() const { return (bits(10) & 1u) != 0; }
    Wm4::Vector3<float> normal() const { return Wm4::Vector3<float>(r[0], r[1], r[2]); }

  private:
    std::uint32_t bits(int i) const;
  };

  /// The record of a sphere-limited search, filled by the caller: nearest =
  /// the query point, distanceSquared = +infinity, radiusSquared pointing at
  /// the first float of the search sphere (squared radius, then the centre),
  /// which the search shrinks.
  struct tNearestTriangleQuery {
    std::uint32_t triangle = 0xFFFFFFFFu; ///< written only when a triangle is found
    Wm4::Vector3<float> nearest;
    float distanceSquared;
    float* radiusSquared;
    const qzSurfacicDistanceField* field;
    Wm4::Vector3<float> point;

    /// Takes triangle t when its nearest point is strictly closer than the
    /// best so far; the sphere's squared radius then becomes that distance
    /// (which may grow it). Ties keep the earlier triangle.
    QZMESHLIB_EXPORT void update(std::uint32_t t);
  };

  /// A batch of samples for the four-wide search. Every array needs room for
  /// the count rounded up to a multiple of four: the last group of four
  /// reads and writes up to three entries past the count.
  struct tSamplesDataSOA {
    const qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f* positions;
    /// Per sample: nearest point found so far minus the sample.
    qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f* differences;
    /// Per sample: squared distance to that point (read and written).
    float* distancesSquared;
    /// Per sample: the nearest triangle; may be null.
    std::uint32_t* nearestTriangles;
  };

  /// Offset 1, no notifier; builds the records (rotating corners in mesh's
  /// index buffer) and the hierarchy. A null mesh, or one without buffers,
  /// has no triangle.
  QZMESHLIB_EXPORT explicit qzSurfacicDistanceField(const qz::qzTriMesh* mesh);
  QZMESHLIB_EXPORT qzSurfacicDistanceField(const qzSurfacicDistanceField& other);
  QZMESHLIB_EXPORT qzSurfacicDistanceField(qzSurfacicDistanceField&& other) noexcept;
  QZMESHLIB_EXPORT qzSurfacicDistanceField& operator=(const qzSurfacicDistanceField& other);
  QZMESHLIB_EXPORT qzSurfacicDistanceField& operator=(qzSurfacicDistanceField&& other) noexcept;
  QZMESHLIB_EXPORT ~qzSurfacicDistanceField() override;

  /// Not checked.
  void setSurfaceOffset(float offset) { mSurfaceOffset = offset; }
  float getSurfaceOffset() const { return mSurfaceOffset; }
  /// Offset = factor x the largest extent of the box of the mesh's vertices
  /// (those with a coordinate that is not finite left out); 0 for a mesh
  /// without such vertices.
  QZMESHLIB_EXPORT void setSurfaceOffsetWRTObjectScale(float factor);

  const qzGenericBVH& getBVH() const { return mBVH; }
  const qz::qzTriMesh* getMesh() const { return mMesh; }
  std::uint32_t getNoTriangles() const { return std::uint32_t(mUVMatrices.size()); }

  /// The point of triangle t nearest to p; exact for non-obtuse triangles,
  /// the first corner for an obtuse one where the query lies behind both of
  /// its sides at that corner. (+inf, +inf, +inf) for a degenerate triangle.
  QZMESHLIB_EXPORT Wm4::Vector3<float>
  computeNearestTrianglePoint(std::uint32_t t, const Wm4::Vector3<float>& p) const;
  /// Improves query from the triangles below node whose leaves meet the
  /// sphere (four floats: squared radius, centre).
  QZMESHLIB_EXPORT void findNearestTriangleInSphere(std::uint32_t node,
                                                    tNearestTriangleQuery& query,
                                                    float* sphere) const;
  /// Unbounded nearest search below node: bestSquared (in and out, start at
  /// +infinity or at the squared distance to a first candidate triangle)
  /// and difference = q - nearest point when improved, and the triangle's
  /// number in *triangle when given.
  QZMESHLIB_EXPORT void findNearestTriangle(std::uint32_t node, const Wm4::Vector3<float>& q,
                                            float& bestSquared, Wm4::Vector3<float>& difference,
                                            std::uint32_t* triangle = nullptr) const;
  /// Distance to the mesh within twice the offset, minus the offset;
  /// +infinity when no triangle is reached.
  QZMESHLIB_EXPORT float computePotential(const Wm4::Vector3<float>& p) const;
  /// The unit vector from p to its nearest surface point within twice the
  /// offset; (0, 0, 0) when none is reached or p lies on the mesh.
  QZMESHLIB_EXPORT void computeGradient(const Wm4::Vector3<float>& p,
                                        Wm4::Vector3<float>& direction) const;
  /// Both from one search.
  QZMESHLIB_EXPORT float computePotentialAndGradient(const Wm4::Vector3<float>& p,
                                                     Wm4::Vector3<float>& direction) const;
  /// Updates the batch's first count samples with triangle t, four at a
  /// time; bound becomes min(bound, largest squared distance of the batch).
  QZMESHLIB_EXPORT void computeTriangleDistanceToSamples(std::uint32_t t, tSamplesDataSOA& batch,
                                                         std::uint32_t count, float& bound) const;
  /// Updates the batch from every triangle below node that may still be
  /// nearer to a sample of the box. The caller starts at node 0 with every
  /// squared distance and bound at +infinity and every difference zero (or
  /// with first candidates taken and their largest squared distance as
  /// bound); bound ends at most the batch's largest squared distance. Small
  /// or widely spread batches are searched sample by sample, the others in
  /// groups of four: the same distances either way.
  QZMESHLIB_EXPORT void findNearestTrianglesToSamples(std::uint32_t node, const qzBBox& samplesBox,
                                                      tSamplesDataSOA& batch, std::uint32_t count,
                                                      float& bound) const;
  /// Sets found when a triangle below node overlaps box.
  QZMESHLIB_EXPORT void anyTriangleInBox(std::uint32_t node, const qzBBox& box, bool& found) const;

  /// The nearest triangle met by o + t d with tMin <= t <= tMax: then tMax =
  /// that t, triangle = its number and true; otherwise both unchanged.
  /// backOnly counts only hits from a triangle's back side.
  QZMESHLIB_EXPORT bool intersectRay(const Wm4::Vector3<float>& origin,
                                     const Wm4::Vector3<float>& direction, float& tMin, float& tMax,
                                     std::uint32_t& triangle, bool backOnly) const;
  /// Ray against triangle t's plane; true when the plane point lies within
  /// 0.01 x the offset of the triangle. t is written when the plane is met.
  QZMESHLIB_EXPORT bool intersectTriangle(std::uint32_t triangle, const Wm4::Vector3<float>& origin,
                                          const Wm4::Vector3<float>& direction, float& t,
                                          bool backOnly) const;
  /// Widens [tEnter, tExit] by every crossing of the line o + t d (d unit)
  /// with the boundary of the points within the offset of triangle t. The
  /// caller starts from +infinity and -infinity; the line meets the padded
  /// triangle when tEnter <= tExit afterwards.
  QZMESHLIB_EXPORT void intersectPaddedTriangle(std::uint32_t triangle,
                                                const Wm4::Vector3<float>& origin,
                                                const Wm4::Vector3<float>& direction, float& tEnter,
                                                float& tExit) const;

  /// A new closed mesh (the caller holds the reference) wrapping the field's
  /// mesh at the offset: the dual octree's mesh of the potential (levels up
  /// to maxLevel, at most 14, in a cube around the vertices whose
  /// coordinates are finite), its inward-facing components erased, then
  /// passes projections back onto the field's mesh keeping its creases.
  /// Prints "init octree", the evaluation line, "\rprojection" (before the
  /// first pass) and "done" on standard output. An empty octree mesh comes
  /// back empty.
  QZMESHLIB_EXPORT qz::qzPointer<qz::qzTriMesh> remeshV2(std::uint32_t passes, float precision,
                                                         std::uint32_t maxLevel,
                                                         std::uint32_t samplesPerVoxelEdge) const;

  /// The vertices that the cells of one marching-cubes remesh share: one
  /// per crossed grid edge, found by its edge key (x, y and z of the
  /// edge's lower grid point in bits 0-19, 20-39 and 40-59, its axis in
  /// bits 60-61), with the triangle corners in creation order.
  struct tEdgeVertices {
    std::map<std::uint64_t, std::uint32_t> vertexOfEdge;
    std::vector<Wm4::Vector3<float>> positions;
    std::vector<std::uint32_t> corners;
  };

  /// A new closed mesh (the caller holds the reference) wrapping the field's
  /// mesh at the offset r: marching cubes on a grid of cells of 0.8 r over
  /// the grown box of the finite vertices, refined only where the mesh
  /// passes; its inward-facing components erased; projected onto the
  /// field's mesh; then `iterations` rounds of subdivision where triangles
  /// lie farther than a shrinking distance from the mesh, projection,
  /// quadric simplification and back-projection, thin triangles lying on
  /// the mesh protected; with dualProjection a last projection fitting the
  /// creases. The result has the layout of the field mesh's vertex buffer
  /// (positions, normals regenerated when it has normals, other channels
  /// zero). Prints its steps on standard output, each line flushed. An
  /// offset that is not finite and positive, a field without finite
  /// vertices, or a grid of more than 2^20 cells per axis (the edge keys'
  /// range) gives an empty mesh at once, printing nothing.
  QZMESHLIB_EXPORT qz::qzPointer<qz::qzTriMesh> remesh(std::uint32_t iterations, bool dualProjection) const;

  /// marks[t]: twice the area of triangle t over its largest squared edge
  /// is below ratio. Triangles naming no vertex are not marked.
  QZMESHLIB_EXPORT static void flagThinTriangles(const qz::qzTriMesh& mesh, float ratio, std::vector<bool>& marks);
  /// marks[t]: the centroid of triangle t lies farther than distance from
  /// this field's mesh (searched within twice the offset, out of reach
  /// counting as infinitely far). Triangles naming no vertex are not marked.
  QZMESHLIB_EXPORT void flagFarTriangles(const qz::qzTriMesh& mesh, std::vector<bool>& marks, float distance) const;
  /// Reorders the index buffer so that the marked triangles (marks by their
  /// current number, one per triangle) come first, returning their number.
  QZMESHLIB_EXPORT static std::uint32_t moveFlaggedTrianglesFirst(qz::qzTriMesh& mesh, const std::vector<bool>& marks);
  /// Splits the edges of mesh across which inward depth rays (density
  /// 100 / offset) show a crease, at the sharpest bend, the new vertex moved
  /// onto the field's mesh; triangles are cut by their split sides. Edges of
  /// one triangle are not split. mesh gets new buffers (old layout,
  /// positions, colour 0 marking old and new vertices); it must be held by
  /// a qz::qzPointer (the edge table holds a reference on it meanwhile). A
  /// mesh that the edge table does not describe (an index of no vertex,
  /// 16-bit indices) is left as it is.
  QZMESHLIB_EXPORT void projectOnEdges(qz::qzTriMesh& mesh) const;
  /// The depth profile of the edge P0-P1: max(floor(|P1 - P0| density +
  /// 2.01), 2) samples evenly along it (2 when that count is not finite or
  /// above 2^20), each the distance along minus the interpolated unit normal
  /// to the first triangle met, 1000000 when none.
  QZMESHLIB_EXPORT void sampleEdgeDepths(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                         const Wm4::Vector3<float>& n0, const Wm4::Vector3<float>& n1,
                                         float density, std::vector<float>& depths) const;

private:
  friend struct tSurfacicDistanceFieldAccess;
  friend class tPotentialFromDF;
  /// Per group of four samples of a batch: its box and its largest squared
  /// distance so far (batch search internal).
  struct tSampleGroups;

  /// Corners of t in the index buffer's order; false when one names no vertex.
  /// The batch update by triangle t. Without groups every group of four
  /// samples is updated and bound lowered to the batch's largest distance;
  /// with groups only those of mask (group first + i at bit i) are, each
  /// keeping its own largest distance, and bound is left alone.
  void updateSamplesWithTriangle(const tUVMatrix& m, std::uint32_t t, const Wm4::Vector3<float>& a,
                                 const Wm4::Vector3<float>& b, const Wm4::Vector3<float>& c,
                                 tSamplesDataSOA& batch, std::uint32_t count, float& bound,
                                 tSampleGroups* groups, std::uint64_t mask,
                                 std::uint32_t first) const;
  /// Batches of fewer samples than this are searched sample by sample.
  static constexpr std::uint32_t kSampleBySampleBelow = 32;
  /// So are batches whose box's largest extent, squared, exceeds this
  /// factor times the bound they start from.
  static constexpr float kSpreadFactor = 16.0f;
  /// Whether the batch search takes each sample on its own rather than
  /// groups of four.
  static bool searchesSampleBySample(const qzBBox& samplesBox, std::uint32_t count, float bound);
  /// Whether the batch search of samples around centre takes the left child
  /// of inner node n before the right one.
  bool searchesLeftFirst(const qzGNode& n, const Wm4::Vector3<float>& centre) const;
  /// Sample k of the batch searched alone below node, subtrees in the order
  /// the groups take them for samples around centre and with the batch
  /// update's floats: what the groups would give it, ties included.
  void searchOneSample(std::uint32_t node, const Wm4::Vector3<float>& centre,
                       tSamplesDataSOA& batch, std::uint32_t k) const;
  /// The search below node for the groups of mask (as above).
  void searchSampleGroups(std::uint32_t node, const qzBBox& samplesBox, tSamplesDataSOA& batch,
                          std::uint32_t count, tSampleGroups& groups, std::uint64_t mask,
                          std::uint32_t first) const;
  /// Takes triangle candidates[i] for sample i of the batch when it is
  /// nearer than what the sample holds (a number of no usable triangle is
  /// passed over), with the floats the batch update would give; returns the
  /// largest squared distance of the first count samples afterwards, the
  /// bound to start findNearestTrianglesToSamples with.
  float seedSamples(const std::uint32_t* candidates, tSamplesDataSOA& batch,
                    std::uint32_t count) const;
  bool readCorners(std::uint32_t t, Wm4::Vector3<float>& a, Wm4::Vector3<float>& b,
                   Wm4::Vector3<float>& c) const;
  std::uint32_t readIndex(std::uint32_t i) const;
  void computeUVMatrices();
  void computeAccelerationStructure();
  bool nodeIntersectRay(std::uint32_t node, const Wm4::Vector3<float>& origin,
                        const Wm4::Vector3<float>& direction, float& tMin, float& tMax,
                        std::uint32_t& triangle, bool backOnly) const;
  /// One flag per triangle of mesh: a vertex of this field's mesh within
  /// twice the offset has it as nearest triangle and lies in front of it.
  /// Builds a field over mesh, so mesh's obtuse corners are rotated.
  void detectInnerTriangles(const qz::qzTriMesh& mesh, float unused,
                            std::vector<bool>& inner) const;
  /// Moves mesh's vertices onto this field's mesh: the mean of the nearest
  /// points of their triangles' centroids, then with refine a fit of the
  /// tangent planes sampled around them. field must be this field; the
  /// unsigned and pointer arguments are not used.
  void projectToSurface(qz::qzTriMesh& mesh, const qzSurfacicDistanceField& field, std::uint32_t,
                        bool refine, const std::vector<bool>*, std::uint32_t) const;
  /// The along-line distances to the padded triangles below node, for the
  /// samples whose parameter has bit 0 clear.
  void sampleLineInPaddedTriangles(
      std::uint32_t node, const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
      std::uint32_t count, const float* parameters, float& low, float& high, float* potentials,
      qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f& gradients) const;
  /// Meshes the cells of the grid block [i0, i1) x [j0, j1) x [k0, k1) that
  /// the field's mesh comes near, progress from p0 to p1.
  void remeshNode(std::uint32_t i0, std::uint32_t j0, std::uint32_t k0, std::uint32_t i1, std::uint32_t j1,
                  std::uint32_t k1, const Wm4::Vector3<float>& origin, float h, tEdgeVertices& vertices, float p0,
                  float p1) const;
  /// Marching cubes in cell (i, j, k) of box.
  void meshVoxel(std::uint32_t i, std::uint32_t j, std::uint32_t k, const qzBBox& box, tEdgeVertices& vertices) const;
  /// The grid of the marching-cubes remesh over the vertex box: n cells
  /// per axis (0 when refused) of edge h from origin.
  static std::uint64_t computeGrid(const qzBBox& vertexBox, float offset, Wm4::Vector3<float>& origin, float& h);
  /// The smallest power of two not below m (1 for 0), m at most 2^31.
  static std::uint32_t gridCellsPerAxis(std::uint32_t m);
  /// The zero crossing of the linear interpolation between corners a and b
  /// of potentials pa and pb: the midpoint when one is +infinity.
  static Wm4::Vector3<float> edgeCrossing(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, float pa,
                                          float pb);
  /// The box of the mesh's vertices whose coordinates are all finite.
  qzBBox getFiniteVertexBox() const;
  /// The nearest point to p within twice the offset, p when none.
  Wm4::Vector3<float> nearestPointWithinReach(const Wm4::Vector3<float>& p) const;
  /// The sphere-limited search around p: the squared distance to the
  /// nearest point found (+infinity when none), that point (p when none)
  /// and its triangle (0xFFFFFFFF when none).
  float searchInSphere(const Wm4::Vector3<float>& p, float radius, Wm4::Vector3<float>& nearest,
                       std::uint32_t& triangle) const;

  /// A slot of the hierarchy's primitive list: its triangle with a copy of
  /// the triangle's record and corners, so that the searches read a leaf's
  /// triangles in one sweep instead of through the index buffer.
  struct tLeafTriangle {
    tUVMatrix record;
    Wm4::Vector3<float> a, b, c;
    std::uint32_t triangle;
    /// Not degenerate (every corner names a vertex).
    bool usable;
  };

  const qz::qzTriMesh* mMesh;
  std::vector<tUVMatrix> mUVMatrices;
  qzGenericBVH mBVH;
  /// In the hierarchy's primitive order.
  std::vector<tLeafTriangle> mLeafTriangles;
  float mSurfaceOffset = 1.0f;
  std::uint32_t mNoVertices = 0;
};
