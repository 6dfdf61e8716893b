/*
 * Releases a texture's GL object and then passes the texture's image to the nested CPU delete
 * request, if one was set.
 */
#include <qzRendering/qzTextureGPUDeleteRequest.h>

#include <qzRendering/qzTextureGPULoadRequest.h>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

qzTextureGPUDeleteRequest::qzTextureGPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
}
qzTextureGPUDeleteRequest::~qzTextureGPUDeleteRequest() = default;

// A queued load of the same kind cancels out with this delete, and a queued delete counts as a
// duplicate.
qzRequestInterface::RequestCompareType qzTextureGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  return compareKinds<qzTextureGPUDeleteRequest, qzTextureGPULoadRequest>(queued);
}

// With keep and force both false, the image request decides by its own rules what it frees.
bool qzTextureGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzTextureGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                               bool force) {
  auto* texture = dynamic_cast<qzTexture*>(resource);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  // A null or foreign resource ends here, as does a missing renderer; the image is then left alone
  // too.
  if (texture == nullptr || renderer == nullptr) return true;
  renderer->releaseTexture(texture->GetPhysicalId().get());
  // Made without a handler, the request knows nothing of the image: the
  // image step is skipped rather than guessed.
  if (mImageRequest) mImageRequest->finalizeDynamicResourceRequest(texture->GetImage(), keep, force);
  return true;
}

} // namespace qz
