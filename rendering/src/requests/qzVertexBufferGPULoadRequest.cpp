/*
 * Uploads a vertex buffer over one or more finalise calls, with the GL name and the bytes done so
 * far kept in the request.
 */
#include <qzRendering/qzVertexBufferGPULoadRequest.h>

#include <qzRendering/qzVertexBufferGPUDeleteRequest.h>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

// Frees the GL buffer of an unfinished upload; after the hand-over the name is 0 and nothing is
// deleted.
qzVertexBufferGPULoadRequest::~qzVertexBufferGPULoadRequest() { deleteBufferName(mGLName); }

qzRequestInterface::RequestCompareType qzVertexBufferGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzVertexBufferGPULoadRequest, qzVertexBufferGPUDeleteRequest>(queued);
}

// A false result means that more fragments are to follow.
bool qzVertexBufferGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferLoad<VertexKind>(*this, mGLName, mUploaded, findResource(true), false);
}
bool qzVertexBufferGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                  bool) {
  return finalizeBufferLoad<VertexKind>(*this, mGLName, mUploaded, resource, keep);
}

} // namespace qz
