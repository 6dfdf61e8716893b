// One engine frame with 50 controllers and 30 passes, at each statistics
// level: the cost of the facade itself (ordering, policy, timing, overlay
// text) around work that does nothing.

#include "EngineTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Supplies controllers with empty callbacks, so that a frame's time is the engine's own work. The
// benchmark fills an engine with them and with passes, picks a statistics level from its argument,
// then repeats update and restore as one frame.
class IdleController : public qz::qzGenericControllerInterface {
public:
  void updateController(qz::qzGenericRenderingContext*) override {}
  void clearController() override {}
};

void EngineTick(benchmark::State& state) {
  FakeEngine engine;
  engine.setScene(new qz::qzScene());
  engine.setCameraNode(new qz::qzCameraNode(new qz::qzCamera()));
  std::vector<std::unique_ptr<IdleController>> controllers;
  for (int i = 0; i < 50; ++i) {
    controllers.push_back(std::make_unique<IdleController>());
    // Priorities cycle through 0 to 6, so they arrive unsorted and with ties: controllers 0, 7 and
    // 14 share priority 0.
    controllers.back()->setPriority(i % 7);
    // The engine gets a raw pointer while the vector keeps ownership; growing the vector moves the
    // owners, not the controllers.
    engine.installController(controllers.back().get());
  }
  qz::qzGenericPassPipeline::Configuration configuration("Bench", "");
  for (int i = 0; i < 30; ++i) configuration.pushPass(new RecordingPass("pass" + std::to_string(i), nullptr));
  engine.getPipeline()->addConfiguration(configuration);
  engine.getPipeline()->activateConfiguration("Bench", true);
  engine.getStatCollector()->setInfoLevel(qz::qzStatisticsCollector::InfoLevel(state.range(0)));
  for (auto _ : state) {
    engine.updateEngine();
    engine.restorePreviousFrame();
  }
  // A frame that drew nothing would still give a time, so the run is reported as an error instead.
  if (engine.mDraws == 0) state.SkipWithError("nothing was drawn");
}
BENCHMARK(EngineTick)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
