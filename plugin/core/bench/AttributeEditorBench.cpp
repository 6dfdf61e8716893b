// The attribute values editor opened on an attribute of many values: the
// editor over the filter editors' test host (a real session, context and
// layer; the dictionary holds the values, half of them checked), for 2,000
// to 20,000 values, beside Qt's own list of as many checkable items filled
// and shown. "Open" is the editor shown with its first values and the event
// loop turned once; "complete" goes on until every value has its button.
// Goal: 20,000 values open in under 200 ms; both grow linearly.

#include <LumerisPlugin/AttributeEditorWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/FilterSet.h>

#include "EditorTestHost.h"
#include "OffscreenApplication.h"

#include <benchmark/benchmark.h>

#include <QListWidget>
#include <QPushButton>

#include <memory>

namespace {

using kv::client::Filter;
using Values = kv::client::FilterSet::AttributeFilterHelper;

QStringList ValueNames(int count) {
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) names << QStringLiteral("P-%1").arg(i, 6, 10, QLatin1Char('0'));
  return names;
}

struct Editor {
  explicit Editor(int count) {
    const QStringList names = ValueNames(count);
    host->services.dictionary.add("part", qz::qzVariant::STRING).mValues = names;
    QStringList checked;
    for (int i = 0; i < count; i += 2) checked << names[i];
    filter = host->add({Filter::SetFilter, Filter::AttributeValuesSet},
                       Values::CreateAttributeVariant(QStringLiteral("part"), checked, false));
    editor = std::make_unique<kv::client::AttributeEditorWidget>(host->environment(), &builder, &host->mainWidget);
    editor->resize(387, 247);
  }
  QApplication& application = pluginbench::OffscreenApplication(); // before any widget
  std::unique_ptr<editortest::EditorTestHost> host = std::make_unique<editortest::EditorTestHost>();
  kv::client::WidgetBuilder builder{nullptr, nullptr};
  Filter* filter = nullptr;
  std::unique_ptr<kv::client::AttributeEditorWidget> editor;
};

/// Opens the editor on the values; with `complete`, until every value has
/// its button.
void OpenAttributeEditor(benchmark::State& state, bool complete) {
  const int count = static_cast<int>(state.range(0));
  Editor world(count);
  for (auto _ : state) {
    world.host->open(*world.editor, world.filter);
    QCoreApplication::processEvents(); // laid out, as the user sees it
    if (complete) benchmark::DoNotOptimize(world.editor->getValueButtons().size());
    state.PauseTiming();
    world.editor->hide();
    // The next opening starts from an editor without buttons, as the first.
    world.editor = std::make_unique<kv::client::AttributeEditorWidget>(world.host->environment(), &world.builder,
                                                                       &world.host->mainWidget);
    world.editor->resize(387, 247);
    state.ResumeTiming();
  }
  world.host->open(*world.editor, world.filter);
  if (world.editor->getValueButtons().size() != static_cast<std::size_t>(count))
    state.SkipWithError("not every value got its button");
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_OpenAttributeEditor(benchmark::State& state) { OpenAttributeEditor(state, false); }
BENCHMARK(BM_OpenAttributeEditor)->Arg(2000)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompleteAttributeEditor(benchmark::State& state) { OpenAttributeEditor(state, true); }
BENCHMARK(BM_CompleteAttributeEditor)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(20000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: Qt's list widget with one checkable item per value, half of
// them checked, filled and shown.
void BM_QtCheckableList(benchmark::State& state) {
  (void)pluginbench::OffscreenApplication();
  const int count = static_cast<int>(state.range(0));
  const QStringList names = ValueNames(count);
  for (auto _ : state) {
    QListWidget list;
    list.resize(387, 247);
    for (int i = 0; i < count; ++i) {
      auto* item = new QListWidgetItem(names[i], &list);
      item->setCheckState(i % 2 == 0 ? Qt::Checked : Qt::Unchecked);
    }
    list.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(list.count());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QtCheckableList)->Arg(2000)->Arg(8000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
