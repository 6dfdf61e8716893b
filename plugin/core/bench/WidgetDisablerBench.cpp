// The busy state's cost. The disabler's three passes (mark, disable,
// restore) over a tree of 2,000 widgets shaped like the main window
// (panels of rows of buttons, two white-listed widgets deep down) beside
// Qt's own setEnabled(false) then setEnabled(true) on the root of the same
// tree; goal: at most 5 times Qt's. And 10^6 mouse moves sent through the
// application with the application-wide filters of the main window
// installed (the disabler's and the Tab watcher's) beside none; goal: at
// most 1.1 times.

#include <LumerisPlugin/DisableKevraneWidgetFunctor.h>
#include <LumerisPlugin/KeyPressWatcher.h>

#include "OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace {

using kv::client::DisableKevraneWidgetFunctor;

constexpr int kPanels = 40;
constexpr int kRowsPerPanel = 7;
constexpr int kButtonsPerRow = 6; // 1 root + 40 × (1 + 7 × (1 + 6)) = 2,001 widgets
constexpr int kMouseMoves = 1'000'000;

struct Tree {
  Tree() {
    for (int panel = 0; panel < kPanels; ++panel) {
      auto* frame = new QWidget(&root);
      for (int row = 0; row < kRowsPerPanel; ++row) {
        auto* line = new QWidget(frame);
        for (int button = 0; button < kButtonsPerRow; ++button) last = new QPushButton(line);
      }
      if (panel == 0) first = last;
    }
    disabler.setWhiteList({first, last});
  }
  QApplication& application = pluginbench::OffscreenApplication(); // before any widget
  QWidget root;
  QWidget* first = nullptr;
  QWidget* last = nullptr;
  DisableKevraneWidgetFunctor disabler{&root};
};

void BM_DisablerThreePasses(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    bool below = false;
    tree.disabler.markWhiteListedBranches(&tree.root, &below);
    tree.disabler.disableWidgets(&tree.root);
    tree.disabler.restoreWidgets(&tree.root);
    benchmark::DoNotOptimize(below);
  }
}
BENCHMARK(BM_DisablerThreePasses)->Unit(benchmark::kMillisecond);

void BM_QtSetEnabledOnTheRoot(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    tree.root.setEnabled(false);
    tree.root.setEnabled(true);
  }
}
BENCHMARK(BM_QtSetEnabledOnTheRoot)->Unit(benchmark::kMillisecond);

// Argument 1: the filters installed on the application, the disabler's as
// during a busy period; 0: none.
void BM_MouseMovesThroughTheApplication(benchmark::State& state) {
  Tree tree;
  std::unique_ptr<kv::client::KeyPressWatcher> watcher;
  if (state.range(0)) {
    bool below = false;
    tree.disabler.markWhiteListedBranches(&tree.root, &below);
    tree.disabler.disableWidgets(&tree.root);
    qApp->installEventFilter(&tree.disabler);
    watcher = std::make_unique<kv::client::KeyPressWatcher>(nullptr);
  }
  QWidget* target = tree.last; // white-listed: the event is passed on
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  for (auto _ : state)
    for (int n = 0; n < kMouseMoves; ++n) benchmark::DoNotOptimize(QApplication::sendEvent(target, &move));
  qApp->removeEventFilter(&tree.disabler);
  tree.disabler.restoreWidgets(&tree.root);
}
BENCHMARK(BM_MouseMovesThroughTheApplication)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
