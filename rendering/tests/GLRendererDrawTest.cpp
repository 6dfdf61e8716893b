// Drawing through the GL renderer on the real context: triangle statistics
// per mode, the instanced call, generic geometries with their quad buffer,
// the state caches, screen quads, the final blit and a lit cube against its
// reviewed reference image.

#include "RendererTestSupport.h"

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/TextureID.h>
#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzPhysicalTextureId.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzGeometry.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using qztest::RendererTest;

// The shader uses no matrices, so these tests need no camera. The factor 0.1 keeps corners between
// 0 and 1 well inside the clip volume.
const std::string kPositionVertex = "#version 330 compatibility\nin vec3 vertexPosition;\n"
                                    "void main() { gl_Position = vec4(vertexPosition * 0.1, 1.0); }\n";
// Covered pixels become 255 in each channel, which the screen quad test reads back against a black
// clear.
const std::string kWhite = "#version 330 compatibility\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";

/// A mesh of positions only with `indices` indices 0, 1, 2, 0, 1, 2, ...
qz::qzPointer<qz::qzGeometry> indexedMesh(int indices) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, 4);
  const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) vertices->Position3(i) = Wm4::Vector3<float>(corners[i][0], corners[i][1], corners[i][2]);
  auto* list = new qz::qzIndexBuffer(indices, qz::qzIndexBuffer::IBT_32);
  // The same triangle is repeated, so the index count alone sets the number of primitives. Corner
  // 3 is never used, and each index stays within the four vertices.
  for (int i = 0; i < indices; ++i) (*list)[i] = i % 3;
  return qz::qzPointer<qz::qzGeometry>(new qz::qzGeometry(vertices, list));
}

// The fixture leaves a plain white shader current and the context tied to the shader manager, so a
// test can draw at once. Tests that need another shader switch to it with the same use and
// activateCurrent pair.
class GLRendererDraw : public RendererTest {
protected:
  void SetUp() override {
    RendererTest::SetUp();
    // A fatal failure in the base set-up returns from that function only, so without this check
    // the lines below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    mWhite = sourceShader("white", kPositionVertex, kWhite);
    shaders().use(mWhite);
    shaders().activateCurrent();
    mContext.mShaderMgr = &shaders();
  }

  qz::qzShader* mWhite = nullptr;
  qz::qzOpenGLPassRenderingContext mContext;
};

TEST_F(GLRendererDraw, TrianglesAreCountedPerModeAtLevelThreeOnly) {
  qz::qzPointer<qz::qzGeometry> mesh = indexedMesh(36);
  upload(*mesh);
  mRenderer->enableVBuffer(mesh->getVertexBuffer().get());
  mRenderer->enableIBuffer(mesh->getIndexBuffer().get());
  struct Case {
    GLenum mode;
    std::uint32_t triangles;
  };
  // Triangles are counted at this level; the end of the test lowers it and expects the counter to
  // stand still.
  mStatistics->setInfoLevel(qz::qzStatisticsCollector::LEVEL_DETAILS);
  // From 36 indices come 36 / 3 = 12 triangles, 9 quads of two triangles each = 18, a strip of 36
  // - 2 = 34, and none for lines.
  for (const Case c : {Case{GL_TRIANGLES, 12}, Case{GL_QUADS, 18}, Case{GL_QUAD_STRIP, 34}, Case{GL_LINES, 0}}) {
    // The counter keeps growing through the loop, so each mode is measured as a difference.
    const std::uint32_t before = mStatistics->getRenderedTriangles();
    mRenderer->drawGeometry(c.mode, mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get(), 1);
    EXPECT_EQ(mStatistics->getRenderedTriangles() - before, c.triangles) << c.mode;
  }
  mStatistics->setInfoLevel(qz::qzStatisticsCollector::LEVEL_PASSES);
  const std::uint32_t before = mStatistics->getRenderedTriangles();
  mRenderer->drawGeometry(mesh.get(), 1);
  EXPECT_EQ(mStatistics->getRenderedTriangles(), before) << "counted at level 3 only";
  mRenderer->disableVBuffer(mesh->getVertexBuffer().get());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererDraw, OneInstanceTakesThePlainCallAndTwoTheInstancedOne) {
  qz::qzPointer<qz::qzGeometry> mesh = indexedMesh(6);
  upload(*mesh);
  mRenderer->enableVBuffer(mesh->getVertexBuffer().get());
  mRenderer->enableIBuffer(mesh->getIndexBuffer().get());
  GLuint query = 0;
  // The query counts the primitives GL itself assembles, so the check does not depend on the
  // renderer's own statistics.
  glGenQueries(1, &query);
  for (const std::uint32_t instances : {1u, 2u, 3u}) {
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    mRenderer->drawGeometry(mesh.get(), instances);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    // Asking for GL_QUERY_RESULT waits until the count is ready, so no separate flush or polling
    // is needed.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    // Six indices make 2 triangles, so 1, 2 and 3 instances give 2, 4 and 6 primitives.
    EXPECT_EQ(primitives, 2u * instances) << instances << " instances";
  }
  glDeleteQueries(1, &query);
  mRenderer->disableVBuffer(mesh->getVertexBuffer().get());
  mRenderer->disableIBuffer();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererDraw, AGenericGeometryDrawsItsTrianglesThenItsQuadsBeforeTheAfterCallback) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  auto* vertices = new qz::qzVertexBuffer(attributes, 4);
  auto* triangles = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_16);
  auto* quads = new qz::qzIndexBuffer(8, qz::qzIndexBuffer::IBT_32);
  // The indices run 0 to 3 twice, which makes two quads over the same four vertices.
  for (int i = 0; i < 8; ++i) (*quads)[i] = i % 4;
  qz::qzPointer<qz::qzGenericGeometry> geometry(qz::qzGenericGeometry::NewTrianglesAndQuads(vertices, triangles, quads));
  upload(*geometry);
  upload(*quads);
  mRenderer->enableVBuffer(vertices);
  mStatistics->setInfoLevel(qz::qzStatisticsCollector::LEVEL_DETAILS);
  // The callbacks below capture nothing, so they reach their data through statics. Statics outlive
  // the test, hence the clear and the fresh assignment before use.
  static std::vector<std::uint32_t> seen;
  static qz::qzStatisticsCollector* statistics;
  seen.clear();
  statistics = mStatistics.get();
  const std::uint32_t start = mStatistics->getRenderedTriangles();
  std::uint32_t counter = 0;
  // The two callbacks note the triangle counter at the moment they run, which turns the order of
  // calls into numbers that can be compared afterwards.
  mRenderer->drawGenericGeometryImplementation(
      &mContext, geometry.get(), counter,
      [](qz::qzOpenGLPassRenderingContext*, qz::qzRenderableSpatial*, std::uint32_t&, qz::qzBatchData*) {
        seen.push_back(statistics->getRenderedTriangles());
      },
      [](qz::qzOpenGLPassRenderingContext*, qz::qzRenderableSpatial*, std::uint32_t&, qz::qzBatchData*) {
        seen.push_back(statistics->getRenderedTriangles());
      },
      nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0] - start, 0u) << "before the first draw";
  // An after callback that ran between the two draws would read 2 here, not 6.
  EXPECT_EQ(seen[1] - start, 2u + 4u) << "after the triangles (6 / 3) and the quads (8 / 2)";
  mRenderer->disableVBuffer(vertices);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererDraw, ABatchDrawsEachGeometryWithItsShaderAndAFreshCounter) {
  qz::qzPointer<qz::qzGeometry> first = indexedMesh(6), second = indexedMesh(9);
  upload(*first);
  upload(*second);
  qz::qzBatchRenderContext batch;
  batch.mShader = mWhite;
  // The fixture left the white shader current. It is dropped first so that the null check further
  // down can show that the empty draws activated nothing.
  shaders().desactivateCurrent();
  static std::vector<std::uint32_t> counters;
  counters.clear();
  // The value is recorded and then raised, so a counter carried from one item to the next would
  // give 0, 1 and not 0, 0.
  const auto count = [](qz::qzOpenGLPassRenderingContext*, qz::qzRenderableSpatial*, std::uint32_t& counter,
                        qz::qzBatchData*) { counters.push_back(counter++); };
  batch.draw(&mContext, count, nullptr, nullptr);
  // A null first item stops the whole batch, although a drawable geometry follows it.
  batch.mItems.push_back(nullptr);
  batch.mItems.push_back(first.get());
  batch.draw(&mContext, count, nullptr, nullptr);
  EXPECT_TRUE(counters.empty()) << "an empty batch and a null first item draw nothing";
  EXPECT_EQ(shaders().getCurrent(), nullptr) << "nor make a shader current";

  // The assignment replaces the whole list, so the null item is gone for the real draw.
  batch.mItems = {first.get(), second.get()};
  mStatistics->setInfoLevel(qz::qzStatisticsCollector::LEVEL_DETAILS);
  const std::uint32_t start = mStatistics->getRenderedTriangles();
  batch.draw(&mContext, count, nullptr, nullptr);
  EXPECT_EQ(counters, (std::vector<std::uint32_t>{0, 0})) << "each item starts at 0";
  // The 6 and 9 indices give 2 and 3 triangles, 5 in all.
  EXPECT_EQ(mStatistics->getRenderedTriangles() - start, 2u + 3u);
  EXPECT_EQ(shaders().getCurrent(), nullptr) << "released after the batch";
  // Drawing releases the current shader but leaves the batch's own pointer in place; clear() is
  // what resets it.
  EXPECT_EQ(batch.mShader, mWhite);
  batch.clear();
  EXPECT_TRUE(batch.mItems.empty());
  EXPECT_EQ(batch.mShader, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererDraw, TheViewportAndColourMaskCachesSkipUnchangedStates) {
  mRenderer->forceGlViewport(1, 2, 30, 40);
  // This raw call bypasses the renderer, so GL and the cache now disagree. A set call with the
  // cached values must then leave GL's width at 10.
  glViewport(0, 0, 10, 10);
  mRenderer->setGlViewport(1, 2, 30, 40);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 10) << "the cached values issue no call";
  // One changed number, the height, is enough to send the viewport again.
  mRenderer->setGlViewport(1, 2, 30, 41);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[3], 41);
  std::int32_t cached[4] = {};
  // The values come back from the renderer's cache, in the order x, y, width, height, so index 1
  // is the 2 set above.
  mRenderer->getGlViewport(cached);
  EXPECT_EQ(cached[1], 2);

  mRenderer->forceGlColorMask(1, 1, 1, 1);
  // The same trick as for the viewport: the mask is closed behind the cache, and setting the
  // cached mask again has to leave it closed.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  mRenderer->setGlColorMask(1, 1, 1, 1);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[0]);
  // Only green differs from the cached mask, yet red opens again too, because a change sends all
  // four channels.
  mRenderer->setGlColorMask(1, 0, 1, 1);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0]);
  EXPECT_FALSE(mask[1]);
  // Forcing sends the values whatever the cache holds, so GL and cache agree again on the defaults
  // for what follows.
  mRenderer->forceGlColorMask(1, 1, 1, 1);
  mRenderer->forceGlViewport(0, 0, qztest::GLTestContext::kSize, qztest::GLTestContext::kSize);
}

TEST_F(GLRendererDraw, ScreenQuadsCoverTheirPartOfTheScreen) {
  // The positions are taken as clip coordinates as they are, so the quad's own corners decide
  // which pixels turn white.
  const std::string vertex = "#version 330 compatibility\nin vec3 vertexPosition;\n"
                             "void main() { gl_Position = vec4(vertexPosition.xy, 0.0, 1.0); }\n";
  shaders().use(sourceShader("quad", vertex, kWhite));
  shaders().activateCurrent();
  const int size = qztest::GLTestContext::kSize;
  struct Case {
    const char* name;
    void (*draw)(qz::qzGLRenderer&, qz::qzOpenGLPassRenderingContext&);
    int insideX, insideY, outsideX, outsideY;
  };
  // Each case names a pixel that must be white and one that must stay black. The first quad is a
  // 16 x 16 square at 32, 0 on a screen of 64, so it holds pixel 40, 8 but not 8, 40. The
  // full-screen quad has no outside, which -1 marks.
  const Case cases[] = {
      {"sub-screen quad",
       [](qz::qzGLRenderer& r, qz::qzOpenGLPassRenderingContext& c) {
         r.drawSubScreenQuad(&c, {16, 16}, {32, 0}, {64, 64});
       },
       40, 8, 8, 40},
      {"screen rectangle",
       [](qz::qzGLRenderer& r, qz::qzOpenGLPassRenderingContext& c) {
         r.drawScreenRectangle(&c, -1.0f, 0.0f, 0.0f, 1.0f, true);
       },
       8, 40, 40, 8},
      {"full-screen quad",
       [](qz::qzGLRenderer& r, qz::qzOpenGLPassRenderingContext& c) { r.drawFullScreenQuad(&c); }, 63, 63, -1, -1},
  };
  for (const Case& c : cases) {
    glClearColor(0, 0, 0, 1);
    // Clearing for each case keeps the white of an earlier quad from passing for this one.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    c.draw(*mRenderer, mContext);
    const std::vector<unsigned char> pixels = qztest::readBackBuffer(size);
    // The buffer holds four bytes per pixel, row after row, and the byte read is red.
    EXPECT_EQ(pixels[std::size_t((c.insideY * size + c.insideX) * 4)], 255) << c.name;
    if (c.outsideX >= 0) {
      EXPECT_EQ(pixels[std::size_t((c.outsideY * size + c.outsideX) * 4)], 0) << c.name;
    }
  }
  glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererDraw, TheFinalImageFillsTheViewportThroughFinalPass) {
  qz::TextureManager& textures = *mRenderer->getTextureManager();
  // Nearest filtering keeps the two texels from blending, so the halves meet at a hard edge in the
  // middle of the image.
  const qz::TextureDescriptor d(qz::TM_DYNAMIC, 2, 1, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                GL_NEAREST, GL_NEAREST, 0);
  qz::TextureReference image = textures.requestTexture(d);
  const unsigned char texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  glBindTexture(GL_TEXTURE_2D, image.getTextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // An empty reference is refused with false, and the context needs no size or viewport for that
  // answer.
  EXPECT_FALSE(mRenderer->renderToScreenBuffer(&mContext, qz::TextureReference())) << "nothing to show";
  const int size = qztest::GLTestContext::kSize;
  // Size and viewport are set before the blit, because the image is stretched over the viewport
  // and the pixels below are picked from the whole screen.
  mContext.setContextSize({size, size});
  mContext.setViewport({size, size}, false, {0, 0});
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(mRenderer->renderToScreenBuffer(&mContext, image));
  EXPECT_EQ(shaders().getCurrent(), nullptr) << "the shader is released";
  const std::vector<unsigned char> pixels = qztest::readBackBuffer(size);
  EXPECT_EQ(pixels[std::size_t((32 * size + 8) * 4)], 255) << "left half red";
  // The offset 2 picks the blue byte, while the line above reads red at offset 0.
  EXPECT_EQ(pixels[std::size_t((32 * size + 56) * 4) + 2], 255) << "right half blue";
  glEnable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererDraw, WorldPositionsAreRebuiltFromTheDepthUnderEachPixelOfTheViewport) {
  const int size = qztest::GLTestContext::kSize;
  qz::TextureManager& textures = *mRenderer->getTextureManager();
  qz::qzCamera camera;
  // A field of view of 60 degrees, a square aspect, and near and far planes at 1 and 100 fix the
  // projection whose inverse gives the expected points.
  camera.SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
  camera.setPerspective(true);
  camera.updateMatrices();
  mContext.setCamera(&camera);
  mContext.setContextSize({size, size});

  struct Case {
    const char* what;
    int width, height, x, y;         // the viewport in the context
    int targetWidth, targetHeight;   // the positions' target
    int depthWidth, depthHeight;     // the depth texture
  };
  // A pixel reads the depth texel a nearest sample clamped to the edge takes
  // at its texture coordinate through the viewport-to-texture matrix. The
  // sizes are chosen so that no pixel centre falls on a texel's edge.
  const Case cases[] = {
      {"the whole context", size, size, 0, 0, size, size, size, size},
      {"a tile of a larger image", 24, 16, 20, 36, 24, 16, size, size},
      {"a target of another resolution than the viewport", 24, 24, 20, 36, 16, 16, size, size},
      {"a depth texture of the viewport's size, as the lighting pass has it", 24, 16, 20, 36, 24, 16, 24, 16},
      {"a viewport reaching past the depth texture", 24, 16, 52, 56, 24, 16, size, size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every texel its own depth, so that a pixel reading its neighbour shows.
    const auto depthAt = [&c](int x, int y) {
      // The depths run from 0.3 to just under 0.8, so none is clamped. In a 24 x 16 texture the
      // last texel has index 383 and depth 0.3 + 383 / 768, about 0.799.
      return 0.3f + float(x + c.depthWidth * y) / float(2 * c.depthWidth * c.depthHeight);
    };
    // x runs fastest, the row order in which glTexSubImage2D reads the data.
    std::vector<float> depths;
    for (int y = 0; y < c.depthHeight; ++y)
      for (int x = 0; x < c.depthWidth; ++x) depths.push_back(depthAt(x, y));
    qz::TextureReference depth = textures.requestTexture(qz::TextureDescriptor(
        qz::TM_DYNAMIC, c.depthWidth, c.depthHeight, true, GL_TEXTURE_2D, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT,
        GL_FLOAT, GL_NEAREST, GL_NEAREST, 0));
    glBindTexture(GL_TEXTURE_2D, depth.getTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.depthWidth, c.depthHeight, GL_DEPTH_COMPONENT, GL_FLOAT,
                    depths.data());
    // A 32-bit float target stores the coordinates unclamped, which they need because they are not
    // limited to 0 to 1.
    qz::TextureReference positions = textures.requestTexture(qz::TextureDescriptor(
        qz::TM_DYNAMIC, c.targetWidth, c.targetHeight, true, GL_TEXTURE_2D, GL_RGBA32F, GL_RGBA, GL_FLOAT,
        GL_NEAREST, GL_NEAREST, 0));
    GLuint frameBuffer = 0;
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, positions.getTextureId(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The pass binds its own target after the context's viewport is set.
    mContext.setViewport({c.width, c.height}, false, {c.x, c.y});
    glViewport(0, 0, c.targetWidth, c.targetHeight);
    mRenderer->computeWorldPositions(&mContext, depth);
    std::vector<float> pixels(std::size_t(c.targetWidth * c.targetHeight * 4));
    glReadPixels(0, 0, c.targetWidth, c.targetHeight, GL_RGBA, GL_FLOAT, pixels.data());
    // The default frame buffer is bound again before the next case, and both textures go back to
    // the manager, so no case draws into the target of another.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &frameBuffer);
    textures.releaseTexture(positions);
    textures.releaseTexture(depth);

    // The texel on the processor, then the point through the inverse projection.
    const auto texel = [size](int pixel, int target, int viewport, int origin, int extent) {
      // The pixel centre is scaled to the viewport, moved by its origin and divided by the context
      // size. For the tile at x = 20, pixel 0 gives 0.5 + 20 = 20.5, so texel 20. In the last case
      // pixel 23 gives 75.5, past the texture, and the clamp takes the last texel.
      const double u = (double(pixel) + 0.5) / target * viewport / size + double(origin) / size;
      return std::clamp(int(std::floor(u * extent)), 0, extent - 1);
    };
    // Two opposite corners catch a wrong offset or scale, and the third pixel, with unlike column
    // and row, catches swapped axes.
    for (const auto& [px, py] :
         {std::pair{0, 0}, std::pair{c.targetWidth - 1, c.targetHeight - 1}, std::pair{c.targetWidth / 2, 3}}) {
      const float d = depthAt(texel(px, c.targetWidth, c.width, c.x, c.depthWidth),
                              texel(py, c.targetHeight, c.height, c.y, c.depthHeight));
      // Pixel centre and depth both go from 0 to 1 over to -1 to 1; a depth of 0.3 becomes -0.4.
      const Wm4::Vector4<float> ndc((float(px) + 0.5f) / float(c.targetWidth) * 2 - 1,
                                    (float(py) + 0.5f) / float(c.targetHeight) * 2 - 1, d * 2 - 1, 1.0f);
      // The vector stands on the left because the matrices follow the row-vector convention. Only
      // the projection is undone here, and the division by view[3] below completes it.
      const Wm4::Vector4<float> view = ndc * camera.getProjectionInverse();
      const float* pixel = &pixels[std::size_t((py * c.targetWidth + px) * 4)];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel[k], view[k] / view[3], 2e-5f * std::abs(view[k] / view[3]) + 1e-6f)
            << "pixel " << px << "," << py << ", channel " << k;
    }
  }
  glViewport(0, 0, size, size);
  // The test never turns depth testing on itself, so this also catches a pass that switches it off
  // and forgets to restore it.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "depth testing is back on";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/// A box of positions and normals about the origin with those half
/// extents, in an opaque material of that diffuse colour.
qz::qzPointer<qz::qzGeometry> solidBox(const Wm4::Vector3<float>& extents, const Wm4::ColorRGB& diffuse) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  qz::qzStandardMesh standard(attributes, false, nullptr);
  qz::qzPointer<qz::qzGeometry> box(standard.Box(extents[0], extents[1], extents[2]));
  auto* material = new qz::qzMaterialState();
  material->setDiffuse(diffuse);
  material->setAlpha(1.0f);
  box->setMaterialState(material, false);
  box->UpdateGS(true);
  return box;
}

/// A camera looking at the origin from eye.
void lookAt(qz::qzCamera& camera, const Wm4::Vector3<float>& eye) {
  // The view direction is the eye's position reversed, so the eye must not be the origin, where
  // there is nothing to normalise.
  Wm4::Vector3<float> d = -eye;
  d.Normalize();
  // The right vector is the direction crossed with +y, which is zero for an eye on the y axis. For
  // the eye 0, 0, 3 the direction is 0, 0, -1, the right vector 1, 0, 0 and the up vector 0, 1, 0.
  Wm4::Vector3<float> r = d.Cross(Wm4::Vector3<float>(0, 1, 0));
  r.Normalize();
  camera.SetFrame(eye, d, r.Cross(d), r);
  camera.SetFrustum(45.0f, 1.0f, 0.1f, 10.0f);
  camera.setPerspective(true);
  camera.updateMatrices();
}

TEST_F(GLRendererDraw, ATexturedCutCubeDrawnThroughItsClassicVariantMatchesItsReferenceImage) {
  // A cube with a 2 x 2 checker as diffuse map, cut by the plane x = 0 (the
  // half x > 0 goes), drawn as a batch of the shipped shader's item variant.
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 2);
  qz::qzStandardMesh standard(attributes, false, nullptr);
  qz::qzPointer<qz::qzGeometry> cube(standard.Box(0.5f, 0.5f, 0.5f));
  // Four RGB texels of three bytes: light and blue in the first row, blue and light in the second.
  const unsigned char checker[12] = {230, 230, 230, 40, 90, 200, 40, 90, 200, 230, 230, 230};
  const std::int32_t size[3] = {2, 2, 1};
  const qz::qzTexture::WrapType wraps[3] = {qz::qzTexture::REPEAT, qz::qzTexture::REPEAT, qz::qzTexture::REPEAT};
  std::uint32_t name = 0;
  ASSERT_TRUE(mRenderer->onLoad2DTextureWithoutMipMaping(name, qz::qzImage::IT_RGB888, checker, sizeof checker, size,
                                                         2, 0, 1.0f, Wm4::ColorRGBA::BLACK, wraps,
                                                         qz::qzTexture::NEAREST));
  qz::qzPointer<qz::qzTexture> diffuse(new qz::qzTexture());
  diffuse->SetAmount(1.0f);
  diffuse->setTiling(1);
  diffuse->setPhysicalId(new qz::qzPhysicalTextureId());
  // The physical id takes the GL name together with the callback that frees it; the release() at
  // the end of the test is the counterpart.
  diffuse->GetPhysicalId()->onLoad([](qz::qzBindable* b) { qz::qzGLRenderer::ReleaseTexture(b); },
                                   new qz::TextureID(name));
  auto* textures = new qz::qzTextureState();
  textures->addTexture(diffuse.get());
  cube->setTextureState(textures, true);
  auto* material = new qz::qzMaterialState();
  material->setDiffuse(Wm4::ColorRGB(1.0f, 0.3f, 0.3f));
  material->setAlpha(1.0f);
  cube->setMaterialState(material, true);
  cube->UpdateGS(true);
  // The hash table the scene graph's start-up makes.
  qz::qzDescriptionInterface::CreateHashes();
  // The description is worked out while the hash table exists, and the table is cleared straight
  // afterwards. The defines checked next come from this step, so the state objects have to be
  // attached before it.
  cube->updateObjectDescription();
  qz::qzDescriptionInterface::ClearHashes();
  // Without this define the variant would leave the checker out. Checking it here names the cause,
  // where the image comparison would show just a difference.
  ASSERT_NE(cube->getCustomDefines().find("#define DIFFUSE_MAP\n"), std::string::npos) << cube->getCustomDefines();
  upload(*cube);

  qz::qzPointer<qz::qzCutPlane> plane(new qz::qzCutPlane());
  plane->UpdateGS(true);
  qz::qzCamera camera;
  lookAt(camera, Wm4::Vector3<float>(1.6f, 1.3f, 2.2f));
  mContext.setCamera(&camera);

  qz::qzBatchRenderContext batch;
  // The variant is chosen from the cube's own description, so this has to follow
  // updateObjectDescription.
  batch.mShader = shaders().getItemBasedShader("Classic", cube.get(), "", "");
  ASSERT_NE(batch.mShader, nullptr);
  ASSERT_TRUE(batch.mShader->hasProgram());
  batch.mItems.push_back(cube.get());
  // Uniforms are written to the program in use, so the shader is made current before the cut plane
  // is sent. The values belong to the program and are still there when the batch activates it
  // again.
  shaders().use(batch.mShader);
  shaders().activateCurrent();
  mRenderer->sendCutPlaneUniforms(&shaders(), {plane.get()}, false);

  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // The inside of the cube shows through the cut.
  glDisable(GL_CULL_FACE);
  batch.draw(&mContext, qz::qzGLRenderer::PreClassicPass, nullptr, nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // An empty string means the image matches; any other text is shown by the failed check.
  EXPECT_EQ(qztest::compareWithReference("classicCutCube", qztest::readBackBuffer(), qztest::GLTestContext::kSize),
            "");
  diffuse->GetPhysicalId()->release();
}

TEST_F(GLRendererDraw, TheClassicVariantDrawsTheKeptSideOfACutPlaneAndDiscardsTheOther) {
  // A thin slab seen face on, its left half at x < 0 and its right half at
  // x > 0, and one cut plane through x = 0 with id bit 2. A plane removes
  // the points where n.p + w > 0 unless the geometry's excluded flags hold
  // its id bit.
  qz::qzPointer<qz::qzGeometry> slab =
      solidBox(Wm4::Vector3<float>(0.5f, 0.5f, 0.05f), Wm4::ColorRGB(1.0f, 0.3f, 0.3f));
  qz::qzDescriptionInterface::CreateHashes();
  slab->updateObjectDescription();
  qz::qzDescriptionInterface::ClearHashes();
  upload(*slab);
  qz::qzCamera camera;
  lookAt(camera, Wm4::Vector3<float>(0.0f, 0.0f, 3.0f));
  mContext.setCamera(&camera);
  qz::qzBatchRenderContext batch;
  // One variant serves all the cases, since the plane's direction and the excluded flags change
  // without a new shader.
  batch.mShader = shaders().getItemBasedShader("Classic", slab.get(), "", "");
  ASSERT_NE(batch.mShader, nullptr);
  ASSERT_TRUE(batch.mShader->hasProgram());
  batch.mItems.push_back(slab.get());

  struct Case {
    const char* name;
    Wm4::Matrix3<float> rotation;  // its first column is the plane's normal
    std::uint16_t excluded;
    bool left, right;  // drawn
  };
  // The half turn about y has the diagonal -1, 1, -1. Turning two axes keeps it a true rotation,
  // while negating x alone would be a mirror.
  const Wm4::Matrix3<float> identity(1.0f, 1.0f, 1.0f), halfTurn(-1.0f, 1.0f, -1.0f);
  // The mask 0x3 holds bits 0 and 1, which belong to other planes, so the cut stays. The mask 0x4
  // is bit 2, this plane's own, so both halves are drawn.
  const Case cases[] = {
      {"normal +x: the positive side x > 0 goes", identity, 0x0, true, false},
      {"normal -x: the positive side x < 0 goes", halfTurn, 0x0, false, true},
      {"another plane's bit excluded", identity, 0x3, true, false},
      {"the plane's own bit excluded", identity, 0x4, true, true},
  };
  const int row = qztest::GLTestContext::kSize / 2;
  // The columns lie at equal distances from the centre. The slab covers about 0.30 to 0.70 of the
  // width from this eye, so 3/8 and 5/8 both fall on it, one on each side of the cut.
  const int leftColumn = qztest::GLTestContext::kSize * 3 / 8, rightColumn = qztest::GLTestContext::kSize * 5 / 8;
  qz::qzCutPlaneManager manager;
  // The manager gives out one id bit per plane, so two more planes are made first for the third to
  // get 0x4. The assertion below guards that before any case relies on it.
  const qz::qzPointer<qz::qzCutPlane> planes[3] = {manager.createCutplane(), manager.createCutplane(),
                                                   manager.createCutplane()};
  qz::qzCutPlane* plane = planes[2].get();
  ASSERT_EQ(plane->getCutPlaneId(), 0x4);
  for (const Case& c : cases) {
    plane->editWorldTransform(false).SetRotate(c.rotation);
    slab->setExcludedCutPlaneFlags(c.excluded);
    // A batch releases its shader after drawing, so each case makes it current again before
    // sending the plane, whose normal has changed.
    shaders().use(batch.mShader);
    shaders().activateCurrent();
    mRenderer->sendCutPlaneUniforms(&shaders(), {plane}, false);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    batch.draw(&mContext, qz::qzGLRenderer::PreClassicPass, nullptr, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    // The slab's material has full red and the background is black, so the red byte alone tells a
    // drawn half from a discarded one.
    EXPECT_EQ(qztest::GLTestContext::readPixel(leftColumn, row)[0] > 128, c.left) << c.name;
    EXPECT_EQ(qztest::GLTestContext::readPixel(rightColumn, row)[0] > 128, c.right) << c.name;
  }
}

TEST_F(GLRendererDraw, ALitCubeMatchesItsReferenceImage) {
  // Lambert shading of the material colour under one fixed light; the
  // matrices and the material come from the renderer's per-item callback.
  const std::string vertex = "#version 330 compatibility\n"
                             "in vec3 vertexPosition;\nin vec3 vertexNormal;\n"
                             "uniform mat4 TransMatrix;\nuniform mat4 WorldMatrix;\nout vec3 normal;\n"
                             "void main() {\n  normal = mat3(WorldMatrix) * vertexNormal;\n"
                             "  gl_Position = TransMatrix * vec4(vertexPosition, 1.0);\n}\n";
  // The factor runs from 0.2 for faces turned away to 1.0 for one facing the light. A face
  // pointing straight up has a dot product of about 0.81, hence a factor of about 0.85.
  const std::string fragment = "#version 330 compatibility\nuniform vec4 diffuseMat;\nin vec3 normal;\n"
                               "out vec4 color;\nvoid main() {\n"
                               "  float lit = max(dot(normalize(normal), normalize(vec3(0.3, 0.8, 0.5))), 0.0);\n"
                               "  color = vec4(diffuseMat.rgb * (0.2 + 0.8 * lit), 1.0);\n}\n";
  qz::qzShader* lit = sourceShader("lit", vertex, fragment);
  qz::qzPointer<qz::qzGeometry> cube =
      solidBox(Wm4::Vector3<float>(0.5f, 0.5f, 0.5f), Wm4::ColorRGB(0.9f, 0.5f, 0.2f));
  upload(*cube);

  qz::qzCamera camera;
  const Wm4::Vector3<float> eye(1.6f, 1.3f, 2.2f);
  // The frame is built in the same steps as in lookAt, from the eye the textured cube uses. The
  // cube lies about 3 units away, well between the near and far planes.
  Wm4::Vector3<float> d = -eye;
  d.Normalize();
  Wm4::Vector3<float> r = d.Cross(Wm4::Vector3<float>(0, 1, 0));
  r.Normalize();
  const Wm4::Vector3<float> u = r.Cross(d);
  camera.SetFrame(eye, d, u, r);
  camera.SetFrustum(45.0f, 1.0f, 0.1f, 10.0f);
  camera.setPerspective(true);
  camera.updateMatrices();
  mContext.setCamera(&camera);

  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // With culling off, the depth test alone decides which faces are seen, so it has to be on and
  // its buffer cleared.
  glDisable(GL_CULL_FACE);
  shaders().use(lit);
  shaders().activateCurrent();
  // No batch is used here, so the test takes the steps itself: buffers on, per-item callback,
  // draw, buffers off. The callback needs the lit shader current and must come before the draw,
  // which uses the matrices and the colour it sends.
  mRenderer->enableVBuffer(cube->getVertexBuffer().get());
  mRenderer->enableIBuffer(cube->getIndexBuffer().get());
  std::uint32_t unit = 0;
  qz::qzGLRenderer::PreClassicPass(&mContext, cube.get(), unit, nullptr);
  mRenderer->drawGeometry(cube.get(), 1);
  mRenderer->disableVBuffer(cube->getVertexBuffer().get());
  mRenderer->disableIBuffer();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The pixels are read after the GL error check, so a failed call is reported on its own and not
  // just as a differing image.
  const std::vector<unsigned char> pixels = qztest::readBackBuffer();
  EXPECT_EQ(qztest::compareWithReference("litCube", pixels, qztest::GLTestContext::kSize), "");
}

} // namespace
