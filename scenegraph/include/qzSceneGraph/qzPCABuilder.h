#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>

namespace qz {

class qzIndexBuffer;
class qzTriangles;
class qzVertexBuffer;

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
  /// again; buffers under the background loader's control are read only
  /// when they are in memory already.
  void addGeometry(const qzTriangles* geometry, const qzGenericTransformation<float>& transformation);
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

  double mX = 0.0, mY = 0.0, mZ = 0.0;
  double mXX = 0.0, mYY = 0.0, mZZ = 0.0, mXY = 0.0, mYZ = 0.0, mXZ = 0.0;
  double mSurface = 0.0;
};

} // namespace qz
