#pragma once

// The CPU request builders that the buffer and image kinds register for
// their handler type (RegisterCPURequestBuilder): by id, a load request gets
// a copy of the handler when it is of the kind (else a default one) and
// reads from the file; by resource, it gets the resource's own handler and
// knows whether the data are in memory already. A delete request names the
// kind's handler type. The caller owns what the builders return.

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>

namespace qz::impl {

template <class Handler, class Load, class Delete> struct CPURequestBuilders {
  /// `copy(to, from)` copies a handler of the kind.
  template <class Copy>
  static qzRequestInterfaceForDynamicResource* LoadById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                        const qzDynamicLoadingResourceHandler& handler, Copy copy) {
    auto* own = new Handler();
    if (const auto* same = dynamic_cast<const Handler*>(&handler)) copy(*own, *same);
    return new Load(client, id, own, false);
  }

  /// `handler` (taken over) describes the resource.
  static qzRequestInterfaceForDynamicResource* LoadByResource(Handler* handler, qzDynamicLoadingResource* resource,
                                                              qzResourceRequestClientInterface* client) {
    return new Load(client, resource->getResourceID(), handler, resource->isCPUResident());
  }

  static qzRequestInterfaceForDynamicResource* DeleteById(std::uint64_t id, qzResourceRequestClientInterface* client,
                                                          std::uint32_t handlerType) {
    return new Delete(client, id, handlerType);
  }
};

} // namespace qz::impl
