// The picker's read-back of a full HD view (id image and depth copy) beside
// the floor: two bare glReadPixels of the same textures through a
// framebuffer, on the rendering tests' GLX context (Mesa's llvmpipe under
// Xvfb). Goal: the picker within 1.2 times the floor.

#include <LumerisPlugin/ScreenPicker.h>

#include "GLTestContext.h"

#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both benchmarks take their size from here, so their times compare like with like: 1920 x 1080 is
// 2,073,600 pixels.
constexpr int kWidth = 1920, kHeight = 1080;

struct PickerSetup {
  std::unique_ptr<qz::qzOpenGLEngine> engine;
  qz::TextureReference ids, depth;
  std::string error;

  PickerSetup() {
    // An early return leaves the engine null, so a benchmark has to look at error before it uses
    // any other member.
    if (!qztest::GLTestContext::makeCurrent(&error)) return;
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzRendering();
    engine = std::make_unique<qz::qzOpenGLEngine>();
    // The cast gives null when the engine's rendering context is of another type; that case is
    // caught with the missing renderer below.
    auto* context = dynamic_cast<qz::qzOpenGLPassRenderingContext*>(engine->editRenderingContext());
    qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
    if (!context || !renderer || !renderer->getTextureManager()) {
      error = "no OpenGL engine";
      return;
    }
    context->setContextSize({kWidth, kHeight});
    qz::TextureManager& textures = *renderer->getTextureManager();
    const auto descriptor = [](std::uint32_t internalFormat, std::uint32_t format, std::uint32_t type) {
      return qz::TextureDescriptor(qz::TM_DYNAMIC, kWidth, kHeight, true, GL_TEXTURE_2D, internalFormat, format, type,
                                   GL_NEAREST, GL_NEAREST, 0);
    };
    ids = textures.requestTexture(descriptor(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE));
    // The two descriptors match those with which StandardFrame::writeFrame reads the same two
    // names back.
    depth = textures.requestTexture(descriptor(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE));
    textures.lockTextureWithName(ids, "UNPACKED_INSTANCE_IDS");
    textures.lockTextureWithName(depth, "DEPTH_COPY");
  }
};

// Built by whichever benchmark runs first, so either can be run alone through a filter. A failed
// set-up is kept, not tried again: both benchmarks then skip with the same error.
PickerSetup& Setup() {
  static PickerSetup setup;
  return setup;
}

void BM_PickerRefresh(benchmark::State& state) {
  PickerSetup& setup = Setup();
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  kv::client::ScreenPicker picker;
  for (auto _ : state) {
    picker.setOpenGLEngine(setup.engine.get()); // the copies are stale again
    benchmark::DoNotOptimize(picker.refreshBuffers());
  }
  // Eight bytes a pixel, four of id and four of depth: 16,588,800 an iteration. The 64-bit cast
  // comes first because 130 iterations already pass the range of a 32-bit int.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 8);
}
BENCHMARK(BM_PickerRefresh)->Unit(benchmark::kMillisecond);

void BM_BareReadPixels(benchmark::State& state) {
  // Has to come before the GL calls below: the first call makes the context current and creates
  // the textures they attach.
  PickerSetup& setup = Setup();
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, setup.ids.getTextureId(), 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, setup.depth.getTextureId(), 0);
  std::vector<std::uint8_t> ids(std::size_t(kWidth) * kHeight * 4);
  std::vector<float> depth(std::size_t(kWidth) * kHeight);
  // A row is 1920 x 4 = 7,680 bytes in both reads, a multiple of 4, so no padding is added and the
  // vectors fit exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (auto _ : state) {
    // Selects the source of the colour read only; the depth read takes the depth attachment
    // whatever is set here.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, ids.data());
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    benchmark::DoNotOptimize(ids.data());
    benchmark::DoNotOptimize(depth.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Deletes the framebuffer alone: the attached textures stay with the shared set-up for later
  // runs.
  glDeleteFramebuffers(1, &framebuffer);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kWidth * kHeight * 8);
}
BENCHMARK(BM_BareReadPixels)->Unit(benchmark::kMillisecond);

} // namespace
