#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSceneGraph/qzCoreResourceRequestInterface.h>
#include <qzSceneGraph/qzSharedInfos.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace qz {

class qzDynamicLoadingResource;
class qzDynamicLoadingResourceHandler;
class qzEngineInterface;
class qzRenderableSpatial;
class qzSpatial;

/// A client of the background resource loader that keeps the data of
/// visible geometry in main memory within a byte budget (2000 MiB unless set
/// otherwise).
///
/// On the main thread (mainthread_retrieveData) it registers the renderables
/// that the engine's visible-set producers report and their dynamic
/// resources, and lists their keys; on the loader's scheduling thread
/// (schedulingthread_buildRequests) it turns that list into CPU load
/// requests for visible resources that are not resident and, when the
/// budget would be exceeded, CPU delete requests for resident ones that are
/// not visible. Memory is counted when a request is issued. Each producer's
/// resource validation mask chooses the resources that count.
///
/// Threads: one main thread and the loader's scheduling thread. The base's
/// mutex guards the maps, the lists, the change flags and the counters; the
/// scheduling pass, setMaxCPUMemory, the getters and checkMemory take it
/// blocking, the main-thread pass only tries it, so the main thread never
/// waits. The client owns the handlers of the resources it knows; requests
/// it appends pass to the loader.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererResourceRequestClient : public qzCoreResourceRequestInterface {
public:
  /// `flag` becomes client state bit 0: with it, a scene change that asks
  /// for clearing (0x40) empties the visible sets instead of rebuilding.
  explicit qzSoftwareRendererResourceRequestClient(bool flag);
  ~qzSoftwareRendererResourceRequestClient() override;

  /// The budget in bytes; the next main-thread pass rebuilds the visible list.
  void setMaxCPUMemory(std::int64_t bytes);
  std::int64_t getMaxMemory() const;
  std::int64_t getCurrentMemory() const;

  static std::uint64_t getMemory(const qzDynamicLoadingResource* resource);
  static std::uint64_t getMemory(const qzDynamicLoadingResourceHandler* handler);
  static bool isResident(const qzSharedInfos& infos) { return (infos.mFlags & qzSharedInfos::sCPUResident) != 0; }
  static bool isResident(const qzDynamicLoadingResource* resource);
  /// Whether the object is a geometry (the renderables this client serves).
  static bool onObject(const qzSpatial* object);
  static qzSpatial* getScene(qzEngineInterface* engine);

  /// Checks the bookkeeping against the resources: prints one line per kind
  /// of mismatch and "Memory :<resident MiB> / <budget MiB>" to std::cout,
  /// and returns true when nothing mismatched. Corrects nothing.
  bool checkMemory() override;

protected:
  /// Main thread: registers what the producers show (at least 100 new
  /// renderables, then while less than 15 ms have passed) and hands the
  /// visible list to the scheduling thread; true when a list is ready.
  bool mainthread_retrieveData(qzEngineInterface* engine) override;
  /// Scheduling thread: pins the visible resources, evicts unpinned
  /// resident ones while over budget, requests the visible absent ones that
  /// fit.
  void schedulingthread_buildRequests(tRequestList& newRequests) override;
  /// Moves the first of this client's requests found in the first pending
  /// list, else in the second, to toFinalize: at most one per call.
  void schedulingthread_pickRequests(tRequestList& toFinalize, tFinalizeList& finalizeList,
                                     tFinalizeList& deferredList) override;

  /// When resident (bit 0), the handler's size is counted.
  void addMemory(qzSharedInfos& infos);
  /// When resident (bit 0): the size is uncounted and bit 0 cleared; then
  /// data the resource holds in memory is released at once.
  void clearResource(qzSharedInfos& infos, qzDynamicLoadingResource* resource);
  /// For a resident, unpinned resource: a CPU delete request (uncounting its
  /// memory at once). False, changing nothing, otherwise or when no request
  /// can be made for the resource.
  bool addDeleteRequest(const qzRequestInfo& info, tRequestList& requests);
  /// A CPU load request, its memory counted at once; nothing when no request
  /// can be made for the resource.
  void buildLoadRequest(const qzRequestInfo& info, tRequestList& requests);

private:
  qzSharedInfos& infosOf(ResourceEntry& entry);
  void registerRenderable(qzRenderableSpatial* renderable, std::uint64_t key);
  void dropResourceKeys(const std::vector<std::uint64_t>& keys, std::uint64_t objectKey);
  void sweep();
  /// The CPU delete request of the resource made, finalised and destroyed
  /// on the calling thread.
  void releaseNow(qzDynamicLoadingResource* resource);

  std::int64_t maxCPUMemory = 0x7D000000;
  std::int64_t currentMemory = 0;
  /// Added to before the lock by the main thread, also set under it.
  std::atomic<std::uint32_t> changeFlags{0};
  std::vector<qzRequestInfo> loadList;
  std::vector<qzSharedInfos*> keepList;
};

} // namespace qz
