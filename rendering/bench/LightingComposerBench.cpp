// The lighting composer at 1280 x 720 with 128 small omni lights over a
// wall: bounded (each light marks its sphere in the stencil and lights only
// its screen rectangle) beside the same lights drawn over the whole screen.
// Runs on the X display of the session (xvfb-run -a for llvmpipe).

#include "BenchRenderer.h"
#include "ComposerTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassLightingComposer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <qzSystem/qzLog.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720, kLights = 128;

/// One renderer, composer and wall for the whole program (the GL context
/// lives as long as the process).
struct Scene {
  qztest::BenchRenderer base{kWidth, kHeight};
  qz::qzGLRenderer* renderer = base.renderer.get();
  qz::qzOpenGLPassRenderingContext& context = base.context;
  qz::qzCamera camera;
  std::unique_ptr<qztest::Composer> composer;
  GLuint surface[2] = {0, 0};
  std::vector<std::unique_ptr<qz::qzLight>> lights;
  std::string error;

  Scene() {
    error = base.error;
    if (!error.empty()) return;

    camera.SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(60.0f, float(kWidth) / float(kHeight), 1.0f, 100.0f);
    camera.updateMatrices();
    context.setCamera(&camera);

    // Uniform surface data: one texel each of colour and normal.
    const float texels[2][4] = {{0.7f, 0.6f, 0.5f, 16.0f}, {0.0f, 0.0f, -1.0f, 0.0f}};
    glGenTextures(2, surface);
    std::vector<qz::LightingDataSource> sources(2);
    sources[0].mDescriptors = {{"Color", "rgb"}, {"Shininess", "a"}};
    sources[1].mDescriptors = {{"Normal", "rgb"}, {"SI", "a"}};
    for (int t = 0; t < 2; ++t) {
      glBindTexture(GL_TEXTURE_2D, surface[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texels[t]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      sources[std::size_t(t)].mTextureId = surface[t];
      sources[std::size_t(t)].mWidth = sources[std::size_t(t)].mHeight = 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    composer = std::make_unique<qztest::Composer>();
    composer->setCurrentContext(&context);
    composer->setSources(sources);
    if (!composer->describeBuffers(kWidth, kHeight, GL_RGBA16F)) {
      error = "incomplete frame buffers";
      return;
    }
    qz::FrameBufferObject& accumulationFBO = *composer->getAccumLightingFBO();
    qz::FrameBufferObject& positionsFBO = *composer->getConvertedPositionsFBO();
    // The wall at view depth 10, in the depth buffer and as positions.
    const Wm4::Vector4<float> wall = Wm4::Vector4<float>(0.0f, 0.0f, 10.0f, 1.0f) * camera.getProjection();
    if (accumulationFBO.bindFBO(false, 0)) {
      glDepthMask(GL_TRUE);
      glClearDepth(0.5 * wall[2] / wall[3] + 0.5);
      glClear(GL_DEPTH_BUFFER_BIT);
      glClearDepth(1.0);
      accumulationFBO.unbindFBO();
    }
    if (positionsFBO.bindFBO(false, 0)) {
      renderer->computeWorldPositions(&context, accumulationFBO.getBoundDepthTexture());
      positionsFBO.unbindFBO();
    }

    // 16 x 8 small lights over the visible wall, each reaching about a
    // sixtieth of the screen's width.
    for (int i = 0; i < kLights; ++i) {
      auto light = std::make_unique<qz::qzLight>(qz::qzLight::LT_POINT);
      light->setPosition({-9.0f + 18.0f * (float(i % 16) + 0.5f) / 16.0f, -5.0f + 10.0f * (float(i / 16) + 0.5f) / 8.0f,
                          0.3f});
      light->setDiffuse({0.3f, 0.3f, 0.3f});
      light->setIntensity(1.0f);
      light->setFarAttenuationStart(0.1f);
      light->setFarAttenuationEnd(0.6f);
      lights.push_back(std::move(light));
    }
  }
};

Scene& scene() {
  static Scene* instance = new Scene();  // kept to the end: the GL context is the process's
  return *instance;
}

void composeLights(benchmark::State& state, bool bounded) {
  Scene& s = scene();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  std::vector<qz::qzVisibleLight> visible;
  for (const auto& light : s.lights) {
    light->setFarOn(bounded ? 1.0f : 0.0f);
    visible.push_back({light.get(), true});
  }
  s.renderer->getShaderManager()->clearLightBasedShaders();
  s.composer->composeLighting(visible, false, false, nullptr, true);  // builds the light programs
  glFinish();
  for (auto _ : state) {
    s.composer->composeLighting(visible, false, false, nullptr, true);
    glFinish();
  }
  s.composer->getStats();
  state.counters["lights"] = double(kLights);
}

void BM_ComposeBoundedOmniLights(benchmark::State& state) { composeLights(state, true); }
void BM_ComposeFullScreenOmniLights(benchmark::State& state) { composeLights(state, false); }

BENCHMARK(BM_ComposeBoundedOmniLights)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeFullScreenOmniLights)->Unit(benchmark::kMillisecond);

} // namespace
