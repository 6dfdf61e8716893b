// The shared widgets beside Qt's own: painting a shadowed panel, filling
// and opening a combo box.

#include <qzGlView/qzComboBox.h>
#include <qzGlView/qzDropShadowWidget.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPanelWidth = 1600, kPanelHeight = 1000, kRoom = 20;

// The widget must be shown before this call: the image takes its size once, and the layout settles
// that size on show. Here 1600 + 2 * 20 by 1000 + 2 * 20 gives 1640 by 1040.
void paintRepeatedly(benchmark::State& state, QWidget& widget) {
  QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Shadows are translucent, so without clearing, each pass would blend over the last and
    // darken.
    target.fill(Qt::transparent);
    // DrawChildren alone leaves out the widget's own window background, so the margin stays
    // transparent except where a shadow falls.
    widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_DropShadowWidgetLevel1(benchmark::State& state) {
  qz::qzDropShadowWidget shadow;
  auto* layout = new QHBoxLayout(&shadow);
  layout->setContentsMargins(kRoom, kRoom, kRoom, kRoom);
  auto* panel = new QWidget;
  panel->setFixedSize(kPanelWidth, kPanelHeight);
  layout->addWidget(panel);
  shadow.setElevationLevel(1);
  shadow.show();
  paintRepeatedly(state, shadow);
}
BENCHMARK(BM_DropShadowWidgetLevel1)->Unit(benchmark::kMillisecond);

void BM_QtDropShadowEffectRadius10(benchmark::State& state) {
  QWidget host;
  auto* layout = new QHBoxLayout(&host);
  layout->setContentsMargins(kRoom, kRoom, kRoom, kRoom);
  auto* panel = new QWidget;
  panel->setFixedSize(kPanelWidth, kPanelHeight);
  // The effect needs something to cast a shadow from: the panel's own
  // background.
  panel->setAutoFillBackground(true);
  auto* effect = new QGraphicsDropShadowEffect;
  effect->setBlurRadius(10);
  // With radius 10 and offset 3 the shadow reaches at most 13 pixels below the panel, inside the
  // 20-pixel margin, so nothing is clipped.
  effect->setOffset(0, 3);
  effect->setColor(QColor(0, 0, 0, 125));
  // The panel takes ownership of the effect.
  panel->setGraphicsEffect(effect);
  layout->addWidget(panel);
  host.show();
  paintRepeatedly(state, host);
}
BENCHMARK(BM_QtDropShadowEffectRadius10)->Unit(benchmark::kMillisecond);

template <typename Box> void fillBox(Box& box, int count) {
  for (int i = 0; i < count; ++i) box.addItem(QStringLiteral("Entry number %1 of the list").arg(i), i);
}

void BM_qzComboBoxFill1000(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the loop, so construction and destruction count in the measured time along with
    // the 1000 insertions.
    qz::qzComboBox box;
    box.resize(300, 30);
    fillBox(box, 1000);
    benchmark::DoNotOptimize(box.count());
  }
}
BENCHMARK(BM_qzComboBoxFill1000)->Unit(benchmark::kMillisecond);

void BM_QComboBoxFill1000(benchmark::State& state) {
  for (auto _ : state) {
    QComboBox box;
    box.resize(300, 30);
    fillBox(box, 1000);
    benchmark::DoNotOptimize(box.count());
  }
}
BENCHMARK(BM_QComboBoxFill1000)->Unit(benchmark::kMillisecond);

template <typename Box> void openRepeatedly(benchmark::State& state) {
  QWidget window;
  window.resize(300, 30);
  // Declared after its parent window, the box is destroyed first and detaches itself; in the
  // reverse order the window would delete a stack object.
  Box box(&window);
  box.resize(300, 30);
  fillBox(box, 1000);
  // A middle entry makes the popup open around row 500 instead of at the top of the list.
  box.setCurrentIndex(500);
  window.show();
  for (auto _ : state) {
    box.showPopup();
    // Delivers the pending events, paints among them, while the popup is still open.
    QCoreApplication::processEvents();
    box.hidePopup();
  }
}

void BM_qzComboBoxOpen1000(benchmark::State& state) { openRepeatedly<qz::qzComboBox>(state); }
BENCHMARK(BM_qzComboBoxOpen1000)->Unit(benchmark::kMillisecond);

void BM_QComboBoxOpen1000(benchmark::State& state) { openRepeatedly<QComboBox>(state); }
BENCHMARK(BM_QComboBoxOpen1000)->Unit(benchmark::kMillisecond);

} // namespace

// Widgets want an application; without an X server the offscreen platform
// serves.
int main(int argc, char** argv) {
  // Must precede the QApplication, whose constructor picks the platform plugin; an empty DISPLAY
  // also overrides a QT_QPA_PLATFORM already set.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // Qt has already removed its own options from argv; what neither library recognises ends the run
  // with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
