#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequestContent.h>
#include <LiveGenGraphics/ofSchedulingRecords.h>

#include <LiveGenCore/DynamicLowDef.h>
#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRC_WorkingThreadContext.h>
#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSystem/qzProgressNotifier.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace qz {
class qzGeometry;
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace ofLoader {

class RequestContentProcessedVisibilityInfo;

/// The geometry of one source model being loaded: filled by `execute` on a
/// worker, handed to the geometry manager by the finalisation.
class LIVEGENGRAPHICS_EXPORT RequestContentGeometryLoading : public RequestContent {
public:
  /// Takes the material ids over (the caller's vector is left empty).
  RequestContentGeometryLoading(std::uint64_t memoryEstimate,
                                std::vector<std::uint32_t>& materialIds,
                                of::ofBuildProperties::NormalFormat normalFormat,
                                of::ofGeometryManager::GeometryFormat geometryFormat);
  ~RequestContentGeometryLoading() override;

  qz::qzPointer<qz::qzVertexBuffer> mVertices;
  qz::qzPointer<qz::qzIndexBuffer> mIndices;
  of::ofGeometryManager::GeometryFormat mGeometryFormat;
  /// The source model's materials, in the cache's order.
  std::vector<std::uint32_t> mMaterialIds;
  std::uint64_t mMemoryEstimate;
  /// How the build stores normals.
  of::ofBuildProperties::NormalFormat mNormalFormat;
};

/// The dynamic low-definition boxes of the visible source models. The
/// scheduler's tables are shared (a later setup replaces them without
/// freeing what a worker still reads) and the mapped states are a copy
/// taken when the request was made, so the worker never reads what the
/// scheduler rewrites.
class LIVEGENGRAPHICS_EXPORT RequestContentDynamicGeometryUpdating : public RequestContent {
public:
  RequestContentDynamicGeometryUpdating();
  ~RequestContentDynamicGeometryUpdating() override;

  std::shared_ptr<const std::vector<SourceModelRecord>> mSourceModels;
  std::shared_ptr<const std::vector<InstanceRecord>> mInstances;
  std::shared_ptr<const std::vector<of::DynamicLowDef::ClientConnexityData>> mDynamicLowDef;
  MappedStates mMappedStates;
  of::ofGeometryManager::GeometryFormat mGeometryFormat = 0;
  qz::qzPointer<qz::qzGeometry> mOccluderGeometry;
  qz::qzPointer<qz::qzGeometry> mOtherGeometry;
  std::uint64_t mOccluderTriangles = 0;
  std::uint64_t mOtherTriangles = 0;
  std::uint64_t mTriangleBudget = 0;
  std::uint64_t mEmittedTriangles = 0;
};

/// New instance sets of source models, in ascending source-model id.
class LIVEGENGRAPHICS_EXPORT RequestContentMatrixUpdatingBatch : public RequestContent {
public:
  struct Entry {
    std::uint32_t mSourceModelId = 0;
    of::ofGeometryManager::InstancesOfSourceModel mInstances;
    of::ofGeometryManager::InstancesOfSourceModel mMirroredInstances;
  };
  RequestContentMatrixUpdatingBatch();
  ~RequestContentMatrixUpdatingBatch() override;

  /// Splices the newer entries into this list at their places; for an id
  /// both hold, this entry takes the newer sets. `newer` is left empty.
  void merge(RequestContentMatrixUpdatingBatch& newer);

  std::list<Entry> mEntries;
};

/// What a processed-visibility request reports to on the GUI thread: the
/// request client derives from it.
class LIVEGENGRAPHICS_EXPORT ProcessedVisibilityReceiver {
public:
  virtual ~ProcessedVisibilityReceiver();
  virtual void setLastProcessedInfo(const RequestContentProcessedVisibilityInfo& info) = 0;
};

/// One unit of streamed-geometry work for the scene graph's background
/// loader: load or unload a source model, notify the loader's start,
/// report a processed visibility, rebuild the dynamic low-definition boxes
/// or replace instance sets.
///
/// Owns its content. Threads as for every loader request: `compare` and
/// `cancelRequest` on the scheduler thread, `execute` on a worker (with
/// that worker's context, or null to run in place), `finalizeRequest` and
/// the destructor on the GUI thread (or the scheduler's for a dropped one).
/// The manager and the retriever are not owned and must outlive it.
class LIVEGENGRAPHICS_EXPORT Request : public qz::qzRequestInterface {
public:
  enum RequestType : std::uint32_t {
    LOAD = 0,
    UNLOAD = 1,
    LOADER_INITIALIZED = 2,
    PROCESSED_VISIBILITY_INFO = 3,
    DYNAMIC_GEOMETRY_UPDATING = 4,
    MATRIX_UPDATING_BATCH = 5,
  };
  /// The key of a worker's retrieval data in its context.
  static const char* const kThreadDataKey;

  /// The kind fixes the policies and the first priority; `content` (owned
  /// from here) must be of the kind's class, null for UNLOAD and
  /// LOADER_INITIALIZED. The id is the source-model id (0 for the kinds
  /// that name none).
  Request(qz::qzResourceRequestClientInterface* client, of::ofGeometryManager* manager,
          std::uint32_t sourceModelId, RequestType kind, RequestContent* content,
          GeometricDataRetrieverInterface* retriever);
  ~Request() override;

  void execute(qz::qzRC_WorkingThreadContext* context) override;
  RequestCompareType compare(const qz::qzRequestInterface& queued) const override;
  std::uint64_t getThreadCPUMemoryAllocation() const override { return mMemoryAllocation; }
  void cancelRequest() override;
  bool finalizeRequest(qz::qzEngineInterface* engine) override;

  std::uint32_t getSourceModelId() const { return mSourceModelId; }
  RequestType getRequestType() const { return mKind; }
  RequestContent* getContent() const { return mContent.get(); }
  const qz::qzProgressNotifier& getProgressNotifier() const { return mNotifier; }

private:
  void executeLoad(qz::qzRC_WorkingThreadContext* context);

  std::uint32_t mSourceModelId;
  RequestType mKind;
  of::ofGeometryManager* mManager;
  std::unique_ptr<RequestContent> mContent;
  GeometricDataRetrieverInterface* mRetriever;
  qz::qzProgressNotifier mNotifier;
  std::uint64_t mMemoryAllocation = 0;
};

/// A loader worker's own retriever (a slave of the request's retriever)
/// and retrieval buffers, kept in the worker's context between loads. The
/// workers outlive a build: a load whose request names another master than
/// the one the slave was made from replaces the data (the client must still
/// drop the workers' data before it destroys a master, whose address a
/// later one may take).
class LIVEGENGRAPHICS_EXPORT ofRequestThreadData
    : public qz::qzRC_WorkingThreadContext::ThreadData {
public:
  /// Takes the retriever over; `master` (not owned) is the one it is a
  /// slave of.
  explicit ofRequestThreadData(GeometricDataRetrieverInterface* retriever,
                               const GeometricDataRetrieverInterface* master = nullptr);
  ~ofRequestThreadData() override;
  ofRequestThreadData(const ofRequestThreadData&) = delete;
  ofRequestThreadData& operator=(const ofRequestThreadData&) = delete;

  GeometricDataRetrieverInterface* getRetriever() const { return mRetriever.get(); }
  const GeometricDataRetrieverInterface* getMaster() const { return mMaster; }
  GeometricDataRetrieverInterface::tBuffers& editBuffers() { return mBuffers; }

private:
  std::unique_ptr<GeometricDataRetrieverInterface> mRetriever;
  const GeometricDataRetrieverInterface* mMaster;
  GeometricDataRetrieverInterface::tBuffers mBuffers;
};

/// The dynamic low-definition boxes of the content's entries: per entry,
/// one box per instance of its source model that is not excluded, put
/// where the instance is; occluders and others in two geometries. Stops
/// after the box that brings the budget within 12 triangles; nothing for a
/// budget of 0. Any thread.
LIVEGENGRAPHICS_EXPORT void
BuildDynamicLowDefGeometries(RequestContentDynamicGeometryUpdating& content);

} // namespace ofLoader
