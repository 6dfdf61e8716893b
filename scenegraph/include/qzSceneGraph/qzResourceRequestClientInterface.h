#pragma once

#include <qzSceneGraph/qzRC_RequestListTemplate.h>
#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzMutex2.h>

namespace qz {

class qzEngineInterface;

/// A producer of loader requests (an engine's resource client, the streamed
/// geometry). The scheduler calls the `schedulingthread_` operations on its
/// thread and the `mainthread_` ones, and `schedulingthread_pickRequests`, on
/// the main thread; the client keeps its own state safe between the two. The
/// scheduler does not own its clients.
class QZSCENEGRAPH_EXPORT qzResourceRequestClientInterface {
public:
  using tFinalizeList = qzRC_RequestListTemplate<tRequestList, qzMutex2>;

  virtual ~qzResourceRequestClientInterface();

  /// Appends new requests; their ownership passes to the scheduler.
  virtual void schedulingthread_buildRequests(tRequestList& newRequests) = 0;
  virtual void schedulingthread_getClientStatus(bool& needBuild, bool& needUpdate) = 0;
  /// The engine's pipeline changed.
  virtual void mainthread_onEngineUpdate(qzEngineInterface* engine) = 0;
  /// True when new requests may be needed.
  virtual bool mainthread_retrieveData(qzEngineInterface* engine) = 0;
  /// Recomputes a queued request's priority (the pending list is locked).
  virtual void schedulingthread_updateRequest(qzRequestInterface* request) const = 0;
  /// Moves the requests to finalize now from the two lists, both locked by the
  /// caller, to the back of `toFinalize` (removing them from their list).
  virtual void schedulingthread_pickRequests(tRequestList& toFinalize, tFinalizeList& finalizeList,
                                             tFinalizeList& deferredList) = 0;
};

} // namespace qz
