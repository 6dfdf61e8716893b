// Whole frames of the software engine at 1920 x 1080: frame 0 (one run of
// the pipeline: scene update, buffer set-up, triangles, lighting, contours,
// the ghost layer, lines, reordering, accumulation) and the 25 runs of a
// converged image, for the four pipeline configurations (contours and ghost
// layer off and on) at 1, 8 and 15 threads, beside Mesa's llvmpipe drawing
// the same lit scene and its lines through OSMesa (fixed-function lighting
// with the same four lights, back faces culled as ours are, one draw call per
// part, then the lines). Both sides clear their buffers inside the timing;
// the frames' CPU column counts every thread of the process.
//
// Scene: 20,000 parts of 200 triangles on a grid (every tenth in the ghost
// layer when it is on), ambient, directional, point and spot lights, and
// 101 + 101 grid lines over the parts, dashed where hidden.

#include "BenchSceneSupport.h"

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srGeometryContouring.h>
#include <qzSoftwareRenderer/srGhostGeometrySelector.h>
#include <qzSoftwareRenderer/srLightingComputation.h>
#include <qzSoftwareRenderer/srLineRasterizer.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using srbench::tVec;
constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr int kParts = 20000, kGridLines = 101;

struct EveryTenth : sr::srGhostGeometrySelector {
  bool isGhostGeometry(const qz::qzGeometry& geometry) override { return geometry.GetID() % 10 == 0; }
};

qz::qzLight* light(qz::qzLight::LightType type, const tVec& position, const tVec& direction, float intensity) {
  auto* l = new qz::qzLight(type);
  l->setOn(true);
  l->setAmbient(Wm4::ColorRGB(1, 1, 1));
  l->setDiffuse(Wm4::ColorRGB(1, 0.95f, 0.9f));
  l->setIntensity(intensity);
  l->setPosition(position);
  l->setDVector(direction);
  l->setUVector(tVec(0, 1, 0));
  l->setRVector(direction.Cross(tVec(0, 1, 0)));
  l->setHotSpot(30.0f);
  l->setFalloff(50.0f);
  return l;
}

/// The scene graph, shared by the engines and by llvmpipe.
struct tScene {
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  qz::qzPointer<qz::qzCameraNode> cameraNode = new qz::qzCameraNode(new qz::qzCamera());
  qz::qzPointer<qz::qzGeometry> part;
  std::vector<qz::qzLight*> lights;
  std::vector<qz::qzLine*> lines;

  tScene() {
    srbench::initializeOnce();
    part = srbench::sphere(10, 10, false);
    for (int i = 0; i < kParts; ++i) {
      auto* g = new qz::qzGeometry(part->getVertexBuffer().get(), part->getIndexBuffer().get());
      g->editLocalTransform(true).SetTranslate(tVec(float(i % 200) - 99.5f, float(i / 200) - 49.5f, 0.0f));
      g->editLocalTransform(true).SetUniformScale(0.45f);
      scene->attachChild(g);
    }
    lights = {light(qz::qzLight::LT_AMBIENT, tVec(0, 0, 0), tVec(0, 0, -1), 0.2f),
              light(qz::qzLight::LT_DIRECTIONAL, tVec(0, 0, 0), tVec(0.6f, 0, -0.8f), 0.6f),
              light(qz::qzLight::LT_POINT, tVec(-40, 20, 30), tVec(0, 0, -1), 0.5f),
              light(qz::qzLight::LT_SPOT, tVec(30, -10, 60), tVec(0, 0, -1), 0.6f)};
    for (qz::qzLight* l : lights) scene->attachChild(new qz::qzLightNode(l));
    // A grid of lines through the parts' centres: hidden halves dashed.
    for (int i = 0; i < 2 * kGridLines; ++i) {
      auto* line = new qz::qzLine(2, 2, false);
      const float t = float(i % kGridLines) - float(kGridLines / 2);
      const bool alongX = i < kGridLines;
      line->setVertexPosition(0, alongX ? tVec(-100, t * 0.5f, 0) : tVec(t * 2, -50, 0));
      line->setVertexPosition(1, alongX ? tVec(100, t * 0.5f, 0) : tVec(t * 2, 50, 0));
      line->setIndex(0, 0);
      line->setIndex(1, 1);
      line->setDrawMethod(qz::qzLine::DM_DASHED_DEPTH);
      line->setColor(Wm4::ColorRGBA(1, 0.3f, 0.1f, 1));
      line->setWidth(1.5f);
      scene->attachChild(line);
      lines.push_back(line);
    }
    qz::qzCamera* camera = cameraNode->editCamera(true, true);
    camera->SetFrame(tVec(0, 0, 150), tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
    camera->SetFrustum(45.0f, float(kWidth) / float(kHeight), 0.5f, 1000.0f);
    camera->updateMatrices();
    scene->UpdateGS(true);
  }
};

tScene& sharedScene() {
  static tScene s;
  return s;
}

/// An engine over the shared scene, its flat scene built by one tick.
struct tEngine {
  tEngine(std::uint32_t flags, std::uint32_t threads) {
    tScene& s = sharedScene();
    engine.initializeDefaultPipeline(flags);
    if (flags & 2) engine.setGhostGeometrySelector(&selector);
    engine.setBackgroundColor(Wm4::ColorRGBA(0.5f, 0.5f, 0.55f, 1.0f));
    engine.setScene(s.scene.get());
    engine.setCameraNode(s.cameraNode.get());
    engine.resizeContext({int(kWidth), int(kHeight)});
    engine.setViewport({0, 0}, {int(kWidth), int(kHeight)});
    engine.setCoreNumber(threads);
    engine.updateEngine();
  }
  ~tEngine() { engine.setGhostGeometrySelector(nullptr); }
  /// One run of the pipeline for frame `index` of the accumulation.
  void drawFrame(std::uint32_t index) {
    qz::qzSoftwareRenderingContext* context = engine.editSoftwareContext();
    context->frameIndex = index;
    engine.getPipeline()->draw(context, false);
  }

  EveryTenth selector;
  qz::qzSoftwareRendererEngine engine;
};

void EngineFrame0(benchmark::State& state) {
  tEngine e(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
  for (auto _ : state) e.drawFrame(0);
  state.SetLabel("flags " + std::to_string(state.range(0)));
}
BENCHMARK(EngineFrame0)->ArgsProduct({{0, 1, 2, 3}, {1, 8, 15}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void EngineConverged25(benchmark::State& state) {
  tEngine e(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
  for (auto _ : state)
    for (std::uint32_t i = 0; i < 25; ++i) e.drawFrame(i);
  state.SetLabel("flags " + std::to_string(state.range(0)));
}
BENCHMARK(EngineConverged25)->ArgsProduct({{0, 3}, {15}})->Unit(benchmark::kMillisecond)->UseRealTime();

/// One stage alone on a drawn frame 0 of the given configuration: `run`
/// configures the stage with the frame's camera, buffer and thread count and
/// returns what each iteration calls.
template <class Stage, class Configure>
void runStage(benchmark::State& state, std::uint32_t flags, Configure&& configure) {
  tEngine e(flags, 15);
  e.drawFrame(0);
  const qz::qzSoftwareRenderingContext& context = *e.engine.getSoftwareContext();
  Stage stage;
  stage.setCamera(context.camera);
  stage.setDrawBuffer(context.drawBuffer);
  stage.setNoThreads(std::uint32_t(state.range(0)));
  auto step = configure(stage);
  for (auto _ : state) step();
}

/// Lighting with the scene's four lights.
void LightingStage(benchmark::State& state) {
  runStage<sr::srLightingComputation>(state, 0, [](sr::srLightingComputation& lighting) {
    lighting.setLights(std::vector<const qz::qzLight*>(sharedScene().lights.begin(), sharedScene().lights.end()));
    return [&lighting] { lighting.computeLighting(); };
  });
}
BENCHMARK(LightingStage)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The line rasteriser: the 202 grid lines, hidden halves dashed.
void LineStage(benchmark::State& state) {
  runStage<sr::srLineRasterizer>(state, 0, [](sr::srLineRasterizer& lines) {
    std::vector<sr::srLineRasterizer::tGenericLineSet> sets;
    for (const qz::qzLine* line : sharedScene().lines) {
      sr::srLineRasterizer::tGenericLineSet set;
      set.vertexBuffer = line->getVertexBuffer().get();
      set.indexBuffer = line->getIndexBuffer().get();
      set.width = 1.5f;
      set.dashLength = 6.0f;
      set.mode = 0;
      sets.push_back(set);
    }
    lines.setCurrentLines(sets);
    return [&lines] { lines.renderLines(); };
  });
}
BENCHMARK(LineStage)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Contouring in the full mode.
void ContouringStage(benchmark::State& state) {
  runStage<sr::srGeometryContouring>(state, 1, [](sr::srGeometryContouring& contouring) {
    return [&contouring] { contouring.computeContouring(); };
  });
}
BENCHMARK(ContouringStage)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

std::array<float, 16> rowMajor(const Wm4::Matrix4<float>& m) {
  std::array<float, 16> out;
  for (int i = 0; i < 16; ++i) out[std::size_t(i)] = m(i / 4, i % 4);
  return out;
}

/// The same scene through llvmpipe: fixed-function lighting with the four
/// lights in eye space, vertex and normal arrays, one draw call per part,
/// then the lines (solid where visible, stippled on top where hidden).
void EngineFrameLlvmpipe(benchmark::State& state) {
  tScene& s = sharedScene();
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
  if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  const qz::qzCamera& camera = *s.cameraNode->getCamera();
  const qz::qzVertexBuffer& vertices = *s.part->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *s.part->getIndexBuffer();
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1}, white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
  const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(rowMajor(camera.getProjection()).data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(rowMajor(camera.getView()).data());
  for (int i = 1; i < 4; ++i) {
    const qz::qzLight& l = *s.lights[std::size_t(i)];
    const tVec p = l.getPosition(), d = l.getDVector();
    const float diffuse[4] = {l.getDiffuse()[0] * l.getIntensity(), l.getDiffuse()[1] * l.getIntensity(),
                              l.getDiffuse()[2] * l.getIntensity(), 1};
    const float position[4] = {i == 1 ? -d[0] : p[0], i == 1 ? -d[1] : p[1], i == 1 ? -d[2] : p[2], i == 1 ? 0.0f : 1.0f};
    const float direction[3] = {d[0], d[1], d[2]};
    glEnable(GLenum(GL_LIGHT0 + i));
    glLightfv(GLenum(GL_LIGHT0 + i), GL_DIFFUSE, diffuse);
    glLightfv(GLenum(GL_LIGHT0 + i), GL_SPECULAR, diffuse);
    glLightfv(GLenum(GL_LIGHT0 + i), GL_POSITION, position);
    if (i == 3) {
      glLightfv(GLenum(GL_LIGHT0 + i), GL_SPOT_DIRECTION, direction);
      glLightf(GLenum(GL_LIGHT0 + i), GL_SPOT_CUTOFF, l.getFalloff() / 2);
    }
  }
  const std::size_t stride = std::size_t(vertices.GetVertexSizeByte());
  const std::byte* data = vertices.getDataByte();
  glVertexPointer(3, GL_FLOAT, GLsizei(stride), data + vertices.GetAttributes().GetPositionOffsetByte());
  glNormalPointer(GL_FLOAT, GLsizei(stride), data + vertices.GetAttributes().GetNormalOffsetByte());
  const Wm4::Matrix4<float> view = camera.getView();
  glClearColor(0.5f, 0.5f, 0.55f, 1.0f);
  glLineStipple(6, 0x5555);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (int i = 0; i < kParts; ++i) {
      Wm4::Matrix4<float> h;
      s.scene->getChild(i)->getWorldTransform().GetHomogeneous(h);
      glLoadMatrixf(rowMajor(h * view).data());
      glDrawElements(GL_TRIANGLES, indices.GetIndexQuantity(), GL_UNSIGNED_INT, indices.getData());
    }
    glDisable(GL_LIGHTING);
    glDisableClientState(GL_NORMAL_ARRAY);
    glLoadMatrixf(rowMajor(view).data());
    glLineWidth(1.5f);
    glColor3f(1, 0.3f, 0.1f);
    for (int pass = 0; pass < 2; ++pass) {
      // Visible parts solid, then hidden parts stippled.
      if (pass == 1) {
        glDepthFunc(GL_GREATER);
        glEnable(GL_LINE_STIPPLE);
      }
      glBegin(GL_LINES);
      for (const qz::qzLine* line : s.lines) {
        const tVec a = line->getVertexBuffer()->Position3(0), b = line->getVertexBuffer()->Position3(1);
        glVertex3f(a[0], a[1], a[2]);
        glVertex3f(b[0], b[1], b[2]);
      }
      glEnd();
    }
    glDepthFunc(GL_LESS);
    glDisable(GL_LINE_STIPPLE);
    glFinish();
  }
  OSMesaDestroyContext(context);
}
BENCHMARK(EngineFrameLlvmpipe)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
