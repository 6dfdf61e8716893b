/*
 * Uploads an index buffer fragment by fragment through finalizeBufferLoad, keeping the GL name and
 * progress between calls.
 */
#include <qzRendering/qzIndexBufferGPULoadRequest.h>

#include <qzRendering/qzIndexBufferGPUDeleteRequest.h>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

// A name is left here only if the upload stopped midway; the hand-over zeroes it, so a bound
// buffer survives its request.
qzIndexBufferGPULoadRequest::~qzIndexBufferGPULoadRequest() { deleteBufferName(mGLName); }

qzRequestInterface::RequestCompareType qzIndexBufferGPULoadRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzIndexBufferGPULoadRequest, qzIndexBufferGPUDeleteRequest>(queued);
}

// Returns false while fragments remain, and must then be called again.
bool qzIndexBufferGPULoadRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeBufferLoad<IndexKind>(*this, mGLName, mUploaded, findResource(true), false);
}
bool qzIndexBufferGPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                 bool) {
  return finalizeBufferLoad<IndexKind>(*this, mGLName, mUploaded, resource, keep);
}

} // namespace qz
