// The hierarchy viewer on 200 (and 2,000, for the growth) branches of one
// instance merged into one graph: the whole rebuild (scene cleared, graph built, levels, slots,
// signatures, sibling order, items placed and decorated), and its
// longest-path levels alone beside Boost.Graph's topological_sort followed
// by a longest-path pass over the same graph (the same nodes and links, the
// top node included). Both level passes start from links already built and
// write one level per node; the results are compared before timing. Goal
// for the levels: at most twice Boost's time.

#include <LumerisPlugin/IdCardHierarchyGraph.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>

#include "OffscreenApplication.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using kv::client::tIdCard;
using kv::client::tIdCardBranch;
using kv::client::tIdCardHierarchyGraph;
using kv::client::tIdCardHierarchyNode;

constexpr std::uint32_t kPositions = 12;
constexpr std::uint32_t kLast = 9999;

// A product structure with one root and one selected leaf: each branch goes
// through a random subset of 12 positions, taking one of up to 6 classes at
// each, so that shared classes merge the branches and skipped positions
// make links that cross levels. Distinct paths.
std::vector<tIdCardBranch> MergedBranches(std::int64_t count) {
  std::mt19937 random(2026);
  std::set<std::vector<std::uint32_t>> paths;
  while (paths.size() < static_cast<std::size_t>(count)) {
    std::vector<std::uint32_t> path{1};
    for (std::uint32_t position = 1; position <= kPositions; ++position)
      if (random() % 10 < 7) path.push_back(position * 100 + static_cast<std::uint32_t>(random() % std::min(2 + position, 6u)));
    path.push_back(kLast);
    paths.insert(path);
  }
  std::vector<tIdCardBranch> branches;
  for (const std::vector<std::uint32_t>& path : paths) {
    tIdCardBranch cards(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
      cards[k].mName = QStringLiteral("Part %1").arg(path[k]);
      cards[k].mPartInstanceClassId = kv::tPartInstanceClassId(path[k], kv::BuildSource);
      cards[k].mPartInstanceId = kv::tPartInstanceId(static_cast<std::uint32_t>(branches.size() * 100 + k + 1), kv::BuildSource);
      cards[k].mLevel = static_cast<int>(k);
    }
    cards.back().mIsLeafInstance = true;
    branches.push_back(std::move(cards));
  }
  return branches;
}

void BM_IdCardHierarchyBuildAndPlace(benchmark::State& state) {
  pluginbench::OffscreenApplication();
  const std::vector<tIdCardBranch> branches = MergedBranches(state.range(0));
  kv::client::IdCardHierarchyViewer viewer(nullptr, nullptr);
  for (auto _ : state) {
    viewer.setBranches(branches);
    // What the rebuild posted (the new items' polish) is handled inside the
    // timing, as the event loop would.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(viewer.getGraph().getLastNode());
  }
  const tIdCardHierarchyGraph& graph = viewer.getGraph();
  std::size_t placed = 0;
  for (const auto& entry : graph.getNodes()) placed += entry.second->mItem ? 1 : 0;
  if (placed != graph.getNodes().size()) state.SkipWithError("a node was left unplaced");
  state.counters["nodes"] = static_cast<double>(graph.getNodes().size());
  state.counters["levels"] = static_cast<double>(graph.getLevelCount());
}
BENCHMARK(BM_IdCardHierarchyBuildAndPlace)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One part under n assemblies of one root (R, X_i, L): L is reached from
// each of its n parents in turn; the sweep shows the rebuild growing with n.
void BM_IdCardHierarchyWideFanIn(benchmark::State& state) {
  pluginbench::OffscreenApplication();
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::vector<tIdCardBranch> branches;
  for (std::uint32_t i = 0; i < count; ++i) {
    tIdCardBranch cards(3);
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t classId = k == 0 ? 1 : k == 1 ? kLast + 1 + i : kLast;
      cards[k].mName = QStringLiteral("Part %1").arg(classId);
      cards[k].mPartInstanceClassId = kv::tPartInstanceClassId(classId, kv::BuildSource);
      cards[k].mPartInstanceId = kv::tPartInstanceId(i * 3 + k + 1, kv::BuildSource);
      cards[k].mLevel = static_cast<int>(k);
    }
    cards.back().mIsLeafInstance = true;
    branches.push_back(std::move(cards));
  }
  kv::client::IdCardHierarchyViewer viewer(nullptr, nullptr);
  for (auto _ : state) {
    viewer.setBranches(branches);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(viewer.getGraph().getLastNode());
  }
  if (!viewer.getGraph().getLastNode() || !viewer.getGraph().getLastNode()->mItem)
    state.SkipWithError("the last node was left unplaced");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IdCardHierarchyWideFanIn)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The graph without a viewer: nodes and links, no items.
struct Fixture {
  explicit Fixture(std::int64_t count) : branches(MergedBranches(count)) { graph.build(branches); }
  std::vector<tIdCardBranch> branches;
  tIdCardHierarchyGraph graph{nullptr};
};

void BM_IdCardHierarchyLevels(benchmark::State& state) {
  Fixture fixture(state.range(0));
  for (auto _ : state) {
    fixture.graph.assignLevels();
    benchmark::DoNotOptimize(fixture.graph.getLevelCount());
  }
  state.counters["links"] = 0;
  for (const auto& entry : fixture.graph.getNodes())
    state.counters["links"] += static_cast<double>(entry.second->mChildren.size());
}
BENCHMARK(BM_IdCardHierarchyLevels)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_BoostTopologicalSortLongestPath(benchmark::State& state) {
  using tGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  using tVertex = boost::graph_traits<tGraph>::vertex_descriptor;
  Fixture fixture(state.range(0));
  // Vertex 0 is the top node, then the nodes in map order.
  std::map<const tIdCardHierarchyNode*, tVertex> vertices{{&fixture.graph.getTop(), 0}};
  for (const auto& entry : fixture.graph.getNodes()) vertices.emplace(entry.second.get(), vertices.size());
  tGraph graph(vertices.size());
  for (const auto& [node, vertex] : vertices)
    for (const tIdCardHierarchyNode* child : node->mChildren) boost::add_edge(vertex, vertices.at(child), graph);

  std::vector<tVertex> order;
  order.reserve(vertices.size());
  std::vector<std::int64_t> levels(vertices.size());
  auto run = [&] {
    order.clear();
    boost::topological_sort(graph, std::back_inserter(order));
    std::fill(levels.begin(), levels.end(), -1);
    // Reverse topological order from the sort: parents are at the back.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const std::int64_t next = levels[*it] + 1;
      for (auto [edge, end] = boost::out_edges(*it, graph); edge != end; ++edge) {
        std::int64_t& level = levels[boost::target(*edge, graph)];
        level = std::max(level, next);
      }
    }
  };
  run();
  for (const auto& [node, vertex] : vertices)
    if (node != &fixture.graph.getTop() && node->mLevel != levels[vertex]) {
      state.SkipWithError("Boost's levels differ from the graph's");
      return;
    }
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(levels.data());
  }
}
BENCHMARK(BM_BoostTopologicalSortLongestPath)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
