// The stereo meta pass with a recording sub-pipeline (the test server has no
// stereo visual: GL_BACK_RIGHT is refused), and the triangle-density pass
// drawing into the back buffer.
#include "PostEffectTestSupport.h"

#include <qzRendering/qzOpenGLDefaultPassStereo.h>
#include <qzRendering/qzTriangleDensityPass.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzStandardMesh.h>

namespace {

constexpr int kSize = qztest::GLTestContext::kSize;

class NoOpPass : public qz::qzOpenGLPass {
public:
  NoOpPass() : qz::qzOpenGLPass("noop") {}
  void run() override {}
};

/// A sub-pipeline that records, per draw, its active configuration, the
/// context's camera, the draw buffer and the GL error of selecting it. It
/// stands in for a real sub-pipeline because the draw buffers of a stereo
/// context cannot be read back here.
class RecordingPipeline : public qz::qzGenericPassPipeline {
public:
  struct Draw {
    std::string configuration;
    const qz::qzCamera* camera;
    GLint drawBuffer;
    GLenum error;
  };
  explicit RecordingPipeline(bool withStandard) {
    for (const char* name : {"standard", "other"}) {
      if (!withStandard && std::string(name) == "standard") continue;
      qz::qzGenericPassPipeline::Configuration configuration(name, "");
      configuration.pushPass(new NoOpPass());
      addConfiguration(configuration);
    }
    activateConfiguration("other", true);
  }
  void draw(qz::qzGenericRenderingContext* context, bool) override {
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    const GLenum error = glGetError();
    mDraws.push_back({getActiveConfiguration(), static_cast<qz::qzOpenGLPassRenderingContext*>(context)->getCamera(),
                      buffer, error});
  }
  std::vector<Draw> mDraws;
};

class StereoAndDensity : public qztest::PostEffectTest {
protected:
  void SetUp() override {
    qztest::PostEffectTest::SetUp();
    if (HasFatalFailure()) return;
    lookDownZ(mCamera);
    mContext.setCamera(&mCamera);
  }
  qz::qzCamera mCamera;
};

TEST_F(StereoAndDensity, StereoDrawsEachEyeIntoItsBufferAndRestores) {
  for (const bool withStandard : {true, false}) {
    SCOPED_TRACE(withStandard ? "with standard" : "without standard");
    qz::qzOpenGLDefaultPassStereo stereo("stereo");
    auto* pipeline = new RecordingPipeline(withStandard);
    stereo.setSubPipeline(pipeline, true);
    stereo.setCurrentContext(&mContext);
    glDrawBuffer(GL_BACK);
    stereo.run();
    ASSERT_EQ(pipeline->mDraws.size(), 2u);
    const std::string drawn = withStandard ? "standard" : "other";
    EXPECT_EQ(pipeline->mDraws[0].configuration, drawn);
    EXPECT_EQ(pipeline->mDraws[0].camera, &stereo.getStereoCamera().getRightCamera());
    EXPECT_EQ(pipeline->mDraws[0].drawBuffer, GL_BACK_LEFT);
    EXPECT_EQ(pipeline->mDraws[0].error, GLenum(GL_NO_ERROR));
    EXPECT_EQ(pipeline->mDraws[1].configuration, drawn);
    EXPECT_EQ(pipeline->mDraws[1].camera, &stereo.getStereoCamera().getLeftCamera());
    // No stereo visual: the right buffer is refused and the left one stays.
    EXPECT_EQ(pipeline->mDraws[1].error, GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(mContext.getCamera(), &mCamera);
    EXPECT_EQ(pipeline->getActiveConfiguration(), "other");
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    EXPECT_EQ(buffer, GL_BACK);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

/// Publishes the visible set for the density pass.
class VisibleSetSource : public qz::qzOpenGLPass {
public:
  VisibleSetSource() : qz::qzOpenGLPass("visible") {}
  void run() override {}
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    qz::qzGenericPassPipeline::DeclareOutputVariable("VisibleSet", "qzVisibleSet*", &mVisible, context);
  }
  std::vector<qz::qzRenderableSpatial*> mVisible;
};

class Density : public StereoAndDensity {
protected:
  void SetUp() override {
    StereoAndDensity::SetUp();
    if (HasFatalFailure()) return;
    mSource = new VisibleSetSource();
    mPipeline = std::make_unique<qz::qzGenericPassPipeline>();
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    configuration.pushPass(mSource);
    configuration.pushPass(new qz::qzTriangleDensityPass("density"));
    ASSERT_TRUE(mPipeline->addConfiguration(configuration));
    ASSERT_TRUE(mPipeline->activateConfiguration("test", true));
    // The back buffer starts red.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    mPipeline.reset();
    mQuads.clear();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    StereoAndDensity::TearDown();
  }
  /// A 2 x 2 quad facing the eye at depth z, centred on x.
  void quad(float x, float z) {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    qz::qzStandardMesh standard(attributes, false, nullptr);
    qz::qzPointer<qz::qzGeometry> quad(standard.Rectangle(2, 2, 1.0f, 1.0f));
    quad->editLocalTransform(true).SetTranslate({x, 0.0f, z});
    quad->UpdateGS(true);
    mSource->mVisible.push_back(quad.get());
    mQuads.push_back(quad);
  }
  VisibleSetSource* mSource = nullptr; // owned by the pipeline
  std::unique_ptr<qz::qzGenericPassPipeline> mPipeline;
  std::vector<qz::qzPointer<qz::qzGeometry>> mQuads;
};

TEST_F(Density, WithoutItsProgramNothingChanges) {
  mRenderer->getShaderManager()->destroyShaderMap();
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  mPipeline->draw(&mContext, true);
  EXPECT_EQ(qztest::GLTestContext::readPixel(32, 32)[0], 255);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLfloat clear[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[2], 1.0f);
}

TEST_F(Density, AnEmptySetClearsToBlack) {
  mPipeline->draw(&mContext, true);
  EXPECT_EQ(qztest::GLTestContext::readPixel(32, 32), (std::array<unsigned char, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(Density, StackedSurfacesAddOneUnitEach) {
  // Three quads behind one another in the middle, one alone to the left.
  quad(0.0f, -5.0f);
  quad(0.0f, -6.0f);
  quad(0.0f, -7.0f);
  quad(-6.0f, -8.0f);
  mPipeline->draw(&mContext, true);
  glDisable(GL_CULL_FACE);
  const int one = qztest::GLTestContext::readPixel(4, 32)[0];
  EXPECT_GT(one, 10);
  EXPECT_NEAR(qztest::GLTestContext::readPixel(32, 32)[0], 3 * one, 1);
  EXPECT_EQ(qztest::GLTestContext::readPixel(32, 60)[0], 0);
}

} // namespace
