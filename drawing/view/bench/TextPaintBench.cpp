// 100 sketch texts on a 1920 x 1080 scene, drawn by our text item (an
// off-screen image of the shown part at the device's resolution) and by
// Qt's own text item on the same scene, with the same fonts and texts.

#include <Drawing/Text.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kItems = 100;

template <class Item> void PaintTexts(benchmark::State& state) {
  QGraphicsScene scene(0, 0, 1920, 1080);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSize(14);
  for (int i = 0; i < kItems; ++i) {
    auto* item = new Item;
    item->setFont(font);
    item->setTextWidth(160);
    item->setHtml(QStringLiteral("<b>Note %1</b>: check the clearance of this bracket").arg(i));
    item->setPos(190.0 * (i % 10), 105.0 * (i / 10));
    scene.addItem(item);
  }
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void OurTextItem(benchmark::State& state) { PaintTexts<kv::drawing::view::Text>(state); }
void QtTextItem(benchmark::State& state) { PaintTexts<QGraphicsTextItem>(state); }

BENCHMARK(OurTextItem)->Unit(benchmark::kMillisecond);
BENCHMARK(QtTextItem)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
