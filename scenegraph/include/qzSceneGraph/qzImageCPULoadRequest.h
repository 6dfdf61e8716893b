/*
 * Splits an image's CPU load in two: one override fills a block through the data handler, the
 * other gives that block to the resource.
 */
#pragma once

#include <qzSceneGraph/qzDynamicResourceCPURequest.h>

#include <cstddef>
#include <memory>

namespace qz {

/// Reads the image's byte size into a block 4 bytes longer.
class QZSCENEGRAPH_EXPORT qzImageCPULoadRequest : public qzDynamicResourceCPULoadRequest {
public:
  using qzDynamicResourceCPULoadRequest::qzDynamicResourceCPULoadRequest;

protected:
  qzDynamicLoadingResourceHandler::ReturnCode readData(const qzDynamicLoadingDataHandler& handler,
                                                       std::unique_ptr<std::byte[]>& block) override;
  // The block comes by value, so ownership moves in with the call and the caller's pointer is left
  // empty.
  void handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block, bool fromLoad) override;
};

} // namespace qz
