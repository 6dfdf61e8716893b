/*
 * Overrides just the freeing step of a CPU delete request, for index buffers; friendship with
 * qzIndexBuffer opens its private array.
 */
#pragma once

#include <qzSceneGraph/qzDynamicResourceCPURequest.h>

#include <cstddef>
#include <memory>

namespace qz {

class QZSCENEGRAPH_EXPORT qzIndexBufferCPUDeleteRequest : public qzDynamicResourceCPUDeleteRequest {
public:
  using qzDynamicResourceCPUDeleteRequest::qzDynamicResourceCPUDeleteRequest;

protected:
  void freeData(qzDynamicLoadingResource& resource) override;
};

} // namespace qz
