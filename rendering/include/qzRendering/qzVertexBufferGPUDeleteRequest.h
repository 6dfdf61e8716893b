#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>

namespace qz {

// How GPU load and delete requests run: qzGPURequests.h.

/// Releases a vertex buffer's GL object; its CPU copy goes too when it can
/// be read again (a file path) or, in the direct path, when forced.
class QZRENDERING_EXPORT qzVertexBufferGPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzVertexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keepCPUData, bool force) override;
};

} // namespace qz
