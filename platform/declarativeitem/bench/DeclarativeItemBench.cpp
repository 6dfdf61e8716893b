// One frame of the loading screen with its endless bar at 1461 x 768: our
// host item rendering into its own framebuffer and reading the frame back,
// beside a QQuickWidget grabbing its framebuffer for the same document.
// The bar slides while the frames are taken, and each iteration nudges the
// screen's colour so that every frame has to be drawn again.

#include <DeclarativeItem/qzDeclarativeItem.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QUrl>

namespace {

const QSize kSize(1461, 768);

QApplication& application() {
  static int argc = 1;
  static char name[] = "DeclarativeItemBench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

QUrl loadingDocument() { return QUrl::fromLocalFile(QStringLiteral(KV_LOADING_QML)); }

void nextFrame(QObject* root, std::int64_t frame) {
  root->setProperty("color", QColor(0, 0, 0, frame % 2 ? 0xAA : 0xAB));
}

void HostRender(benchmark::State& state) {
  application();
  QQmlEngine engine;
  qz::qzDeclarativeItem item(&engine);
  if (!item.load(loadingDocument())) {
    state.SkipWithError("the loading document does not load");
    return;
  }
  item.setSize(kSize);
  item.rootObject()->setProperty("progress", -1.0);
  std::int64_t frame = 0;
  for (auto _ : state) {
    nextFrame(item.rootObject(), ++frame);
    QCoreApplication::processEvents();
    const QImage image = item.grabFrame();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(HostRender)->Unit(benchmark::kMillisecond);

void QuickWidgetGrab(benchmark::State& state) {
  application();
  QQuickWidget widget;
  widget.setResizeMode(QQuickWidget::SizeRootObjectToView);
  widget.setSource(loadingDocument());
  if (!widget.rootObject()) {
    state.SkipWithError("the loading document does not load");
    return;
  }
  widget.resize(kSize);
  widget.rootObject()->setProperty("progress", -1.0);
  widget.show();
  std::int64_t frame = 0;
  for (auto _ : state) {
    nextFrame(widget.rootObject(), ++frame);
    QCoreApplication::processEvents();
    const QImage image = widget.grabFramebuffer();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(QuickWidgetGrab)->Unit(benchmark::kMillisecond);

} // namespace
