// The OpenGL engine on llvmpipe with a one-pass pipeline of ours: the pass
// clears a frame buffer object whose colour texture is locked as
// "OUT_TEXTURE" and draws a flat triangle into it with the catalogue's
// "TestPass" shader.
#include "QzTestScenes.h"
#include "RendererTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCommonInterface.h>
#include <qzSceneGraph/qzCoreSettings.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Runs the engine through whole frames, screenshots, repaints and the loading of core settings,
// with a pipeline that holds one small pass. The pass draws into its own target and publishes the
// colour texture under the lock name the engine's final image is found by. It also counts its runs
// in a counter owned by the fixture, which is how the tests tell a redrawn frame from an image
// shown again. SetUp builds context, engine, shaders, scene and viewport in that order;
// usePipeline then adds the pass. Settings are written to a file and loaded back, so the tests
// cover the whole way to the scene.
constexpr int kSize = qztest::GLTestContext::kSize;

/// The test pipeline's one pass. With `writes` false it draws nothing and
/// leaves no final image.
class TestPass : public qz::qzGenericPass {
public:
  // Keeps a reference to the counter, so the counter has to outlive the pass.
  TestPass(bool writes, int& runs) : qz::qzGenericPass("TestPass"), mWrites(writes), mRuns(runs) {}

  void setCurrentContext(qz::qzGenericRenderingContext* context) override {
    // An unchecked cast: the pass may be used only in a pipeline that is drawn with the OpenGL
    // context type.
    mContext = static_cast<qz::qzOpenGLPassRenderingContext*>(context);
  }
  void run() override {
    // Counted before the early return, so a pass that writes nothing still shows that the pipeline
    // ran.
    ++mRuns;
    if (!mWrites || !mContext) return;
    // Built anew on each run from the current viewport, so the target follows a resize.
    qz::FBODescriptor descriptor(mContext->getViewportWidth(), mContext->getViewportHeight(), GL_TEXTURE_2D);
    // The colour attachment copies the engine's own description of a final image, so that the
    // format and filters agree with what the engine looks for.
    const qz::TextureDescriptor finalImage = qz::qzOpenGLEngine::FinalImageDescriptor(0, 0);
    qz::FBOColorDescriptor color(finalImage.mode, finalImage.resizeWithContext, finalImage.internalFormat,
                                 finalImage.format, finalImage.type, finalImage.magFilter, finalImage.minFilter,
                                 finalImage.maxMipLevel);
    // Publishes the texture under this name. Without it the engine would find no final image, as
    // with a pass that does not write.
    color.lockName = "OUT_TEXTURE";
    descriptor.editColorDescriptors().push_back(color);
    descriptor.setDepthDescriptor(
        qz::FBOColorDescriptor(qz::TM_DYNAMIC, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8));
    mTarget.setDescriptor(descriptor);
    mTarget.setBackgroundClearColor(Wm4::ColorRGBA(0.1f, 0.2f, 0.4f, 1.0f));
    if (mTarget.beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
      const qz::qzShader* shader = mContext->mShaderMgr ? mContext->mShaderMgr->get("TestPass") : nullptr;
      if (shader) {
        shader->activate();
        const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
        shader->setUniformNameVec4f("testColor", orange);
        glDisable(GL_DEPTH_TEST);
        glBegin(GL_TRIANGLES);
        glVertex2f(-0.75f, -0.75f);
        glVertex2f(0.75f, -0.75f);
        glVertex2f(0.0f, 0.75f);
        glEnd();
        shader->release();
      }
    }
    mTarget.endCapture();
  }

private:
  bool mWrites;
  int& mRuns;
  qz::qzOpenGLPassRenderingContext* mContext = nullptr;
  qz::FrameBufferObject mTarget;
};

class OpenGLEngine : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    // The context has to be current before the engine is made, since the engine's constructor
    // installs the renderer that the next lines use.
    ASSERT_TRUE(qztest::GLTestContext::makeCurrent(&error)) << error;
    engine = std::make_unique<qz::qzOpenGLEngine>();
    ASSERT_NE(qz::qzGLRenderer::GetGLRenderer(), nullptr);
    // The path is relative, so the tests depend on the working directory they are started from.
    qz::qzGLRenderer::GetShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    // Left out for the fixture that studies the engine before its initialisation. The shader
    // lookup belongs to the same branch.
    if (initialise) {
      engine->initializeEngine();
      ASSERT_NE(qz::qzGLRenderer::GetShaderManager()->get("TestPass"), nullptr);
    }
    scene = new qz::qzScene();
    camera = new qz::qzCameraNode();
    engine->setScene(scene.get());
    engine->setCameraNode(camera.get());
    engine->resizeContext(Wm4::Vector2<int>(kSize, kSize));
    engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kSize, kSize));
  }
  void TearDown() override {
    // The facade deletes the renderer the engine installed.
    engine.reset();
    EXPECT_EQ(qz::qzRendererInterface::GetHardwareRenderer(), nullptr);
  }
  void usePipeline(bool writes) {
    qz::qzGenericPassPipeline::Configuration configuration("test", "");
    configuration.pushPass(new TestPass(writes, runs));
    ASSERT_TRUE(engine->getPipeline()->addConfiguration(configuration));
    ASSERT_TRUE(engine->getPipeline()->activateConfiguration("test", true));
  }
  static std::vector<unsigned char> pixelsOf(const qz::qzImage& image) {
    // A copy of four bytes per pixel, so it stays valid when the image is deleted or used for
    // another screenshot.
    return {image.GetData(), image.GetData() + std::size_t(image.GetBound(0) * image.GetBound(1) * 4)};
  }
  // Paints the window black with full alpha, so a picture found there later must have been put
  // there by the engine.
  static void clearBackBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  bool initialise = true;
  std::unique_ptr<qz::qzOpenGLEngine> engine;
  qz::qzPointer<qz::qzScene> scene;
  qz::qzPointer<qz::qzCameraNode> camera;
  // Declared after the engine and so destroyed before it. It is the reset in TearDown that ends
  // the passes while their counter still exists.
  int runs = 0;
};

/// The engine as the view may see it first: scene, camera and pipeline in
/// place, initializeEngine not called yet.
class OpenGLEngineNotInitialised : public OpenGLEngine {
protected:
  // Set in the constructor because the test framework runs it before SetUp, where the flag is
  // read.
  OpenGLEngineNotInitialised() { initialise = false; }
};

TEST_F(OpenGLEngine, AScreenshotOfTheTestPipelineMatchesItsReferenceImage) {
  usePipeline(true);
  ASSERT_TRUE(engine->isReady());
  engine->updateEngine();
  EXPECT_EQ(runs, 1);
  // A null pointer asks the engine to make the image. The test owns the result and deletes it.
  qz::qzImage* image = nullptr;
  ASSERT_TRUE(engine->screenShot(image));
  ASSERT_NE(image, nullptr);
  // Still 1: the screenshot takes the final image of the frame drawn above and does not run the
  // pipeline again.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(image->GetFormat(), qz::qzImage::IT_RGBA8888);
  EXPECT_EQ(qztest::compareWithReference("engineTestPass", pixelsOf(*image), kSize), "");
  // An image of the right format and size is reused; another is replaced.
  const unsigned char* pixels = image->GetData();
  qz::qzImage* same = image;
  ASSERT_TRUE(engine->screenShot(image));
  EXPECT_EQ(image, same);
  // The pixel memory is the same too, so whoever keeps a pointer to it sees the new shot in place
  // of the old one.
  EXPECT_EQ(image->GetData(), pixels);
  delete image;
  // The size fits but the format has three channels, so this image cannot be reused and the
  // pointer must come back with an RGBA one.
  image = new qz::qzImage(qz::qzImage::IT_RGB888, kSize, kSize, new unsigned char[kSize * kSize * 3 + 4], "rgb");
  ASSERT_TRUE(engine->screenShot(image));
  EXPECT_EQ(image->GetFormat(), qz::qzImage::IT_RGBA8888);
  delete image;
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLEngine, RestoringShowsTheFinalImageAndDrawsOnlyWhenThereIsNone) {
  usePipeline(true);
  // No frame yet: one full frame, then the image on screen.
  clearBackBuffer();
  // Nothing was drawn so far, so this call has to run the pipeline itself; the counter goes from 0
  // to 1.
  engine->restorePreviousFrame();
  EXPECT_EQ(runs, 1);
  const std::vector<unsigned char> first = qztest::readBackBuffer();
  EXPECT_EQ(qztest::compareWithReference("engineTestPass", first, kSize), "");
  // With the final image: shown again without running the pipeline.
  clearBackBuffer();
  engine->restorePreviousFrame();
  // The window was blackened before, so a matching picture with an unchanged count proves that the
  // stored image was shown.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(qztest::compareWithReference("engineTestPass", qztest::readBackBuffer(), kSize), "");
  // After a resize no final image has the new size: one frame again.
  engine->resizeContext(Wm4::Vector2<int>(kSize / 2, kSize / 2));
  engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(kSize / 2, kSize / 2));
  // The stored image has the old size and no longer fits the halved context, which forces the
  // second run.
  engine->restorePreviousFrame();
  EXPECT_EQ(runs, 2);
}

TEST_F(OpenGLEngine, WithoutAFinalImageAScreenshotFailsAfterOneRedraw) {
  usePipeline(false);
  qz::qzImage* image = nullptr;
  EXPECT_FALSE(engine->screenShot(image));
  EXPECT_EQ(image, nullptr);
  // The screenshot tried one frame to obtain an image and gave up when the pass left none; it does
  // not loop.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(engine->tryToRestorePreviousFrame());
  EXPECT_FALSE(engine->getPickedItem(1, 1, nullptr, false, false, nullptr));
}

TEST_F(OpenGLEngine, EachFrameRefreshesTheContextAndBracketsTheGLState) {
  usePipeline(true);
  engine->setWireframe(true);
  engine->setGamma(2.2f);
  // Switched on from outside the engine, to see that the frame hands the caller's state back.
  glEnable(GL_BLEND);
  engine->updateEngine();
  qz::qzOpenGLPassRenderingContext& context = *engine->getGLContext();
  EXPECT_EQ(context.mScene, scene.get());
  EXPECT_EQ(context.mTextureManager, qz::qzGLRenderer::GetTextureManager());
  EXPECT_EQ(context.mShaderMgr, qz::qzGLRenderer::GetShaderManager());
  EXPECT_TRUE(context.mWireframe);
  EXPECT_FLOAT_EQ(engine->getGamma(), 2.2f);
  EXPECT_EQ(context.getViewportWidth(), kSize);
  // The state pushed before the frame is back: blending stays on, no
  // program or buffer is left bound.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // Starts at -1, so the 0 below is an answer from GL and not the initial value.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
  glDisable(GL_BLEND);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine->loadCoreSettings("/nonexistent/features.qeb"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load features\n");
}

/// The features of a core settings file reach the first geometry of each
/// name; names that match nothing change nothing.
TEST_F(OpenGLEngine, CoreSettingsMarkTheFirstGeometryOfEachName) {
  // The settings and the geometry metadata are registered before anything is saved or loaded, and
  // unregistered at the end so that later tests start without them.
  qz::qzCoreSettings::RegisterFactory();
  qz::qzCommonInterface::RegisterFactory();
  const auto named = [&](const char* name) {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    qz::qzPointer<qz::qzGeometry> g =
        new qz::qzGeometry(new qz::qzVertexBuffer(attributes, 3), new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32));
    g->SetName(name);
    // Each geometry gets a material state of its own, so glow set on one does not show on another.
    g->setMaterialState(new qz::qzMaterialState(), false);
    scene->attachChild(g.get());
    return g;
  };
  const auto first = named("panel");
  // Has the same name as the first one but comes later in the scene, so it must stay without
  // metadata.
  const auto second = named("panel");
  const auto other = named("frame");
  qz::qzPointer<qz::qzCameraNode> view = new qz::qzCameraNode();
  view->SetName("view");
  scene->attachChild(view.get());

  qz::qzPointer<qz::qzCoreSettings> settings = new qz::qzCoreSettings();
  // The first text names the geometry and the second the camera. The three numbers arrive as
  // update frequency 3 and resolution 128 by 64.
  qz::RTTItem rtt;
  rtt.firstText = "panel";
  rtt.secondText = "view";
  rtt.first = 3;
  rtt.second = 128;
  rtt.third = 64;
  settings->addRTTItem(rtt);
  // The same item is added again with a geometry name that is not in the scene. It must neither
  // fail the load nor disturb the first entry.
  rtt.firstText = "nothing";
  settings->addRTTItem(rtt);
  settings->addGlowingItem("frame");
  settings->addGlowingItem("missing");
  qztest::TempFolder folder;
  const std::string path = folder.file("features.qeb");
  ASSERT_TRUE(qz::qzIoManager::edit().editMeshManager().saveMesh(settings.get(), path, nullptr, {}, false));

  ASSERT_TRUE(engine->loadCoreSettings(path));
  // Looks the metadata up by the type id of a temporary object and returns null when the geometry
  // has none or another type.
  const auto common = [](const qz::qzGeometry& g) {
    return dynamic_cast<qz::qzCommonInterface*>(g.getMetadata(qz::qzCommonInterface().getMetadataTypeId()).get());
  };
  ASSERT_NE(common(*first), nullptr);
  EXPECT_TRUE(common(*first)->getRTT());
  EXPECT_EQ(common(*first)->getRTTFrequency(), 3);
  EXPECT_EQ(common(*first)->getResX(), 128);
  EXPECT_EQ(common(*first)->getResY(), 64);
  EXPECT_EQ(common(*first)->getRTTCamera().get(), view.get());
  EXPECT_EQ(common(*second), nullptr);
  EXPECT_TRUE(other->editMaterialState(false)->getGlow());
  EXPECT_FALSE(first->editMaterialState(false)->getGlow());

  // A file whose root is something else is refused.
  const std::string wrong = folder.file("scene.qeb");
  // A valid file, but its root is a geometry and not core settings, so loading has to check the
  // type of what it read.
  ASSERT_TRUE(qz::qzIoManager::edit().editMeshManager().saveMesh(other.get(), wrong, nullptr, {}, false));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(engine->loadCoreSettings(wrong));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not load features\n");
  qz::qzCommonInterface::UnRegisterFactory();
  qz::qzCoreSettings::UnRegisterFactory();
}

/// A render-to-texture camera is found below a million levels.
TEST_F(OpenGLEngine, CoreSettingsFindACameraBelowADeepChain) {
  qz::qzCoreSettings::RegisterFactory();
  qz::qzCommonInterface::RegisterFactory();
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzPointer<qz::qzGeometry> panel =
      new qz::qzGeometry(new qz::qzVertexBuffer(attributes, 3), new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32));
  panel->SetName("panel");
  scene->attachChild(panel.get());
  qz::qzPointer<qz::qzCameraNode> view = new qz::qzCameraNode();
  view->SetName("view");
  // The camera hangs at the end of the chain. A search that made one nested call per level could
  // run out of stack before reaching it.
  qztest::appendChain(scene, qztest::kDeepChainLevels)->attachChild(view.get());

  qz::qzPointer<qz::qzCoreSettings> settings = new qz::qzCoreSettings();
  // The numbers keep their defaults, as this test asks only whether the camera is found.
  qz::RTTItem rtt;
  rtt.firstText = "panel";
  rtt.secondText = "view";
  settings->addRTTItem(rtt);
  qztest::TempFolder folder;
  const std::string path = folder.file("features.qeb");
  ASSERT_TRUE(qz::qzIoManager::edit().editMeshManager().saveMesh(settings.get(), path, nullptr, {}, false));
  ASSERT_TRUE(engine->loadCoreSettings(path));
  const auto* common =
      dynamic_cast<qz::qzCommonInterface*>(panel->getMetadata(qz::qzCommonInterface().getMetadataTypeId()).get());
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->getRTTCamera().get(), view.get());
  qz::qzCommonInterface::UnRegisterFactory();
  qz::qzCoreSettings::UnRegisterFactory();
}

// EXPECT_EXIT runs its block in a child process, so the cleared entry points and the engine's
// state there do not reach the rest of the test. A call through a null pointer would crash the
// child, and the exit code would then not be 0.
TEST_F(OpenGLEngineNotInitialised, PaintsAndFramesDrawNothingUntilInitializeEngine) {
  // In a process whose GL entry points nothing has loaded yet (the
  // renderer's initialisation loads them), a paint and a frame make no GL
  // call: the frame used to end by unbinding the program through a null
  // entry point.
  EXPECT_EXIT(
      {
        __glewUseProgram = nullptr;
        __glewBindBuffer = nullptr;
        engine->restorePreviousFrame();
        engine->updateEngine();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");

  // A working pipeline is added now, so that the count of 0 below comes from the missing
  // initialisation and not from having nothing to run.
  usePipeline(true);
  qztest::LogCapture log;
  clearBackBuffer();
  engine->restorePreviousFrame();
  engine->updateEngine();
  qz::qzImage* image = nullptr;
  EXPECT_FALSE(engine->screenShot(image));
  EXPECT_EQ(image, nullptr);
  EXPECT_FALSE(engine->tryToRestorePreviousFrame());
  EXPECT_EQ(runs, 0);
  // Still the black of clearBackBuffer: neither the paint nor the frame touched the window.
  EXPECT_EQ(qztest::GLTestContext::readPixel(kSize / 2, kSize / 2),
            (std::array<unsigned char, 4>{0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_TRUE(log.has(qz::WARNING, "gl", "before initializeEngine"));
  // A paint, a frame, a screenshot and a restore were tried above, yet the line is logged once.
  EXPECT_EQ(log.count("OpenGL engine: nothing is drawn before initializeEngine"), 1)
      << "one line, not one per paint";

  // Initialised, the same engine draws on the next paint.
  engine->initializeEngine();
  clearBackBuffer();
  engine->restorePreviousFrame();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(qztest::compareWithReference("engineTestPass", qztest::readBackBuffer(), kSize), "");
}

} // namespace
