// The screenshot meta pass in the OpenGL engine's pipeline on llvmpipe. The
// test pass's renderTile fills its tile textures with the known pattern of
// the tile writer's tests (uploaded, so that every byte is known) and
// watches the G-buffer between attempts.
#include "GLTestContext.h"
#include "ScreenshotTestSupport.h"
#include "XmlMaterialDriver.h"

#include <KalKernel/kalScreenshotMetaPass.h>

#include <QzLogCapture.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSceneGraphInit.h>

#include <QTemporaryDir>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kal::kalScreenshotFrustumSplitter;

class PatternPass : public kal::kalScreenshotMetaPass {
public:
  PatternPass() : kal::kalScreenshotMetaPass("PatternScreenshot", nullptr) {
    qz::GBufferFormat format;
    format.mColorTargets = {{0, "GB_TEST_COLOR"}};
    format.mDepthVariableName = "GB_TEST_DEPTH";
    setFormat(format);
  }

  /// renderTile answers false this many times for each tile first.
  int failuresPerTile = 0;
  /// Texture sides larger than the padded tile by this much.
  int oversize = 0;
  /// The first G-buffer value renderTile saw, per attempt.
  std::vector<float> gBufferSeen;
  std::vector<std::pair<int, int>> tileContextSizes;

protected:
  bool renderTile(qz::qzOpenGLPassRenderingContext& context, qz::TextureReference& colour,
                  qz::TextureReference& ids) override {
    const kal::kalScreenshotJob& job = *getSplitter().getCurrentJob();
    tileContextSizes.emplace_back(context.getViewportWidth(), context.getViewportHeight());
    gBufferSeen.push_back(readAndMarkGBuffer());
    if (attempts++ < failuresPerTile) return false;
    attempts = 0;
    const int b = getNbPixelComponents();
    colour = upload(mColour, job, b == 4 ? GL_RGBA8 : GL_RGB8, b == 4 ? GL_RGBA : GL_RGB,
                    kaltest::paddedTile(job, b, job.width * b, false));
    if (extractIds()) {
      // Ids in 50 x 50 blocks of the supersampled picture, 0 on the first
      // block row.
      std::vector<unsigned char> bytes(std::size_t(job.width) * job.height * 4);
      for (int j = 0; j < job.height; ++j)
        for (int i = 0; i < job.width; ++i) {
          const std::uint32_t id = idAt(job.x + i, job.y + j);
          for (int k = 0; k < 4; ++k)
            bytes[(std::size_t(j) * job.width + i) * 4 + std::size_t(k)] = static_cast<unsigned char>(id >> (8 * k));
        }
      ids = upload(mIds, job, GL_RGBA8, GL_RGBA, bytes);
    }
    return true;
  }

public:
  static std::uint32_t idAt(int x, int y) {
    if (y < 50) return 0;
    return std::uint32_t((x + 1000) / 50 + ((y + 1000) / 50) * 1000);
  }

private:
  // The first texel of the G-buffer's colour target, then a mark of 0.25
  // over all of it: a clear in between brings back 0.
  float readAndMarkGBuffer() {
    qz::FrameBufferObject* gBuffer = getGBuffer();
    float seen = -1.0f;
    if (gBuffer->lockTextures()) {
      const qz::TextureReference texture = gBuffer->getBoundTexture(0);
      if (texture.isValid()) {
        std::vector<float> texels(std::size_t(texture.getDescriptor().width) * texture.getDescriptor().height * 4);
        glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        seen = texels[0];
      }
      gBuffer->releaseTextures();
    }
    if (gBuffer->beginCapture(false, 0)) {
      glClearColor(0.25f, 0.25f, 0.25f, 0.25f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    gBuffer->endCapture();
    return seen;
  }

  qz::TextureReference upload(qz::TextureReference& kept, const kal::kalScreenshotJob& job, GLenum internalFormat,
                              GLenum format, const std::vector<unsigned char>& tile) {
    qz::TextureManager* textures = qz::qzGLRenderer::GetTextureManager();
    const int width = job.width + oversize, height = job.height + oversize;
    const qz::TextureDescriptor descriptor(qz::TM_STATIC, width, height, false, GL_TEXTURE_2D, internalFormat, format,
                                           GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
    if (!kept.isValid() || kept.getDescriptor() != descriptor) {
      if (kept.isValid()) {
        textures->makeDynamic(kept);
        textures->releaseTexture(kept);
      }
      kept = textures->requestTexture(descriptor);
    }
    glBindTexture(GL_TEXTURE_2D, kept.getTextureId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, job.width, job.height, format, GL_UNSIGNED_BYTE, tile.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return kept;
  }

  int attempts = 0;
  qz::TextureReference mColour;
  qz::TextureReference mIds;
};

class KalKernelScreenshotMetaPass : public ::testing::Test {
protected:
  void SetUp() override {
    QZ_REQUIRE_GL();
    ASSERT_TRUE(dir.isValid());
    output = dir.path().toStdString() + "/picture.png";
    folder = output + ".tmp/";
    qz::initializeQzSceneGraph();
    qz::initializeQzRendering();
    // The rendering tests' catalogue reader, until the system has its own.
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&catalogueReader, true);
    engine = std::make_unique<qz::qzOpenGLEngine>();
    ASSERT_NE(qz::qzGLRenderer::GetGLRenderer(), nullptr);
    qz::qzGLRenderer::GetShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    engine->initializeEngine();
    ASSERT_NE(qz::qzGLRenderer::GetShaderManager()->get("ScreenShotHDExtractTile"), nullptr);
    ASSERT_NE(qz::qzGLRenderer::GetShaderManager()->get("ScreenShotHDPrintResult"), nullptr);
    scene = new qz::qzScene();
    cameraNode = new qz::qzCameraNode();
    engine->setScene(scene.get());
    engine->setCameraNode(cameraNode.get());
    engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
    resize(1600, 900);
    pass = new PatternPass();
    qz::qzGenericPassPipeline::Configuration configuration("shot", "");
    configuration.pushPass(pass);
    ASSERT_TRUE(engine->getPipeline()->addConfiguration(configuration));
    ASSERT_TRUE(engine->getPipeline()->activateConfiguration("shot", true));
    camera = new qz::qzCamera();
    camera->SetFrustum(40.0f, 2.0f, 1.0f, 100.0f);
  }
  void TearDown() override {
    pass = nullptr;
    engine.reset();
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&catalogueReader);
    qz::terminateQzRendering();
    qz::terminateQzSceneGraph();
  }
  void resize(int width, int height) {
    engine->resizeContext(Wm4::Vector2<int>(width, height));
    engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(width, height));
  }
  bool start(int width, int height, kalScreenshotFrustumSplitter::SSAA s, bool ids, bool alpha = false) {
    float fov = 0.0f;
    return pass->prepareForNewScreenShotUtf8(output, width, height, camera, &listener, false,
                                             qz::qzCamera::CONSTANT_VERTICAL_FOV, alpha, ids, s, fov);
  }
  /// Frames until the listener hears the end (at most a bound).
  int runToTheEnd(int bound = 100) {
    int frames = 0;
    while (frames < bound && (listener.calls.empty() || listener.calls.back().rfind("computed", 0) != 0)) {
      engine->requestRedraw();
      engine->updateEngine();
      ++frames;
    }
    return frames;
  }

  qztest::XmlMaterialDriver catalogueReader;
  QTemporaryDir dir;
  std::string output, folder;
  std::unique_ptr<qz::qzOpenGLEngine> engine;
  qz::qzPointer<qz::qzScene> scene;
  qz::qzPointer<qz::qzCameraNode> cameraNode;
  qz::qzPointer<qz::qzCamera> camera;
  PatternPass* pass = nullptr;
  kaltest::RecordingListener listener;
};

// One tile a frame; the tiles and "res.conv" of the job folder make the
// pattern reduced by 4, and the id tiles its ids by nearest neighbour.
TEST_F(KalKernelScreenshotMetaPass, TilesRenderedOneAFrameAssembleIntoThePicture) {
  ASSERT_TRUE(start(1000, 500, kalScreenshotFrustumSplitter::SSAA_4X, true));
  const int jobs = pass->getSplitter().getJobsCount();
  ASSERT_EQ(jobs, 6);
  EXPECT_EQ(runToTheEnd(), jobs);
  EXPECT_EQ(listener.progressCalls, jobs);
  EXPECT_EQ(listener.computedPath, folder + "res.conv");
  EXPECT_EQ(pass->getFeedbackBuffer()->getDescriptor().mWidth, 1024);
  EXPECT_EQ(pass->getFeedbackBuffer()->getDescriptor().mHeight, 512);
  for (const auto& size : pass->tileContextSizes) EXPECT_LE(std::max(size.first, size.second), 2048);

  const kaltest::Assembled picture = kaltest::assembleJobFolder(folder);
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(picture.format, 13);
  EXPECT_TRUE(picture.bytes == kaltest::expectedPicture(1000, 500, 4, 3, 3000));

  const kaltest::Assembled idPicture = kaltest::assembleJobFolder(folder, ".tile.id");
  ASSERT_EQ(idPicture.error, "");
  std::set<kal::BaseId> expectedIds;
  bool idsMatch = true;
  for (int y = 0; y < 500 && idsMatch; ++y)
    for (int x = 0; x < 1000; ++x) {
      const std::uint32_t id = PatternPass::idAt(x * 4 + 2, y * 4 + 2);
      if (id) expectedIds.insert(kal::BaseId(id));
      const unsigned char* p = idPicture.bytes.data() + std::size_t(499 - y) * 4000 + std::size_t(x) * 4;
      if ((std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24) !=
          id) {
        idsMatch = false;
        ADD_FAILURE() << "id at " << x << ", " << y;
        break;
      }
    }
  EXPECT_TRUE(listener.ids == expectedIds);

  // Every tile reached the preview: none of its pixels keeps the clear
  // colour.
  qz::TextureManager* textures = qz::qzGLRenderer::GetTextureManager();
  const qz::TextureReference preview = textures->tryRequestNamedTexture(
      "SCREENSHOT_FEEDBACK_TEXTURE", qz::TextureDescriptor(qz::TM_STATIC, 1024, 512, false, GL_TEXTURE_2D, GL_RGBA8,
                                                           GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR, 0));
  ASSERT_TRUE(preview.isValid());
  std::vector<unsigned char> previewPixels(std::size_t(1024) * 512 * 4);
  glBindTexture(GL_TEXTURE_2D, preview.getTextureId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, previewPixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int cleared = 0;
  for (std::size_t i = 0; i < previewPixels.size(); i += 4)
    if (previewPixels[i] == 128 && previewPixels[i + 1] == 128 && previewPixels[i + 2] == 140) ++cleared;
  EXPECT_LT(cleared, 1024 * 512 / 100);

  // The view shows the preview letter-boxed on grey: 50 grey rows below.
  const qz::TextureReference shown =
      textures->tryRequestNamedTexture("OUT_TEXTURE", qz::qzOpenGLEngine::FinalImageDescriptor(1600, 900));
  ASSERT_TRUE(shown.isValid());
  std::vector<unsigned char> view(std::size_t(1600) * 900 * 4);
  glBindTexture(GL_TEXTURE_2D, shown.getTextureId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, view.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const unsigned char* grey = view.data() + (std::size_t(20) * 1600 + 800) * 4;
  EXPECT_NEAR(grey[0], 128, 1);
  EXPECT_NEAR(grey[2], 128, 1);
  // Between screenshots the pass does nothing.
  listener.calls.clear();
  engine->requestRedraw();
  engine->updateEngine();
  EXPECT_TRUE(listener.calls.empty());
  pass->onScreenshotDone(true);
  EXPECT_FALSE(kaltest::exists(folder));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Four components are read back as RGBA and named format 5.
TEST_F(KalKernelScreenshotMetaPass, AFourComponentPictureAssemblesToo) {
  ASSERT_TRUE(start(1100, 301, kalScreenshotFrustumSplitter::SSAA_2X, false, true));
  ASSERT_EQ(pass->getSplitter().getJobsCount(), 2);
  EXPECT_EQ(runToTheEnd(), 2);
  const kaltest::Assembled picture = kaltest::assembleJobFolder(folder);
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(picture.format, 5);
  EXPECT_TRUE(picture.bytes == kaltest::expectedPicture(1100, 301, 2, 4, 4400));
}

// A tile that needs three frames begins once and has the G-buffer cleared
// once, before its first attempt; the next tile starts cleared again.
TEST_F(KalKernelScreenshotMetaPass, ATileTriedAgainBeginsOnceAndKeepsItsGBuffer) {
  pass->failuresPerTile = 2;
  ASSERT_TRUE(start(2500, 200, kalScreenshotFrustumSplitter::SSAA_NONE, false));
  ASSERT_EQ(pass->getSplitter().getJobsCount(), 2);
  EXPECT_EQ(runToTheEnd(), 6);
  EXPECT_EQ(listener.progressCalls, 2);
  EXPECT_EQ(pass->gBufferSeen, (std::vector<float>{0.0f, 0.25f, 0.25f, 0.0f, 0.25f, 0.25f}));
  EXPECT_EQ(listener.computedPath, folder + "res.conv");
  EXPECT_EQ(kaltest::assembleJobFolder(folder).error, "");
}

// The read-back row lengths at the context's pack alignment, and a buffer
// for the largest tile's longer rows.
TEST_F(KalKernelScreenshotMetaPass, TheReadBackBufferFitsTheLargestTile) {
  // The tile is never complete: the buffers stay as the first frame made them.
  pass->failuresPerTile = 1000;
  ASSERT_TRUE(start(1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE, true));
  engine->requestRedraw();
  engine->updateEngine();
  ASSERT_EQ(pass->getPackAlignment(), 4);
  EXPECT_EQ(pass->getColorBufferBytesPerLine(1056), 3168);
  EXPECT_EQ(pass->getIdBufferBytesPerLine(1056), 4224);
  EXPECT_EQ(pass->getReadBackBufferSize(), 4224 * 544);
  ASSERT_TRUE(start(1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE, false));
  engine->requestRedraw();
  engine->updateEngine();
  EXPECT_EQ(pass->getIdBufferBytesPerLine(1056), 0);
  EXPECT_EQ(pass->getReadBackBufferSize(), 3168 * 544);
  EXPECT_EQ(listener.progressCalls, 2);
}

// A texture larger than the read-back buffer is refused, not read past its
// end; the screenshot ends without a result path.
TEST_F(KalKernelScreenshotMetaPass, AnOversizedTileTextureIsRefused) {
  qztest::LogCapture log;
  pass->oversize = 64;
  ASSERT_TRUE(start(1000, 500, kalScreenshotFrustumSplitter::SSAA_NONE, false));
  EXPECT_EQ(runToTheEnd(), 1);
  EXPECT_TRUE(log.has(qz::CRITICAL, "Screenshot", "screenshot tile 0 refused: a texture of 1120 x 608"));
  EXPECT_TRUE(listener.computedPath.empty());
  EXPECT_FALSE(kaltest::exists(folder + "0.tile"));
  EXPECT_FALSE(kaltest::exists(folder));
}

} // namespace
