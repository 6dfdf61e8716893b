/*
 * Drops the pixels of a mip-map image and its levels from CPU memory once the request is
 * finalized. It does no work before that step, and it cancels out against a queued load request.
 */
#include <qzSceneGraph/qzMipMapImageCPUDeleteRequest.h>

#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageCPULoadRequest.h>

#include "qzMipMapLevel.h"

namespace qz {

namespace {
constexpr std::int32_t kDeleteLevel = 10;
} // namespace

qzMipMapImageCPUDeleteRequest::qzMipMapImageCPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                             std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  setRequestPriority(RequestPriority(0.0f, kDeleteLevel));
}

// Decided by the type of the queued request alone: a second delete adds nothing, and a delete
// meeting a load leaves neither to be done.
qzRequestInterface::RequestCompareType qzMipMapImageCPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  if (dynamic_cast<const qzMipMapImageCPUDeleteRequest*>(&queued)) return RCT_DUPLICATE;
  if (dynamic_cast<const qzMipMapImageCPULoadRequest*>(&queued)) return RCT_CANCEL_BOTH;
  return RCT_UNRELATED;
}

bool qzMipMapImageCPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzMipMapImageCPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool,
                                                                   bool force) {
  auto* image = dynamic_cast<qzMipMapImage*>(resource);
  // A resource that is gone or of another type leaves nothing to drop, so the request still counts
  // as finished.
  if (!image) return true;
  // Each level by its own rule, so that nothing is dropped that a later load
  // cannot read back.
  for (int level = 0; level <= image->getMaxLevel(); ++level)
    if (qzImage* target = impl::mipMapLevelImage(*image, level); target && (force || !target->getResourceFilePath().empty()))
      target->mData.reset();
  return true;
}

} // namespace qz
