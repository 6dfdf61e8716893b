#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofProcessedVisibilityReceiver.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>
#include <LiveGenGraphics/ofVisibilityProducer.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {
class qzEngineInterface;
class qzRC_FinalizeClock;
} // namespace qz
namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
class ofGeometryManager;
} // namespace of

namespace ofLoader {

class PriorityAndStateList;
class ResourceRequestClient_WorkingThreadContext;
class ResourceRequestClientStatisticCollector;

/// The streamed geometry's client of the scene graph's background loader:
/// it turns one build (its cache, its visibility sets, the display's latest
/// visibility and the instances' visual states) into requests that load
/// and unload source models, place their instances, rebuild the dynamic
/// low-definition boxes and report the processed visibility.
///
/// Threads: the setters and getters, `mainthread_retrieveData`,
/// `schedulingthread_pickRequests`, `getLastProcessedInfo` and
/// `getDataRetriever` run on the GUI thread; the status, build and priority
/// calls on the loader's scheduler thread. Setters write a shared state
/// under the client mutex and raise change flags that the status call
/// consumes; main-thread retrieval only tries that mutex and never waits.
/// Setup, status and build of the working context hold the context lock,
/// so a setup that `getDataRetriever(true)` runs on the GUI thread waits
/// for the scheduler's step instead of racing it.
///
/// Ownership: owns its working context and the build's retriever; the
/// engine, the manager, the producer and the collector are not owned and
/// must outlive it. Before destroying the client (or when a new build will
/// replace the retriever) the loader's workers must drop their slaves:
/// flush the scheduler (`qzRC_SchedulerThread::flushRequests`) first.
class LIVEGENGRAPHICS_EXPORT ResourceRequestClient : public qz::qzResourceRequestClientInterface,
                                                     public ProcessedVisibilityReceiver {
public:
  using tTokenHolder = qz::qzMultithreadTemplateHolder<std::string>;
  enum LoadingPolicy : std::uint32_t { SizeAndDistance = 0, DistanceOnly = 1 };

  /// Change flags of the shared state.
  enum ChangeFlag : std::uint32_t {
    CF_SceneCleared = 0x1,
    CF_Build = 0x10,
    CF_Settings = 0x20,
    CF_CameraFrame = 0x40,
    CF_Frustum = 0x80,
    CF_Visibility = 0x2000,
    CF_Enable = 0x4000,
    CF_Parameters = 0x8000,
  };

  ResourceRequestClient(qz::qzEngineInterface* engine, const tTokenHolder& tokenHolder,
                        of::ofGeometryManager* manager, VisibilityProducer* producer,
                        ResourceRequestClientStatisticCollector* collector);
  ~ResourceRequestClient() override;
  ResourceRequestClient(const ResourceRequestClient&) = delete;
  ResourceRequestClient& operator=(const ResourceRequestClient&) = delete;

  // Scheduler thread.
  void schedulingthread_buildRequests(qz::tRequestList& newRequests) override;
  void schedulingthread_getClientStatus(bool& wantsBuild, bool& prioritiesChanged) override;
  void schedulingthread_updateRequest(qz::qzRequestInterface* request) const override;

  // GUI thread.
  void mainthread_onEngineUpdate(qz::qzEngineInterface* engine) override;
  bool mainthread_retrieveData(qz::qzEngineInterface* engine) override;
  void schedulingthread_pickRequests(qz::tRequestList& out, tFinalizeList& ready,
                                     tFinalizeList& deferred) override;

  void setDMU(const of::ofDMUInfo& dmu, const GeometricDataRetrieverSettings& settings,
              const of::ofGeometricDbCache* cache);
  void clearDMU();
  void setDataRetrieverSettings(const GeometricDataRetrieverSettings& settings);
  /// The statistics are those of the previous status call.
  void getDataRetrieverSettings(GeometricDataRetrieverSettings& settings, GeometricDataRetrieverStats& stats);
  /// The build's retriever (owned by the client), null before a successful
  /// setup. Without `allowUpdate`, null while a new build or new settings
  /// wait for the scheduler; with it, they are taken here (the setup runs on
  /// the calling thread).
  GeometricDataRetrieverInterface* getDataRetriever(bool allowUpdate) const;
  void setEnable(bool enable);
  bool isEnable() const;
  /// A size not above 0 gives 1 pixel and an infinite full-load distance
  /// (with a WARNING); a distance not above 0 gives 0.
  void setLoadingParameters(std::uint64_t highDefTriangles, std::uint64_t gpuBytes, float fullLoadDistance,
                            float minProjectedSize, std::uint64_t dynamicLowDefTriangles);
  void getLoadingParameters(std::uint64_t& highDefTriangles, std::uint64_t& gpuBytes, float& fullLoadDistance,
                            float& minProjectedSize, std::uint64_t& dynamicLowDefTriangles) const;
  void setLoadingPolicy(LoadingPolicy policy);
  /// Read at the next setup: whether visiblers, dynamic boxes and the
  /// instance tables are loaded (true by default).
  void setLoadVisiblersAndDataOnNewDMU(bool load);
  void getLastProcessedInfo(RequestContentProcessedVisibilityInfo& info, bool& upToDate) const;
  /// Milliseconds between the last two builds, and the list's length after
  /// the last one.
  void getStatistics(std::uint32_t& msBetweenBuilds, std::uint32_t& requestCount) const;
  /// Triangles and estimated GPU bytes that the last build selected.
  void getLastSelection(std::uint64_t& triangles, std::uint64_t& gpuBytes) const;
  ResourceRequestClientStatisticCollector* getStatisticCollector() const;
  bool isInitializing() const { return mInitializing.load(std::memory_order_relaxed); }
  void setIsInitializing(bool initializing) { mInitializing.store(initializing, std::memory_order_relaxed); }
  /// True from construction until a SizeAndDistance build fits its budgets.
  bool isOutOfBudget() const { return mOutOfBudget.load(std::memory_order_relaxed); }
  void setOutOfBudget(bool outOfBudget) { mOutOfBudget.store(outOfBudget, std::memory_order_relaxed); }

  /// The scheduling copy of the visual states (give it to the table with
  /// `of::ofVisualStateTable::setStateReceiver`).
  PriorityAndStateList& getBWList() const;
  /// The clock of the retrieval throttle and the build period; null
  /// restores the monotonic clock. It must outlive its use.
  void setClock(qz::qzRC_FinalizeClock* clock);

  /// GUI thread, from a processed-visibility request.
  void setLastProcessedInfo(const RequestContentProcessedVisibilityInfo& info) override;
  /// Scheduler thread, during a build: the dynamic budget of the shared state.
  std::uint64_t readDynamicLowDefBudget() const;
  of::ofGeometryManager* getGeometryManager() const;

private:
  struct Private;
  bool isDataAvailableImpl() const;
  void pickRequestsToFreeMemory(std::uint64_t bytes, qz::tRequestList& out, tFinalizeList& deferred);

  std::unique_ptr<Private> d;
  std::atomic<bool> mOutOfBudget{true};
  std::atomic<bool> mInitializing{false};
};

} // namespace ofLoader
