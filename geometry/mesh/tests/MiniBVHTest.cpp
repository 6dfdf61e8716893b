/*
 * Builds qzMiniBVH over arrays of point records and checks both the tree and the array, because
 * the build reorders the caller's records in place. After it, the primitive range of a leaf
 * indexes the reordered array directly. The lowest bit of a record's x serves as a mark that the
 * build clears, so expected values are compared without it. Boxes come from a separate
 * computeBBoxes call that must follow the build. The order of the records is checked against
 * Morton codes computed here bit by bit.
 */
#include "PointCloudTestSupport.h"

#include <qzCommonAddOns/qzBBox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using Node = qzPointSetProcessing::qzMiniBVHNode;

// Copies the bytes, since reading a float through an integer pointer would break the aliasing
// rules.
std::uint32_t bitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float withoutMark(float f) {
  // Clearing the lowest mantissa bit moves a value by at most one representable step: 0x3F800001
  // becomes 0x3F800000, which is 1.0.
  const std::uint32_t b = bitsOf(f) & ~1u;
  float out;
  std::memcpy(&out, &b, sizeof out);
  return out;
}

// The Morton code of every record on the grid that the build must use, bit
// by bit: the oracle of the sort order.
std::vector<std::uint64_t> naiveCodes(const meshtest::Cloud& cloud, unsigned bits) {
  // The box starts inside out, so the first point sets both ends of each axis.
  float low[3], high[3];
  for (int a = 0; a < 3; ++a) {
    low[a] = std::numeric_limits<float>::infinity();
    high[a] = -low[a];
  }
  for (unsigned i = 0; i < cloud.count(); ++i)
    for (int a = 0; a < 3; ++a) {
      const float v = a == 0 ? withoutMark(cloud.record(i)[0]) : cloud.record(i)[a];
      low[a] = std::min(low[a], v);
      high[a] = std::max(high[a], v);
    }
  // The grid is a cube over the longest side, centred on the box, so cells have equal sides on all
  // axes. With x from 0 to 4, y from 0 to 2 and 2 bits, the scale is 1 and the y origin is -1,
  // which puts y = 0 in cell 1. The points must not all coincide, as the scale divides by this
  // edge.
  const float edge = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const float scale = float(1u << bits) / edge;
  std::vector<std::uint64_t> codes;
  for (unsigned i = 0; i < cloud.count(); ++i) {
    std::uint64_t code = 0;
    for (int a = 0; a < 3; ++a) {
      const float origin = 0.5f * (low[a] + high[a]) - 0.5f * edge;
      const float v = a == 0 ? withoutMark(cloud.record(i)[0]) : cloud.record(i)[a];
      const float scaled = (v - origin) * scale;
      std::uint64_t cell = 0;
      // Clamps before converting. The point at the high end scales to 2^bits, one past the last
      // cell: with 4 bits, 16 becomes 15.
      if (scaled >= 1.0f) cell = scaled >= float((1u << bits) - 1) ? (1u << bits) - 1 : std::uint64_t(scaled);
      // Bit k of axis a goes to bit 3k + a, so z weighs most within each group of three. The cells
      // (1, 0, 1) give code 5.
      for (unsigned k = 0; k < bits; ++k) code |= ((cell >> k) & 1u) << (3 * k + a);
    }
    codes.push_back(code);
  }
  return codes;
}

// Leaves in tree order with their point counts.
std::vector<unsigned> leafSizes(const qzPointSetProcessing::qzMiniBVH& bvh) {
  std::vector<unsigned> sizes;
  std::vector<unsigned> pending{0};
  const Node* base = &bvh.getNode(0);
  while (!pending.empty()) {
    const Node& node = bvh.getNode(pending.back());
    pending.pop_back();
    if (node.isLeaf()) {
      sizes.push_back(node.getNoPrimitives());
      continue;
    }
    // The child is handed out as a pointer; its distance from node 0 gives the index, which relies
    // on the nodes lying in one array. The right child follows the left one directly.
    const unsigned left = unsigned(node.leftChildNode() - base);
    // Right before left, because the last index pushed is the first one visited.
    pending.push_back(left + 1);
    pending.push_back(left);
  }
  return sizes;
}

// Two clusters of coincident points at opposite corners of their box.
meshtest::Cloud clusters(unsigned first, unsigned second) {
  meshtest::Cloud cloud;
  cloud.stride = 4;
  for (unsigned i = 0; i < first; ++i) cloud.add({0.0f, 0.0f, 0.0f});
  for (unsigned i = 0; i < second; ++i) cloud.add({1.0f, 1.0f, 1.0f});
  return cloud;
}

// The threshold of 16 is no upper limit for a leaf. Twenty points that would divide into 10 and 10
// stay together, while thirty divide into 10 and 20, and the 20 coincident ones cannot be divided
// further.
TEST(MiniBVHTest, LeafThresholdDecidesTheSplits) {
  struct Case {
    unsigned first, second;
    std::vector<unsigned> leaves;  // in tree order, left first
  } cases[] = {
      {10, 10, {20}},
      {10, 20, {10, 20}},
      {1, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
    meshtest::Cloud cloud = clusters(c.first, c.second);
    qzPointSetProcessing::qzMiniBVH bvh;
    bvh.build(cloud.data.data(), cloud.count(), cloud.stride, 21, 16);
    EXPECT_TRUE(bvh.check());
    EXPECT_EQ(leafSizes(bvh), c.leaves);
  }
}

TEST(MiniBVHTest, CoincidentPointsStayInOneLeaf) {
  for (const unsigned count : {2u, 40u, 1000u}) {
    meshtest::Cloud cloud;
    // All points share one position, so their box has no extent and the grid has no cell size to
    // derive from it. No code bit tells the points apart, whatever their number.
    for (unsigned i = 0; i < count; ++i) cloud.add({2.5f, -1.0f, 7.0f});
    qzPointSetProcessing::qzMiniBVH bvh;
    bvh.build(cloud.data.data(), cloud.count(), cloud.stride, 21, 16);
    EXPECT_EQ(bvh.getNoNodes(), 1u);
    EXPECT_EQ(leafSizes(bvh), std::vector<unsigned>{count});
  }
}

// The records come back as the same set, in Morton order, with x's mark
// clear; the tag float travels with its point.
TEST(MiniBVHTest, SortsWholeRecordsIntoMortonOrder) {
  std::mt19937 random(11);
  // The codes take 12, 30, 33 and 63 bits, so 10 and 11 lie on either side of what fits in 32
  // bits.
  for (const unsigned bits : {4u, 10u, 11u, 21u}) {
    SCOPED_TRACE(bits);
    meshtest::Cloud cloud = meshtest::randomCloud(3000, random, -5.0f, 5.0f, 5);
    for (unsigned i = 0; i < cloud.count(); ++i) {
      // Derived from x before the mark is set, so a record whose floats were separated during the
      // sort no longer matches its original.
      cloud.record(i)[4] = cloud.record(i)[0] * 3.0f;
      const std::uint32_t marked = bitsOf(cloud.record(i)[0]) | 1u;
      std::memcpy(cloud.record(i), &marked, sizeof marked);
    }
    // The build overwrites the array, so the input is kept for looking up each record by its tag.
    meshtest::Cloud original = cloud;
    qzPointSetProcessing::qzMiniBVH bvh;
    bvh.build(cloud.data.data(), cloud.count(), cloud.stride, bits, 8);
    ASSERT_TRUE(bvh.check());
    std::vector<bool> seen(cloud.count(), false);
    for (unsigned i = 0; i < cloud.count(); ++i) {
      const float* p = cloud.record(i);
      EXPECT_EQ(bitsOf(p[0]) & 1u, 0u);
      const unsigned tag = unsigned(p[3]);
      ASSERT_LT(tag, cloud.count());
      // As many records as before, each tag in range and none seen twice: together this proves
      // that nothing was lost or doubled.
      EXPECT_FALSE(seen[tag]);
      seen[tag] = true;
      EXPECT_EQ(p[0], withoutMark(original.record(tag)[0]));
      EXPECT_EQ(p[1], original.record(tag)[1]);
      EXPECT_EQ(p[4], original.record(tag)[4]);
    }
    const std::vector<std::uint64_t> codes = naiveCodes(cloud, bits);
    // Equal codes may follow each other, which happens often on the coarse grid of 4 bits.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  }
}

TEST(MiniBVHTest, MoreThan21BitsActAs21) {
  std::mt19937 random(5);
  // The second cloud is a copy, as each build sorts its own array. Three axes of 21 bits fill 63
  // bits of a 64-bit code.
  meshtest::Cloud a = meshtest::randomCloud(2000, random, 0.0f, 1.0f, 4), b = a;
  qzPointSetProcessing::qzMiniBVH wide, bvh21;
  wide.build(a.data.data(), a.count(), a.stride, 30, 16);
  bvh21.build(b.data.data(), b.count(), b.stride, 21, 16);
  EXPECT_EQ(a.data, b.data);
  ASSERT_EQ(wide.getNoNodes(), bvh21.getNoNodes());
  EXPECT_EQ(leafSizes(wide), leafSizes(bvh21));
}

// Random clouds of every size, grid and threshold, with duplicates, NaN and
// infinite coordinates: the tree stays sound.
TEST(MiniBVHTest, RandomCloudsBuildSoundTrees) {
  std::mt19937 random(17);
  // The ranges include the edge values: a single point, a grid of 0 bits, more than 21 bits and a
  // leaf threshold of 0.
  std::uniform_int_distribution<unsigned> size(1, 600), bits(0, 25), leaf(0, 40), odd(0, 30);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1e38f, 0.0f};
  for (int run = 0; run < 200; ++run) {
    meshtest::Cloud cloud = meshtest::randomCloud(size(random), random, -3.0f, 3.0f, 4);
    for (unsigned i = 0; i < cloud.count(); ++i) {
      const unsigned what = odd(random);
      if (what == 0) cloud.record(i)[random() % 3] = specials[random() % 5];
      // Takes over only the three coordinates of the record before, so the duplicate keeps its own
      // fourth float. The first record has no predecessor.
      if (what == 1 && i > 0) std::copy(cloud.record(i - 1), cloud.record(i - 1) + 3, cloud.record(i));
    }
    const unsigned threshold = leaf(random), grid = bits(random);
    qzPointSetProcessing::qzMiniBVH bvh;
    bvh.build(cloud.data.data(), cloud.count(), cloud.stride, grid, threshold);
    ASSERT_TRUE(bvh.check()) << "run " << run << ": " << cloud.count() << " points, " << grid << " bits, leaf "
                             << threshold;
  }
}

TEST(MiniBVHTest, NodeBoxesAppearWithComputeBBoxes) {
  std::mt19937 random(23);
  meshtest::Cloud cloud = meshtest::randomCloud(500, random, -2.0f, 4.0f, 4);
  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(cloud.data.data(), cloud.count(), cloud.stride, 21, 16);
  ASSERT_GT(bvh.getNoNodes(), 1u);
  for (unsigned i = 0; i < bvh.getNoNodes(); ++i) EXPECT_TRUE(bvh.getNodeBBox(i).isEmpty());

  qzBBox bounds;
  for (unsigned i = 0; i < cloud.count(); ++i) bounds.selfExpand(cloud.position(i));
  const float zero = 0.0f;
  // The second argument is the step between radii. With 0 the single value is read for every
  // point, so the root box must equal the plain bounds.
  bvh.computeBBoxes(&zero, 0);
  EXPECT_EQ(bvh.getNodeBBox(0).getMinPoint(), bounds.getMinPoint());
  EXPECT_EQ(bvh.getNodeBBox(0).getMaxPoint(), bounds.getMaxPoint());

  // With radii every point's ball lies in each box above it.
  std::vector<float> radii(cloud.count());
  // Filled after the build, so radius i belongs to the record now at position i.
  for (unsigned i = 0; i < cloud.count(); ++i) radii[i] = 0.01f * float(i % 7);
  bvh.computeBBoxes(radii.data(), 1);
  for (unsigned n = 0; n < bvh.getNoNodes(); ++n) {
    const Node& node = bvh.getNode(n);
    if (!node.isLeaf()) continue;
    for (unsigned i = node.getFirstPrimIdx(); i < node.getFirstPrimIdx() + node.getNoPrimitives(); ++i) {
      const Wm4::Vector3<float> r(radii[i], radii[i], radii[i]);
      EXPECT_TRUE(bvh.getNodeBBox(n).contains(cloud.position(i) + r));
      EXPECT_TRUE(bvh.getNodeBBox(0).contains(cloud.position(i) - r));
    }
  }
}

TEST(MiniBVHTest, MovedHierarchyKeepsItsNodes) {
  meshtest::Cloud cloud = clusters(10, 20);
  qzPointSetProcessing::qzMiniBVH bvh;
  bvh.build(cloud.data.data(), cloud.count(), cloud.stride, 21, 16);
  qzPointSetProcessing::qzMiniBVH moved(std::move(bvh));
  EXPECT_TRUE(moved.check());
  EXPECT_EQ(leafSizes(moved), (std::vector<unsigned>{10, 20}));
  EXPECT_EQ(bvh.getNoNodes(), 0u);
}

} // namespace
