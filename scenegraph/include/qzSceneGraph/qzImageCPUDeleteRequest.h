/*
 * Supplies only the freeing step of a CPU delete request for images; qzImage befriends the class,
 * opening its private pixel block.
 */
#pragma once

#include <qzSceneGraph/qzDynamicResourceCPURequest.h>

namespace qz {

class QZSCENEGRAPH_EXPORT qzImageCPUDeleteRequest : public qzDynamicResourceCPUDeleteRequest {
public:
  using qzDynamicResourceCPUDeleteRequest::qzDynamicResourceCPUDeleteRequest;

protected:
  void freeData(qzDynamicLoadingResource& resource) override;
};

} // namespace qz
