#pragma once

#include <qzSceneGraph/qzDynamicResourceCPURequest.h>

#include <cstddef>
#include <memory>

namespace qz {

/// Hands the block read from the file to the vertex buffer as its array.
class QZSCENEGRAPH_EXPORT qzVertexBufferCPULoadRequest : public qzDynamicResourceCPULoadRequest {
public:
  using qzDynamicResourceCPULoadRequest::qzDynamicResourceCPULoadRequest;

protected:
  void handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block, bool fromLoad) override;
};

} // namespace qz
