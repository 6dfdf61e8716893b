/*
 * Checks the surface-area and linear hierarchy builders, mostly through their public interface and
 * in a few places through the internal functions that take small limits. Plain reference versions
 * of the binned split and of the level-by-level tree compute the expected nodes, which are
 * compared bit for bit with the built ones; larger or degenerate scenes go through
 * bvhtest::checkHierarchy instead. Bitwise comparison works because the references repeat the
 * builders' numbering, tie rules and order of primitives, so a change to any of these in a builder
 * has to be made in its reference too. Random scenes use fixed seeds.
 */
#include "BVHChecks.h"
#include "qzBVHDetail.h"
#include "qzGenericBVHAccess.h"
#include "qzLinearBVHEngine.h"
#include "qzSAHBuild.h"

#include <qzCommonAddOns/qzDefaultSAH.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <qzSceneGraph/qzMortonCode.h>
#include <qzSystem/qzConcurrentPool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <thread>

namespace {

using bvhtest::BoxSource;
using V3 = Wm4::Vector3<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

qzBBox cube(float x, float y, float z, float side) { return qzBBox::Make(x, y, z, x + side, y + side, z + side); }

qzGenericBVH buildSAH(const BoxSource& source) {
  qzGenericBVHBuilder builder(source);
  builder.setPrimitives(source);
  qzGenericBVH bvh;
  builder.build(bvh);
  return bvh;
}

// Leaf size and primitives are set before build runs. The optional result receives build's return
// value, which is false when the stop flag ended the build; the returned hierarchy is then still
// the default one.
qzGenericBVH buildLinear(const BoxSource& source, unsigned leafSize, unsigned bits, bool* stop = nullptr,
                         bool* result = nullptr) {
  qzLinearGenericBVHBuilder builder;
  builder.setMaxPrimitivesPerLeaf(leafSize);
  builder.setPrimitives(source);
  qzGenericBVH bvh;
  const bool done = builder.build(bvh, stop, bits);
  if (result) *result = done;
  return bvh;
}

/// Primitives below node, in leaf order.
std::vector<unsigned> primitivesBelow(const qzGenericBVH& bvh, unsigned node) {
  const qzGNode& n = bvh.getNode(node);
  if (n.isLeaf()) {
    std::vector<unsigned> out;
    for (unsigned p = 0; p < n.getNoPrimitives(); ++p) out.push_back(bvh.getPrimitive(n.getPrimStartIdx() + p));
    return out;
  }
  // Left before right, so the list follows the order in which the primitives lie under the tree.
  std::vector<unsigned> out = primitivesBelow(bvh, n.getLeftChildIdx());
  const std::vector<unsigned> right = primitivesBelow(bvh, n.getRightChildIdx());
  out.insert(out.end(), right.begin(), right.end());
  return out;
}

// Nodes are compared as bytes, spare ones past the count in use included, so boxes must agree down
// to the sign of zero. The size comparison has to stand before memcmp, which would otherwise read
// past the end of a shorter array in b.
bool sameHierarchy(const qzGenericBVH& a, const qzGenericBVH& b) {
  return a.getNoNodes() == b.getNoNodes() && a.getNoPrimitives() == b.getNoPrimitives() &&
         a.getNodes().size() == b.getNodes().size() && a.getPrimitives() == b.getPrimitives() &&
         std::memcmp(a.getNodes().data(), b.getNodes().data(), a.getNodes().size() * sizeof(qzGNode)) == 0;
}

TEST(SurfaceAreaBuilder, SmallAndIdenticalSetsStayOneLeaf) {
  struct Case {
    unsigned count;
    bool identical;
  };
  // 16 is the largest set that is a leaf whatever its shape. With 17 and 40 identical boxes a
  // split is considered, but no plane is cheaper than leaving the node whole.
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{16, false}, Case{17, true}, Case{40, true}}) {
    SCOPED_TRACE(c.count);
    BoxSource source;
    for (unsigned i = 0; i < c.count; ++i) source.boxes.push_back(cube(c.identical ? 1.0f : float(i), 0, 0, 0.5f));
    const qzGenericBVH bvh = buildSAH(source);
    EXPECT_EQ(bvh.getNoNodes(), 1);
    // This builder pads the node array to a multiple of 1024, so its size says nothing about the
    // nodes in use.
    EXPECT_EQ(bvh.getNodes().size(), 1024u);
    EXPECT_TRUE(bvh.getNode(0).isLeaf());
    EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), c.count);
    EXPECT_EQ(bvh.getNoPrimitives(), int(c.count));
    EXPECT_EQ(bvh.getNode(0).getBBox().isEmpty(), c.count == 0);
  }
}

TEST(SurfaceAreaBuilder, SplitsClustersApartInYLowerLeft) {
  BoxSource source;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
  // The upper cluster comes first in the input.
  for (float base : {100.0f, 0.0f})
    for (int i = 0; i < 10; ++i) source.boxes.push_back(cube(jitter(random), base + jitter(random), jitter(random), 0.1f));
  const qzGenericBVH bvh = buildSAH(source);
  ASSERT_FALSE(bvh.getNode(0).isLeaf());
  EXPECT_EQ(bvh.getNode(0).getAxis(), std::uint32_t(qzBBox::eAxisY));
  EXPECT_EQ(bvh.getNode(0).getLeftChildIdx(), 1u);
  // Indices 10 to 19 are the lower cluster, given last, and must end up in the left child: sides
  // follow the position along the axis, not the input order.
  for (unsigned p : primitivesBelow(bvh, 1)) EXPECT_GE(p, 10u);
  for (unsigned p : primitivesBelow(bvh, 2)) EXPECT_LT(p, 10u);
  // The child's box ends at its highest primitive, not at the splitting plane, which lies
  // somewhere in the gap above.
  EXPECT_EQ(bvh.getNode(1).getBBox().yMax(), std::max_element(source.boxes.begin() + 10, source.boxes.end(),
                                                              [](const qzBBox& a, const qzBBox& b) {
                                                                return a.yMax() < b.yMax();
                                                              })->yMax());
}

TEST(SurfaceAreaBuilder, EqualCostsPreferXAndFlatScenesNeverSplitOnZ) {
  BoxSource diagonal;
  for (float base : {0.0f, 10.0f})
    for (int i = 0; i < 10; ++i) diagonal.boxes.push_back(qzBBox::Make(base, base, 0, base + 1, base + 1, 1));
  // Both clusters have the same coordinates in X and Y, so the best planes of the two axes cost
  // the same and the axis tried first must win.
  EXPECT_EQ(buildSAH(diagonal).getNode(0).getAxis(), std::uint32_t(qzBBox::eAxisX));

  BoxSource flat;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> position(0.0f, 100.0f);
  for (int i = 0; i < 300; ++i) {
    const float x = position(random), y = position(random);
    flat.boxes.push_back(qzBBox::Make(x, y, 5, x + 1, y + 2, 5));
  }
  // The boxes have no thickness at z = 5, so a plane across Z separates nothing; the loop checks
  // this at each inner node, not just at the root.
  const qzGenericBVH bvh = buildSAH(flat);
  EXPECT_GT(bvh.getNoNodes(), 1);
  for (int k = 0; k < bvh.getNoNodes(); ++k)
    if (!bvh.getNode(unsigned(k)).isLeaf()) {
      EXPECT_NE(bvh.getNode(unsigned(k)).getAxis(), std::uint32_t(qzBBox::eAxisZ));
    }
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, flat.boxes, [](auto&, auto&, int) { return true; }), "");
}

TEST(SurfaceAreaBuilder, LargeNodesSplitAtTheirCheapestPlane) {
  // 1500 items in a short cluster and 500 far to the right: the median
  // centre would cut the large cluster, the cheapest plane separates the two.
  BoxSource source;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> jitter(0.0f, 10.0f);
  for (int i = 0; i < 2000; ++i) {
    // Each fourth box goes to the far cluster, so the clusters are interleaved in the input and
    // the split has to reorder the items.
    const float x = (i % 4 == 3 ? 1000.0f : 0.0f) + jitter(random);
    source.boxes.push_back(qzBBox::Make(x, jitter(random), 0, x + 0.5f, 10.5f, 0.5f));
  }
  const qzGenericBVH bvh = buildSAH(source);
  ASSERT_FALSE(bvh.getNode(0).isLeaf());
  EXPECT_EQ(bvh.getNode(0).getAxis(), std::uint32_t(qzBBox::eAxisX));
  const std::vector<unsigned> left = primitivesBelow(bvh, 1), right = primitivesBelow(bvh, 2);
  ASSERT_EQ(left.size(), 1500u);
  ASSERT_EQ(right.size(), 500u);
  // Only indices with remainder 3 were placed near x = 1000, so the remainder shows which cluster
  // a primitive came from.
  for (unsigned p : right) EXPECT_EQ(p % 4, 3u);
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, source.boxes, [](auto&, const qzGNode& leaf, int) {
              // A node above this size is not allowed to stay a leaf here, whatever the split
              // costs.
              return leaf.getNoPrimitives() <= qzGenericBVHBuilder::sLargeNodeAbove;
            }),
            "");
}

/// The binned split of nodes up to 1024 items as plain code: all 3 x 128
/// bins cleared, filled and swept at every node, every candidate plane
/// costed through qzDefaultSAH.
struct ReferenceSAH {
  // Before build(0, ...) runs, the caller fills items with 0 .. n - 1 and gives nodes[0] the box
  // around everything. boxes is a reference and must outlive this object.
  const std::vector<qzBBox>& boxes;
  std::vector<std::uint32_t> items;
  std::vector<qzGNode> nodes;

  static float centre(const qzBBox& b, int a) { return (b.getMaxPoint()[a] + b.getMinPoint()[a]) * 0.5f; }

  // Expects nodes[node] to hold its box already; the range items[first .. first + count - 1] is
  // reordered in place, and each half is handed to the child that owns it.
  void build(unsigned node, unsigned first, unsigned count, unsigned depth) {
    // The depth limit also ends chains of splits that fail to separate anything.
    if (count <= 16 || depth >= 32) return nodes[node].setLeaf(first, count);
    const qzBBox box = nodes[node].getBBox();
    const qzDefaultSAH sah;
    // Three axes of 128 bins lie end to end, bin k of axis a at 128 * a + k. left and right start
    // with the same boxes and differ only after the sweeps below.
    std::uint32_t counts[384] = {};
    qzBBox left[384], right[384];
    for (unsigned i = first; i < first + count; ++i)
      for (int a = 0; a < 3; ++a) {
        // A box from 0 to 64 gives a scale of 2, so a centre at 10 falls in bin 20. On a flat axis
        // the scale is infinite and 0 times infinity is NaN, which gridCell turns into bin 0.
        const float scale = 128.0f / (box.getMaxPoint()[a] - box.getMinPoint()[a]);
        const unsigned k = 128 * a + qz::impl::gridCell((centre(boxes[items[i]], a) - box.getMinPoint()[a]) * scale, 127);
        ++counts[k];
        left[k].selfUnion(boxes[items[i]]);
        right[k].selfUnion(boxes[items[i]]);
      }
    // After the sweeps, counts and left at bin i cover bins 0 .. i, and right covers i .. 127. The
    // right side runs downwards: i = 1 merges bin 127 into 126.
    for (int a = 0; a < 3; ++a)
      for (unsigned i = 1; i < 128; ++i) {
        counts[128 * a + i] += counts[128 * a + i - 1];
        left[128 * a + i].selfUnion(left[128 * a + i - 1]);
        right[128 * a + 127 - i].selfUnion(right[128 * a + 128 - i]);
      }
    float best = std::numeric_limits<float>::infinity();
    unsigned bestIndex = 0;
    for (int a = 0; a < 3; ++a)
      for (unsigned j = 0; j < 127; ++j) {
        const unsigned k = 128 * a + j;
        const float cost = sah.f(left[k], counts[k]) + sah.f(right[k + 1], count - counts[k]);
        // The strict comparison keeps the first of equal planes, so X goes before Y and Z, and
        // lower bins before higher ones. A NaN cost never wins.
        if (cost < best) {
          best = cost;
          bestIndex = k;
        }
      }
    // A tie with the unsplit cost also makes a leaf; a split has to be strictly cheaper.
    if (sah.f(box, count) <= best) return nodes[node].setLeaf(first, count);
    const int a = int(bestIndex / 128);
    const qzBBox::tAxis axis = a == 0 ? qzBBox::eAxisX : (a == 1 ? qzBBox::eAxisY : qzBBox::eAxisZ);
    // The plane is the upper edge of the chosen bin: for a box from 0 to 64, bin 19 gives 64 * 20
    // / 128 = 10. The order of the operations fixes the rounding, and the stored float is later
    // compared bit for bit.
    const float position = box.getMinPoint()[a] + (box.getExtent(axis) * float(bestIndex % 128 + 1)) / 128.0f;
    qzBBox leftBox, rightBox;
    unsigned i = first, j = first + count - 1;
    // Each step settles one item. A right item is swapped to the back and the unseen one that
    // arrives at i is examined next, so i does not advance. With A right, B left and C right the
    // order goes A B C, C B A, B C A. This order shows up in the primitive array, so another
    // partition scheme would fail the comparison.
    for (unsigned step = 0; step < count; ++step) {
      if (centre(boxes[items[i]], a) <= position) {
        leftBox.selfUnion(boxes[items[i]]);
        ++i;
      } else {
        rightBox.selfUnion(boxes[items[i]]);
        std::swap(items[i], items[j--]);
      }
    }
    const unsigned l = unsigned(nodes.size());
    // Growing the array may move it, so nodes are reached by index from here on, never through a
    // reference taken earlier.
    nodes.resize(l + 2);
    nodes[l].setBBox(leftBox);
    nodes[l + 1].setBBox(rightBox);
    nodes[node].setNode(axis, l, l + 1, position);
    // The pair of children is numbered before either is built, and the whole left subtree is
    // numbered before the right one.
    build(l, first, i - first, depth + 1);
    build(l + 1, i, first + count - i, depth + 1);
  }
};

TEST(SurfaceAreaBuilder, SmallNodesMatchTheFullBinSweep) {
  // Only the occupied bins are swept: the trees must be those of the sweep
  // over all bins, ties and flat boxes included.
  std::mt19937 random(29);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // 17 is the smallest count that can split, and 1024 the largest that still takes the binned
  // path.
  for (unsigned count : {17u, 40u, 300u, 1024u}) {
    for (int scene = 0; scene < 4; ++scene) {
      SCOPED_TRACE(testing::Message() << count << " items, scene " << scene);
      BoxSource source;
      for (unsigned i = 0; i < count; ++i) {
        const float x = scene == 1 ? float(i % 8) : unit(random) * 100.0f; // repeated centres
        // Scene 2 is flat in Y, and scene 3 is thin in Y with boxes up to 50 wide, so that they
        // overlap heavily.
        const float y = scene == 2 ? 3.0f : unit(random) * (scene == 3 ? 1.0f : 100.0f);
        const float z = unit(random) * 20.0f, size = unit(random) * (scene == 3 ? 50.0f : 2.0f);
        source.boxes.push_back(qzBBox::Make(x, y, z, x + size, y + (scene == 2 ? 0.0f : size), z + size));
      }
      ReferenceSAH reference{source.boxes, {}, {}};
      reference.items.resize(count);
      std::iota(reference.items.begin(), reference.items.end(), 0u);
      reference.nodes.resize(1);
      for (const qzBBox& b : source.boxes) reference.nodes[0].bbox.selfUnion(b);
      reference.build(0, 0, count, 0);
      const qzGenericBVH bvh = buildSAH(source);
      ASSERT_EQ(bvh.getNoNodes(), int(reference.nodes.size()));
      // Only the nodes in use are compared, since the builder's array is padded and the
      // reference's is not.
      EXPECT_EQ(std::memcmp(bvh.getNodes().data(), reference.nodes.data(), reference.nodes.size() * sizeof(qzGNode)), 0);
      EXPECT_EQ(bvh.getPrimitives(), reference.items);
    }
  }
}

TEST(SurfaceAreaBuilder, EqualCentresChainToDepth32) {
  BoxSource source;
  for (int i = 0; i < 2000; ++i) source.boxes.push_back(cube(-1, 2, 3, 1));
  const qzGenericBVH bvh = buildSAH(source);
  // 2000 boxes are past the binned path, and here the node splits even though nothing separates:
  // each level puts everything on the left and adds an empty right leaf. That makes two nodes for
  // each of 32 levels plus the root, 65 in all.
  EXPECT_EQ(bvh.getNoNodes(), 1 + 2 * 32);
  unsigned node = 0;
  for (int depth = 0; depth < 32; ++depth) {
    const qzGNode& n = bvh.getNode(node);
    ASSERT_FALSE(n.isLeaf()) << depth;
    const qzGNode& right = bvh.getNode(n.getRightChildIdx());
    EXPECT_TRUE(right.isLeaf());
    EXPECT_EQ(right.getNoPrimitives(), 0u);
    EXPECT_TRUE(right.getBBox().isEmpty());
    node = n.getLeftChildIdx();
  }
  EXPECT_TRUE(bvh.getNode(node).isLeaf());
  // The depth limit makes a leaf of everything that is left, however large.
  EXPECT_EQ(bvh.getNode(node).getNoPrimitives(), 2000u);
}

TEST(LinearBuilder, SmallCases) {
  BoxSource one{{cube(1, 2, 3, 1)}};
  qzGenericBVH bvh = buildLinear(one, 4, 10);
  EXPECT_EQ(bvh.getNoNodes(), 1);
  // Unlike the surface-area builder, the linear one leaves no spare nodes behind.
  EXPECT_EQ(bvh.getNodes().size(), 1u);
  EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 1u);
  EXPECT_EQ(bvh.getNode(0).getBBox().zMax(), 4.0f);

  const qzGenericBVH none = buildLinear(BoxSource{}, 4, 10);
  EXPECT_EQ(none.getNoNodes(), 1);
  EXPECT_TRUE(none.getNode(0).isLeaf());
  EXPECT_EQ(none.getNode(0).getNoPrimitives(), 0u);
  EXPECT_TRUE(none.getNode(0).getBBox().isEmpty());

  // Apart in Z only: the top code bit differs, so the root splits on Z.
  BoxSource twoInZ{{cube(0, 0, 10, 1), cube(0, 0, 0, 1)}};
  // The scene spans 0 to 11 in Z with centres at 0.5 and 10.5. Even one bit tells them apart: 0.5
  // * 2 / 11 falls in cell 0 and 10.5 * 2 / 11, about 1.9, in cell 1.
  for (unsigned bits : {1u, 10u, 21u}) {
    SCOPED_TRACE(bits);
    bvh = buildLinear(twoInZ, 4, bits);
    // Two primitives fit in a leaf of four, so the split made by their codes is collapsed again.
    EXPECT_EQ(bvh.getNoNodes(), 1);
    EXPECT_EQ(bvh.getNodes().size(), 1u);
    EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 2u);
    bvh = buildLinear(twoInZ, 1, bits);
    ASSERT_EQ(bvh.getNoNodes(), 3);
    EXPECT_EQ(bvh.getNodes().size(), 3u);
    EXPECT_EQ(bvh.getNode(0).getAxis(), std::uint32_t(qzBBox::eAxisZ));
    EXPECT_EQ(bvh.getNode(0).getRightChildIdx(), 2u);
    // Item 1 is the lower one in Z, so its smaller code puts it on the left.
    EXPECT_EQ(primitivesBelow(bvh, 1), std::vector<unsigned>{1});
    EXPECT_EQ(primitivesBelow(bvh, 2), std::vector<unsigned>{0});
    EXPECT_EQ(bvh.getNode(0).getBBox().zMax(), 11.0f);
  }

  qzLinearGenericBVHBuilder builder;
  EXPECT_EQ(builder.getMaxPrimitivesPerLeaf(), 4u);
  // A leaf size of zero is raised to one.
  builder.setMaxPrimitivesPerLeaf(0);
  EXPECT_EQ(builder.getMaxPrimitivesPerLeaf(), 1u);
}

TEST(LinearBuilder, EqualCodesShareOneLeafAndBitsAreLimited) {
  BoxSource same;
  for (int i = 0; i < 50; ++i) same.boxes.push_back(cube(1, 1, 1, 2));
  BoxSource spread;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> position(-50.0f, 50.0f);
  for (int i = 0; i < 500; ++i) spread.boxes.push_back(cube(position(random), position(random), position(random), 0.5f));
  for (unsigned leaf : {1u, 4u, 100u}) {
    // Equal codes cannot be separated, so the leaf holds all 50 primitives even with a limit of 1.
    const qzGenericBVH bvh = buildLinear(same, leaf, 20);
    EXPECT_EQ(bvh.getNoNodes(), 1) << leaf;
    EXPECT_EQ(bvh.getNode(0).getNoPrimitives(), 50u);
    // With zero bits there is a single cell, and all primitives share its code.
    const qzGenericBVH coarse = buildLinear(spread, leaf, 0);
    EXPECT_EQ(coarse.getNoNodes(), 1) << leaf;
    EXPECT_EQ(coarse.getNode(0).getNoPrimitives(), 500u);
  }
  // Bits above 21 act as 21, where three axes take 63 bits of a 64-bit code. The comparison with 3
  // bits shows that this scene does react to the number of bits.
  EXPECT_TRUE(sameHierarchy(buildLinear(spread, 1, 30), buildLinear(spread, 1, 21)));
  EXPECT_FALSE(sameHierarchy(buildLinear(spread, 1, 3), buildLinear(spread, 1, 21)));
}

TEST(LinearBuilder, DegenerateScenesAreDefined) {
  // A flat scene (side 0 on every axis), NaN centres and infinite boxes:
  // every cell is decided without converting a NaN or an overflowing float.
  const float inf = std::numeric_limits<float>::infinity();
  // The second scene mixes in empty boxes. In the third, the centre of [-inf, inf] is NaN. In the
  // fourth, 3e38 + 1e38 exceeds the largest float, about 3.4e38, and becomes infinite.
  const std::vector<std::vector<qzBBox>> scenes = {
      {cube(1, 1, 1, 0), cube(1, 1, 1, 0), cube(1, 1, 1, 0)},
      {qzBBox(), cube(0, 0, 0, 1), qzBBox(), cube(5, 5, 5, 1)},
      {qzBBox::Make(-inf, 0, 0, inf, 1, 1), cube(3, 0, 0, 1), qzBBox::Make(kNaN, kNaN, 0, kNaN, kNaN, 1)},
      {cube(-3e38f, 0, 0, 1), cube(3e38f, 0, 0, 1e38f), cube(0, 0, 0, 1)},
  };
  for (const auto& boxes : scenes) {
    const BoxSource source{boxes};
    for (unsigned bits : {0u, 3u, 10u, 21u}) {
      const qzGenericBVH bvh = buildLinear(source, 1, bits);
      // Any leaf size is accepted, because these scenes need not separate; what must hold is that
      // each primitive lies in one leaf and that numeric bounds are contained.
      EXPECT_EQ(bvhtest::checkHierarchy(bvh, boxes, [](auto&, auto&, int) { return true; }), "") << bits;
    }
    EXPECT_EQ(bvhtest::checkHierarchy(buildSAH(source), boxes, [](auto&, auto&, int) { return true; }), "");
  }
}

TEST(LinearBuilder, PresetStopFlagLeavesTheHierarchyUntouched) {
  BoxSource source;
  for (int i = 0; i < 100; ++i) source.boxes.push_back(cube(float(i), float(i % 7), 0, 1));
  qzGenericBVH bvh = buildLinear(source, 2, 10);
  const qzGenericBVH before = bvh;
  qzLinearGenericBVHBuilder builder;
  BoxSource other{{cube(0, 0, 0, 1), cube(5, 0, 0, 1)}};
  builder.setPrimitives(other);
  bool stop = true;
  // The flag is already set on entry, so build returns false and bvh keeps the tree of 100
  // primitives from the earlier builder.
  EXPECT_FALSE(builder.build(bvh, &stop, 10));
  EXPECT_TRUE(sameHierarchy(bvh, before));
  // The same builder works again after a stopped build; the primitives do not have to be set a
  // second time.
  stop = false;
  EXPECT_TRUE(builder.build(bvh, &stop, 10));
  EXPECT_EQ(bvh.getNoPrimitives(), 2);
}

TEST(LinearBuilder, StopFlagSetByAnotherThread) {
  BoxSource source;
  std::mt19937 random(13);
  std::uniform_real_distribution<float> position(0.0f, 1000.0f);
  // Many primitives make it likely, though not certain, that the flag is raised while the build is
  // running.
  for (int i = 0; i < 300000; ++i) source.boxes.push_back(cube(position(random), position(random), position(random), 1));
  qzGenericBVH bvh = buildLinear(BoxSource{{cube(0, 0, 0, 1), cube(9, 9, 9, 1)}}, 1, 10);
  const qzGenericBVH before = bvh;
  qzLinearGenericBVHBuilder builder;
  builder.setPrimitives(source);
  bool stop = false;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // build may read the flag at the same moment, and a plain store would then be a data race.
    std::atomic_ref<bool>(stop).store(true, std::memory_order_relaxed);
  });
  const bool done = builder.build(bvh, &stop, 20);
  // Joining here keeps stop alive until the other thread has finished with it.
  stopper.join();
  // Either the build finished first, or it stopped and left the old tree.
  if (done)
    EXPECT_EQ(bvh.getNoPrimitives(), 300000);
  else
    EXPECT_TRUE(sameHierarchy(bvh, before));
}

/// The tree of the sorted codes as the level-by-level segment lists make
/// it (each level's list of segment ends, nodes numbered level by level),
/// before any collapse: node words and the sorted positions.
struct Reference {
  // The first word holds a code in its top two bits: both set for a leaf, with the first position
  // below them, or the split axis, with the left child below it. The second word is the leaf's
  // count or the right child.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> words;
  std::vector<unsigned> order;
};

// Needs at least one code, since n - 1 is taken as the last position.
Reference referenceTree(const std::vector<std::uint64_t>& codeOfItem, unsigned bits) {
  Reference ref;
  const std::size_t n = codeOfItem.size();
  ref.order.resize(n);
  std::iota(ref.order.begin(), ref.order.end(), 0u);
  // Equal codes keep their input order, so the result can be compared with the builder's primitive
  // array entry by entry.
  std::stable_sort(ref.order.begin(), ref.order.end(),
                   [&](unsigned a, unsigned b) { return codeOfItem[a] < codeOfItem[b]; });
  std::vector<std::uint64_t> codes;
  for (unsigned i : ref.order) codes.push_back(codeOfItem[i]);
  const unsigned levels = 3 * bits;
  std::vector<std::vector<std::size_t>> ends(levels + 1);
  // A segment at a level is a run of codes with the same top level bits, listed by its last
  // position. For the 3-bit codes 001, 011, 011, 110 the ends are {3} at level 0, {2, 3} at level
  // 1 and {0, 2, 3} at levels 2 and 3.
  for (unsigned level = 0; level <= levels; ++level) {
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (level > 0 && (codes[i] >> (levels - level)) != (codes[i + 1] >> (levels - level))) ends[level].push_back(i);
    ends[level].push_back(n - 1);
  }
  // A binary tree with L leaves has 2L - 1 nodes, so two per final segment are enough; the surplus
  // is cut off at the end.
  ref.words.assign(2 * ends[levels].size(), {0, 0});
  ref.words[0] = {0xC0000000u, std::uint32_t(n)};
  std::uint32_t next = 1;
  // nodeOf gives the node that stands for each segment of the level above.
  std::vector<std::uint32_t> nodeOf{0};
  for (unsigned level = 1; level <= levels; ++level) {
    // X takes bit 0 of each triple of code bits, so read from the top the levels split on Z, Y, X,
    // and then Z again.
    const std::uint32_t axis = level % 3 == 1 ? 0x80000000u : (level % 3 == 2 ? 0x40000000u : 0u);
    std::vector<std::uint32_t> nodeNext;
    std::size_t c = 0;
    for (std::size_t k = 0; k < ends[level - 1].size(); ++k) {
      const std::size_t s = k == 0 ? 0 : ends[level - 1][k - 1] + 1, e = ends[level - 1][k];
      const std::size_t w = ends[level][c];
      // One more bit cuts a segment into two at most. If its first child segment ends before e, it
      // splits at w; otherwise it passes down with the same node, and no node is made for that
      // level.
      if (w < e) {
        ref.words[next] = {std::uint32_t(s) | 0xC0000000u, std::uint32_t(w - s + 1)};
        ref.words[next + 1] = {std::uint32_t(w + 1) | 0xC0000000u, std::uint32_t(e - w)};
        // In the example above, level 1 makes nodes 1 (positions 0 to 2) and 2 (position 3) under
        // a Z root. Level 2 cuts node 1 after position 0 into nodes 3 and 4, overwriting the leaf
        // words written for node 1.
        ref.words[nodeOf[k]] = {next | axis, next + 1};
        nodeNext.push_back(next);
        nodeNext.push_back(next + 1);
        next += 2;
        c += 2;
      } else {
        nodeNext.push_back(nodeOf[k]);
        c += 1;
      }
    }
    nodeOf = nodeNext;
  }
  ref.words.resize(next);
  return ref;
}

/// The collapse as a post-order walk marking kept nodes, then the
/// compaction by running sums of the marks.
std::vector<std::pair<std::uint32_t, std::uint32_t>> referenceCollapse(
    std::vector<std::pair<std::uint32_t, std::uint32_t>> words, std::uint32_t m) {
  // Marks are shifted by one, so that after the running sum keep[k] is the number of kept nodes
  // before k, which is the new index of node k.
  std::vector<std::uint32_t> keep(words.size() + 1, 0);
  const std::function<std::uint32_t(std::uint32_t)> visit = [&](std::uint32_t k) -> std::uint32_t {
    keep[k + 1] = 1;
    auto& [w0, w1] = words[k];
    if ((w0 & 0xC0000000u) == 0xC0000000u) return w1;
    const std::uint32_t left = w0 & 0x3FFFFFFFu, right = w1 & 0x0FFFFFFFu;
    const std::uint32_t sum = visit(left) + visit(right);
    // If the sum fits, so did each child's own sum, which means both children are leaves by now
    // and their first words are start positions. Only these two need unmarking: nodes further down
    // were unmarked when the children collapsed.
    if (sum <= m) {
      const std::uint32_t start = std::min(words[left].first, words[right].first) & 0x3FFFFFFFu;
      words[k] = {start | 0xC0000000u, sum};
      keep[left + 1] = keep[right + 1] = 0;
    }
    return sum;
  };
  visit(0);
  // If nodes 3 and 4 of seven are dropped, the sums are 0 1 2 3 3 3 4 5: nodes 5 and 6 become 3
  // and 4, and equal neighbours mark a dropped node.
  std::partial_sum(keep.begin(), keep.end(), keep.begin());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (keep[k + 1] == keep[k]) continue;
    auto [w0, w1] = words[k];
    // Only inner nodes hold child indices to renumber; a leaf's words refer to primitives, which
    // do not move.
    if ((w0 & 0xC0000000u) != 0xC0000000u) {
      w0 = (w0 & 0xC0000000u) | keep[w0 & 0x3FFFFFFFu];
      w1 = keep[w1 & 0x0FFFFFFFu];
    }
    out.emplace_back(w0, w1);
  }
  return out;
}

/// The tight box of every node: its primitives' boxes.
qzBBox expectedBox(const qzGenericBVH& bvh, const std::vector<qzBBox>& boxes, unsigned node) {
  const qzGNode& n = bvh.getNode(node);
  qzBBox box;
  if (!n.isLeaf())
    return expectedBox(bvh, boxes, n.getLeftChildIdx()).bboxUnion(expectedBox(bvh, boxes, n.getRightChildIdx()));
  for (unsigned p = 0; p < n.getNoPrimitives(); ++p) box.selfUnion(boxes[bvh.getPrimitive(n.getPrimStartIdx() + p)]);
  return box;
}

TEST(LinearBuilder, NumbersNodesLevelByLevel) {
  // Centres at the middle of the cells of an 8^3 grid over [0, 8]^3 (the two
  // corner cells fix the scene box): with B bits the cell is the coordinate
  // shifted right by 3 - B.
  std::mt19937 random(17);
  std::uniform_int_distribution<int> cell(0, 7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::array<int, 3>> cells{{0, 0, 0}, {7, 7, 7}};
    const int count = 2 + round * 5;
    for (int i = 0; i < count; ++i) cells.push_back({cell(random), cell(random), cell(random)});
    std::shuffle(cells.begin(), cells.end(), random);
    BoxSource source;
    for (const auto& c : cells) source.boxes.push_back(cube(float(c[0]), float(c[1]), float(c[2]), 1));
    for (unsigned bits = 1; bits <= 3; ++bits) {
      SCOPED_TRACE(testing::Message() << "round " << round << " bits " << bits);
      std::vector<std::uint64_t> codes;
      for (const auto& c : cells) {
        std::uint64_t code = 0;
        // Bit k of axis a goes to bit 3k + a. With 3 bits the cell (1, 2, 4) sets bits 0, 4 and 8,
        // code 273; with 1 bit it is reduced to (0, 0, 1), code 4.
        for (unsigned k = 0; k < bits; ++k)
          for (int a = 0; a < 3; ++a) code |= std::uint64_t(((c[a] >> (3 - bits)) >> k) & 1) << (3 * k + a);
        codes.push_back(code);
      }
      const Reference ref = referenceTree(codes, bits);
      // With one primitive per leaf the collapse merges nothing: the words
      // are those of the tree itself.
      for (std::uint32_t leaf : {1u, 2u, 3u, 4u, 9u, 200u}) {
        SCOPED_TRACE(leaf);
        const auto words = referenceCollapse(ref.words, leaf);
        if (leaf == 1) {
          ASSERT_EQ(words, ref.words);
        }
        const qzGenericBVH bvh = buildLinear(source, leaf, bits);
        ASSERT_EQ(bvh.getNoNodes(), int(words.size()));
        ASSERT_EQ(bvh.getNodes().size(), words.size());
        for (std::size_t k = 0; k < words.size(); ++k) {
          EXPECT_EQ(bvh.getNode(unsigned(k)).word0, words[k].first) << k;
          EXPECT_EQ(bvh.getNode(unsigned(k)).word1, words[k].second) << k;
          const qzBBox box = expectedBox(bvh, source.boxes, unsigned(k));
          // The expected box uses the same input floats, so the bytes must match exactly; a box
          // that is merely large enough fails.
          EXPECT_EQ(std::memcmp(&box, &bvh.getNode(unsigned(k)).getBBox(), sizeof(qzBBox)), 0) << k;
        }
        // The order depends on the codes alone, so it is the same for each leaf size.
        EXPECT_EQ(bvh.getPrimitives(), ref.order);
      }
    }
  }
}

// The node formats bound the distinct codes a tree may hold (2^27 for the
// 3D builder, 2^29 for the plane) and its primitives (2^30): small bounds
// through the same limits show the refusals without a scene of that size.
TEST(BuilderHelpers, TreesPastTheNodeFormatBoundsAreRefused) {
  static_assert(qzBVHDetail::LinearTreeLimits{0}.maxPrimitives == std::uint64_t(1) << 30,
                "the builders keep the format's primitive bound");
  // Five distinct codes, one of them twice.
  const std::vector<std::uint32_t> input = {9, 3, 3, 17, 40, 1};
  std::vector<qzBBox> boxes;
  for (std::size_t i = 0; i < input.size(); ++i) boxes.push_back(cube(float(i), 0, 0, 1));
  // Stands in for a builder's own way of writing inner nodes; the axis and position are arbitrary,
  // as only the node count is checked.
  const auto setInner = [](qzGNode& node, unsigned, std::uint32_t left) {
    node.setNode(qzBBox::eAxisX, left, left + 1, 0.0f);
  };
  constexpr std::uint64_t kFormat = std::uint64_t(1) << 30;
  struct Case {
    std::uint64_t codes, primitives;
    bool built;
  };
  // Both limits are inclusive: five codes pass a limit of 5 and six primitives a limit of 6, while
  // one less refuses the build.
  for (const Case& c : {Case{4, kFormat, false}, Case{5, kFormat, true}, Case{1, kFormat, false}, Case{5, 5, false},
                        Case{5, 6, true}, Case{kFormat, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.codes << " codes, " << c.primitives << " primitives");
    // The codes are copied for each case because the build receives a writable pointer to them.
    std::vector<std::uint32_t> codes = input, items;
    std::vector<qzGNode> nodes(3);
    // A recognisable leaf that a refused build must leave in place.
    nodes[0].setLeaf(7, 7);
    EXPECT_EQ(qzBVHDetail::buildLinearTree(codes.data(), codes.size(), items, boxes, 30, 1, nullptr, {c.codes, c.primitives}, nullptr,
                                           nodes, setInner),
              c.built);
    if (c.built) {
      // Five distinct codes have four boundaries, so there are 1 + 2 * 4 = 9 nodes.
      EXPECT_EQ(nodes.size(), 1u + 2u * 4u) << "one split per boundary between distinct codes";
    } else {
      ASSERT_EQ(nodes.size(), 3u) << "a refused build leaves the nodes as they were";
      EXPECT_EQ(nodes[0].getPrimStartIdx(), 7u);
    }
  }
}

// Right-child indices of the node format stay below 2^28: a surface-area
// split whose children would be numbered past the bound leaves its node a
// leaf, and the tree stays whole. Small bounds through the same parameter
// show it on a small scene, with and without a pool (whose subtrees are
// built apart from the bound).
TEST(SurfaceAreaBuilder, SplitsPastTheNodeBoundLeaveLeaves) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> at(0.0f, 100.0f);
  std::vector<qzBBox> boxes;
  qzBBox scene;
  // Enough primitives for the pool's path.
  for (int i = 0; i < 40000; ++i) {
    boxes.push_back(cube(at(random), at(random), at(random), 0.5f));
    scene.selfUnion(boxes.back());
  }
  const auto n = std::uint32_t(boxes.size());
  qz::ConcurrentPool pool(3);
  const auto build = [&](std::uint32_t bound, qz::ConcurrentPool* withPool) {
    // The build permutes items, so each run starts from the identity order again; otherwise a
    // comparison of two runs would mean nothing.
    std::vector<std::uint32_t> items(n);
    std::iota(items.begin(), items.end(), 0u);
    qzGenericBVH bvh;
    const std::uint32_t used = qzBVHDetail::buildSurfaceAreaHierarchy(boxes, items, n, scene, nullptr, withPool,
                                                                      bvh.editNodes(), bound);
    bvh.editPrimitives() = items;
    // The hierarchy is put together by hand here: the counts come last, once the build has
    // returned the number of nodes in use, and the checks depend on them.
    qzGenericBVHAccess::setCounts(bvh, std::int32_t(used), std::int32_t(n));
    return bvh;
  };
  const auto anyLeaf = [](const qzGenericBVH&, const qzGNode&, int) { return true; };
  // Without a small bound the tree has more than 2000 nodes, so each bound in the loop below
  // really cuts it short.
  ASSERT_GT(build(qzGNode::sRightMask, nullptr).getNoNodes(), 2000);
  for (std::uint32_t bound : {0u, 1u, 2u, 5u, 6u, 999u}) {
    SCOPED_TRACE(bound);
    const qzGenericBVH bvh = build(bound, nullptr);
    // Bound 5 allows the pairs (1, 2) and (3, 4) but not (5, 6), leaving 5 nodes; bound 6 allows
    // that pair too, giving 7. Bounds 0 and 1 leave just the root.
    EXPECT_EQ(bvh.getNoNodes(), int(bound % 2 == 0 ? bound + 1 : bound)) << "nodes are made in pairs up to the bound";
    EXPECT_EQ(bvhtest::checkHierarchy(bvh, boxes, anyLeaf), "");
    EXPECT_TRUE(sameHierarchy(bvh, build(bound, &pool))) << "a pool keeps the bound";
  }
}

TEST(BuilderHelpers, CellsAndRadixSort) {
  struct Case {
    float scaled;
    std::uint32_t last, cell;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Values are cut down to whole cells and clamped to 0 .. last; NaN counts as 0. 3e9 is past the
  // range of a signed 32-bit integer and still gives the last cell.
  for (const Case& c : {Case{kNaN, 127, 0}, Case{-0.5f, 127, 0}, Case{-3.0f, 127, 0}, Case{-inf, 127, 0},
                        Case{0.99f, 127, 0}, Case{1.0f, 127, 1}, Case{126.9f, 127, 126}, Case{127.0f, 127, 127},
                        Case{128.0f, 127, 127}, Case{inf, 127, 127}, Case{3e9f, (1u << 21) - 1, (1u << 21) - 1},
                        Case{5.5f, 0, 0}}) {
    EXPECT_EQ(qz::impl::gridCell(c.scaled, c.last), c.cell) << c.scaled;
  }

  std::mt19937_64 random(23);
  for (std::size_t n : {0u, 1u, 7u, 3000u}) {
    std::vector<std::uint64_t> keys(n), keyBuffer(n);
    std::vector<std::uint32_t> values(n), valueBuffer(n);
    // Each third key keeps just its top 4 bits, so it has at most 16 values and repeats often,
    // which makes a sort that is not stable show up in the values.
    for (std::size_t i = 0; i < n; ++i) keys[i] = random() >> (i % 3 == 0 ? 60 : 4); // many equal keys
    std::iota(values.begin(), values.end(), 0u);
    std::vector<std::uint32_t> expected = values;
    // This reads the unsorted keys through the indices, so it has to run before radixSortPairs
    // reorders keys in place.
    std::stable_sort(expected.begin(), expected.end(), [&](unsigned a, unsigned b) { return keys[a] < keys[b]; });
    std::vector<std::uint64_t> sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    qzBVHDetail::radixSortPairs(keys.data(), keyBuffer.data(), values.data(), valueBuffer.data(), n);
    // The sorted pairs must end up in the first arrays, not in the buffers, also for the lengths 0
    // and 1.
    EXPECT_EQ(values, expected) << n;
    EXPECT_EQ(keys, sortedKeys) << n;
  }
}

} // namespace
