// The hierarchical depth-buffer tester on llvmpipe: the pyramid against a
// CPU reduction of the same depth, the result bytes of boxes, lights and
// cut planes one frame later, and when results are withheld.
#include "OcclusionTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzHBZOcclusion.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzScene.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using qz::qzHBZOcclusion;

// These tests drive the tester directly, without a pipeline. Boxes and light nodes are listed in
// mData, mHBZData wraps that list for the tester, and results() reads back one byte per item.
class HBZOcclusion : public qztest::OcclusionTest {
protected:
  void SetUp() override {
    qztest::OcclusionTest::SetUp();
    if (HasFatalFailure()) return;
    mTester = std::make_unique<qzHBZOcclusion>();
    // The test data needs the width of the result rows, so the tester has to exist first.
    mHBZData = std::make_unique<qz::qzHBZTestData>(mData, mTester->getResultsWidth());
    mTester->registerHBZTestData(mHBZData.get());
  }
  void TearDown() override {
    // The tester was handed a plain pointer to mHBZData when it was registered, so it goes first.
    mTester.reset();
    mHBZData.reset();
    qztest::OcclusionTest::TearDown();
  }
  // Draws the depth texture into a float colour target with a full-screen quad and reads that
  // back, giving the values a shader's fetch returns. The size must be that of the depth buffer,
  // since pixels are copied one to one.
  std::vector<float> depthAsSampled(int width, int height) {
    qz::qzShader* copy = sourceShader(
        "depth copy", "#version 330 compatibility\nin vec3 vertexPosition;\nvoid main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
        "#version 330 compatibility\nuniform sampler2D depth;\nout vec4 c;\n"
        "void main() { c = vec4(texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r); }\n");
    qz::qzPointer<qz::FrameBufferObject> target(new qz::FrameBufferObject(false));
    qz::FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
    // A 32-bit float channel holds the sampled depth without the rounding an 8-bit colour would
    // add.
    descriptor.editColorDescriptors().emplace_back(qz::TM_DYNAMIC, false, GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST,
                                                   GL_NEAREST, 0);
    descriptor.setDepthDescriptor(qz::FBOColorDescriptor(qz::TM_DYNAMIC, false, GL_DEPTH_COMPONENT24,
                                                         GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    target->setDescriptor(descriptor);
    EXPECT_TRUE(target->beginCapture(false, 0));
    // The target has a depth buffer of its own that is not cleared here. With the test off, its
    // contents can't reject part of the quad.
    glDisable(GL_DEPTH_TEST);
    shaders().use(copy);
    shaders().activateCurrent();
    copy->setSampler(0, "depth", GL_TEXTURE_2D, mDepth->getBoundDepthTexture().getTextureId());
    mRenderer->drawFullScreenTextureQuad(&mContext);
    shaders().desactivateCurrent();
    std::vector<float> out(std::size_t(width) * height);
    glBindTexture(GL_TEXTURE_2D, target->getBoundTexture(0).getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    target->endCapture();
    return out;
  }
  // mBoxes owns the box while mData lists a plain pointer to it. Holding the boxes by unique_ptr
  // keeps their addresses fixed when mBoxes grows.
  qz::qzHBZ_AABB* box(const Wm4::Vector3<float>& centre, float extent, bool dynamic = false) {
    mBoxes.push_back(std::make_unique<qz::qzHBZ_AABB>());
    mBoxes.back()->mCentre = centre;
    mBoxes.back()->mExtent = Wm4::Vector3<float>(extent, extent, extent);
    (dynamic ? mData.editDynamicBoxes(true) : mData.editStaticBoxes(true)).push_back(mBoxes.back().get());
    return mBoxes.back().get();
  }
  // Runs one whole frame: the tests go between beginTests and endTest, and the scene's flags are
  // cleaned last so that a change is reported to a single frame.
  void frame(const std::vector<qzHBZOcclusion::DataToTest>& tests) {
    mTester->beginTests(&mContext);
    mTester->testVisibility(tests, mDepth->getBoundDepthTexture(), &mContext);
    mTester->endTest(&mContext);
    mScene->Clean_Flags();
  }
  // visible is what an item adds to its slot when it passes, and cut is what it adds when the cut
  // planes remove it. An item hidden by depth adds nothing.
  void frame(int visible = 255, int cut = 0) { frame({qzHBZOcclusion::DataToTest(visible, cut, mHBZData.get())}); }
  /// The red bytes of the previous frame's slots; empty when withheld.
  std::vector<int> results(qz::qzCamera* camera = nullptr, Wm4::Vector2<unsigned>* viewport = nullptr) {
    const std::uint8_t* data = nullptr;
    int count = -1, stride = -1;
    mTester->getResult(data, count, stride, camera, viewport);
    std::vector<int> out;
    // A null pointer means that the results are withheld, and it becomes an empty list, which no
    // test with at least one item can mistake for results.
    if (!data) return out;
    EXPECT_EQ(stride, 2);
    // Capacity comes in whole rows, so the item total leaves out the unused slots at the end, and
    // count keeps the loop within what was handed out.
    for (std::uint32_t i = 0; i < mData.getMaxTotalItems() && int(i) < count; ++i) {
      out.push_back(data[2 * i]);
      EXPECT_EQ(data[2 * i + 1], 0) << "green is never written";
    }
    return out;
  }
  /// Two frames, so that the registration's withheld results are past.
  std::vector<int> settled(int visible = 255, int cut = 0) {
    frame(visible, cut);
    // This read takes the withheld results and drops them. The second frame repeats the same test
    // and its results are the ones returned.
    results();
    frame(visible, cut);
    return results();
  }

  // Declared first and so destroyed last, because mHBZData is built on it.
  qz::qzTestData mData;
  std::vector<std::unique_ptr<qz::qzHBZ_AABB>> mBoxes;
  std::unique_ptr<qz::qzHBZTestData> mHBZData;
  std::unique_ptr<qzHBZOcclusion> mTester;
};

TEST_F(HBZOcclusion, EveryPyramidLevelIsTheMaximumOfTheDepthItCovers) {
  // The first size is twice that of level 0, so a texel covers 2 by 2 pixels. The second is a
  // quarter of it, so one pixel spreads over 4 by 4 texels.
  for (const auto& [width, height] : {std::pair{1024, 512}, std::pair{128, 64}}) {
    SCOPED_TRACE(width);
    setViewport(width, height);
    // A different depth in every pixel.
    qz::qzShader* noise = sourceShader(
        "noise", "#version 330 compatibility\nin vec3 vertexPosition;\nvoid main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
        "#version 330 compatibility\nout vec4 c;\nvoid main() {\n  c = vec4(0.0);\n"
        "  gl_FragDepth = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453);\n}\n");
    mDepth->bindFBO(false, 0);
    // OpenGL writes no depth while the depth test is disabled, so it is switched on, and GL_ALWAYS
    // then lets the noise replace whatever is stored.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    shaders().use(noise);
    shaders().activateCurrent();
    mRenderer->drawFullScreenTextureQuad(&mContext);
    shaders().desactivateCurrent();
    // Back to the usual comparison, so that later draws don't inherit GL_ALWAYS.
    glDepthFunc(GL_LESS);
    mDepth->unbindFBO();
    // The depth as shaders read it (a texture read-back converts the 24-bit
    // values another way, a step apart at times).
    const std::vector<float> source = depthAsSampled(width, height);

    mTester->beginTests(&mContext);
    // An empty list draws no item but still builds the pyramid, which is all that is read here.
    mTester->testVisibility({}, mDepth->getBoundDepthTexture(), &mContext);
    std::vector<std::vector<float>> expected(qzHBZOcclusion::kLevels);
    // Level 0 is 512 by 256 whatever the viewport size.
    int w = 512, h = 256;
    expected[0].resize(std::size_t(w) * h);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        float m = 0.0f;
        // The range runs from the first pixel the texel touches, rounded down, to the last,
        // rounded up. At width 1024, texel 3 starts at 3 * 1024 / 512 = 6 and ends before (4096 +
        // 511) / 512 = 8, so it covers pixels 6 and 7. At width 128, texel 5 starts at 640 / 512 =
        // 1 and ends before (768 + 511) / 512 = 2, so it covers pixel 1 alone.
        for (int y = j * height / h; y < ((j + 1) * height + h - 1) / h; ++y)
          for (int x = i * width / w; x < ((i + 1) * width + w - 1) / w; ++x) m = std::max(m, source[std::size_t(y * width + x)]);
        expected[0][std::size_t(j * w + i)] = m;
      }
    // Each level takes the maximum of 2 by 2 texels of its parent, except the last, where all
    // texels hold the maximum of the whole parent. That lets one fetch there stand for the entire
    // image.
    for (int level = 1; level < qzHBZOcclusion::kLevels; ++level) {
      const int pw = w, ph = h;
      w /= 2;
      h /= 2;
      // The outer vector already has its full length, so resizing the next level's own vector
      // leaves this reference valid.
      const std::vector<float>& parent = expected[std::size_t(level - 1)];
      expected[std::size_t(level)].resize(std::size_t(w) * h);
      const float whole = *std::max_element(parent.begin(), parent.end());
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
          expected[std::size_t(level)][std::size_t(j * w + i)] =
              level == qzHBZOcclusion::kLevels - 1
                  ? whole
                  : std::max(std::max(parent[std::size_t(2 * j * pw + 2 * i)], parent[std::size_t(2 * j * pw + 2 * i + 1)]),
                             std::max(parent[std::size_t((2 * j + 1) * pw + 2 * i)],
                                      parent[std::size_t((2 * j + 1) * pw + 2 * i + 1)]));
      (void)ph;
    }
    for (int level = 0; level < qzHBZOcclusion::kLevels; ++level) {
      const qz::TextureReference texture = mTester->getLevel(level)->getBoundTexture(0);
      ASSERT_TRUE(texture.isValid());
      const std::size_t texels = expected[std::size_t(level)].size();
      // The levels are read as two channels per texel, and only the first, at 2 * t, is compared.
      std::vector<float> got(texels * 2);
      glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, got.data());
      // Mismatches are counted so that a broken level gives one failure instead of thousands. The
      // comparison is exact, because a maximum picks one of the sampled values and computes no new
      // one.
      int wrong = 0;
      for (std::size_t t = 0; t < texels; ++t)
        if (got[2 * t] != expected[std::size_t(level)][t]) {
          ++wrong;
        }
      EXPECT_EQ(wrong, 0) << "level " << level;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    mTester->endTest(&mContext);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HBZOcclusion, NoTestDataGiveNoResults) {
  mTester->unregisterHBZTestData(mHBZData.get());
  frame({});
  // The starting values are deliberately wrong, so the expected null and 0 can only have been
  // written by getResult.
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(1);
  int count = -1, stride = -1;
  mTester->getResult(data, count, stride, nullptr, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(stride, 2);
  EXPECT_EQ(mTester->getResultCapacity(), 0u);
}

TEST_F(HBZOcclusion, TestsWithNothingToDrawBuildNoPyramidAndACallWithoutTestsBuildsOne) {
  // The last level holds the maximum of the whole depth.
  const auto lastLevel = [&] {
    const qz::TextureReference texture = mTester->getLevel(qzHBZOcclusion::kLevels - 1)->getBoundTexture(0);
    EXPECT_TRUE(texture.isValid());
    // Room for 4 by 2 texels of two channels. The -1 lies outside the depth range, so texels that
    // were not read back show up.
    std::vector<float> texels(4 * 2 * 2, -1.0f);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels[0];
  };
  // Returns the maximum held by the pyramid after a test over the given depth. It equals that
  // depth if the call built the pyramid, and the value of an earlier call if it did not.
  const auto test = [&](float depth, const std::vector<qzHBZOcclusion::DataToTest>& tests) {
    mTester->beginTests(&mContext);
    clearDepth(depth);
    mTester->testVisibility(tests, mDepth->getBoundDepthTexture(), &mContext);
    const float built = lastLevel();
    mTester->endTest(&mContext);
    return built;
  };
  // The entry points at mHBZData and copies none of its items, so the same list has nothing to
  // draw at first and one box further down.
  const std::vector<qzHBZOcclusion::DataToTest> data{qzHBZOcclusion::DataToTest(255, 0, mHBZData.get())};
  // The 24-bit depth holds the cleared values within a step.
  constexpr float kStep = 1e-6f;
  // A step of a 24-bit depth is 1 / (2^24 - 1), about 6e-8, well inside the tolerance.
  EXPECT_NEAR(test(0.25f, {}), 0.25f, kStep);
  EXPECT_NEAR(test(0.75f, data), 0.25f, kStep) << "no box and no light: the pyramid stays as it was";
  // A null test data counts as nothing to draw, so the pyramid still holds 0.25 while the depth is
  // 0.75.
  EXPECT_NEAR(test(0.75f, {qzHBZOcclusion::DataToTest(255, 0, nullptr)}), 0.25f, kStep);
  box({0.0f, 0.0f, -10.0f}, 1.0f);
  mHBZData->updateVertexBuffer();
  // The same list now has a box to draw, and the pyramid follows the depth to 0.75.
  EXPECT_NEAR(test(0.75f, data), 0.75f, kStep);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HBZOcclusion, ResultRowsFollowTheLargestTestData) {
  struct Case {
    int items;
    unsigned rows;
  };
  for (const Case& c : {Case{256, 2}, Case{300, 2}, Case{10, 2}, Case{513, 3}}) {
    while (int(mData.getMaxTotalItems()) < c.items) box({0.0f, 0.0f, -10.0f}, 0.1f);
    mTester->beginTests(&mContext);
    // Opening and closing a frame is enough to size the results; no test has to be drawn.
    mTester->endTest(&mContext);
    EXPECT_EQ(mTester->getResultsHeight(), c.rows) << c.items << " items; the capacity never shrinks";
    // The division rounds down before 1 is added: 256 items make 256 / 256 + 1 = 2 rows and 513
    // make 2 + 1 = 3.
    EXPECT_EQ(mHBZData->getTheoriticalHeight(), mData.getMaxTotalItems() / 256 + 1);
    if (c.items == 10) mData.editStaticBoxes(true).resize(300);
  }
}

TEST_F(HBZOcclusion, OutputsAddUpSaturateAndFollowCutPlanes) {
  // At depth 1 none of the boxes is occluded, so the outputs and the planes alone decide the
  // bytes.
  clearDepth(1.0f);
  box({3.0f, 0.0f, -10.0f}, 0.5f);   // removed by a plane x > 1
  box({3.0f, 3.0f, -10.0f}, 0.5f);   // removed by x > 1 and by y > 1
  box({-3.0f, 0.0f, -10.0f}, 0.5f);  // removed by none
  qz::qzCutPlaneManager manager;
  struct Plane {
    Wm4::Vector3<float> position;
    bool alongY;  // the plane's normal is +Y, else +X
    bool grouped;
  };
  struct Case {
    const char* what;
    std::vector<Plane> planes;
    std::vector<qzHBZOcclusion::DataToTest> tests;  // test data filled in below
    std::vector<int> expected;
  };
  using D = qzHBZOcclusion::DataToTest;
  // Two tests of a frame add into the same slot, so 200 + 100 = 300 is held at 255. In the first
  // grouped case the box at (3, 0) is beyond x > 1 but not y > 1, so it stays at 255, while the
  // one at (3, 3) is beyond both and drops to 0. In the last case the ungrouped plane x > 1
  // removes both by itself, whatever the group says.
  const std::vector<Case> cases = {
      {"16 + 32", {}, {D(16, 0, nullptr), D(32, 0, nullptr)}, {48, 48, 48}},
      {"200 + 100 saturates", {}, {D(200, 0, nullptr), D(100, 0, nullptr)}, {255, 255, 255}},
      {"cut value 64, visible 16", {{{1, 0, 0}, false, false}}, {D(16, 64, nullptr)}, {64, 64, 16}},
      {"cut value 0", {{{1, 0, 0}, false, false}}, {D(255, 0, nullptr)}, {0, 0, 255}},
      {"a group cuts only what all its planes remove",
       {{{1, 0, 0}, false, true}, {{0, 1, 0}, true, true}},
       {D(255, 0, nullptr)},
       {255, 0, 255}},
      {"beside a group, one plane of group 0 suffices",
       {{{1, 0, 0}, false, false}, {{0, 1, 0}, true, true}, {{0, 2, 0}, true, true}},
       {D(255, 0, nullptr)},
       {0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<qz::qzPointer<qz::qzCutPlane>> planes, group;
    for (const Plane& p : c.planes) {
      qz::qzPointer<qz::qzCutPlane> plane(manager.createCutplane());
      // A plane cuts along its own X axis, so one that removes by height has to be turned before
      // it is moved.
      if (p.alongY) {
        Wm4::Matrix3<float> rotation(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);  // X axis to +Y
        plane->editWorldTransform(false).SetRotate(rotation);
      }
      plane->editWorldTransform(false).SetTranslate(p.position);
      mScene->attachChild(plane.get());
      planes.push_back(plane);
      if (p.grouped) group.push_back(plane);
    }
    if (!group.empty()) {
      // Group 0 stands for the planes without a group, so a real group must get another
      // identifier.
      EXPECT_NE(manager.groupCutPlanes(group), 0u);
    }
    // Raised once the planes are in and again once they are gone, so that the next frame tests
    // against the planes now in the scene.
    mScene->setDirty(0x4000, false, false);
    std::vector<qzHBZOcclusion::DataToTest> tests = c.tests;
    // The table is built with null test data, and the fixture's is filled into a copy because the
    // cases are const.
    for (auto& test : tests) test.mTestData = mHBZData.get();
    frame(tests);
    // As in settled(), the first read may be withheld, so only the second one is compared.
    results();
    frame(tests);
    EXPECT_EQ(results(), c.expected);
    // planes still holds a reference after the scene lets go, so the identifier can be read for
    // the manager.
    for (auto& plane : planes) {
      mScene->removeChild(plane.get());
      manager.removeCutPlane(plane->getCutPlaneId(), nullptr);
    }
    if (!group.empty()) manager.ungroupCutPlanes(group);
    mScene->setDirty(0x4000, false, false);
  }
}

TEST_F(HBZOcclusion, BoxesBehindAnOccluderAreHiddenAFrameLaterWithTheirCamera) {
  clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  box({0.0f, 0.0f, -20.0f}, 1.0f);   // behind the occluder
  box({0.0f, 0.0f, -5.0f}, 1.0f);    // before it
  box({2.0f, 0.0f, -1.0f}, 0.5f);    // across the near plane: never tested against depth
  box({0.0f, 0.0f, 10.0f}, 1.0f);    // behind the camera
  box({0.0f, 0.0f, -20.0f}, 0.05f, true);  // a small dynamic box behind: the whole-image level decides
  // Slots follow the lists, with the four static boxes first and the dynamic one last.
  EXPECT_EQ(settled(), (std::vector<int>{0, 255, 255, 0, 0}));
  // The next frame moves the camera before it reads what the last one
  // found with the depth at 0.
  clearDepth(0.0f);
  frame();
  // The camera moves one unit along x after the frame was tested and before its results are read,
  // so the two positions can be told apart.
  mCamera.SetFrame({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
  mCamera.updateMatrices();
  qz::qzCamera camera;
  Wm4::Vector2<unsigned> viewport(0, 0);
  EXPECT_EQ(results(&camera, &viewport), (std::vector<int>{0, 0, 255, 0, 0})) << "nothing passes depth 0 but the near box";
  // The camera now stands at x = 1, so the origin can only come from a copy kept with the frame's
  // results.
  EXPECT_EQ(camera.GetLocation(), Wm4::Vector3<float>(0.0f, 0.0f, 0.0f)) << "the camera of the frame tested";
  EXPECT_EQ(viewport, Wm4::Vector2<unsigned>(128, 64));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HBZOcclusion, LightsAreVisibleWhenASurfaceLiesBehindThem) {
  clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  // mData lists plain pointers to the nodes, so these references keep them and their lights alive
  // through both frames.
  std::vector<qz::qzPointer<qz::qzLightNode>> nodes;
  for (float z : {-5.0f, -20.0f}) {
    auto* light = new qz::qzLight(qz::qzLight::LT_POINT);
    light->setPosition({0.0f, 0.0f, z});
    light->setFarAttenuationEnd(1.0f);
    nodes.emplace_back(new qz::qzLightNode(light));
    mData.editAllLightNodes(true).push_back(nodes.back().get());
  }
  box({0.0f, 0.0f, -5.0f}, 1.0f);
  // Each light reaches one unit. The light at z = -5 has the surface at z = -10 behind it and
  // passes, while the light at z = -20 lies wholly beyond that surface.
  EXPECT_EQ(settled(), (std::vector<int>{255, 255, 0})) << "the box, then the two lights";
}

TEST_F(HBZOcclusion, ASecondTestOfTheFrameUsesThePyramidAgainOnlyWhenToldAndBuiltFromTheSameDepth) {
  box({0.0f, 0.0f, -10.0f}, 1.0f);
  // A depth of the same size and format under no name.
  qz::qzPointer<qz::FrameBufferObject> other(new qz::FrameBufferObject(false));
  qz::FBODescriptor descriptor(128, 64, GL_TEXTURE_2D);
  descriptor.editColorDescriptors().emplace_back(qz::TM_DYNAMIC, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                                 GL_NEAREST, GL_NEAREST, 0);
  descriptor.setDepthDescriptor(qz::FBOColorDescriptor(qz::TM_DYNAMIC, false, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL,
                                                       GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
  other->setDescriptor(descriptor);
  // The textures have to exist before their names can be compared or their depth cleared.
  ASSERT_TRUE(other->lockTextures());
  ASSERT_NE(other->getBoundDepthTexture().getTextureId(), mDepth->getBoundDepthTexture().getTextureId());
  // Nothing passes a depth of 0, so if the pyramid is rebuilt from this texture the second test
  // adds nothing.
  qztest::clearDepthOf(*other, 0.0f);
  // The first test sees the box over a depth of 1 (16), then the depth goes
  // to 0 in place, where nothing passes, before the second test (32): its
  // 32 shows that it was tested against the first test's pyramid.
  enum Second { SameTexture, OtherTexture, OtherViewport, AfterATestWithNothingToDraw };
  struct Case {
    const char* what;
    Second second;
    bool sameDepth;
    int expected;
  };
  // A reused pyramid gives 16 + 32 = 48, and a rebuilt one leaves the 16 of the first test. The
  // pyramid is used again only when the caller says the depth is the same and the texture and
  // viewport size also match. A test with nothing to draw in between breaks the chain as well,
  // even though it leaves the old pyramid in place.
  for (const Case& c : {Case{"told, the same texture", SameTexture, true, 48},
                        Case{"not told", SameTexture, false, 16},
                        Case{"told, another texture", OtherTexture, true, 16},
                        Case{"told, another viewport size", OtherViewport, true, 16},
                        Case{"told after a test with nothing to draw", AfterATestWithNothingToDraw, true, 16}}) {
    SCOPED_TRACE(c.what);
    const auto run = [&] {
      mTester->beginTests(&mContext);
      clearDepth(1.0f);
      mTester->testVisibility({qzHBZOcclusion::DataToTest(16, 0, mHBZData.get())}, mDepth->getBoundDepthTexture(),
                              &mContext);
      clearDepth(0.0f);
      // Only the size changes. The texture is the one used before and the caller still says the
      // depth is the same, so the size alone must force the rebuild.
      if (c.second == OtherViewport) mContext.setViewport(Wm4::Vector2<int>(64, 64), true, Wm4::Vector2<int>(0, 0));
      // Its caller vouches for the depth since that test, not since the
      // first one.
      if (c.second == AfterATestWithNothingToDraw)
        mTester->testVisibility({qzHBZOcclusion::DataToTest(64, 0, nullptr)}, mDepth->getBoundDepthTexture(),
                                &mContext, true);
      const qz::TextureReference depth =
          (c.second == OtherTexture ? *other : *mDepth).getBoundDepthTexture();
      mTester->testVisibility({qzHBZOcclusion::DataToTest(32, 0, mHBZData.get())}, depth, &mContext, c.sameDepth);
      // The size goes back before the frame ends, so the next run starts from 128 by 64 again.
      mContext.setViewport(Wm4::Vector2<int>(128, 64), true, Wm4::Vector2<int>(0, 0));
      mTester->endTest(&mContext);
    };
    // Run twice for the same reason as settled(): the first read may be withheld.
    run();
    results();
    run();
    EXPECT_EQ(results(), std::vector<int>{c.expected});
  }
  // A new frame builds its pyramid at its first test, told or not: the
  // depth of 0 hides the box.
  mTester->beginTests(&mContext);
  // The depth is still 0 from the last run. A pyramid kept from that run's first test would show
  // the box, so the 0 proves that it was built anew.
  mTester->testVisibility({qzHBZOcclusion::DataToTest(32, 0, mHBZData.get())}, mDepth->getBoundDepthTexture(),
                          &mContext, true);
  mTester->endTest(&mContext);
  EXPECT_EQ(results(), std::vector<int>{0});
  // Gives back what lockTextures() took above.
  other->releaseTextures();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HBZOcclusion, ResultsAreWithheldAfterAnyBufferIsMade) {
  clearDepth(1.0f);
  box({0.0f, 0.0f, -10.0f}, 1.0f);
  frame();
  EXPECT_TRUE(results().empty()) << "the first results after registration";
  frame();
  EXPECT_EQ(results(), std::vector<int>{255});
  // The dynamic list grows from none to one, so the next read is withheld once and the one after
  // it covers both boxes.
  box({0.0f, 0.0f, -12.0f}, 1.0f, true);
  frame();
  EXPECT_TRUE(results().empty()) << "a new dynamic list";
  frame();
  EXPECT_EQ(results(), (std::vector<int>{255, 255}));
  // A dynamic box that reports no move keeps what the buffer holds.
  mBoxes.back()->mCentre = Wm4::Vector3<float>(0.0f, 0.0f, 50.0f);
  // The box's centre is now behind the camera and would give 0 if it were uploaded. The 255 in
  // both frames shows that a changed centre has no effect until the box reports the move.
  frame();
  EXPECT_EQ(results(), (std::vector<int>{255, 255}));
  frame();
  EXPECT_EQ(results(), (std::vector<int>{255, 255}));
}

} // namespace

namespace {

TEST_F(HBZOcclusion, ItemsKeepTheirOwnSlotsWhenAListBeforeThemGrows) {
  // Only the flag of the list that grew is raised: the items after it keep
  // their data but must move to their new slots.
  clearDepth(windowDepth({0.0f, 0.0f, -10.0f}));
  box({-1.0f, 0.0f, -5.0f}, 0.5f);
  box({1.0f, 0.0f, -5.0f}, 0.5f, true);  // dynamic, never reports a move
  // 16 is used instead of 255 because outputs add up: two items landing in one slot would show as
  // 32, where 255 would saturate and hide the overlap.
  ASSERT_EQ(settled(16), (std::vector<int>{16, 16}));
  // Kept outside the loop, since mData still lists the light's node during the second step.
  std::vector<qz::qzPointer<qz::qzLightNode>> nodes;
  struct Step {
    const char* what;
    bool light;  // else a static box
    std::vector<int> expected;
  };
  // Slots run static boxes, lights, then dynamic boxes. The light takes slot 1 and pushes the
  // dynamic box from 1 to 2. The new static box then takes slot 1, moving the light to 2 and the
  // dynamic box to 3. An item that stayed in its old slot would leave a 0 in one place and a 32 in
  // another.
  for (const Step& step : {Step{"a light moves the dynamic slot", true, {16, 16, 16}},
                           Step{"a static box moves the light and dynamic slots", false, {16, 16, 16, 16}}}) {
    SCOPED_TRACE(step.what);
    // Clears the flags raised by earlier additions, so the list that grows in this step is the
    // only one marked as changed.
    mData.markChangesAsConsumed();
    if (step.light) {
      auto* light = new qz::qzLight(qz::qzLight::LT_POINT);
      light->setPosition({0.0f, 1.0f, -5.0f});
      light->setFarAttenuationEnd(1.0f);
      nodes.emplace_back(new qz::qzLightNode(light));
      mData.editAllLightNodes(true).push_back(nodes.back().get());
    } else {
      box({0.0f, -1.0f, -5.0f}, 0.5f);
    }
    frame(16);
    EXPECT_TRUE(results().empty()) << "a list grew";
    frame(16);
    EXPECT_EQ(results(), step.expected);
  }
}

TEST_F(HBZOcclusion, CutPlanesThatExistedBeforeTheTesterCount) {
  // The scene reported the plane before this tester was made; the tester
  // still has to list it once.
  clearDepth(1.0f);
  box({3.0f, 0.0f, -10.0f}, 0.5f);
  qz::qzCutPlaneManager manager;
  qz::qzPointer<qz::qzCutPlane> plane(manager.createCutplane());
  plane->editWorldTransform(false).SetTranslate({1.0f, 0.0f, 0.0f});  // removes x > 1
  mScene->attachChild(plane.get());
  frame();  // another tester's frame: the change is consumed
  // The test data is taken from the old tester before that one is destroyed, then registered with
  // the new one.
  mTester->unregisterHBZTestData(mHBZData.get());
  mTester = std::make_unique<qzHBZOcclusion>();
  mTester->registerHBZTestData(mHBZData.get());
  // The box is in plain view at depth 1, so a tester that missed the plane would give 255 instead
  // of the cut value 64.
  EXPECT_EQ(settled(255, 64), std::vector<int>{64});
  mScene->removeChild(plane.get());
  manager.removeCutPlane(plane->getCutPlaneId(), nullptr);
}

} // namespace
