#include <qzSceneGraph/qzPCABuilder.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzTriangles.h>

#include "qzGeometryAccess.h"

#include <Wm4/Eigen.h>

#include <cmath>

namespace qz {

using geometry::IndexView;
using geometry::VertexView;

qzPCABuilder::~qzPCABuilder() = default;

void qzPCABuilder::addBuilder(const qzPCABuilder& other) {
  mX += other.mX;
  mY += other.mY;
  mZ += other.mZ;
  mXX += other.mXX;
  mYY += other.mYY;
  mZZ += other.mZZ;
  mXY += other.mXY;
  mYZ += other.mYZ;
  mXZ += other.mXZ;
  mSurface += other.mSurface;
}

// The surface integrals of a triangle (a, b, c) of doubled area h: of 1,
// h/2; of x, h (ax + bx + cx) / 6; of x^2, h (sum of squares and pairwise
// products) / 12; of x y, h (sum x sum y + ax ay + bx by + cx cy) / 24.
void qzPCABuilder::addTriangle(const tVector& pa, const tVector& pb, const tVector& pc,
                               const qzGenericTransformation<float>& transformation) {
  const tVector fa = transformation.ApplyForward(pa, true);
  const tVector fb = transformation.ApplyForward(pb, true);
  const tVector fc = transformation.ApplyForward(pc, true);
  const double a[3] = {fa[0], fa[1], fa[2]}, b[3] = {fb[0], fb[1], fb[2]}, c[3] = {fc[0], fc[1], fc[2]};
  double e1[3], e2[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = b[i] - a[i];
    e2[i] = c[i] - a[i];
  }
  const double l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
  const double l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
  const double d = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
  const double s = l1 * l2 - d * d;
  if (!(s > 0.0)) return;
  const double h = std::sqrt(s);
  mSurface += h / 2.0;
  const double sum[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
  mX += h * sum[0] / 6.0;
  mY += h * sum[1] / 6.0;
  mZ += h * sum[2] / 6.0;
  const auto square = [&](int i) {
    return h * (a[i] * a[i] + b[i] * b[i] + c[i] * c[i] + a[i] * b[i] + b[i] * c[i] + c[i] * a[i]) / 12.0;
  };
  const auto product = [&](int i, int j) {
    return h * (sum[i] * sum[j] + a[i] * a[j] + b[i] * b[j] + c[i] * c[j]) / 24.0;
  };
  mXX += square(0);
  mYY += square(1);
  mZZ += square(2);
  mXY += product(0, 1);
  mYZ += product(1, 2);
  mXZ += product(0, 2);
}

void qzPCABuilder::addTriMesh(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                              const qzGenericTransformation<float>& transformation) {
  if (!vertices || !indices) return;
  auto* vertexResource = const_cast<qzVertexBuffer*>(vertices);
  auto* indexResource = const_cast<qzIndexBuffer*>(indices);
  const qzDataLoader vertexData(vertexResource);
  const qzDataLoader indexData(indexResource);
  const VertexView view(vertexResource);
  const IndexView list(indexResource);
  const int triangles = list.count() / 3;
  int corner[3];
  for (int t = 0; t < triangles; ++t)
    if (list.read(3 * t, 3, view, corner))
      addTriangle(view.position(corner[0]), view.position(corner[1]), view.position(corner[2]), transformation);
}

void qzPCABuilder::addGeometry(const qzTriangles* geometry, const qzGenericTransformation<float>& transformation) {
  if (geometry) addTriMesh(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get(), transformation);
}

bool qzPCABuilder::computePCA(tVector& center, tVector& axis0, tVector& axis1, tVector& axis2,
                              tVector& eigenvalues) const {
  const auto fail = [&] {
    center = tVector(0.0f, 0.0f, 0.0f);
    axis0 = tVector::UNIT_X;
    axis1 = tVector::UNIT_Y;
    axis2 = tVector::UNIT_Z;
    eigenvalues = tVector(1.0f, 1.0f, 1.0f);
    return false;
  };
  if (!(mSurface > 0.0)) return fail();
  const double m[3] = {mX / mSurface, mY / mSurface, mZ / mSurface};
  const double cxx = mXX / mSurface - m[0] * m[0], cyy = mYY / mSurface - m[1] * m[1],
               czz = mZZ / mSurface - m[2] * m[2];
  const double cxy = mXY / mSurface - m[0] * m[1], cyz = mYZ / mSurface - m[1] * m[2],
               cxz = mXZ / mSurface - m[0] * m[2];
  Wm4::Eigen<double> solver(Wm4::Matrix3<double>(cxx, cxy, cxz, cxy, cyy, cyz, cxz, cyz, czz));
  solver.IncrSortEigenStuff3();
  tVector* axes[3] = {&axis0, &axis1, &axis2};
  for (int i = 0; i < 3; ++i) {
    const float value = float(solver.GetEigenvalue(i));
    const float mean = float(m[i]);
    if (!std::isfinite(value) || !std::isfinite(mean)) return fail();
    eigenvalues[i] = value;
    center[i] = mean;
    for (int k = 0; k < 3; ++k) {
      const float component = float(solver.GetEigenvector3(i)[k]);
      if (!std::isfinite(component)) return fail();
      (*axes[i])[k] = component;
    }
  }
  return true;
}

} // namespace qz
