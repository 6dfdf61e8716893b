#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofSchedulingRecords.h>
#include <LiveGenGraphics/ofVisibility.h>

#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzStamp.h>

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzCuller;
}
namespace of {
class ofGeometricDbCache;
}

namespace ofLoader {

class ResourceRequestClient;

/// The loading parameters of a request client: the policy and the budgets.
struct LIVEGENGRAPHICS_EXPORT LoadingParameters {
  /// 0 SizeAndDistance, 1 DistanceOnly.
  std::uint32_t mPolicy = 0;
  std::uint64_t mHighDefTriangles = 16000000;
  std::uint64_t mGpuMemory = 536870912;
  float mFullLoadDistance = FLT_MAX;
  float mMinProjectedSize = 1.f;
  std::uint64_t mDynamicLowDefTriangles = 0;
};

/// What the request client does on the loader's scheduler thread: it sets a
/// build up (tables of the geometric cache, visiblers, dynamic
/// low-definition boxes, the retriever of the build's data location) and,
/// at every build step, orders the visible visiblers nearest first, selects
/// the instances to draw in high definition within the triangle and GPU
/// budgets, and emits the requests that load, unload, place and report.
///
/// Threads: setup, threshold update and steps run on one thread at a time
/// (the client serialises them with its context lock); the visibler map
/// runs on the concurrent pool. Owns its tables and its retriever; the
/// cache and the manager are not owned and must outlive the build.
class LIVEGENGRAPHICS_EXPORT ResourceRequestClient_WorkingThreadContext {
public:
  using tTokenHolder = qz::qzMultithreadTemplateHolder<std::string>;

  /// One visibler of the build.
  struct VisiblerRecord {
    std::uint32_t mId = 0;
    float mCenter[3] = {0, 0, 0};
    float mRadiusSquared = 0;
    float mRadius = 0;
    float mDistanceKey = FLT_MAX;
    float mCenterDistance = FLT_MAX;
    bool mNotOpaque = true;
    bool mGhost = false;
    bool mCullInstances = false;
  };

  /// Updates the record of each visibility entry (one worker per entry).
  class LIVEGENGRAPHICS_EXPORT ProcessVisiblersFunctor {
  public:
    ProcessVisiblersFunctor(VisiblerRecord* records, std::uint32_t recordCount, const qz::qzCamera& camera);
    ProcessVisiblersFunctor(const ProcessVisiblersFunctor& other);
    ProcessVisiblersFunctor& operator=(const ProcessVisiblersFunctor& other);
    ~ProcessVisiblersFunctor();
    void operator()(const VisibilityInfo& entry);

  private:
    VisiblerRecord* mRecords;
    std::uint32_t mRecordCount;
    const qz::qzCamera* mCamera;
    float mLocation[3];
    std::unique_ptr<qz::qzCuller> mCuller;
  };

  ResourceRequestClient_WorkingThreadContext(const tTokenHolder& tokenHolder, of::ofGeometryManager* manager);
  ~ResourceRequestClient_WorkingThreadContext();
  ResourceRequestClient_WorkingThreadContext(const ResourceRequestClient_WorkingThreadContext&) = delete;
  ResourceRequestClient_WorkingThreadContext& operator=(const ResourceRequestClient_WorkingThreadContext&) = delete;

  /// Sets the build up; false (with a CRITICAL line) when it cannot, the
  /// context then being uninitialized. A context already initialized
  /// refuses and forgets its build.
  bool setupBuild(const of::ofDMUInfo& dmu, const of::ofGeometricDbCache* cache,
                  of::ofGeometryManager::GeometryFormat format);
  /// From the current visibility's frustum and pixel size.
  void updateDistanceThresholds();
  /// The visibler step and the build step: appends this step's requests.
  void buildRequests(ResourceRequestClient* client, qz::tRequestList& requests);
  /// The priority of a source model's LOAD, cached until the next step.
  qz::qzRequestInterface::RequestPriority computePriority(std::uint32_t sourceModel);

  bool isInitialized() const { return mInitialized.load(); }
  bool isLoaderInitializedPending() const { return mLoaderInitializedPending; }
  PriorityAndStateList& editPriorityAndStateList() { return mPriorityAndStateList; }
  const PriorityAndStateList& getPriorityAndStateList() const { return mPriorityAndStateList; }
  Visibility& editVisibility() { return mVisibility; }
  const Visibility& getVisibility() const { return mVisibility; }
  void setStamp(qz::Stamp stamp) { mStamp = stamp; }
  void setLoadingParameters(const LoadingParameters& parameters) { mParameters = parameters; }
  const LoadingParameters& getLoadingParameters() const { return mParameters; }
  void setRetrieverSettings(const GeometricDataRetrieverSettings& settings) { mSettings = settings; }
  const GeometricDataRetrieverSettings& getRetrieverSettings() const { return mSettings; }
  void setLoadFlag(bool load) { mLoadFlag.store(load, std::memory_order_relaxed); }
  bool getLoadFlag() const { return mLoadFlag.load(std::memory_order_relaxed); }
  /// Set by the GUI thread when the dynamic budget changed.
  void markDynamicLowDefDirty() { mDynamicLowDefDirty.exchange(true); }
  GeometricDataRetrieverInterface* getRetriever() const { return mRetriever.get(); }
  of::ofGeometryManager* getGeometryManager() const { return mManager; }

  /// Triangles and estimated GPU bytes selected by the last step.
  std::uint64_t getLastSelectedTriangles() const { return mLastSelection.triangles; }
  std::uint64_t getLastSelectedMemory() const { return mLastSelection.memory; }

  // Read by the tests.
  const std::vector<VisiblerRecord>& getVisiblers() const { return mVisiblers; }
  const std::vector<const VisiblerRecord*>& getVisiblerOrder() const { return mVisiblerOrder; }
  const std::vector<SourceModelRecord>& getSourceModels() const { return *mSourceModels; }
  const std::vector<InstanceRecord>& getInstances() const { return *mInstances; }
  const std::vector<std::uint8_t>& getInstanceStates() const { return mInstanceStates; }
  const std::vector<of::DynamicLowDef::ClientConnexityData>& getDynamicLowDef() const { return *mDynamicLowDef; }

  /// The visibler step alone: distances, flags and order.
  void processVisiblers();

private:
  struct PassAccumulators {
    std::uint64_t memory = 0;
    std::uint64_t triangles = 0;
    bool exceeded = false;
  };
  enum class PassRule { Plain, SizeTest, DistanceOnly };

  /// The visibler order, ascending distance key, then centre distance,
  /// then id.
  void sortVisiblerOrder();
  void clearTables();
  bool loadTables(const of::ofGeometricDbCache& cache);
  std::uint64_t estimateMemory() const;
  void selectionPass(std::uint8_t classMask, PassRule rule, const MappedStateRecord& mapped,
                     qz::qzCuller& culler, PassAccumulators& accumulators);
  void generateRequests(ResourceRequestClient* client, qz::tRequestList& requests);

  PriorityAndStateList mPriorityAndStateList;
  PassAccumulators mLastSelection;
  std::vector<const VisiblerRecord*> mVisiblerOrder;
  std::vector<VisiblerRecord> mVisiblers;
  Visibility mVisibility;
  LoadingParameters mParameters;
  GeometricDataRetrieverSettings mSettings;
  std::atomic<bool> mLoadFlag{true};
  bool mLoaderInitializedPending = false;
  qz::Stamp mStamp = qz::Stamp::Invalid();
  // Shared with the dynamic low-definition requests a worker may still run.
  std::shared_ptr<std::vector<SourceModelRecord>> mSourceModels;
  std::shared_ptr<std::vector<InstanceRecord>> mInstances;
  std::vector<std::uint8_t> mInstanceStates;
  // What the selection reads of every instance, packed apart from the
  // instance records so that a pass streams 8 bytes per instance: its
  // source model and squared distance threshold; its box (centre and half
  // size) for the frustum test, and its last sent state.
  struct InstanceKey {
    std::uint32_t mSourceModel = 0;
    float mDistanceThresholdSquared = FLT_MAX;
  };
  std::vector<InstanceKey> mInstanceKeys;
  std::vector<std::array<float, 6>> mInstanceBoxes;
  std::vector<std::uint8_t> mLastStates;
  std::vector<std::uint8_t> mSourceModelMarks;
  struct SourceModelKey {
    float mDistanceKey = FLT_MAX;
    std::uint32_t mClassMask = 0;
  };
  std::vector<SourceModelKey> mSourceModelKeys;
  ofVisibler::ofVisiblerIdTranslator mTranslator;
  std::shared_ptr<std::vector<of::DynamicLowDef::ClientConnexityData>> mDynamicLowDef;
  std::atomic<bool> mDynamicLowDefDirty{false};
  of::ofDMUInfo mDMU;
  const of::ofGeometricDbCache* mCache = nullptr;
  of::ofGeometryManager* mManager;
  tTokenHolder mTokenHolder;
  std::unique_ptr<GeometricDataRetrieverInterface> mRetriever;
  // Masters of former builds: queued loads and the workers' slaves may
  // still point at them, so they live as long as the context.
  std::vector<std::unique_ptr<GeometricDataRetrieverInterface>> mRetiredRetrievers;
  of::ofBuildProperties::NormalFormat mNormalFormat = of::ofBuildProperties::NormalFormat(4);
  of::ofGeometryManager::GeometryFormat mGeometryFormat = 0;
  std::atomic<bool> mInitialized{false};
};

} // namespace ofLoader
