#pragma once

// Test-side classes of the scene layer: a leaf spatial that carries buffers
// and render states as geometry will, metadata kinds, a render state, a
// legacy sphere bound with its record under the library's type name, an
// engine with visible-set producers, and a request client. They stand in for
// the geometry, metadata and engine classes that later layers build; the
// library parts under test are real.

#include "EngineTestSupport.h"
#include "StreamTestSupport.h"

#include <qzSceneGraph/qzAnnotationMetaData.h>
#include <qzSceneGraph/qzCadCaptureMetaData.h>
#include <qzSceneGraph/qzBillboardNode.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCoreResourceRequestInterface.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzPhysicsSceneParameters.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzDynamicTexture.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzGlobalState.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzBillBoardController.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLightKeyFrameController.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzTextureKeyFrameController.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMetadataInterface.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMultiScreenMetaData.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <vector>

namespace qztest {

class TestState : public qz::qzObjectWithoutControllers<qz::qzGlobalState> {
public:
  inline static const qzRtti TYPE{"test.State", &qz::qzGlobalState::TYPE};
  const qzRtti& GetType() const override { return TYPE; }
  StateType GetStateType() const override { return MATERIAL; }
  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* state = new TestState();
    state->Load(stream, new qzLink(state));
    return state;
  }
};

/// A metadata kind of the given id; remembers the spatial that PostLink
/// handed it.
template <int Id> class TestMetadata : public qz::qzMetadataInterface {
public:
  inline static const std::string kName = "test.Metadata" + std::to_string(Id);
  inline static const qzRtti TYPE{kName.c_str(), &qz::qzMetadataInterface::TYPE};
  TestMetadata() : qz::qzMetadataInterface(Id) {}
  const qzRtti& GetType() const override { return TYPE; }
  void updateMetaData(qz::qzSpatial* owner) override { mOwner = owner; }
  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* metadata = new TestMetadata();
    metadata->Load(stream, new qzLink(metadata));
    return metadata;
  }
  qz::qzSpatial* mOwner = nullptr;
};

/// A leaf as geometry will be: its world bound is its model bound moved by
/// its world transformation; it may carry buffers (saved as references) and
/// render states.
class TestLeaf : public qz::qzObjectWithoutControllers<qz::qzRenderableSpatial> {
public:
  inline static const qzRtti TYPE{"test.Leaf", &qz::qzRenderableSpatial::TYPE};
  const qzRtti& GetType() const override { return TYPE; }

  void GetVisibleSet(qz::qzCuller& culler, bool, bool) override { culler.Insert(this); }
  std::uint32_t setDirtyDown(bool down) override {
    addOwnFlags(down ? 0x2040u : 0x9u);
    return getDirtinessFlags();
  }
  void UpdateWorldBound() override {
    ++mBoundUpdates;
    mModelBound.transformBy(getWorldTransform(), editWorldBound());
  }
  void checkRenderable(bool gpu) override {
    const bool resident = (!mVertices || (gpu ? mVertices->isGPUResident() : mVertices->isCPUResident())) &&
                          (!mIndices || (gpu ? mIndices->isGPUResident() : mIndices->isCPUResident()));
    (gpu ? mGPURenderable : mCPURenderable) = resident;
  }
  void getResources(std::vector<qz::qzDynamicLoadingResource*>& resources) const override {
    resources.clear();
    if (mVertices) resources.push_back(mVertices.get());
    if (mIndices) resources.push_back(mIndices.get());
  }
  void setGlobalState(qz::qzGlobalState* state) override { mStates.emplace_back(state); }
  qz::qzGlobalState* getGlobalState(int index) const override {
    return index >= 0 && index < int(mStates.size()) ? mStates[std::size_t(index)].get() : nullptr;
  }
  int getGlobalStateQuantity() const override { return int(mStates.size()); }

  void Save(qzBaseStream& stream) const override {
    qz::qzSpatial::Save(stream);
    stream.Write(static_cast<const qzRttiInterface*>(mVertices.get()));
    stream.Write(static_cast<const qzRttiInterface*>(mIndices.get()));
  }
  int GetDiskUsed(const qzBaseStream& stream) const override { return qz::qzSpatial::GetDiskUsed(stream) + 16; }
  bool Register(qzBaseStream& stream) const override {
    if (!qz::qzSpatial::Register(stream)) return false;
    if (mVertices) mVertices->Register(stream);
    if (mIndices) mIndices->Register(stream);
    return true;
  }
  void Load(qzBaseStream& stream, qzLink* link) override {
    qz::qzSpatial::Load(stream, link);
    for (int i = 0; i < 2; ++i) {
      qzRttiInterface* key = nullptr;
      stream.Read(key);
      stream.addObjectReference(link, key);
    }
  }
  void Link(qzBaseStream& stream, qzLink* link) override {
    qz::qzSpatial::Link(stream, link);
    qzRttiInterface* vertices = stream.getFromMapAndRemove(link->getLinkID());
    qzRttiInterface* indices = stream.getFromMapAndRemove(link->getLinkID());
    if (vertices && vertices->IsDerived(qz::qzVertexBuffer::TYPE)) mVertices = static_cast<qz::qzVertexBuffer*>(vertices);
    if (indices && indices->IsDerived(qz::qzIndexBuffer::TYPE)) mIndices = static_cast<qz::qzIndexBuffer*>(indices);
  }
  static qzRttiInterface* Factory(qzBaseStream& stream) {
    auto* leaf = new TestLeaf();
    leaf->Load(stream, new qzLink(leaf));
    return leaf;
  }

  qz::qzBoundingVolume mModelBound;
  qz::qzPointer<qz::qzVertexBuffer> mVertices;
  qz::qzPointer<qz::qzIndexBuffer> mIndices;
  std::vector<qz::qzPointer<qz::qzGlobalState>> mStates;
  int mBoundUpdates = 0;
};

/// The registry of the object-stream tests plus the library's own classes,
/// registered by the library's start (and the cut plane, which the start
/// leaves out); the library stops with the registry, so that no test leaves
/// registry state behind for the next.
struct SceneRegistry : ScopedRegistry {
  SceneRegistry() {
    qz::initializeQzSceneGraph();
    // The scene library's last stop deletes the registry.
    mOwnsMap = false;
    qz::qzCutPlane::RegisterFactory();
    qzRttiInterface::RegisterFactoryFunction(TestLeaf::TYPE.GetName(), &TestLeaf::Factory);
    qzRttiInterface::RegisterFactoryFunction(TestState::TYPE.GetName(), &TestState::Factory);
    qzRttiInterface::RegisterFactoryFunction(TestMetadata<2>::TYPE.GetName(), &TestMetadata<2>::Factory);
    qzRttiInterface::RegisterFactoryFunction(TestMetadata<5>::TYPE.GetName(), &TestMetadata<5>::Factory);
  }
  ~SceneRegistry() { qz::terminateQzSceneGraph(); }
  SceneRegistry(const SceneRegistry&) = delete;
  SceneRegistry& operator=(const SceneRegistry&) = delete;
};

/// A fake engine whose active configuration holds one producer pass that
/// the test fills; its statistics collector is the engine's.
class TestEngine : public FakeEngine {
public:
  TestEngine() : mProducer(*new ProducerPass()) {
    qz::qzGenericPassPipeline::Configuration configuration("Default", "");
    configuration.pushPass(&mProducer);
    getPipeline()->addConfiguration(configuration);
    getPipeline()->activateConfiguration("Default", true);
  }

  ProducerPass& mProducer;
  qz::qzStatisticsCollector& mStats = *getStatCollector();
};

/// A request client over the core interface: it serves the renderables the
/// test adds and asks, once, for the CPU data of their absent resources.
class TestCoreClient : public qz::qzCoreResourceRequestInterface {
public:
  TestCoreClient() : qz::qzCoreResourceRequestInterface(false) {}

  /// Main thread, before the client is handed to the controller.
  void add(std::uint64_t id, qz::qzRenderableSpatial* renderable) {
    mRenderables[id].mRenderable = renderable;
    std::vector<qz::qzDynamicLoadingResource*> resources;
    renderable->getResources(resources);
    for (qz::qzDynamicLoadingResource* resource : resources) {
      ResourceEntry& entry = mResources[resource->getResourceID()];
      entry.mResource = resource;
      entry.mUsers.insert(id);
    }
    setBuildNeeded();
  }
  void forget(std::uint64_t id) { mRenderables.erase(id); }

  void schedulingthread_buildRequests(qz::tRequestList& newRequests) override {
    for (auto& [id, entry] : mResources) {
      if (entry.mResource->isCPUResident()) continue;
      auto* request = qz::qzDynamicLoadingResource::CreateCPULoadRequest(entry.mResource, this);
      if (!request) continue;
      request->editSchedulingPolicy().setThreadingPolicy(qz::qzRequestInterface::TP_WORKING_THREAD);
      newRequests.push_back(request);
    }
  }
  bool mainthread_retrieveData(qz::qzEngineInterface*) override { return (getStatusFlags() & 0x2) != 0; }
  void schedulingthread_pickRequests(qz::tRequestList& toFinalize, tFinalizeList& finalizeList,
                                     tFinalizeList& deferredList) override {
    finalizeList.moveAllTo(toFinalize);
    deferredList.moveAllTo(toFinalize);
  }
  bool checkMemory() override { return true; }
  std::size_t producerCount() const { return mProducers.size(); }
};

} // namespace qztest
