// The per-frame engine controllers of animation and billboards on the
// engine clock, and the engine's scene maintenance.

#include "ControllerTestSupport.h"
#include "EngineTestSupport.h"
#include "StreamTestSupport.h"

#include <qzSceneGraph/qzAnimation.h>
#include <qzSceneGraph/qzAnimationManager.h>
#include <qzSceneGraph/qzBillBoardController.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qztest;
using qz::qzAnimationInterface;
using qz::qzPointer;
using State = qz::qzAnimationInterface::State;
using tVector = Wm4::Vector3<float>;

// State changes and frame changes go into one log as "S" or "F" plus a number, so tests can check
// their order relative to each other. The separate frame counter is not affected when a test
// clears the log.
class Recorder : public qz::qzCoreAnimationListener {
public:
  void animationStateChanged(State state, qzAnimationInterface*) override {
    log.push_back("S" + std::to_string(int(state)));
  }
  void frameChanged(unsigned frame, qzAnimationInterface*) override {
    log.push_back("F" + std::to_string(frame));
    ++frames;
  }
  std::vector<std::string> log;
  int frames = 0;
};

/// A node whose child slides 2 units over 2 s, its animation, and a clock
/// the test drives in 40 ms engine frames.
class Playback : public ::testing::Test {
protected:
  // The listener is installed before the animation is created, so the log covers it from the
  // start. The sliding controller sits on the child, while the animation is made for the named
  // parent and drives what lies below it.
  Playback() {
    mNode->SetName("door");
    mNode->attachChild(mChild);
    mChild->AttachController(slide(2));
    mManager.installListener(&mRecorder);
    mAnimation = mManager.getOrCreateAnimation(mNode);
  }
  // The clock has to move before the update, since the manager takes its time from it. At the
  // default step, 25 calls make one second.
  void frames(int count, double ms = 40.0) {
    for (int i = 0; i < count; ++i) {
      mClock.advance(ms);
      mManager.updateController(nullptr);
    }
  }
  float x() const { return mChild->getLocalTransform().GetTranslate()[0]; }

  DrivenEngineClock mClock;
  FakeEngine mEngine;
  qzPointer<qz::qzNode> mNode{new qz::qzNode()};
  qzPointer<qz::qzNode> mChild{new qz::qzNode()};
  // Declared after the engine it points to and after the nodes it animates, so it is built after
  // them and destroyed before them.
  qz::qzAnimationManager mManager{&mEngine};
  Recorder mRecorder;
  qzAnimationInterface* mAnimation = nullptr;
};

TEST_F(Playback, TwoSecondsMakeFiftyFramesAndOneSecondReachesFrame25) {
  frames(3);  // time spent stopped does not pile up
  mAnimation->play();
  EXPECT_EQ(mRecorder.log, (std::vector<std::string>{"S0", "S1"}));
  // 25 steps of 40 ms are 1000 ms, half of the two-second slide: frame 25 of 50, with the child at
  // 1 of its 2 units. Each step changes the frame once, hence 25 notifications.
  frames(25);
  EXPECT_EQ(mAnimation->currentFrame(), 25u);
  EXPECT_NEAR(x(), 1.0f, 1e-5f);
  EXPECT_EQ(mRecorder.frames, 25);
  EXPECT_EQ(mAnimation->state(), qzAnimationInterface::PLAYING);

  // The end pauses the animation on its last frame, never past it.
  frames(40);
  // 65 steps would be 2.6 s, but the animation stops at its end of 2 s, which is frame 50 and 2
  // units.
  EXPECT_EQ(mAnimation->currentFrame(), 50u);
  EXPECT_FLOAT_EQ(x(), 2.0f);
  EXPECT_EQ(mAnimation->state(), qzAnimationInterface::PAUSED);
  const std::vector<std::string> tail(mRecorder.log.end() - 3, mRecorder.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"S2", "S3", "F50"}));
}

TEST_F(Playback, ALoopRestartsWithinTheFrameThatEnds) {
  mAnimation->setLoop(true);
  mAnimation->play();
  // 49 steps reach 1.96 s, one short of the end. With the log cleared here, it then holds only
  // what the wrapping step reports.
  frames(49);
  mRecorder.log.clear();
  frames(1);
  // Stop (with the rewinding play and pause), play again, then the frame.
  ASSERT_GE(mRecorder.log.size(), 4u);
  EXPECT_EQ(mRecorder.log.front(), "S4");
  EXPECT_EQ(mAnimation->state(), qzAnimationInterface::PLAYING);
  EXPECT_EQ(mAnimation->currentFrame(), 0u);
  EXPECT_FLOAT_EQ(x(), 0.0f);
  // Five steps are 200 ms, and at one unit per second the child is at 0.2. Time left over from the
  // previous round would show up here.
  frames(5);
  EXPECT_NEAR(x(), 0.2f, 1e-5f);
}

TEST_F(Playback, SpeedAndReverse) {
  mAnimation->setSpeed(2.0f);
  EXPECT_FLOAT_EQ(mAnimation->speed(), 2.0f);
  mAnimation->play();
  // One step of 40 ms at double speed counts as 80 ms, which moves the child by 0.08 units.
  frames(1);
  EXPECT_NEAR(x(), 0.08f, 1e-5f);

  mAnimation->stop();
  mAnimation->setSpeed(1.0f);
  mAnimation->setReversed(true);
  mAnimation->play();
  // Reversed playback begins at the last frame. The 100 steps that follow are 4 s, twice the
  // length, so the animation has to hold at frame 0 and not run past it.
  EXPECT_EQ(mAnimation->currentFrame(), 50u);
  frames(100);
  EXPECT_EQ(mAnimation->currentFrame(), 0u);
  EXPECT_FLOAT_EQ(x(), 0.0f);
  // In reverse the start frame is the last one: resting on the first is
  // a pause.
  EXPECT_EQ(mAnimation->state(), qzAnimationInterface::PAUSED);
}

TEST_F(Playback, StatisticsTextOnlyWhileTheCollectorIsOn) {
  mAnimation->play();
  frames(1);
  EXPECT_EQ(mManager.getStats(), "");
  mEngine.getStatCollector()->setInfoLevel(qz::qzStatisticsCollector::LEVEL_FRAME);
  // The text is gathered during an update, so raising the level needs one more frame before
  // getStats has anything to return.
  frames(1);
  EXPECT_EQ(mManager.getStats(), "Update 1 animations in 0ms(door [Anim:1],)");
}

// ------------------------------------------------------------------ billboards

TEST(BillBoardManager, TurnsOnlyBillboardsWhoseCameraMoved) {
  DrivenEngineClock clock;
  FakeEngine engine;
  qzPointer<qz::qzScene> scene(new qz::qzScene());
  qzPointer<qz::qzNode> sign(new qz::qzNode());
  sign->SetName("sign");
  qzPointer<qz::qzCameraNode> cameraNode(new qz::qzCameraNode(new qz::qzCamera()));
  scene->attachChild(sign);
  scene->attachChild(cameraNode);
  engine.setScene(scene);
  qz::qzBillBoardManager manager(&engine);
  manager.updateBillBoardObjects();
  EXPECT_TRUE(manager.getBillBoards().empty());

  // A controller attached flags the scene (0x100): the same frame finds it.
  qzPointer<qz::qzBillBoardController> controller(new qz::qzBillBoardController(cameraNode, tVector::ZERO));
  sign->AttachController(controller);
  // The camera moves along x while the sign stays at the origin, so the direction from sign to
  // camera is (1, 0, 0). That makes the expected rotation easy to check.
  cameraNode->editLocalTransform(true).SetTranslate(tVector(10, 0, 0));
  scene->UpdateGS(true);
  // The manager turns a billboard only if its camera node changed. This confirms the precondition,
  // so a failure further down points at the manager and not at the setup.
  ASSERT_NE(cameraNode->getDirtinessFlags() & (0x04u | 0x80u), 0u);
  engine.getStatCollector()->setInfoLevel(qz::qzStatisticsCollector::LEVEL_FRAME);
  manager.updateController(nullptr);
  ASSERT_EQ(manager.getBillBoards().size(), 1u);
  // Column 2 of the rotation is the sign's local z axis. An x component of 1 means that it points
  // straight at the camera.
  EXPECT_NEAR(sign->getLocalTransform().GetRotate().GetColumn(2)[0], 1.0f, 1e-6f);
  EXPECT_EQ(manager.getStats(), "Update 1 animations in 0ms(sign [BillBoard],)");

  // A frame in which the camera node did not change leaves the sign alone.
  sign->editLocalTransform(false).SetRotate(Wm4::Matrix3<float>::IDENTITY);
  scene->Clean_Flags();  // as the engine's frame end does
  ASSERT_EQ(cameraNode->getDirtinessFlags() & (0x04u | 0x80u), 0u);
  manager.updateController(nullptr);
  EXPECT_TRUE(sign->getLocalTransform().GetRotate() == Wm4::Matrix3<float>::IDENTITY);
  manager.clearController();
  EXPECT_TRUE(manager.getBillBoards().empty());
}

// ------------------------------------------------------------------ scene maintenance

class SceneMaintenance : public ::testing::Test {
protected:
  SceneMaintenance() { mEngine.setScene(mScene); }

  FakeEngine mEngine;
  qzPointer<qz::qzScene> mScene{new qz::qzScene()};
  qz::qzAnimationManager mManager{&mEngine};
};

// The search stops at the first animated spatial on each branch, so the node under an animated one
// gets no animation of its own. A plain node is passed through to its children, and a geometry
// also counts as animated when only its material state has a controller.
TEST_F(SceneMaintenance, DefaultAnimationsForTheTopMostAnimatedSpatials) {
  qzPointer<qz::qzNode> animated(new qz::qzNode());
  qzPointer<qz::qzNode> under(new qz::qzNode());
  animated->AttachController(slide(1));
  under->AttachController(slide(1));
  animated->attachChild(under);
  qzPointer<qz::qzNode> plain(new qz::qzNode());
  qzPointer<qz::qzNode> left(new qz::qzNode());
  qzPointer<qz::qzNode> right(new qz::qzNode());
  left->AttachController(slide(1));
  right->AttachController(slide(1));
  plain->attachChild(left);
  plain->attachChild(right);
  qzPointer<qz::qzGeometry> glowing(new qz::qzGeometry());
  qzPointer<qz::qzMaterialState> material(new qz::qzMaterialState());
  material->AttachController(new qz::qzMaterialKeyFrameController());
  glowing->setMaterialState(material, false);
  mScene->attachChild(animated);
  mScene->attachChild(plain);
  mScene->attachChild(glowing);

  // The list starts with one null entry to show that results are appended: 1 + 4 = 5, with the new
  // ones in scene order from index 1.
  std::vector<qzAnimationInterface*> animations{nullptr};
  mEngine.buildDefaultAnimations(animations, &mManager);
  ASSERT_EQ(animations.size(), 5u);  // appended to what was there
  EXPECT_EQ(animations[1], mManager.getAnimation(animated));
  EXPECT_EQ(animations[2], mManager.getAnimation(left));
  EXPECT_EQ(animations[3], mManager.getAnimation(right));
  EXPECT_EQ(animations[4], mManager.getAnimation(glowing));
  EXPECT_EQ(mManager.getAnimation(under), nullptr);
}

/// A controller with `n` translation keys (and rotation keys when asked)
/// whose last `equal` keys repeat.
qzPointer<qz::qzKeyframeController> track(int n, int equal, bool rotation) {
  qzPointer<qz::qzKeyframeController> controller(new qz::qzKeyframeController());
  auto* times = new float[std::size_t(n)];
  auto* positions = new tVector[std::size_t(n)];
  auto* turns = new Wm4::Quaternion<float>[std::size_t(n)];
  for (int i = 0; i < n; ++i) {
    // From index n - equal on, the key value stays the same. With n = 5 and equal = 3 the values
    // are 0, 1, 2, 2, 2; with equal = 1 they are all different.
    const int key = std::min(i, n - equal);
    times[i] = float(i);
    positions[i] = tVector(float(key), 0, 0);
    turns[i] = Wm4::Quaternion<float>(tVector::UNIT_Z, 0.1f * float(key));
  }
  controller->mTranslationTimes = new qz::qzFloatArray(n, times);
  controller->mTranslationData = new qz::qzVector3fArray(n, positions);
  if (rotation) {
    // Both tracks use the same array of times, so a change to the times of one would also reach
    // the other.
    controller->mRotationTimes = controller->mTranslationTimes;
    controller->mRotationData = new qz::qzQuaternionfArray(n, turns);
  } else {
    // The other arrays are handed to the controller's array objects. Without rotation nothing
    // takes this one, so it is freed here.
    delete[] turns;
  }
  controller->mMaxTime = n - 1;
  return controller;
}

TEST_F(SceneMaintenance, RepeatedTrailingKeysAreTrimmedOncePerController) {
  qzPointer<qz::qzNode> both(new qz::qzNode());
  const qzPointer<qz::qzKeyframeController> turning = track(5, 3, true);
  both->AttachController(turning);
  qzPointer<qz::qzNode> pair(new qz::qzNode());
  const qzPointer<qz::qzKeyframeController> sliding = track(5, 3, false);
  const qzPointer<qz::qzKeyframeController> moving = track(5, 1, false);
  pair->AttachController(sliding);
  pair->AttachController(moving);
  qzPointer<qz::qzNode> single(new qz::qzNode());
  const qzPointer<qz::qzKeyframeController> one = track(1, 1, false);
  single->AttachController(one);
  mScene->attachChild(both);
  mScene->attachChild(pair);
  mScene->attachChild(single);

  mEngine.optimizeControllers();
  // Of the values 0, 1, 2, 2, 2 the first 2 stays and its two repeats go, which leaves three keys.
  // The times keep all five entries, so the quantities of data and times differ afterwards.
  EXPECT_EQ(turning->mTranslationData->GetQuantity(), 3);
  EXPECT_EQ(turning->mRotationData->GetQuantity(), 3);
  EXPECT_EQ(turning->mTranslationTimes->GetQuantity(), 5);
  // The maximum time shrinks with the share of keys kept: 4 * 3 / 5 = 2.4. The ratio is formed in
  // float on purpose, since a double 0.6 differs by more than EXPECT_DOUBLE_EQ tolerates.
  EXPECT_DOUBLE_EQ(turning->mMaxTime, 4.0 * double(3.0f / 5.0f));
  // A second controller whose last keys differ makes the removal 0 for both.
  EXPECT_EQ(sliding->mTranslationData->GetQuantity(), 5);
  EXPECT_EQ(moving->mTranslationData->GetQuantity(), 5);
  EXPECT_DOUBLE_EQ(sliding->mMaxTime, 4.0);
  // A single key has no repeat before it and has to remain, or the track would be empty.
  EXPECT_EQ(one->mTranslationData->GetQuantity(), 1);
}

TEST_F(SceneMaintenance, HiddenGeometryLosesItsCPUCopies) {
  SceneRegistry registry;
  qz::qzDynamicLoadingResource::CreateLoadPolicies();
  qz::qzVertexBuffer::RegisterRequests();
  qz::qzIndexBuffer::RegisterRequests();
  const auto geometry = [] {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    return qzPointer<qz::qzGeometry>(
        new qz::qzGeometry(new qz::qzVertexBuffer(attributes, 3), new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32)));
  };
  qzPointer<qz::qzNode> saved(new qz::qzNode());
  qzPointer<qz::qzNode> hiddenSaved(new qz::qzNode());
  // The order of attachment fixes the child indices used after loading: 0 is a shown geometry, 1
  // the node to be hidden with a geometry inside, and 2 another geometry.
  saved->attachChild(geometry());
  saved->attachChild(hiddenSaved);
  saved->attachChild(geometry());
  hiddenSaved->attachChild(geometry());
  // Loaded from a file, the buffers can be read again: their CPU copies may go.
  const qz::qzStreamVersion version(6, 32);
  const std::string bytes = saveAlone(saved, version);
  qz::qzBaseStream reader;
  reader.SetVersion(version);
  // The bytes come from memory, so no file of this name is opened. The name is what marks the
  // buffers as readable again; buffers without a path would keep their CPU copies.
  reader.setFilenameToLoad("scene.qeb");
  ASSERT_TRUE(reader.Load(bytes.data(), bytes.size()));
  // The smart pointer has to take the group before RemoveAllToLevel clears the reader. The raw
  // pointers below rely on the group to keep their objects alive.
  qzPointer<qz::qzNode> group(static_cast<qz::qzNode*>(reader.GetObjectAt(0)));
  auto* shown = static_cast<qz::qzGeometry*>(group->getChild(0));
  auto* hidden = static_cast<qz::qzNode*>(group->getChild(1));
  auto* alone = static_cast<qz::qzGeometry*>(group->getChild(2));
  auto* inside = static_cast<qz::qzGeometry*>(hidden->getChild(0));
  // Only the parent node is ignored, not the geometry inside, so the release has to carry the
  // hidden state down to the buffers below.
  hidden->forceIgnore(true, false, false);
  reader.RemoveAllToLevel();

  mEngine.releaseUselessResources(group);
  EXPECT_TRUE(shown->getVertexBuffer()->isCPUResident());
  EXPECT_TRUE(shown->getIndexBuffer()->isCPUResident());
  EXPECT_FALSE(inside->getVertexBuffer()->isCPUResident());
  EXPECT_FALSE(inside->getIndexBuffer()->isCPUResident());

  // An ignored geometry given directly.
  EXPECT_TRUE(alone->getVertexBuffer()->isCPUResident());
  alone->forceIgnore(true, false, false);
  mEngine.releaseUselessResources(alone);
  EXPECT_FALSE(alone->getVertexBuffer()->isCPUResident());
  // The load policies are static, so they are cleared here to keep them from reaching other tests.
  qz::qzDynamicLoadingResource::ClearLoadPolicies();
}

} // namespace
