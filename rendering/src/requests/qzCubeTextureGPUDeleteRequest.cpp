/*
 * Releases a cube texture's GL object and then passes its six face images to CPU delete requests.
 * finalizeRequest looks up the resource and hands it to finalizeDynamicResourceRequest, which does
 * the work. The face requests are helpers driven directly from there.
 */
#include <qzRendering/qzCubeTextureGPUDeleteRequest.h>

#include <qzRendering/qzCubeTextureGPULoadRequest.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include "qzGPURequestSupport.h"

namespace qz {

using namespace impl;

qzCubeTextureGPUDeleteRequest::qzCubeTextureGPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                             std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  useBuilderPolicy(*this, true);
  // The faces get id 0 because this request supplies their images itself, so they need no lookup.
  for (auto& face : mFaces) face = std::make_unique<qzMipMapImageCPUDeleteRequest>(client, 0);
}
qzCubeTextureGPUDeleteRequest::~qzCubeTextureGPUDeleteRequest() = default;

qzRequestInterface::RequestCompareType qzCubeTextureGPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  // Weighed against queued requests of its own kind and against the opposite load request.
  return compareKinds<qzCubeTextureGPUDeleteRequest, qzCubeTextureGPULoadRequest>(queued);
}

bool qzCubeTextureGPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzCubeTextureGPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool keep,
                                                                   bool force) {
  auto* texture = dynamic_cast<qzCubeTexture*>(resource);
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  // With no cube texture or no renderer there is nothing to release, and the request counts as
  // done.
  if (texture == nullptr || renderer == nullptr) return true;
  renderer->releaseTexture(texture->GetPhysicalId().get());
  for (int face = 0; face < 6; ++face)
    mFaces[std::size_t(face)]->finalizeDynamicResourceRequest(texture->editCubeImage(face), keep, force);
  return true;
}

} // namespace qz
