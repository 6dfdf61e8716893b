/*
 * Carries one piece of streaming work through the request queue. The constructor picks thread,
 * queue and priority from the kind, compare() settles the request against a queued one, execute()
 * does the heavy part and finalizeRequest() hands the result over, mostly to the geometry manager.
 * Results travel in mContent, which execute() fills and finalizeRequest() reads, so that order is
 * required. A failed load leaves its buffers null, and this is how finalizeRequest() learns of it.
 * Loads reuse a retriever slave kept in the worker's context under kThreadDataKey.
 */
#include <LiveGenGraphics/ofMeshMerge.h>
#include <LiveGenGraphics/ofProcessedVisibilityReceiver.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentDynamicGeometryUpdating.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>
#include <LiveGenGraphics/ofRequestContentProcessedVisibilityInfo.h>
#include <LiveGenGraphics/ofRequestThreadData.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzSystemUtils.h>

#include <cstdio>

namespace ofLoader {

using of::ofBuildProperties;
using R = qz::qzRequestInterface;

const char* const Request::kThreadDataKey = "of::Request::DataRetriever";

namespace {

struct KindPolicy {
  R::ThreadingPolicy threading;
  R::ExecutionPolicy queue;
  std::int32_t level;
};

// Whether a worker executes the request, which queue finalises it, and
// its level: loader start, unloads, batches, dynamic boxes, loads (levels
// set by the scheduler) and the processed-visibility notice, in this order.
KindPolicy policyOf(Request::RequestType kind) {
  switch (kind) {
  case Request::LOAD:
    return {R::TP_WORKING_THREAD, R::EP_STANDARD, 0};
  case Request::UNLOAD:
    return {R::TP_NO_THREAD, R::EP_DEFERRED, 1026};
  case Request::LOADER_INITIALIZED:
    return {R::TP_NO_THREAD, R::EP_IMMEDIATE, 1027};
  case Request::PROCESSED_VISIBILITY_INFO:
    return {R::TP_NO_THREAD, R::EP_STANDARD, -1024};
  case Request::DYNAMIC_GEOMETRY_UPDATING:
    return {R::TP_WORKING_THREAD, R::EP_STANDARD, 1024};
  case Request::MATRIX_UPDATING_BATCH:
    return {R::TP_NO_THREAD, R::EP_IMMEDIATE, 1025};
  }
  // Reached only by a value outside the enumerators above.
  return {R::TP_NO_THREAD, R::EP_STANDARD, 0};
}

} // namespace

Request::Request(qz::qzResourceRequestClientInterface* client, of::ofGeometryManager* manager,
                 std::uint32_t sourceModelId, RequestType kind, RequestContent* content,
                 GeometricDataRetrieverInterface* retriever)
    : qz::qzRequestInterface(client, SchedulingPolicy(EP_STANDARD, TP_NO_THREAD)),
      mSourceModelId(sourceModelId), mKind(kind), mManager(manager), mContent(content),
      mRetriever(retriever) {
  setID(sourceModelId);
  const KindPolicy policy = policyOf(kind);
  editSchedulingPolicy().setPolicies(policy.queue, policy.threading);
  // Older unloads carry the higher value, so they are served first. The age
  // counts from the first request of the process: a float holds whole
  // milliseconds exactly for 4.6 hours, while the machine's uptime would
  // have made unloads a few milliseconds apart tie after that long.
  static const std::int64_t epoch = qz::qzSystemUtils::GetTimeBaseMs();
  // An unload made 1000 ms after the epoch gets -1000 and one made at 1500 ms gets -1500, so the
  // first ranks higher. Other kinds start at 0 and differ by level alone.
  const float value = kind == UNLOAD ? -float(qz::qzSystemUtils::GetTimeBaseMs() - epoch) : 0.f;
  setRequestPriority(RequestPriority(value, policy.level));
  if (kind == LOAD)
    if (auto* loading = dynamic_cast<RequestContentGeometryLoading*>(mContent.get()))
      mMemoryAllocation = loading->mMemoryEstimate;
}

Request::~Request() = default;

void Request::cancelRequest() { mNotifier.cancelJob(); }

// Looks at the kinds, not at the source model ids. A load meeting an unload cancels both,
// whichever of them was queued first.
R::RequestCompareType Request::compare(const qz::qzRequestInterface& queuedRequest) const {
  const auto* queued = dynamic_cast<const Request*>(&queuedRequest);
  if (!queued) return RCT_UNRELATED;
  switch (mKind) {
  case LOAD:
  case UNLOAD:
    if (queued->mKind == mKind) {
      std::fputs(mKind == LOAD ? "can't have same type request LOAD\n"
                               : "can't have same type request UNLOAD\n",
                 stdout);
      return RCT_UNRELATED;
    }
    return queued->mKind == LOAD || queued->mKind == UNLOAD ? RCT_CANCEL_BOTH : RCT_UNRELATED;
  case LOADER_INITIALIZED:
  case PROCESSED_VISIBILITY_INFO:
  case DYNAMIC_GEOMETRY_UPDATING:
    return queued->mKind == mKind ? RCT_REPLACE : RCT_UNRELATED;
  case MATRIX_UPDATING_BATCH: {
    if (queued->mKind != mKind) return RCT_UNRELATED;
    auto* into = dynamic_cast<RequestContentMatrixUpdatingBatch*>(queued->mContent.get());
    auto* from = dynamic_cast<RequestContentMatrixUpdatingBatch*>(mContent.get());
    if (!into || !from) return RCT_UNRELATED;
    // The queued batch absorbs this one's entries, newer values winning, and this request's list
    // ends up empty, so treating it as a duplicate loses no matrices. The method is const, but the
    // content behind the pointer is not.
    into->merge(*from);
    return RCT_DUPLICATE;
  }
  }
  return RCT_UNRELATED;
}

// The other kinds have no work here; theirs is all in finalizeRequest().
void Request::execute(qz::qzRC_WorkingThreadContext* context) {
  if (mKind == LOAD)
    executeLoad(context);
  else if (mKind == DYNAMIC_GEOMETRY_UPDATING)
    if (auto* dynamic = dynamic_cast<RequestContentDynamicGeometryUpdating*>(mContent.get()))
      BuildDynamicLowDefGeometries(*dynamic);
}

void Request::executeLoad(qz::qzRC_WorkingThreadContext* context) {
  auto* content = dynamic_cast<RequestContentGeometryLoading*>(mContent.get());
  if (!content || !mRetriever) return;
  // Cleared first, so that each early return below reads as a failed load in finalizeRequest().
  content->mVertices = nullptr;
  content->mIndices = nullptr;
  ofRequestThreadData* data =
      context ? dynamic_cast<ofRequestThreadData*>(context->getThreadData(kThreadDataKey))
              : nullptr;
  std::unique_ptr<ofRequestThreadData> inPlace;
  // A slave of another build's master would read that build.
  if (data && data->getMaster() != mRetriever) {
    // The removed object is ours to delete. The null then makes the next block build a slave of
    // the right master.
    delete context->removeThreadData(kThreadDataKey);
    data = nullptr;
  }
  if (!data) {
    GeometricDataRetrieverInterface* slave = mRetriever->instanciateSlave();
    if (!slave) return;
    auto created = std::make_unique<ofRequestThreadData>(slave, mRetriever);
    data = created.get();
    // Once setThreadData() accepts the object, the context keeps it for later loads. Otherwise
    // inPlace holds it until this method returns; moving the unique_ptr does not move the object,
    // so data stays valid.
    if (context && context->setThreadData(kThreadDataKey, created.get()))
      created.release();
    else
      inPlace = std::move(created);
  }
  qz::qzPointer<qz::qzSpatial> spatial;
  const auto result = data->getRetriever()->getGeometricData(
      mSourceModelId, data->editBuffers(), &spatial, ofBuildProperties::NF_Invalid);
  // A null spatial counts as a failure even when the retriever reports success.
  if (result != GeometricDataRetrieverInterface::GDR_Success || !spatial) return;
  // Decoded scenes hold triangle meshes, not the rendering subclass.
  std::vector<qz::qzTriMesh*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, spatial.get(), false);
  // All meshes of the model end up in a single index and vertex buffer pair.
  MergeMeshes(meshes, content->mMaterialIds, qz::qzAttributes(), content->mNormalFormat,
              content->mGeometryFormat, content->mIndices, content->mVertices);
}

bool Request::finalizeRequest(qz::qzEngineInterface*) {
  // Handled before the manager test, because the notice goes to the emitter and needs no manager.
  if (mKind == PROCESSED_VISIBILITY_INFO) {
    auto* receiver = dynamic_cast<ProcessedVisibilityReceiver*>(getEmitter());
    auto* info = dynamic_cast<RequestContentProcessedVisibilityInfo*>(mContent.get());
    if (receiver && info) receiver->setLastProcessedInfo(*info);
    return true;
  }
  if (!mManager) return true;
  switch (mKind) {
  case LOAD: {
    auto* content = dynamic_cast<RequestContentGeometryLoading*>(mContent.get());
    if (!content) {
      // A failed load and an unload both pass null buffers; only the last argument tells them
      // apart, true for the failure.
      mManager->setSourceModelGeometry(mSourceModelId, nullptr, nullptr, true);
      break;
    }
    // One buffer without the other is of no use, so the load then counts as failed.
    const bool loaded = content->mVertices && content->mIndices;
    if (loaded)
      if (qz::qzHardwareRendererInterface* renderer =
              qz::qzRendererInterface::GetHardwareRenderer()) {
        // The upload comes before the manager receives the buffers. With no hardware renderer it
        // is skipped, and the load still counts as successful.
        renderer->loadGPUData(content->mVertices.get(), false);
        renderer->loadGPUData(content->mIndices.get(), false);
      }
    mManager->setSourceModelGeometry(mSourceModelId, content->mVertices, content->mIndices,
                                     !loaded);
    // Drops the request's own references, so that it no longer keeps the buffers alive.
    content->mVertices = nullptr;
    content->mIndices = nullptr;
    break;
  }
  case UNLOAD:
    mManager->setSourceModelGeometry(mSourceModelId, nullptr, nullptr, false);
    break;
  case LOADER_INITIALIZED:
    mManager->onLoaderInitialized();
    break;
  case DYNAMIC_GEOMETRY_UPDATING:
    if (auto* dynamic = dynamic_cast<RequestContentDynamicGeometryUpdating*>(mContent.get())) {
      mManager->updateDynamicLowDef(dynamic->mOccluderGeometry, dynamic->mOtherGeometry);
      // A missing box list is reported as zero entries.
      mManager->updateDynamicLowDefStats(
          dynamic->mOccluderTriangles, dynamic->mOtherTriangles, dynamic->mEmittedTriangles,
          dynamic->mDynamicLowDef ? dynamic->mDynamicLowDef->size() : 0);
    }
    break;
  case MATRIX_UPDATING_BATCH:
    if (auto* batch = dynamic_cast<RequestContentMatrixUpdatingBatch*>(mContent.get()))
      for (auto& entry : batch->mEntries)
        mManager->setSourceModelGeometryInstances(entry.mSourceModelId, entry.mInstances,
                                                  entry.mMirroredInstances);
    break;
  case PROCESSED_VISIBILITY_INFO:
    break;
  }
  return true;
}

} // namespace ofLoader
