// Occlusion queries against the G-buffer's depth on llvmpipe (any-samples
// queries count 1 bit here), and the frustum-only classic pass.
#include "OcclusionTestSupport.h"
#include "TestItem.h"

#include <qzRendering/qzClassicOcclusionPass.h>
#include <qzRendering/qzOcclusionQueryObject.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSystem/qzStampGenerator.h>

#include <memory>
#include <vector>

namespace {

using qz::OcclusionQueryResult;

// Draws boxes as queries against a depth buffer cleared to a known plane and reads which of them
// had visible samples. A frame runs as beginTests, then testVisibility, then endTest with a stamp,
// after which getResult delivers records of box, test index and samples. The fixture places box 0
// behind the plane and box 1 before it, so the usual answers are 0 and 1. ClassicPass covers the
// pass without queries, which rebuilds its visible list only for certain dirty bits of the scene.
class OcclusionQuery : public qztest::OcclusionTest {
protected:
  void SetUp() override {
    qztest::OcclusionTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this test the
    // fixture would go on without a renderer.
    if (HasFatalFailure()) return;
    // The argument is the number of tests a frame may hold; a third one is ignored.
    mObject = std::make_unique<qz::qzOcclusionQueryObject>(2);
    for (float z : {-20.0f, -5.0f}) {  // behind and before the occluder at -10
      mBoxes.push_back(std::make_unique<qz::qzHBZ_AABB>());
      mBoxes.back()->mCentre = Wm4::Vector3<float>(0.0f, 0.0f, z);
      mBoxes.back()->mExtent = Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
      // The test data stores plain pointers, so mBoxes has to keep the boxes alive as long as
      // mData is used.
      mData.editStaticBoxes(true).push_back(mBoxes.back().get());
    }
    mQueryData = std::make_unique<qz::qzOcclusionQueriesTestData>(mData);
    // With near 1 and far 100 the plane at distance 10 has window depth (1 - 1/10) / (1 - 1/100),
    // about 0.91. The front of box 0, at distance 19, lies at about 0.96 and fails; that of box 1,
    // at distance 4, lies at about 0.76 and passes.
    clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  }
  void TearDown() override {
    // Their buffers go while the renderer that holds their GL names is there.
    mObject.reset();
    mQueryData.reset();
    qztest::OcclusionTest::TearDown();
  }
  void test(const std::vector<std::uint32_t>& boxes, std::uint64_t user = 7) {
    const qz::qzOcclusionQueryObject::tBoxRange range(boxes.begin(), boxes.end());
    mObject->testVisibility(&mContext, *mQueryData, range, user);
  }
  /// (box, test index, samples) of the delivered records.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, int>> delivered(qz::Stamp* stamp = nullptr,
                                                                        const qz::qzCamera** camera = nullptr) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, int>> out;
    for (const OcclusionQueryResult& r : mObject->getResult(camera, stamp)) {
      EXPECT_EQ(r.mTestData, mQueryData.get());
      out.emplace_back(r.mBoxIndex, r.mTestIndex, r.mSamples);
    }
    return out;
  }
  using Records = std::vector<std::tuple<std::uint64_t, std::uint64_t, int>>;

  // Declared before mData and so destroyed after it, which keeps its pointers valid to the end.
  std::vector<std::unique_ptr<qz::qzHBZ_AABB>> mBoxes;
  qz::qzTestData mData;
  std::unique_ptr<qz::qzOcclusionQueriesTestData> mQueryData;
  std::unique_ptr<qz::qzOcclusionQueryObject> mObject;
  qz::StampGenerator mStamps;
};

TEST_F(OcclusionQuery, BoxesBehindTheDepthPassNoSampleAndComeWithTheirCameraAndStamp) {
  EXPECT_EQ(mObject->getQueryTarget(), unsigned(GL_ANY_SAMPLES_PASSED));
  // Starts as a stamp from the generator, so finding it invalid after the call shows that
  // getResult wrote to it.
  qz::Stamp stamp = mStamps.generateStamp();
  EXPECT_TRUE(delivered(&stamp).empty()) << "before any test";
  EXPECT_FALSE(stamp.isValid()) << "the stamp made from 0";
  mObject->beginTests(&mContext);
  test({0, 1});
  const qz::Stamp frameStamp = mStamps.generateStamp();
  mObject->endTest(&mContext, frameStamp);
  // Moved after endTest: the delivered camera must still stand at the origin, so the result cannot
  // simply refer to mCamera.
  mCamera.SetFrame({0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
  mObject->beginTests(&mContext);
  const qz::qzCamera* camera = nullptr;
  EXPECT_EQ(delivered(&stamp, &camera), (Records{{0, 0, 0}, {1, 0, 1}}));
  EXPECT_EQ(stamp, frameStamp);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetLocation(), Wm4::Vector3<float>(0.0f, 0.0f, 0.0f)) << "the camera of the test";
  EXPECT_EQ(mObject->getResult(nullptr, nullptr).front().mUserValue, 7u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OcclusionQuery, TwoTestsOfAFrameUseTheirOwnQueriesAndAThirdIsIgnored) {
  mObject->beginTests(&mContext);
  test({0});                 // occluded
  // Depth 1 is the far plane, so the box hidden in the first test now passes. The two records
  // differ in test index, 0 and 1, and neither overwrites the other.
  clearDepth(1.0f);
  test({0});                 // now in the open: a query of its own
  test({0, 1});              // beyond two tests per frame
  mObject->endTest(&mContext, mStamps.generateStamp());
  EXPECT_EQ(delivered(), (Records{{0, 0, 0}, {0, 1, 1}})) << "delivered at once after endTest";
}

TEST_F(OcclusionQuery, ACameraChangeWithinAFrameCancelsItsTests) {
  qztest::LogCapture log;
  const std::string line = "Inconsistent camera between different visibility tests of the same frame. Test cancelled.";
  mObject->beginTests(&mContext);
  test({1});
  mCamera.SetFrame({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
  test({0});
  EXPECT_TRUE(log.has(qz::CRITICAL, "", line));
  mObject->endTest(&mContext, mStamps.generateStamp());
  // One line comes from the second test call and one from endTest, which drops the whole frame,
  // the valid first test included.
  EXPECT_EQ(log.count(line), 2) << "the test and the whole frame";
  EXPECT_TRUE(delivered().empty()) << "never delivered";
  // A new beginTests clears the cancelled state.
  mObject->beginTests(&mContext);
  test({1});
  mObject->endTest(&mContext, mStamps.generateStamp());
  EXPECT_EQ(delivered(), (Records{{1, 0, 1}})) << "the next frame is fine";
}

TEST_F(OcclusionQuery, UnregisteredDataReadZeroAndIndicesPastTheBoxesAreSkipped) {
  qztest::LogCapture log;
  mObject->beginTests(&mContext);
  // With two boxes the valid indices are 0 and 1. The others are left out one by one, and box 1
  // still gets its record.
  test({1, 2, 1000});
  EXPECT_TRUE(log.has(qz::DEBUG, "gl", "Occlusion query of box 2 skipped: the test data has 2 static boxes"));
  mObject->endTest(&mContext, mStamps.generateStamp());
  // Done between endTest and the reading of the result. Box 1 stands in the open and would count
  // 1, so the 0 shows that its query is no longer read.
  mObject->unregisterTestData(*mQueryData);
  EXPECT_EQ(delivered(), (Records{{1, 0, 0}})) << "samples stay 0 once the test data is gone";
  mObject->beginTests(&mContext);
  test({});
  mObject->endTest(&mContext, mStamps.generateStamp());
  EXPECT_TRUE(delivered().empty()) << "an empty range adds no record";
  EXPECT_NE(mQueryData->getOcclusionQueryVBO(), nullptr) << "but bakes the boxes";
}

TEST_F(OcclusionQuery, WithoutTheGBufferDepthNothingIsTested) {
  // The depth published is of another size than the viewport now.
  mContext.setViewport(Wm4::Vector2<int>(64, 32), true, Wm4::Vector2<int>(0, 0));
  qz::TextureManager& textures = *mRenderer->getTextureManager();
  const std::size_t before = textures.getTextureCount();
  qztest::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) {
    mObject->beginTests(&mContext);
    test({0, 1});
    mObject->endTest(&mContext, mStamps.generateStamp());
  }
  EXPECT_TRUE(delivered().empty());
  EXPECT_TRUE(log.has(qz::DEBUG, "gl", "Occlusion queries skipped"));
  EXPECT_EQ(textures.getTextureCount(), before) << "no stand-in depth texture made";
}

class ClassicPass : public qztest::OcclusionTest {};

TEST_F(ClassicPass, PublishesTheFrustumSetAndKeepsItWithoutAChange) {
  auto* pass = new qz::qzClassicOcclusionPass("classic");
  qz::qzGenericPassPipeline pipeline;
  qz::qzGenericPassPipeline::Configuration configuration("test", "");
  configuration.pushPass(pass);
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  ASSERT_TRUE(pipeline.activateConfiguration("test", true));
  const auto add = [&](const std::string& name, const Wm4::Vector3<float>& centre) {
    auto* item = new qztest::TestItem();
    item->SetName(name);
    item->place(centre, 0.5f);
    mScene->attachChild(item);
  };
  add("ahead", {0.0f, 0.0f, -10.0f});
  add("behind", {0.0f, 0.0f, 10.0f});
  // Bit 0x1 is one of the bits in the mask 0x45 (0x40, 0x4 and 0x1) that make the pass build its
  // list again.
  mScene->setDirty(0x1, false, false);
  pipeline.draw(&mContext, true);
  mScene->Clean_Flags();
  ASSERT_EQ(pass->getVisibleSet().size(), 1u);
  EXPECT_EQ(pass->getVisibleSet().front()->GetName(), "ahead");
  EXPECT_EQ(pass->getStats(), "Number ov Visible Items: 1");
  add("also ahead", {1.0f, 0.0f, -10.0f});
  // Attaching the item may have marked the scene, so the flags are wiped to make the next draw see
  // no change. The new item then stays out of the list until bit 0x40 is set.
  mScene->Clean_Flags();
  pipeline.draw(&mContext, true);
  EXPECT_EQ(pass->getVisibleSet().size(), 1u) << "no bit of 0x45: the list stays";
  mScene->setDirty(0x40, false, false);
  pipeline.draw(&mContext, true);
  EXPECT_EQ(pass->getStats(), "Number ov Visible Items: 2");
}

} // namespace
