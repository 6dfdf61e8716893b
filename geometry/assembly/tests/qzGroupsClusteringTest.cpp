/*
 * Pushes sets of group ids into a clustering of a few ids and checks two views of it: the order of
 * the ids and the list of clusters, which are ranges in that order. A push may move ids so that
 * its members stand side by side, so both views depend on the earlier pushes. Clusters that nest
 * stay together in the list, while one that partly overlaps the new set is dropped. Further tests
 * cover replacing a flag, deleting, enumerating the clusters inside a set, clearing, and assigning
 * between clusterings of different sizes.
 */
#include <qzInverseKinematicsLib/qzGroupsClustering.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

/// A group set built from its ids.
struct setOf : qz2SATState {
  setOf(std::uint32_t noGroups, std::initializer_list<std::uint32_t> ids) : qz2SATState(noGroups) {
    for (std::uint32_t id : ids) setTrue(id);
  }
};

// Index i of the result holds the group id at position i, so {0, 1, 6, ...} means that id 6 stands
// third.
std::vector<std::uint32_t> orderedIndex(const qzGroupsClustering& clustering, std::uint32_t n) {
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = clustering.getGroupIdFromOrderedIndex(i);
  return order;
}

struct Entry {
  std::uint32_t first;
  std::uint32_t size;
  bool disassemblable;
  // The defaulted comparison goes field by field and lets EXPECT_EQ compare whole vectors of
  // entries.
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const qzGroupsClustering& clustering) {
  std::vector<Entry> list;
  for (std::uint32_t i = 0; i < clustering.getNoClusters(); ++i) {
    const auto& c = clustering.getCluster(i);
    list.push_back({c.mFirstOrderedIndex, c.getSize(), c.isDisassemblable()});
  }
  return list;
}

/// Pushes the sets in order and returns what was printed.
std::string pushAll(qzGroupsClustering& clustering, std::uint32_t n,
                    std::initializer_list<std::initializer_list<std::uint32_t>> sets) {
  // GoogleTest allows one stdout capture at a time, so this helper must not run inside another
  // capture. Callers that ignore the result also drop what was printed.
  testing::internal::CaptureStdout();
  // These pushes all pass false; a test that needs a disassemblable cluster calls pushCluster
  // itself.
  for (auto set : sets) clustering.pushCluster(setOf(n, set), false);
  return testing::internal::GetCapturedStdout();
}

TEST(qzGroupsClustering, PushKeepsClustersContiguousAndNested) {
  struct Case {
    const char* name;
    std::initializer_list<std::initializer_list<std::uint32_t>> sets;
    std::vector<std::uint32_t> order;
    // Expected entries stand in ascending start position, and an outer cluster comes before those
    // nested in it: {0, 1, 2, 3} is pushed after {1, 2} but listed first.
    std::vector<Entry> list;
    std::string printed;
  };
  // The members of a new set gather where the first of them stands in the current order. After {3,
  // 4}, pushing {2, 5} brings 5 up behind 2 at position 2, which shifts 3 and 4 to positions 4 and
  // 5. In the reported crossing, {3, 6} gathers at position 3 and takes 6 away from {6, 7}; that
  // cluster goes, while {4, 5} survives and now starts at 5.
  const Case cases[] = {
      {"empty set", {{}}, {0, 1, 2, 3, 4, 5, 6, 7}, {}, ""},
      {"members moved together",
       {{3, 4}, {2, 5}},
       {0, 1, 2, 5, 3, 4, 6, 7},
       {{2, 2, false}, {4, 2, false}},
       ""},
      {"nested clusters in pre-order",
       {{1, 2}, {0, 1, 2, 3}, {5, 6}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {{0, 4, false}, {1, 2, false}, {5, 2, false}},
       ""},
      {"crossing before the insertion point goes silently",
       {{1, 2}, {2, 3}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       {{2, 2, false}},
       ""},
      {"crossing after the insertion point is reported",
       {{4, 5}, {6, 7}, {3, 6}},
       {0, 1, 2, 3, 6, 4, 5, 7},
       {{3, 2, false}, {5, 2, false}},
       "deleted\n"},
      {"a cluster nested in the new one moves before one that stood before it",
       {{4, 5}, {6, 7}, {2, 3, 6, 7}},
       {0, 1, 2, 3, 6, 7, 4, 5},
       {{2, 4, false}, {4, 2, false}, {6, 2, false}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzGroupsClustering clustering(8);
    EXPECT_EQ(pushAll(clustering, 8, c.sets), c.printed);
    EXPECT_EQ(orderedIndex(clustering, 8), c.order);
    EXPECT_EQ(entries(clustering), c.list);
  }
}

TEST(qzGroupsClustering, SameSetTwiceReplacesTheFlag) {
  qzGroupsClustering clustering(8);
  clustering.pushCluster(setOf(8, {6, 1}), false);
  // The order in which the ids are given does not matter. The first push already moved 6 behind 1,
  // so this one finds the same range and changes just the flag.
  clustering.pushCluster(setOf(8, {1, 6}), true);
  EXPECT_EQ(entries(clustering), (std::vector<Entry>{{1, 2, true}}));
  EXPECT_EQ(orderedIndex(clustering, 8), (std::vector<std::uint32_t>{0, 1, 6, 2, 3, 4, 5, 7}));
  qz2SATState groups(8);
  // This overload fills a set with group ids, not positions: bits 1 and 6 are set although the
  // cluster spans positions 1 and 2.
  clustering.getCluster(0, groups);
  EXPECT_EQ(groups.getData()[0], (1u << 1) | (1u << 6));
}

TEST(qzGroupsClustering, DeleteWithAndWithoutNestedClusters) {
  for (bool withChildren : {true, false}) {
    qzGroupsClustering clustering(8);
    pushAll(clustering, 8, {{0, 1, 2, 3}, {0, 1}, {2, 3}, {5, 6}});
    // Index 0 is {0, 1, 2, 3}: it shares its start with {0, 1}, and the larger one is listed
    // first. Deleting it alone leaves the two nested clusters at their positions.
    clustering.deleteCluster(0, withChildren);
    const std::vector<Entry> left =
        withChildren ? std::vector<Entry>{{5, 2, false}}
                     : std::vector<Entry>{{0, 2, false}, {2, 2, false}, {5, 2, false}};
    EXPECT_EQ(entries(clustering), left) << withChildren;
  }
}

TEST(qzGroupsClustering, NextClusterIdFollowsTheFlagAndSize) {
  qzGroupsClustering clustering(8);
  // A = {0..3} rigid with B = {1, 2} nested; D = {5, 6} disassemblable.
  pushAll(clustering, 8, {{0, 1, 2, 3}, {1, 2}});
  clustering.pushCluster(setOf(8, {5, 6}), true);
  const setOf all(8, {0, 1, 2, 3, 4, 5, 6, 7});
  auto enumerate = [&](bool includeSmaller, const qz2SATState& groups) {
    std::vector<std::uint32_t> ids;
    // The value 0xFFFFFFFF both starts the enumeration and marks its end; in between, the last id
    // found is passed back in.
    for (std::uint32_t id = clustering.getNextClusterId(includeSmaller, groups, 0xFFFFFFFFu);
         id != 0xFFFFFFFFu; id = clustering.getNextClusterId(includeSmaller, groups, id))
      ids.push_back(id);
    return ids;
  };
  EXPECT_EQ(enumerate(false, all), (std::vector<std::uint32_t>{0}));
  // With true, D is given too, because its two groups are fewer than the eight of the set. B is
  // left out in both calls, as it lies inside A, which is already given.
  EXPECT_EQ(enumerate(true, all), (std::vector<std::uint32_t>{0, 2}));
  // Equal to the set: a disassemblable cluster is never given.
  EXPECT_TRUE(enumerate(true, setOf(8, {5, 6})).empty());
  // Only B lies inside {1, 2, 3}.
  EXPECT_EQ(enumerate(false, setOf(8, {1, 2, 3})), (std::vector<std::uint32_t>{1}));
  clustering.setClusterDisassemblable(2, false);
  EXPECT_EQ(enumerate(false, setOf(8, {5, 6})), (std::vector<std::uint32_t>{2}));
}

TEST(qzGroupsClustering, ClearKeepsTheOrderForNewPushes) {
  qzGroupsClustering clustering(6);
  pushAll(clustering, 6, {{1, 4}});
  clustering.clear();
  EXPECT_EQ(clustering.getNoClusters(), 0u);
  // Position 2 holds 4 and position 3 holds 2, so nothing has to move. Had clear() also reset the
  // order, the result would be 0 1 2 4 3 5.
  pushAll(clustering, 6, {{2, 4}});
  // Order after the first push: 0 1 4 2 3 5; {2, 4} spans 2..3 of it.
  EXPECT_EQ(orderedIndex(clustering, 6), (std::vector<std::uint32_t>{0, 1, 4, 2, 3, 5}));
  EXPECT_EQ(entries(clustering), (std::vector<Entry>{{2, 2, false}}));
}

} // namespace

namespace {

TEST(qzGroupsClustering, AssignmentTakesTheOtherSize) {
  // The current set must grow with the permutations: a push over the
  // larger id range writes its bits there.
  for (bool move : {false, true}) {
    SCOPED_TRACE(move);
    qzGroupsClustering small(4);
    qzGroupsClustering large(300);
    large.pushCluster(setOf(300, {250, 299}), false);
    if (move) small = std::move(large);
    else small = large;
    small.pushCluster(setOf(300, {200, 280}), true);
    // The first push left 250 and 299 at positions 250 and 251. Bringing 280 up to position 201
    // shifts them by one, so that cluster now starts at 251.
    EXPECT_EQ(entries(small), (std::vector<Entry>{{200, 2, true}, {251, 2, false}}));
    const setOf all(300, {200, 250, 280, 299});
    EXPECT_EQ(small.getNextClusterId(true, all, 0xFFFFFFFFu), 0u);
  }
}

} // namespace
