// The frustum-only light visibility pass in a real pipeline: which lights it
// lists, which it marks visible for each light pass type, and when it walks
// the scene again.
#include <qzRendering/qzLightVisibilityPass.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzStandardMesh.h>

#include "QzTestScenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using qz::qzLight;

/// Publishes "LightPassType" for the pass under test.
class PassTypeSource : public qz::qzOpenGLPass {
public:
  // Keeps a reference to the caller's int, which must outlive the pass.
  explicit PassTypeSource(int& value) : qz::qzOpenGLPass("pass type"), mValue(value) {}
  void run() override {}
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    // The address is published, not the value, so a test can change the type between frames
    // without building the pipeline again.
    qz::qzGenericPassPipeline::DeclareOutputVariable("LightPassType", "int", &mValue, context);
  }
  int& mValue;
};

// A test fills mScene with addLight(), calls build() once, then frame() for each picture, and
// reads the outcome with listed(). frame() and listed() dereference what build() creates, so
// neither may come before it.
class LightVisibility : public ::testing::Test {
protected:
  void SetUp() override {
    mScene = new qz::qzScene();
    // At the origin, looking down -Z, 60 degrees, 1 to 100.
    mCamera.SetFrame({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    mCamera.SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
    mContext.mScene = mScene.get();
    mContext.setCamera(&mCamera);
  }
  // The pipeline goes first, and mPass with it, while the scene, the camera and the int that
  // PassTypeSource refers to still exist.
  void TearDown() override { mPipeline.reset(); }

  void build(bool withPassType) {
    mPass = new qz::qzLightVisibilityPass("visibility");
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    // The source is pushed ahead of the visibility pass so that its variable is declared before
    // the pass looks for it. Without the source, mPassType has no effect.
    if (withPassType) configuration.pushPass(new PassTypeSource(mPassType));
    configuration.pushPass(mPass);
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
  }
  // Cleaning the flags after the draw ends the frame as an application would: the next frame finds
  // a clean root unless the test changes the scene in between.
  void frame() {
    mPipeline->draw(&mContext, true);
    mScene->Clean_Flags();
  }
  // The far range of 2 keeps point lights local: one at z = 10 reaches to z = 8, still behind the
  // camera, and one at z = -10 lies wholly between the near and far planes. The node is attached
  // last, so lights are listed in the order of these calls.
  qzLight* addLight(qz::qzNode& parent, qzLight::LightType type, const Wm4::Vector3<float>& position) {
    auto* light = new qzLight(type);
    light->setPosition(position);
    light->setFarOn(1.0f);
    light->setFarAttenuationStart(1.0f);
    light->setFarAttenuationEnd(2.0f);
    parent.attachChild(new qz::qzLightNode(light));
    return light;
  }
  std::vector<std::pair<const qzLight*, bool>> listed() const {
    std::vector<std::pair<const qzLight*, bool>> out;
    for (const qz::qzVisibleLight& record : mPass->getVisibleLights()) out.emplace_back(record.mLight, record.mVisible);
    return out;
  }

  qz::qzPointer<qz::qzScene> mScene;
  qz::qzCamera mCamera;
  qz::qzOpenGLPassRenderingContext mContext;
  qz::qzLightVisibilityPass* mPass = nullptr;  // owned by the pipeline
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
  int mPassType = 0;
};

TEST_F(LightVisibility, ListsEveryLightOutsideIgnoredGroupsAndMarksOnlyLitOnesVisible) {
  qzLight* ahead = addLight(*mScene, qzLight::LT_POINT, {0.0f, 0.0f, -10.0f});
  qzLight* behind = addLight(*mScene, qzLight::LT_POINT, {0.0f, 0.0f, 10.0f});
  qzLight* sun = addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  qzLight* off = addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  off->setOn(false);
  qzLight* ambient = addLight(*mScene, qzLight::LT_AMBIENT, {0.0f, 0.0f, -10.0f});
  qzLight* forced = addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  forced->forceIgnore(true);
  auto* hidden = new qz::qzNode();
  mScene->attachChild(hidden);
  addLight(*hidden, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  // Here the group is ignored, so its light gets no record at all. The light called forced is
  // ignored itself while its node is not, so it keeps a record that is marked not visible.
  hidden->forceIgnore(true, false, false);
  // A light node without a light still takes a place in the list, as a null pointer that is never
  // visible.
  mScene->attachChild(new qz::qzLightNode(nullptr));
  build(false);
  frame();
  // Eight light nodes give seven records, in the order they were attached; the one under the
  // ignored group is absent.
  const std::vector<std::pair<const qzLight*, bool>> expected = {
      {ahead, true}, {behind, false}, {sun, true}, {off, false}, {ambient, false}, {forced, false}, {nullptr, false}};
  EXPECT_EQ(listed(), expected);
  EXPECT_EQ(mPass->getStats(), "");
}

TEST_F(LightVisibility, ALightBelowAMillionLevelsIsListed) {
  // A walk that called itself once per level could exhaust the call stack on a chain this deep.
  qzLight* deep = addLight(*qztest::appendChain(mScene, qztest::kDeepChainLevels), qzLight::LT_POINT, {0.0f, 0.0f, -10.0f});
  build(false);
  frame();
  const std::vector<std::pair<const qzLight*, bool>> expected = {{deep, true}};
  EXPECT_EQ(listed(), expected);
}

TEST_F(LightVisibility, PassTypesChooseTheTest) {
  qzLight* ahead = addLight(*mScene, qzLight::LT_POINT, {0.0f, 0.0f, -10.0f});
  qzLight* behind = addLight(*mScene, qzLight::LT_POINT, {0.0f, 0.0f, 10.0f});
  qzLight* sun = addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  // Ahead of the camera, but its bounding geometry's sphere lies behind it:
  // only the sphere pre-test of type 2 turns it down.
  qzLight* bounded = addLight(*mScene, qzLight::LT_POINT, {0.0f, 0.0f, -10.0f});
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzGeometry* volume = qz::qzStandardMesh(attributes, false, nullptr).Sphere(8, 8, 1.0f);
  // Moves only the bound's centre; with the camera looking down -Z, z = 50 is far behind it.
  volume->editModelBound().setCenter({0.0f, 0.0f, 50.0f});
  bounded->setBoundingVolume(volume, false);
  struct Case {
    int passType;
    std::vector<bool> visible;
  };
  // The flags follow the order ahead, behind, sun, bounded. Types 0 and 1 give equal results, type
  // 2 differs only for bounded, and the values 3 and -1 mark nothing visible, though all four
  // lights stay listed.
  const Case cases[] = {{0, {true, false, true, true}},    {1, {true, false, true, true}},
                        {2, {true, false, true, false}},   {3, {false, false, false, false}},
                        {-1, {false, false, false, false}}};
  build(true);
  // The frames share one pipeline and one unchanged scene, so the marks have to be worked out anew
  // in each frame even when the list is kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passType);
    mPassType = c.passType;
    frame();
    const auto records = listed();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].first, ahead);
    EXPECT_EQ(records[1].first, behind);
    EXPECT_EQ(records[2].first, sun);
    EXPECT_EQ(records[3].first, bounded);
    std::vector<bool> visible;
    for (const auto& record : records) visible.push_back(record.second);
    EXPECT_EQ(visible, c.visible);
  }
}

TEST_F(LightVisibility, TheSceneIsWalkedAgainOnlyWhenTheRootChangesOrNoLightWasFound) {
  build(false);
  frame();
  EXPECT_TRUE(mPass->getVisibleLights().empty());
  // An empty list is rebuilt every frame, even when the root reports nothing.
  qzLight* first = addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  // Wipes whatever attaching the light flagged on the root, leaving the empty list as the only
  // reason to walk.
  mScene->Clean_Flags();
  frame();
  ASSERT_EQ(mPass->getVisibleLights().size(), 1u);
  EXPECT_EQ(mPass->getVisibleLights()[0].mLight, first);
  // A clean root keeps the list.
  addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  mScene->Clean_Flags();
  frame();
  // The scene now holds two lights; a count of 1 proves that no walk took place.
  EXPECT_EQ(mPass->getVisibleLights().size(), 1u);
  // A change of the root's hierarchy lists the lights again.
  mScene->setDirty(0x20, false, false);
  frame();
  EXPECT_EQ(mPass->getVisibleLights().size(), 2u);
}

TEST_F(LightVisibility, AnotherSceneIsWalkedEvenWhenItsRootIsClean) {
  addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  build(false);
  frame();
  ASSERT_EQ(mPass->getVisibleLights().size(), 1u);
  // A scene shown before (its flags cleaned) takes the first one's place,
  // which then goes with its lights: none of them may stay listed.
  qz::qzPointer<qz::qzScene> other = new qz::qzScene();
  qzLight* second = addLight(*other, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  qzLight* third = addLight(*other, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  other->Clean_Flags();
  // The context is pointed at the new scene before mScene lets go of the old one. frame() cleans
  // mScene, so it has to be the scene that is drawn.
  mContext.mScene = other.get();
  mScene = other;
  frame();
  const std::vector<std::pair<const qzLight*, bool>> expected = {{second, true}, {third, true}};
  EXPECT_EQ(listed(), expected);
}

TEST_F(LightVisibility, NoSceneTouchesNothing) {
  addLight(*mScene, qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 0.0f});
  // mScene keeps its light, so an empty list shows that the pass goes by the context's scene
  // alone.
  mContext.mScene = nullptr;
  build(false);
  frame();
  EXPECT_TRUE(mPass->getVisibleLights().empty());
}

} // namespace
