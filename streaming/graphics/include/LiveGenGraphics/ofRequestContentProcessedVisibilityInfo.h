#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofRequestContent.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <vector>

namespace ofLoader {

/// Sent back to the GUI thread after a build step: which visibility has
/// been turned into requests.
class LIVEGENGRAPHICS_EXPORT RequestContentProcessedVisibilityInfo : public RequestContent {
public:
  explicit RequestContentProcessedVisibilityInfo(qz::Stamp stamp);
  ~RequestContentProcessedVisibilityInfo() override;
  RequestContentProcessedVisibilityInfo(const RequestContentProcessedVisibilityInfo& other);
  RequestContentProcessedVisibilityInfo& operator=(const RequestContentProcessedVisibilityInfo& other);

  qz::qzCamera mCamera;
  std::uint32_t mPixelHeight = 0;
  std::uint32_t mPixelWidth = 0;
  /// Ids rejected by the frustum test of the step, ascending.
  std::vector<std::uint32_t> mCulledInstances;
  qz::Stamp mStamp;
  /// Requests the step appended before this one.
  std::uint64_t mRequestCount = 0;
};

} // namespace ofLoader
