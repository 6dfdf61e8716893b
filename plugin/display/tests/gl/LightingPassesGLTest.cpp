// The display's G-buffer, lighting and blend passes over the viewer's
// deferred OpenGL engine (the kernel's test host, a real engine on a current
// Mesa context): pipelines of the real passes over G-buffers and textures
// written by the tests, read back and compared with CPU ports.

#include <LumerisPlugin/BRDFPass.h>
#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/CreateGBufferPass.h>
#include <LumerisPlugin/FillGBufferHighDefPass.h>
#include <LumerisPlugin/MaterialManager.h>
#include <LumerisPlugin/RenderingMetaPass.h>
#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>

#include <LiveGenGraphics/ofFillGBufferLowDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "GLTestContext.h"
#include "JpegImageDriver.h"
#include "QzLogCapture.h"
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
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzTexture.h>

#include <GL/glew.h>

#include <QDateTime>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests place their bands with literal columns such as 16, 48, 56 and 64 and sample between
// them, so those numbers assume an image 64 pixels wide.
constexpr int kSize = qztest::GLTestContext::kSize;

using Pipeline = qz::qzGenericPassPipeline;

/// A pass of the test: runs a function inside the frame, and declares the
/// variables given.
class StepPass : public qz::qzOpenGLPass {
public:
  // Either function may be left empty. A pass with only declare draws nothing and serves to
  // publish variables to the passes after it. The lambdas mostly capture locals of the test by
  // reference while the pipeline lives until TearDown, so frames may be drawn only while those
  // locals exist.
  StepPass(std::function<void(qz::qzOpenGLPassRenderingContext&)> step,
           std::function<void(qz::qzGenericPassPipelineCompileContext*)> declare = {})
      : qz::qzOpenGLPass("step"), mStep(std::move(step)), mDeclare(std::move(declare)) {}
  // Does nothing without a current context, because the step takes it by reference.
  void run() override {
    if (mStep && mCurrentContext) mStep(*mCurrentContext);
  }
  // Runs while build() activates the configuration, not in a frame. What is declared is the
  // address of a variable, so a test can change the variable between frames without building
  // again.
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override {
    if (mDeclare) mDeclare(context);
  }

private:
  std::function<void(qz::qzOpenGLPassRenderingContext&)> mStep;
  std::function<void(qz::qzGenericPassPipelineCompileContext*)> mDeclare;
};

/// One rectangle of the G-buffer as the fill shaders would write it.
struct GBufferPixel {
  // Columns x0 up to but not including x1, over the full height of the image. Tests can therefore
  // sample any row and need to choose only the column.
  int x0, x1;
  // The normal in the first three channels and the material id in the fourth. The id is one less
  // than the material's table index, so 5.0f selects the material added at index 6, and 0 leaves
  // the choice to the instance.
  std::array<float, 4> normalAndLow;
  // The instance id in base 2048, lowest channel first: {368, 34, 0} is 34 * 2048 + 368 = 70,000.
  // A negative sum means a scene item, so {-1, 0, 0} is scene item 1.
  std::array<float, 4> idAndHigh;
  float depth;
};

/// Writes the rectangles into the bound G-buffer frame buffer.
void WriteGBuffer(qz::FrameBufferObject& gbuffer, const std::vector<GBufferPixel>& pixels) {
  if (!gbuffer.beginCapture(false, 0)) return;
  // The scissor box confines the buffer clears below to one rectangle, which lets exact float
  // values be written without a shader or geometry.
  glEnable(GL_SCISSOR_TEST);
  // Clears obey the depth mask. If an earlier pass had left it off, the depth would silently keep
  // its old value.
  glDepthMask(GL_TRUE);
  for (const GBufferPixel& p : pixels) {
    glScissor(p.x0, 0, p.x1 - p.x0, kSize);
    // Draw buffers 0 and 1 follow the order of the colour targets in Format(): GBUFFER_COLOR
    // first, then INSTANCE_ID. Changing that order means changing these two indices.
    glClearBufferfv(GL_COLOR, 0, p.normalAndLow.data());
    glClearBufferfv(GL_COLOR, 1, p.idAndHigh.data());
    glClearBufferfi(GL_DEPTH_STENCIL, 0, p.depth, 0);
  }
  // Left on, the scissor would clip the passes that follow to the last rectangle.
  glDisable(GL_SCISSOR_TEST);
  gbuffer.endCapture();
}

// Returns four floats per texel, bottom row first. The buffer is sized for kSize by kSize, and
// glGetTexImage writes the whole level, so the texture must not be larger than that.
std::vector<float> ReadTexture(std::uint32_t texture) {
  std::vector<float> texels(std::size_t(kSize) * kSize * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

// Four floats per texel, row by row: in an image 64 wide, (8, 32) starts at (32 * 64 + 8) * 4 =
// 8224. Coordinates are not checked, so callers first make sure that the image isn't empty.
std::array<float, 4> At(const std::vector<float>& texels, int x, int y) {
  const std::size_t i = (std::size_t(y) * kSize + std::size_t(x)) * 4;
  return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
}

// Sets up a deferred engine, its shaders and a material manager, but draws through a pipeline and
// a context of its own. A test adds materials, calls build() with its passes in running order and
// then frame() as often as it needs. After reading a result it releases the dynamic textures, so
// that the next frame can request them again.
class DisplayPassesGL : public ::testing::Test {
protected:
  void SetUp() override {
    // The light and blend programs are written for a compatibility
    // context, which the program's Qt context is not: the rendering tests'
    // GLX context is current for these tests, the Qt one again afterwards.
    mQtContext = QOpenGLContext::currentContext();
    // The surface is kept along with the context because makeCurrent() in TearDown needs both.
    // Without a Qt context both stay null and nothing is restored.
    mQtSurface = mQtContext ? mQtContext->surface() : nullptr;
    std::string error;
    // The steps below create OpenGL objects, so a failure here has to end the set-up.
    ASSERT_TRUE(qztest::GLTestContext::makeCurrent(&error)) << error;
    // The scene graph's file managers, which a viewer's start makes.
    qz::initializeQzSceneGraph();
    // The managers get the addresses of two fixture members, so TearDown has to unregister both
    // before the fixture is destroyed.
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
    // Parsed only if the program isn't known yet, so a shader manager that already holds the
    // catalogue isn't given it a second time.
    if (!shaders.get("kvDirectional")) shaders.parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
    ASSERT_NE(shaders.get("kvDirectional"), nullptr);
    materials = std::make_unique<kv::client::MaterialManager>(&app);
    scene = new qz::qzScene();
    // Location, view direction, up and right: the camera stands at z = 10 and looks down the
    // negative z axis at the origin. The lights of the tests are placed relative to this position.
    camera.SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
    camera.updateMatrices();
    // The context is filled by hand because these pipelines are not drawn through the engine. The
    // passes take the scene, shaders, textures, camera and sizes from here.
    context.mScene = scene.get();
    context.mShaderMgr = renderer->getShaderManager();
    context.mTextureManager = renderer->getTextureManager();
    context.setViewport(Wm4::Vector2<int>(kSize, kSize), true, Wm4::Vector2<int>(0, 0));
    context.setContextSize(Wm4::Vector2<int>(kSize, kSize));
    context.setCamera(&camera);
    renderer->forceGlViewport(0, 0, kSize, kSize);
  }
  void TearDown() override {
    // The order matters: the BRDF pass was given a raw pointer to the material manager, so the
    // pipeline goes first. Materials and scene follow while the renderer still exists, then the
    // renderer and its manager.
    pipeline.reset();
    materials.reset();
    scene = nullptr;
    delete app.renderer;
    delete app.manager;
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&mCatalogueReader);
    qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&mJpeg);
    qz::terminateQzSceneGraph();
    // Comes last, since the deletions above need the context in which their OpenGL objects were
    // made.
    if (mQtContext) mQtContext->makeCurrent(mQtSurface);
  }

  /// The display's G-buffer layout.
  static qz::GBufferFormat Format() {
    // The names are those under which the textures are published, so later passes and the tests
    // find them by the same strings. The packed depth and stencil format is also the reason why
    // the tests clear depth and stencil together and pack their depth words.
    qz::GBufferFormat format;
    format.mTarget = GL_TEXTURE_2D;
    format.mDepthFormat = GL_DEPTH24_STENCIL8;
    format.mColorPrecision = 0;
    format.mColorTargets = {{1, "GBUFFER_COLOR"}, {1, "INSTANCE_ID"}};
    format.mDepthTextureMode = 1;
    format.mDepthVariableName = "GBUFFER_DEPTH";
    return format;
  }

  // Passes run in the order of the list, so one that writes or declares something has to stand
  // before the one that reads it. Tests hand over passes made with new and don't delete them. A
  // second call replaces the pipeline, and the pass pointers of the first should not be used after
  // it.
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
      // The manager hands its tables out as const, but uploading changes their state. The update
      // has to come before beforeDraw(), and both before the pipeline draws, or the shaders would
      // read the tables as they were before the test's latest changes.
      auto* editable = const_cast<qz::qzMaterialStateTable*>(table);
      editable->updateController(&context);
      editable->beforeDraw(&context);
    }
    pipeline->draw(&context, true);
  }

  // The index is that of the material table; a G-buffer pixel names the same material with index -
  // 1. With the default specular of 0, level and shininess are 0 too, so the lit colour is the
  // diffuse colour times the light, which the hue comparison relies on.
  void addMaterial(std::uint32_t index, const Wm4::ColorRGB& diffuse, float specular = 0.0f) {
    qz::qzPointer<qz::qzMaterialState> state(new qz::qzMaterialState());
    state->setDiffuse(diffuse);
    state->setSpecular(Wm4::ColorRGB(specular, specular, specular));
    state->setSpecularLevel(specular > 0.0f ? 1.0f : 0.0f);
    state->setShininess(specular > 0.0f ? 40.0f : 0.0f);
    // Holds a reference for the whole test, so the state stays alive whatever the manager does
    // with the plain pointer it gets.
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
  // Plain pointers to passes that are handed to build(). They are kept to reach the frame buffers
  // between frames.
  kv::CreateGBufferPass* gbuffer = nullptr;
  kv::BRDFPass* brdf = nullptr;
  std::unique_ptr<qz::qzLight> light;
  // Holds plain pointers to lights, each with a visible flag. The list and the flag below are
  // published by address, so both must outlive the frames that read them.
  qz::qzVisibleLights lights;
  bool renderable = true;
};

// Each band of the image finds its material by another route: directly by material id, through the
// streamed instance table, or through the scene-item table. The target materials have distinct
// hues and the decoys are grey, so the hue of a lit pixel tells which table entry the shader read.
TEST_F(DisplayPassesGL, LightsReadEachPixelsMaterialFromTheTables) {
  // Decoys at the neighbouring indices: a wrong address shows another hue.
  const Wm4::ColorRGB red(0.9f, 0.1f, 0.1f), green(0.1f, 0.9f, 0.1f), blue(0.1f, 0.1f, 0.9f),
      grey(0.5f, 0.5f, 0.5f);
  // 5 and 7 surround 6, and 127 and 129 surround 128, to catch an address that is off by one. 256
  // starts row 2 of the table as 128 starts row 1, to catch a wrong row.
  for (std::uint32_t decoy : {5u, 7u, 127u, 129u, 256u}) addMaterial(decoy, grey);
  addMaterial(6, red);
  addMaterial(128, green);
  addMaterial(8, blue);
  // The highest id is set first, so that the entries for 69,999 and 70,000 exist when they are
  // written. It is one above the tested id, so the test doesn't sit on the last entry.
  materials->setMaxGeometryInstanceId(70'001);
  materials->setInstanceMaterial(70'000, 128);
  // The neighbour of the tested instance gets a grey material, so a lookup that lands one entry
  // too low shows grey instead of green.
  materials->setInstanceMaterial(69'999, 5);
  // The scene-item table holds entries 0 and 1.
  materials->setInstanceMaterial(kv::client::MaterialManager::kSceneItemBit | 1u, 8);

  LitPipeline lit;
  lit.gbuffer = new kv::CreateGBufferPass("mainPipe");
  lit.gbuffer->setFormat(Format());
  lit.gbuffer->setClear(true);
  // The generated environment map: the ambient term reads the materials too.
  lit.brdf = new kv::BRDFPass("SubPipe", "./resources/Envmaps", materials.get(), true);
  context.mAmbientColor = Wm4::ColorRGB(0.2f, 0.2f, 0.2f);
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
      {32, 48, {normal[0], normal[1], normal[2], 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 0.5f},
      // The last depth step before the far plane is a surface too; beyond
      // x = 56 nothing was drawn (the G-buffer's cleared depth of 1).
      {48, 56, {normal[0], normal[1], normal[2], 5.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 16777214.0f / 16777215.0f}};
  // The G-buffer is made and cleared, then the bands are written over the cleared values. The
  // variables are declared before the BRDF pass, which looks them up by name.
  build({lit.gbuffer,
         new StepPass([&](qz::qzOpenGLPassRenderingContext&) { WriteGBuffer(*lit.gbuffer->getFBO(), pixels); }),
         new StepPass({}, [&](qz::qzGenericPassPipelineCompileContext* c) {
           Pipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", &lit.lights, c);
           Pipeline::DeclareOutputVariable("IsRenderableOTFItems", "bool", &lit.renderable, c);
         }),
         lit.brdf});
  struct Case {
    const char* what;
    int x;
    Wm4::ColorRGB expected;
  };
  // Draws one frame and checks the hue in the middle of each band. It is called with and without
  // the light, because the ambient draw and the light's own contribution both have to find the
  // right material.
  auto check = [&](const char* lighting) {
    SCOPED_TRACE(lighting);
    frame();
    const qz::TextureReference out = lit.brdf->getAccumLightingFBO()->getBoundTexture(0);
    ASSERT_TRUE(out.isValid());
    const std::vector<float> image = ReadTexture(out.getTextureId());
    // Only after the read-back: releasing hands the textures to the pool, where another request
    // may take them.
    renderer->getTextureManager()->releaseAllDynamicTextures();
    for (const Case& c : {Case{"material id 5", 8, red}, Case{"streamed instance 70,000", 24, green},
                          Case{"scene item 1", 40, blue}, Case{"material id 5 at the far plane", 52, red}}) {
      SCOPED_TRACE(c.what);
      const std::array<float, 4> texel = At(image, c.x, kSize / 2);
      // A grey ambient and a white light along the normal, without
      // specular: the diffuse colour times one common factor.
      const float scale = texel[0] + texel[1] + texel[2];
      // Guards the division below: a nearly black pixel has no meaningful hue. For red the
      // expected shares are 0.9 / 1.1 = 0.82 and twice 0.1 / 1.1 = 0.09, while a grey decoy would
      // give 0.33 in each channel.
      ASSERT_GT(scale, 0.05f) << "the pixel is lit";
      const float expectedSum = c.expected[0] + c.expected[1] + c.expected[2];
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(texel[std::size_t(channel)] / scale, c.expected[channel] / expectedSum, 1e-2) << channel;
    }
    // Neither the ambient term nor the light touches a pixel where nothing
    // was drawn: the blend shows the background there.
    EXPECT_EQ(At(image, 60, kSize / 2), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  };
  check("ambient and light");
  // Without the light the ambient term alone shows the materials.
  lit.light->setIntensity(0.0f);
  check("ambient alone");
  lit.light->setIntensity(1.0f);

  // Nothing to light in this sub-pipeline: the colour is cleared only.
  lit.renderable = false;
  frame();
  const qz::TextureReference cleared = lit.brdf->getAccumLightingFBO()->getBoundTexture(0);
  ASSERT_TRUE(cleared.isValid());
  const std::array<float, 4> texel = At(ReadTexture(cleared.getTextureId()), 8, kSize / 2);
  EXPECT_EQ(texel, (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
  renderer->getTextureManager()->releaseAllDynamicTextures();
}

// Draws each set of lights twice, once with a program that adds several lights within the ambient
// draw and once with every light drawn by itself, and requires the same picture. The counts and
// the statistics text show which way was taken, since equal pictures alone would also come from a
// pass that never folds.
TEST_F(DisplayPassesGL, TheLightsOverTheViewAreAddedInTheAmbientDrawAsOneByOne) {
  addMaterial(6, Wm4::ColorRGB(0.9f, 0.3f, 0.2f), 0.4f);
  addMaterial(8, Wm4::ColorRGB(0.2f, 0.5f, 0.9f));
  materials->setMaxGeometryInstanceId(16);
  auto* gbuffer = new kv::CreateGBufferPass("mainPipe");
  gbuffer->setFormat(Format());
  gbuffer->setClear(true);
  auto* brdf = new kv::BRDFPass("SubPipe", "./resources/Envmaps", materials.get(), true);
  context.mAmbientColor = Wm4::ColorRGB(0.2f, 0.2f, 0.2f);
  // Surfaces of both materials turned several ways at several depths;
  // nothing drawn beyond x = 56.
  auto unit = [](float x, float y, float z) {
    // The G-buffer holds unit normals. Without the division, a longer vector would change the
    // brightness of the surface.
    const float length = std::sqrt(x * x + y * y + z * z);
    return std::array<float, 3>{x / length, y / length, z / length};
  };
  std::vector<GBufferPixel> pixels;
  const std::array<float, 3> normals[] = {unit(0, 0, -1), unit(0.5f, 0.2f, -1), unit(-0.6f, 0.4f, -1),
                                          unit(0.1f, -0.7f, -1)};
  for (int band = 0; band < 7; ++band) {
    // Seven bands of eight columns end at x = 56. Normals repeat after four bands, materials after
    // two and depths after five, so no two bands are alike. Band 5, for example, has normal 1,
    // material id 7 and depth 0.3.
    const std::array<float, 3>& n = normals[band % 4];
    pixels.push_back({band * 8, band * 8 + 8, {n[0], n[1], n[2], band % 2 ? 7.0f : 5.0f}, {0, 0, 0, 0},
                      0.3f + 0.1f * float(band % 5)});
  }
  std::vector<std::unique_ptr<qz::qzLight>> owned;
  // Makes a light and keeps it in owned, because the light lists store plain pointers. Directional
  // lights get a beam wide enough for the whole view; spots and points get narrower values, so
  // that their falloff takes part in the comparison.
  auto light = [&](qz::qzLight::LightType type, Wm4::Vector3<float> position, Wm4::Vector3<float> direction,
                   float intensity) {
    owned.push_back(std::make_unique<qz::qzLight>(type));
    qz::qzLight& l = *owned.back();
    l.setPosition(position);
    l.setDirection(direction);
    l.setDiffuse({1.0f, 0.9f, 0.8f});
    l.setIntensity(intensity);
    l.setFalloff(type == qz::qzLight::LT_DIRECTIONAL ? 1000.0f : 70.0f);
    l.setHotSpot(type == qz::qzLight::LT_DIRECTIONAL ? 1000.0f : 20.0f);
    l.setAngle(0.7f);
    return &l;
  };
  qz::qzLight* beam = light(qz::qzLight::LT_DIRECTIONAL, {0, 0, 20}, {0.3f, -0.2f, -1}, 0.8f);
  qz::qzLight* spot = light(qz::qzLight::LT_SPOT, {1, 1, 15}, {0, 0, -1}, 1.5f);
  qz::qzLight* omni = light(qz::qzLight::LT_POINT, {1.5f, 1.0f, 9.5f}, {0, 0, -1}, 0.6f);
  qz::qzLight* bounded = light(qz::qzLight::LT_DIRECTIONAL, {0, 0, 20}, {0, 0, -1}, 0.5f);
  // A far attenuation range is what sets this light apart from the other directional ones. It
  // counts in the statistics but not among the folded lights, so it is drawn by itself in both
  // runs.
  bounded->setFarOn(1.0f);
  bounded->setFarAttenuationStart(5.0f);
  bounded->setFarAttenuationEnd(40.0f);
  qz::qzLight* diffuseOnly = light(qz::qzLight::LT_DIRECTIONAL, {0, 0, 20}, {-0.4f, 0.1f, -1}, 0.7f);
  diffuseOnly->setSpecularUsed(false);
  // Much brighter than the others and never marked visible, so the pass must leave it out of both
  // the statistics and the folded count.
  qz::qzLight* hidden = light(qz::qzLight::LT_SPOT, {0, 0, 20}, {0, 0, -1}, 3.0f);
  qz::qzLight* spotNoDiffuse = light(qz::qzLight::LT_SPOT, {-1, 0, 14}, {0.1f, 0, -1}, 1.2f);
  spotNoDiffuse->setDiffuseUsed(false);
  qz::qzLight* omniNoSpecular = light(qz::qzLight::LT_POINT, {-1.0f, 0.5f, 9.0f}, {0, 0, -1}, 0.9f);
  omniNoSpecular->setSpecularUsed(false);
  std::vector<qz::qzLight*> beams;
  // Ten weak lights with different directions, x from -0.5 to 0.4 and y from 0 to 0.45. A light
  // that is dropped, doubled or swapped for another therefore changes the sum.
  for (int i = 0; i < 10; ++i)
    beams.push_back(light(qz::qzLight::LT_DIRECTIONAL, {0, 0, 20}, {0.1f * float(i - 5), 0.05f * float(i), -1}, 0.15f));

  qz::qzVisibleLights lights;
  bool renderable = true;
  build({gbuffer, new StepPass([&](qz::qzOpenGLPassRenderingContext&) { WriteGBuffer(*gbuffer->getFBO(), pixels); }),
         new StepPass({}, [&](qz::qzGenericPassPipelineCompileContext* c) {
           Pipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", &lights, c);
           Pipeline::DeclareOutputVariable("IsRenderableOTFItems", "bool", &renderable, c);
         }),
         brdf});
  struct Drawn {
    std::vector<float> image;
    std::string stats;
    std::size_t folded;
    /// What the pass leaves for the next one.
    bool blending;
    bool culling;
  };
  // Draws one frame with the named folding program; an empty name turns folding off. Everything
  // the checks need is copied into the result before the textures are released.
  auto draw = [&](const std::string& program) {
    brdf->setFoldedLightingProgram(program);
    // The result is dropped on purpose: only the text read after the frame is compared.
    brdf->getStats();
    frame();
    // The blend and culling states are read directly after the frame, before the read-back or a
    // later draw can touch them.
    Drawn drawn{{}, brdf->getStats(), brdf->getFoldedLightCount(), glIsEnabled(GL_BLEND) == GL_TRUE,
                glIsEnabled(GL_CULL_FACE) == GL_TRUE};
    const qz::TextureReference out = brdf->getAccumLightingFBO()->getBoundTexture(0);
    EXPECT_TRUE(out.isValid());
    // An invalid texture leaves the image empty, which expectSamePicture() rejects before it reads
    // a pixel.
    if (out.isValid()) drawn.image = ReadTexture(out.getTextureId());
    renderer->getTextureManager()->releaseAllDynamicTextures();
    return drawn;
  };
  // One set of lights with the number expected to be folded and the statistics text. Changes made
  // by a row stay in force for the rows after it, so their order matters.
  struct Row {
    const char* what;
    qz::qzVisibleLights lights;
    std::size_t folded;
    const char* stats;
    /// Done after the previous row's frames, before this row's.
    std::function<void()> change;
  };
  // Lists count beams starting at first, all visible. beamsFrom(2, 8) takes beams 2 to 9, the same
  // number and kind as beamsFrom(0, 8) but not the same lights.
  auto beamsFrom = [&](std::size_t first, std::size_t count) {
    qz::qzVisibleLights list;
    for (std::size_t i = first; i < first + count; ++i) list.push_back({beams[i], true});
    return list;
  };
  // Five lights are visible. Four of them are folded and the bounded one is not: a spot, an omni
  // and two directional lights.
  const qz::qzVisibleLights mixed = {{beam, true}, {spot, true},    {hidden, false},
                                     {omni, true}, {bounded, true}, {diffuseOnly, true}};
  // Six lights here and three beams from the loop make nine: two spots, two omnis and five
  // directional lights. With 8 as the expected count, one has to be drawn outside the ambient
  // draw.
  qz::qzVisibleLights nine = {{beam, true}, {spot, true},           {spotNoDiffuse, true},
                              {omni, true}, {omniNoSpecular, true}, {diffuseOnly, true}};
  for (const qz::qzVisibleLight& b : beamsFrom(0, 3)) nine.push_back(b);
  // The rows depend on each other. The second set of eight beams has the same count and kinds as
  // the set before it, so light data kept from the last frame would show. The rows after the
  // change check the same for moved, recoloured and hidden lights.
  const std::vector<Row> rows = {
      {"one of each kind, a bounded light, a hidden one", mixed, 4, "Send 1 spots, 1 omni and 3 directional lights"},
      {"more lights than one draw adds", beamsFrom(0, 10), qz::qzOpenGLPassBRDF::kMaxFoldedLights,
       "Send 0 spots, 0 omni and 10 directional lights"},
      {"exactly as many as one draw adds", beamsFrom(0, 8), 8, "Send 0 spots, 0 omni and 8 directional lights"},
      {"other lights of the same kinds", beamsFrom(2, 8), 8, "Send 0 spots, 0 omni and 8 directional lights"},
      {"every kind with each part switched off, one light past the draw's", nine, 8,
       "Send 2 spots, 2 omni and 5 directional lights"},
      {"lights moved and recoloured since the last frame", mixed, 4, "Send 1 spots, 1 omni and 3 directional lights",
       [&] {
         beam->setDiffuse({0.3f, 1.0f, 0.2f});
         beam->setIntensity(1.3f);
         spot->setDirection({0.2f, 0.1f, -1.0f});
         omni->setPosition({-1.0f, -1.0f, 9.0f});
       }},
      {"a light hidden since the last frame",
       {{beam, false}, {spot, true}, {hidden, false}, {omni, true}, {bounded, true}, {diffuseOnly, true}},
       3,
       "Send 1 spots, 1 omni and 2 directional lights"},
      {"no lights", {}, 0, "Send 0 spots, 0 omni and 0 directional lights"}};
  // The same sums, rounded once instead of at each half-float addition.
  auto expectSamePicture = [](const Drawn& folded, const Drawn& alone, double lit) {
    // Equal sizes are needed because both images are read at the same positions.
    ASSERT_EQ(folded.image.size(), alone.image.size());
    ASSERT_FALSE(folded.image.empty());
    double largest = 0.0;
    for (int x = 0; x < kSize; ++x)
      for (int channel = 0; channel < 4; ++channel) {
        // One row is enough, as the bands run over the full height. The tolerance is 0.004 up to a
        // value of 1 and grows with it above that, so a channel of 2.0 may differ by 0.008.
        const float expected = At(alone.image, x, kSize / 2)[std::size_t(channel)];
        const float got = At(folded.image, x, kSize / 2)[std::size_t(channel)];
        largest = std::max(largest, double(expected));
        EXPECT_NEAR(got, expected, 4e-3f * std::max(1.0f, std::fabs(expected))) << "x " << x << " channel " << channel;
      }
    // Two black images would also be equal, so the brightest channel must exceed what the set of
    // lights is sure to reach.
    EXPECT_GT(largest, lit) << "the surfaces were lit";
    EXPECT_EQ(At(folded.image, 60, kSize / 2), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}))
        << "nothing drawn, nothing lit";
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.change) row.change();
    lights = row.lights;
    // Both frames use the same lights and differ only in the program, so a difference between them
    // comes from the folding. The folded frame comes first, directly after the row's change, where
    // outdated light data would show.
    const Drawn folded = draw("kvBRDFLighting");
    const Drawn alone = draw("");
    EXPECT_EQ(folded.folded, row.folded);
    EXPECT_EQ(alone.folded, 0u);
    EXPECT_EQ(folded.stats, row.stats);
    EXPECT_EQ(alone.stats, row.stats);
    // The lights drawn one by one are added by blending. The pass must not leave it switched on
    // for the next one, and culling must end the same whichever way was taken.
    EXPECT_FALSE(folded.blending);
    EXPECT_EQ(folded.culling, alone.culling);
    // The ambient term alone gives about 0.2 at its brightest.
    expectSamePicture(folded, alone, row.lights.empty() ? 0.1 : 0.3);
  }

  {
    // A program that cannot be built: the lights are drawn one by one, and
    // each set of lights is reported once, however often the sets alternate.
    qz::qzShaderMgr& shaders = *renderer->getShaderManager();
    // Starts from the working program and adds a line that can't compile, so it fails when it is
    // built and not when it is looked up.
    qz::qzShader* broken = shaders.createShader("brokenFoldedLighting", "kvBRDFLighting", "", 0);
    ASSERT_NE(broken, nullptr);
    broken->setFragmentSource(broken->getFragmentSource() + "\nnot a statement;\n");
    qztest::LogCapture log;
    // Two different sets, each drawn twice in alternation. The fallback must give the right
    // picture each time, while the log gets one report per set and not one per frame.
    for (const qz::qzVisibleLights& set : {mixed, beamsFrom(0, 8), mixed, beamsFrom(0, 8)}) {
      lights = set;
      const Drawn fallback = draw("brokenFoldedLighting");
      const Drawn alone = draw("");
      EXPECT_EQ(fallback.folded, 0u);
      EXPECT_EQ(fallback.stats, alone.stats);
      expectSamePicture(fallback, alone, 0.3);
    }
    int refused = 0;
    // Only the warnings with this text are counted, so other lines in the log don't affect the
    // result.
    for (const qztest::CapturedLine& line : log.lines())
      if (line.type == qz::WARNING && line.message.find("could not be made") != std::string::npos) ++refused;
    EXPECT_EQ(refused, 2);
  }

  // A viewport smaller than the context: a point light's own quad covers
  // the viewport's part only, so it is drawn on its own.
  context.setViewport(Wm4::Vector2<int>(kSize, kSize / 2), true, Wm4::Vector2<int>(0, 0));
  lights = mixed;
  const Drawn folded = draw("kvBRDFLighting");
  const Drawn alone = draw("");
  // One fewer than the four of the full viewport: the beam, the spot and the diffuse-only light
  // are folded, while the omni now joins the bounded light in being drawn alone.
  EXPECT_EQ(folded.folded, 3u);
  EXPECT_EQ(folded.stats, alone.stats);
  ASSERT_EQ(folded.image.size(), alone.image.size());
  // Compares the whole image, since the row used by expectSamePicture(), kSize / 2, is the first
  // one above this lower half.
  for (std::size_t i = 0; i < folded.image.size(); ++i)
    ASSERT_NEAR(folded.image[i], alone.image[i], 4e-3f * std::max(1.0f, std::fabs(alone.image[i])))
        << "texel " << i / 4;
}

} // namespace

namespace {

/// Publishes a texture under name with the pass's descriptor and fills it
/// column band by column band (x < bands[i].first gets bands[i].second).
template <class Texel>
void Publish(qz::TextureManager& textures, const std::string& name, const qz::TextureDescriptor& descriptor,
             std::uint32_t format, std::uint32_t type, const std::vector<std::pair<int, Texel>>& bands) {
  // The descriptor has to match the one with which the reading pass looks the name up, and its
  // size has to be kSize by kSize, because that many texels are uploaded. A failed assertion
  // returns from this function only, and the calling step goes on.
  const qz::TextureReference texture = textures.requestTexture(descriptor);
  ASSERT_TRUE(texture.isValid()) << name;
  textures.lockTextureWithName(texture, name);
  std::vector<Texel> texels;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Bands must be given in ascending order and there must be at least one. With {{32, a}, {64,
      // b}}, column 31 gets a and column 32 gets b. The last band also takes the columns beyond
      // its own limit.
      std::size_t band = 0;
      while (band + 1 < bands.size() && x >= bands[band].first) ++band;
      texels.push_back(bands[band].second);
    }
  glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, format, type, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

qz::TextureDescriptor Descriptor(qz::TextureMode mode, std::uint32_t internalFormat, std::uint32_t format,
                                 std::uint32_t type) {
  // Nearest filtering without mipmaps lets a shader read the exact texels that were written, with
  // no blending across the edges of the bands.
  return qz::TextureDescriptor(mode, kSize, kSize, true, GL_TEXTURE_2D, internalFormat, format, type, GL_NEAREST,
                               GL_NEAREST, 0);
}

using Colour = std::array<float, 4>;

// Puts the 24-bit depth in the upper bits and a stencil of 0 in the low byte, as
// GL_UNSIGNED_INT_24_8 lays them out. 0.5 becomes 0x80000000 and 1.0 becomes 0xFFFFFF00.
std::uint32_t PackedDepth(float depth) { return std::uint32_t(std::lround(depth * 16777215.0)) << 8; }

// First checks which program the background settings select, then draws the four possible
// layerings of a pixel with each of the three programs. The ghost image covers all columns, so the
// two depths alone decide where a ghost shows.
TEST_F(DisplayPassesGL, TheBlendComposesGhostsOverTheChosenBackground) {
  struct Row {
    bool uniform;
    float alpha;
    const char* program;
  };
  // The program follows the settings; alpha 0.5 is still transparent.
  for (const Row& row : {Row{false, 1.0f, "kvBlend"}, Row{true, 0.5f, "kvBlendTransparentBackground"},
                         Row{true, 0.51f, "kvBlendUniformBackground"},
                         Row{true, 0.0f, "kvBlendTransparentBackground"}}) {
    // Not part of a pipeline: the program name follows from the settings and needs no frame.
    kv::BlendPass pass("mainPipe", &app);
    pass.setUniformBackground(row.uniform);
    pass.setBackgroundColor(Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, row.alpha));
    EXPECT_STREQ(pass.getProgramName(), row.program) << row.uniform << " " << row.alpha;
  }

  // Bands: opaque only; ghost in front of opaque; ghost only; background.
  const Colour opaqueColour{0.2f, 0.4f, 0.6f, 1.0f}, ghostColour{1.0f, 0.5f, 0.25f, 1.0f};
  // The blend shows ghosts in grey, weighted by the brightness of each channel: 0.299 + 0.2935 +
  // 0.0285 = 0.621 for this colour. Its channels differ, so a plain average would give another
  // value.
  const float grey = 0.299f * ghostColour[0] + 0.587f * ghostColour[1] + 0.114f * ghostColour[2];
  const Wm4::ColorRGBA uniformColour(0.9f, 0.1f, 0.3f, 1.0f);

  auto* blend = new kv::BlendPass("mainPipe", &app);
  qz::TextureManager& textures = *renderer->getTextureManager();
  // The opaque depth is 0.5 up to column 32 and 1.0 after it. The ghost depth is 0.5 up to 16,
  // 0.25 up to 48 and then 1.0. Equal depths mean no ghost, so the four bands are 16 columns wide
  // and the samples at 8, 24, 40 and 56 lie in their middle.
  build({new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
           Publish<Colour>(textures, "OPAQUE_OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT),
                           GL_RGBA, GL_FLOAT, {{32, opaqueColour}, {64, Colour{0, 0, 0, 0}}});
           Publish<float>(textures, "DEPTH_COPY",
                          Descriptor(qz::TM_DYNAMIC, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE),
                          GL_DEPTH_COMPONENT, GL_FLOAT, {{32, 0.5f}, {64, 1.0f}});
           Publish<Colour>(textures, "GHOST_OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT),
                           GL_RGBA, GL_FLOAT, {{64, ghostColour}});
           Publish<std::uint32_t>(
               textures, "GBUFFER_DEPTH",
               Descriptor(qz::TM_STATIC, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8),
               GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
               {{16, PackedDepth(0.5f)}, {48, PackedDepth(0.25f)}, {64, PackedDepth(1.0f)}});
         }),
         blend});
  auto draw = [&]() {
    frame();
    const qz::TextureReference out = blend->getFrameBuffer()->getBoundTexture(0);
    EXPECT_TRUE(out.isValid());
    // An invalid target gives an empty image, so the callers check for that before they read
    // pixels.
    std::vector<float> image = out.isValid() ? ReadTexture(out.getTextureId()) : std::vector<float>();
    textures.releaseAllDynamicTextures();
    return image;
  };
  // The ghost grey mixed half and half with a colour.
  auto veiled = [&](const auto& colour) {
    // Over the opaque colour the red channel is 0.3105 + 0.1 = 0.4105. The result is opaque, since
    // something solid lies behind the ghost.
    return Colour{grey * 0.5f + colour[0] * 0.5f, grey * 0.5f + colour[1] * 0.5f, grey * 0.5f + colour[2] * 0.5f, 1};
  };
  // One step of an 8-bit channel and a little slack for the float arithmetic.
  constexpr float kByte = 1.0f / 255.0f + 1e-4f;

  blend->setUniformBackground(true);
  blend->setBackgroundColor(uniformColour);
  std::vector<float> image = draw();
  ASSERT_FALSE(image.empty());
  struct Expect {
    const char* what;
    int x;
    Colour colour;
  };
  const std::vector<Expect> uniformRows = {
      {"opaque", 8, opaqueColour},
      {"ghost over opaque", 24, veiled(opaqueColour)},
      {"ghost over the background", 40, veiled(uniformColour)},
      {"background", 56, {uniformColour[0], uniformColour[1], uniformColour[2], 1}}};
  for (const Expect& e : uniformRows)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(At(image, e.x, 10)[std::size_t(c)], e.colour[std::size_t(c)], kByte) << e.what << " " << c;

  // The same hue with alpha 0.5 switches to the transparent program, so the colour itself must no
  // longer appear in the picture.
  blend->setBackgroundColor(Wm4::ColorRGBA(0.9f, 0.1f, 0.3f, 0.5f));
  image = draw();
  ASSERT_FALSE(image.empty());
  // With nothing solid behind it, the ghost keeps its full grey and carries the half share in its
  // alpha. Empty pixels are white with alpha 0, while opaque ones are the same as before.
  const std::vector<Expect> transparentRows = {{"opaque", 8, opaqueColour},
                                               {"ghost only", 40, {grey, grey, grey, 0.5f}},
                                               {"background", 56, {1, 1, 1, 0}}};
  for (const Expect& e : transparentRows)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(At(image, e.x, 10)[std::size_t(c)], e.colour[std::size_t(c)], kByte) << e.what << " " << c;

  // The procedural background: opaque pixels are the opaque colour, and the
  // ground or sky stays opaque.
  blend->setUniformBackground(false);
  image = draw();
  ASSERT_FALSE(image.empty());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(image, 8, 10)[std::size_t(c)], opaqueColour[std::size_t(c)], kByte);
  EXPECT_EQ(At(image, 56, 10)[3], 1.0f);
  EXPECT_EQ(blend->getPlaneNormal(), Wm4::Vector3<float>(0.0f, 0.0f, 1.0f)) << "the reference axis, normalised";
}

// The blend has two ways to compose a frame: the layers drawn apart, which it may use when the
// ghost test reports none, and a single draw that handles ghosts too. The test feeds both the same
// input, free of ghosts, and requires identical pictures and an unchanged opaque depth.
TEST_F(DisplayPassesGL, WithoutGhostsTheLayersDrawnApartGiveTheOneDrawPicture) {
  // Bands: two opaque colours (one between byte levels), one just before
  // the far plane, then the background. No ghost: the ghost depth is the
  // opaque depth and the ghost image is empty. The ground is not on the card
  // here (the viewer's resource controller loads it): both read it black.
  const std::vector<std::pair<int, Colour>> colours = {
      {16, Colour{0.2f, 0.4f, 0.6f, 1.0f}}, {32, Colour{0.3337f, 0.0021f, 0.9f, 0.5f}}, {48, Colour{0.7f, 0.1f, 0.5f, 1}},
      {64, Colour{0, 0, 0, 0}}};
  const float nearFar = 0.999f;
  const std::vector<std::pair<int, float>> depths = {{16, 0.5f}, {32, 0.25f}, {48, nearFar}, {64, 1.0f}};
  std::vector<std::pair<int, std::uint32_t>> packed;
  // The ghost depth is made from the same values as the opaque depth. The single draw then finds
  // no ghost in front of anything and must arrive at the same picture.
  for (const auto& [x, depth] : depths) packed.emplace_back(x, PackedDepth(depth));

  auto* blend = new kv::BlendPass("mainPipe", &app);
  blend->setGroundTexture("./resources/textures/metal.jpg");
  bool hasGhosts = false;
  // The pass asks this function for each frame, so the test can switch between the two ways
  // without building the pipeline again.
  blend->setGhostTest([&] { return hasGhosts; });
  qz::TextureManager& textures = *renderer->getTextureManager();
  // Shared by the step that publishes the depth and by the lookup after the frame, because a named
  // texture is requested with its descriptor.
  const qz::TextureDescriptor depthCopy =
      Descriptor(qz::TM_DYNAMIC, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE);
  build({new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
           Publish<Colour>(textures, "OPAQUE_OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT),
                           GL_RGBA, GL_FLOAT, colours);
           Publish<float>(textures, "DEPTH_COPY", depthCopy, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
           Publish<Colour>(textures, "GHOST_OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT),
                           GL_RGBA, GL_FLOAT, {{64, Colour{0, 0, 0, 0}}});
           Publish<std::uint32_t>(
               textures, "GBUFFER_DEPTH",
               Descriptor(qz::TM_STATIC, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8),
               GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, packed);
         }),
         blend});
  struct Drawn {
    std::vector<float> image;
    std::vector<float> depth;
  };
  auto draw = [&](bool ghosts) {
    hasGhosts = ghosts;
    frame();
    Drawn drawn;
    const qz::TextureReference out = blend->getFrameBuffer()->getBoundTexture(0);
    EXPECT_TRUE(out.isValid());
    if (out.isValid()) drawn.image = ReadTexture(out.getTextureId());
    // The opaque depth stays as the id pass wrote it, and published.
    const qz::TextureReference copy = textures.tryRequestNamedTexture("DEPTH_COPY", depthCopy);
    EXPECT_TRUE(copy.isValid());
    if (copy.isValid()) {
      // Sized only once the texture is known to be valid. Otherwise it stays empty and the size
      // check below fails.
      drawn.depth.resize(std::size_t(kSize) * kSize);
      glBindTexture(GL_TEXTURE_2D, copy.getTextureId());
      glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, drawn.depth.data());
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    textures.releaseAllDynamicTextures();
    return drawn;
  };

  struct Row {
    const char* what;
    bool uniform;
    Wm4::ColorRGBA background;
  };
  for (const Row& row : {Row{"procedural", false, Wm4::ColorRGBA(0, 0, 0, 1)},
                         Row{"uniform", true, Wm4::ColorRGBA(0.9f, 0.1337f, 0.3f, 1.0f)},
                         Row{"transparent", true, Wm4::ColorRGBA(0.9f, 0.1f, 0.3f, 0.5f)}}) {
    SCOPED_TRACE(row.what);
    blend->setUniformBackground(row.uniform);
    blend->setBackgroundColor(row.background);
    // Apart, in one draw, apart again: the frame buffer changes its depth
    // both ways.
    const Drawn apart = draw(false);
    EXPECT_TRUE(blend->drewLayersApart());
    const Drawn together = draw(true);
    EXPECT_FALSE(blend->drewLayersApart());
    const Drawn again = draw(false);
    ASSERT_EQ(apart.image.size(), std::size_t(kSize) * kSize * 4);
    ASSERT_EQ(together.image.size(), apart.image.size());
    ASSERT_EQ(again.image, apart.image);
    // Compared without a tolerance: one of the input channels, 0.0021, is about half an 8-bit
    // step, so both ways have to round alike.
    for (std::size_t i = 0; i < apart.image.size(); ++i)
      ASSERT_EQ(apart.image[i], together.image[i]) << "pixel " << (i / 4) % kSize << " channel " << i % 4;
    ASSERT_EQ(apart.depth.size(), std::size_t(kSize) * kSize);
    EXPECT_EQ(apart.depth, together.depth);
    // Indices below kSize lie in the bottom row, so these are columns 40 and 56: the surface just
    // before the far plane and the background.
    EXPECT_NEAR(apart.depth[40], nearFar, 1e-6f);
    EXPECT_EQ(apart.depth[56], 1.0f);
  }

  // A viewport short of the view: the opaque depth is not the frame
  // buffer's size, so the one draw composes it.
  context.setViewport(Wm4::Vector2<int>(kSize / 2, kSize), true, Wm4::Vector2<int>(0, 0));
  // The ghost test still reports none, so the choice of the single draw follows from the viewport
  // alone.
  draw(false);
  EXPECT_FALSE(blend->drewLayersApart());
}

// The expected values fit these relations, with n as the normalised up axis: constant = n . centre
// - radius, normalization = 1 / radius and light = centre + 3 * radius * n. For the scaled model
// that is 1 - 4 = -3, 1 / 4 = 0.25 and 1 + 12 = 13 along y.
TEST(DisplayBlendGround, ThePlaneTouchesTheBottomOfTheModel) {
  using V = Wm4::Vector3<float>;
  struct Row {
    const char* what;
    V up, centre;
    float radius;
    V normal;
    float constant, normalization;
    V light;
  };
  // An axis with a component that isn't a number has to give the zero normal, like an axis of
  // length 0. The constant and the light then follow from the centre and the radius without
  // turning into NaN.
  const float nan = std::nanf("");
  for (const Row& row : {Row{"radius 0 counts as 1", V(0, 0, 2), V(1, 2, 3), 0.0f, V(0, 0, 1), 2.0f, 1.0f, V(1, 2, 6)},
                         Row{"scaled model", V(0, 3, 0), V(0, 1, 0), 4.0f, V(0, 1, 0), -3.0f, 0.25f, V(0, 13, 0)},
                         Row{"no up axis", V(0, 0, 0), V(1, 1, 1), 2.0f, V(0, 0, 0), -2.0f, 0.5f, V(1, 1, 1)},
                         Row{"non-finite axis", V(nan, 0, 1), V(0, 0, 0), 1.0f, V(0, 0, 0), -1.0f, 1.0f, V(0, 0, 0)}}) {
    SCOPED_TRACE(row.what);
    const kv::BlendPass::GroundPlane plane = kv::BlendPass::ComputeGroundPlane(row.up, row.centre, row.radius);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(plane.normal[i], row.normal[i]);
      EXPECT_FLOAT_EQ(plane.lightPosition[i], row.light[i]);
    }
    EXPECT_FLOAT_EQ(plane.constant, row.constant);
    EXPECT_FLOAT_EQ(plane.normalization, row.normalization);
  }
}

TEST_F(DisplayPassesGL, TheGeneratedImagesAndAGroundThatDoesNotLoad) {
  // The environment map generated into the program folder: six faces of
  // seven levels.
  const qz::qzPointer<qz::qzCubeTexture> cube = qz::qzOpenGLPassBRDF::LoadEnvironmentCubeMap("./resources/Envmaps");
  ASSERT_TRUE(cube);
  for (int slot = 0; slot < 6; ++slot) {
    // The cast also checks that the face carries mipmaps. A size of 64 with a highest level of 6
    // is the complete chain 64, 32, 16, 8, 4, 2, 1.
    const auto* face = dynamic_cast<const qz::qzMipMapImage*>(cube->getCubeImage(slot));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetBound(0), 64);
    EXPECT_EQ(face->getMaxLevel(), 6);
  }

  kv::BlendPass pass("mainPipe", &app);
  EXPECT_EQ(pass.getGroundTexture(), nullptr);
  // A file that can't be read still gives a texture: a single mid-grey texel. The blend therefore
  // has an image to sample, and the checks below pin its size and value.
  pass.setGroundTexture(app.folder().toStdString() + "/missing.jpg");
  ASSERT_NE(pass.getGroundTexture(), nullptr);
  const qz::qzImage* grey = pass.getGroundTexture()->GetImage();
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->GetBound(0), 1);
  EXPECT_EQ(grey->GetBound(1), 1);
  EXPECT_EQ(grey->GetData()[0], 128);
  EXPECT_EQ(pass.getGroundTexture()->GetFilterType(), qz::qzTexture::LINEAR_LINEAR);
  EXPECT_EQ(pass.getGroundTexture()->GetWrapType(2), qz::qzTexture::REPEAT);

  // The generated ground of the installation is read as it is.
  pass.setGroundTexture("./resources/textures/metal.jpg");
  ASSERT_NE(pass.getGroundTexture()->GetImage(), nullptr);
  // More than one texel wide, which tells the loaded picture from the grey replacement.
  EXPECT_GT(pass.getGroundTexture()->GetImage()->GetBound(0), 1);
}

} // namespace

namespace {

/// The depth of the G-buffer at the centre, read through its frame buffer.
float CentreDepth(qz::FrameBufferObject& gbuffer) {
  // No real depth is negative, so -1 coming back means that the frame buffer could not be bound.
  float depth = -1.0f;
  if (gbuffer.beginCapture(false, 0)) {
    glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    gbuffer.endCapture();
  }
  return depth;
}

/// Writes depth into the G-buffer's frame buffer, without clearing colour.
void WriteDepth(qz::FrameBufferObject& gbuffer, float depth) {
  if (!gbuffer.beginCapture(false, 0)) return;
  // The clear has no effect with the depth mask off. No scissor is set here, so the whole buffer
  // gets the value.
  glDepthMask(GL_TRUE);
  glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, 0);
  gbuffer.endCapture();
}

// In each frame a step after the G-buffer pass first records the depth it finds and then writes
// 0.25. The second frame thus reads 1.0 if the buffer was cleared in between and 0.25 if it was
// kept.
TEST_F(DisplayPassesGL, TheGBufferIsClearedEveryFrameUnlessATileSaysOtherwise) {
  struct Row {
    const char* what;
    bool declareNewTile;
    bool newTile;
    float secondFrameDepth;
  };
  for (const Row& row : {Row{"no tiled screenshot", false, false, 1.0f}, Row{"a new tile", true, true, 1.0f},
                         Row{"the same tile", true, false, 0.25f}}) {
    SCOPED_TRACE(row.what);
    auto* gbuffer = new kv::CreateGBufferPass("mainPipe");
    gbuffer->setFormat(Format());
    gbuffer->setClear(true);
    // A copy for this row that can be declared by address, since the row itself is const.
    bool newTile = row.newTile;
    std::vector<float> seen;
    std::vector<qz::qzGenericPass*> passes;
    // The declaring pass stands before the G-buffer pass and is left out for the row without
    // tiles. The input is optional: without it the pass must still build and clear in every frame.
    if (row.declareNewTile)
      passes.push_back(new StepPass({}, [&](qz::qzGenericPassPipelineCompileContext* c) {
        Pipeline::DeclareOutputVariable("NewTile", "bool", &newTile, c);
      }));
    passes.push_back(gbuffer);
    passes.push_back(new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
      // Recording has to come before writing, or the step would only read back its own 0.25.
      seen.push_back(CentreDepth(*gbuffer->getFBO()));
      WriteDepth(*gbuffer->getFBO(), 0.25f);
    }));
    build(passes);
    // Can be checked before the first frame, because variables are resolved while the
    // configuration is activated.
    EXPECT_EQ(gbuffer->getNewTile() != nullptr, row.declareNewTile);
    frame();
    frame();
    ASSERT_EQ(seen.size(), 2u);
    // Only the second frame tells the rows apart, since the first has no earlier content to keep.
    EXPECT_FLOAT_EQ(seen[1], row.secondFrameDepth);
    renderer->getTextureManager()->releaseAllDynamicTextures();
  }
}

// The low-definition fill passes run between the G-buffer pass and the
// lighting: they draw into the G-buffer's own textures, which stay published
// under their names with what was drawn before them.
TEST_F(DisplayPassesGL, TheLowDefinitionPassesDrawIntoTheGBuffer) {
  of::ofVisualStateTable table(app.renderer->getEngine());
  table.initializeVisualStateTable(16);
  // No instance is added to the geometry, so the test looks at what running the passes does to the
  // published textures and not at drawn pixels.
  of::ofGeometryManager geometry(table, 0);
  auto* gbuffer = new kv::CreateGBufferPass("mainPipe");
  gbuffer->setFormat(Format());
  gbuffer->setClear(true);
  qz::TextureManager& textures = *renderer->getTextureManager();
  const char* const names[3] = {"GBUFFER_COLOR", "INSTANCE_ID", "GBUFFER_DEPTH"};
  // Looks the three textures up by name and returns their OpenGL ids, with 0 for one that isn't
  // published. Called before and after the low-definition passes, it shows whether they replaced a
  // texture.
  const auto named = [&] {
    std::array<GLuint, 3> ids{};
    const qz::FBODescriptor& layout = gbuffer->getFBO()->getDescriptor();
    for (int i = 0; i < 3; ++i) {
      qz::TextureDescriptor wanted;
      (i < 2 ? layout.getColorDescriptors()[std::size_t(i)] : *layout.getDepthDescriptor())
          .copyToTextureDescriptor(wanted);
      // The attachment's description is completed with the size and target, which the frame
      // buffer's layout holds once for all attachments.
      wanted.width = layout.mWidth;
      wanted.height = layout.mHeight;
      wanted.target = layout.mTarget;
      const qz::TextureReference texture = textures.tryRequestNamedTexture(names[i], wanted);
      ids[std::size_t(i)] = texture.isValid() ? texture.getTextureId() : 0;
    }
    return ids;
  };
  std::array<GLuint, 3> before{}, after{};
  float depthAfter = -1.0f;
  build({gbuffer, new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
           WriteDepth(*gbuffer->getFBO(), 0.25f); // what the high-definition pass drew
           before = named();
         }),
         new of::ofFillGBufferLowDefPass("SubPipe", geometry, &table, false, true),
         new of::ofFillGBufferLowDefPass("SubPipe", geometry, &table, false, false),
         new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
           after = named();
           depthAfter = CentreDepth(*gbuffer->getFBO());
         })});
  // The second frame shows that the textures are also found and kept when the pipeline runs again.
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    frame();
    for (int i = 0; i < 3; ++i) {
      // Needed beside the comparison below: two failed lookups would both give 0 and count as
      // equal.
      EXPECT_NE(before[std::size_t(i)], 0u) << names[i];
      EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)]) << names[i];
    }
    EXPECT_FLOAT_EQ(depthAfter, 0.25f);
  }
}

// Runs an opaque and a ghost sub-pipeline over one G-buffer. Between them the colour has to be
// cleared while the depth is kept, so that ghosts can be compared with the opaque surfaces. Each
// result must then be found under a name of its own, although both were written as OUT_TEXTURE.
TEST_F(DisplayPassesGL, TheGhostPassKeepsTheOpaqueDepthAndBothImagesArePublished) {
  auto* gbuffer = new kv::CreateGBufferPass("mainPipe");
  gbuffer->setFormat(Format());
  gbuffer->setClear(true);
  qz::TextureManager& textures = *renderer->getTextureManager();
  // Each sub-pipeline ends with its lit image as "OUT_TEXTURE".
  auto litImage = [&](const Colour& colour) {
    Publish<Colour>(textures, "OUT_TEXTURE", Descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT), GL_RGBA,
                    GL_FLOAT, {{kSize, colour}});
  };
  std::array<float, 4> ghostSawColour{};
  // An impossible depth, so a read that never ran fails the depth check. The colour can't show
  // that, as it starts with the zeros that are expected of it.
  float ghostSawDepth = -1.0f;
  // Wraps passes in a pipeline for a meta pass to run. The local variable hides the fixture's
  // member of the same name, which holds the outer pipeline.
  auto sub = [&](std::vector<qz::qzGenericPass*> passes) {
    auto* pipeline = new Pipeline();
    Pipeline::Configuration configuration("sub", "");
    for (qz::qzGenericPass* pass : passes) configuration.pushPass(pass);
    pipeline->addConfiguration(configuration);
    pipeline->activateConfiguration("sub", true);
    return pipeline;
  };
  auto* opaque = new kv::RenderingMetaPass(true, "mainPipe");
  opaque->useParentContext(true);
  opaque->setSubPipeline(sub({new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
                           qz::FrameBufferObject& fbo = *gbuffer->getFBO();
                           if (fbo.beginCapture(false, 0)) {
                             // White, so that colour left over from the opaque pass would be
                             // noticed when the ghost pass expects zeros.
                             const float white[4] = {1, 1, 1, 1};
                             glClearBufferfv(GL_COLOR, 0, white);
                             glDepthMask(GL_TRUE);
                             glClearBufferfi(GL_DEPTH_STENCIL, 0, 0.25f, 0);
                             fbo.endCapture();
                           }
                           litImage({0.25f, 0.5f, 0.75f, 1.0f});
                         })}),
                         true);
  auto* ghost = new kv::RenderingMetaPass(false, "mainPipe");
  ghost->useParentContext(true);
  ghost->setSubPipeline(sub({new StepPass([&](qz::qzOpenGLPassRenderingContext&) {
                          qz::FrameBufferObject& fbo = *gbuffer->getFBO();
                          if (fbo.beginCapture(false, 0)) {
                            // Selects the first colour target for the read, whichever attachment
                            // was selected before.
                            glReadBuffer(GL_COLOR_ATTACHMENT0);
                            glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_FLOAT, ghostSawColour.data());
                            glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &ghostSawDepth);
                            fbo.endCapture();
                          }
                          litImage({0.5f, 0.5f, 0.5f, 1.0f});
                        })}),
                        true);
  build({gbuffer, opaque, ghost});
  frame();
  EXPECT_FLOAT_EQ(ghostSawDepth, 0.25f) << "the opaque depth is still there";
  EXPECT_EQ(ghostSawColour, (std::array<float, 4>{0, 0, 0, 0})) << "the colour was cleared";
  const qz::TextureDescriptor lit = Descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT);
  // The two red values differ, so a name that led to the other sub-pipeline's image would be
  // caught.
  for (const auto& [name, red] :
       {std::pair<const char*, float>{"OPAQUE_OUT_TEXTURE", 0.25f}, {"GHOST_OUT_TEXTURE", 0.5f}}) {
    const qz::TextureReference image = textures.tryRequestNamedTexture(name, lit);
    ASSERT_TRUE(image.isValid()) << name;
    EXPECT_FLOAT_EQ(At(ReadTexture(image.getTextureId()), 3, 3)[0], red) << name;
  }
  textures.releaseAllDynamicTextures();

  // A new viewport size resizes the pass's frame buffer, keeping its
  // layout: a mark in it survives. A new G-buffer format copies it again.
  opaque->getFrameBuffer()->editDescriptor().editColorDescriptors()[0].maxMipLevel = 7;
  context.setViewport(Wm4::Vector2<int>(kSize / 2, kSize / 2), true, Wm4::Vector2<int>(0, 0));
  context.setContextSize(Wm4::Vector2<int>(kSize / 2, kSize / 2));
  frame();
  textures.releaseAllDynamicTextures();
  EXPECT_EQ(opaque->getFrameBuffer()->getDescriptor().mWidth, kSize / 2);
  EXPECT_EQ(opaque->getFrameBuffer()->getDescriptor().getColorDescriptors()[0].maxMipLevel, 7u);
  qz::GBufferFormat other = Format();
  // Any difference in the format will do; it has to make the pass notice that its copy of the
  // layout is out of date.
  other.mColorPrecision = 1;
  gbuffer->setFormat(other);
  frame();
  textures.releaseAllDynamicTextures();
  EXPECT_NE(opaque->getFrameBuffer()->getDescriptor().getColorDescriptors()[0].maxMipLevel, 7u);
  // The replaced layout must still name the G-buffer's texture as its source, so the copy is
  // complete and not just reset.
  EXPECT_EQ(opaque->getFrameBuffer()->getDescriptor().getColorDescriptors()[0].sourceName, "GBUFFER_COLOR");
}

/// Counts what the screenshot's fill pass reports.
class RecordingResults : public kv::ScreenshotOcclusionResultsPass {
public:
  RecordingResults() : kv::ScreenshotOcclusionResultsPass("ScreenshotSubPipe", nullptr) {}
  void onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool loadingError) override {
    // Copies the ids, because the pointer need not stay valid after the call.
    batches.emplace_back(std::vector<std::uint32_t>(ids, ids + count), loadingError);
  }
  std::vector<std::pair<std::vector<std::uint32_t>, bool>> batches;
};

// Calls the passes' draw callback directly, without a pipeline or a frame, and checks that ids,
// their order and the error flag reach the listener as one batch per call.
TEST_F(DisplayPassesGL, TheScreenshotFillPassHandsEachBatchToItsListener) {
  of::ofVisualStateTable table(app.renderer->getEngine());
  of::ofGeometryManager geometry(table, 0u);
  RecordingResults results;
  kv::client::FillGBufferHighDefPass withListener("ScreenshotSubPipe", geometry, table, &results);
  kv::client::FillGBufferHighDefPass alone("ScreenshotSubPipe", geometry, table, nullptr);
  const std::uint32_t first[] = {3, 70'000}, second[] = {9};
  withListener.onDrawInstances(first, 2, false);
  withListener.onDrawInstances(second, 1, true);
  // A pass without a listener has to accept the call as well. The count of two below shows that
  // nothing from it reached the results.
  alone.onDrawInstances(first, 2, false);
  ASSERT_EQ(results.batches.size(), 2u);
  EXPECT_EQ(results.batches[0], (std::pair<std::vector<std::uint32_t>, bool>{{3, 70'000}, false}));
  EXPECT_EQ(results.batches[1], (std::pair<std::vector<std::uint32_t>, bool>{{9}, true}));
  EXPECT_TRUE(withListener.isRenderable());

}

} // namespace
