#pragma once

#include <qzSceneGraph/qzDynamicResourceCPURequest.h>

#include <cstddef>
#include <memory>

namespace qz {

/// Decodes delta-coded indices straight from the file; every failure after
/// opening it (short file, bad width, no memory) is RET_FILE_ERROR.
class QZSCENEGRAPH_EXPORT qzIndexBufferCPULoadRequest : public qzDynamicResourceCPULoadRequest {
public:
  using qzDynamicResourceCPULoadRequest::qzDynamicResourceCPULoadRequest;

protected:
  qzDynamicLoadingResourceHandler::ReturnCode readData(const qzDynamicLoadingDataHandler& handler,
                                                       std::unique_ptr<std::byte[]>& block) override;
  void handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block, bool fromLoad) override;
};

} // namespace qz
