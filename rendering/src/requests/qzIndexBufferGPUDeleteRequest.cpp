/*
 * Deletes an index buffer's GL object and, unless it is to be kept, its CPU copy, both through
 * finalizeBufferDelete.
 */
#include <qzRendering/qzIndexBufferGPUDeleteRequest.h>

#include <qzRendering/qzIndexBufferGPULoadRequest.h>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

qzIndexBufferGPUDeleteRequest::qzIndexBufferGPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                             std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  // True selects priority level kDeleteLevel, 10, where the builders give loads 0.
  useBuilderPolicy(*this, true);
}

qzRequestInterface::RequestCompareType qzIndexBufferGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzIndexBufferGPUDeleteRequest, qzIndexBufferGPULoadRequest>(queued);
}

// The buffer is looked up by id. Neither keep nor force is set, so the CPU copy goes only where it
// can be read again.
bool qzIndexBufferGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferDelete<IndexKind>(findResource(true), false, false);
}
bool qzIndexBufferGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                   bool force) {
  return finalizeBufferDelete<IndexKind>(resource, keep, force);
}

} // namespace qz
