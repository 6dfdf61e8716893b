// One frame of the display's "standard" pipeline over a streamed build,
// beside OpenSceneGraph drawing the same triangles forward (one shared
// vertex-buffer geometry under one transform per instance, its headlight)
// into a framebuffer object of the same size on its own pbuffer context.
// Both run on Mesa's llvmpipe under Xvfb in this process, each on its own
// GLX context, and each frame ends with glFinish so that the rasterisation
// counts. Two scenes, each a wall of instances of one patch filling the
// view:
//   scene 0: 1280 x 720, 100 instances of 10,000 triangles (1 M);
//   scene 1: 1920 x 1080, 2,000 instances of 2,500 triangles (5 M).
// With orbit:1 the eye turns round the wall's centre between frames (up to
// 20 degrees either side, the same camera on both sides), as a user
// orbiting the model; with orbit:0 it stays in front.
// Goal: the standard frame within 2 times the forward one.
//
// The iterations alternate the two frames, so that a load on the machine
// weighs on both; the iteration time is the standard frame's, and the
// counters give both means, their ratio and the frames per second.
//
// The display is fed the build the way the pipeline's end-to-end test does
// (the deferred engine of the display tests, the build tables of the
// streamed-geometry tests, the loader's requests finalised in place). The
// shader catalogue and the environment map are read from the program
// folder's resources. Run one scene per process
// (--benchmark_filter=StandardFrame.*scene:1): the engine and the viewer
// of a scene stay for the whole run, and the picker benchmark leaves
// textures under the names this pipeline uses in the process's texture
// pool. With STANDARD_FRAME_PASSES_CSV=<file> the engine's statistics write
// each pass's time, a finish after each, one line a frame (statistics draw
// every frame the engine is asked for, two a benchmark iteration): the
// frame's profile, not its time. With STANDARD_FRAME_IMAGES=<prefix> the
// last frame's final image, instance ids and depth, as the view and the
// picker read them, are written raw to <prefix>-colour.rgba8,
// <prefix>-ids.rgba8 and <prefix>-depth.f32, so that two builds' frames can
// be compared byte for byte. With STANDARD_FRAME_STATES=1 the wall has steps
// (every other instance 0.3 behind, on both sides, so that ambient occlusion
// has edges to darken) and the standard frame ghosts every 7th instance and
// hides every 11th: a scene for those comparisons, not the goal's.

#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/VisualStateUpdater.h>
#include <TaskCore/IdVectors.h>

#include "DeferredEngineFixture.h"
#include "DisplayWall.h"
#include "GraphicsTestSupport.h"
#include "JpegImageDriver.h"
#include "QzTestSupport.h"

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>

#include <qzRendering/qzFrameMemory.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzStatisticsCollector.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzSystemInit.h>

#include <OpenThreads/Affinity>

#include <osg/Camera>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/GraphicsContext>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osgViewer/Viewer>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using displaybench::kEye;
using displaybench::kFar;
using displaybench::kFovY;
using displaybench::kNear;
using displaybench::kWalls;
using displaybench::OrbitEye;
using displaybench::Wall;

/// The display over the deferred engine of the display tests, its fixture
/// driven by hand: its assertions land in GoogleTest's result outside any
/// test, and a fatal one leaves `error` set.
class StandardFrame : public displaytest::DeferredEngineTest {
public:
  std::string error;
  const Wall& wall;

  explicit StandardFrame(const Wall& shape) : wall(shape) {
    SetUp();
    if (HasFatalFailure()) {
      error = "the deferred engine did not set up";
      return;
    }
    // The environment map's reader, for the ambient term (the viewer's
    // own comes with its driver libraries, which this program does not load).
    qz::qzIoManager::edit().editImageIOManager().registerDriver(&jpeg, true);
    if (!context->mShaderMgr->get("ofGBufferHighDef"))
      context->mShaderMgr->parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
    if (!context->mShaderMgr->get("ofGBufferHighDef")) {
      error = "no shader catalogue in ./resources (run from the program folder)";
      return;
    }
    display = std::make_unique<kv::client::KevraneDisplay>(&app);
    if (!display->instanciateKevranePipeline(nullptr, nullptr, tokens)) {
      error = "the standard pipeline did not assemble";
      return;
    }
    graphicstest::writeBuildTables(temp.path(), std::vector<std::uint32_t>(std::size_t(wall.instances()), 1), 1);
    if (!cache.loadGeometricDbCache(temp.path())) {
      error = "the build tables did not load";
      return;
    }
    build = graphicstest::buildAt(temp.path());
    display->setDMU(cache, build, settings);
    display->editOFGeometryManager()->setDMU(cache, build, false);
    load(*display->editOFGeometryManager());
    display->editOFGeometryManager()->updateController(context);

    engine->resizeContext({wall.width, wall.height});
    context->setContextSize({wall.width, wall.height});
    context->setViewport({wall.width, wall.height}, false, {0, 0});
    qz::qzCamera* camera = engine->getCameraNode()->editCamera(false, false);
    camera->SetFrustum(kFovY, float(wall.width) / float(wall.height), kNear, kFar);
    camera->updateMatrices();
    context->setCamera(camera);
    engine->setViewport({0, 0}, {wall.width, wall.height});
    draw();
    if (display->getHighDefPasses()[0]->getDrawnInstanceCount() != std::uint32_t(wall.instances()))
      error = "the first frame did not draw every instance";
    if (Wall::stepped()) {
      kv::tGIIDVector ghosts, hidden;
      for (int k = 0; k < wall.instances(); ++k) {
        if (k % 7 == 3) ghosts.editList(kv::BuildSource).push_back(std::uint32_t(k + 1));
        if (k % 11 == 5) hidden.editList(kv::BuildSource).push_back(std::uint32_t(k + 1));
      }
      using Updater = kv::client::VisualStateUpdater;
      display->editVisualStateUpdater()->updateState(ghosts, Updater::Ghost, Updater::KeepMaterial, Updater::KeepCut);
      display->editVisualStateUpdater()->updateState(hidden, Updater::Hidden, Updater::KeepMaterial, Updater::KeepCut);
    }
    // Each pass's time, with a finish after each, one line a frame.
    if (const char* path = std::getenv("STANDARD_FRAME_PASSES_CSV"))
      engine->getStatCollector()->setCSVOutput(true, path);
  }
  /// Writes the pass times of the frames drawn so far and keeps timing.
  void flushPassTimes() {
    if (const char* path = std::getenv("STANDARD_FRAME_PASSES_CSV")) {
      engine->getStatCollector()->setCSVOutput(false, path);
      engine->getStatCollector()->setCSVOutput(true, std::string(path) + ".next");
    }
  }
  /// Writes the last frame's final image, instance ids and depth to
  /// <prefix>-colour.rgba8, -ids.rgba8 and -depth.f32 (rows bottom up);
  /// false, with `error` set, when one cannot be read or written.
  bool writeFrame(const std::string& prefix) {
    // The forward frame drew last, on its own context.
    qztest::GLTestContext::makeCurrent(nullptr);
    const auto named = [&](std::uint32_t internalFormat, std::uint32_t format, std::uint32_t type,
                           std::uint32_t filter) {
      return qz::TextureDescriptor(qz::TM_DYNAMIC, wall.width, wall.height, true, GL_TEXTURE_2D, internalFormat,
                                   format, type, filter, filter, 0);
    };
    const std::vector<std::uint8_t> colour = readBack<std::uint8_t>(
        "OUT_TEXTURE", named(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR), GL_RGBA, GL_UNSIGNED_BYTE, 4);
    const std::vector<std::uint8_t> ids = readBack<std::uint8_t>(
        "UNPACKED_INSTANCE_IDS", named(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST), GL_RGBA, GL_UNSIGNED_BYTE,
        4);
    const std::vector<float> depth =
        readBack<float>("DEPTH_COPY", named(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST),
                        GL_DEPTH_COMPONENT, GL_FLOAT, 1);
    if (HasFailure()) {
      error = "the last frame's image, ids or depth could not be read";
      return false;
    }
    const auto write = [&](const std::string& path, const void* data, std::size_t bytes) {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      const bool written = file && std::fwrite(data, 1, bytes, file) == bytes;
      const bool closed = file && std::fclose(file) == 0;
      if (written && closed) return true;
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    };
    return write(prefix + "-colour.rgba8", colour.data(), colour.size()) &&
           write(prefix + "-ids.rgba8", ids.data(), ids.size()) &&
           write(prefix + "-depth.f32", depth.data(), depth.size() * sizeof(float));
  }
  /// The eye at `eye`, looking at the wall's centre, as the navigation
  /// moves it: the camera node's frame, then the camera from it (the
  /// node is not under the scene here, whose update would do it).
  void look(const std::array<float, 3>& eye) {
    const Wm4::Vector3<float> location(eye[0], eye[1], eye[2]);
    Wm4::Vector3<float> d = -location;
    d.Normalize();
    const Wm4::Vector3<float> u(0.f, 1.f, 0.f);
    engine->setCameraFrame(location, d, u, d.Cross(u), false, true);
    engine->getCameraNode()->UpdateGS(true);
  }
  /// The camera's place as the last frame drew it.
  Wm4::Vector3<float> drawnEye() const { return context->getCamera()->GetLocation(); }
  /// A full frame: the engine draws only a few frames after the last
  /// change, so each frame asks for one, as the view does on a change.
  void draw() {
    engine->requestRedraw();
    engine->updateEngine();
    engine->drawOneFrame();
    engine->restorePreviousFrame();
    glFinish();
  }

private:
  void TestBody() override {}

  /// The patch as source model 1, material 0, and the wall's placements.
  void load(of::ofGeometryManager& manager) const {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 1);
    const std::vector<std::array<float, 3>> positions = wall.patchPositions();
    qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, int(positions.size()));
    for (std::size_t k = 0; k < positions.size(); ++k) {
      vertices->Position3(int(k)) = {positions[k][0], positions[k][1], positions[k][2]};
      vertices->Normal3(int(k)) = {0.f, 0.f, 1.f};
      const float material = 0.f;
      std::memcpy(vertices->getDataByte() + k * vertices->GetVertexSizeByte() + layout.GetTCoordOffsetByte(0),
                  &material, 4);
    }
    const std::vector<std::uint32_t> order = wall.patchIndices();
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(order.size()), qz::qzIndexBuffer::IBT_32);
    std::memcpy(indices->getData(), order.data(), order.size() * sizeof order[0]);
    std::vector<std::uint32_t> none;
    auto* content = new ofLoader::RequestContentGeometryLoading(0, none, of::ofBuildProperties::NF_xyz32, 0);
    content->mVertices = vertices;
    content->mIndices = indices;
    ofLoader::Request(nullptr, &manager, 1, ofLoader::Request::LOAD, content, nullptr).finalizeRequest(nullptr);

    of::ofGeometryManager::InstancesOfSourceModel placed;
    const float radius = 0.5f * std::hypot(wall.patchWidth, wall.patchHeight);
    for (int k = 0; k < wall.instances(); ++k) {
      const auto [x, y, z] = wall.patchCentre(k);
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
      placed.mMatrices.insert(placed.mMatrices.end(), m, m + 16);
      placed.mInstanceIds.push_back(std::uint32_t(k + 1));
      placed.mBoundingSpheres.insert(placed.mBoundingSpheres.end(), {x, y, z, radius});
    }
    auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
    batch->mEntries.push_back({1, placed, {}});
    ofLoader::Request(nullptr, &manager, 0, ofLoader::Request::MATRIX_UPDATING_BATCH, batch, nullptr)
        .finalizeRequest(nullptr);
  }

  qztest::JpegImageDriver jpeg;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  of::ofDMUInfo build;
  ofLoader::GeometricDataRetrieverSettings settings;
  qz::qzMultithreadTemplateHolder<std::string> tokens;
  std::unique_ptr<kv::client::KevraneDisplay> display;
};

/// Ends the camera's drawing with glFinish, on the viewer's context; on
/// request, reads the colour of the middle of the view once.
struct FinishDrawing : osg::Camera::DrawCallback {
  osg::ref_ptr<osg::Texture2D> colour;
  mutable bool sample = false;
  mutable std::array<unsigned char, 4> middle{};

  void operator()(osg::RenderInfo& info) const override {
    glFinish();
    if (!sample) return;
    sample = false;
    const osg::Texture::TextureObject* texture = colour->getTextureObject(info.getState()->getContextID());
    if (!texture) return;
    const int width = colour->getTextureWidth(), height = colour->getTextureHeight();
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4);
    glBindTexture(GL_TEXTURE_2D, texture->id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::memcpy(middle.data(), &pixels[(std::size_t(height / 2 + 3) * std::size_t(width) + std::size_t(width / 2 + 3)) * 4], 4);
  }
};

/// The same wall drawn forward by OpenSceneGraph into a framebuffer object
/// on the pbuffer's context: drawn into directly, the pbuffer made llvmpipe
/// put its image to the X server, with X errors from the shared-memory
/// transfer.
struct ForwardFrame {
  osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
  osg::ref_ptr<FinishDrawing> finish = new FinishDrawing;
  std::string error;

  explicit ForwardFrame(const Wall& shape) {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    sched_getaffinity(0, sizeof processors, &processors);
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY(); // the X display of the run, as the engine's GLX context takes it
    traits->width = shape.width;
    traits->height = shape.height;
    traits->red = traits->green = traits->blue = traits->alpha = 8;
    traits->depth = 24;
    traits->pbuffer = true;
    traits->doubleBuffer = false;
    traits->windowDecoration = false;
    traits->vsync = false;
    osg::ref_ptr<osg::GraphicsContext> context = osg::GraphicsContext::createGraphicsContext(traits.get());
    if (!context || !context->valid()) {
      error = "OpenSceneGraph made no pbuffer context";
      return;
    }
    osg::Camera* camera = viewer->getCamera();
    camera->setGraphicsContext(context.get());
    camera->setViewport(0, 0, shape.width, shape.height);
    camera->setProjectionMatrixAsPerspective(kFovY, double(shape.width) / shape.height, kNear, kFar);
    look({0.f, 0.f, kEye});
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    finish->colour = new osg::Texture2D;
    finish->colour->setTextureSize(shape.width, shape.height);
    finish->colour->setInternalFormat(GL_RGBA8);
    camera->attach(osg::Camera::COLOR_BUFFER, finish->colour.get());
    camera->attach(osg::Camera::DEPTH_BUFFER, GL_DEPTH_COMPONENT24);
    camera->setFinalDrawCallback(finish.get());
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    // The viewer sets the calling thread's processors when it realises: left
    // to itself, the first one only, outside the cores the run was given, so
    // that both frames' drawing threads (this one, and the rasteriser
    // threads that the forward context starts afterwards) would share that
    // processor with whatever else runs on it. It is given the run's own.
    viewer->setUseConfigureAffinity(false);
    OpenThreads::Affinity given;
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &processors)) given.add(cpu);
    viewer->setProcessorAffinity(given);
    viewer->setLightingMode(osg::View::HEADLIGHT);

    osg::ref_ptr<osg::Geometry> patch = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array;
    for (const auto& p : shape.patchPositions()) positions->push_back({p[0], p[1], p[2]});
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array(positions->size());
    std::fill(normals->begin(), normals->end(), osg::Vec3(0, 0, 1));
    patch->setVertexArray(positions.get());
    patch->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    const std::vector<std::uint32_t> order = shape.patchIndices();
    patch->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, order.begin(), order.end()));
    patch->setUseDisplayList(false);
    patch->setUseVertexBufferObjects(true);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(patch.get());
    osg::ref_ptr<osg::Group> wall = new osg::Group;
    for (int k = 0; k < shape.instances(); ++k) {
      const auto [x, y, z] = shape.patchCentre(k);
      osg::ref_ptr<osg::MatrixTransform> placed = new osg::MatrixTransform(osg::Matrix::translate(x, y, z));
      placed->addChild(geode.get());
      wall->addChild(placed.get());
    }
    viewer->setSceneData(wall.get());
    viewer->realize();
    if (!viewer->isRealized()) error = "the OpenSceneGraph viewer did not realise";
    cpu_set_t after;
    CPU_ZERO(&after);
    sched_getaffinity(0, sizeof after, &after);
    if (!CPU_EQUAL(&processors, &after)) {
      // Put back, so that the other benchmarks of the process keep the
      // run's processors; this one fails.
      sched_setaffinity(0, sizeof processors, &processors);
      if (error.empty())
        error = "the OpenSceneGraph viewer moved the drawing thread to other processors";
    }
  }

  void look(const std::array<float, 3>& eye) {
    viewer->getCamera()->setViewMatrixAsLookAt({eye[0], eye[1], eye[2]}, {0, 0, 0}, {0, 1, 0});
  }
  void draw() { viewer->frame(); }
};

/// The heap keeps the GL driver's per-frame memory, as the viewer sets it
/// first thing, before any thread: for both sides of the process.
const bool kFrameMemoryKept = [] {
  const bool kept = qz::keepFrameMemoryInHeap();
  if (!kept) std::fputs("the C library refused the heap's trim threshold\n", stderr);
  return kept;
}();

/// The engine's statics (Qt, qzSystem) stay for the whole run.
void InitialiseOnce() {
  static const bool done = [] {
    // The shader catalogue and the engine's resources are beside the program.
    char path[4096] = {};
    if (readlink("/proc/self/exe", path, sizeof path - 1) > 0) {
      std::string folder(path);
      folder.resize(folder.rfind('/'));
      // Where it fails, the set-up says the catalogue is missing.
      if (chdir(folder.c_str()) != 0)
        std::perror(("cannot enter the program folder " + folder).c_str());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "LumerisDisplayBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    return true;
  }();
  (void)done;
}

/// Both sides of one wall, made once for every run of the benchmark and
/// kept: Qt's and the engine's statics go first at exit.
struct Scenes {
  const Wall& wall;
  ForwardFrame forward;
  std::string error;
  StandardFrame* standard = nullptr;

  explicit Scenes(const Wall& shape) : wall(shape), forward(shape) {
    if (!forward.error.empty()) {
      error = forward.error;
      return;
    }
    forward.finish->sample = true;
    forward.draw(); // the vertex buffers go up in the first frame
    // The wall covers the middle: lit grey, not the clear colour's blue.
    const std::array<unsigned char, 4> middle = forward.finish->middle;
    if (middle[0] < 100 || middle[0] != middle[2]) {
      error = "the forward frame did not draw the wall: the middle is " + std::to_string(middle[0]) + " " +
              std::to_string(middle[1]) + " " + std::to_string(middle[2]);
      return;
    }
    if (!qztest::GLTestContext::makeCurrent(&error)) {
      error = "no GLX context: " + error;
      return;
    }
    standard = new StandardFrame(shape);
    error = standard->error;
  }
};

/// The scenes of wall `index`; a process holds one wall's.
Scenes* TheScenes(std::size_t index, std::string& error) {
  InitialiseOnce();
  static Scenes* scenes = nullptr;
  if (!scenes) scenes = new Scenes(kWalls[index]);
  if (&scenes->wall != &kWalls[index]) {
    error = "one scene per process: run this one alone (--benchmark_filter)";
    return nullptr;
  }
  error = scenes->error;
  return error.empty() ? scenes : nullptr;
}

void BM_StandardFrameBesideForward(benchmark::State& state) {
  std::string error;
  Scenes* scenes = TheScenes(std::size_t(state.range(0)), error);
  if (!scenes) {
    state.SkipWithError(error.c_str());
    return;
  }
  StandardFrame& standard = *scenes->standard;
  ForwardFrame& forward = scenes->forward;
  const bool orbit = state.range(1) != 0;
  using Clock = std::chrono::steady_clock;
  double standardSeconds = 0, forwardSeconds = 0;
  int frame = 0;
  for (auto _ : state) {
    qztest::GLTestContext::makeCurrent(nullptr);
    const std::array<float, 3> eye = OrbitEye(++frame);
    const Clock::time_point start = Clock::now();
    if (orbit) standard.look(eye);
    standard.draw();
    const Clock::time_point middle = Clock::now();
    if (orbit) forward.look(eye);
    forward.draw();
    const Clock::time_point end = Clock::now();
    if (orbit && (standard.drawnEye() - Wm4::Vector3<float>(eye[0], eye[1], eye[2])).Length() > 1e-3f) {
      state.SkipWithError("the orbit did not move the engine's camera");
      return;
    }
    const double standardFrame = std::chrono::duration<double>(middle - start).count();
    standardSeconds += standardFrame;
    forwardSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(standardFrame);
  }
  standard.flushPassTimes();
  if (const char* prefix = std::getenv("STANDARD_FRAME_IMAGES"); prefix && !standard.writeFrame(prefix)) {
    state.SkipWithError(standard.error.c_str());
    return;
  }
  const double frames = double(state.iterations());
  state.counters["standard_ms"] = 1e3 * standardSeconds / frames;
  state.counters["forward_ms"] = 1e3 * forwardSeconds / frames;
  state.counters["standard_fps"] = frames / standardSeconds;
  state.counters["forward_fps"] = frames / forwardSeconds;
  state.counters["ratio"] = standardSeconds / forwardSeconds;
  state.counters["triangles"] = double(scenes->wall.triangles()) * scenes->wall.instances();
}
// A fixed count: a frame takes a second or more in the dev build on a
// loaded machine.
BENCHMARK(BM_StandardFrameBesideForward)
    ->ArgNames({"scene", "orbit"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

/// The two frames of the scenes as the other benchmarks draw them.
struct StandardWallFrame : displaybench::WallFrame {
  StandardFrame& frame;
  explicit StandardWallFrame(StandardFrame& standard) : frame(standard) {}
  void makeCurrent() override { qztest::GLTestContext::makeCurrent(nullptr); }
  void look(const std::array<float, 3>& eye) override { frame.look(eye); }
  void draw() override { frame.draw(); }
};
struct ForwardWallFrame : displaybench::WallFrame {
  ForwardFrame& frame;
  explicit ForwardWallFrame(ForwardFrame& forward) : frame(forward) {}
  // The viewer makes its context current as it draws.
  void makeCurrent() override {}
  void look(const std::array<float, 3>& eye) override { frame.look(eye); }
  void draw() override { frame.draw(); }
};

} // namespace

displaybench::LlvmpipeFrames displaybench::LlvmpipeFramesOf(std::size_t index, std::string& error) {
  Scenes* scenes = TheScenes(index, error);
  if (!scenes) return {};
  static StandardWallFrame standard(*scenes->standard);
  static ForwardWallFrame forward(scenes->forward);
  return {&standard, &forward};
}
