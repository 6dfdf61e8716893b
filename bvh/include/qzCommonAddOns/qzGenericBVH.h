#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzGNode.h>

#include <cstdint>
#include <iosfwd>
#include <vector>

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
/// and sources): private helpers stay out of its face.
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
  friend struct qzGenericBVHAccess;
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
