// One frame of the display's "standard" pipeline at 1280 x 720 over a
// streamed build of 1 M triangles (100 instances of a 10 000-triangle
// patch, a 10 x 10 wall filling the view), beside OpenSceneGraph drawing
// the same triangles forward (one shared vertex-buffer geometry under 100
// transforms, its headlight) into a framebuffer object of the same size on
// its own pbuffer context. Both run on Mesa's llvmpipe under Xvfb in this
// process, each on its own GLX context, and each frame ends with glFinish
// so that the rasterisation counts.
// Goal: the standard frame within 2 times the forward one.
//
// The iterations alternate the two frames, so that a load on the machine
// weighs on both; the iteration time is the standard frame's, and the
// counters give both means and their ratio.
//
// The display is fed the build the way the pipeline's end-to-end test does
// (the deferred engine of the display tests, the build tables of the
// streamed-geometry tests, the loader's requests finalised in place). The
// shader catalogue and the environment map are read from the program
// folder's resources. Run it alone (--benchmark_filter=StandardFrame): the
// picker benchmark leaves textures under the names this pipeline uses in
// the process's texture pool.

#include <LumerisPlugin/KevraneDisplay.h>

#include "DeferredEngineFixture.h"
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

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzSystemInit.h>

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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
// The patch: kColumns x kRows quads, two triangles each.
constexpr int kColumns = 100, kRows = 50;
constexpr int kTriangles = kColumns * kRows * 2;
// The wall: kAcross x kDown patches of kPatchWidth x kPatchHeight.
constexpr int kAcross = 10, kDown = 10;
constexpr int kInstances = kAcross * kDown;
constexpr float kPatchWidth = 1.4f, kPatchHeight = 0.8f;
// The eye at z = 10 looking down -z, 45 degrees vertically.
constexpr float kEye = 10.0f, kFovY = 45.0f, kNear = 1.0f, kFar = 100.0f;

/// The patch's corners, centred on the origin facing +z, row by row.
std::vector<std::array<float, 3>> PatchPositions() {
  std::vector<std::array<float, 3>> positions;
  for (int row = 0; row <= kRows; ++row)
    for (int column = 0; column <= kColumns; ++column)
      positions.push_back({kPatchWidth * (float(column) / kColumns - 0.5f),
                           kPatchHeight * (float(row) / kRows - 0.5f), 0.f});
  return positions;
}

std::vector<std::uint32_t> PatchIndices() {
  std::vector<std::uint32_t> indices;
  const auto at = [](int column, int row) { return std::uint32_t(row * (kColumns + 1) + column); };
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column)
      indices.insert(indices.end(), {at(column, row), at(column + 1, row), at(column + 1, row + 1), at(column, row),
                                     at(column + 1, row + 1), at(column, row + 1)});
  return indices;
}

/// Where instance k (0-based) of the wall sits.
std::array<float, 2> PatchCentre(int k) {
  return {kPatchWidth * (float(k % kAcross) - (kAcross - 1) / 2.f),
          kPatchHeight * (float(k / kAcross) - (kDown - 1) / 2.f)};
}

/// The display over the deferred engine of the display tests, its fixture
/// driven by hand: its assertions land in GoogleTest's result outside any
/// test, and a fatal one leaves `error` set.
class StandardFrame : public displaytest::DeferredEngineTest {
public:
  std::string error;

  StandardFrame() {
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
    graphicstest::writeBuildTables(temp.path(), std::vector<std::uint32_t>(kInstances, 1), 1);
    if (!cache.loadGeometricDbCache(temp.path())) {
      error = "the build tables did not load";
      return;
    }
    build = graphicstest::buildAt(temp.path());
    display->setDMU(cache, build, settings);
    display->editOFGeometryManager()->setDMU(cache, build, false);
    load(*display->editOFGeometryManager());
    display->editOFGeometryManager()->updateController(context);

    engine->resizeContext({kWidth, kHeight});
    context->setContextSize({kWidth, kHeight});
    context->setViewport({kWidth, kHeight}, false, {0, 0});
    qz::qzCamera* camera = engine->getCameraNode()->editCamera(false, false);
    camera->SetFrustum(kFovY, float(kWidth) / kHeight, kNear, kFar);
    camera->updateMatrices();
    context->setCamera(camera);
    engine->setViewport({0, 0}, {kWidth, kHeight});
    draw();
    if (display->getHighDefPasses()[0]->getDrawnInstanceCount() != std::uint32_t(kInstances))
      error = "the first frame did not draw every instance";
  }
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
  static void load(of::ofGeometryManager& manager) {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 1);
    const std::vector<std::array<float, 3>> positions = PatchPositions();
    qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, int(positions.size()));
    for (std::size_t k = 0; k < positions.size(); ++k) {
      vertices->Position3(int(k)) = {positions[k][0], positions[k][1], positions[k][2]};
      vertices->Normal3(int(k)) = {0.f, 0.f, 1.f};
      const float material = 0.f;
      std::memcpy(vertices->getDataByte() + k * vertices->GetVertexSizeByte() + layout.GetTCoordOffsetByte(0),
                  &material, 4);
    }
    const std::vector<std::uint32_t> order = PatchIndices();
    qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(order.size()), qz::qzIndexBuffer::IBT_32);
    std::memcpy(indices->getData(), order.data(), order.size() * sizeof order[0]);
    std::vector<std::uint32_t> none;
    auto* content = new ofLoader::RequestContentGeometryLoading(0, none, of::ofBuildProperties::NF_xyz32, 0);
    content->mVertices = vertices;
    content->mIndices = indices;
    ofLoader::Request(nullptr, &manager, 1, ofLoader::Request::LOAD, content, nullptr).finalizeRequest(nullptr);

    of::ofGeometryManager::InstancesOfSourceModel placed;
    const float radius = 0.5f * std::hypot(kPatchWidth, kPatchHeight);
    for (int k = 0; k < kInstances; ++k) {
      const auto [x, y] = PatchCentre(k);
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
      placed.mMatrices.insert(placed.mMatrices.end(), m, m + 16);
      placed.mInstanceIds.push_back(std::uint32_t(k + 1));
      placed.mBoundingSpheres.insert(placed.mBoundingSpheres.end(), {x, y, 0.f, radius});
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
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    glBindTexture(GL_TEXTURE_2D, texture->id());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::memcpy(middle.data(), &pixels[(std::size_t(kHeight / 2 + 3) * kWidth + kWidth / 2 + 3) * 4], 4);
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

  ForwardFrame() {
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->readDISPLAY(); // the X display of the run, as the engine's GLX context takes it
    traits->width = kWidth;
    traits->height = kHeight;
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
    camera->setViewport(0, 0, kWidth, kHeight);
    camera->setProjectionMatrixAsPerspective(kFovY, double(kWidth) / kHeight, kNear, kFar);
    camera->setViewMatrixAsLookAt({0, 0, kEye}, {0, 0, 0}, {0, 1, 0});
    camera->setRenderTargetImplementation(osg::Camera::FRAME_BUFFER_OBJECT);
    finish->colour = new osg::Texture2D;
    finish->colour->setTextureSize(kWidth, kHeight);
    finish->colour->setInternalFormat(GL_RGBA8);
    camera->attach(osg::Camera::COLOR_BUFFER, finish->colour.get());
    camera->attach(osg::Camera::DEPTH_BUFFER, GL_DEPTH_COMPONENT24);
    camera->setFinalDrawCallback(finish.get());
    viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
    viewer->setLightingMode(osg::View::HEADLIGHT);

    osg::ref_ptr<osg::Geometry> patch = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> positions = new osg::Vec3Array;
    for (const auto& p : PatchPositions()) positions->push_back({p[0], p[1], p[2]});
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array(positions->size());
    std::fill(normals->begin(), normals->end(), osg::Vec3(0, 0, 1));
    patch->setVertexArray(positions.get());
    patch->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
    const std::vector<std::uint32_t> order = PatchIndices();
    patch->addPrimitiveSet(new osg::DrawElementsUInt(GL_TRIANGLES, order.begin(), order.end()));
    patch->setUseDisplayList(false);
    patch->setUseVertexBufferObjects(true);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(patch.get());
    osg::ref_ptr<osg::Group> wall = new osg::Group;
    for (int k = 0; k < kInstances; ++k) {
      const auto [x, y] = PatchCentre(k);
      osg::ref_ptr<osg::MatrixTransform> placed = new osg::MatrixTransform(osg::Matrix::translate(x, y, 0));
      placed->addChild(geode.get());
      wall->addChild(placed.get());
    }
    viewer->setSceneData(wall.get());
    viewer->realize();
    if (!viewer->isRealized()) error = "the OpenSceneGraph viewer did not realise";
  }

  void draw() { viewer->frame(); }
};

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

/// Both scenes, made once for every run of the benchmark and kept: Qt's
/// and the engine's statics go first at exit.
struct Scenes {
  ForwardFrame forward;
  std::string error;
  StandardFrame* standard = nullptr;

  Scenes() {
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
    standard = new StandardFrame();
    error = standard->error;
  }
};

Scenes& TheScenes() {
  InitialiseOnce();
  static Scenes* scenes = new Scenes();
  return *scenes;
}

void BM_StandardFrameBesideForward(benchmark::State& state) {
  Scenes& scenes = TheScenes();
  if (!scenes.error.empty()) {
    state.SkipWithError(scenes.error.c_str());
    return;
  }
  StandardFrame& standard = *scenes.standard;
  ForwardFrame& forward = scenes.forward;
  using Clock = std::chrono::steady_clock;
  double standardSeconds = 0, forwardSeconds = 0;
  for (auto _ : state) {
    qztest::GLTestContext::makeCurrent(nullptr);
    const Clock::time_point start = Clock::now();
    standard.draw();
    const Clock::time_point middle = Clock::now();
    forward.draw();
    const Clock::time_point end = Clock::now();
    const double standardFrame = std::chrono::duration<double>(middle - start).count();
    standardSeconds += standardFrame;
    forwardSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(standardFrame);
  }
  const double frames = double(state.iterations());
  state.counters["standard_ms"] = 1e3 * standardSeconds / frames;
  state.counters["forward_ms"] = 1e3 * forwardSeconds / frames;
  state.counters["ratio"] = standardSeconds / forwardSeconds;
  state.counters["triangles"] = double(kTriangles) * kInstances;
}
// A fixed count: a frame takes a second or more in the dev build on a
// loaded machine.
BENCHMARK(BM_StandardFrameBesideForward)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
