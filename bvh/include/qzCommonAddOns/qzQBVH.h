#pragma once

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzCommonAddOnsExport.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cstdint>

namespace qz {
class qzTriMesh;
} // namespace qz

class qzGenericBVH;

/// A four-wide bounding-volume hierarchy over the triangles of one mesh,
/// laid out for four-lane SIMD: made from a binary hierarchy by dissolving
/// every second level of inner nodes, so that a node holds the boxes of up
/// to four children side by side, with the triangles of each leaf stored in
/// groups of four ("quadruplets") as structures of arrays.
///
/// It answers the nearest hit of a ray (intersectRay), the nearest
/// front-facing hit along a line on both sides of a point
/// (intersectRaySymmetric) and whether any triangle reaches into a convex
/// region (intersectConvexHull). Results name a triangle by its index in the
/// mesh; the hierarchy keeps no reference to the mesh. Distances are in units
/// of the (not normalised) direction.
///
/// The object owns its four arrays; a copy duplicates them. Queries only
/// read the object and may run on several threads at once; a build must not
/// run while queries run. Allocation failures are not handled. A query that
/// needs a form of triangle data the last build did not store writes one
/// line to std::cerr (the ray queries) and returns false.
class qzQBVH {
public:
  /// The forms of triangle data a build stores (bit flags; 3 names both).
  enum tQBVHDataFlags : std::uint32_t {
    /// The three vertices of each triangle: intersectConvexHull.
    eTrianglesVertices = 1,
    /// The plane and two barycentric planes of each triangle: the ray queries.
    eTrianglesEquations = 2
  };

  /// Which triangles intersectRay accepts by the sign of n.dir; values other
  /// than 1 and 2 behave as eBothFaces.
  enum tIntersectionPolicy : std::int32_t {
    eBothFaces = 0,
    /// n.dir <= 0: the ray meets the side the normal points to.
    eFrontFaces = 1,
    /// n.dir >= 0.
    eBackFaces = 2
  };

  /// Lane k describes child slot k. child: node index (inner child), first
  /// quadruplet (leaf child) or 0xFFFFFFFF (empty slot); count: -1 for an
  /// inner child, the number of quadruplets for a leaf child, 0 for an empty
  /// slot, which also carries the empty box.
  struct alignas(16) tQBVHNode {
    float minX[4], minY[4], minZ[4];
    float maxX[4], maxY[4], maxZ[4];
    std::uint32_t child[4];
    std::int32_t count[4];
  };

  /// Lane k holds triangle k of the quadruplet; spare lanes hold zeros.
  struct alignas(16) tVerticesQuadruplet {
    float v0x[4], v0y[4], v0z[4];
    float v1x[4], v1y[4], v1z[4];
    float v2x[4], v2y[4], v2z[4];
  };

  /// Lane k holds triangle k: its plane n (unit normal of V0, V1, V2 in
  /// counter-clockwise order, nd = -n.V0) and the planes u, w whose values at
  /// a point of the triangle's plane are its barycentric weights of V1 and
  /// V2. A degenerate triangle and a spare lane hold planes that no ray hits.
  struct alignas(16) tEquationsQuadruplet {
    float nx[4], ny[4], nz[4], nd[4];
    float ux[4], uy[4], uz[4], ud[4];
    float wx[4], wy[4], wz[4], wd[4];
  };

  /// The triangle index of each lane; 0xFFFFFFFF in spare lanes.
  struct alignas(16) tIndicesQuadruplet {
    std::uint32_t index[4];
  };

  /// One plane a.x + b.y + c.z + d broadcast to four lanes. A point lies
  /// inside a set of planes when every plane is strictly positive there.
  struct alignas(16) tSOASinglePlaneEqn {
    float a[4], b[4], c[4], d[4];
  };

  static constexpr std::uint32_t sEmptySlot = 0xFFFFFFFFu;
  static constexpr std::uint32_t sNoTriangle = 0xFFFFFFFFu;

  QZCOMMONADDONS_EXPORT qzQBVH();
  QZCOMMONADDONS_EXPORT qzQBVH(const qzQBVH& other);
  QZCOMMONADDONS_EXPORT qzQBVH& operator=(const qzQBVH& other);
  QZCOMMONADDONS_EXPORT ~qzQBVH();

  /// Collapses a binary hierarchy whose primitives are triangle indices of
  /// the mesh. A primitive that is not a triangle of the mesh, or names a
  /// vertex the mesh does not have, becomes a spare lane: index buffers come
  /// from files. The previous content is replaced.
  QZCOMMONADDONS_EXPORT void buildFromBVH(tQBVHDataFlags flags, const qzGenericBVH& bvh, const qz::qzTriMesh& mesh);
  /// Builds a binary hierarchy of the mesh with the linear builder (20 bits
  /// per axis, at most maxTrianglesPerLeaf triangles a leaf; values below 2
  /// give 1), then collapses it.
  QZCOMMONADDONS_EXPORT void buildFromMesh(tQBVHDataFlags flags, const qz::qzTriMesh& mesh,
                                           unsigned maxTrianglesPerLeaf);

  std::uint32_t getNoNodes() const { return noNodes; }
  std::uint32_t getNoTriangleQuadruplets() const { return noTriangleQuadruplets; }
  std::uint32_t getFlags() const { return flags; }
  const qzBBox& getRootBBox() const { return rootBBox; }
  /// The arrays (null when absent), for readers of the layout.
  const tQBVHNode* getNodes() const { return nodes; }
  const tVerticesQuadruplet* getTriangleVertices() const { return triangleVertices; }
  const tEquationsQuadruplet* getTriangleEquations() const { return triangleEquations; }
  const tIndicesQuadruplet* getTriangleIndices() const { return triangleIndices; }

  /// The nearest hit with tMin <= distance <= t accepted by the policy. On
  /// entry t is the largest distance accepted; on a hit it receives the
  /// distance, barycentrics the weights of V0 and V1 and triangle the
  /// triangle's index (0xFFFFFFFF when nothing was hit). Among equal
  /// distances the triangle found first stays. Points up to 1e-4 (in weight)
  /// outside an edge count as hits.
  QZCOMMONADDONS_EXPORT bool intersectRay(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                                          float tMin, float& t, Wm4::Vector2<float>& barycentrics,
                                          unsigned& triangle, tIntersectionPolicy policy) const;
  /// The nearest front-facing hit along the whole line within |t| on either
  /// side of the origin; t receives its distance, non-negative. False without
  /// the equation form, silently and touching nothing.
  QZCOMMONADDONS_EXPORT bool intersectRaySymmetric(const Wm4::Vector3<float>& origin,
                                                   const Wm4::Vector3<float>& direction, float& t,
                                                   Wm4::Vector2<float>& barycentrics, unsigned& triangle) const;
  /// Whether some triangle reaches strictly inside all planes, or some box of
  /// the hierarchy lies entirely inside them. With no plane: whether the
  /// hierarchy holds a node or a quadruplet. Allocates one scratch block for
  /// the call.
  QZCOMMONADDONS_EXPORT bool intersectConvexHull(const tSOASinglePlaneEqn* planes, unsigned noPlanes) const;

  /// n planes broadcast into a new array aligned to 16 bytes, to be released
  /// with DeleteSOAPlaneEquationSet.
  QZCOMMONADDONS_EXPORT static tSOASinglePlaneEqn* CreateSOAPlaneEquationSet(const Wm4::Vector4<float>* planes,
                                                                             unsigned n);
  /// Entry i = plane i broadcast: x to a, y to b, z to c, w to d.
  QZCOMMONADDONS_EXPORT static void InitSOAPlaneEquationSet(const Wm4::Vector4<float>* planes,
                                                            tSOASinglePlaneEqn* set, unsigned n);
  QZCOMMONADDONS_EXPORT static void DeleteSOAPlaneEquationSet(tSOASinglePlaneEqn* set);

protected:
  /// Releases the four arrays, stores flags and the counts, and allocates
  /// (not initialised) the nodes always, the vertex quadruplets with flag 1,
  /// the equation quadruplets with flag 2 and the index quadruplets with
  /// either.
  void allocate(tQBVHDataFlags flags, unsigned nodeCount, unsigned quadrupletCount);
  /// rootBBox from the four lanes of node 0; false when there is no node.
  bool computeRootNodeBBox();

private:
  struct tCollapse;
  struct tQuery;
  struct tHullScratch;

  void release();
  void copyFrom(const qzQBVH& other);
  template <bool Symmetric>
  bool traverse(const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction, float tMin, float& t,
                Wm4::Vector2<float>& barycentrics, unsigned& triangle, tIntersectionPolicy policy) const;
  template <bool Symmetric> void visitNode(unsigned node, tQuery& query) const;
  template <bool Symmetric> void testLeaf(unsigned first, std::int32_t count, tQuery& query) const;
  bool hullNode(unsigned node, const tSOASinglePlaneEqn* planes, unsigned noPlanes, tHullScratch& scratch) const;
  bool hullLeaf(unsigned first, std::int32_t count, const tSOASinglePlaneEqn* planes, unsigned noPlanes,
                tHullScratch& scratch) const;

  tQBVHNode* nodes = nullptr;
  tVerticesQuadruplet* triangleVertices = nullptr;
  tEquationsQuadruplet* triangleEquations = nullptr;
  tIndicesQuadruplet* triangleIndices = nullptr;
  qzBBox rootBBox;
  std::uint32_t flags = 0;
  std::uint32_t noNodes = 0;
  std::uint32_t noTriangleQuadruplets = 0;
};

static_assert(sizeof(qzQBVH::tQBVHNode) == 128 && sizeof(qzQBVH::tVerticesQuadruplet) == 144 &&
                  sizeof(qzQBVH::tEquationsQuadruplet) == 192 && sizeof(qzQBVH::tIndicesQuadruplet) == 16 &&
                  sizeof(qzQBVH::tSOASinglePlaneEqn) == 64,
              "every field of a node or quadruplet is one four-lane vector");
