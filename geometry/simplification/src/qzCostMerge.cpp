#include "qzCostMerge.h"

#include "qzDumpedCostReader.h"
#include "qzSceneTriangleCount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace MultiPassSimplification {

namespace {

/// A cost that is not a number counts as +inf: its negated key goes last.
/// Keeps the heap's order strict whatever the file held.
float heapKey(float key) { return std::isnan(key) ? -std::numeric_limits<float>::infinity() : key; }

/// The cost log in memory: its front is the current entry.
struct tListSource {
  static bool hasEntries(const tCostLog& log) { return !log.empty(); }
  static std::pair<float, std::uint32_t> current(const tCostLog& log) { return log.front(); }
  static void advance(tCostLog& log) { log.pop_front(); }
};

struct tDumpSource {
  static bool hasEntries(const tDumpedCostList& list) { return HasEntriesLeft(list); }
  static std::pair<float, std::uint32_t> current(const tDumpedCostList& list) {
    return {list.mCurrentKey, list.mCurrentCount};
  }
  static void advance(tDumpedCostList& list) { AdvanceDumpedCostList(list); }
};

template <class Source, class Map>
void merge(Map& sources, const std::vector<std::uint64_t>& targets, tCollapseCountMap& counts) {
  using tValue = typename Map::mapped_type;
  struct tMember {
    tValue* mSource;
    std::uint64_t mInstances;
    std::uint64_t mRemoval;
    std::vector<std::uint64_t>* mLevels;
  };
  using tHeapEntry = std::pair<float, std::uint64_t>;

  counts.clear();
  const std::size_t levels = targets.size();
  std::vector<tMember> members;
  for (auto& [mesh, source] : sources)
    if (Source::hasEntries(source))
      members.push_back({&source, InstanceCountOf(*mesh), 0, &counts[mesh]});

  std::vector<tHeapEntry> heap;
  heap.reserve(members.size());
  const auto push = [&](std::uint64_t index) {
    tValue& source = *members[index].mSource;
    const auto [key, triangles] = Source::current(source);
    heap.emplace_back(heapKey(key), std::uint64_t(triangles) << 32 | index);
    Source::advance(source);
  };
  for (std::uint64_t k = 0; k < members.size(); ++k) {
    push(k);
    members[k].mLevels->assign(levels, 0);
  }
  std::make_heap(heap.begin(), heap.end());

  // A level is read off as soon as the total reaches its target; the
  // members are in map order, the order of the count map.
  std::size_t level = 0;
  const auto readOff = [&] {
    for (tMember& member : members) (*member.mLevels)[level] = member.mRemoval;
    ++level;
  };
  std::uint64_t total = 0;
  while (level < levels && !heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    const std::uint64_t payload = heap.back().second;
    heap.pop_back();
    const std::uint64_t k = payload & 0xFFFFFFFFu;
    const std::uint64_t triangles = payload >> 32;
    members[k].mRemoval += triangles;
    total += triangles * members[k].mInstances;
    while (level < levels && total >= targets[level]) readOff();
    if (level < levels && Source::hasEntries(*members[k].mSource)) {
      push(k);
      std::push_heap(heap.begin(), heap.end());
    }
  }
  // Targets beyond what the logs can remove (a mesh counted in the scene
  // without a log of its own, refused collapses) take all the logs allow,
  // not nothing.
  while (level < levels) readOff();
}

} // namespace

void MergeCostLogs(tEdgeCostMap& logs, const std::vector<std::uint64_t>& targets, tCollapseCountMap& counts) {
  merge<tListSource>(logs, targets, counts);
}

void MergeDumpedCostLists(tDumpableEdgeCostMap& lists, const std::vector<std::uint64_t>& targets,
                          tCollapseCountMap& counts) {
  merge<tDumpSource>(lists, targets, counts);
}

} // namespace MultiPassSimplification
