#pragma once

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzCommonAddOnsExport.h>

#include <Wm4/Vector3.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace qz {
class ConcurrentPool;
class qzIndexBuffer;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// One node of a binary hierarchy: a box and two words, a format that the
/// renderers, the four-wide hierarchy and the callers in other libraries
/// read directly.
///
/// word0: bits 31-30 the axis code of an inner node (the pre-shifted
/// qzBBox::tAxis) or 0xC0000000 for a leaf; bits 29-0 the left child's index
/// (inner node) or the first position of the leaf's range in the primitive
/// index array. word1: for a leaf the primitive count (the whole word); for
/// an inner node bits 27-0 the right child's index and bits 31-28 an
/// optional split position q (min + extent x q / 15 on the axis).
struct qzGNode {
  static constexpr std::uint32_t sLeafMark = 0xC0000000u;
  static constexpr std::uint32_t sLeftMask = 0x3FFFFFFFu;
  static constexpr std::uint32_t sRightMask = 0x0FFFFFFFu;

  const qzBBox& getBBox() const { return bbox; }
  void setBBox(const qzBBox& box) { bbox = box; }
  std::uint32_t getAxis() const { return word0 & sLeafMark; }
  bool isLeaf() const { return (word0 & sLeafMark) == sLeafMark; }
  std::uint32_t getLeftChildIdx() const { return word0 & sLeftMask; }
  std::uint32_t getPrimStartIdx() const { return word0 & sLeftMask; }
  std::uint32_t getRightChildIdx() const { return word1 & sRightMask; }
  std::uint32_t getNoPrimitives() const { return word1; }
  float getSplitPlane() const {
    const qzBBox::tAxis axis = static_cast<qzBBox::tAxis>(getAxis());
    const int i = qzBBox::axisIndex(axis);
    return bbox.getMinPoint()[i] + bbox.getExtent(axis) * float(word1 >> 28) / 15.0f;
  }
  /// start is not masked.
  void setLeaf(std::uint32_t start, std::uint32_t count) {
    word0 = start | sLeafMark;
    word1 = count;
  }
  /// right is stored unmasked; the split position is not kept.
  void setNode(qzBBox::tAxis axis, std::uint32_t left, std::uint32_t right, float /*splitPlane*/) {
    word0 = std::uint32_t(axis) | (left & sLeftMask);
    word1 = right;
  }

  qzBBox bbox;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
};

static_assert(sizeof(qzGNode) == 32, "a node is eight 32-bit words");
static_assert(offsetof(qzGNode, bbox) == 0 && offsetof(qzGNode, word0) == 24 && offsetof(qzGNode, word1) == 28,
              "readers take the node words at fixed offsets");

/// A binary bounding-volume hierarchy over primitives that are only indices
/// into the caller's own set: one flat node array (node 0 the root, the
/// children of an inner node adjacent, left first) and the primitive index
/// array that leaves address by range. Filled by qzGenericBVHBuilder or
/// qzLinearGenericBVHBuilder; a plain value owned by its caller, one thread
/// at a time. Indices are not checked: they are the caller's to keep in
/// range. Limits of the node format: 2^28 nodes, ranges starting below 2^30.
///
/// The statistics, the summary operator and print need at least the root
/// and write to std::cout (diagnostics, not the process log).
///
/// The library exports the public members only (here and in the builders
/// and sources below): private helpers stay out of its face.
class qzGenericBVH {
public:
  qzGenericBVH() = default;
  qzGenericBVH(const qzGenericBVH&) = default;
  qzGenericBVH& operator=(const qzGenericBVH&) = default;
  QZCOMMONADDONS_EXPORT qzGenericBVH(qzGenericBVH&& other) noexcept;
  QZCOMMONADDONS_EXPORT qzGenericBVH& operator=(qzGenericBVH&& other) noexcept;
  ~qzGenericBVH() = default;

  const qzGNode& getNode(unsigned i) const { return nodes[i]; }
  qzGNode& getNode(unsigned i) { return nodes[i]; }
  unsigned getPrimitive(unsigned i) const { return primitives[i]; }
  const std::vector<qzGNode>& getNodes() const { return nodes; }
  std::vector<qzGNode>& editNodes() { return nodes; }
  const std::vector<std::uint32_t>& getPrimitives() const { return primitives; }
  std::vector<std::uint32_t>& editPrimitives() { return primitives; }
  /// Nodes in use, counted from the root; the array may be longer.
  int getNoNodes() const { return noNodes; }
  int getNoPrimitives() const { return noPrimitives; }

  /// Exchanges the counts, and the arrays unless other is this hierarchy.
  QZCOMMONADDONS_EXPORT void swapBVH(qzGenericBVH& other);
  /// Counts 0, both arrays emptied and their storage released.
  QZCOMMONADDONS_EXPORT void clearBVH();
  /// Bytes held: node capacity x 32 + primitive capacity x 4 + 8.
  QZCOMMONADDONS_EXPORT std::uint64_t getMemoryUsed() const;

  /// Node and leaf counts, the smallest, largest and mean primitive count of
  /// the leaves. Writes "max at lvl:" and the depth of the first leaf (depth
  /// first, left first) holding the most primitives to std::cout.
  QZCOMMONADDONS_EXPORT void getBVHInfo(int& nodes, int& leaves, int& minPrims, int& maxPrims, float& avgPrims) const;
  /// The tree, one line per node and one line of indices per leaf, to std::cout.
  QZCOMMONADDONS_EXPORT void print() const;

private:
  friend class qzGenericBVHBuilder;
  friend class qzLinearGenericBVHBuilder;
  friend struct qzGenericBVHTestAccess;
  friend QZCOMMONADDONS_EXPORT std::ostream& operator<<(std::ostream& stream, const qzGenericBVH& bvh);

  struct tInfo {
    int leaves = 0;
    std::uint32_t minPrims = 0xFFFFFFFFu;
    std::uint32_t maxPrims = 0;
    double sum = 0.0;
    int maxDepth = 0;
  };

  /// Grows the array to (i + 1024) with the low ten bits cleared when i lies
  /// at or beyond its end; the new nodes hold the empty box and zero words.
  qzGNode& getOrCreateNode(unsigned i) {
    if (i >= nodes.size()) nodes.resize((std::size_t(i) + 1024u) & ~std::size_t(1023u));
    return nodes[i];
  }
  void setNode(unsigned i, const qzGNode& node) { getOrCreateNode(i) = node; }
  void getBVHInfoIter(unsigned node, int depth, tInfo& info) const;
  /// Statistics and the "max at lvl:" line, shared by getBVHInfo and <<.
  tInfo collectInfo() const;
  void printNode(unsigned node, int depth) const;

  std::vector<std::uint32_t> primitives;
  std::vector<qzGNode> nodes;
  std::int32_t noPrimitives = 0;
  std::int32_t noNodes = 0;
};

/// "<nodes> nodes. <leaves>(<max>,<min>,<avg>) leaves (max, min, avg):" on
/// the given stream, no line end; the "max at lvl:" line goes to std::cout.
QZCOMMONADDONS_EXPORT std::ostream& operator<<(std::ostream& stream, const qzGenericBVH& bvh);

/// Cost of a node in the surface-area builder: f(box, primitive count).
class QZCOMMONADDONS_EXPORT qzSAHFunctionoid {
public:
  virtual float f(const qzBBox& box, unsigned count) const = 0;
  virtual ~qzSAHFunctionoid();
};

/// halfArea(box) x (count + 4): an empty side costs +infinity and never wins.
class QZCOMMONADDONS_EXPORT qzDefaultSAH : public qzSAHFunctionoid {
public:
  float f(const qzBBox& box, unsigned count) const override;
};

/// One primitive per triangle of an indexed triangle list: triangle i takes
/// entries 3i, 3i + 1, 3i + 2 of the index buffer. Holds the two buffers
/// without owning them; they must outlive the container and any build
/// reading it. Index buffers come from files: a triangle with an index that
/// is not a vertex of the vertex buffer, or whose buffers hold no data in
/// memory, gets the empty box. 16-bit index buffers are read as such.
class qzBVHTriangleContainer {
public:
  /// The mesh's two buffers (none for a null mesh).
  QZCOMMONADDONS_EXPORT explicit qzBVHTriangleContainer(const qz::qzTriMesh* mesh);
  QZCOMMONADDONS_EXPORT qzBVHTriangleContainer(const qz::qzVertexBuffer* vertices, const qz::qzIndexBuffer* indices);

  /// Index count / 3; 0 without an index buffer.
  QZCOMMONADDONS_EXPORT unsigned getQuantity() const;
  /// The empty box expanded by the triangle's three vertex positions.
  QZCOMMONADDONS_EXPORT qzBBox getBBox(unsigned i) const;

private:
  const qz::qzVertexBuffer* vertices;
  const qz::qzIndexBuffer* indices;
};

/// One primitive per mesh: the box of all vertex positions of each mesh,
/// computed at construction (a mesh without vertices, or without vertex data
/// in memory, gives the empty box).
class qzBVHMeshContainer {
public:
  QZCOMMONADDONS_EXPORT explicit qzBVHMeshContainer(const std::vector<qz::qzTriMesh*>& meshes);

  unsigned getQuantity() const { return unsigned(boxes.size()); }
  const qzBBox& getBBox(unsigned i) const { return boxes[i]; }

private:
  std::vector<qzBBox> boxes;
};

/// Top-down surface-area builder: a node splits at the cheapest of 3 x 128
/// binned planes over its box under the cost function; a node becomes a
/// leaf at 16 primitives or fewer, at depth 32, or (up to 1024 primitives)
/// where no split is cheaper. Above 1024 primitives a node always splits:
/// at its cheapest plane, or at the median centre along its longest axis
/// when no plane has primitives on both sides. Feed it with setPrimitives
/// (or fill the item fields and sceneBBox directly), then build.
///
/// Threads: one build at a time per builder. Builds of many primitives run
/// their top levels and subtrees on the worker pool (setConcurrentPool),
/// the calling thread waiting; the hierarchy is the same for any number of
/// workers.
class qzGenericBVHBuilder {
public:
  static constexpr unsigned sMaxLeafSize = 16;
  static constexpr unsigned sMaxDepth = 32;
  static constexpr unsigned sLargeNodeAbove = 1024;

  QZCOMMONADDONS_EXPORT qzGenericBVHBuilder();
  /// Sized for the source (empty boxes, zero items); not yet filled.
  template <typename Source> explicit qzGenericBVHBuilder(const Source& source) : qzGenericBVHBuilder() {
    sizeFor(source.getQuantity());
  }
  qzGenericBVHBuilder(const qzGenericBVHBuilder&) = delete;
  qzGenericBVHBuilder& operator=(const qzGenericBVHBuilder&) = delete;
  QZCOMMONADDONS_EXPORT ~qzGenericBVHBuilder();

  /// The items of the source: boxes, identity order, their union as sceneBBox.
  template <typename Source> void setPrimitives(const Source& source) {
    const unsigned n = source.getQuantity();
    resizeItems(int(n));
    sceneBBox = qzBBox();
    for (unsigned i = 0; i < n; ++i) {
      itemBBoxes[i] = source.getBBox(i);
      items[i] = i;
      sceneBBox.selfUnion(itemBBoxes[i]);
    }
  }
  /// The pool whose workers build large hierarchies, not owned; null for
  /// the calling thread alone. Until set, the process-wide pool while the
  /// system library is initialised in full mode.
  void setConcurrentPool(qz::ConcurrentPool* pool) {
    concurrentPool = pool;
    poolChosen = true;
  }
  /// Builds over the items; bvh's previous content is replaced. The caller
  /// guarantees that sceneBBox contains every item box and that items is a
  /// permutation of 0 .. noItems - 1.
  QZCOMMONADDONS_EXPORT void build(qzGenericBVH& bvh);

  std::vector<qzBBox> itemBBoxes;
  std::vector<std::uint32_t> items;
  std::uint32_t noItems = 0;
  qzBBox sceneBBox;

private:
  void sizeFor(unsigned n) {
    itemBBoxes.assign(n, qzBBox());
    items.assign(n, 0);
    noItems = n;
  }
  /// Item boxes (new ones empty) and items (new entries 0) to n.
  void resizeItems(int n) {
    const std::size_t size = n > 0 ? std::size_t(n) : 0;
    itemBBoxes.resize(size);
    items.resize(size);
    noItems = std::uint32_t(size);
  }
  /// A cost function the caller owns, in place of the current one.
  void setSAH(const qzSAHFunctionoid* function) { sah = function; }

  std::unique_ptr<qzDefaultSAH> defaultSAH;
  const qzSAHFunctionoid* sah = nullptr;
  qz::ConcurrentPool* concurrentPool = nullptr;
  bool poolChosen = false;
};

/// Linear builder: primitive centres quantised on a cubic grid over the
/// scene, sorted by their Morton codes, the tree formed from the bit at
/// which neighbouring codes first differ (node numbers level by level, left
/// to right), boxes bottom-up, then every subtree of at most
/// maxPrimitivesPerLeaf primitives merged into one leaf and the node array
/// compacted. Primitives with equal codes share one leaf however many they
/// are. The build consumes items, so feed the builder again before another
/// build. Threads: one build at a time per builder; builds of many
/// primitives compute and sort their codes on the worker pool
/// (setConcurrentPool), the calling thread waiting, with the same result.
class qzLinearGenericBVHBuilder {
public:
  static constexpr unsigned sMaxBitsPerAxis = 21;

  qzLinearGenericBVHBuilder() = default;
  qzLinearGenericBVHBuilder(const qzLinearGenericBVHBuilder&) = default;
  qzLinearGenericBVHBuilder(qzLinearGenericBVHBuilder&&) = default;
  qzLinearGenericBVHBuilder& operator=(const qzLinearGenericBVHBuilder&) = default;
  qzLinearGenericBVHBuilder& operator=(qzLinearGenericBVHBuilder&&) = default;
  ~qzLinearGenericBVHBuilder() = default;

  /// 0 is taken as 1.
  void setMaxPrimitivesPerLeaf(unsigned n) { maxPrimitivesPerLeaf = n == 0 ? 1 : n; }
  unsigned getMaxPrimitivesPerLeaf() const { return maxPrimitivesPerLeaf; }
  /// The pool whose workers build large hierarchies, not owned; null for
  /// the calling thread alone. Until set, the process-wide pool while the
  /// system library is initialised in full mode.
  void setConcurrentPool(qz::ConcurrentPool* pool) {
    concurrentPool = pool;
    poolChosen = true;
  }

  template <typename Source> void setPrimitives(const Source& source) {
    noItems = source.getQuantity();
    sceneBBox = qzBBox();
    itemBBoxes.resize(noItems);
    items.resize(noItems);
    itemCenters.resize(noItems);
    for (std::uint32_t i = 0; i < noItems; ++i) {
      const qzBBox box = source.getBBox(i);
      itemBBoxes[i] = box;
      itemCenters[i] = (box.getMaxPoint() + box.getMinPoint()) * 0.5f;
      sceneBBox.selfUnion(box);
      items[i] = i;
    }
  }

  /// Builds with bitsPerAxis grid bits per axis (above 21 taken as 21).
  /// stopFlag, when not null, may be set by another thread while the build
  /// runs: the build then stops at its next check and returns false. Also
  /// false when the node format cannot hold the tree (more than 2^27
  /// distinct codes or 2^30 primitives). bvh is replaced only by a complete
  /// build, which returns true.
  QZCOMMONADDONS_EXPORT bool build(qzGenericBVH& bvh, bool* stopFlag, unsigned bitsPerAxis);

  std::vector<qzBBox> itemBBoxes;
  std::vector<std::uint32_t> items;
  std::vector<Wm4::Vector3<float>> itemCenters;
  qzBBox sceneBBox;
  std::uint32_t noItems = 0;

private:
  template <typename Code> bool buildWithCodes(qzGenericBVH& bvh, bool* stopFlag, unsigned bits);

  std::uint32_t maxPrimitivesPerLeaf = 4;
  qz::ConcurrentPool* concurrentPool = nullptr;
  bool poolChosen = false;
};
