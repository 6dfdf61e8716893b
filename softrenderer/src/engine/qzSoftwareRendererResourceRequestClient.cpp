/*
 * Ties the budgeted request client to the CPU side: the memory and residency it reports are the
 * CPU figures of a resource.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererResourceRequestClient.h>

#include <qzSceneGraph/qzDynamicLoadingResource.h>

namespace qz {

qzSoftwareRendererResourceRequestClient::qzSoftwareRendererResourceRequestClient(bool flag)
    : qzBudgetedRequestClient(flag, Side::CPU) {}

qzSoftwareRendererResourceRequestClient::~qzSoftwareRendererResourceRequestClient() = default;

std::uint64_t qzSoftwareRendererResourceRequestClient::getMemory(const qzDynamicLoadingResource* resource) {
  return resource->getCPUSize();
}

// Reads the handler's own size field, so no resource object is needed to learn the cost.
std::uint64_t qzSoftwareRendererResourceRequestClient::getMemory(const qzDynamicLoadingResourceHandler* handler) {
  return handler->mCPUSize;
}

bool qzSoftwareRendererResourceRequestClient::isResident(const qzDynamicLoadingResource* resource) {
  return resource->isCPUResident();
}

} // namespace qz
