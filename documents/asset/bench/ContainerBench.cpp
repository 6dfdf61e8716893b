// The live documents at scale, with the tests' content types: a wide task
// container (one list of n leaves, each showing a picture of its own) built
// from its record, and the walk that gathers what a content aggregates, over
// that list and over a chain n deep. The sizes sweep a hundredfold so that
// the growth shows; there is no outside library doing this job to run beside.
//
//   build/dev/bin/TaskCoreBench --benchmark_filter=Container

#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/factory.h>

#include "TestContents.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using kv::asset::Container;
using kv::asset::Content;
using tasktest::LeafContent;
using tasktest::ListContent;

const tasktest::RegisteredTestContents& Types() {
  static const tasktest::RegisteredTestContents types;
  return types;
}

/// A list of n leaves; `head` is the list's id.
std::unique_ptr<Container> Wide(int n, QByteArray& head) {
  auto container = std::make_unique<Container>();
  auto* list = new ListContent;
  head = list->getContentId();
  container->addContent(list, nullptr, true);
  for (int i = 0; i < n; ++i) {
    auto* leaf = new LeafContent;
    leaf->mPictures = QStringList{QString::number(i)};
    list->mMembers.append(leaf->getContentId());
    container->addContent(leaf, nullptr, true);
    container->addResource(QByteArray::number(i), "x");
  }
  return container;
}

/// n lists, each aggregating the next; the first is the head.
std::unique_ptr<Container> Deep(int n, QByteArray& head) {
  auto container = std::make_unique<Container>();
  std::vector<ListContent*> chain;
  for (int i = 0; i < n; ++i) {
    chain.push_back(new ListContent);
    container->addContent(chain.back(), nullptr, true);
  }
  for (int i = 0; i + 1 < n; ++i) chain[i]->mMembers = {chain[i + 1]->getContentId()};
  head = chain.front()->getContentId();
  return container;
}

void BM_ContainerBuildWide(benchmark::State& state) {
  Types();
  QByteArray head;
  const std::unique_ptr<Container> source = Wide(static_cast<int>(state.range(0)), head);
  kv::asset::PrivateContainer record;
  source->toPrivateContainer(record);
  for (auto _ : state) {
    std::unique_ptr<kv::asset::ContainerInterface> built(kv::asset::factory::BuildContainer(record));
    benchmark::DoNotOptimize(built.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainerBuildWide)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ContainerGatherWide(benchmark::State& state) {
  QByteArray list;
  const std::unique_ptr<Container> container = Wide(static_cast<int>(state.range(0)), list);
  std::vector<Content*> contents;
  kv::asset::tResourceMap resources;
  for (auto _ : state) {
    container->getContent(list, &resources, &contents);
    benchmark::DoNotOptimize(contents.data());
  }
  if (contents.size() != static_cast<std::size_t>(state.range(0)) + 1) state.SkipWithError("lost contents");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainerGatherWide)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ContainerGatherDeep(benchmark::State& state) {
  QByteArray head;
  const std::unique_ptr<Container> container = Deep(static_cast<int>(state.range(0)), head);
  std::vector<Content*> contents;
  for (auto _ : state) {
    container->getContent(head, nullptr, &contents);
    benchmark::DoNotOptimize(contents.data());
  }
  if (contents.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("lost contents");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContainerGatherDeep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
