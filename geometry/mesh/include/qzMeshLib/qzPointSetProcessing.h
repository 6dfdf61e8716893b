#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <memory>

class qzBBox;
class qzPointSetQuery;

namespace qz {
class qzProgressNotifierInterface;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// The point-cloud operations: a Morton-sorted hierarchy over the caller's
/// own point records, neighbour lists, support radii, local plane and sphere
/// fits and normal estimation. A class without data.
///
/// Point records: point i starts at float i * stride of the caller's array
/// and its first three floats are x, y, z; the other floats of a record
/// (normals, sizes, anything) travel with it when the hierarchy sorts the
/// array. Bit 0 of the bit pattern of every x is a transient in-use mark
/// that the build clears and the neighbour search and the normal estimation
/// use while they run (a change of at most one unit in the last place).
///
/// Threads: the fits and the normal estimation work in process-wide scratch
/// storage, so they must not run on two threads at once; the neighbour
/// search writes the marks of its array, so two searches over one array must
/// not overlap. Nothing here throws or reports an error: degenerate clouds
/// (one point, coincident points, NaN or infinite coordinates) give the
/// documented empty or zero results.
class QZMESHLIB_EXPORT qzPointSetProcessing {
public:
  /// One node of a qzMiniBVH: one 64-bit word. A leaf has bit 0 set, its
  /// point count in bits 1 to 31 and the sorted index of its first point in
  /// bits 32 to 63; an inner node holds the address of its left child, and
  /// the right child is the node after it.
  class QZMESHLIB_EXPORT qzMiniBVHNode {
  public:
    bool isLeaf() const { return (mWord & 1u) != 0; }
    unsigned getFirstPrimIdx() const { return unsigned(mWord >> 32); }
    unsigned getNoPrimitives() const { return unsigned((mWord >> 1) & 0x7FFFFFFFu); }
    const qzMiniBVHNode* leftChildNode() const { return reinterpret_cast<const qzMiniBVHNode*>(mWord); }
    qzMiniBVHNode* leftChildNode() { return reinterpret_cast<qzMiniBVHNode*>(mWord); }
    const qzMiniBVHNode* rightChildNode() const { return leftChildNode() + 1; }
    qzMiniBVHNode* rightChildNode() { return leftChildNode() + 1; }
    /// count must fit in 31 bits.
    void setLeaf(unsigned first, unsigned count) {
      mWord = (((std::uint64_t(first) << 31) | std::uint64_t(count & 0x7FFFFFFFu)) << 1) | 1u;
    }
    void setNode(const qzMiniBVHNode* left) { mWord = reinterpret_cast<std::uint64_t>(left); }

  private:
    std::uint64_t mWord = 1;
  };

  /// The hierarchy of a point cloud. It copies no point: build sorts the
  /// caller's array along a Morton curve in place and cuts it into a tree of
  /// two-child nodes whose leaves are ranges of the sorted array. The array
  /// must outlive the hierarchy and stay in its sorted order. Owns its node
  /// and box arrays; move-only (inner nodes hold addresses into the node
  /// array). A built hierarchy with its boxes may be read by several threads.
  class QZMESHLIB_EXPORT qzMiniBVH {
  public:
    qzMiniBVH();
    ~qzMiniBVH();
    qzMiniBVH(qzMiniBVH&& other) noexcept;
    qzMiniBVH& operator=(qzMiniBVH&& other) noexcept;
    qzMiniBVH(const qzMiniBVH&) = delete;
    qzMiniBVH& operator=(const qzMiniBVH&) = delete;

    /// Sorts count records of stride floats into Morton order on a grid of
    /// 2^bitsPerAxis cells per axis (at most 21), clears every in-use mark
    /// and builds the tree: a run of the sorted array splits where its codes
    /// first differ when either part holds at least leafThreshold points.
    /// A second build replaces the first. count 0 leaves no node.
    void build(float* points, unsigned count, unsigned stride, unsigned bitsPerAxis, unsigned leafThreshold);
    /// Every point index in exactly one leaf and no node met twice from the
    /// root.
    bool check() const;
    /// Every node box: a leaf the union of the boxes [p - r, p + r] of its
    /// points, radius i being radii[i * radiusStride] of sorted point i; an
    /// inner node the union of its children. Boxes of nodes never set are
    /// empty.
    void computeBBoxes(const float* radii, unsigned radiusStride);

    unsigned getNoNodes() const;
    const qzMiniBVHNode& getNode(unsigned i) const;
    qzMiniBVHNode& getNode(unsigned i);
    const qzBBox& getNodeBBox(unsigned i) const;

    /// The build's grid and arrays (private to the library: defined only
    /// inside it).
    struct Impl;
    const Impl& impl() const { return *mImpl; }

  private:

    std::unique_ptr<Impl> mImpl;
  };

  /// The neighbour lists of every point of a sorted cloud: point i has
  /// mRanges[2i] neighbours starting at mNeighbours[mRanges[2i + 1]], as
  /// sorted indices. Filled by ComputeKNN (which drops what it held before);
  /// owns its arrays, move-only.
  struct QZMESHLIB_EXPORT KNN {
    std::unique_ptr<unsigned[]> mNeighbours;
    std::unique_ptr<unsigned[]> mRanges;
    unsigned mNoNeighbours = 0;
  };

  /// The neighbours of every point: its n - 2 nearest other points (n the
  /// largest power of two not above min(count, K), within 2 to 256, halved
  /// when above the count) found through the Morton order of `bvh`, built
  /// on this very array, thinned so that a
  /// point F stays after a nearer kept E only when F lies on the point's
  /// side of the plane through E perpendicular to (point - E). K below 4 or
  /// fewer than 4 points give empty lists. The marks are clear again on
  /// return. The notifier (may be null) gets fractions rising from 0 below 1.
  static void ComputeKNN(float* points, unsigned count, unsigned stride, const qzMiniBVH& bvh, unsigned K,
                         KNN& knn, qz::qzProgressNotifierInterface* notifier);
  /// A viewing mesh of the table over `vertices`: every vertex twice (the
  /// copy moved by 1e-4 on each axis) and one sliver triangle per neighbour.
  /// The table must be that of these vertices. A new mesh (empty when the
  /// sizes do not fit an int).
  static qz::qzPointer<qz::qzTriMesh> KNNToMesh(const KNN& knn, const qz::qzVertexBuffer* vertices);

  /// Moves the points into [-1, 1] on their largest extent: centre (three
  /// floats) and scale (the half extent) are written, and every point
  /// becomes (p - centre) / scale. A zero extent (one point, coincident
  /// points) gives p - centre and scale 0.
  static void CenterAndScale(float* points, unsigned count, unsigned stride, float* center, float* scale);
  /// The support radius of every point from its neighbour distances d:
  /// sqrt(pi) * factor * (n / sum(1 / (d/2)^3))^(1/3); 0 without neighbours
  /// or with a neighbour at distance 0.
  static void ComputePointsRadii(unsigned count, const float* points, unsigned stride, float* radii,
                                 unsigned radiusStride, const KNN& knn, float factor);

  /// The weighted principal-component plane of the points around `location`
  /// (kernel (1 - d^2/h^2)^4 within h), gathered through the node boxes of
  /// `bvh` (computeBBoxes must have run). Plain mode: the unit normal of the
  /// least spread with offset 0, the weighted centroid in `centroid`.
  /// Robust mode: three reweighted rounds over the first 1024 points met,
  /// offset -n.c. Without weight: plane (0, 0, 0, 0), centroid = location.
  /// Always true. count and normals take no part.
  static bool FitPlane(const float* location, unsigned count, const float* points, unsigned stride,
                       const float* normals, unsigned normalStride, const qzMiniBVH& bvh, double h,
                       double* plane, double* centroid, bool robust);
  /// The Pratt-normalised algebraic sphere u0 |p|^2 + u1 x + u2 y + u3 z + u4
  /// fitted to the points around `location` with the same kernel; `energy`
  /// receives its residual. False, with five zero coefficients, without
  /// weight, for points without spread or when no factorisation is found.
  /// `extra` (three doubles) is set to 0. count and normals take no part.
  static bool FitSphere(const float* location, unsigned count, const float* points, unsigned stride,
                        const float* normals, unsigned normalStride, const qzMiniBVH& bvh, double h,
                        double* sphere, double* extra, double& energy);
  /// U with A + shift C = U^T U (A's upper triangle read, C the Pratt matrix;
  /// U written with its transpose in the lower triangle) and
  /// M = U^-T C U^-1, both 5 x 5 row-major. False when a pivot is not
  /// positive.
  static bool CholeskyMat5(const double* A, double* U, double* M, double shift);
  /// A 10 x 10 sphere mesh of the sphere given in the order (constant, x, y,
  /// z, quadratic). A new mesh.
  static qz::qzPointer<qz::qzTriMesh> MeshSphere(const double* sphere);

  /// A unit normal and a support radius for every point of an unoriented
  /// cloud, oriented consistently: a local sphere (or plane, planeFits)
  /// fit over each point's three-ring, a consistency weight per neighbour
  /// edge, greedy merging of clusters along the strongest edges, flips.
  /// Points whose fit fails keep a zero normal. Writes "Merging clusters"
  /// to standard output once per call. The marks of `points` are used
  /// while it runs and clear at the end. The notifier (may be null) is reset
  /// and then gets each phase's fractions.
  static void ComputeNormals(unsigned count, float* points, unsigned stride, float* normals,
                             unsigned normalStride, float* radii, unsigned radiusStride, const qzMiniBVH& bvh,
                             const KNN& knn, bool planeFits, qz::qzProgressNotifierInterface* notifier);
};
