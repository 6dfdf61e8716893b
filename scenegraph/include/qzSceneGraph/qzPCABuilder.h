#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>

namespace qz {

class qzIndexBuffer;
class qzSpatial;
class qzTriangles;
class qzVertexBuffer;

namespace impl {
/// The coordinate and coordinate-product sums both principal-axes builders
/// keep (area-weighted integrals, or plain sums over points).
struct PCAMoments {
  double x = 0.0, y = 0.0, z = 0.0;
  double xx = 0.0, yy = 0.0, zz = 0.0, xy = 0.0, yz = 0.0, xz = 0.0;
  PCAMoments& operator+=(const PCAMoments& o) {
    x += o.x, y += o.y, z += o.z;
    xx += o.xx, yy += o.yy, zz += o.zz, xy += o.xy, yz += o.yz, xz += o.xz;
    return *this;
  }
};
} // namespace impl

/// Principal axes of a set of triangles taken as a surface: the exact
/// area-weighted first and second moments, summed in double precision
/// (positions are transformed in single precision first), read out once by
/// computePCA. A plain value; partial builders merge with addBuilder. Used
/// by one thread at a time.
class QZSCENEGRAPH_EXPORT qzPCABuilder {
public:
  using tVector = Wm4::Vector3<float>;

  qzPCABuilder() = default;
  virtual ~qzPCABuilder();

  void clearPCABuilder() { *this = qzPCABuilder(); }
  /// Field by field.
  void addBuilder(const qzPCABuilder& other);
  /// Consecutive index triples of the geometry's index buffer, mapped by the
  /// transformation. Buffers not in memory are read for the call and freed
  /// again; when the background loader controls either buffer, neither is
  /// touched: private copies are read from the scene file (nothing when a
  /// buffer has no file or a read fails).
  void addGeometry(const qzTriangles* geometry, const qzGenericTransformation<float>& transformation);
  /// With the geometry's world transformation.
  void addGeometry(const qzTriangles* geometry);
  /// Every triangle geometry of the subtree with its world transformation,
  /// depth first; ignored and always-culled spatials (with their subtrees)
  /// only when asked. Under a level-of-detail node only its child 0 counts.
  void addSpatial(const qzSpatial* spatial, bool includeAlwaysCulled, bool includeIgnored);
  /// The same over a buffer pair; nothing when either is null.
  void addTriMesh(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                  const qzGenericTransformation<float>& transformation);
  /// Mean, eigenvectors of the covariance in increasing order of
  /// eigenvalue, and those eigenvalues. False, with centre 0, the unit axes
  /// and eigenvalues (1, 1, 1), when there is no surface or a result is not
  /// finite.
  bool computePCA(tVector& center, tVector& axis0, tVector& axis1, tVector& axis2, tVector& eigenvalues) const;

  double getSurface() const { return mSurface; }

private:
  void addTriangle(const tVector& a, const tVector& b, const tVector& c,
                   const qzGenericTransformation<float>& transformation);

  impl::PCAMoments mMoments;
  double mSurface = 0.0;
};

/// Principal axes of the corners of a set of triangles taken as a point
/// cloud: a corner shared by several triangles counts once per triangle.
/// Sums in double precision; the same life cycle and failure values as
/// qzPCABuilder (false only when no corner was added). Used by one thread
/// at a time.
class QZSCENEGRAPH_EXPORT qzTesselatedPCABuilder {
public:
  using tVector = Wm4::Vector3<float>;

  qzTesselatedPCABuilder() = default;
  virtual ~qzTesselatedPCABuilder();

  void clearPCABuilder() { *this = qzTesselatedPCABuilder(); }
  void addBuilder(const qzTesselatedPCABuilder& other);
  /// The triangles the geometry gives (GetTriangle); a null geometry adds
  /// nothing. Buffers are made resident as for qzPCABuilder.
  void addGeometry(const qzTriangles* geometry, const qzGenericTransformation<float>& transformation);
  void addGeometry(const qzTriangles* geometry);
  /// Every triangle geometry of the subtree, every level of detail included.
  void addSpatial(const qzSpatial* spatial, bool includeAlwaysCulled, bool includeIgnored);
  void addTriMesh(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                  const qzGenericTransformation<float>& transformation);
  bool computePCA(tVector& center, tVector& axis0, tVector& axis1, tVector& axis2, tVector& eigenvalues) const;

  std::uint64_t getPointCount() const { return mCount; }

private:
  void addTriangle(const tVector& a, const tVector& b, const tVector& c,
                   const qzGenericTransformation<float>& transformation);

  impl::PCAMoments mMoments;
  std::uint64_t mCount = 0;
};

} // namespace qz
