// The post effects and the 2D primitives pass at 1920 x 1080, one frame per
// iteration finished with glFinish: anti-aliasing of an 8-bit image with
// slanted edges, edge highlight and ambient occlusion over a room corner's
// positions and normals, and 2D primitives (200 lines, 200 points, 10
// selection cubes) over the image.
//
// Needs an X display: run under `xvfb-run -a bin/qzRenderingBench`.

#include "BenchRenderer.h"
#include "GBufferDepth.h"
#include "GBufferDescriptorSource.h"

#include <qzRendering/EdgeHighlightPass.h>
#include <qzRendering/SSAOPass.h>
#include <qzRendering/SmoothAAPass.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qz2DPrimitivesPass.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Measures screen-space passes on synthetic full-size input instead of a rendered scene. Effects
// holds the one renderer and camera, and its publish methods fill named textures from which the
// passes take their input. The three image effects run through runInPipeline, behind a source that
// stands in for the G-buffer, while the primitives pass is driven by hand over a small scene.
// Every benchmark must call ready() first, because a failed Effects has no renderer. Names and
// contexts are shared by all benchmarks, so each publishes its input again before it runs.
constexpr int kWidth = 1920, kHeight = 1080;

qz::TextureDescriptor descriptor(qz::TextureMode mode, GLenum internalFormat, GLenum format, GLenum type,
                                 GLenum filter) {
  return qz::TextureDescriptor(mode, kWidth, kHeight, true, GL_TEXTURE_2D, internalFormat, format, type, filter,
                               filter, 0);
}

struct Effects {
  qztest::BenchRenderer base{kWidth, kHeight};
  qz::qzCamera camera;

  Effects() {
    // Leaves the camera unset and the renderer null; ready() reports the error before either is
    // used.
    if (!base.error.empty()) return;
    camera.SetFrame({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(60.0f, float(kWidth) / float(kHeight), 1.0f, 100.0f);
    camera.updateMatrices();
    base.context.setCamera(&camera);
  }
  /// A texture of the descriptor published under the name, filled.
  void publish(const std::string& name, const qz::TextureDescriptor& d, GLenum format, GLenum type, const void* data) {
    qz::TextureManager& textures = *base.renderer->getTextureManager();
    // The benchmark library may call a function several times to settle its iteration count.
    // Looking the name up first lets a later call refill the existing texture; only when that
    // fails is a new one requested and locked under the name.
    qz::TextureReference texture = textures.tryRequestNamedTexture(name, d);
    if (!texture.isValid()) {
      texture = textures.requestTexture(d);
      textures.lockTextureWithName(texture, name);
    }
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    // Replaces the whole image, so data must hold kWidth x kHeight texels in the given format and
    // type.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, format, type, data);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  /// Positions and normals of a corner: floor y = -2, wall z = -10.
  void publishSurface() {
    std::vector<float> positions, normals;
    // Half of the camera's 60 degree vertical field of view, so the positions line up with the
    // pixels the camera would see.
    const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // u and v are where the ray through the pixel's centre crosses the plane one unit ahead;
        // multiplying them by a distance t gives the surface point.
        const float v = ((float(y) + 0.5f) / kHeight * 2 - 1) * tanHalf;
        const float u = ((float(x) + 0.5f) / kWidth * 2 - 1) * tanHalf * kWidth / kHeight;
        // A ray hits the floor only if it points down and reaches y = -2 before the wall, that is
        // for v below -0.2. For v = -0.5, t is 4 and the point is (4u, -2, -4); for v = 0.3 the
        // wall is hit at (10u, 3, -10). Testing v < 0 first also keeps the division away from
        // zero.
        const bool floor = v < 0 && -2.0f / v < 10.0f;
        const float t = floor ? -2.0f / v : 10.0f;
        positions.insert(positions.end(), {u * t, v * t, -t});
        // The floor's normal points up and the wall's points back to the camera. The fourth
        // component only fills the RGBA texel.
        normals.insert(normals.end(), {0.0f, floor ? 1.0f : 0.0f, floor ? 0.0f : 1.0f, 0.0f});
      }
    publish("RECONSTRUCTED_DEPTH", descriptor(qz::TM_STATIC, GL_RGB32F, GL_RGB, GL_FLOAT, GL_NEAREST), GL_RGB,
            GL_FLOAT, positions.data());
    publish("GB_NORMAL", descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST), GL_RGBA, GL_FLOAT,
            normals.data());
    // The normals serve as identifiers too: floor and wall texels differ, while the value is
    // constant within each surface.
    publish("GB_ID", descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST), GL_RGBA, GL_FLOAT,
            normals.data());
    std::vector<float> image(std::size_t(kWidth) * kHeight * 4, 0.6f);
    publish("OUT_TEXTURE", descriptor(qz::TM_DYNAMIC, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST), GL_RGBA, GL_FLOAT,
            image.data());
  }
  void publishEdges() {
    std::vector<unsigned char> image(std::size_t(kWidth) * kHeight * 4, 255);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if ((int(float(x) * 0.37f) + y) / 40 % 2 == 0)
          for (int c = 0; c < 3; ++c) image[std::size_t((y * kWidth + x) * 4 + c)] = 0;
    publish("OUT_TEXTURE", descriptor(qz::TM_DYNAMIC, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR), GL_RGBA,
            GL_UNSIGNED_BYTE, image.data());
  }
};

Effects& effects() {
  static Effects* instance = new Effects(); // kept to the end: the GL context is the process's
  return *instance;
}

/// Runs the pass in a pipeline after the G-buffer descriptor's stand-in.
void runInPipeline(benchmark::State& state, qz::qzOpenGLPass* pass, const std::vector<std::string>& attachments) {
  Effects& e = effects();
  qz::qzGenericPassPipeline pipeline;
  qz::qzGenericPassPipeline::Configuration configuration("bench", "");
  configuration.pushPass(new qztest::GBufferDescriptorSource(attachments));
  configuration.pushPass(pass);
  // The configuration must be added before it can be activated by its name. If either step fails,
  // the benchmark is skipped without drawing.
  if (!pipeline.addConfiguration(configuration) || !pipeline.activateConfiguration("bench", true)) {
    state.SkipWithError("the pipeline does not compile");
    return;
  }
  for (auto _ : state) {
    pipeline.draw(&e.base.context, true);
    glFinish();
  }
  // Items are pixels here, 2,073,600 per frame, so the rate reads as pixels per second.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kWidth * kHeight);
  // GL keeps an error until it is read, so this also catches one raised while the input textures
  // were published.
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the frames");
}

// Call this before any other use of effects(): publish() goes through the renderer, which is null
// when the setup failed.
bool ready(benchmark::State& state) {
  if (effects().base.error.empty()) return true;
  state.SkipWithError(effects().base.error.c_str());
  return false;
}

void BM_SmoothAA(benchmark::State& state) {
  if (!ready(state)) return;
  effects().publishEdges();
  runInPipeline(state, new qz::FX::SmoothAAPass("smoothAA"), {});
}
BENCHMARK(BM_SmoothAA)->Unit(benchmark::kMillisecond);

void BM_EdgeHighlight(benchmark::State& state) {
  if (!ready(state)) return;
  effects().publishSurface();
  runInPipeline(state, new qz::FX::EdgeHighlightPass("edges"), {"GB_NORMAL"});
}
BENCHMARK(BM_EdgeHighlight)->Unit(benchmark::kMillisecond);

void BM_SSAO(benchmark::State& state) {
  if (!ready(state)) return;
  effects().publishSurface();
  runInPipeline(state, new qz::FX::SSAOPass("ssao", false), {"GB_NORMAL", "GB_ID"});
}
BENCHMARK(BM_SSAO)->Unit(benchmark::kMillisecond);

void BM_2DPrimitives(benchmark::State& state) {
  if (!ready(state)) return;
  Effects& e = effects();
  qz::qzPointer<qz::FrameBufferObject> depth = qztest::makeGBufferDepth(kWidth, kHeight);
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  for (int i = 0; i < 200; ++i) {
    auto* line = new qz::qzLine(2, 2, false);
    // The lines start at heights from -4 to 3.96 in steps of 0.04, and each climbs one unit from
    // left to right.
    const float y = -4.0f + 8.0f * float(i) / 200.0f;
    line->setVertexPosition(0, {-6.0f, y, -10.0f});
    line->setVertexPosition(1, {6.0f, y + 1.0f, -10.0f});
    line->setIndex(0, 0);
    line->setIndex(1, 1);
    // Cycles through the values 0 to 4, so each draw method gets 40 of the 200 lines.
    line->setDrawMethod(qz::qzLine::DrawMethod(i % 5));
    scene->attachChild(line);
    auto* point = new qz::qzPoint(1);
    // The points stand one unit in front of the lines, 0.06 apart.
    point->addPoint(0, {-6.0f + 12.0f * float(i) / 200.0f, 0.0f, -9.0f});
    scene->attachChild(point);
  }
  for (int i = 0; i < 10; ++i) {
    auto* cube = new qz::qzSelectionCube();
    cube->editLocalTransform(true).SetTranslate({-5.0f + float(i), 0.0f, -12.0f});
    scene->attachChild(cube);
  }
  // Brings the world transforms and bounds up to date after the cubes' local transforms were set,
  // so it has to follow the last attachChild.
  scene->UpdateGS(true);
  e.base.context.mScene = scene.get();
  std::vector<unsigned char> image(std::size_t(kWidth) * kHeight * 4, 90);
  e.publish("OUT_TEXTURE", descriptor(qz::TM_DYNAMIC, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR), GL_RGBA,
            GL_UNSIGNED_BYTE, image.data());
  {
    // The inner scope destroys the pass while the scene is still set in the context, and before
    // the error check below.
    qz::qz2DPrimitivesPass pass("primitives");
    pass.setCurrentContext(&e.base.context);
    for (auto _ : state) {
      // No pipeline drives this pass, so the context is set by hand above and begin() precedes
      // run() in every frame.
      pass.begin(false);
      pass.run();
      glFinish();
    }
  }
  // The GL context is shared with the other benchmarks, so face culling is not left on for them.
  glDisable(GL_CULL_FACE);
  // The context outlives this function but the scene does not; without the reset it would keep a
  // dangling pointer.
  e.base.context.mScene = nullptr;
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the frames");
}
BENCHMARK(BM_2DPrimitives)->Unit(benchmark::kMillisecond);

} // namespace
