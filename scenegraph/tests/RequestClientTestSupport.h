#pragma once

// The scene side of the engines' request client tests: geometries whose
// dynamic resources the test lists, producers asking for a chosen resource
// mask, and a scene whose change word the test sets.

#include "EngineTestSupport.h"

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzScene.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// A geometry whose dynamic resources are the test's; `mOnGather` runs each
/// time the client collects them.
class ResourceGeometry : public qz::qzGeometry {
public:
  void getResources(std::vector<qz::qzDynamicLoadingResource*>& resources) const override {
    if (mOnGather) mOnGather();
    resources.assign(mBlobs.begin(), mBlobs.end());
  }
  std::vector<qz::qzDynamicLoadingResource*> mBlobs;
  std::function<void()> mOnGather;
};

/// A producer asking for the resource types of its mask.
class MaskedProducer : public ProducerPass {
public:
  MaskedProducer(const std::string& name, std::uint32_t mask) : ProducerPass(name), mMask(mask) {}
  std::uint32_t getResourceValidationMask() const override { return mMask; }
  std::uint32_t mMask;
};

/// A scene whose change word the test sets.
class ChangeScene : public qz::qzScene {
public:
  void setChanges(std::uint32_t bits) {
    clearOwnFlags();
    addOwnFlags(bits);
  }
};

/// The fixture of both clients: two producers asking for `type` in a
/// configuration of their own, a scene without changes, and one engine
/// update handed to the client so that it knows the engine.
template <class Client>
void StartTwoProducerEngine(FakeEngine& engine, std::uint32_t type, MaskedProducer*& first, MaskedProducer*& second,
                            qz::qzPointer<ChangeScene>& scene, Client& client) {
  first = new MaskedProducer("first", type);
  second = new MaskedProducer("second", type);
  qz::qzGenericPassPipeline::Configuration configuration("budget", "");
  configuration.pushPass(first);
  configuration.pushPass(second);
  ASSERT_TRUE(engine.getPipeline()->addConfiguration(configuration));
  ASSERT_TRUE(engine.getPipeline()->activateConfiguration("budget", true));
  scene = new ChangeScene();
  scene->setChanges(0);
  engine.setScene(scene);
  client.mainthread_onEngineUpdate(&engine);
}
