/*
 * Makes the budgeted request client count in GPU terms: it constructs the base for the GPU side
 * and answers its questions with a resource's GPU size and GPU residency.
 */
#include <qzRendering/qzCoreResourceRequestClient.h>

#include <qzSceneGraph/qzDynamicLoadingResource.h>

namespace qz {

qzCoreResourceRequestClient::qzCoreResourceRequestClient(bool purgeOnly)
    : qzBudgetedRequestClient(purgeOnly, Side::GPU) {}

qzCoreResourceRequestClient::~qzCoreResourceRequestClient() = default;

std::uint64_t qzCoreResourceRequestClient::getMemory(const qzDynamicLoadingResource* resource) {
  return resource->getGPUSize();
}

bool qzCoreResourceRequestClient::isResident(const qzDynamicLoadingResource* resource) {
  return resource->isGPUResident();
}

// Errors are deliberately without effect here.
void qzCoreResourceRequestClient::errorCallBack(qzRequestInterface*, qzDynamicLoadingResourceHandler::ReturnCode) {}

} // namespace qz
