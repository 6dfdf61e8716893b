// One frame of the software engine over the display benchmarks' wall
// (DisplayWall.h: the same instances, triangles, camera, orbit and size as
// the standard-frame benchmark), beside the display's standard frame of
// that wall on Mesa's llvmpipe and OpenSceneGraph's forward frame of it,
// the very frames StandardFrameBench.cpp draws, in this process.
//
// The software side is the engine as the viewer's renderer makes it for the
// software feed (its default pipeline with the contour and ghost passes),
// set up as the display sets it up from the plug-in's default settings
// (contours off, the default background), on as many threads as the run
// has processors (llvmpipe's own default). Its scene is the wall as a scene
// graph, one geometry a placement over the patch's one pair of buffers,
// lit by an ambient light and one along the front view; the engine's
// standard updater flattens it into one source model of 2,000 (or 100)
// instances, as the feed's fetcher makes a source model of each part's
// placements. The flat scene and the source model's triangle hierarchy are
// made before the timing (a scene already loaded); the viewer's feed would
// add its low-definition entry and poll its loaders each frame, not done
// here.
//
// Timed regions, a frame each, one after the other in every iteration so
// that a load on the machine weighs on all three:
//   software: the eye moved (orbit:1), a redraw asked for as a camera change
//             asks for one (a first, non-accumulated frame), the engine's
//             update and draw (scene update, buffer set-up, the ghost and
//             main rasterisation and lighting, blending, lines, reordering
//             into the row-major colour buffer, accumulation), and the hand
//             over of the frame (no view: nothing is copied to a window);
//   standard: the eye moved, a redraw asked for, the display engine's
//             update and draw, the hand over, glFinish (its context made
//             current before, untimed, as the standard-frame benchmark does);
//   forward:  the eye moved, OpenSceneGraph's frame ending with glFinish.
// The iteration time is the software frame's; the counters give the three
// means, the software frame over each llvmpipe frame, and frames a second.
// Run one scene per process, as the standard-frame benchmark
// (--benchmark_filter=SoftwareFrame.*scene:1): both share the llvmpipe
// frames of one wall.

#include "DisplayWall.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using displaybench::Wall;
using tVec = Wm4::Vector3<float>;

/// The wall on the software engine, drawn on the calling thread.
class SoftwareFrame {
public:
  std::string error;
  const Wall& wall;

  SoftwareFrame(const Wall& shape, unsigned threads) : wall(shape) {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    const std::vector<std::array<float, 3>> positions = wall.patchPositions();
    qz::qzPointer<qz::qzVertexBuffer> vertices =
        new qz::qzVertexBuffer(layout, int(positions.size()));
    for (std::size_t k = 0; k < positions.size(); ++k) {
      vertices->Position3(int(k)) = {positions[k][0], positions[k][1], positions[k][2]};
      vertices->Normal3(int(k)) = {0.f, 0.f, 1.f};
    }
    const std::vector<std::uint32_t> order = wall.patchIndices();
    qz::qzPointer<qz::qzIndexBuffer> indices =
        new qz::qzIndexBuffer(int(order.size()), qz::qzIndexBuffer::IBT_32);
    std::memcpy(indices->getData(), order.data(), order.size() * sizeof order[0]);
    for (int k = 0; k < wall.instances(); ++k) {
      const auto [x, y, z] = wall.patchCentre(k);
      auto* placed = new qz::qzGeometry(vertices.get(), indices.get());
      placed->editLocalTransform(true).SetTranslate(tVec(x, y, z));
      scene->attachChild(placed);
    }
    auto* ambient = new qz::qzLight(qz::qzLight::LT_AMBIENT);
    ambient->setOn(true);
    ambient->setAmbient(Wm4::ColorRGB(1, 1, 1));
    ambient->setIntensity(0.2f);
    scene->attachChild(new qz::qzLightNode(ambient));
    // Along the front view: changing a light would make the engine flatten
    // the scene again, which an orbit does not.
    auto* front = new qz::qzLight(qz::qzLight::LT_DIRECTIONAL);
    front->setOn(true);
    front->setDiffuse(Wm4::ColorRGB(1, 1, 1));
    front->setIntensity(0.8f);
    front->setDVector(tVec(0.f, 0.f, -1.f));
    front->setUVector(tVec(0.f, 1.f, 0.f));
    front->setRVector(tVec(1.f, 0.f, 0.f));
    scene->attachChild(new qz::qzLightNode(front));
    qz::qzCamera* camera = cameraNode->editCamera(true, true);
    camera->SetFrustum(displaybench::kFovY, float(wall.width) / float(wall.height),
                       displaybench::kNear, displaybench::kFar);
    look({0.f, 0.f, displaybench::kEye});
    scene->UpdateGS(true);

    // The viewer's renderer makes the engine with both optional passes; the
    // display activates "standard" and sets its contours from the settings.
    engine.initializeDefaultPipeline(3);
    qz::qzGenericPassPipeline* pipeline = engine.getPipeline();
    pipeline->activateConfiguration("standard", true);
    for (qz::qzGenericPass* pass : pipeline->getConfiguration("standard")->getPasses())
      if (auto* contour = dynamic_cast<qz::qzSoftwareRendererPassGeometryContouring*>(pass))
        contour->setContouringMode(qz::qzSoftwareRendererPassGeometryContouring::CONTOURS_OFF);
    engine.setCoreNumber(threads);
    engine.setBackgroundColor(kBackground);
    engine.setScene(scene.get());
    engine.setCameraNode(cameraNode.get());
    engine.resizeContext({wall.width, wall.height});
    engine.setViewport({0, 0}, {wall.width, wall.height});
    draw();
    if (engine.getSceneHierarchy()->getNoInstances() != std::uint32_t(wall.instances())) {
      error = "the flat scene holds " +
              std::to_string(engine.getSceneHierarchy()->getNoInstances()) +
              " instances, not the wall's " + std::to_string(wall.instances());
      return;
    }
    // The wall covers the middle: lit grey, not the background's grey of the
    // corner.
    qz::qzImage* image = nullptr;
    const bool shot = engine.screenShot(image);
    const std::unique_ptr<qz::qzImage> picture(image);
    if (!shot || picture->GetBound(0) != wall.width || picture->GetBound(1) != wall.height) {
      error = "the software engine drew no frame of the view's size";
      return;
    }
    const std::size_t at =
        std::size_t(wall.height / 2) * std::size_t(wall.width) + std::size_t(wall.width / 2);
    const unsigned char* middle = picture->GetData() + 4 * at;
    const unsigned red = middle[0], green = middle[1], blue = middle[2];
    if (red == picture->GetData()[0] || red != green || red != blue)
      error = "the software frame did not draw the lit wall: the middle is " + std::to_string(red) +
              " " + std::to_string(green) + " " + std::to_string(blue);
  }

  /// The eye at `eye`, looking at the wall's centre.
  void look(const std::array<float, 3>& eye) {
    const tVec location(eye[0], eye[1], eye[2]);
    tVec d = -location;
    d.Normalize();
    const tVec u(0.f, 1.f, 0.f);
    qz::qzCamera* camera = cameraNode->editCamera(true, false);
    camera->SetFrame(location, d, u, d.Cross(u));
    camera->updateMatrices();
    cameraNode->SetCamera(camera);
  }
  tVec drawnEye() const { return engine.getSoftwareContext()->camera->GetLocation(); }
  /// A first frame, as after a camera change, handed over.
  void draw() {
    engine.forceRefresh();
    engine.requestRedraw();
    engine.updateEngine();
    engine.restorePreviousFrame();
  }

private:
  // The plug-in's default background, #c0c0c0.
  static inline const Wm4::ColorRGBA kBackground{0.7529412f, 0.7529412f, 0.7529412f, 1.0f};

  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  qz::qzPointer<qz::qzCameraNode> cameraNode = new qz::qzCameraNode(new qz::qzCamera());
  qz::qzSoftwareRendererEngine engine;
};

unsigned RunProcessors() {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 1;
  return unsigned(CPU_COUNT(&processors));
}

/// The software frame of wall `index`, made once a process beside the
/// llvmpipe frames (after them: they initialise the engine's statics).
SoftwareFrame* TheSoftwareFrame(std::size_t index, displaybench::LlvmpipeFrames& peers,
                                std::string& error) {
  peers = displaybench::LlvmpipeFramesOf(index, error);
  if (!peers.standard) return nullptr;
  static SoftwareFrame* frame = new SoftwareFrame(displaybench::kWalls[index], RunProcessors());
  error = frame->error;
  return error.empty() ? frame : nullptr;
}

void BM_SoftwareFrameBesideStandard(benchmark::State& state) {
  std::string error;
  displaybench::LlvmpipeFrames peers;
  SoftwareFrame* software = TheSoftwareFrame(std::size_t(state.range(0)), peers, error);
  if (!software) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool orbit = state.range(1) != 0;
  using Clock = std::chrono::steady_clock;
  double softwareSeconds = 0, standardSeconds = 0, forwardSeconds = 0;
  int frame = 0;
  for (auto _ : state) {
    const std::array<float, 3> eye = displaybench::OrbitEye(++frame);
    const Clock::time_point start = Clock::now();
    if (orbit) software->look(eye);
    software->draw();
    const Clock::time_point drawn = Clock::now();
    peers.standard->makeCurrent();
    const Clock::time_point standardStart = Clock::now();
    if (orbit) peers.standard->look(eye);
    peers.standard->draw();
    const Clock::time_point standardEnd = Clock::now();
    if (orbit) peers.forward->look(eye);
    peers.forward->draw();
    const Clock::time_point end = Clock::now();
    if (orbit && (software->drawnEye() - tVec(eye[0], eye[1], eye[2])).Length() > 1e-3f) {
      state.SkipWithError("the orbit did not move the software engine's camera");
      return;
    }
    const double softwareFrame = std::chrono::duration<double>(drawn - start).count();
    softwareSeconds += softwareFrame;
    standardSeconds += std::chrono::duration<double>(standardEnd - standardStart).count();
    forwardSeconds += std::chrono::duration<double>(end - standardEnd).count();
    state.SetIterationTime(softwareFrame);
  }
  const double frames = double(state.iterations());
  state.counters["software_ms"] = 1e3 * softwareSeconds / frames;
  state.counters["standard_ms"] = 1e3 * standardSeconds / frames;
  state.counters["forward_ms"] = 1e3 * forwardSeconds / frames;
  state.counters["software_fps"] = frames / softwareSeconds;
  state.counters["ratio"] = softwareSeconds / standardSeconds;
  state.counters["ratio_forward"] = softwareSeconds / forwardSeconds;
  state.counters["threads"] = double(RunProcessors());
  state.counters["triangles"] = double(software->wall.triangles()) * software->wall.instances();
}
// A fixed count, as the standard-frame benchmark: its frame takes a second
// or more in the dev build on a loaded machine.
BENCHMARK(BM_SoftwareFrameBesideStandard)
    ->ArgNames({"scene", "orbit"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace
