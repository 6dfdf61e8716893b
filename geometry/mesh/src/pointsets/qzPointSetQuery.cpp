/*
 * Moves a buffer's points into the cube from -1 to 1, builds a bounding volume tree and neighbour
 * lists over them, and walks the tree for nearest point and sphere count queries. The points are
 * rewritten in place before the tree is built, so queries on such a tree use the moved and scaled
 * coordinates. Point sizes are derived from the neighbour lists, after which the tree's boxes are
 * recomputed. Structures made here are shared between copies; those handed to the constructor are
 * borrowed.
 */
#include <qzMeshLib/qzPointSetQuery.h>

#include "qzMiniBVHImpl.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

/// The buffer's positions as a strided float array, and its point sizes.
/// No point unless the vertices are in memory with three position channels
/// and a vertex size of whole floats.
struct PointView {
  float* points = nullptr;
  unsigned count = 0;
  unsigned stride = 0;
};

// A default view, with count 0, stands for an unusable buffer. The stride is in floats, so a
// vertex of 32 bytes gives 8.
PointView pointView(qz::qzVertexBuffer* vertices) {
  PointView view;
  const qz::qzAttributes& layout = vertices->GetAttributes();
  if (!vertices->getDataByte() || vertices->GetVertexQuantity() <= 0 || layout.GetPositionChannels() < 3 ||
      vertices->GetVertexSizeByte() % int(sizeof(float)) != 0)
    return view;
  view.points = &vertices->Position3(0)[0];
  view.count = unsigned(vertices->GetVertexQuantity());
  view.stride = unsigned(vertices->GetVertexSizeByte()) / unsigned(sizeof(float));
  return view;
}

} // namespace

// One factor serves all three axes, so proportions are kept. With x from 2 to 6 and y and z from 0
// to 2, the centre is (4, 1, 1) and the scale 2, so x = 6 becomes 1 and y = 2 becomes 0.5.
void qzPointSetProcessing::CenterAndScale(float* points, unsigned count, unsigned stride, float* center,
                                          float* scale) {
  float low[3], high[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = std::numeric_limits<float>::infinity();
    high[a] = -std::numeric_limits<float>::infinity();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const float* p = points + i * stride;
    for (int a = 0; a < 3; ++a) {
      if (p[a] < low[a]) low[a] = p[a];
      if (p[a] > high[a]) high[a] = p[a];
    }
  }
  double c[3];
  double s = 0.0;
  for (int a = 0; a < 3; ++a) {
    c[a] = (double(low[a]) + double(high[a])) / 2.0;
    const double extent = (double(high[a]) - double(low[a])) / 2.0;
    if (a == 0 || extent > s) s = extent;
    center[a] = float(c[a]);
  }
  // One point or coincident points have no extent to scale by: they are
  // only moved to the origin.
  const bool flat = s == 0.0;
  *scale = flat ? 0.0f : float(s);
  const double factor = flat ? 1.0 : 1.0 / s;
  for (std::size_t i = 0; i < count; ++i) {
    float* p = points + i * stride;
    for (int a = 0; a < 3; ++a) p[a] = float((double(p[a]) - c[a]) * factor);
  }
}

// The radius is sqrtPi * factor times the power mean, with exponent -3, of the half distances, so
// near neighbours weigh most. Two neighbours at distance 2 give half = 1, sum = 2 and a mean of 1,
// which factor 4 turns into about 7.09. A neighbour at distance 0 makes the sum infinite and the
// radius 0.
void qzPointSetProcessing::ComputePointsRadii(unsigned count, const float* points, unsigned stride, float* radii,
                                              unsigned radiusStride, const KNN& knn, float factor) {
  static const float sqrtPi = std::sqrt(3.14159265358979f);
  std::vector<float> gathered(count);
  for (std::size_t k = 0; k < count; ++k) {
    // mRanges holds two numbers per point: its neighbour count, then where its list starts in
    // mNeighbours.
    const unsigned n = knn.mRanges[2 * k];
    const unsigned* list = knn.mNeighbours.get() + knn.mRanges[2 * k + 1];
    const float* p = points + k * stride;
    float sum = 0.0f;
    for (unsigned j = 0; j < n; ++j) {
      const float* q = points + std::size_t(list[j]) * stride;
      const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
      const float half = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f;
      sum += 1.0f / (half * half * half);
    }
    // No neighbour leaves 0 / 0: such a point supports nothing.
    gathered[k] = n == 0 ? 0.0f : sqrtPi * factor * std::pow(float(n) / sum, 0.33333334f);
  }
  for (std::size_t k = 0; k < count; ++k) radii[k * radiusStride] = gathered[k];
}

qzPointSetQuery::qzPointSetQuery(qz::qzVertexBuffer* vertices) : mVertices(vertices) {}

// With mNeedsUpdate false, computePointRadii uses the given structures as they are. mOwnBVH does
// not hold them, so they must outlive this query and its copies.
qzPointSetQuery::qzPointSetQuery(qz::qzVertexBuffer* vertices, qzPointSetProcessing::qzMiniBVH* bvh,
                                 qzPointSetProcessing::KNN* knn)
    : mVertices(vertices), mBVH(bvh), mKNN(knn), mNeedsUpdate(false) {}

qzPointSetQuery::qzPointSetQuery(const qzPointSetQuery& other) = default;
qzPointSetQuery& qzPointSetQuery::operator=(const qzPointSetQuery& other) = default;
qzPointSetQuery::~qzPointSetQuery() = default;

void qzPointSetQuery::computeAccelerationStructure() {
  if (!mBVH || mOwnBVH) {
    // New ones each time, so that a copy sharing the previous ones keeps
    // them as they were.
    mOwnBVH = std::make_shared<qzPointSetProcessing::qzMiniBVH>();
    mOwnKNN = std::make_shared<qzPointSetProcessing::KNN>();
    mBVH = mOwnBVH.get();
    mKNN = mOwnKNN.get();
  }
  const PointView view = pointView(mVertices.get());
  // Must come before the build, since the tree and the lists have to describe the moved points.
  qzPointSetProcessing::CenterAndScale(view.points, view.count, view.stride, mCenter, &mScale);
  mBVH->build(view.points, view.count, view.stride, 21, 16);
  qzPointSetProcessing::ComputeKNN(view.points, view.count, view.stride, *mBVH, 16, *mKNN, nullptr);
  mNeedsUpdate = false;
}

void qzPointSetQuery::computePointRadii() {
  if (mNeedsUpdate) computeAccelerationStructure();
  const qz::qzAttributes& layout = mVertices->GetAttributes();
  if (!layout.HasPSize()) {
    qz::qzAttributes widened(layout);
    widened.SetPSizeChannels(1);
    const int count = mVertices->GetVertexQuantity();
    qz::qzPointer<qz::qzVertexBuffer> sized(new qz::qzVertexBuffer(widened, count));
    // Only whole positions and normals are copied; the rest stays zero.
    const bool positions = pointView(mVertices.get()).count != 0 && sized->getDataByte();
    const bool normals = positions && layout.GetNormalChannels() >= 3;
    if (positions)
      for (int i = 0; i < count; ++i) {
        sized->Position3(i) = mVertices->Position3(i);
        if (normals) sized->Normal3(i) = mVertices->Normal3(i);
        sized->PSize1(i) = 0.0f;
      }
    // Only this query switches to the wider buffer. The tree and the lists were built over the old
    // one's address and stride, so they are computed anew.
    mVertices = sized;
    computeAccelerationStructure();
  }
  const PointView view = pointView(mVertices.get());
  if (view.count == 0) return;
  float* sizes = &mVertices->PSize1(0);
  qzPointSetProcessing::ComputePointsRadii(view.count, view.points, view.stride, sizes, view.stride, *mKNN, 4.0f);
  // Must follow the radii, because the boxes are computed from the sizes just written.
  mBVH->computeBBoxes(sizes, view.stride);
}

// The result is 0 also when there is no tree or no point qualifies, so 0 alone does not prove a
// hit.
unsigned qzPointSetQuery::getNearestVertex(const Wm4::Vector3<float>& x, unsigned excluded) const {
  unsigned best = 0;
  if (!mBVH) return best;
  const qz::meshlib::tMiniBVHImpl& bvh = mBVH->impl();
  float bestDistance = std::numeric_limits<float>::infinity();
  // The box test reads bestDistance by reference, so the search sphere shrinks with each closer
  // point found.
  qz::meshlib::walkMiniBVH(
      bvh, [&](const qzBBox& box) { return box.overlapsSphere(x, bestDistance * bestDistance); },
      [&](unsigned first, unsigned count) {
        for (unsigned i = first; i < first + count; ++i) {
          if (i == excluded) continue;
          const float* p = bvh.point(i);
          const float dx = p[0] - x[0], dy = p[1] - x[1], dz = p[2] - x[2];
          const float d2 = dx * dx + dy * dy + dz * dz;
          // The strict test keeps the first visited of equally distant points.
          if (d2 < bestDistance * bestDistance) {
            best = i;
            bestDistance = std::sqrt(d2);
          }
        }
      });
  return best;
}

// Points exactly on the sphere are not counted: with radius 2, a point at distance 2 fails 4 < 4.
unsigned qzPointSetQuery::getNoPointsInSphere(const Wm4::Vector3<float>& center, float radius) const {
  unsigned inside = 0;
  if (!mBVH) return inside;
  const qz::meshlib::tMiniBVHImpl& bvh = mBVH->impl();
  const float r2 = radius * radius;
  qz::meshlib::walkMiniBVH(
      bvh, [&](const qzBBox& box) { return box.overlapsSphere(center, r2); },
      [&](unsigned first, unsigned count) {
        for (unsigned i = first; i < first + count; ++i) {
          const float* p = bvh.point(i);
          const float dx = p[0] - center[0], dy = p[1] - center[1], dz = p[2] - center[2];
          if (dx * dx + dy * dy + dz * dz < r2) ++inside;
        }
      });
  return inside;
}
