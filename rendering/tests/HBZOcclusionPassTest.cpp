// The HBZ occlusion pass in a real pipeline over a depth buffer published
// as the G-buffer leaves it: which renderables and lights it publishes, a
// frame late, through level-of-detail nodes, cut planes, rebuilds and
// deletions.
#include "OcclusionTestSupport.h"
#include "TestItem.h"

#include <qzRendering/qzHBZOcclusionPassCoreImplementation.h>
#include <qzRendering/qzOpenGLPassBuildLightingBatches.h>

#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using qztest::TestItem;

// Each test builds a small scene, draws whole pipeline frames over the depth buffer, and then
// reads what mPass published. mPass and mBatches are plain pointers that stay valid only until
// TearDown resets the pipeline.
class HBZPass : public qztest::OcclusionTest {
protected:
  void SetUp() override {
    qztest::OcclusionTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the passes would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    mPass = new qz::qzHBZOcclusionPassCoreImplementation("hbz");
    // The batches are built from what the pass publishes.
    mBatches = new qz::qzOpenGLPassBuildLightingBatches("batches");
    mBatches->noPassShader(true);
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    configuration.pushPass(mPass);
    configuration.pushPass(mBatches);
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
    // Depth 1 is the far plane, so nothing is occluded until a test clears to a nearer depth.
    clearDepth(1.0f);
  }
  void TearDown() override {
    // The passes go first, while the scene and context they draw with are still set up.
    mPipeline.reset();
    qztest::OcclusionTest::TearDown();
  }
  void frame() {
    mPipeline->draw(&mContext, true);
    // Cleaning the flags here lets a change be seen by one frame only. Otherwise a single
    // restructure() would make all the following frames collect again.
    mScene->Clean_Flags();
  }
  /// A collection, the frame whose results are withheld, and one that
  /// delivers.
  void settle() {
    restructure();
    for (int i = 0; i < 3; ++i) frame();
  }
  // Needed after nodes are attached or removed: the next frame then collects the scene again.
  void restructure() { mScene->setDirty(0x2, false, false); }
  // The returned pointer is borrowed. The parent holds the reference, so the item goes when its
  // branch is deleted.
  TestItem* item(qz::qzNode& parent, const std::string& name, const Wm4::Vector3<float>& centre) {
    auto* item = new TestItem();
    item->SetName(name);
    item->place(centre, 0.5f);
    parent.attachChild(item);
    return item;
  }
  // With farOn at 0 the light has no limit to its reach. Otherwise it ends one unit from its
  // position, which gives the depth test a bounded volume.
  qz::qzLight* light(const Wm4::Vector3<float>& position, float farOn) {
    auto* light = new qz::qzLight(qz::qzLight::LT_POINT);
    light->setPosition(position);
    light->setFarOn(farOn);
    light->setFarAttenuationEnd(1.0f);
    mScene->attachChild(new qz::qzLightNode(light));
    return light;
  }
  // The names are sorted so that expectations don't depend on the order in which the pass
  // publishes. Reading them also touches each published item, which must therefore still be alive.
  std::vector<std::string> visible() const {
    std::vector<std::string> names;
    for (const qz::qzRenderableSpatial* item : mPass->getVisibleSet()) names.push_back(item->GetName());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Flags keep the published order, unlike the names, because a light is told apart here only by
  // its index. The tests expect the order of attachment.
  std::vector<bool> lightFlags() const {
    std::vector<bool> flags;
    for (const qz::qzVisibleLight& light : mPass->getVisibleLights()) flags.push_back(light.mVisible);
    return flags;
  }

  qz::qzHBZOcclusionPassCoreImplementation* mPass = nullptr;  // owned by the pipeline
  qz::qzOpenGLPassBuildLightingBatches* mBatches = nullptr;    // likewise
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
};

TEST_F(HBZPass, AnEmptySceneHasNothingVisible) {
  settle();
  EXPECT_TRUE(mPass->getVisibleSet().empty());
  EXPECT_EQ(mPass->getStats(), "Number of Visible Items: 0\nNumber of Visible Lights: 0");
}

TEST_F(HBZPass, LevelOfDetailNodesBringOnlyTheirChosenChild) {
  item(*mScene, "static", {-3.0f, 0.0f, -10.0f});
  for (const std::string prefix : {"first", "second"}) {
    auto* lod = new qz::qzLODNode();
    // The second node's box spans x from -1 to 1 while its detailed item sits at x = 3. The node's
    // own bound is what gets tested, not the bounds of the items under it.
    lod->editWorldBound().setCenter({prefix == "first" ? 3.0f : 0.0f, 2.0f, -10.0f});
    lod->editWorldBound().setBoxExtent({1.0f, 1.0f, 1.0f});
    auto* detailed = new qz::qzNode();
    item(*detailed, prefix + " detailed", {3.0f, 2.0f, -10.0f});
    lod->attachLODChild(0, detailed);
    auto* coarse = new TestItem();
    coarse->SetName(prefix + " coarse");
    lod->attachLODChild(1, coarse);
    mScene->attachChild(lod);
  }
  settle();
  EXPECT_EQ(mPass->getTestData().getStaticBoxes().size(), 1u) << "no box of their own under the nodes";
  EXPECT_EQ(mPass->getTestData().getDynamicBoxes().size(), 2u) << "a box per node";
  EXPECT_EQ(visible(), (std::vector<std::string>{"first detailed", "second detailed", "static"}));
  EXPECT_EQ(mPass->getStats(), "Number of Visible Items: 3\nNumber of Visible Lights: 0");
  const qz::qzBatchContexts& batches = mBatches->getBuilder().getBatches();
  ASSERT_EQ(batches.mCount, 1u) << "one shader identifier";
  EXPECT_EQ(batches.mContexts[0]->mItems.size(), 3u);
}

// The surface lies at z = -10. The first two lights share the position z = -30 behind it, so only
// the attenuation setting can explain why one is lit and the other dark. The third, at z = -5, is
// in front.
TEST_F(HBZPass, LightsBehindAnOccluderAreDarkUnlessTheyReachEverywhere) {
  clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  light({0.0f, 0.0f, -30.0f}, 0.0f);  // no far attenuation: always visible
  light({0.0f, 0.0f, -30.0f}, 1.0f);
  light({0.0f, 0.0f, -5.0f}, 1.0f);
  settle();
  EXPECT_EQ(lightFlags(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(mPass->getStats(), "Number of Visible Items: 0\nNumber of Visible Lights: 2");
}

TEST_F(HBZPass, AMovingLightStaysLitAndANewOneStartsLit) {
  clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  qz::qzLight* moving = light({0.0f, 0.0f, -5.0f}, 1.0f);
  settle();
  ASSERT_EQ(lightFlags(), std::vector<bool>{true});
  moving->setPosition({0.5f, 0.0f, -5.0f});
  mScene->setDirty(0x2802, false, false);
  frame();
  EXPECT_EQ(lightFlags(), std::vector<bool>{true}) << "kept through the collection";
  // This light lies behind the surface, so a lit flag can only come from its starting value and
  // not from a test.
  light({0.0f, 0.0f, -30.0f}, 1.0f);
  restructure();
  frame();
  EXPECT_EQ(lightFlags(), (std::vector<bool>{true, true})) << "a new light starts visible";
  frame();  // withheld: the light list grew
  EXPECT_EQ(lightFlags(), (std::vector<bool>{true, true}));
  // This is the first frame to read results that cover both lights: the one near z = -5 stays lit
  // and the one at z = -30 goes dark.
  frame();
  EXPECT_EQ(lightFlags(), (std::vector<bool>{true, false}));
}

// Item b is in plain view over a depth of 1, yet it is published only by the third frame. Until
// results exist for the new list, the old set stands, so a does not flicker out.
TEST_F(HBZPass, ARebuildWithholdsOneFrameAndTheSetStaysMeanwhile) {
  item(*mScene, "a", {-3.0f, 0.0f, -10.0f});
  settle();
  ASSERT_EQ(visible(), std::vector<std::string>{"a"});
  item(*mScene, "b", {3.0f, 0.0f, -10.0f});
  restructure();
  frame();
  EXPECT_EQ(visible(), std::vector<std::string>{"a"}) << "the collection's own frame";
  frame();
  EXPECT_EQ(visible(), std::vector<std::string>{"a"}) << "withheld";
  frame();
  EXPECT_EQ(visible(), (std::vector<std::string>{"a", "b"}));
}

// The depth is 1 everywhere, so the plane alone can hide an item: x = 3 lies beyond x = 1 and x =
// -3 does not.
TEST_F(HBZPass, ACutAwayRenderableIsLeftOut) {
  item(*mScene, "cut", {3.0f, 0.0f, -10.0f});
  item(*mScene, "kept", {-3.0f, 0.0f, -10.0f});
  qz::qzCutPlaneManager manager;
  qz::qzCutPlane* plane = manager.createCutplane();
  plane->editWorldTransform(false).SetTranslate({1.0f, 0.0f, 0.0f});  // removes x > 1
  mScene->attachChild(plane);
  mScene->setDirty(0x4000, false, false);
  settle();
  EXPECT_EQ(visible(), std::vector<std::string>{"kept"});
}

TEST_F(HBZPass, ANodeDeletedBetweenFramesIsNeverReadFreed) {
  item(*mScene, "kept", {-3.0f, 0.0f, -10.0f});
  auto* group = new qz::qzNode();
  item(*group, "gone", {3.0f, 0.0f, -10.0f});
  mScene->attachChild(group);
  settle();
  ASSERT_EQ(visible(), (std::vector<std::string>{"gone", "kept"}));
  // The scene held the only reference: the group and its item are gone
  // for the scene, while the last results still name them.
  mScene->removeChild(group);
  restructure();
  // Three frames cover the collection, the withheld results and the delivery. The set may still
  // change between them, so the loop asks only that each published item can be read, and the exact
  // set is checked at the end.
  for (int i = 0; i < 3; ++i) {
    frame();
    for (const qz::qzRenderableSpatial* item : mPass->getVisibleSet()) EXPECT_FALSE(item->GetName().empty());
  }
  EXPECT_EQ(visible(), std::vector<std::string>{"kept"});
}

TEST_F(HBZPass, ABoxTakenOverByAnotherNodeTestsThatNode) {
  // A collection hands the boxes out again in scene order: a box now
  // standing for another node must test that node, moved or not.
  clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  // The node's bound and its item share a centre here, so the depth given decides both: -5 is in
  // front of the surface at -10 and -20 is behind it.
  const auto lod = [this](const std::string& name, float z) {
    auto* node = new qz::qzLODNode();
    node->editWorldBound().setCenter({0.0f, 0.0f, z});
    node->editWorldBound().setBoxExtent({1.0f, 1.0f, 1.0f});
    auto* detailed = new qz::qzNode();
    item(*detailed, name, {0.0f, 0.0f, z});
    node->attachLODChild(0, detailed);
    mScene->attachChild(node);
    return node;
  };
  qz::qzLODNode* before = lod("before the depth", -5.0f);
  lod("behind the depth", -20.0f);
  settle();
  ASSERT_EQ(visible(), std::vector<std::string>{"before the depth"});
  mScene->removeChild(before);
  // The node count is two again, so no list has grown. The first box, last found visible for the
  // node at z = -5, now stands for one at z = -20.
  lod("also behind", -20.0f);
  restructure();
  // The set is not checked here, as the earlier one still stands after a collection's own frame.
  frame();  // the collection
  for (int i = 0; i < 2; ++i) {
    frame();
    EXPECT_EQ(visible(), std::vector<std::string>{}) << "frame " << i;
  }
}

} // namespace
