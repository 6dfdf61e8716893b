#pragma once

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzRenderingExport.h>

#include <Wm4/Vector2.h>

#include <cstdint>

namespace qz {

/// What a picking pass writes per item: consecutive geometry ids from the
/// first one given, and the viewport that maps fragments to pick pixels.
class QZRENDERING_EXPORT qzPickingPassBatchData : public qzBatchData {
public:
  static constexpr std::int32_t kBatchType = 4;
  qzPickingPassBatchData(int firstGeometryId, float inverseWidth, float inverseHeight, float originX, float originY)
      : qzBatchData(kBatchType), mNextGeometryId(firstGeometryId), mInvSize(inverseWidth, inverseHeight),
        mViewportOrigin(originX, originY) {}
  ~qzPickingPassBatchData() override;
  const Wm4::Vector2<float>& getInvSize() const { return mInvSize; }
  const Wm4::Vector2<float>& getViewportOrigin() const { return mViewportOrigin; }
  /// The next id, then counts on (the first call gives the first id).
  int incrementGeometryId() { return mNextGeometryId++; }

private:
  int mNextGeometryId;
  Wm4::Vector2<float> mInvSize;
  Wm4::Vector2<float> mViewportOrigin;
};

} // namespace qz
