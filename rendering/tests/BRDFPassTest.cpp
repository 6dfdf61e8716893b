// The BRDF lighting pass in a real pipeline: the environment cube map read
// from generated JPEG faces, the ambient term and a BRDF light against CPU
// ports, the pass without a map, and what the pipeline and the first frame
// decide.
#include "DeferredTestSupport.h"
#include "JpegImageDriver.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLPassBRDF.h>
#include <qzRendering/qzOpenGLPassCreateGBuffer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <QzLogCapture.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzScene.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qz::qzLight;
using qztest::V3;

/// The BRDF pass over the test surface's three textures; counts the one-time
/// declarations and shows the shadow switch it composes with.
class TestBRDF : public qz::qzOpenGLPassBRDF {
public:
  TestBRDF(const std::string& folder, qztest::DeferredSurface& surface, bool ownPositions = true)
      : qz::qzOpenGLPassBRDF("brdf", folder, ownPositions, "RECONSTRUCTED_DEPTH"), mSurface(surface) {}
  // Declares the sources with texture id 0; the real ids come from fetchLightingDataTextures. The
  // counter lets a test prove that later frames do not declare again.
  void initLightingData(std::vector<qz::LightingDataSource>& sources) override {
    ++mDeclarations;
    for (const qz::LightingDataSource& source : mSurface.sources()) {
      sources.push_back(source);
      sources.back().mTextureId = 0;
    }
  }
  // Matches by position, not by name, so it relies on mSurface.sources() keeping the order it had
  // in initLightingData.
  void fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) override {
    const std::vector<qz::LightingDataSource> fed = mSurface.sources();
    for (std::size_t i = 0; i < sources.size() && i < fed.size(); ++i) sources[i] = fed[i];
  }
  bool usesShadows() const { return getShadowMapSwitch(); }

  qztest::DeferredSurface& mSurface;
  int mDeclarations = 0;
};

/// Fills the G-buffer's depth as a fill pass would: the wall over the left
/// three quarters of the viewport, nothing (depth 1) on the right.
class FillPass : public qz::qzOpenGLPass {
public:
  FillPass(qz::qzOpenGLPassCreateGBuffer& gbuffer, float depth)
      : qz::qzOpenGLPass("fill"), mGBuffer(gbuffer), mDepth(depth) {}
  // The G-buffer pass has to come earlier in the pipeline, since its FBO is used here. The
  // viewport is taken as square: the width serves for the height too.
  void run() override {
    qz::FrameBufferObject& fbo = *mGBuffer.getFBO();
    if (!fbo.beginCapture(false, 0)) return;
    const int size = mCurrentContext->getViewportWidth();
    // glClear obeys the depth mask, so with writes off both clears would leave the old depth.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The scissor confines the second clear to the wall: at size 64 it covers columns 0 to 47, and
    // 48 to 63 keep depth 1.
    glScissor(0, 0, size * 3 / 4, size);
    glClearDepth(mDepth);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The clear depth is GL state that outlives this pass; left at mDepth, a later depth clear
    // would fill with the wall's depth.
    glClearDepth(1.0);
    glDisable(GL_SCISSOR_TEST);
    fbo.endCapture();
  }
  qz::qzOpenGLPassCreateGBuffer& mGBuffer;
  float mDepth;
};

/// Publishes the test's lights as "VisibleLights" and, when given, the
/// "EnableShadowMap" switch.
class LightsPass : public qz::qzOpenGLPass {
public:
  // Keeps the pointer, not the value, so the bool must live as long as the pass does.
  explicit LightsPass(bool* shadows) : qz::qzOpenGLPass("lights"), mShadows(shadows) {}
  void run() override {}
  // The variable is declared by address, which lets a test fill mLights after build() and still
  // have the next draw see its lights.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    qz::qzGenericPassPipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", &mLights, context);
    if (mShadows) qz::qzGenericPassPipeline::DeclareOutputVariable("EnableShadowMap", "bool", mShadows, context);
  }
  qz::qzVisibleLights mLights;
  bool* mShadows;
};

/// The tests' ".jpg" reader, counting the files it is asked to read.
class CountingJpeg : public qztest::JpegImageDriver {
public:
  bool loadImage(qz::qzPointer<qz::qzImage>& image, const std::string& path, const std::string& name,
                 qz::qzImage::FormatMode mode) const override {
    // Counted before reading, so a file that cannot be read counts too; the test with a missing
    // folder depends on that.
    ++mReads;
    return qztest::JpegImageDriver::loadImage(image, path, name, mode);
  }
  // Mutable because loadImage is const in the interface it overrides.
  mutable std::atomic<int> mReads{0};
};

// Runs four passes in order: G-buffer, depth fill, lights, BRDF. A test calls build() once the
// fixture is set up, fills mLights if it needs lights, then calls frame() for the accumulated
// image, which it compares with values computed on the CPU.
class BRDFPass : public qztest::RendererTest {
protected:
  void SetUp() override {
    qztest::RendererTest::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so it has to be checked before
    // mRenderer is used.
    if (HasFatalFailure()) return;
    // Registered by address, so TearDown must unregister mJpeg before the fixture is destroyed.
    qz::qzIoManager::edit().editImageIOManager().registerDriver(&mJpeg, true);
    const int size = mSurface.size;
    mScene = new qz::qzScene();
    mContext.mScene = mScene.get();
    mContext.mShaderMgr = mRenderer->getShaderManager();
    mContext.mTextureManager = mRenderer->getTextureManager();
    mContext.setViewport(Wm4::Vector2<int>(size, size), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(size, size));
    mContext.setCamera(&mSurface.camera);
    mContext.mAmbientColor = Wm4::ColorRGB(0.2f, 0.25f, 0.3f);
    // The alpha of 0.4 is chosen to be recognizable: ambient() expects it wherever there is no
    // wall.
    mContext.mClearColor = Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.4f);
    mRenderer->forceGlViewport(0, 0, size, size);
    mSurface.upload();
    const int levels[6] = {5, 5, 5, 5, 5, 5};
    // The same colour on every face, one per level: the ambient lookup then
    // depends on the level of detail only.
    qztest::writeEnvironment(mFolder.file("env"), levels, [](int, int level) { return QColor(200 - 40 * level, 100, 40 * level); });
  }
  // Goes backwards through the set-up: pipeline and cube map first, then the driver, and the base
  // class last.
  void TearDown() override {
    mPipeline.reset();
    mContext.mCubeTexture = nullptr;
    qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&mJpeg);
    qztest::RendererTest::TearDown();
  }
  // The passes are pushed in the order they depend on each other: the fill needs the G-buffer's
  // FBO, and the BRDF pass needs depth and lights. The raw pointers kept here are valid only while
  // mPipeline holds these passes.
  void build(const std::string& folder, bool* shadows = nullptr, bool ownPositions = true) {
    mGBuffer = new qz::qzOpenGLPassCreateGBuffer("gbuffer");
    qz::GBufferFormat format;
    format.mDepthVariableName = "GBUFFER_DEPTH";
    format.mColorTargets = {{0, "GB_COLOR"}};
    mGBuffer->setFormat(format);
    mLights = new LightsPass(shadows);
    mBRDF = new TestBRDF(folder, mSurface, ownPositions);
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    configuration.pushPass(mGBuffer);
    configuration.pushPass(new FillPass(*mGBuffer, mSurface.windowDepth));
    configuration.pushPass(mLights);
    configuration.pushPass(mBRDF);
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
  }
  // Draws one frame and returns its RGBA floats, or an empty vector if there is no valid output.
  // The texture is read before the dynamic textures are released, since its content cannot be
  // relied on afterwards.
  std::vector<float> frame() {
    mPipeline->draw(&mContext, true);
    const qz::TextureReference out = mBRDF->getAccumLightingFBO()->getBoundTexture(0);
    EXPECT_TRUE(out.isValid());
    std::vector<float> image = out.isValid() ? qztest::readTexture(out.getTextureId(), mSurface.size)
                                             : std::vector<float>();
    mRenderer->getTextureManager()->releaseAllDynamicTextures();
    return image;
  }
  /// The level colours of the uploaded cube map, read back from the card.
  std::vector<V3> levelColours() {
    // One texel per level is enough, as SetUp gives every face the same flat colour. Reading it
    // back takes JPEG loss out of the comparison.
    std::vector<V3> colours;
    glBindTexture(GL_TEXTURE_CUBE_MAP, qz::glNameOf(mContext.mCubeTexture->getIdentifier()));
    for (int level = 0; level < 5; ++level) {
      // Gives 16, 8, 4, 2 and 1. This has to equal the real level size, because glGetTexImage
      // writes a whole level into texels.
      const int size = 16 >> level;
      std::vector<float> texels(std::size_t(size * size * 4));
      glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, level, GL_RGBA, GL_FLOAT, texels.data());
      colours.emplace_back(texels[0], texels[1], texels[2]);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return colours;
  }
  /// The ambient program's output at pixel i (CPU port); level colours as
  /// read back, trilinear between levels.
  std::array<float, 4> ambient(std::size_t i, const std::vector<V3>& levels, float mipNumber) const {
    const V3& C = mSurface.colors[i];
    // i % size is the column, so this is the right quarter that FillPass leaves empty; there the
    // surface colour is expected unlit.
    if (int(i % std::size_t(mSurface.size)) >= mSurface.size * 3 / 4) return {C[0], C[1], C[2], 0.4f};
    const V3& S = mSurface.specular[i];
    const float gloss = mSurface.shininess[i] * 0.01f, SI = mSurface.selfIllumination[i];
    // Positions are in view space with the eye at the origin, so the negated position points
    // towards the eye.
    V3 v = -mSurface.positions[i];
    v.Normalize();
    const float vn = std::clamp(mSurface.normal.Dot(v), 0.0f, 1.0f);
    const float schlick = std::pow(1.0f - vn, 5.0f);
    // Rougher means a higher level. With gloss 0.5 and mipNumber 3 the level is 1.5, so levels 1
    // and 2 are mixed half and half. The clamp to 4 is the last index of the five levels.
    const float lod = std::clamp((1.0f - gloss) * mipNumber, 0.0f, 4.0f);
    const int low = int(std::floor(lod));
    const int high = std::min(low + 1, 4);
    const float t = lod - float(low);
    const float ambientColour[3] = {0.2f, 0.25f, 0.3f};
    std::array<float, 4> out{0, 0, 0, 1};
    for (int c = 0; c < 3; ++c) {
      // Rises from S[c] when seen head on to the larger of gloss and S[c] at a grazing angle: S
      // 0.2, gloss 0.6 and schlick 0.5 give 0.4.
      const float spec = S[c] + (std::max(gloss, S[c]) - S[c]) * schlick;
      const float environment = levels[std::size_t(low)][c] * (1.0f - t) + levels[std::size_t(high)][c] * t;
      // Self-illumination blends between the two: at 1 only the surface's own colour is left, at 0
      // only ambient light and reflection.
      out[std::size_t(c)] = SI * C[c] + (1.0f - SI) * (ambientColour[c] * C[c] + spec * environment);
    }
    return out;
  }

  CountingJpeg mJpeg;
  qztest::DeferredSurface mSurface;
  qz::qzPointer<qz::qzScene> mScene;
  qz::qzOpenGLPassRenderingContext mContext;
  // Owned by the pipeline.
  qz::qzOpenGLPassCreateGBuffer* mGBuffer = nullptr;
  LightsPass* mLights = nullptr;
  TestBRDF* mBRDF = nullptr;
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
};

TEST_F(BRDFPass, TheEnvironmentFacesFillTheirSlotsWithTheirLevels) {
  // Indexed by the face number in the file name. The counts differ so that a face put in the wrong
  // slot also shows in its number of levels.
  const int levels[6] = {3, 3, 2, 5, 3, 3};
  qztest::writeEnvironment(mFolder.file("faces"), levels,
                   [](int face, int level) { return QColor(40 * face, 10 * level, 255 - 40 * face); });
  const qz::qzPointer<qz::qzCubeTexture> cube = qz::qzOpenGLPassBRDF::LoadEnvironmentCubeMap(mFolder.file("faces"));
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->GetFilterType(), qz::qzTexture::LINEAR_LINEAR);
  // Slots 2 and 3 take each other's file: slot 2 must hold the c03 image with its five levels, so
  // getMaxLevel() is 4 there.
  const int fileFace[6] = {0, 1, 3, 2, 4, 5};
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(slot);
    const auto* image = dynamic_cast<const qz::qzMipMapImage*>(cube->getCubeImage(slot));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetName(), "Mipmap_shiny_m00_c0" + std::to_string(fileFace[slot]));
    EXPECT_EQ(image->getMaxLevel(), levels[fileFace[slot]] - 1) << "levels after level 0";
    EXPECT_EQ(image->GetBound(0), 16);
    ASSERT_NE(image->GetData(), nullptr);
    // The tolerance of 3 allows for JPEG loss, while faces lie 40 apart in red and cannot be
    // confused.
    EXPECT_NEAR(image->GetData()[0], 40 * fileFace[slot], 3) << "level 0's pixels";
    if (image->getMaxLevel() > 0) {
      EXPECT_EQ(image->getMipMapImage(0)->GetName(), "shiny_m01_c0" + std::to_string(fileFace[slot]));
    }
  }

  // Level 0 of one face missing: no cube map. A relative folder is taken
  // from the program's folder, where none of these exist.
  std::filesystem::remove(mFolder.file("faces/shinyglass_e/shiny_m00_c04.jpg"));
  EXPECT_FALSE(qz::qzOpenGLPassBRDF::LoadEnvironmentCubeMap(mFolder.file("faces")));
  EXPECT_FALSE(qz::qzOpenGLPassBRDF::LoadEnvironmentCubeMap("no-such-environment"));
}

TEST_F(BRDFPass, AmbientTermAndABRDFLightMatchTheCpuPorts) {
  build(mFolder.file("env"));
  auto omni = std::make_unique<qzLight>(qzLight::LT_POINT);
  omni->setPosition({-1.0f, 0.5f, 1.5f});
  omni->setDiffuse({0.9f, 0.8f, 0.6f});
  omni->setIntensity(1.2f);
  omni->setFarOn(1.0f);
  omni->setFarAttenuationStart(0.5f);
  omni->setFarAttenuationEnd(3.5f);
  // Only the raw pointer is handed over, so omni has to outlive every frame drawn with it.
  mLights->mLights = {{omni.get(), true}};
  qztest::LogCapture log;
  const std::vector<float> image = frame();
  ASSERT_FALSE(image.empty());
  ASSERT_TRUE(mContext.mCubeTexture);
  ASSERT_TRUE(mContext.mCubeTexture->isGPUResident());
  // Possible only after frame(), because the cube map is loaded and uploaded while the first frame
  // is drawn.
  const std::vector<V3> levels = levelColours();
  const auto* first = dynamic_cast<const qz::qzMipMapImage*>(mContext.mCubeTexture->getCubeImage(0));
  ASSERT_NE(first, nullptr);
  // Five levels give getMaxLevel() 4, and so 3 here: a gloss of 0 reaches level 3, not the last
  // one.
  const float mipNumber = float(first->getMaxLevel() - 1);
  EXPECT_EQ(mipNumber, 3.0f) << "five levels";

  const qztest::ViewLight light(*omni, mSurface.camera);
  int differing = 0, lit = 0;
  std::string firstDifference;
  for (std::size_t i = 0; i < mSurface.positions.size(); ++i) {
    std::array<float, 4> expected = ambient(i, levels, mipNumber);
    if (int(i % std::size_t(mSurface.size)) < mSurface.size * 3 / 4) {
      bool near = false;
      const std::array<float, 4> direct = light.brdf(mSurface, i, near);
      // The light is added on top of the ambient term in the colours alone; the expected alpha
      // stays that of ambient().
      for (int c = 0; c < 3; ++c) expected[std::size_t(c)] += direct[std::size_t(c)];
      if (direct[0] > 0.0f) ++lit;
    }
    for (int c = 0; c < 4; ++c)
      if (std::abs(image[i * 4 + std::size_t(c)] - expected[std::size_t(c)]) > 2e-3f) {
        if (differing++ == 0)
          firstDifference = "pixel " + std::to_string(i) + " channel " + std::to_string(c) + ": " +
                            std::to_string(image[i * 4 + std::size_t(c)]) + " for " +
                            std::to_string(expected[std::size_t(c)]);
        // Leaves the channel loop at the first mismatch, so differing counts pixels and not
        // channels.
        break;
      }
  }
  EXPECT_EQ(differing, 0) << firstDifference;
  // Keeps the comparison from passing on the ambient term alone, should the light reach hardly any
  // pixel.
  EXPECT_GT(lit, 300);
  EXPECT_FALSE(log.has(qz::WARNING, "gl", ""));
  EXPECT_EQ(mBRDF->getStats(), "Send 0 spots, 1 omni and 0 directional lights");
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BRDFPass, WithoutAnEnvironmentTheLightsAreComposedAloneAfterOneWarning) {
  build(mFolder.file("nothing here"));
  auto omni = std::make_unique<qzLight>(qzLight::LT_POINT);
  omni->setPosition({0.0f, 0.0f, 2.0f});
  omni->setIntensity(1.0f);
  mLights->mLights = {{omni.get(), true}};
  qztest::LogCapture log;
  const std::vector<float> first = frame();
  const std::vector<float> second = frame();
  // The third image is not looked at; this frame only gives a repeated read or warning another
  // chance to show.
  frame();
  EXPECT_FALSE(mContext.mCubeTexture);
  EXPECT_EQ(mJpeg.mReads, 1) << "the folder is read once, not at every frame";
  int warnings = 0;
  for (const auto& line : log.lines())
    if (line.type == qz::WARNING && line.qualifier == "gl") ++warnings;
  EXPECT_EQ(warnings, 1);
  const qztest::ViewLight light(*omni, mSurface.camera);
  // The stride moves across the columns: at a width of 64 the samples fall at x 0, 37, 10, 47, 20
  // and 57, so both the wall and the empty part are met.
  for (std::size_t i = 0; i < mSurface.positions.size(); i += 37) {
    bool near = false;
    const bool wall = int(i % std::size_t(mSurface.size)) < mSurface.size * 3 / 4;
    // Off the wall the colours must be black: with no environment, nothing but the light's own
    // contribution is expected.
    const std::array<float, 4> direct = wall ? light.brdf(mSurface, i, near) : std::array<float, 4>{0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(first[i * 4 + std::size_t(c)], direct[std::size_t(c)], 2e-3f) << i;
      EXPECT_NEAR(second[i * 4 + std::size_t(c)], direct[std::size_t(c)], 2e-3f) << "not added onto the last frame";
    }
  }
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  // Starts as false so that the check can pass only if the query really reports depth writes as
  // on.
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_TRUE(depthWrites);
}

TEST_F(BRDFPass, ThePipelineAndTheFirstFrameSetItUp) {
  struct Case {
    const char* what;
    bool provideSwitch, switchValue, ownPositions;
  };
  const Case cases[] = {{"no EnableShadowMap: shadows on", false, false, true},
                        {"EnableShadowMap false", true, false, false},
                        {"EnableShadowMap true", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives in the loop body because LightsPass keeps its address; the pipeline is reset below
    // before value goes out of scope.
    bool value = c.switchValue;
    build(mFolder.file("env"), c.provideSwitch ? &value : nullptr, c.ownPositions);
    frame();
    // The second frame gives the declaration count its meaning: after a single frame it would be 1
    // in any case.
    frame();
    EXPECT_EQ(mBRDF->mDeclarations, 1) << "a second begin does not declare the sources again";
    EXPECT_EQ(mBRDF->usesShadows(), c.provideSwitch ? c.switchValue : true);
    const qz::FBOColorDescriptor& positions = mBRDF->getConvertedPositionsFBO()->getDescriptor().getColorDescriptors()[0];
    EXPECT_EQ(positions.lockName, "RECONSTRUCTED_DEPTH");
    EXPECT_EQ(positions.sourceName, c.ownPositions ? "" : "RECONSTRUCTED_DEPTH");
    EXPECT_EQ(positions.internalFormat, unsigned(GL_RGB32F));
    const qz::FBODescriptor& accumulation = mBRDF->getAccumLightingFBO()->getDescriptor();
    EXPECT_EQ(accumulation.getColorDescriptors()[0].lockName, "OUT_TEXTURE");
    EXPECT_EQ(accumulation.getColorDescriptors()[0].internalFormat, unsigned(GL_RGBA16F));
    EXPECT_EQ(accumulation.getDepthDescriptor()->sourceName, "GBUFFER_DEPTH") << "the G-buffer's own depth";
    mPipeline.reset();
    // mContext outlives the pipeline, so the cube map is dropped by hand to let the next case
    // start without one.
    mContext.mCubeTexture = nullptr;
  }
}

} // namespace
