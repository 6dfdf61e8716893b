// The occlusion manager's frame steps on the card: the depth-buffer test and
// the occlusion queries of boxes behind and in front of an occluder that
// covers the whole view, read back one frame later.

#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionQueryValidator.h>

#include "DeferredEngineFixture.h"
#include "QzLogCapture.h"
#include "SchedulingFiles.h"

#include <qzRendering/TextureManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Checks on a real GL context which of four boxes the occlusion manager reports as visible. SetUp
// writes the boxes into a temporary cache folder, aims a camera down -z and publishes a depth
// texture that stands for a flat occluder. A test hands the folder's data to the manager with
// newDMU, then calls frame() several times, and ids() gives the manager's current answer. One test
// uses the depth-buffer test alone, the other switches occlusion queries on as well.
class OcclusionGLTest : public displaytest::DeferredEngineTest {
protected:
  void SetUp() override {
    DeferredEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string.
    std::string pattern = "/tmp/occlusiongl.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    dmu = schedtest::dmuAt(folder);
    std::filesystem::create_directories(dmu.getBuildLocalCacheFolderUtf8());
    // 0 behind the occluder, 1 in front of it, 2 out of the view, 3 behind.
    const std::vector<schedtest::VisiblerSpec> visiblers = {
        {{0.0f, 0.0f, 0.0f}, 0.5f, {1}}, {{0.0f, 0.0f, 8.0f}, 0.3f, {2}},
        {{100.0f, 0.0f, 0.0f}, 0.5f, {3}}, {{1.0f, 1.0f, -5.0f}, 0.5f, {4}}};
    ASSERT_TRUE(schedtest::writeVisiblers(dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed",
                                          dmu.getBuildProperties().getCompressionMethod(), visiblers));
    camera.SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(45.0f, 1.0f, 1.0f, 100.0f);
    camera.setPerspective(true);
    camera.updateMatrices();
    context->setCamera(&camera);
    context->mEngine = engine;
    // The occluder: a plane 5 in front of the camera over the whole view.
    const float n = 1.0f, f = 100.0f, distance = 5.0f;
    // Perspective depth mapped from [-1, 1] to [0, 1]: with n = 1, f = 100 and distance 5 it gives
    // about 0.808. Box 1 is 2 from the camera and passes, box 0 is 10 away and fails.
    const float window = ((f + n) / (f - n) - 2.0f * f * n / ((f - n) * distance) + 1.0f) * 0.5f;
    // The depth takes the upper 24 bits of the word, the stencil the lower 8, left at 0.
    const std::uint32_t packed = std::uint32_t(double(window) * 0xFFFFFF) << 8;
    const std::vector<std::uint32_t> depth(std::size_t(kSize) * kSize, packed);
    publish("GBUFFER_DEPTH",
            qz::TextureDescriptor(qz::TM_STATIC, kSize, kSize, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8,
                                  GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0),
            GL_UNSIGNED_INT_24_8, depth.data());
  }
  void TearDown() override {
    // The manager goes while the engine and context of the base fixture still exist.
    manager.reset();
    context->setCamera(nullptr);
    DeferredEngineTest::TearDown();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  // Collects earlier results first, then issues this frame's two tests, so a result can appear in
  // the next call at the earliest. A failed ASSERT here leaves only this helper, not the calling
  // test.
  void frame() {
    manager->processFrameResults(context);
    for (int kind : {1, 2}) {
      qz::TextureReference depth = textures().requestNamedTexture(
          "GBUFFER_DEPTH", qz::TextureDescriptor(qz::TM_STATIC, kSize, kSize, true, GL_TEXTURE_2D,
                                                 GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                                 GL_NEAREST, GL_NEAREST, 0));
      ASSERT_TRUE(depth.isValid());
      manager->runVisibilityTest(kind, kind == 1 ? 64 : 128, kind == 1 ? 16 : 32, depth, context);
    }
    manager->finishFrameTests(context);
  }
  std::vector<std::uint32_t> ids() const {
    std::vector<std::uint32_t> out;
    for (const ofLoader::VisibilityInfo& info : manager->getVisibility().mInfos) out.push_back(info.mVisiblerId);
    return out;
  }

  std::string folder;
  of::ofDMUInfo dmu;
  qz::qzCamera camera;
  std::unique_ptr<kv::OcclusionManager> manager = std::make_unique<kv::OcclusionManager>();
};

TEST_F(OcclusionGLTest, OnlyTheBoxInFrontOfTheOccluderIsVisibleAFrameLater) {
  ASSERT_TRUE(manager->newDMU(&dmu));
  frame();
  frame();
  frame();
  // The id is the box's position in the list written by SetUp, not the number in its braces.
  EXPECT_EQ(ids(), std::vector<std::uint32_t>{1});
  ASSERT_FALSE(manager->getVisibility().mInfos.empty());
  EXPECT_EQ(manager->getVisibility().mInfos[0].mFlags.getBits(), 0) << "seen by both tests";
  EXPECT_TRUE(manager->getVisibility().mStamp.isValid());
}

TEST_F(OcclusionGLTest, QueriesConfirmTheVisibleBox) {
  ASSERT_TRUE(manager->newDMU(&dmu));
  ASSERT_TRUE(manager->setOcclusionQueriesEnabled(true));
  manager->setUpdateDelay(0);
  manager->setActiveWaitMode(true);
  qztest::LogCapture log;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(manager->getMode(), kv::OcclusionManager::Queries);
  EXPECT_EQ(ids(), std::vector<std::uint32_t>{1});
  EXPECT_FALSE(log.has(qz::CRITICAL, "", ""));
}

} // namespace
