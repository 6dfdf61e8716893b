// The cost sorting between the passes: the instance-weighted merge of the
// cost logs, from memory and from the dump file read back through shared
// buffers, and a dump file cut short before it is read.

#include "DumpBench.h"
#include "PassTestSupport.h"
#include "qzCostMerge.h"
#include "qzDumpedCostReader.h"

#include "QzTestSupport.h"

#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace MultiPassSimplification;
using namespace passtest;

namespace {

/// Meshes to key the maps with, each with its instance count.
struct Meshes {
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  explicit Meshes(const std::vector<std::uint32_t>& instances) {
    for (const std::uint32_t count : instances) {
      meshes.push_back(stripMesh(2));
      if (count != 1) meshes.back()->setMetadata(new qz::qzInstanceCounterMetadata(count));
    }
  }
  qz::qzTriMesh* operator[](std::size_t i) const { return meshes[i].get(); }
};

/// The logs dumped by the real writer, read back as the driver's map.
struct DumpedLogs {
  qztest::ScopedTempDir folder;
  std::string path = folder.file("smpl.qeb");
  std::fstream stream{path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc};
  tDumpableEdgeCostMap lists;
  DumpedLogs(const Meshes& meshes, const std::vector<tCostLog>& logs) {
    DumpBench bench(stream, logs);
    bench.dump();
    for (std::size_t i = 0; i < logs.size(); ++i) lists[meshes[i]] = std::move(bench.lists[i]);
  }
  /// The lists as the writer left them, over another stream.
  tDumpableEdgeCostMap copyOver(std::fstream& other) const {
    tDumpableEdgeCostMap copy;
    for (const auto& [mesh, list] : lists) {
      tDumpedCostList& to = copy[mesh];
      to.mStreamPosition = list.mStreamPosition;
      to.mStream = &other;
      to.mRemainingBytes = list.mRemainingBytes;
      to.mReadPosition = list.mReadPosition;
      to.mEntryCount = list.mEntryCount;
    }
    return copy;
  }
};

} // namespace

TEST(CostMerge, AnInstancedPartIsCutAtTheSamePointOfTheCostOrder) {
  const Meshes meshes({1, 10});
  tCostLog log;
  for (int i = 0; i < 20; ++i) log.push_back({-float(i + 1), 2u});
  // One cost level of both parts removes 2 + 10 x 2 = 22 instanced triangles.
  const std::vector<std::uint64_t> targets = {22, 110, 230, 440};
  tEdgeCostMap logs{{meshes[0], log}, {meshes[1], log}};
  tCollapseCountMap counts;
  MergeCostLogs(logs, targets, counts);
  ASSERT_EQ(counts.size(), 2u);
  const std::vector<std::uint64_t>& single = counts[meshes[0]];
  const std::vector<std::uint64_t>& instanced = counts[meshes[1]];
  for (std::size_t level = 0; level < targets.size(); ++level) {
    SCOPED_TRACE(level);
    const std::int64_t a = std::int64_t(single[level]), b = std::int64_t(instanced[level]);
    EXPECT_LE(std::abs(a - b), 2) << "the two parts lose the same triangles, give or take the last collapse";
    const std::uint64_t total = single[level] + 10 * instanced[level];
    EXPECT_GE(total, targets[level]);
    // Without the collapse that crossed the target it would not be reached.
    EXPECT_LT(total - (a > b ? 2 : 20), targets[level]);
  }
  EXPECT_EQ(single[3], 40u);
  EXPECT_EQ(instanced[3], 40u);
  EXPECT_TRUE(logs[meshes[0]].empty() && logs[meshes[1]].empty()) << "entries are consumed as they are taken";
}

TEST(CostMerge, EqualKeysTakeTheLargerPayloadAndUnreachedLevelsTakeTheWholeLogs) {
  const Meshes meshes({1, 1, 1});
  struct Case {
    const char* what;
    std::vector<tCostLog> logs;
    std::vector<std::uint64_t> targets;
    /// Per mesh with a log, its counts; a mesh whose log is empty has none.
    std::vector<std::vector<std::uint64_t>> expected;
  };
  const Case cases[] = {
      {"more triangles first", {{{-1.0f, 3}}, {{-1.0f, 5}}, {}}, {3}, {{0}, {5}}},
      {"cheapest first", {{{-2.0f, 1}, {-3.0f, 1}}, {{-1.0f, 1}, {-4.0f, 1}}, {}}, {1, 2, 3}, {{0, 1, 2}, {1, 1, 1}}},
      {"a mesh's own order holds", {{{-9.0f, 1}, {-1.0f, 1}}, {{-2.0f, 1}}, {}}, {1, 2}, {{0, 1}, {1, 1}}},
      {"beyond every log", {{{-1.0f, 2}, {-2.0f, 4}}, {{-1.5f, 1}}, {}}, {2, 100, 1000}, {{2, 6, 6}, {0, 1, 1}}},
      {"nothing to merge", {{}, {}, {}}, {5}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    tEdgeCostMap logs;
    for (std::size_t i = 0; i < test.logs.size(); ++i) logs[meshes[i]] = test.logs[i];
    tCollapseCountMap counts;
    MergeCostLogs(logs, test.targets, counts);
    ASSERT_EQ(counts.size(), test.expected.size());
    for (std::size_t i = 0; i < test.expected.size(); ++i) EXPECT_EQ(counts[meshes[i]], test.expected[i]) << i;
  }

  // With equal keys and counts the later mesh of the map goes first.
  tEdgeCostMap tie{{meshes[0], {{-1.0f, 4}}}, {meshes[1], {{-1.0f, 4}}}};
  tCollapseCountMap counts;
  MergeCostLogs(tie, {4}, counts);
  qz::qzTriMesh* later = std::max(meshes[0], meshes[1]);
  for (const auto& [mesh, levels] : counts) EXPECT_EQ(levels[0], mesh == later ? 4u : 0u);
}

TEST(CostMerge, TheDumpFileGivesTheCountsOfMemoryWithLargeAndTinyReadBuffers) {
  constexpr int kMeshes = 200;
  std::mt19937 random(20260628);
  std::vector<std::uint32_t> instances;
  std::vector<tCostLog> logs;
  std::uint64_t total = 0;
  for (int m = 0; m < kMeshes; ++m) {
    instances.push_back(1 + random() % 5);
    tCostLog log;
    const int length = int(random() % 60);
    for (int e = 0; e < length; ++e) {
      // Few distinct keys, so that ties across meshes are common; one
      // entry in ten removes 255 triangles or more (a 9-byte entry).
      const float key = -float(random() % 16);
      const std::uint32_t triangles = random() % 10 == 0 ? 255 + random() % 5000 : 1 + random() % 4;
      log.push_back({key, triangles});
      total += std::uint64_t(triangles) * instances.back();
    }
    logs.push_back(log);
  }
  const Meshes meshes(instances);
  const std::vector<std::uint64_t> targets = {total / 10, total / 3, total / 2, total - 1, total + 1};

  tEdgeCostMap inMemory;
  for (int m = 0; m < kMeshes; ++m) inMemory[meshes[m]] = logs[m];
  tCollapseCountMap expected;
  MergeCostLogs(inMemory, targets, expected);
  ASSERT_FALSE(expected.empty());

  const DumpedLogs dumped(meshes, logs);
  for (const std::uint64_t budget : {std::uint64_t(1) << 20, std::uint64_t(64)}) {
    SCOPED_TRACE(budget);
    std::fstream stream(dumped.path, std::ios::binary | std::ios::in);
    tDumpableEdgeCostMap lists = dumped.copyOver(stream);
    ShareReadBuffers(lists, budget);
    tCollapseCountMap counts;
    MergeDumpedCostLists(lists, targets, counts);
    EXPECT_EQ(counts, expected);
  }
}

TEST(CostMerge, ReadBuffersTakeAtMostTheirFairShareOfWhatIsLeft) {
  // Budget max(5 x 6, 64) = 64, lists in order of size: 0 takes nothing;
  // 3 and 7 and 10 take what they hold (their shares are 64/5, 61/4 and
  // 54/3); 1000 has the share 44/2 = 22 and is cut into 46 pieces of 22;
  // 5000 has the 22 left and is cut into 228 pieces of 22.
  const Meshes meshes({1, 1, 1, 1, 1, 1});
  const std::uint64_t bytes[] = {1000, 0, 10, 5000, 3, 7};
  const std::uint64_t expected[] = {22, 0, 10, 22, 3, 7};
  tDumpableEdgeCostMap lists;
  for (int i = 0; i < 6; ++i) lists[meshes[i]].mRemainingBytes = bytes[i];
  ShareReadBuffers(lists, 64);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const tDumpedCostList& list = lists[meshes[i]];
    EXPECT_EQ(list.mBufferFill, expected[i]);
    EXPECT_EQ(list.mReadBuffer != nullptr, expected[i] != 0);
    EXPECT_FALSE(HasEntriesLeft(list)) << "no stream: nothing could be read";
  }
}

TEST(CostMerge, ADumpFileCutAtAnyLengthEndsEachListAtItsLastWholeEntry) {
  // Mesh A: 10 five-byte entries of one triangle; mesh B: 5 nine-byte
  // entries of 300. On disk: 8 + 50 bytes of A, then 8 + 45 of B.
  const Meshes meshes({1, 1});
  tCostLog a, b;
  for (int i = 0; i < 10; ++i) a.push_back({-float(i), 1u});
  for (int i = 0; i < 5; ++i) b.push_back({-float(i) - 0.5f, 300u});
  DumpedLogs dumped(meshes, {a, b});
  dumped.stream.flush();
  const std::string bytes = qztest::readFile(dumped.path);
  ASSERT_EQ(bytes.size(), 111u);

  const std::string cut = dumped.folder.file("cut.qeb");
  const std::vector<std::uint64_t> unreachable = {1u << 30};
  for (const std::uint64_t budget : {std::uint64_t(10), std::uint64_t(64)}) {
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      SCOPED_TRACE(::testing::Message() << "budget " << budget << ", length " << length);
      { std::ofstream(cut, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(length)); }
      std::fstream stream(cut, std::ios::binary | std::ios::in);
      tDumpableEdgeCostMap lists = dumped.copyOver(stream);
      ShareReadBuffers(lists, budget);
      tCollapseCountMap counts;
      MergeDumpedCostLists(lists, unreachable, counts);
      const std::uint64_t wholeA = std::clamp<std::int64_t>((std::int64_t(length) - 8) / 5, 0, 10);
      const std::uint64_t wholeB = std::clamp<std::int64_t>((std::int64_t(length) - 66) / 9, 0, 5);
      EXPECT_EQ(counts.count(meshes[0]), wholeA > 0 ? 1u : 0u);
      EXPECT_EQ(counts.count(meshes[1]), wholeB > 0 ? 1u : 0u);
      if (wholeA && counts.count(meshes[0])) {
        EXPECT_EQ(counts[meshes[0]], std::vector<std::uint64_t>{wholeA});
      }
      if (wholeB && counts.count(meshes[1])) {
        EXPECT_EQ(counts[meshes[1]], std::vector<std::uint64_t>{300 * wholeB});
      }
    }
  }
}
