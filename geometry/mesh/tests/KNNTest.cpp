/*
 * Checks the k-nearest-neighbour table of a point cloud against two references: a brute-force sort
 * of all points, and PlainKNN, a heap and Morton-range search that also settles which of several
 * equal distances wins. The cloud is indexed first, and lists are then compared by position in the
 * indexed order. In both references a heap size n yields the n - 1 nearest points, the nearest is
 * dropped, and each kept point removes the candidates behind it. The other tests cover tiny
 * inputs, an even line, duplicates, the packed layout of the table, progress values and the mesh
 * drawn from it.
 */
#include "PointCloudTestSupport.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSceneGraph/qzMortonCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>

namespace {

// What the lists must be, by brute force: the n - 1 nearest points (the
// point itself among them, n the heap size), the nearest dropped, then the
// half-space thinning in order of distance.
std::vector<unsigned> expectedList(const meshtest::Cloud& cloud, unsigned c, unsigned K) {
  const unsigned count = cloud.count();
  // The heap size is a power of two from 2 to 256, halved once if the cloud is smaller. K = 300 on
  // 700 points gives 256; a single point gives 2, then 1, and the thinning loop below never runs.
  unsigned n = std::clamp(std::bit_floor(std::min(count, K)), 2u, 256u);
  if (n > count) n /= 2;
  std::vector<std::pair<float, unsigned>> byDistance;
  const float* q = cloud.record(c);
  for (unsigned j = 0; j < count; ++j) {
    const float* p = cloud.record(j);
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    byDistance.emplace_back(dx * dx + dy * dy + dz * dz, j);
  }
  std::sort(byDistance.begin(), byDistance.end());
  std::vector<unsigned> kept;
  // Starting at 1 drops the nearest, and the heap holds only n - 1 points, so n = 16 leaves the 14
  // candidates 1 to 14.
  for (unsigned k = 1; k + 1 < n; ++k) {
    const float* F = cloud.record(byDistance[k].second);
    bool alive = true;
    for (unsigned e : kept) {
      const float* E = cloud.record(e);
      double side = 0.0;
      for (int a = 0; a < 3; ++a) side += (double(q[a]) - E[a]) * (double(F[a]) - E[a]);
      // Zero drops the candidate as well. On a line with q = 0 and E = 1, F = 2 gives (0 - 1)(2 -
      // 1) = -1 and goes, while F = -1 gives (-1)(-2) = 2 and stays.
      if (!(side > 0.0)) alive = false;
    }
    if (alive) kept.push_back(byDistance[k].second);
  }
  return kept;
}

TEST(KNNTest, ListsAreTheThinnedNearestPoints) {
  // Random coordinates seldom give equal distances, so the brute-force sort, which breaks ties by
  // index, can serve as the reference. The last case asks for more neighbours than the cap of 256
  // allows.
  struct Case {
    unsigned count, stride, bits, K;
  } cases[] = {
      {40, 3, 21, 16}, {2000, 3, 21, 16}, {2000, 5, 8, 16}, {3000, 4, 21, 64}, {500, 3, 10, 8}, {700, 3, 11, 300},
  };
  std::mt19937 random(31);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points, stride " << c.stride << ", " << c.bits << " bits, K "
                                    << c.K);
    meshtest::Indexed indexed(meshtest::randomCloud(c.count, random, -1.0f, 1.0f, c.stride), c.K, c.bits);
    for (unsigned i = 0; i < c.count; ++i)
      ASSERT_EQ(indexed.neighbours(i), expectedList(indexed.cloud, i, c.K)) << "point " << i;
  }
}

// The neighbour search as first laid down, written plainly: two passes over
// the points (count, then write), and every Morton code computed afresh from
// the records as they stand, in-use marks included. The library's single
// pass with the codes kept from the build must give the same table.
class PlainKNN {
public:
  // At most 21 bits per axis, since three interleaved axes then take 63 bits of the 64-bit code.
  PlainKNN(const meshtest::Cloud& sorted, unsigned bits) : mCloud(sorted), mBits(std::min(bits, 21u)) {
    const float inf = std::numeric_limits<float>::infinity();
    Wm4::Vector3<float> low(inf, inf, inf), high(-inf, -inf, -inf);
    for (unsigned i = 0; i < mCloud.count(); ++i)
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], mCloud.record(i)[a]);
        high[a] = std::max(high[a], mCloud.record(i)[a]);
      }
    mLow = low;
    mHigh = high;
    const Wm4::Vector3<float> extent = high - low;
    // The grid is a cube with the longest extent as its edge, centred on the bounding box, so
    // cells have the same size on every axis and shorter axes leave part of the grid unused.
    mEdge = std::max(extent[0], std::max(extent[1], extent[2]));
    const float half = 0.5f * mEdge;
    mOrigin = 0.5f * (low + high) - Wm4::Vector3<float>(half, half, half);
    mScale = std::ldexp(1.0f, int(mBits)) / mEdge;
    mLast = (std::uint64_t(1) << mBits) - 1;
  }

  // Returns one list per point, in the order of the cloud passed in. Searching twice also shows
  // that a search restores the marks: one left behind would hide its point from the second pass.
  std::vector<std::vector<unsigned>> lists(unsigned K) {
    const unsigned count = mCloud.count();
    mN = std::clamp(std::bit_floor(std::min(count, K)), 2u, 256u);
    if (mN > count) mN /= 2;
    std::vector<std::vector<unsigned>> result(count);
    if (mN <= 2) return result;
    std::vector<unsigned> counted(count);
    for (unsigned c = 0; c < count; ++c) counted[c] = unsigned(search(c).size());
    for (unsigned c = 0; c < count; ++c) {
      result[c] = search(c);
      EXPECT_EQ(result[c].size(), counted[c]) << "point " << c << " searched twice";
    }
    return result;
  }

private:
  // The lowest bit of a record's x tells whether the point is in the heap. Points must arrive with
  // this bit clear, or offer would refuse them as already held.
  static bool marked(const float* p) {
    std::uint32_t bits;
    std::memcpy(&bits, p, 4);
    return bits & 1u;
  }
  static void mark(float* p, bool on) {
    std::uint32_t bits;
    std::memcpy(&bits, p, 4);
    bits = on ? bits | 1u : bits & ~1u;
    std::memcpy(p, &bits, 4);
  }
  // Gathers every third bit, undoing the interleaving for the axis whose bits start at bit 0; the
  // caller shifts right by the axis first. For example, 9 (bits 0 and 3) becomes 3.
  static std::uint64_t compact(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int k = 0; k < 21; ++k) r |= ((v >> (3 * k)) & 1u) << k;
    return r;
  }
  // Interleaves the cell numbers with x lowest, then y, then z. Cell (1, 2, 3) sets bit 0 for x,
  // bit 4 for y and bits 2 and 5 for z, which is 53.
  std::uint64_t codeOf(float x, float y, float z) const {
    const auto cell = [&](float v, int a) {
      return std::uint64_t(qz::impl::gridCell((v - mOrigin[a]) * mScale, std::uint32_t(mLast)));
    };
    std::uint64_t code = 0;
    const std::uint64_t cx = cell(x, 0), cy = cell(y, 1), cz = cell(z, 2);
    for (unsigned k = 0; k < mBits; ++k)
      code |= ((cx >> k) & 1u) << (3 * k) | ((cy >> k) & 1u) << (3 * k + 1) | ((cz >> k) & 1u) << (3 * k + 2);
    return code;
  }
  std::uint64_t code(std::int64_t i) const {
    const float* p = mCloud.record(std::size_t(i));
    return codeOf(p[0], p[1], p[2]);
  }

  // Puts point j in place of the farthest one held, unless it is farther still or already in the
  // heap. A point exactly as far as the root replaces it, so the order of offers decides between
  // ties.
  void offer(std::int64_t j) {
    float* p = mCloud.record(std::size_t(j));
    const float dx = p[0] - mQ[0], dy = p[1] - mQ[1], dz = p[2] - mQ[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > mHeap[1].first || marked(p)) return;
    mark(p, true);
    if (mHeap[1].second != kNone) mark(mCloud.record(mHeap[1].second), false);
    unsigned e = 1;
    // Entries 1 to mN / 2 - 1 have two children each because mN is a power of two. The larger
    // child moves up until the new distance exceeds it; on equal children the left one moves,
    // which also affects how ties come out.
    while (e < mN / 2) {
      const unsigned child = mHeap[2 * e + 1].first > mHeap[2 * e].first ? 2 * e + 1 : 2 * e;
      if (d2 > mHeap[child].first) break;
      mHeap[e] = mHeap[child];
      e = child;
    }
    mHeap[e] = {d2, unsigned(j)};
  }
  // Turns the current search radius into a range of Morton codes. A point inside the box has a
  // code between those of its low and high corners, so codes outside mLo to mHi can be skipped.
  // With an infinite radius the clamps give the whole bounding box.
  void box() {
    const float r = std::sqrt(mHeap[1].first);
    mLo = codeOf(std::max(mQ[0] - r, mLow[0]), std::max(mQ[1] - r, mLow[1]), std::max(mQ[2] - r, mLow[2]));
    mHi = codeOf(std::min(mQ[0] + r, mHigh[0]), std::min(mQ[1] + r, mHigh[1]), std::min(mQ[2] + r, mHigh[2]));
  }
  // Squared distance from the query to the smallest octree cell, at least one level above the
  // grid, that holds both end codes. In sorted order it holds everything between them too, so it
  // bounds the whole range from below.
  float cellDistance2(std::int64_t s, std::int64_t e) const {
    const std::uint64_t differ = code(s) ^ code(e);
    // The highest differing bit gives the level. Codes 53 and 60 differ by 9, whose top bit is 3,
    // so g = 3 / 3 + 1 = 2: a cell four grid cells wide. Equal codes give g = 1.
    const unsigned g = (differ == 0 ? 0u : unsigned(std::bit_width(differ)) - 1) / 3 + 1;
    const float edge = mEdge / float((mLast >> g) + 1);
    const std::uint64_t cell = code(s) >> (3 * g);
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
      const float low = mOrigin[a] + float(compact(cell >> a)) * edge, high = low + edge;
      // An axis on which the query lies within the cell's extent adds nothing, so a cell
      // containing the query has distance 0 and is never pruned.
      const float d = mQ[a] < low ? low - mQ[a] : (mQ[a] > high ? mQ[a] - high : 0.0f);
      d2 += d * d;
    }
    return d2;
  }
  // Searches sorted positions s to e, both included. Ranges of up to four points are offered one
  // by one; longer ones are split at the middle.
  void range(std::int64_t s, std::int64_t e) {
    while (e - s + 1 > 4) {
      if (cellDistance2(s, e) > mHeap[1].first) return;
      const std::int64_t mid = (s + e) / 2;
      offer(mid);
      box();
      // The half on the query's side goes first, because close points found there shrink the
      // radius and may rule out the other half.
      if (mCodeQ < code(mid)) {
        range(s, mid - 1);
        // The recursion may have narrowed the box since the middle was offered. If the middle's
        // code already reaches the box's upper end, nothing after it can lie inside; the other
        // branch mirrors this at the lower end.
        if (code(mid) >= mHi) return;
        s = mid + 1;
      } else {
        range(mid + 1, e);
        if (mLo >= code(mid)) return;
        e = mid - 1;
      }
    }
    for (std::int64_t i = s; i <= e; ++i) offer(i);
  }

  // Leaves the heap consumed and the marks cleared. The query is copied into mQ before any
  // marking, so marks on its own record do not shift the distances.
  std::vector<unsigned> search(unsigned c) {
    const std::int64_t count = mCloud.count(), n = mN;
    const float* q = mCloud.record(c);
    mQ = Wm4::Vector3<float>(q[0], q[1], q[2]);
    mCodeQ = codeOf(q[0], q[1], q[2]);
    mHeap.assign(mN, {std::numeric_limits<float>::infinity(), kNone});
    std::int64_t first = 0, last = count - 1;
    // Seeds the heap with 2n + 1 consecutive positions around c, shifted inwards at the ends. For
    // n = 16 and 3000 points, c = 5 gives 0 to 32 and c = 2995 gives 2967 to 2999. The window has
    // more points than the heap has entries, so no entry stays empty.
    if (2 * n + 1 < count) {
      first = c < n ? 0 : (c + n > count - 1 ? count - 2 * n - 1 : c - n);
      last = first + 2 * n;
    }
    for (std::int64_t i = first; i <= last; ++i) offer(i);
    box();
    // Starting crossed over means no further search happens if the box stays within the window. If
    // it leaves on one side only, the range runs from that window end outwards.
    std::int64_t upper = first, lower = last;
    if (mHi >= code(last)) {
      std::int64_t probe = c + 2;
      // The step from c doubles, 2, 4, 8 and so on, until the code reaches the box's end or the
      // cloud ends. The result may overshoot, which costs pruning work but loses no point.
      for (int k = 2; probe < count && code(probe) < mHi; ++k) probe = c + (std::int64_t(1) << k);
      upper = std::min(probe, count - 1);
    }
    if (code(first) >= mLo) {
      std::int64_t probe = std::int64_t(c) - 2;
      for (int k = 2; probe > 0 && code(probe) > mLo; ++k) probe = c - (std::int64_t(1) << k);
      lower = std::max<std::int64_t>(probe, 0);
    }
    if (upper > lower) range(lower, upper);

    // Must visit each entry before the extraction below overwrites them. There is no test for
    // kNone because the window has filled the heap.
    for (unsigned e = 1; e < mN; ++e) mark(mCloud.record(mHeap[e].second), false);
    std::vector<unsigned> nearestFirst(mN - 1);
    // Taking the root gives the farthest point first, so the list is filled from the back.
    for (unsigned k = mN - 1; k-- > 0;) {
      nearestFirst[k] = mHeap[1].second;
      unsigned e = 1;
      while (e < mN / 2) {
        const unsigned child = mHeap[2 * e + 1].first > mHeap[2 * e].first ? 2 * e + 1 : 2 * e;
        mHeap[e] = mHeap[child];
        e = child;
      }
      // The vacated leaf gets a value below any squared distance, so it cannot rise ahead of a
      // real entry during the remaining extractions.
      mHeap[e].first = -3.40282e38f;
    }
    std::vector<unsigned> kept;
    // The first entry is normally the query itself. If a duplicate took its place, the query
    // remains as a candidate at distance 0 and removes everything after it.
    std::vector<unsigned> candidates(nearestFirst.begin() + 1, nearestFirst.end());
    std::vector<bool> alive(candidates.size(), true);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (!alive[i]) continue;
      kept.push_back(candidates[i]);
      const float* E = mCloud.record(candidates[i]);
      for (std::size_t j = i + 1; j < candidates.size(); ++j) {
        const float* F = mCloud.record(candidates[j]);
        double side = 0.0;
        for (int a = 0; a < 3; ++a) side += (double(mQ[a]) - E[a]) * (double(F[a]) - E[a]);
        if (!(side > 0.0)) alive[j] = false;
      }
    }
    return kept;
  }

  static constexpr unsigned kNone = 0xFFFFFFFFu;
  // A member of its own, since searching writes marks into the records.
  meshtest::Cloud mCloud;
  unsigned mBits, mN = 0;
  Wm4::Vector3<float> mLow, mHigh, mOrigin, mQ;
  float mEdge = 0.0f, mScale = 1.0f;
  std::uint64_t mLast = 0, mCodeQ = 0, mLo = 0, mHi = 0;
  // A binary heap with the largest distance at index 1; entry 0 is unused, which makes the
  // children of e simply 2e and 2e + 1.
  std::vector<std::pair<float, unsigned>> mHeap;
};

// Random clouds with duplicates, and lattices where many distances tie.
TEST(KNNTest, OnePassMatchesTheTwoPassSearch) {
  // On lattices and duplicates the brute-force order cannot stand in for the heap's choice among
  // equal distances, so the comparison needs a search that makes its offers in a fixed order.
  struct Case {
    const char* shape;
    unsigned count, stride, bits, K;
  } cases[] = {
      {"random", 3000, 3, 21, 16}, {"random", 2000, 4, 8, 16},  {"duplicates", 3000, 3, 21, 16},
      {"duplicates", 2000, 5, 10, 64}, {"lattice", 1728, 3, 21, 16}, {"lattice", 1728, 4, 6, 32},
      {"lattice", 1000, 3, 11, 300}, {"noisy sphere", 4000, 3, 21, 16},
  };
  std::mt19937 random(223);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape << ", " << c.count << " points, stride " << c.stride << ", "
                                    << c.bits << " bits, K " << c.K);
    meshtest::Cloud cloud;
    const std::string shape = c.shape;
    if (shape == "lattice") {
      cloud.stride = c.stride;
      // Rounding matters because a cube root falling just short of 12 for 1728 would truncate to
      // 11.
      const unsigned side = unsigned(std::lround(std::cbrt(double(c.count))));
      for (unsigned i = 0; i < c.count; ++i)
        cloud.add(Wm4::Vector3<float>(float(i % side), float(i / side % side), float(i / side / side)));
    } else if (shape == "noisy sphere") {
      cloud = meshtest::noisySphereCloud(c.count, random, 0.01f, c.stride);
    } else {
      cloud = meshtest::randomCloud(shape == "duplicates" ? c.count / 2 : c.count, random, -1.0f, 1.0f, c.stride);
      // The second half repeats positions drawn from the first half only, so some points get
      // several copies and others none.
      if (shape == "duplicates")
        for (unsigned i = 0; i < c.count / 2; ++i) cloud.add(cloud.position(random() % (c.count / 2)));
    }
    meshtest::Indexed indexed(std::move(cloud), c.K, c.bits);
    const std::vector<std::vector<unsigned>> expected = PlainKNN(indexed.cloud, c.bits).lists(c.K);
    unsigned differing = 0;
    // The counter rises only for lists that differ: all are counted, but just the first five are
    // reported by index.
    for (unsigned i = 0; i < indexed.cloud.count(); ++i)
      if (indexed.neighbours(i) != expected[i] && differing++ < 5) ADD_FAILURE() << "point " << i;
    EXPECT_EQ(differing, 0u);
  }
}

TEST(KNNTest, SmallHeapsGiveEmptyLists) {
  // All of these give a heap size of 1 or 2. With 2 the single entry holds the nearest point,
  // which is dropped, so no candidate remains.
  struct Case {
    unsigned count, K;
  } cases[] = {{1, 16}, {2, 16}, {3, 16}, {100, 0}, {100, 1}, {100, 3}};
  std::mt19937 random(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " points, K " << c.K);
    meshtest::Indexed indexed(meshtest::randomCloud(c.count, random), c.K);
    EXPECT_EQ(indexed.knn.mNoNeighbours, 0u);
    for (unsigned i = 0; i < c.count; ++i) EXPECT_EQ(indexed.knn.mRanges[2 * i], 0u);
  }
}

// Every farther point of an even line lies behind one of the two nearest.
TEST(KNNTest, EvenLineKeepsTheTwoNeighbours) {
  meshtest::Cloud line;
  // Multiples of 0.5 are exact in float, so the offsets below can be compared for equality. From x
  // = 0, the neighbour at 0.5 removes the point at 1: (0 - 0.5)(1 - 0.5) = -0.25.
  for (int i = 0; i < 200; ++i) line.add({0.5f * float(i), 3.0f, -1.0f});
  meshtest::Indexed indexed(std::move(line), 16);
  for (unsigned i = 0; i < indexed.cloud.count(); ++i) {
    const float x = indexed.cloud.record(i)[0];
    std::vector<float> expected;
    // The line runs from 0 to 99.5, and each end point has a neighbour on one side only.
    if (x > 0.0f) expected.push_back(-0.5f);
    if (x < 99.5f) expected.push_back(0.5f);
    std::vector<float> found;
    for (unsigned j : indexed.neighbours(i)) found.push_back(indexed.cloud.record(j)[0] - x);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected) << x;
  }
}

// A candidate at distance 0 leaves nothing after it.
TEST(KNNTest, DuplicatePrunesEveryLaterCandidate) {
  std::mt19937 random(8);
  meshtest::Cloud cloud = meshtest::randomCloud(300, random);
  const Wm4::Vector3<float> twin = cloud.position(17);
  cloud.add(twin);
  meshtest::Indexed indexed(std::move(cloud), 16);
  unsigned twins = 0;
  for (unsigned i = 0; i < indexed.cloud.count(); ++i) {
    // The index may have moved the pair, so both are found by position, and the count at the end
    // confirms that neither was missed.
    if (indexed.cloud.position(i) != twin) continue;
    ++twins;
    const std::vector<unsigned> list = indexed.neighbours(i);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(indexed.cloud.position(list[0]), twin);
  }
  EXPECT_EQ(twins, 2u);
}

TEST(KNNTest, LeavesThePointsAndReportsRisingProgress) {
  std::mt19937 random(4);
  meshtest::Cloud cloud = meshtest::randomCloud(1500, random, -1.0f, 1.0f, 4);
  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(cloud.data.data(), cloud.count(), cloud.stride, 21, 16);
  // Taken after the build, so the byte comparison covers the neighbour search alone and would
  // catch even a single leftover mark bit.
  const std::vector<float> sorted = cloud.data;
  meshtest::RecordingNotifier notifier;
  qzPointSetProcessing::KNN knn;
  qzPointSetProcessing::ComputeKNN(cloud.data.data(), cloud.count(), cloud.stride, bvh, 16, knn, &notifier);
  EXPECT_EQ(std::memcmp(sorted.data(), cloud.data.data(), sorted.size() * sizeof(float)), 0);
  ASSERT_EQ(notifier.values.size(), 2u * cloud.count());
  EXPECT_EQ(notifier.values.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(notifier.values.begin(), notifier.values.end()));
  EXPECT_LT(notifier.values.back(), 1.0);

  // A refill drops the old table.
  qzPointSetProcessing::ComputeKNN(cloud.data.data(), cloud.count(), cloud.stride, bvh, 8, knn, nullptr);
  unsigned total = 0;
  // Each point has a pair in mRanges, its count and then its start. Lists lie back to back in
  // point order, so every start equals the sum of the counts before it.
  for (unsigned i = 0; i < cloud.count(); ++i) {
    EXPECT_EQ(knn.mRanges[2 * i + 1], total);
    total += knn.mRanges[2 * i];
  }
  EXPECT_EQ(knn.mNoNeighbours, total);
}

TEST(KNNTest, MeshDrawsOneSliverPerNeighbour) {
  std::mt19937 random(6);
  meshtest::Cloud cloud = meshtest::randomCloud(200, random);
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, int(cloud.count())));
  for (unsigned i = 0; i < cloud.count(); ++i) {
    vertices->Position3(int(i)) = cloud.position(i);
    vertices->Normal3(int(i)) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
  }
  float* points = &vertices->Position3(0)[0];
  // The stride is counted in floats, and the search walks the vertex buffer's own records, normals
  // included.
  const unsigned stride = unsigned(vertices->GetVertexSizeByte()) / 4;
  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(points, cloud.count(), stride, 21, 16);
  qzPointSetProcessing::KNN knn;
  qzPointSetProcessing::ComputeKNN(points, cloud.count(), stride, bvh, 16, knn, nullptr);

  const qz::qzPointer<qz::qzTriMesh> mesh = qzPointSetProcessing::KNNToMesh(knn, vertices.get());
  const qz::qzVertexBuffer& copies = *mesh->getVertexBuffer();
  ASSERT_EQ(copies.GetVertexQuantity(), 2 * int(cloud.count()));
  ASSERT_EQ(mesh->GetTriangleQuantity(), int(knn.mNoNeighbours));
  const int count = int(cloud.count());
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(copies.Position3(i), vertices->Position3(i));
    // The second half of the vertices is the cloud again, shifted slightly, so a triangle from
    // neighbour j to k and count + k has a very short side at k.
    EXPECT_EQ(copies.Position3(count + i), vertices->Position3(i) + Wm4::Vector3<float>(1e-4f, 1e-4f, 1e-4f));
  }
  // Triangles follow the table's order, so one running counter matches them to the lists.
  int t = 0;
  for (int k = 0; k < count; ++k)
    for (unsigned j : std::vector<unsigned>(knn.mNeighbours.get() + knn.mRanges[2 * k + 1],
                                            knn.mNeighbours.get() + knn.mRanges[2 * k + 1] + knn.mRanges[2 * k])) {
      int i0, i1, i2;
      ASSERT_TRUE(mesh->GetTriangle(t++, i0, i1, i2));
      EXPECT_EQ(i0, int(j));
      EXPECT_EQ(i1, k);
      EXPECT_EQ(i2, count + k);
    }
}

} // namespace
