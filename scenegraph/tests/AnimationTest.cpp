// Animations and their manager: frame ranges, the listener sequences of the
// state changes, the manager's lookups, and animations taken from files.

#include "ControllerTestSupport.h"
#include "EngineTestSupport.h"
#include "IoTestSupport.h"

#include <qzSceneGraph/qzAnimation.h>
#include <qzSceneGraph/qzAnimationManager.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qztest;
using qz::qzAnimationInterface;
using qz::qzPointer;
using State = qz::qzAnimationInterface::State;

/// Records what the manager tells, as "S<state>" and "F<frame>".
class Recorder : public qz::qzCoreAnimationListener {
public:
  // Logs the integer value of the state. The animation pointer is dropped, so entries from several
  // animations of one manager mix in the same log.
  void animationStateChanged(State state, qzAnimationInterface*) override {
    log.push_back("S" + std::to_string(int(state)));
  }
  void frameChanged(unsigned frame, qzAnimationInterface*) override { log.push_back("F" + std::to_string(frame)); }
  std::vector<std::string> log;
};

// A node with a sliding child, and a manager that animates the node. The controller sits on the
// child, so the tests also show that an animation covers spatials below its own. `animation` is
// borrowed from the manager.
struct Animated {
  Animated() {
    node->attachChild(child);
    child->AttachController(slide(2));
    // Installed before the animation exists. The `gotoFrame` test expects exactly S0 to S3 without
    // clearing the log first, so creating an animation must notify nothing.
    manager.installListener(&recorder);
    animation = manager.getOrCreateAnimation(node);
  }
  float x() const { return child->getLocalTransform().GetTranslate()[0]; }

  qzPointer<qz::qzNode> node{new qz::qzNode()};
  qzPointer<qz::qzNode> child{new qz::qzNode()};
  qz::qzAnimationManager manager{nullptr};
  Recorder recorder;
  qzAnimationInterface* animation = nullptr;
};

TEST(Animations, FrameRangeFromTheLongestController) {
  Animated scene;
  // `slide(2)` yields 50 frames, 25 for each unit of its length. The last frame equals the count,
  // so positions run from 0 to 50 inclusive.
  EXPECT_EQ(scene.animation->frameCount(), 50u);
  EXPECT_EQ(scene.animation->lastFrame(), 50u);
  EXPECT_EQ(scene.animation->getNbSpatialControlled(), 1);
  EXPECT_EQ(scene.animation->state(), qzAnimationInterface::STOPPED);

  // Without key-frame controllers: no frames, and nothing ever plays.
  qzPointer<qz::qzNode> still(new qz::qzNode());
  still->AttachController(new qz::qzBillBoardController());
  qzAnimationInterface* none = scene.manager.getOrCreateAnimation(still);
  EXPECT_EQ(none->frameCount(), 0u);
  EXPECT_EQ(none->firstFrame(), 0u);
  EXPECT_EQ(none->lastFrame(), 0u);
  scene.recorder.log.clear();
  none->play();
  // The start is still announced in full, S0 then S1, although the state does not end up as
  // PLAYING. A listener cannot take S1 as proof of running frames.
  EXPECT_EQ(scene.recorder.log, (std::vector<std::string>{"S0", "S1"}));
  EXPECT_NE(none->state(), qzAnimationInterface::PLAYING);
  none->gotoFrame(10);
  EXPECT_EQ(none->getNbSpatialControlled(), 0);
}

// On a stopped animation `gotoFrame` goes through play (S0, S1) and pause (S2, S3) before it sets
// the position. The whole log is compared, so the jump itself must send no F entry.
TEST(Animations, GotoFrameOnAStoppedAnimationPlaysPausesThenPositions) {
  Animated scene;
  scene.animation->gotoFrame(25);
  EXPECT_EQ(scene.recorder.log, (std::vector<std::string>{"S0", "S1", "S2", "S3"}));
  EXPECT_EQ(scene.animation->state(), qzAnimationInterface::PAUSED);
  EXPECT_EQ(scene.animation->currentFrame(), 25u);
  EXPECT_FLOAT_EQ(scene.x(), 1.0f);

  // Stopping rewinds to the first frame.
  scene.recorder.log.clear();
  scene.animation->stop();
  EXPECT_EQ(scene.recorder.log.front(), "S4");
  EXPECT_EQ(scene.recorder.log.back(), "S5");
  EXPECT_EQ(scene.animation->currentFrame(), 0u);
  EXPECT_FLOAT_EQ(scene.x(), 0.0f);
  EXPECT_EQ(scene.animation->state(), qzAnimationInterface::STOPPED);

  // Reversed, the start frame is the last one: play starts there.
  scene.animation->setReversed(true);
  scene.animation->play();
  EXPECT_EQ(scene.animation->state(), qzAnimationInterface::PLAYING);
  EXPECT_EQ(scene.animation->currentFrame(), 50u);
  EXPECT_FLOAT_EQ(scene.x(), 2.0f);
  // Lowering the last frame below the current one while playing jumps there.
  scene.animation->setLastFrame(40);
  // Frame 40 gives 40 / 25 = 1.6. No clock step comes in between, so `setLastFrame` itself has to
  // reposition the child.
  EXPECT_FLOAT_EQ(scene.x(), 1.6f);
}

TEST(AnimationManager, OneAnimationPerSpatialAndListenersByOccurrence) {
  Animated scene;
  EXPECT_EQ(scene.manager.getOrCreateAnimation(scene.node), scene.animation);
  qzAnimationInterface* second = scene.manager.getOrCreateAnimation(scene.child);
  EXPECT_NE(second, scene.animation);
  std::vector<qzAnimationInterface*> all;
  scene.manager.getAllAnimations(all);
  EXPECT_EQ(all.size(), 2u);
  scene.manager.destroyAnimation(scene.child);
  EXPECT_EQ(scene.manager.getAnimation(scene.child), nullptr);

  // A copy has animations of its own for the same spatials.
  {
    // The copy lives in its own block so that it is destroyed before the lookup below, which shows
    // that the original's animations survive it.
    qz::qzAnimationManager copy(scene.manager);
    ASSERT_NE(copy.getAnimation(scene.node), nullptr);
    EXPECT_NE(copy.getAnimation(scene.node), scene.animation);
  }
  EXPECT_EQ(scene.manager.getAnimation(scene.node), scene.animation);

  Recorder twice;
  scene.manager.installListener(&twice);
  scene.manager.installListener(&twice);
  // One call takes out one of the two registrations, so the pause is logged once, as two entries;
  // both registrations would have given four. The third removal finds none and returns false.
  EXPECT_TRUE(scene.manager.removeListener(&twice));
  scene.animation->pause();
  EXPECT_EQ(twice.log.size(), 2u);
  EXPECT_TRUE(scene.manager.removeListener(&twice));
  EXPECT_FALSE(scene.manager.removeListener(&twice));
}

// Both queries are made on the handle while the controllers sit on the door, so each must look up
// through the parents. They differ in what counts: a billboard controller is no animation, but
// counts as playing while it is active.
TEST(AnimationManager, AnimatedAndPlayingChains) {
  qzPointer<qz::qzNode> door(new qz::qzNode());
  qzPointer<qz::qzNode> handle(new qz::qzNode());
  door->attachChild(handle);
  EXPECT_FALSE(qz::qzAnimationManager::hasAnimation(handle));
  door->AttachController(new qz::qzBillBoardController());
  EXPECT_FALSE(qz::qzAnimationManager::hasAnimation(handle));
  EXPECT_TRUE(qz::qzAnimationManager::hasAnimationPlaying(handle));
  door->AttachController(slide(1));
  EXPECT_TRUE(qz::qzAnimationManager::hasAnimation(handle));
  for (int i = 0; i < door->GetControllerQuantity(); ++i) door->GetController(i)->mActive = false;
  EXPECT_FALSE(qz::qzAnimationManager::hasAnimationPlaying(handle));
}

// ------------------------------------------------------------------ files

/// A light-intensity track from 0 to 1 over one second, on a light node.
qzPointer<qz::qzLightNode> lampWithKeys(const std::string& name) {
  qzPointer<qz::qzLightNode> lamp(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_POINT)));
  lamp->SetName(name);
  qzPointer<qz::qzLightKeyFrameController> keyed(new qz::qzLightKeyFrameController());
  keyed->mIntensityTimes = keys<float>({0.0f, 1.0f});
  keyed->mIntensityData = keys<float>({0.0f, 1.0f});
  // The length is set by hand to the time of the last key; it gives the 25 frames expected below.
  keyed->mMaxTime = 1.0;
  lamp->AttachController(keyed);
  return lamp;
}

class FileAnimations : public ::testing::Test {
protected:
  /// Saves root -> carrier -> children as an animation file.
  std::string save(const std::string& name, qz::qzSpatial* carrier) {
    // The extra root makes the carrier the file's first child, which corresponds to the animated
    // spatial on loading; the carrier's children are then matched by name.
    qzPointer<qz::qzNode> root(new qz::qzNode());
    root->attachChild(carrier);
    const std::string path = mFolder.file(name);
    writeFile(path, saveQeb({root.get()}));
    return path;
  }

  ControllerRegistry mRegistry;
  ScopedIo mIo;
  TempFolder mFolder;
};

// The file's "lamp" has to find "front_lamp_left", which contains that name, and pass over "rear".
// The scene starts without controllers, so the 25 frames can come from the file alone.
TEST_F(FileAnimations, ALightTrackAppliedFromAFilePlaysItsKeys) {
  qzPointer<qz::qzNode> carrier(new qz::qzNode());
  carrier->attachChild(lampWithKeys("lamp"));
  const std::string path = save("lamp.qeb", carrier);

  DrivenEngineClock clock;
  qzPointer<qz::qzNode> scene(new qz::qzNode());
  qzPointer<qz::qzLightNode> target(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_POINT)));
  target->SetName("front_lamp_left");
  qzPointer<qz::qzLightNode> other(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_POINT)));
  other->SetName("rear");
  scene->attachChild(target);
  scene->attachChild(other);
  qz::qzAnimationManager manager(nullptr);
  auto* animation = static_cast<qz::qzAnimation*>(manager.getOrCreateAnimation(scene));
  EXPECT_EQ(animation->frameCount(), 0u);

  ASSERT_TRUE(animation->loadAnimationFromFile(path));
  EXPECT_EQ(animation->frameCount(), 25u);
  EXPECT_EQ(animation->lastFrame(), 25u);
  ASSERT_EQ(target->GetControllerQuantity(), 1);
  EXPECT_EQ(other->GetControllerQuantity(), 0);
  animation->gotoFrame(10);
  // Frame 10 of 25 is 0.4 s into a ramp from 0 to 1.
  EXPECT_FLOAT_EQ(target->GetLight()->getIntensity(), 0.4f);

  // Played on the engine clock, the keys run to the end.
  animation->stop();
  // The jump to frame 10 left the animation paused there; the stop rewound it, so play begins at
  // frame 0.
  animation->play();
  // A step of 40 ms is one frame, so 30 steps make 1.2 s and run past the last key at 1 s. The
  // animation must hold frame 25 instead of wrapping to 0.
  for (int frame = 0; frame < 30; ++frame) {
    clock.advance(40.0);
    manager.updateController(nullptr);
  }
  EXPECT_FLOAT_EQ(target->GetLight()->getIntensity(), 1.0f);
  EXPECT_EQ(animation->currentFrame(), 25u);
}

// A refused load must change nothing, so it has to fail before a controller is removed or
// attached.
TEST_F(FileAnimations, AFailedMatchLeavesTheControllersInPlace) {
  qzPointer<qz::qzNode> scene(new qz::qzNode());
  qzPointer<qz::qzLightNode> lamp = lampWithKeys("lamp");
  scene->attachChild(lamp);
  qz::qzAnimationManager manager(nullptr);
  auto* animation = static_cast<qz::qzAnimation*>(manager.getOrCreateAnimation(scene));
  ASSERT_EQ(animation->frameCount(), 25u);

  // The file's first child is named "root" but is no node: its controllers
  // would go to the animated spatial, yet names cannot be matched.
  qzPointer<qz::qzGeometry> leaf(new qz::qzGeometry());
  leaf->SetName("root");
  leaf->AttachController(slide(4));
  const std::string notANode = save("leaf.qeb", leaf);
  EXPECT_FALSE(animation->loadAnimationFromFile(notANode));
  EXPECT_FALSE(animation->loadAnimationFromFile(mFolder.file("missing.qeb")));
  // The lamp keeps its own track and the scene has not received the leaf's slide. The old keys
  // must still reach 1 at frame 25.
  ASSERT_EQ(lamp->GetControllerQuantity(), 1);
  EXPECT_EQ(scene->GetControllerQuantity(), 0);
  animation->gotoFrame(25);
  EXPECT_FLOAT_EQ(lamp->GetLight()->getIntensity(), 1.0f);
}

} // namespace
