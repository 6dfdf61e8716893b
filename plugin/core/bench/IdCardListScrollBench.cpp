// One scroll step (one single step of 6 pixels, a synchronous repaint of
// what shows and the events the step posted) through an identity card of 10,000 entries: the metadata
// list over its pooled row widgets beside a QListView with uniform item
// sizes over a QStandardItemModel of the same 10,002 rows at the same
// heights, in a viewport of the same size, scrolled per pixel by the same
// step. Goal: at most twice the list view's time.

#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include "OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>

namespace {

using kv::client::tIdCard;

constexpr int kEntries = 10'000;
constexpr int kWidth = 400;
constexpr int kHeight = 800;

tIdCard BigCard() {
  tIdCard card;
  card.mName = QStringLiteral("Assembly");
  card.mEntries.resize(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    card.mEntries[static_cast<std::size_t>(i)].mName = QStringLiteral("Attribute %1").arg(i);
    card.mEntries[static_cast<std::size_t>(i)].mValue = QStringLiteral("Value of attribute %1").arg(i);
  }
  return card;
}

// Down by one step until the end, then back to the top in one jump outside
// the timing.
template <class Repaint> void ScrollSteps(benchmark::State& state, QScrollBar* bar, Repaint repaint) {
  for (auto _ : state) {
    if (bar->value() + bar->singleStep() > bar->maximum()) {
      state.PauseTiming();
      bar->setValue(0);
      repaint();
      QApplication::processEvents();
      state.ResumeTiming();
    }
    bar->setValue(bar->value() + bar->singleStep());
    repaint();
    // What the step posted (moves, layout requests, deferred paints) is
    // handled inside the timing, as the event loop would.
    QApplication::processEvents();
  }
}

void BM_IdCardListScrollStep(benchmark::State& state) {
  pluginbench::OffscreenApplication();
  kv::client::IdCardRowNeighbours::SetSource(
      [](kal::qzDMIApplication*) { return kv::client::IdCardRowNeighbours(); });
  kv::client::WidgetBuilder builder(nullptr, nullptr);
  kv::client::MetadataLumerisWidget list(nullptr, nullptr);
  list.resize(kWidth, kHeight);
  list.initializeWidgetPool();
  list.show();
  list.setIdCards({BigCard()}, 0);
  if (list.getModel().mRows.size() != kEntries + 2) state.SkipWithError("unexpected rows");
  ScrollSteps(state, list.getScrollBar(), [&] { list.repaint(); });
  kv::client::IdCardRowNeighbours::SetSource({});
}
BENCHMARK(BM_IdCardListScrollStep)->Unit(benchmark::kMicrosecond);

void BM_QListViewScrollStep(benchmark::State& state) {
  pluginbench::OffscreenApplication();
  const tIdCard card = BigCard();
  QStandardItemModel model;
  auto row = [&](const QString& text, int height) {
    auto* item = new QStandardItem(text);
    item->setSizeHint(QSize(kWidth, height));
    model.appendRow(item);
  };
  // Uniform sizes: every row takes the first one's height.
  row(card.mName, 32);
  for (const auto& entry : card.mEntries) row(entry.mName + QStringLiteral(": ") + entry.mValue.toString(), 32);
  row(QString(), 32);
  QListView view;
  view.setUniformItemSizes(true);
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setModel(&model);
  view.resize(kWidth, kHeight);
  view.show();
  view.verticalScrollBar()->setSingleStep(6);
  ScrollSteps(state, view.verticalScrollBar(), [&] { view.repaint(); });
}
BENCHMARK(BM_QListViewScrollStep)->Unit(benchmark::kMicrosecond);

} // namespace
