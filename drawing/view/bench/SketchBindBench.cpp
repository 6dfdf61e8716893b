// Taking a bound sketch of n rectangles off the drawing controller (the
// model unbound, every controller item and its graphics deleted), beside
// Qt deleting the same number of rectangle items under one parent of a
// scene, both once the scene has polished and indexed them as it does on
// screen; binding, which must stay linear too, measured alike.

#include <Drawing/DrawingController.h>
#include <Drawing/PrimitiveModel.h>

#include <KalKernel/kalActionManager.h>

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QVariantList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using kv::drawing::controller::DrawingController;
using kv::drawing::model::PrimitiveModel;

// A sketch of `count` rectangles and a controller on a scene of its own.
struct Sketch {
  explicit Sketch(int count) {
    for (int i = 0; i < count; ++i)
      model.addPrimitive({{"type", "Rectangle"},
                          {"rect", QVariantList{double(i % 100) * 10, double(i / 100) * 10, 8.0, 8.0}}});
  }
  PrimitiveModel model;
  QGraphicsScene scene{0, 0, 1920, 1080};
  kal::kalActionManager manager{nullptr};
  DrawingController controller{&scene, &manager};
};

void BM_SketchUnbind(benchmark::State& state) {
  const int count = int(state.range(0));
  Sketch sketch(count);
  for (auto _ : state) {
    state.PauseTiming();
    sketch.controller.setModel(&sketch.model, nullptr);
    // As on screen: the scene polishes and indexes its new items.
    QCoreApplication::processEvents();
    state.ResumeTiming();
    sketch.controller.setModel(nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SketchUnbind)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SketchBind(benchmark::State& state) {
  const int count = int(state.range(0));
  Sketch sketch(count);
  for (auto _ : state) {
    sketch.controller.setModel(&sketch.model, nullptr);
    state.PauseTiming();
    sketch.controller.setModel(nullptr, nullptr);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SketchBind)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The peer: as many rectangle items under one parent of a scene, deleted
// by Qt when their parent goes.
void BM_QtRectanglesRemoved(benchmark::State& state) {
  const int count = int(state.range(0));
  QGraphicsScene scene(0, 0, 1920, 1080);
  for (auto _ : state) {
    state.PauseTiming();
    auto* parent = new QGraphicsRectItem(0, 0, 1920, 1080);
    scene.addItem(parent);
    for (int i = 0; i < count; ++i)
      new QGraphicsRectItem(double(i % 100) * 10, double(i / 100) * 10, 8.0, 8.0, parent);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    delete parent;
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QtRectanglesRemoved)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
