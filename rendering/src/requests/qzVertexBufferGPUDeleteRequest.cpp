/*
 * Deletes a vertex buffer's GL object and, unless it is to be kept, its CPU copy, using the shared
 * buffer delete with VertexKind.
 */
#include <qzRendering/qzVertexBufferGPUDeleteRequest.h>

#include <qzRendering/qzVertexBufferGPULoadRequest.h>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

qzVertexBufferGPUDeleteRequest::qzVertexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                               std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
}

// A load of this kind waiting in the queue cancels out with the delete.
qzRequestInterface::RequestCompareType qzVertexBufferGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzVertexBufferGPUDeleteRequest, qzVertexBufferGPULoadRequest>(queued);
}

// Found by id, the buffer loses its CPU copy only where that can be read again, since force is
// false.
bool qzVertexBufferGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferDelete<VertexKind>(findResource(true), false, false);
}
bool qzVertexBufferGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                    bool force) {
  return finalizeBufferDelete<VertexKind>(resource, keep, force);
}

} // namespace qz
