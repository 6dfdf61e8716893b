// The collapse's per-vertex sets: a set in its own line, a set spilled to
// the shared pool and back, and a random run against std::set.

#include <qzMeshLib/qzVertexSets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr qzVertexSets::tKind kTriangles = qzVertexSets::kTriangles;
constexpr qzVertexSets::tKind kEdges = qzVertexSets::kEdges;
constexpr std::uint32_t kInline = qzVertexSets::kInline;

std::vector<std::uint32_t> asVector(std::span<const std::uint32_t> set) { return {set.begin(), set.end()}; }

/// 0, step, 2 step, … (count numbers).
std::vector<std::uint32_t> multiples(std::uint32_t count, std::uint32_t step) {
  std::vector<std::uint32_t> values(count);
  for (std::uint32_t i = 0; i < count; ++i) values[i] = i * step;
  return values;
}

} // namespace

TEST(VertexSetsTest, EmptySetsStayEmpty) {
  qzVertexSets none;
  EXPECT_EQ(none.vertexCount(), 0u);
  qzVertexSets sets(3);
  EXPECT_EQ(sets.vertexCount(), 3u);
  sets.erase(1, kTriangles, 7);
  sets.merge(1, kEdges, {});
  sets.clear(2, kEdges);
  for (std::uint32_t v = 0; v < 3; ++v) EXPECT_TRUE(sets.triangles(v).empty() && sets.edges(v).empty()) << v;
  EXPECT_EQ(sets.poolSize(), 0u);
}

// A set of exactly the line's room stays in it; one more moves it to the
// pool; erasing any one of them brings the rest back in order and frees the
// block for the next set that spills.
TEST(VertexSetsTest, FullLineSpillsAndComesBack) {
  std::vector<std::uint32_t> full = multiples(kInline, 2);
  for (std::uint32_t& value : full) value += 2;
  for (std::uint32_t erased = 0; erased <= kInline; ++erased) {
    SCOPED_TRACE(erased);
    qzVertexSets sets(2);
    sets.merge(0, kEdges, full);
    sets.append(0, kTriangles, 5);
    EXPECT_EQ(asVector(sets.edges(0)), full);
    EXPECT_EQ(sets.poolSize(), 0u);
    const std::uint32_t odd = 2 * erased + 1;
    sets.merge(0, kEdges, {&odd, 1});
    std::vector<std::uint32_t> expected = full;
    expected.insert(expected.begin() + erased, odd);
    EXPECT_EQ(asVector(sets.edges(0)), expected);
    EXPECT_EQ(sets.poolSize(), 32u);
    // Erasing one of the sixteen, a different one each time round.
    const std::uint32_t gone = expected[(erased * 7) % expected.size()];
    sets.erase(0, kEdges, gone);
    expected.erase(std::find(expected.begin(), expected.end(), gone));
    EXPECT_EQ(asVector(sets.edges(0)), expected);
    EXPECT_EQ(asVector(sets.triangles(0)), std::vector<std::uint32_t>{5});
    sets.merge(1, kTriangles, multiples(kInline + 1, 1));
    EXPECT_EQ(sets.poolSize(), 32u) << "the freed block is not used again";
    EXPECT_EQ(asVector(sets.triangles(1)), multiples(kInline + 1, 1));
  }
}

// A spilled set that outgrows its block moves to a larger one, whose old
// block another set then takes; clearing a spilled set frees its block.
TEST(VertexSetsTest, SpilledSetsGrowAndShare) {
  qzVertexSets sets(3);
  sets.merge(0, kTriangles, multiples(20, 3));
  EXPECT_EQ(sets.poolSize(), 32u);
  std::vector<std::uint32_t> more = multiples(30, 3);
  for (std::uint32_t& value : more) value += 1;
  sets.merge(0, kTriangles, more);
  std::vector<std::uint32_t> expected = multiples(20, 3);
  expected.insert(expected.end(), more.begin(), more.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(asVector(sets.triangles(0)), expected);
  EXPECT_EQ(sets.poolSize(), 96u);
  sets.merge(1, kEdges, multiples(17, 1));
  EXPECT_EQ(sets.poolSize(), 96u);
  sets.clear(0, kTriangles);
  EXPECT_TRUE(sets.triangles(0).empty());
  sets.merge(2, kEdges, multiples(40, 1));
  EXPECT_EQ(sets.poolSize(), 96u);
  EXPECT_EQ(asVector(sets.edges(1)), multiples(17, 1));
  EXPECT_EQ(asVector(sets.edges(2)), multiples(40, 1));
}

// Merges, erasures and clears at random on a few vertices, whose sets cross
// the line's room both ways, against one std::set per set.
TEST(VertexSetsTest, RandomRunMatchesStdSet) {
  constexpr std::uint32_t V = 4;
  qzVertexSets sets(V);
  std::vector<std::set<std::uint32_t>> model(2 * V);
  std::mt19937 random(11);
  for (int step = 0; step < 20000; ++step) {
    const std::uint32_t v = random() % V;
    const auto kind = qzVertexSets::tKind(random() % 2);
    std::set<std::uint32_t>& expected = model[2 * v + kind];
    const std::uint32_t what = random() % 100;
    if (what < 48) {
      std::vector<std::uint32_t> extra;
      for (std::uint32_t n = random() % 6; n > 0; --n) {
        const std::uint32_t value = random() % 80;
        if (!expected.count(value) && std::find(extra.begin(), extra.end(), value) == extra.end())
          extra.push_back(value);
      }
      std::sort(extra.begin(), extra.end());
      sets.merge(v, kind, extra);
      expected.insert(extra.begin(), extra.end());
    } else if (what < 99) {
      const std::uint32_t value = random() % 80;
      sets.erase(v, kind, value);
      expected.erase(value);
    } else {
      sets.clear(v, kind);
      expected.clear();
    }
    for (std::uint32_t w = 0; w < V; ++w)
      for (const auto k : {kTriangles, kEdges}) {
        const std::set<std::uint32_t>& m = model[2 * w + k];
        ASSERT_EQ(asVector(sets.read(w, k)), std::vector<std::uint32_t>(m.begin(), m.end())) << step << " " << w;
      }
  }
  // Sets of at most 80 take blocks of 32, 64 or 128; each class never has
  // more blocks than sets, when every freed block is used again.
  EXPECT_LE(sets.poolSize(), std::size_t(2 * V) * (32 + 64 + 128));
}
