#include <qzSceneGraph/qzPCABuilder.h>

#include <qzSceneGraph/qzDataLoader.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriangles.h>

#include "qzGeometryAccess.h"

#include <Wm4/Eigen.h>

#include <cmath>

namespace qz {

using geometry::IndexView;
using geometry::loaderControls;
using geometry::privateCopies;
using impl::PCAMoments;
using geometry::VertexView;

qzPCABuilder::~qzPCABuilder() = default;

void qzPCABuilder::addBuilder(const qzPCABuilder& other) {
  mMoments += other.mMoments;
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
  PCAMoments& m = mMoments;
  m.x += h * sum[0] / 6.0;
  m.y += h * sum[1] / 6.0;
  m.z += h * sum[2] / 6.0;
  const auto square = [&](int i) {
    return h * (a[i] * a[i] + b[i] * b[i] + c[i] * c[i] + a[i] * b[i] + b[i] * c[i] + c[i] * a[i]) / 12.0;
  };
  const auto product = [&](int i, int j) {
    return h * (sum[i] * sum[j] + a[i] * a[j] + b[i] * b[j] + c[i] * c[j]) / 24.0;
  };
  m.xx += square(0);
  m.yy += square(1);
  m.zz += square(2);
  m.xy += product(0, 1);
  m.yz += product(1, 2);
  m.xz += product(0, 2);
}

namespace {

using tVector = Wm4::Vector3<float>;

// The triangles of a buffer pair: consecutive index triples, or the
// geometry's own triangles when one is given. The data loaders make the
// buffers resident for the call and free what they loaded.
template <class Add>
void forEachTriangle(const qzVertexBuffer* vertices, const qzIndexBuffer* indices, const qzTriangles* geometry,
                     Add&& add) {
  if (!vertices || !indices) return;
  if (loaderControls(*vertices, *indices)) {
    qzPointer<qzVertexBuffer> vertexCopy;
    qzPointer<qzIndexBuffer> indexCopy;
    if (privateCopies(*vertices, *indices, vertexCopy, indexCopy))
      forEachTriangle(vertexCopy.get(), indexCopy.get(), nullptr, add);
    return;
  }
  auto* vertexResource = const_cast<qzVertexBuffer*>(vertices);
  auto* indexResource = const_cast<qzIndexBuffer*>(indices);
  const qzDataLoader vertexData(vertexResource);
  const qzDataLoader indexData(indexResource);
  const VertexView view(vertexResource);
  if (geometry) {
    const int triangles = geometry->GetTriangleQuantity();
    for (int t = 0; t < triangles; ++t) {
      int i0, i1, i2;
      if (geometry->GetTriangle(t, i0, i1, i2) && view.contains(i0) && view.contains(i1) && view.contains(i2))
        add(view.position(i0), view.position(i1), view.position(i2));
    }
    return;
  }
  const IndexView list(indexResource);
  const int triangles = list.count() / 3;
  int corner[3];
  for (int t = 0; t < triangles; ++t)
    if (list.read(3 * t, 3, view, corner))
      add(view.position(corner[0]), view.position(corner[1]), view.position(corner[2]));
}

// Depth first over the subtree; `firstLevelOnly` keeps only child 0 of a
// level-of-detail node.
template <class Add>
void forEachGeometry(const qzSpatial* root, bool includeAlwaysCulled, bool includeIgnored, bool firstLevelOnly,
                     Add&& add) {
  for (qzSubtreeWalk walk(root); const qzSpatial* spatial = walk.next();) {
    if ((spatial->isIgnored() && !includeIgnored) ||
        (spatial->getCullingMode() == qzSpatial::CULL_ALWAYS && !includeAlwaysCulled)) {
      walk.skipChildren();
      continue;
    }
    if (!spatial->IsDerived(qzTriangles::TYPE)) continue;
    const qzSpatial* parent = spatial->getParent();
    const bool counted = !firstLevelOnly || !parent || !parent->IsDerived(qzLODNode::TYPE) ||
                         static_cast<const qzNode*>(parent)->getChildIndex(spatial) == 0;
    if (counted) add(static_cast<const qzTriangles*>(spatial));
  }
}

// The eigen frame of a covariance matrix into the outputs, in increasing
// order of eigenvalue; false with the identity frame when a value written
// is not finite and `checked`, or when `valid` is false.
bool solveFrame(bool valid, bool checked, const double (&mean)[3], const double (&c)[6], tVector& center,
                tVector& axis0, tVector& axis1, tVector& axis2, tVector& eigenvalues) {
  const auto fail = [&] {
    center = tVector(0.0f, 0.0f, 0.0f);
    axis0 = tVector::UNIT_X;
    axis1 = tVector::UNIT_Y;
    axis2 = tVector::UNIT_Z;
    eigenvalues = tVector(1.0f, 1.0f, 1.0f);
    return false;
  };
  if (!valid) return fail();
  // c: xx, yy, zz, xy, yz, xz.
  Wm4::Eigen<double> solver(Wm4::Matrix3<double>(c[0], c[3], c[5], c[3], c[1], c[4], c[5], c[4], c[2]));
  solver.IncrSortEigenStuff3();
  tVector* axes[3] = {&axis0, &axis1, &axis2};
  for (int i = 0; i < 3; ++i) {
    const float value = float(solver.GetEigenvalue(i));
    const float middle = float(mean[i]);
    if (checked && (!std::isfinite(value) || !std::isfinite(middle))) return fail();
    eigenvalues[i] = value;
    center[i] = middle;
    for (int k = 0; k < 3; ++k) {
      const float component = float(solver.GetEigenvector3(i)[k]);
      if (checked && !std::isfinite(component)) return fail();
      (*axes[i])[k] = component;
    }
  }
  return true;
}

} // namespace

void qzPCABuilder::addTriMesh(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                              const qzGenericTransformation<float>& transformation) {
  forEachTriangle(vertices, indices, nullptr,
                  [&](const tVector& a, const tVector& b, const tVector& c) { addTriangle(a, b, c, transformation); });
}

void qzPCABuilder::addGeometry(const qzTriangles* geometry, const qzGenericTransformation<float>& transformation) {
  if (geometry) addTriMesh(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get(), transformation);
}

void qzPCABuilder::addGeometry(const qzTriangles* geometry) {
  if (geometry) addGeometry(geometry, geometry->getWorldTransform());
}

void qzPCABuilder::addSpatial(const qzSpatial* spatial, bool includeAlwaysCulled, bool includeIgnored) {
  forEachGeometry(spatial, includeAlwaysCulled, includeIgnored, true,
                  [&](const qzTriangles* geometry) { addGeometry(geometry); });
}

bool qzPCABuilder::computePCA(tVector& center, tVector& axis0, tVector& axis1, tVector& axis2,
                              tVector& eigenvalues) const {
  const bool valid = mSurface > 0.0;
  const double a = valid ? mSurface : 1.0;
  const PCAMoments& s = mMoments;
  const double m[3] = {s.x / a, s.y / a, s.z / a};
  const double c[6] = {s.xx / a - m[0] * m[0], s.yy / a - m[1] * m[1], s.zz / a - m[2] * m[2],
                       s.xy / a - m[0] * m[1], s.yz / a - m[1] * m[2], s.xz / a - m[0] * m[2]};
  return solveFrame(valid, true, m, c, center, axis0, axis1, axis2, eigenvalues);
}

qzTesselatedPCABuilder::~qzTesselatedPCABuilder() = default;

void qzTesselatedPCABuilder::addBuilder(const qzTesselatedPCABuilder& other) {
  mMoments += other.mMoments;
  mCount += other.mCount;
}

void qzTesselatedPCABuilder::addTriangle(const tVector& pa, const tVector& pb, const tVector& pc,
                                         const qzGenericTransformation<float>& transformation) {
  for (const tVector* p : {&pa, &pb, &pc}) {
    const tVector f = transformation.ApplyForward(*p, true);
    const double x = f[0], y = f[1], z = f[2];
    PCAMoments& m = mMoments;
    m.x += x, m.y += y, m.z += z;
    m.xx += x * x, m.yy += y * y, m.zz += z * z;
    m.xy += x * y, m.yz += y * z, m.xz += x * z;
  }
  mCount += 3;
}

void qzTesselatedPCABuilder::addTriMesh(const qzVertexBuffer* vertices, const qzIndexBuffer* indices,
                                        const qzGenericTransformation<float>& transformation) {
  forEachTriangle(vertices, indices, nullptr,
                  [&](const tVector& a, const tVector& b, const tVector& c) { addTriangle(a, b, c, transformation); });
}

void qzTesselatedPCABuilder::addGeometry(const qzTriangles* geometry,
                                         const qzGenericTransformation<float>& transformation) {
  if (!geometry) return;
  forEachTriangle(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get(), geometry,
                  [&](const tVector& a, const tVector& b, const tVector& c) { addTriangle(a, b, c, transformation); });
}

void qzTesselatedPCABuilder::addGeometry(const qzTriangles* geometry) {
  if (geometry) addGeometry(geometry, geometry->getWorldTransform());
}

void qzTesselatedPCABuilder::addSpatial(const qzSpatial* spatial, bool includeAlwaysCulled, bool includeIgnored) {
  forEachGeometry(spatial, includeAlwaysCulled, includeIgnored, false,
                  [&](const qzTriangles* geometry) { addGeometry(geometry); });
}

bool qzTesselatedPCABuilder::computePCA(tVector& center, tVector& axis0, tVector& axis1, tVector& axis2,
                                        tVector& eigenvalues) const {
  const bool valid = mCount > 0;
  const double t = valid ? 1.0 / double(mCount) : 1.0;
  const PCAMoments& s = mMoments;
  const double m[3] = {s.x * t, s.y * t, s.z * t};
  const double c[6] = {(s.xx - s.x * s.x * t) * t, (s.yy - s.y * s.y * t) * t, (s.zz - s.z * s.z * t) * t,
                       (s.xy - s.x * s.y * t) * t, (s.yz - s.y * s.z * t) * t, (s.xz - s.x * s.z * t) * t};
  return solveFrame(valid, false, m, c, center, axis0, axis1, axis2, eigenvalues);
}

} // namespace qz
