#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <Wm4/Vector3.h>

namespace qz {

/// A world-space box tested for visibility. A default box lies far outside
/// every frustum (centre 1.7014117e38 on each axis, extent 0).
class QZRENDERING_EXPORT qzHBZ_AABB {
public:
  qzHBZ_AABB();
  qzHBZ_AABB(const qzHBZ_AABB&) = default;
  qzHBZ_AABB& operator=(const qzHBZ_AABB&) = default;
  virtual ~qzHBZ_AABB();

  /// True when the box was refreshed since the last call; the base box
  /// never moves.
  virtual bool hasMoved();

  Wm4::Vector3<float> mCentre;
  Wm4::Vector3<float> mExtent;
};

} // namespace qz
