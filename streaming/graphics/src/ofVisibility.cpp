/*
 * Holds one visibility result, with the picture size, camera and test flags it belongs to, and
 * defines how it is copied, compared, reset and handed over.
 */
#include <LiveGenGraphics/ofVisibility.h>

#include <cstring>
#include <utility>

namespace ofLoader {

Visibility::Visibility() = default;
Visibility::~Visibility() = default;

Visibility::Visibility(const Visibility& other) {
  *this = other;
}

Visibility& Visibility::operator=(const Visibility& other) {
  if (this == &other)
    return *this;
  mPixelHeight = other.mPixelHeight;
  mPixelWidth = other.mPixelWidth;
  mInfos = other.mInfos;
  // The full camera copy: a clone would drop the projection kind, and a
  // copied orthographic visibility would then never equal its source.
  other.mCamera.copyCameraInfoTo(mCamera);
  mStamp = other.mStamp;
  mTestFlags = other.mTestFlags;
  return *this;
}

// The stamp is left out, so equal results with different stamps compare equal. Infos are compared
// byte by byte and in order; an empty list skips memcmp, as its data pointer may be null.
bool Visibility::operator==(const Visibility& other) const {
  return mInfos.size() == other.mInfos.size() && mPixelHeight == other.mPixelHeight &&
         mPixelWidth == other.mPixelWidth && mCamera.isCameraFrameStrictlyEqual(other.mCamera) &&
         mCamera.isCameraFrustumStrictlyEqual(other.mCamera) && mTestFlags == other.mTestFlags &&
         (mInfos.empty() ||
          std::memcmp(mInfos.data(), other.mInfos.data(), mInfos.size() * sizeof(VisibilityInfo)) == 0);
}

void Visibility::clear() {
  mPixelHeight = 18;
  mPixelWidth = 18;
  qz::qzCamera().copyCameraInfoTo(mCamera);
  mInfos.clear();
  mStamp = qz::Stamp::Invalid();
  mTestFlags = VisibilityTestFlags();
}

// Swaps the infos, stamp and flags but copies size and camera. Afterwards other holds our old
// infos beside its own camera, so it is not empty.
void Visibility::stoleContent(Visibility& other) {
  if (this == &other)
    return;
  mPixelHeight = other.mPixelHeight;
  mPixelWidth = other.mPixelWidth;
  other.mCamera.copyCameraInfoTo(mCamera);
  mInfos.swap(other.mInfos);
  std::swap(mStamp, other.mStamp);
  std::swap(mTestFlags, other.mTestFlags);
}

} // namespace ofLoader
