#pragma once

// What the point-set surfaces read of their point set: positions through
// the hierarchy, normals and support radii from the vertex buffer, and the
// walk that hands every point whose support ball holds a query point to a
// fit. Private to the library.

#include "../pointsets/qzMiniBVHImpl.h"

#include <qzMeshLib/qzPointSetQuery.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Vector3.h>

#include <cmath>
#include <cstddef>
#include <limits>

namespace qz::meshlib {

/// The points of a query, read in place. A buffer without normals reads
/// (0, 0, 0), without sizes reads 0 (such a point supports nothing).
class tSurfacePoints {
public:
  explicit tSurfacePoints(const qzPointSetQuery& query) : mQuery(query) {
    const qz::qzVertexBuffer* vertices = query.getVertices();
    const qzPointSetProcessing::qzMiniBVH* bvh = query.getMiniBVH();
    if (!bvh || !vertices || !vertices->getDataByte()) return;
    mBVH = &bvh->impl();
    const qz::qzAttributes& layout = vertices->GetAttributes();
    mData = vertices->getDataByte();
    mStride = std::size_t(vertices->GetVertexSizeByte());
    mCount = unsigned(vertices->GetVertexQuantity());
    if (layout.GetNormalChannels() >= 3) mNormalOffset = layout.GetNormalOffsetByte();
    if (layout.HasPSize()) mSizeOffset = layout.GetPSizeOffsetByte();
  }

  unsigned count() const { return mBVH ? mCount : 0; }
  const tMiniBVHImpl* bvh() const { return mBVH; }
  Wm4::Vector3<float> position(std::size_t i) const { return Wm4::Vector3<float>(mBVH->point(i)); }
  Wm4::Vector3<float> normal(std::size_t i) const {
    if (mNormalOffset < 0) return Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
    return Wm4::Vector3<float>(reinterpret_cast<const float*>(mData + i * mStride + std::size_t(mNormalOffset)));
  }
  float radius(std::size_t i) const {
    if (mSizeOffset < 0) return 0.0f;
    return *reinterpret_cast<const float*>(mData + i * mStride + std::size_t(mSizeOffset));
  }

  /// -inf when x lies behind the tangent plane of the point nearest to it,
  /// +inf otherwise (also without points): the potential where too few
  /// points support x.
  float outsidePotential(const Wm4::Vector3<float>& x) const {
    const float inf = std::numeric_limits<float>::infinity();
    if (count() == 0) return inf;
    const unsigned nearest = mQuery.getNearestVertex(x, 0xFFFFFFFFu);
    return (position(nearest) - x).Dot(normal(nearest)) > 0.0f ? -inf : inf;
  }

  /// Calls visit(d, r, p, n) for every point whose support ball strictly
  /// holds x (r^2 > d^2), reached through nodes whose box strictly holds x,
  /// left child first, points in index order.
  template <class Visit> void forEachSupporting(const Wm4::Vector3<float>& x, Visit&& visit) const {
    if (!mBVH) return;
    walkMiniBVH(
        *mBVH, [&](const qzBBox& box) { return box.strictlyContains(x); },
        [&](unsigned first, unsigned n) {
          for (unsigned i = first; i < first + n; ++i) {
            const Wm4::Vector3<float> p = position(i);
            const float d2 = (p - x).SquaredLength();
            const float r = radius(i);
            if (r * r > d2) visit(std::sqrt(d2), r, p, normal(i));
          }
        });
  }

private:
  const qzPointSetQuery& mQuery;
  const tMiniBVHImpl* mBVH = nullptr;
  const std::byte* mData = nullptr;
  std::size_t mStride = 0;
  unsigned mCount = 0;
  int mNormalOffset = -1;
  int mSizeOffset = -1;
};

} // namespace qz::meshlib
