// The lighting composer over a G-buffer of known positions, normals and
// materials: each kind of light, bounded (stencil volume) and full screen,
// against a CPU port of the light programs; the statistics text, the empty
// list, and the models' texts.
#include "ComposerTestSupport.h"
#include "DeferredTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLPassLightingComposer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzPhongIlluminationModel.h>

#include <QzLogCapture.h>

#include <qzSceneGraph/qzLight.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using qz::qzLight;
using qztest::V3;

// Runs the composer on a synthetic surface instead of a rendered one. SetUp() supplies the sources
// and the view-space inputs, compose() draws the lights and reads the sums back, and
// expectMatches() works out the same pixels on the CPU from the same mSurface.
class LightingComposer : public qztest::RendererTest {
protected:
  void SetUp() override {
    qztest::RendererTest::SetUp();
    // A fatal failure in the base SetUp() only returns from that function, so it has to be checked
    // here before mRenderer is used.
    if (HasFatalFailure()) return;
    const int size = mSurface.size;
    mContext.mShaderMgr = mRenderer->getShaderManager();
    mContext.mTextureManager = mRenderer->getTextureManager();
    mContext.setViewport(Wm4::Vector2<int>(size, size), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(size, size));
    mContext.setCamera(&mSurface.camera);
    mRenderer->forceGlViewport(0, 0, size, size);
    mSurface.upload();
    mComposer = std::make_unique<qztest::Composer>();
    mComposer->setCurrentContext(&mContext);
    mComposer->setSources(mSurface.sources());

    // The buffers have to be described first, since the position texture filled below belongs to
    // one of them.
    ASSERT_TRUE(mComposer->describeBuffers(size, size, GL_RGBA32F));
    const qz::TextureReference texture = mComposer->getConvertedPositionsFBO()->getBoundTexture(0);
    ASSERT_TRUE(texture.isValid());
    const std::vector<float> texels = mSurface.positionTexels();
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    // Positions are written straight into the composer's converted buffer, three floats a texel,
    // so the lighting is tested on exact values and not on the outcome of a conversion pass.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGB, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void TearDown() override {
    // The composer is null when SetUp() stopped early. Otherwise its buffers are released before
    // the base class takes the renderer down.
    if (mComposer) {
      mComposer->releaseBuffers();
      mComposer.reset();
    }
    qztest::RendererTest::TearDown();
  }

  /// Composes the lights over the wall's depth and returns the accumulated
  /// colours.
  std::vector<float> compose(const std::vector<qz::qzVisibleLight>& lights, bool clearColor = true,
                             const qz::qzIlluminationModelBuilderInterface* model = nullptr) {
    qz::FrameBufferObject& accumulation = *mComposer->getAccumLightingFBO();
    // Stands in for the depth a geometry pass would leave, which the stencil volumes are tested
    // against. glClear obeys the depth mask, so a second call works only if composing left depth
    // writes on. The clear depth is lasting GL state and is put back to 1. When the buffer cannot
    // be bound, the step is skipped.
    if (accumulation.bindFBO(false, 0)) {
      glClearDepth(mSurface.windowDepth);
      glClear(GL_DEPTH_BUFFER_BIT);
      glClearDepth(1.0);
      accumulation.unbindFBO();
    }
    mComposer->composeLighting(lights, false, false, model, clearColor);
    const std::vector<float> texels =
        qztest::readTexture(accumulation.getBoundTexture(0).getTextureId(), mSurface.size);
    return texels;
  }

  /// Pixels whose accumulated colour differs from the CPU port by more than
  /// 2e-3, and the pixels the light reaches (to show the case tests
  /// something). The accumulation keeps the destination's alpha (cleared to
  /// 0), so a model's alpha output is not summed.
  template <typename Model>
  void expectMatches(const std::vector<float>& image, const std::vector<const qzLight*>& lights, Model model,
                     int minimumLit) {
    int differing = 0, lit = 0, compared = 0;
    std::string first;
    for (std::size_t i = 0; i < mSurface.positions.size(); ++i) {
      std::array<float, 4> expected{0, 0, 0, 0};
      bool near = false;
      for (const qzLight* light : lights) {
        bool nearThis = false;
        const std::array<float, 4> one = model(qztest::ViewLight(*light, mSurface.camera), i, nearThis);
        // One flagged light is enough to leave the pixel out of the comparison, as its error would
        // show in the sum of all lights.
        near = near || nearThis;
        for (int c = 0; c < 3; ++c) expected[std::size_t(c)] += one[std::size_t(c)];
      }
      // Counted before flagged pixels are skipped, so lit covers the whole image while compared
      // does not.
      if (expected[0] + expected[1] + expected[2] > 0.0f) ++lit;
      if (near) continue;
      ++compared;
      for (int c = 0; c < 4; ++c)
        if (std::abs(image[i * 4 + std::size_t(c)] - expected[std::size_t(c)]) > 2e-3f) {
          // Only the first mismatch is written out. The break below makes differing a count of
          // pixels, not of channels.
          if (differing++ == 0)
            first = "pixel " + std::to_string(i) + " channel " + std::to_string(c) + ": " +
                    std::to_string(image[i * 4 + std::size_t(c)]) + " for " + std::to_string(expected[std::size_t(c)]);
          break;
        }
    }
    EXPECT_EQ(differing, 0) << first;
    EXPECT_GE(lit, minimumLit);
    // Keeps the skipped pixels from hollowing out the test: of 4096 pixels, at least 3687 must
    // really be compared.
    EXPECT_GT(compared, int(mSurface.positions.size()) * 9 / 10);
  }

  std::unique_ptr<qzLight> light(qzLight::LightType type, const V3& position, const V3& direction, bool far) {
    auto made = std::make_unique<qzLight>(type);
    made->setPosition(position);
    made->setDVector(direction);
    // Three unequal channels, so that a swap of two would show as a mismatch.
    made->setDiffuse({0.9f, 0.7f, 0.5f});
    made->setIntensity(1.5f);
    // Chooses between the two ways of drawing: with the far range on the light is bounded by a
    // volume, with it off it covers the full screen. The range itself is left to the caller.
    made->setFarOn(far ? 1.0f : 0.0f);
    return made;
  }

  qztest::DeferredSurface mSurface;
  qz::qzOpenGLPassRenderingContext mContext;
  std::unique_ptr<qztest::Composer> mComposer;
};

TEST_F(LightingComposer, EachLightKindMatchesTheCpuPortBoundedAndFullScreen) {
  struct Case {
    const char* what;
    qzLight::LightType type;
    V3 position, direction;
    bool far;
    float farStart, farEnd, falloff, hotSpot, angle;
    int minimumLit;
  };
  const V3 down(0.0f, 0.0f, -1.0f);
  // Off every axis, so the volume's rotation is tested in general and not just in its special
  // cases.
  V3 slanted(0.3f, -0.2f, -1.0f);
  slanted.Normalize();
  // Only the angle is converted to radians, 25 degrees being about 0.436; the spots' falloff and
  // hot spot are passed as plain 30 and 20.
  const float degrees = std::numbers::pi_v<float> / 180.0f;
  // The two omni cases differ only in the far switch, yet must light at least 200 and 3000 pixels,
  // so a range that is ignored or wrongly applied shows. For the spots, tan(25 degrees) x 7 is
  // about 3.3 and allows a cone, while tan(80 degrees) x 20 is about 113 and calls for the sphere.
  const Case cases[] = {
      {"bounded omni", qzLight::LT_POINT, {1.0f, 0.5f, 1.0f}, down, true, 1.0f, 3.5f, 0, 0, 0, 200},
      {"full-screen omni", qzLight::LT_POINT, {1.0f, 0.5f, 1.0f}, down, false, 1.0f, 3.5f, 0, 0, 0, 3000},
      // Straight down -Z: the rotation turns about the x axis.
      {"bounded directional along -Z", qzLight::LT_DIRECTIONAL, {1.0f, -0.5f, 5.0f}, down, true, 3.0f, 8.0f, 2.5f,
       1.0f, 0, 300},
      {"bounded slanted directional", qzLight::LT_DIRECTIONAL, {-1.0f, 0.5f, 4.0f}, slanted, true, 2.0f, 9.0f, 2.0f,
       0.5f, 0, 300},
      {"full-screen directional", qzLight::LT_DIRECTIONAL, {0.0f, 0.0f, 4.0f}, slanted, false, 0, 0, 3.0f, 1.0f, 0,
       500},
      {"bounded spot (cone)", qzLight::LT_SPOT, {0.5f, 0.5f, 4.0f}, slanted, true, 2.0f, 7.0f, 30.0f, 20.0f,
       25.0f * degrees, 300},
      {"full-screen spot", qzLight::LT_SPOT, {0.5f, 0.5f, 4.0f}, slanted, false, 0, 0, 30.0f, 20.0f, 25.0f * degrees,
       300},
      // tan(80 degrees) x range reaches past the camera's far distance: a sphere.
      {"bounded wide spot (sphere)", qzLight::LT_SPOT, {0.5f, 0.5f, 4.0f}, slanted, true, 2.0f, 20.0f, 30.0f, 20.0f,
       80.0f * degrees, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<qzLight> made = light(c.type, c.position, c.direction, c.far);
    made->setFarAttenuationStart(c.farStart);
    made->setFarAttenuationEnd(c.farEnd);
    made->setFalloff(c.falloff);
    made->setHotSpot(c.hotSpot);
    made->setAngle(c.angle);
    // The record holds a bare pointer; made keeps the light alive until both the image and the
    // comparison are finished.
    const std::vector<float> image = compose({{made.get(), true}});
    expectMatches(image, {made.get()},
                  [&](const qztest::ViewLight& l, std::size_t i, bool& near) { return l.phong(mSurface, i, near); },
                  c.minimumLit);
    // Several cases share a light type, so without this a later one could run on a program left by
    // an earlier one.
    mRenderer->getShaderManager()->clearLightBasedShaders();
  }
  // GL holds an error until it is read, so one check after the loop covers all the cases.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LightingComposer, LightsAddUpAndTheStatisticsCountThemOnce) {
  const std::unique_ptr<qzLight> omni = light(qzLight::LT_POINT, {-1.0f, 0.0f, 1.5f}, {0, 0, -1}, true);
  omni->setFarAttenuationStart(0.5f);
  omni->setFarAttenuationEnd(3.0f);
  const std::unique_ptr<qzLight> directional = light(qzLight::LT_DIRECTIONAL, {0, 0, 5}, {0, 0, -1}, false);
  directional->setFalloff(2.0f);
  directional->setHotSpot(1.0f);
  const std::unique_ptr<qzLight> spot = light(qzLight::LT_SPOT, {1.0f, 1.0f, 3.0f}, {0, 0, -1}, true);
  spot->setFarAttenuationStart(1.0f);
  spot->setFarAttenuationEnd(6.0f);
  spot->setFalloff(30.0f);
  spot->setHotSpot(10.0f);
  spot->setAngle(0.4f);
  const std::unique_ptr<qzLight> hidden = light(qzLight::LT_POINT, {0, 0, 1}, {0, 0, -1}, false);
  const std::unique_ptr<qzLight> dark = light(qzLight::LT_POINT, {0, 0, 1}, {0, 0, -1}, false);
  dark->setIntensity(0.0f);
  const std::unique_ptr<qzLight> ambient = light(qzLight::LT_AMBIENT, {0, 0, 1}, {0, 0, -1}, false);
  // Of seven records only three may draw. The others each fail for a different reason: not
  // visible, no light, zero intensity, and an ambient type.
  const std::vector<float> image = compose({{omni.get(), true},
                                            {hidden.get(), false},
                                            {directional.get(), true},
                                            {nullptr, true},
                                            {dark.get(), true},
                                            {ambient.get(), true},
                                            {spot.get(), true}});
  // The sum takes in just the three drawn lights, so anything added by a skipped one would show as
  // a difference.
  expectMatches(image, {omni.get(), directional.get(), spot.get()},
                [&](const qztest::ViewLight& l, std::size_t i, bool& near) { return l.phong(mSurface, i, near); },
                500);
  EXPECT_EQ(mComposer->getStats(), "Send 1 spots, 1 omni and 1 directional lights");
  // Reading the statistics resets them, so the second text has only zeros.
  EXPECT_EQ(mComposer->getStats(), "Send 0 spots, 0 omni and 0 directional lights");
  EXPECT_EQ(mRenderer->getShaderManager()->getCurrent(), nullptr) << "the current shader is released";
  // Composing changes depth and blend state for its volumes and sums; later drawing relies on
  // finding depth test and depth writes on and blending off.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

TEST_F(LightingComposer, WithoutColourClearingLightsAddToWhatIsThere) {
  const std::unique_ptr<qzLight> omni = light(qzLight::LT_POINT, {0.0f, 0.0f, 2.0f}, {0, 0, -1}, false);
  const std::vector<float> once = compose({{omni.get(), true}});
  // The depth is laid down again but the colours are kept, so the same light is added a second
  // time.
  const std::vector<float> twice = compose({{omni.get(), true}}, false);
  int checked = 0;
  // 97 leaves 1 when divided by 4, so successive samples move through red, green, blue and alpha.
  // Values near zero are passed over because doubling them proves nothing; that also drops alpha,
  // which stays 0.
  for (std::size_t i = 0; i < once.size(); i += 97)
    if (once[i] > 0.01f) {
      EXPECT_NEAR(twice[i], 2.0f * once[i], 2e-3f) << i;
      ++checked;
    }
  // Guards against a dark image, in which no sample would be checked and the test would pass
  // emptily.
  EXPECT_GT(checked, 10);
}

TEST_F(LightingComposer, AnEmptyListWarnsOncePerProcessAndTouchesNothing) {
  const std::unique_ptr<qzLight> omni = light(qzLight::LT_POINT, {0.0f, 0.0f, 2.0f}, {0, 0, -1}, false);
  // Gives the accumulation buffer a known content that the empty lists must leave alone.
  const std::vector<float> lit = compose({{omni.get(), true}});
  // Earlier tests in this process may have given the warning already, so it
  // is counted in a process of its own, started afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the threadsafe style the child process runs the test program again up to this statement, so
  // its once-only state is fresh. Two empty lists must give one warning there, and the exit code
  // carries the answer back.
  EXPECT_EXIT(
      {
        qztest::LogCapture log;
        compose({});
        compose({});
        const bool once = log.count("Warning : no lights in frustum") == 1 &&
                          log.has(qz::DEBUG, "", "Warning : no lights in frustum");
        std::exit(once ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  qztest::LogCapture log;
  const std::vector<float> empty = compose({});
  const std::vector<float> again = compose({});
  // Here the count may be 0 or 1, depending on whether an earlier test used up the warning.
  EXPECT_LE(log.count("Warning : no lights in frustum"), 1);
  EXPECT_EQ(empty, lit) << "the accumulation buffer keeps its content";
  EXPECT_EQ(again, lit);
  // The omni is from the first compose(): nothing has read the statistics since, and an empty list
  // does not reset them.
  EXPECT_EQ(mComposer->getStats(), "Send 0 spots, 1 omni and 0 directional lights");
}

TEST_F(LightingComposer, TheDefaultModelIsPhongAndTheDeferredProgramsAreNamedApart) {
  const std::unique_ptr<qzLight> omni = light(qzLight::LT_POINT, {0.0f, 0.0f, 2.0f}, {0, 0, -1}, false);
  // Composing comes first because the names checked below are looked up in the manager after a
  // light has been drawn. No model is passed, which selects the default.
  compose({{omni.get(), true}});
  qz::qzShaderMgr& manager = *mRenderer->getShaderManager();
  EXPECT_EQ(manager.getLightShaderNames().at(qzLight::LT_POINT), "deferredPoint");
  EXPECT_EQ(manager.getLightShaderNames().at(qzLight::LT_DIRECTIONAL), "deferredDirectional");
  EXPECT_EQ(manager.getLightShaderNames().at(qzLight::LT_SPOT), "deferredSpot");
  bool phong = false;
  // A matching name is not enough: the entry must also hold a shader, as a null one leaves phong
  // false.
  for (const auto& [name, shader] : manager.getShaderMap())
    if (name.find("deferredPoint") == 0 && name.find("PHONG") != std::string::npos) phong = shader != nullptr;
  EXPECT_TRUE(phong) << "the light shader's name carries the default model's name";
  EXPECT_NE(manager.get("point"), nullptr) << "the forward program stays";
}

TEST_F(LightingComposer, WithoutItsAccumulationBufferNothingIsDrawnElsewhere) {
  // No frame buffer described: the accumulation buffer cannot be bound, and
  // the lights must not land on the screen, nor the viewport be lost.
  qztest::Composer bare;
  bare.setCurrentContext(&mContext);
  bare.setSources(mSurface.sources());
  const int size = mSurface.size;
  // Makes the screen the current target, so that any light drawn without the accumulation buffer
  // would land where it is read back.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Alpha is cleared to 0 as well, so the check below can ask for every byte to be 0.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::unique_ptr<qzLight> omni = light(qzLight::LT_POINT, {0.0f, 0.0f, 2.0f}, {0, 0, -1}, false);
  const std::unique_ptr<qzLight> directional = light(qzLight::LT_DIRECTIONAL, {0, 0, 5}, {0, 0, -1}, false);
  // A point and a directional light are both sent, so that more than one kind of light meets the
  // failed bind.
  bare.composeLighting({{omni.get(), true}, {directional.get(), true}}, false, false, nullptr, true);
  std::int32_t viewport[4] = {};
  mRenderer->getGlViewport(viewport);
  // The viewport must still be the one forced in SetUp().
  EXPECT_EQ(viewport[2], size);
  EXPECT_EQ(viewport[3], size);
  const std::vector<unsigned char> screen = qztest::readBackBuffer(size);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), std::ptrdiff_t(screen.size())) << "the screen stays black";
  // Lights that could not be drawn are not counted.
  EXPECT_EQ(bare.getStats(), "Send 0 spots, 0 omni and 0 directional lights");
  // Giving up early must leave the same GL state as a full run.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(IlluminationModelTexts, HaveTheirLengths) {
  // Pins the length of the program text, so an edit that adds or removes characters has to be made
  // here too.
  EXPECT_EQ(qzPhongIlluminationModel().getIlluminationModelCode().size(), 103u);
  EXPECT_EQ(qzPhongIlluminationModel().getIlluminationModelName(), "PHONG");
}

TEST(LightVolumes, RotationTakesTheVolumeAxisToTheLightDirection) {
  struct Case {
    const char* what;
    V3 direction;
    float angle;
    V3 axis;
  };
  const float pi = std::numbers::pi_v<float>;
  // Just past -Z by rounding: acos of a clamped dot product, never NaN.
  const V3 pastMinusZ(0.0f, 0.0f, -1.0000001f);
  // The axis is the direction crossed with +Z, and the angle is the negated angle between them.
  // For (0.3, 0, -0.3) the unit vector's dot product with +Z is -0.707, which gives 135 degrees,
  // so -3 * pi / 4 about (0, -1, 0). Along -Z the cross product vanishes and the x axis is used
  // instead.
  const Case cases[] = {{"along +Z", {0, 0, 1}, 0.0f, {}},
                        {"along -Z", {0, 0, -1}, -pi, {1, 0, 0}},
                        {"rounded past -Z", pastMinusZ, -pi, {1, 0, 0}},
                        {"along +X", {1, 0, 0}, -pi / 2, {0, -1, 0}},
                        // Directions as set, not of unit length: the angle is the one between the axes.
                        {"half length along -Z", {0, 0, -0.5f}, -pi, {1, 0, 0}},
                        {"twice the length along +X", {2, 0, 0}, -pi / 2, {0, -1, 0}},
                        {"short slant", {0.3f, 0, -0.3f}, -3 * pi / 4, {0, -1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts away from 0, so the +Z case fails if the function leaves the angle unwritten.
    float angle = 1.0f;
    V3 axis;
    qz::qzOpenGLPassLightingComposer::VolumeRotation(c.direction, angle, axis);
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_NEAR(angle, c.angle, 1e-6f);
    // With no rotation any axis would do, so none is expected.
    if (c.angle == 0.0f) continue;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], c.axis[i], 1e-6f);
    // The volume's z axis lands on the direction (row vectors).
    Wm4::Matrix4<float> result;
    // An identity base, a zero offset and unit scale leave the rotation as the only effect in the
    // result.
    qz::qzOpenGLPassLightingComposer::computeMatrix(Wm4::Matrix4<float>(false), V3(0, 0, 0), angle, axis, result,
                                                    V3(1, 1, 1));
    // w = 0 makes this a direction, which a translation cannot move.
    const qztest::V4 z = qztest::V4(0, 0, 1, 0) * result;
    V3 expected = c.direction;
    // A rotation keeps the unit length of the z axis, so (2, 0, 0) has to be compared as (1, 0,
    // 0).
    expected.Normalize();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(z[i], expected[i], 1e-5f);
  }
}

} // namespace
