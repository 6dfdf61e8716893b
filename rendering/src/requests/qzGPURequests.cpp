/*
 * Ties the scene graph's vertex buffers, index buffers, textures and cube textures to their GPU
 * load and delete requests. RegisterGPURequestBuilders hands over four functions per kind: load
 * and delete from an id with a handler, load and delete from a resource. The buffer kinds share
 * templates, while the texture builders also nest a CPU request for the image inside the GPU one.
 * The builders only describe the work; uploads and releases happen when the returned request is
 * finalised.
 */
#include <qzRendering/qzCubeTextureGPUDeleteRequest.h>
#include <qzRendering/qzCubeTextureGPULoadRequest.h>
#include <qzRendering/qzGPURequests.h>
#include <qzRendering/qzIndexBufferGPUDeleteRequest.h>
#include <qzRendering/qzIndexBufferGPULoadRequest.h>
#include <qzRendering/qzTextureGPUDeleteRequest.h>
#include <qzRendering/qzTextureGPULoadRequest.h>
#include <qzRendering/qzVertexBufferGPUDeleteRequest.h>
#include <qzRendering/qzVertexBufferGPULoadRequest.h>

#include "qzGPURequestSupport.h"

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBufferHandler.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBufferHandler.h>

namespace qz {

using impl::useBuilderPolicy;

// ------------------------------------------------------------------ builders

namespace {

// The request gets a handler of its own, filled from the caller's only when the dynamic type
// matches. With a handler of another type it keeps the state its default constructor gave it.
template <class Load, class Handler>
qzRequestInterfaceForDynamicResource* bufferLoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                     const qzDynamicLoadingResourceHandler& handler) {
  auto* copy = new Handler();
  if (const auto* own = dynamic_cast<const Handler*>(&handler)) copy->setBufferHandler(*own);
  // With only an id there is no resource to ask, so the flag that bufferLoadByResource takes from
  // isCPUResident() is false here.
  auto* request = new Load(client, id, copy, false);
  useBuilderPolicy(*request, false);
  return request;
}

template <class Load>
qzRequestInterfaceForDynamicResource* bufferLoadByResource(qzDynamicLoadingResource* resource,
                                                           qzResourceRequestClientInterface* client) {
  // The cast is unchecked: this template may be registered only for kinds whose createHandler()
  // yields a qzDynamicLoadingDataHandler.
  auto* handler = static_cast<qzDynamicLoadingDataHandler*>(resource->createHandler());
  // For a resident buffer the request may hold no block of its own; finalizeBufferLoad then
  // uploads the buffer's bytes.
  auto* request = new Load(client, resource->getResourceID(), handler, resource->isCPUResident());
  useBuilderPolicy(*request, false);
  return request;
}

// The id alone names the resource, so the handler is ignored. No scheduling is set here because
// the vertex and index delete constructors call useBuilderPolicy themselves.
template <class Delete>
qzRequestInterfaceForDynamicResource* deleteById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                 const qzDynamicLoadingResourceHandler&) {
  return new Delete(client, id);
}

template <class Delete>
qzRequestInterfaceForDynamicResource* deleteByResource(qzDynamicLoadingResource* resource,
                                                       qzResourceRequestClientInterface* client) {
  return new Delete(client, resource->getResourceID());
}

// Without a qzTextureHandler the request carries neither description nor image request, and
// finalising it has no pixels to upload.
qzRequestInterfaceForDynamicResource* textureLoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                      const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzTextureGPULoadRequest(client, id);
  if (const auto* own = dynamic_cast<const qzTextureHandler*>(&handler)) {
    request->setTextureHandler(*own);
    // The image request can go by id 0 because the texture request later passes it the texture's
    // image directly, instead of letting it look one up.
    if (own->mImageHandler)
      request->setImageRequest(qzDynamicLoadingResource::CreateCPULoadRequest(0, client, *own->mImageHandler));
  }
  return request;
}

// The handler serves only to find the image. If it describes none, no image request is attached
// and finalising releases just the GL texture.
qzRequestInterfaceForDynamicResource* textureDeleteById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                        const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzTextureGPUDeleteRequest(client, id);
  if (const auto* own = dynamic_cast<const qzTextureHandler*>(&handler); own && own->mImageHandler)
    request->setImageRequest(qzDynamicLoadingResource::CreateCPUDeleteRequest(0, client, *own->mImageHandler));
  return request;
}

// The resource must be a non-null qzTexture, since the cast does not check it.
qzRequestInterfaceForDynamicResource* textureLoadByResource(qzDynamicLoadingResource* resource,
                                                            qzResourceRequestClientInterface* client) {
  auto* texture = static_cast<qzTexture*>(resource);
  auto* request = new qzTextureGPULoadRequest(client, resource->getResourceID());
  // Finalising takes format, size, wrap and filter from this handler and not from the texture, so
  // it must be filled before the request is handed out.
  request->setTextureHandler(qzTextureHandler(*texture));
  if (qzImage* image = texture->GetImage())
    request->setImageRequest(qzDynamicLoadingResource::CreateCPULoadRequest(image, client));
  return request;
}

qzRequestInterfaceForDynamicResource* textureDeleteByResource(qzDynamicLoadingResource* resource,
                                                              qzResourceRequestClientInterface* client) {
  auto* texture = static_cast<qzTexture*>(resource);
  auto* request = new qzTextureGPUDeleteRequest(client, resource->getResourceID());
  // A texture without an image gets no nested request, which leaves only the GL texture to
  // release.
  if (qzImage* image = texture->GetImage())
    request->setImageRequest(qzDynamicLoadingResource::CreateCPUDeleteRequest(image, client));
  return request;
}

// The cube request has no nested image request set here; its faces are described by the handler
// or, in cubeLoadByResource, by setFaces.
qzRequestInterfaceForDynamicResource* cubeLoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                   const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzCubeTextureGPULoadRequest(client, id);
  if (const auto* own = dynamic_cast<const qzCubeTextureHandler*>(&handler)) request->setCubeTextureHandler(*own);
  return request;
}

qzRequestInterfaceForDynamicResource* cubeLoadByResource(qzDynamicLoadingResource* resource,
                                                         qzResourceRequestClientInterface* client) {
  auto* request = new qzCubeTextureGPULoadRequest(client, resource->getResourceID());
  request->setFaces(*static_cast<qzCubeTexture*>(resource));
  return request;
}

} // namespace

// Returns true only if all four kinds were registered. When a handler type is still 0 it returns
// before the first registration, so nothing is left half done.
bool RegisterGPURequestBuilders() {
  // Handler types are handed out by the scene graph's request registration;
  // before it, every kind would land on type 0.
  if (qzVertexBuffer::GetResourceHandlerType() == 0 || qzIndexBuffer::msIndexBufferHandlerID == 0 ||
      qzTexture::msTextureHandlerID == 0 || qzCubeTexture::msCubeTextureHandlerID == 0)
    return false;
  // The &= operator does not short-circuit: a kind that fails to register turns the result false
  // but does not keep the later kinds from being tried.
  bool all = true;
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(
      qzVertexBuffer::GetResourceHandlerType(),
      &bufferLoadById<qzVertexBufferGPULoadRequest, qzVertexBufferHandler>,
      &deleteById<qzVertexBufferGPUDeleteRequest>, &bufferLoadByResource<qzVertexBufferGPULoadRequest>,
      &deleteByResource<qzVertexBufferGPUDeleteRequest>);
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(
      qzIndexBuffer::msIndexBufferHandlerID, &bufferLoadById<qzIndexBufferGPULoadRequest, qzIndexBufferHandler>,
      &deleteById<qzIndexBufferGPUDeleteRequest>, &bufferLoadByResource<qzIndexBufferGPULoadRequest>,
      &deleteByResource<qzIndexBufferGPUDeleteRequest>);
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(qzTexture::msTextureHandlerID, &textureLoadById,
                                                             &textureDeleteById, &textureLoadByResource,
                                                             &textureDeleteByResource);
  all &= qzDynamicLoadingResource::RegisterGPURequestBuilder(
      qzCubeTexture::msCubeTextureHandlerID, &cubeLoadById, &deleteById<qzCubeTextureGPUDeleteRequest>,
      &cubeLoadByResource, &deleteByResource<qzCubeTextureGPUDeleteRequest>);
  return all;
}

} // namespace qz
