#pragma once

#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>

namespace qz {

class qzDynamicLoadingResource;

/// What a request client offers the requests it emits: their resource, found
/// by id when they finalize on the main thread. The engines' request clients
/// implement it.
class QZSCENEGRAPH_EXPORT qzDynamicResourceProvider {
public:
  virtual ~qzDynamicResourceProvider();
  /// The resource while some renderable still uses it, else null; with
  /// `markDirty` those renderables are marked for a redraw.
  virtual qzDynamicLoadingResource* getDynamicResourceFromID(std::uint64_t resourceId, bool markDirty) = 0;
};

/// A request about a dynamic-loading resource, which also applies its result
/// to a resource given directly (the synchronous paths, without a client).
class QZSCENEGRAPH_EXPORT qzRequestInterfaceForDynamicResource : public qzRequestInterface {
public:
  using qzRequestInterface::qzRequestInterface;

  /// `fromLoad`: whether loaded data is to stay in the resource; `force`: a
  /// delete frees the data even when it cannot be read back from a file.
  virtual bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad, bool force) = 0;

protected:
  /// The resource of this request's id through its emitter; null when the
  /// emitter is none, offers no resources or no longer knows the resource.
  qzDynamicLoadingResource* findResource(bool markDirty) const;
};

} // namespace qz
