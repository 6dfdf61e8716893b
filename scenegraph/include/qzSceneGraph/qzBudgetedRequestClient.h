#pragma once

#include <qzSceneGraph/qzCoreResourceRequestInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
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

/// The engines' budgeted request client: it keeps the data of what the
/// engine's visible-set producers show in one memory (main memory for the
/// software renderer, the graphics card for the OpenGL one) within a byte
/// budget (2000 MiB unless set otherwise). The side chooses which residency
/// bit of the shared infos counts, which size of the handler is the cost and
/// which request builders of the resource's class make the requests.
///
/// On the main thread (mainthread_retrieveData) it registers the renderables
/// that the producers report and their dynamic resources, and lists their
/// keys; on the loader's scheduling thread (schedulingthread_buildRequests)
/// it turns that list into load requests for visible resources that are not
/// resident and, when the budget would be exceeded, delete requests for
/// resident ones that are not visible, in ascending resource id. Memory is
/// counted when a request is issued, not when it completes. Each producer's
/// resource validation mask chooses the resources that count.
///
/// Threads: one main thread and the loader's scheduling thread. The base's
/// mutex guards the maps, the lists, the counters and the budget; the
/// scheduling pass, setMaxMemory, the getters and checkMemory take it
/// blocking, the main-thread pass only tries it, so the frame never waits
/// (a getter or a new budget may wait for a running scheduling pass). The
/// client owns the handlers of the resources it knows; requests it appends
/// pass to the loader. Resources whose id or type cannot be packed into a
/// key (id of 2^58 or more, type outside 1 .. 63), or whose class makes no
/// handler, are left out.
class QZSCENEGRAPH_EXPORT qzBudgetedRequestClient : public qzCoreResourceRequestInterface {
public:
  enum class Side { CPU, GPU };

  static constexpr std::int64_t kDefaultBudget = 2097152000;

  ~qzBudgetedRequestClient() override;

  /// The budget in bytes; the next main-thread pass rebuilds the visible list.
  void setMaxMemory(std::int64_t bytes);
  std::int64_t getMaxMemory() const;
  std::int64_t getCurrentMemory() const;

  /// Checks the bookkeeping against the resources: prints one line per kind
  /// of mismatch and "Memory :<resident MiB> / <budget MiB>" to std::cout,
  /// and returns true when nothing mismatched. Corrects nothing.
  bool checkMemory() override;

  /// Whether the object is a geometry (the renderables these clients serve).
  static bool onObject(const qzSpatial* object);
  static qzSpatial* getScene(qzEngineInterface* engine);

protected:
  /// `flag` becomes client state bit 0: with it, a scene change that asks
  /// for clearing (0x40) empties the visible sets instead of rebuilding.
  qzBudgetedRequestClient(bool flag, Side side);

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

  /// The residency bit of this side in the shared infos (the counted mark).
  std::uint32_t countedBit() const {
    return mSide == Side::CPU ? qzSharedInfos::sCPUResident : qzSharedInfos::sGPUResident;
  }
  bool isCounted(const qzSharedInfos& infos) const { return (infos.mFlags & countedBit()) != 0; }
  /// This side's size of the handler: the cost of the resource.
  std::uint64_t sizeOf(const qzSharedInfos& infos) const;
  /// This side's residency and size as the resource itself tells them.
  bool isResidentHere(const qzDynamicLoadingResource& resource) const;
  std::uint64_t sizeHere(const qzDynamicLoadingResource& resource) const;

  /// When counted, the handler's size is added to the current memory.
  void addMemory(qzSharedInfos& infos);
  /// When counted: the size is uncounted and the mark cleared; then data the
  /// resource holds on this side is released at once.
  void clearResource(qzSharedInfos& infos, qzDynamicLoadingResource* resource);
  /// For a counted, unpinned resource: a delete request (uncounting its
  /// memory at once). False, changing nothing, otherwise or when no request
  /// can be made for the resource.
  bool addDeleteRequest(const qzRequestInfo& info, tRequestList& requests);
  /// A load request, its memory counted at once; nothing when no request can
  /// be made for the resource.
  void buildLoadRequest(const qzRequestInfo& info, tRequestList& requests);

  /// The shared infos of a known resource, null otherwise (caller holds the
  /// mutex or is the only thread).
  qzSharedInfos* findInfos(std::uint64_t id);

private:
  qzSharedInfos& infosOf(ResourceEntry& entry);
  void registerRenderable(qzRenderableSpatial* renderable, std::uint64_t key);
  void dropResourceKeys(const std::vector<std::uint64_t>& keys, std::uint64_t objectKey);
  void sweep();
  /// This side's delete request of the resource made, finalised and
  /// destroyed on the calling thread.
  void releaseNow(qzDynamicLoadingResource* resource);

  const Side mSide;
  std::int64_t mMaxMemory = kDefaultBudget;
  std::int64_t mCurrentMemory = 0;
  /// Added to before the lock by the main thread, also set under it.
  std::atomic<std::uint32_t> mChangeFlags{0};
  std::vector<qzRequestInfo> mLoadList;
  std::vector<qzSharedInfos*> mKeepList;
};

} // namespace qz
