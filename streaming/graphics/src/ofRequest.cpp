#include <LiveGenGraphics/ofMeshMerge.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofVisibility.h>

#include "ofDrawingLayout.h"

#include <LiveGenCore/ofNormalFormat.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzSystemUtils.h>

#include <Wm4/Matrix3.h>

#include <cstdio>
#include <cstring>

namespace ofLoader {

using of::ofBuildProperties;
using R = qz::qzRequestInterface;

const char* const Request::kThreadDataKey = "of::Request::DataRetriever";

RequestContentGeometryLoading::RequestContentGeometryLoading(
    std::uint64_t memoryEstimate, std::vector<std::uint32_t>& materialIds,
    ofBuildProperties::NormalFormat normalFormat,
    of::ofGeometryManager::GeometryFormat geometryFormat)
    : mGeometryFormat(geometryFormat), mMaterialIds(std::move(materialIds)),
      mMemoryEstimate(memoryEstimate), mNormalFormat(normalFormat) {
  materialIds.clear();
}

RequestContentGeometryLoading::~RequestContentGeometryLoading() = default;

RequestContentDynamicGeometryUpdating::RequestContentDynamicGeometryUpdating() = default;
RequestContentDynamicGeometryUpdating::~RequestContentDynamicGeometryUpdating() = default;

RequestContentMatrixUpdatingBatch::RequestContentMatrixUpdatingBatch() = default;
RequestContentMatrixUpdatingBatch::~RequestContentMatrixUpdatingBatch() = default;

void RequestContentMatrixUpdatingBatch::merge(RequestContentMatrixUpdatingBatch& newer) {
  // Both lists ascend by id: one walk places every newer entry.
  auto at = mEntries.begin();
  while (!newer.mEntries.empty()) {
    auto entry = newer.mEntries.begin();
    while (at != mEntries.end() && at->mSourceModelId < entry->mSourceModelId) ++at;
    if (at != mEntries.end() && at->mSourceModelId == entry->mSourceModelId) {
      at->mInstances = std::move(entry->mInstances);
      at->mMirroredInstances = std::move(entry->mMirroredInstances);
      newer.mEntries.erase(entry);
    } else {
      mEntries.splice(at, newer.mEntries, entry);
    }
  }
}

ProcessedVisibilityReceiver::~ProcessedVisibilityReceiver() = default;

ofRequestThreadData::ofRequestThreadData(GeometricDataRetrieverInterface* retriever,
                                         const GeometricDataRetrieverInterface* master)
    : mRetriever(retriever), mMaster(master) {}
ofRequestThreadData::~ofRequestThreadData() = default;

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
  const float value = kind == UNLOAD ? -float(qz::qzSystemUtils::GetTimeBaseMs() - epoch) : 0.f;
  setRequestPriority(RequestPriority(value, policy.level));
  if (kind == LOAD)
    if (auto* loading = dynamic_cast<RequestContentGeometryLoading*>(mContent.get()))
      mMemoryAllocation = loading->mMemoryEstimate;
}

Request::~Request() = default;

void Request::cancelRequest() { mNotifier.cancelJob(); }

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
    into->merge(*from);
    return RCT_DUPLICATE;
  }
  }
  return RCT_UNRELATED;
}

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
  content->mVertices = nullptr;
  content->mIndices = nullptr;
  ofRequestThreadData* data =
      context ? dynamic_cast<ofRequestThreadData*>(context->getThreadData(kThreadDataKey))
              : nullptr;
  std::unique_ptr<ofRequestThreadData> inPlace;
  // A slave of another build's master would read that build.
  if (data && data->getMaster() != mRetriever) {
    delete context->removeThreadData(kThreadDataKey);
    data = nullptr;
  }
  if (!data) {
    GeometricDataRetrieverInterface* slave = mRetriever->instanciateSlave();
    if (!slave) return;
    auto created = std::make_unique<ofRequestThreadData>(slave, mRetriever);
    data = created.get();
    if (context && context->setThreadData(kThreadDataKey, created.get()))
      created.release();
    else
      inPlace = std::move(created);
  }
  qz::qzPointer<qz::qzSpatial> spatial;
  const auto result = data->getRetriever()->getGeometricData(
      mSourceModelId, data->editBuffers(), &spatial, ofBuildProperties::NF_Invalid);
  if (result != GeometricDataRetrieverInterface::GDR_Success || !spatial) return;
  // Decoded scenes hold triangle meshes, not the rendering subclass.
  std::vector<qz::qzTriMesh*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, spatial.get(), false);
  MergeMeshes(meshes, content->mMaterialIds, qz::qzAttributes(), content->mNormalFormat,
              content->mGeometryFormat, content->mIndices, content->mVertices);
}

bool Request::finalizeRequest(qz::qzEngineInterface*) {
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
      mManager->setSourceModelGeometry(mSourceModelId, nullptr, nullptr, true);
      break;
    }
    const bool loaded = content->mVertices && content->mIndices;
    if (loaded)
      if (qz::qzHardwareRendererInterface* renderer =
              qz::qzRendererInterface::GetHardwareRenderer()) {
        renderer->loadGPUData(content->mVertices.get(), false);
        renderer->loadGPUData(content->mIndices.get(), false);
      }
    mManager->setSourceModelGeometry(mSourceModelId, content->mVertices, content->mIndices,
                                     !loaded);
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

// ---------------------------------------------------------------------------
// Dynamic low-definition boxes.

namespace {

// The corners of each face of a box, in the order of its normals.
constexpr int kFaceCorners[6][4] = {{1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3},
                                    {4, 5, 6, 7}, {2, 3, 7, 6}, {0, 1, 5, 4}};

struct BoxGroup {
  std::vector<std::byte> vertices;
  std::vector<std::uint32_t> indices;
  std::uint32_t pattern[6] = {0, 1, 2, 2, 3, 0};
  std::uint64_t triangles = 0;
};

qz::qzPointer<qz::qzGeometry> geometryOf(const BoxGroup& group, const qz::qzAttributes& layout) {
  const std::size_t stride = std::size_t(layout.GetChannelQuantityByte());
  if (group.vertices.empty() || group.indices.empty() || stride == 0) return nullptr;
  auto* indices = new qz::qzIndexBuffer(int(group.indices.size()), qz::qzIndexBuffer::IBT_32);
  std::memcpy(indices->getData(), group.indices.data(),
              group.indices.size() * sizeof(std::uint32_t));
  auto* vertices = new qz::qzVertexBuffer(layout, int(group.vertices.size() / stride));
  std::memcpy(vertices->getDataByte(), group.vertices.data(), group.vertices.size());
  return new qz::qzGeometry(vertices, indices);
}

} // namespace

void BuildDynamicLowDefGeometries(RequestContentDynamicGeometryUpdating& content) {
  content.mOccluderGeometry = nullptr;
  content.mOtherGeometry = nullptr;
  content.mOccluderTriangles = content.mOtherTriangles = content.mEmittedTriangles = 0;
  if (content.mTriangleBudget == 0 || !content.mSourceModels || !content.mInstances ||
      !content.mDynamicLowDef)
    return;
  const bool standard = content.mGeometryFormat == 0;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetFogChannels(1);
  impl::AddMaterialChannel(layout, standard);
  const auto targetNormals = standard ? ofBuildProperties::NF_xyz32 : ofBuildProperties::NF_xyz16;
  qz::qzAttributes source;
  source.SetPositionChannels(3);
  source.SetNormalChannels(3);
  int sourceOffset = 0, targetOffset = 0;
  of::normalformat::tMethod convert = nullptr;
  if (!of::normalformat::UpdateVertexAttribute(layout, ofBuildProperties::NF_xyz32,
                                               targetNormals) ||
      !of::normalformat::GetMethodAndOffsets(source, ofBuildProperties::NF_xyz32, layout,
                                             targetNormals, sourceOffset, targetOffset, convert))
    return;

  const std::size_t stride = std::size_t(layout.GetChannelQuantityByte());
  const std::size_t positionOffset = std::size_t(layout.GetPositionOffsetByte());
  const std::size_t fogOffset = std::size_t(layout.GetFogOffsetByte());
  const std::size_t materialOffset = impl::MaterialOffset(layout, standard);
  const std::vector<SourceModelRecord>& sourceModels = *content.mSourceModels;
  const std::vector<InstanceRecord>& instances = *content.mInstances;
  const std::vector<std::uint8_t>& mapped = content.mMappedStates.mBytes;
  BoxGroup groups[2]; // occluders, others

  bool full = false;
  for (const of::DynamicLowDef::ClientConnexityData& entry : *content.mDynamicLowDef) {
    if (full) break;
    const std::uint32_t sourceModel = entry.getSourceModelId();
    if (sourceModel >= sourceModels.size()) continue;
    BoxGroup& group = groups[entry.isOccluder() ? 0 : 1];
    for (const std::uint32_t instance : sourceModels[sourceModel].mInstances) {
      if (instance >= instances.size() ||
          (instance < mapped.size() && (mapped[instance] & MappedStates::kExcluded)))
        continue;
      content.mEmittedTriangles += 12;
      group.triangles += 12;
      for (int face = 0; face < 6; ++face) {
        group.indices.insert(group.indices.end(), group.pattern, group.pattern + 6);
        for (std::uint32_t& value : group.pattern) value += 4;
      }
      Wm4::Vector3<float> corners[8], normals[6];
      entry.computeVertices(corners);
      entry.computeNormals(normals);
      const InstanceRecord& record = instances[instance];
      qz::qzGenericTransformation<float> placement;
      placement.SetMatrix(Wm4::Matrix3<float>(record.mMatrix, true));
      placement.SetTranslate(Wm4::Vector3<float>(record.mTranslation[0], record.mTranslation[1],
                                                 record.mTranslation[2]));
      placement.ApplyForward(8, corners, corners, true);
      placement.ApplyForward(6, normals, normals, false);
      const float fog = float(instance);
      const std::uint32_t material = entry.getMaterialId();
      for (int face = 0; face < 6; ++face) {
        float sourceVertex[6] = {0, 0, 0, normals[face].X(), normals[face].Y(), normals[face].Z()};
        for (int k = 0; k < 4; ++k) {
          const std::size_t at = group.vertices.size();
          group.vertices.resize(at + stride);
          std::byte* to = group.vertices.data() + at;
          std::memcpy(to + positionOffset, &corners[kFaceCorners[face][k]][0], 3 * sizeof(float));
          convert(reinterpret_cast<const std::byte*>(sourceVertex) + sourceOffset,
                  to + targetOffset);
          std::memcpy(to + fogOffset, &fog, sizeof fog);
          impl::WriteMaterialId(to + materialOffset, standard, material);
        }
      }
      // The test comes after the box: a budget of 1 to 11 still gets one.
      if (content.mTriangleBudget < content.mEmittedTriangles + 12) {
        full = true;
        break;
      }
    }
  }
  content.mOccluderTriangles = groups[0].triangles;
  content.mOtherTriangles = groups[1].triangles;
  content.mOccluderGeometry = geometryOf(groups[0], layout);
  content.mOtherGeometry = geometryOf(groups[1], layout);
}

} // namespace ofLoader
