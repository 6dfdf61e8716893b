// Controllers: control time, key lookup, the four key-frame kinds, their
// records and clones, and the billboard controller's orientation.

#include "ControllerTestSupport.h"
#include "StreamTestSupport.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzBillBoardController.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightKeyFrameController.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureKeyFrameController.h>
#include <qzSceneGraph/qzTextureState.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

using namespace qztest;
using qz::qzController;
using qz::qzKeyframeController;
using qz::qzPointer;
using qz::qzStreamVersion;
using tVector = Wm4::Vector3<float>;

// The most negative finite double, passed to Update as a time. Unlike an ordinary time, it is
// applied again when it comes twice in a row, so the billboard tests use it to make an update run
// whatever came before.
constexpr double kForced = -Wm4::Math<double>::MAX_REAL;

/// A controller with no keys, to reach the base's time mapping.
struct Plain : qzKeyframeController {};

// Control time is frequency * time + phase, brought into [min, max] by the repeat type. The clamp
// row with frequency 2 and phase 1 gives 2 * 0.5 + 1 = 2 at time 0.5.
TEST(Controllers, ControlTimeByRepeatType) {
  // Rows read repeat type, min, max, frequency, phase, time, expected. Over [0, 2], RT_WRAP takes
  // 5 to 1 by dropping two whole ranges. RT_CYCLE runs forward and then back, so 2.5 is half a
  // second into the return and gives 1.5, while 5 is one second into the second forward run and
  // gives 1. The rows with min equal to max expect that single value, since a range of length zero
  // leaves nothing to divide by.
  const struct {
    qzController::RepeatType repeat;
    double min, max, frequency, phase, time, expected;
  } cases[] = {
      {qzController::RT_CLAMP, 0, 2, 1, 0, 3, 2},     {qzController::RT_CLAMP, 0, 2, 1, 0, -1, 0},
      {qzController::RT_CLAMP, 0, 2, 1, 0, 1.5, 1.5}, {qzController::RT_WRAP, 0, 2, 1, 0, 5, 1},
      {qzController::RT_CYCLE, 0, 2, 1, 0, 3, 1},     {qzController::RT_CYCLE, 0, 2, 1, 0, 5, 1},
      {qzController::RT_CYCLE, 0, 2, 1, 0, 2.5, 1.5}, {qzController::RT_WRAP, 1, 1, 1, 0, 7, 1},
      {qzController::RT_CYCLE, 1, 1, 1, 0, 7, 1},     {qzController::RT_CLAMP, 0, 5, 2, 1, 0.5, 2},
      {qzController::RT_WRAP, 1, 3, 1, 0, 0, 2},  // below the range wraps up into it
  };
  for (const auto& c : cases) {
    Plain controller;
    controller.mRepeatType = c.repeat;
    controller.mMinTime = c.min;
    controller.mMaxTime = c.max;
    controller.mFrequency = c.frequency;
    controller.mPhase = c.phase;
    // The repeat type indexes its own name table, so a failure names the mode along with the range
    // and time.
    EXPECT_DOUBLE_EQ(controller.GetControlTime(c.time), c.expected)
        << qzController::ms_aacRepeatType[c.repeat] << " [" << c.min << ", " << c.max << "] at " << c.time;
  }
}

// The qualified calls bypass the override in qzKeyframeController, so the result is the base's
// decision alone on whether a time is to be applied.
TEST(Controllers, ATimeAppliesOnceUnlessForced) {
  Plain controller;
  EXPECT_TRUE(controller.qzController::Update(1.0));
  EXPECT_FALSE(controller.qzController::Update(1.0));
  EXPECT_TRUE(controller.qzController::Update(2.0));
  EXPECT_TRUE(controller.qzController::Update(kForced));
  EXPECT_TRUE(controller.qzController::Update(kForced));
  // An inactive controller refuses even a time it has not seen, here 3.0 after the forced updates.
  controller.mActive = false;
  EXPECT_FALSE(controller.qzController::Update(3.0));
  // A key-frame controller without an object changes nothing.
  Plain unattached;
  // The base accepts 1.0 on a fresh controller, as the first check shows, so this false comes from
  // the key-frame override finding no object.
  EXPECT_FALSE(unattached.Update(1.0));
}

// The cursor is both input and output: it is where the search starts, and it is left near the keys
// found for the next call. Inside the range, i0 and i1 are the neighbouring keys and t the
// fraction between them: 3.0 lies between keys 2.0 and 4.0, so t = (3 - 2) / (4 - 2) = 0.5.
// Outside the range both indices name the end key and t is 0.
TEST(Controllers, KeyLookup) {
  const float times[] = {0.0f, 1.0f, 2.0f, 4.0f};
  const struct {
    float time;
    int cursor;
    float t;
    // The resting place of the cursor depends on the direction of the search. Going forward to 3.0
    // it stops on the lower key, 2; coming back from key 3 to 0.25 it stops on the upper key, 1.
    int i0, i1, cursorAfter;
  } cases[] = {
      {0.5f, 0, 0.5f, 0, 1, 0},  {-1.0f, 2, 0.0f, 0, 0, 0}, {5.0f, 0, 0.0f, 3, 3, 3},
      {3.0f, 0, 0.5f, 2, 3, 2},  // forward over two keys
      {0.25f, 3, 0.25f, 0, 1, 1},  // backward from the last key
      {1.0f, 1, 0.0f, 1, 1, 1},  {1.5f, 9, 0.5f, 1, 2, 2},  // a stale cursor past the keys
  };
  for (const auto& c : cases) {
    int cursor = c.cursor;
    // No row expects -1 for t or an index, so an output that the lookup leaves unwritten fails the
    // checks.
    float t = -1.0f;
    int i0 = -1;
    int i1 = -1;
    qz::qzGetKeyInfo(c.time, 4, times, cursor, t, i0, i1);
    EXPECT_FLOAT_EQ(t, c.t) << c.time << " from " << c.cursor;
    EXPECT_EQ(i0, c.i0) << c.time << " from " << c.cursor;
    EXPECT_EQ(i1, c.i1) << c.time << " from " << c.cursor;
    EXPECT_EQ(cursor, c.cursorAfter) << c.time << " from " << c.cursor;
  }
}

TEST(KeyframeControllers, SharedTimesInterpolateTranslationAndSlerpRotation) {
  qzPointer<qz::qzNode> node(new qz::qzNode());
  qzPointer<qzKeyframeController> controller(new qzKeyframeController());
  // Translation and rotation hold the same array object, which is the case where one key lookup
  // can serve both.
  const auto times = keys<float>({0.0f, 1.0f});
  controller->mTranslationTimes = times;
  controller->mRotationTimes = times;
  controller->mTranslationData = keys<tVector>({tVector(0, 0, 0), tVector(2, 4, 0)});
  const Wm4::Quaternion<float> zero(tVector::UNIT_Z, 0.0f);
  // Slerp half way to a quarter turn about Z is 45 degrees, which takes the X axis to (sqrt(0.5),
  // sqrt(0.5), 0). A plain average of the two matrices would give a shorter vector.
  const Wm4::Quaternion<float> quarter(tVector::UNIT_Z, Wm4::Math<float>::HALF_PI);
  controller->mRotationData = keys<Wm4::Quaternion<float>>({zero, quarter});
  controller->mMaxTime = 1.0;
  ASSERT_TRUE(node->AttachController(controller));

  ASSERT_TRUE(controller->Update(0.5));
  // This has to refer to the node's own transform: it is read again after the second Update, where
  // a copy would still show the 45 degree turn and give 0.707 instead of 1.
  const auto& local = node->getLocalTransform();
  EXPECT_TRUE(local.GetTranslate() == tVector(1, 2, 0));
  const tVector turned = local.GetRotate() * tVector::UNIT_X;
  const float half = std::sqrt(0.5f);
  EXPECT_NEAR(turned[0], half, 1e-6f);
  EXPECT_NEAR(turned[1], half, 1e-6f);

  // Equal keys give the first key unchanged.
  controller->mRotationData = keys<Wm4::Quaternion<float>>({quarter, quarter});
  // The time must differ from the 0.5 applied before, because the base refuses a repeated time and
  // the new keys would not be used.
  ASSERT_TRUE(controller->Update(0.25));
  EXPECT_NEAR((local.GetRotate() * tVector::UNIT_X)[1], 1.0f, 1e-6f);
}

// Missing or short key data must leave the transform as it was, without an out-of-range read and
// without making Update report failure.
TEST(KeyframeControllers, DataShorterThanItsTimesIsSkippedAndNoKeysChangeNothing) {
  qzPointer<qz::qzNode> node(new qz::qzNode());
  // A marker value that none of the keys contain, so an unwanted write shows.
  node->editLocalTransform(false).SetTranslate(tVector(7, 7, 7));
  qzPointer<qzKeyframeController> controller(new qzKeyframeController());
  controller->mTranslationTimes = keys<float>({0.0f, 1.0f, 2.0f});
  controller->mTranslationData = keys<tVector>({tVector(1, 1, 1)});
  controller->mScaleTimes = new qz::qzFloatArray();  // no keys at all
  controller->mScaleData = keys<tVector>({tVector(3, 3, 3)});
  controller->mMaxTime = 2.0;
  node->AttachController(controller);
  // 1.5 falls between keys 1 and 2, but the data has just key 0, so the translation is skipped.
  // The result is still true because the time itself was applied.
  EXPECT_TRUE(controller->Update(1.5));
  EXPECT_TRUE(node->getLocalTransform().GetTranslate() == tVector(7, 7, 7));
  EXPECT_FALSE(node->getLocalTransform().GetScale() == tVector(3, 3, 3));
  // Before the first key the one data key is in range.
  EXPECT_TRUE(controller->Update(-1.0));
  // The lookup gives key 0 for both indices here, which the single data entry covers.
  EXPECT_TRUE(node->getLocalTransform().GetTranslate() == tVector(1, 1, 1));
}

TEST(KeyframeControllers, LightMaterialAndTextureKeys) {
  qzPointer<qz::qzLightNode> lightNode(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_POINT)));
  qzPointer<qz::qzLightKeyFrameController> light(new qz::qzLightKeyFrameController());
  light->mIntensityTimes = keys<float>({0.0f, 2.0f});
  light->mIntensityData = keys<float>({0.0f, 1.0f});
  light->mMaxTime = 2.0;
  lightNode->AttachController(light);
  // 0.5 on keys at 0 and 2 is a quarter of the way, so the intensity goes from 0 to 0.25.
  EXPECT_TRUE(light->Update(0.5));
  EXPECT_FLOAT_EQ(lightNode->GetLight()->getIntensity(), 0.25f);

  qzPointer<qz::qzMaterialState> material(new qz::qzMaterialState());
  qzPointer<qz::qzMaterialKeyFrameController> glow(new qz::qzMaterialKeyFrameController());
  glow->mSelfIllumTimes = keys<float>({0.0f, 1.0f});
  glow->mSelfIllumData = keys<float>({0.0f, 0.5f});
  glow->mOpacityTimes = glow->mSelfIllumTimes;
  glow->mOpacityData = keys<float>({1.0f, 0.0f});
  glow->mMaxTime = 1.0;
  material->AttachController(glow);
  EXPECT_TRUE(glow->Update(1.0));
  // Self-illumination is one number per key and is written to all three emissive channels. Opacity
  // goes to the material's alpha.
  EXPECT_TRUE(material->getEmissive() == Wm4::ColorRGB(0.5f, 0.5f, 0.5f));
  EXPECT_FLOAT_EQ(material->getAlpha(), 0.0f);

  qzPointer<qz::qzTextureState> textures(new qz::qzTextureState(3));
  qzPointer<qz::qzTexture> diffuse(new qz::qzTexture());
  qzPointer<qz::qzTexture> opacity(new qz::qzTexture());
  // The scroll controller below has no opacity keys, so this texture must keep its zero offset
  // while the diffuse one in the same state moves.
  opacity->setBaseTexType(qz::qzTexture::OPACITY);
  qzPointer<qz::qzMixTexture> mix(new qz::qzMixTexture());
  // getMap2 returns the pointer member by reference, so the assignment installs the second map,
  // the one that the mix keys scroll.
  mix->getMap2() = new qz::qzTexture();
  (*textures)[0] = diffuse;
  (*textures)[1] = opacity;
  (*textures)[2] = mix.get();
  qzPointer<qz::qzTextureKeyFrameController> scroll(new qz::qzTextureKeyFrameController());
  scroll->mDiffuseUVTimes = keys<float>({0.0f, 1.0f});
  scroll->mDiffuseUVData = keys<Wm4::Vector2<float>>({Wm4::Vector2<float>(0, 0), Wm4::Vector2<float>(1, 0)});
  scroll->mMixSecondUVTimes = scroll->mDiffuseUVTimes;
  scroll->mMixSecondUVData = keys<Wm4::Vector2<float>>({Wm4::Vector2<float>(0, 0), Wm4::Vector2<float>(0, 2)});
  scroll->mMaxTime = 1.0;
  textures->AttachController(scroll);
  EXPECT_TRUE(scroll->Update(0.5));
  EXPECT_TRUE(diffuse->GetUVOffset() == Wm4::Vector2<float>(0.5f, 0));
  EXPECT_TRUE(opacity->GetUVOffset() == Wm4::Vector2<float>(0, 0));
  // Half way from (0, 0) to (0, 2). The mix keys reach the second map inside the mix texture, not
  // a slot of the state.
  EXPECT_TRUE(mix->getMap2()->GetUVOffset() == Wm4::Vector2<float>(0, 1));
}

TEST(KeyframeControllers, ClonesShareTheKeysOfEveryKind) {
  qzPointer<qz::qzLightKeyFrameController> light(new qz::qzLightKeyFrameController());
  light->mIntensityTimes = keys<float>({0.0f, 1.0f});
  light->mIntensityData = keys<float>({2.0f, 4.0f});
  light->mMaxTime = 1.0;
  // A null pointer asks Clone to create the copy; a non-null one, as in the last part of this
  // test, is the object to copy into.
  qz::qzRttiInterface* copy = nullptr;
  ASSERT_TRUE(light->Clone(copy));
  qzPointer<qz::qzLightKeyFrameController> clone(static_cast<qz::qzLightKeyFrameController*>(copy));
  // The pointers are compared, not the values: a clone refers to the same key array, so writing
  // into the array's elements would change both controllers.
  EXPECT_EQ(clone->mIntensityData.get(), light->mIntensityData.get());
  EXPECT_TRUE(clone->Equals(light));
  // The attachment is not cloned. The copy has to be attached to a light node of its own before it
  // can change anything.
  EXPECT_EQ(clone->GetObject(), nullptr);

  qzPointer<qz::qzLightNode> node(new qz::qzLightNode(new qz::qzLight(qz::qzLight::LT_SPOT)));
  node->AttachController(clone);
  EXPECT_TRUE(clone->Update(1.0));
  EXPECT_FLOAT_EQ(node->GetLight()->getIntensity(), 4.0f);

  // A clone into a controller of another kind fails.
  qzPointer<qzKeyframeController> other(new qzKeyframeController());
  qz::qzRttiInterface* target = other.get();
  EXPECT_FALSE(light->Clone(target));
  EXPECT_FALSE(light->Equals(other));
}

// GoogleTest builds a new fixture for each test, so the registry exists from before the body's
// first load until after its last.
class KeyframeStreams : public ::testing::Test {
protected:
  ControllerRegistry mRegistry;
};

TEST_F(KeyframeStreams, TextureRecordsAt410HaveNoOpacityPair) {
  qzPointer<qz::qzTextureState> textures(new qz::qzTextureState(0));
  qzPointer<qz::qzTextureKeyFrameController> scroll(new qz::qzTextureKeyFrameController());
  scroll->mDiffuseUVTimes = keys<float>({0.0f, 1.0f});
  scroll->mDiffuseUVData = keys<Wm4::Vector2<float>>({Wm4::Vector2<float>(0, 0), Wm4::Vector2<float>(1, 0)});
  scroll->mOpacityUVTimes = scroll->mDiffuseUVTimes;
  scroll->mOpacityUVData = scroll->mDiffuseUVData;
  scroll->mMaxTime = 1.0;
  textures->AttachController(scroll);

  const qzStreamVersion old(4, 10);
  const qzStreamVersion current(6, 32);
  qz::qzBaseStream oldStream;
  oldStream.SetVersion(old);
  qz::qzBaseStream newStream;
  newStream.SetVersion(current);
  // Both streams measure the same controller and differ in their version alone, so the difference
  // is what the newer record adds.
  EXPECT_EQ(scroll->GetDiskUsed(newStream) - scroll->GetDiskUsed(oldStream), 16 + 4);  // + the 6.0 record size

  for (const qzStreamVersion& version : {old, current}) {
    const qz::qzPointer<qz::qzRttiInterface> loaded = loadAlone(saveAlone(textures, version), version);
    ASSERT_NE(loaded, nullptr);
    auto* state = static_cast<qz::qzTextureState*>(loaded.get());
    ASSERT_EQ(state->GetControllerQuantity(), 1);
    auto* back = static_cast<qz::qzTextureKeyFrameController*>(state->GetController(0));
    ASSERT_TRUE(back->IsDerived(qz::qzTextureKeyFrameController::TYPE));
    // Loading must restore the link from the controller back to its state, not just the state's
    // list of controllers.
    EXPECT_EQ(back->GetObject(), state);
    ASSERT_NE(back->mDiffuseUVData, nullptr);
    EXPECT_EQ(back->mDiffuseUVData->GetQuantity(), 2);
    EXPECT_EQ(back->mOpacityUVData != nullptr, version == current);
    // Equality is expected for the 4.10 record too, although its opacity arrays are gone, so
    // Equals cannot stand in for the check above.
    EXPECT_TRUE(back->Equals(scroll));
  }
}

TEST_F(KeyframeStreams, EveryKindRoundTripsAndTruncationsFailCleanly) {
  qzPointer<qz::qzNode> node(new qz::qzNode());
  node->SetName("door");
  qzPointer<qzKeyframeController> move(new qzKeyframeController());
  move->mTranslationTimes = keys<float>({0.0f, 1.0f});
  move->mTranslationData = keys<tVector>({tVector(0, 0, 0), tVector(1, 0, 0)});
  move->mRotationTimes = move->mTranslationTimes;
  move->mRotationData = keys<Wm4::Quaternion<float>>({Wm4::Quaternion<float>::IDENTITY, Wm4::Quaternion<float>::IDENTITY});
  move->mRepeatType = qzController::RT_CYCLE;
  move->mMaxTime = 1.0;
  node->AttachController(move);
  qzPointer<qz::qzCameraNode> camera(new qz::qzCameraNode(new qz::qzCamera()));
  qzPointer<qz::qzBillBoardController> sign(new qz::qzBillBoardController(camera, tVector::UNIT_Y));
  // Attaching the camera node as a child puts it in the saved graph, so the billboard's reference
  // can be compared with child 0 after loading.
  node->attachChild(camera);
  node->AttachController(sign);

  const qzStreamVersion version(6, 32);
  const qz::qzPointer<qz::qzRttiInterface> loaded = loadAlone(saveAlone(node, version), version);
  ASSERT_NE(loaded, nullptr);
  auto* back = static_cast<qz::qzNode*>(loaded.get());
  ASSERT_EQ(back->GetControllerQuantity(), 2);
  auto* backMove = static_cast<qzKeyframeController*>(back->GetController(0));
  EXPECT_TRUE(backMove->Equals(move));
  // Sharing must survive the round trip: two equal but separate arrays would pass Equals and fail
  // here.
  EXPECT_EQ(backMove->mTranslationTimes.get(), backMove->mRotationTimes.get());  // one array, shared
  ASSERT_TRUE(back->GetController(1)->IsDerived(qz::qzBillBoardController::TYPE));
  auto* backSign = static_cast<qz::qzBillBoardController*>(back->GetController(1));
  EXPECT_EQ(backSign->cameraNode(), back->getChild(0));
  EXPECT_TRUE(backSign->isBlockAxeEnabled());
  EXPECT_EQ(backSign->GetObject(), back);

  expectEveryTruncationFailsOrEndsOnARecord(node, version);
}

// ------------------------------------------------------------------ billboards

struct BillBoardScene {
  // The three nodes are built by their member initialisers before this body runs. The controller
  // is made here because it needs the camera node and the axis.
  BillBoardScene(const tVector& cameraAt, const tVector& axis) {
    root->attachChild(sign);
    root->attachChild(cameraNode);
    cameraNode->editLocalTransform(true).SetTranslate(cameraAt);
    // The camera's position must reach its world transform before the controller reads it. The
    // axes are set afterwards, so that this update cannot replace them.
    root->UpdateGS(true);
    // The camera's own frame, whatever the node's facing convention.
    cameraNode->editCamera(false, false)->SetAxes(-tVector::UNIT_Z, tVector::UNIT_Y, tVector::UNIT_X);
    controller = new qz::qzBillBoardController(cameraNode, axis);
    sign->AttachController(controller);
  }
  /// The columns of the sign's rotation.
  tVector column(int i) const { return sign->getLocalTransform().GetRotate().GetColumn(i); }

  qzPointer<qz::qzNode> root{new qz::qzNode()};
  qzPointer<qz::qzNode> sign{new qz::qzNode()};
  qzPointer<qz::qzCameraNode> cameraNode{new qz::qzCameraNode(new qz::qzCamera())};
  qzPointer<qz::qzBillBoardController> controller;
};

void expectNear(const tVector& actual, const tVector& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << i;
}

TEST(BillBoards, FreeAndBlockedOrientations) {
  // A zero axis blocks nothing. The sign's columns then match the camera's right, up and reversed
  // view direction, which is the identity for this camera.
  BillBoardScene free(tVector(0, 0, 10), tVector::ZERO);
  EXPECT_FALSE(free.controller->isBlockAxeEnabled());
  ASSERT_TRUE(free.controller->Update(kForced));
  expectNear(free.column(0), tVector::UNIT_X);
  expectNear(free.column(1), tVector::UNIT_Y);
  expectNear(free.column(2), tVector::UNIT_Z);

  BillBoardScene blocked(tVector(10, 5, 0), tVector::UNIT_Y);
  ASSERT_TRUE(blocked.controller->Update(kForced));
  // The direction from camera to sign is (-10, -5, 0). Removing the part along Y and normalising
  // gives (-1, 0, 0), which is column 2, and its cross product with Y is (0, 0, -1), which is
  // column 0. The camera's height of 5 has no effect.
  expectNear(blocked.column(0), tVector(0, 0, -1));
  expectNear(blocked.column(1), tVector(0, 1, 0));
  expectNear(blocked.column(2), tVector(-1, 0, 0));

  // Looking along the blocked axis: the camera's right vector.
  BillBoardScene along(tVector(0, 10, 0), tVector::UNIT_Y);
  // With the camera straight above, nothing is left of the direction once the Y part is removed,
  // so there is no vector to normalise and the sign needs another source for column 0.
  ASSERT_TRUE(along.controller->Update(kForced));
  expectNear(along.column(0), tVector::UNIT_X);
}

TEST(BillBoards, AxisBlocksFromASquaredLengthOfOneMillionth) {
  qzPointer<qz::qzBillBoardController> controller(new qz::qzBillBoardController());
  // The squared length is 8.1e-7, just under the limit of 1e-6; the 0.002 used next gives 4e-6,
  // which is over it.
  controller->setBlockAxe(tVector(0.0009f, 0, 0));
  EXPECT_FALSE(controller->isBlockAxeEnabled());
  controller->setBlockAxe(tVector(0, 0.002f, 0));
  EXPECT_TRUE(controller->isBlockAxeEnabled());
  // Without a camera node nothing turns, yet the update counts as applied.
  qzPointer<qz::qzNode> node(new qz::qzNode());
  node->AttachController(controller);
  EXPECT_TRUE(controller->Update(kForced));
  EXPECT_TRUE(node->getLocalTransform().GetRotate() == Wm4::Matrix3<float>::IDENTITY);
}

} // namespace
