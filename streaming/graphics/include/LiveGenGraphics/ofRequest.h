#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequestContent.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <qzSceneGraph/qzRC_WorkingThreadContext.h>
#include <qzSceneGraph/qzRequestInterface.h>
#include <qzSystem/qzProgressNotifier.h>

#include <cstdint>
#include <memory>

namespace ofLoader {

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
} // namespace ofLoader
