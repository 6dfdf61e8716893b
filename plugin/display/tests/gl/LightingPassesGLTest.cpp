// The display's G-buffer, lighting and blend passes over the viewer's
// deferred OpenGL engine (the kernel's test host, a real engine on a current
// Mesa context): pipelines of the real passes over G-buffers and textures
// written by the tests, read back and compared with CPU ports.

#include <LumerisPlugin/BRDFPass.h>
#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/CreateGBufferPass.h>
#include <LumerisPlugin/MaterialManager.h>
#include <LumerisPlugin/RenderingMetaPass.h>

#include "GLTestContext.h"
#include "JpegImageDriver.h"
#include "TestHost.h"
#include "XmlMaterialDriver.h"

#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/GBufferFormat.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzLightVisibilityPass.h>
#include <qzRendering/qzMaterialStateTable.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTextFileManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>

#include <GL/glew.h>

#include <QDateTime>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = qztest::GLTestContext::kSize;

using Pipeline = qz::qzGenericPassPipeline;

/// A pass of the test: runs a function inside the frame, and declares the
/// variables given.
class StepPass : public qz::qzOpenGLPass {
public:
  StepPass(std::function<void(qz::qzOpenGLPassRenderingContext&)> step,
           std::function<void(qz::qzGenericPassPipelineCompileContext*)> declare = {})
      : qz::qzOpenGLPass("step"), mStep(std::move(step)), mDeclare(std::move(declare)) {}
  void run() override {
    if (mStep && mCurrentContext) mStep(*mCurrentContext);
  }
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    if (mDeclare) mDeclare(context);
  }

private:
  std::function<void(qz::qzOpenGLPassRenderingContext&)> mStep;
  std::function<void(qz::qzGenericPassPipelineCompileContext*)> mDeclare;
};

/// One rectangle of the G-buffer as the fill shaders would write it.
struct GBufferPixel {
  int x0, x1;
  std::array<float, 4> normalAndLow;
  std::array<float, 4> idAndHigh;
  float depth;
};

/// Writes the rectangles into the bound G-buffer frame buffer.
void WriteGBuffer(qz::FrameBufferObject& gbuffer, const std::vector<GBufferPixel>& pixels) {
  if (!gbuffer.beginCapture(false, 0)) return;
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  for (const GBufferPixel& p : pixels) {
    glScissor(p.x0, 0, p.x1 - p.x0, kSize);
    glClearBufferfv(GL_COLOR, 0, p.normalAndLow.data());
    glClearBufferfv(GL_COLOR, 1, p.idAndHigh.data());
    glClearBufferfi(GL_DEPTH_STENCIL, 0, p.depth, 0);
  }
  glDisable(GL_SCISSOR_TEST);
  gbuffer.endCapture();
}

std::vector<float> ReadTexture(std::uint32_t texture) {
  std::vector<float> texels(std::size_t(kSize) * kSize * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

std::array<float, 4> At(const std::vector<float>& texels, int x, int y) {
  const std::size_t i = (std::size_t(y) * kSize + std::size_t(x)) * 4;
  return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
}

class DisplayPassesGL : public ::testing::Test {
protected:
  void SetUp() override {
    // The light and blend programs are written for a compatibility
    // context, which the program's Qt context is not: the rendering tests'
    // GLX context is current for these tests, the Qt one again afterwards.
    mQtContext = QOpenGLContext::currentContext();
    mQtSurface = mQtContext ? mQtContext->surface() : nullptr;
    std::string error;
    ASSERT_TRUE(qztest::GLTestContext::makeCurrent(&error)) << error;
    // The scene graph's file managers, which a viewer's start makes.
    qz::initializeQzSceneGraph();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&mCatalogueReader, true);
    qz::qzIoManager::edit().editImageIOManager().registerDriver(&mJpeg, true);
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.renderer = new kal::qzDMRenderer(&app);
    app.getSettings().setValue(QStringLiteral("engine"), "deferred");
    ASSERT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
    app.renderer->getEngine()->initializeEngine();
    renderer = qz::qzGLRenderer::GetGLRenderer();
    ASSERT_NE(renderer, nullptr);
    // The engine reads its catalogue at its first frame; these pipelines
    // draw without it.
    qz::qzShaderMgr& shaders = *renderer->getShaderManager();
    shaders.setGLSLCompilationCheckFlags(true, true, false);
    if (!shaders.get("kvDirectional")) shaders.parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
    ASSERT_NE(shaders.get("kvDirectional"), nullptr);
    materials = std::make_unique<kv::client::MaterialManager>(&app);
    scene = new qz::qzScene();
    camera.SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
    camera.updateMatrices();
    context.mScene = scene.get();
    context.mShaderMgr = renderer->getShaderManager();
    context.mTextureManager = renderer->getTextureManager();
    context.setViewport(Wm4::Vector2<int>(kSize, kSize), true, Wm4::Vector2<int>(0, 0));
    context.setContextSize(Wm4::Vector2<int>(kSize, kSize));
    context.setCamera(&camera);
    renderer->forceGlViewport(0, 0, kSize, kSize);
  }
  void TearDown() override {
    pipeline.reset();
    materials.reset();
    scene = nullptr;
    delete app.renderer;
    delete app.manager;
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&mCatalogueReader);
    qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&mJpeg);
    qz::terminateQzSceneGraph();
    if (mQtContext) mQtContext->makeCurrent(mQtSurface);
  }

  /// The display's G-buffer layout.
  static qz::GBufferFormat Format() {
    qz::GBufferFormat format;
    format.mTarget = GL_TEXTURE_2D;
    format.mDepthFormat = GL_DEPTH24_STENCIL8;
    format.mColorPrecision = 0;
    format.mColorTargets = {{1, "GBUFFER_COLOR"}, {1, "INSTANCE_ID"}};
    format.mDepthTextureMode = 1;
    format.mDepthVariableName = "GBUFFER_DEPTH";
    return format;
  }

  void build(const std::vector<qz::qzGenericPass*>& passes) {
    pipeline = std::make_unique<Pipeline>();
    Pipeline::Configuration configuration("test", "");
    for (qz::qzGenericPass* pass : passes) configuration.pushPass(pass);
    ASSERT_TRUE(pipeline->addConfiguration(configuration));
    ASSERT_TRUE(pipeline->activateConfiguration("test", true));
  }
  void frame() {
    // The tables and the material texture go to the card as the engine's
    // controllers do before a draw.
    for (const qz::qzMaterialStateTable* table : {&materials->getStreamedTable(), &materials->getSceneItemTable()}) {
      auto* editable = const_cast<qz::qzMaterialStateTable*>(table);
      editable->updateController(&context);
      editable->beforeDraw(&context);
    }
    pipeline->draw(&context, true);
  }

  void addMaterial(std::uint32_t index, const Wm4::ColorRGB& diffuse) {
    qz::qzPointer<qz::qzMaterialState> state(new qz::qzMaterialState());
    state->setDiffuse(diffuse);
    state->setSpecular(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    state->setSpecularLevel(0.0f);
    held.push_back(state);
    materials->instanciateMaterial(state.get(), nullptr, QStringLiteral("m%1").arg(index), -1, kal::MaterialId(index));
  }

  kaltest::TestApplication app;
  qz::qzGLRenderer* renderer = nullptr;
  std::unique_ptr<kv::client::MaterialManager> materials;
  std::vector<qz::qzPointer<qz::qzMaterialState>> held;
  qz::qzPointer<qz::qzScene> scene;
  qz::qzCamera camera;
  qz::qzOpenGLPassRenderingContext context;
  std::unique_ptr<Pipeline> pipeline;
  // The rendering tests' catalogue and JPEG readers (the viewer's own come
  // with its driver libraries, which this program does not load).
  qztest::XmlMaterialDriver mCatalogueReader;
  qztest::JpegImageDriver mJpeg;
  QOpenGLContext* mQtContext = nullptr;
  QSurface* mQtSurface = nullptr;
};

/// The G-buffer pass, a writer of chosen ids, the lights and the display's
/// BRDF pass; "IsRenderableOTFItems" declared when asked.
struct LitPipeline {
  kv::CreateGBufferPass* gbuffer = nullptr;
  kv::BRDFPass* brdf = nullptr;
  std::unique_ptr<qz::qzLight> light;
  qz::qzVisibleLights lights;
  bool renderable = true;
};

TEST_F(DisplayPassesGL, LightsReadEachPixelsMaterialFromTheTables) {
  // Decoys at the neighbouring indices: a wrong address shows another hue.
  const Wm4::ColorRGB red(0.9f, 0.1f, 0.1f), green(0.1f, 0.9f, 0.1f), blue(0.1f, 0.1f, 0.9f),
      grey(0.5f, 0.5f, 0.5f);
  for (std::uint32_t decoy : {5u, 7u, 127u, 129u, 256u}) addMaterial(decoy, grey);
  addMaterial(6, red);
  addMaterial(128, green);
  addMaterial(8, blue);
  materials->setMaxGeometryInstanceId(70'001);
  materials->setInstanceMaterial(70'000, 128);
  materials->setInstanceMaterial(69'999, 5);
  // The scene-item table holds entries 0 and 1.
  materials->setInstanceMaterial(kv::client::MaterialManager::kSceneItemBit | 1u, 8);

  LitPipeline lit;
  lit.gbuffer = new kv::CreateGBufferPass("mainPipe");
  lit.gbuffer->setFormat(Format());
  lit.gbuffer->setClear(true);
  lit.brdf = new kv::BRDFPass("SubPipe", "no-such-environment", materials.get(), true);
  lit.light = std::make_unique<qz::qzLight>(qz::qzLight::LT_DIRECTIONAL);
  lit.light->setDirection({0.0f, 0.0f, -1.0f});
  lit.light->setDiffuse({1.0f, 1.0f, 1.0f});
  lit.light->setIntensity(1.0f);
  // A beam wide enough for the whole view, from behind the camera.
  lit.light->setPosition({0.0f, 0.0f, 20.0f});
  lit.light->setFalloff(1000.0f);
  lit.light->setHotSpot(1000.0f);
  lit.lights = {{lit.light.get(), true}};
  // View space looks along +z: a surface facing the viewer has normal -z.
  const float normal[3] = {0.0f, 0.0f, -1.0f};
  // Material id 5 (index 6); instance 70,000 without a material (streamed
  // entry 70,000: index 128, the first of row 1); scene item 1 (entry 1).
  const std::vector<GBufferPixel> pixels = {
      {0, 16, {normal[0], normal[1], normal[2], 5.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.5f},
      {16, 32, {normal[0], normal[1], normal[2], 0.0f}, {368.0f, 34.0f, 0.0f, 0.0f}, 0.5f},
      {32, 48, {normal[0], normal[1], normal[2], 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 0.5f}};
  build({lit.gbuffer, new StepPass([&](qz::qzOpenGLPassRenderingContext&) { WriteGBuffer(*lit.gbuffer->getFBO(), pixels); }),
         new StepPass({}, [&](qz::qzGenericPassPipelineCompileContext* c) {
           Pipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", &lit.lights, c);
           Pipeline::DeclareOutputVariable("IsRenderableOTFItems", "bool", &lit.renderable, c);
         }),
         lit.brdf});
  frame();
  const qz::TextureReference out = lit.brdf->getAccumLightingFBO()->getBoundTexture(0);
  ASSERT_TRUE(out.isValid());
  const std::vector<float> image = ReadTexture(out.getTextureId());
  renderer->getTextureManager()->releaseAllDynamicTextures();

  struct Case {
    const char* what;
    int x;
    Wm4::ColorRGB expected;
  };
  for (const Case& c : {Case{"material id 5", 8, red}, Case{"streamed instance 70,000", 24, green},
                        Case{"scene item 1", 40, blue}}) {
    SCOPED_TRACE(c.what);
    const std::array<float, 4> texel = At(image, c.x, kSize / 2);
    // Lit by a white light along the normal: the diffuse colour times one
    // common factor.
    const float scale = texel[0] + texel[1] + texel[2];
    ASSERT_GT(scale, 0.05f) << "the pixel is lit";
    const float expectedSum = c.expected[0] + c.expected[1] + c.expected[2];
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(texel[std::size_t(channel)] / scale, c.expected[channel] / expectedSum, 1e-2) << channel;
  }

  // Nothing to light in this sub-pipeline: the colour is cleared only.
  lit.renderable = false;
  frame();
  const qz::TextureReference cleared = lit.brdf->getAccumLightingFBO()->getBoundTexture(0);
  ASSERT_TRUE(cleared.isValid());
  const std::array<float, 4> texel = At(ReadTexture(cleared.getTextureId()), 8, kSize / 2);
  EXPECT_EQ(texel, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  renderer->getTextureManager()->releaseAllDynamicTextures();
}

} // namespace
