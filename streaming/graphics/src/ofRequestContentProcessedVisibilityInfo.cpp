/*
 * Holds the facts of one processed visibility, which Request::finalizeRequest() hands to the
 * receiver.
 */
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>

namespace ofLoader {

RequestContentProcessedVisibilityInfo::RequestContentProcessedVisibilityInfo(qz::Stamp stamp) : mStamp(stamp) {}
RequestContentProcessedVisibilityInfo::~RequestContentProcessedVisibilityInfo() = default;

RequestContentProcessedVisibilityInfo::RequestContentProcessedVisibilityInfo(
    const RequestContentProcessedVisibilityInfo& other)
    : RequestContent(other), mStamp(other.mStamp) {
  *this = other;
}

RequestContentProcessedVisibilityInfo&
RequestContentProcessedVisibilityInfo::operator=(const RequestContentProcessedVisibilityInfo& other) {
  if (this == &other)
    return *this;
  // The copy constructor relies on this list as well, so a new field must be added here to survive
  // either kind of copy.
  mPixelHeight = other.mPixelHeight;
  mPixelWidth = other.mPixelWidth;
  mRequestCount = other.mRequestCount;
  mStamp = other.mStamp;
  mCulledInstances = other.mCulledInstances;
  other.mCamera.copyCameraInfoTo(mCamera);
  return *this;
}

} // namespace ofLoader
