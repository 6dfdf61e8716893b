// Top-down surface-area builder. Nodes of at most 1024 primitives are split
// at the cheapest boundary between 128 bins per axis (binned SAH in the form
// of I. Wald, "On fast Construction of SAH-based Bounding Volume
// Hierarchies", 2007); larger nodes at the median centre along their longest
// axis, found by a radix sort of the centres.
#include <qzCommonAddOns/qzGenericBVH.h>

#include "qzBVHDetail.h"

#include <limits>
#include <utility>

namespace {

using qzBVHDetail::cellOf;

inline float centreOn(const qzBBox& box, int axis) { return (box.getMaxPoint()[axis] + box.getMinPoint()[axis]) * 0.5f; }

} // namespace

qzSAHFunctionoid::~qzSAHFunctionoid() = default;

float qzDefaultSAH::f(const qzBBox& box, unsigned count) const { return box.halfArea() * float(count + 4); }

qzGenericBVHBuilder::qzGenericBVHBuilder()
    : binCounts(3 * 128, 0), leftBinBBoxes(3 * 128), rightBinBBoxes(3 * 128),
      defaultSAH(std::make_unique<qzDefaultSAH>()), sah(defaultSAH.get()) {}

qzGenericBVHBuilder::~qzGenericBVHBuilder() = default;

void qzGenericBVHBuilder::build(qzGenericBVH& bvh) {
  // Callers may fill the item fields themselves: the sort scratch follows.
  if (sortedIdx.size() < noItems) {
    sortedIdx.resize(noItems);
    sortBuffer.resize(noItems);
    sortKeys.resize(noItems);
    sortKeysBuffer.resize(noItems);
  }
  bvh.noNodes = 0;
  bvh.noPrimitives = std::int32_t(noItems);
  if (noItems > bvh.nodes.size()) bvh.nodes.reserve((std::size_t(noItems) + 1023u) & ~std::size_t(1023u));
  bvh.nodes.clear();
  bvh.nodes.resize(1024);
  bvh.nodes[0].setBBox(sceneBBox);
  bvh.noNodes = 1;
  buildIter(0, bvh, 0, noItems, 0);
  bvh.primitives.assign(items.begin(), items.begin() + noItems);
}

void qzGenericBVHBuilder::buildIter(unsigned node, qzGenericBVH& bvh, unsigned first, unsigned count,
                                    unsigned depth) {
  if (count <= sMaxLeafSize || depth >= sMaxDepth) {
    bvh.nodes[node].setLeaf(first, count);
    return;
  }
  const qzBBox box = bvh.nodes[node].getBBox();
  qzBBox::tAxis axis = qzBBox::eAxisX;
  float position = 0.0f;
  if (count > sMedianAbove) {
    box.getMaxExtent(axis);
    findMedianSplit(box, first, count, axis, position);
  } else {
    computeBinning(box, first, count);
    if (!findSplitPlane(box, count, axis, position)) {
      bvh.nodes[node].setLeaf(first, count);
      return;
    }
  }
  splitNode(node, bvh, first, count, axis, position, depth);
}

void qzGenericBVHBuilder::computeBinning(const qzBBox& box, unsigned first, unsigned count) {
  std::fill(binCounts.begin(), binCounts.end(), 0u);
  std::fill(leftBinBBoxes.begin(), leftBinBBoxes.end(), qzBBox());
  const std::uint32_t offsets[3] = {0, yBinsOffset, zBinsOffset};
  float scale[3];
  for (int a = 0; a < 3; ++a) scale[a] = float(noBins) / (box.getMaxPoint()[a] - box.getMinPoint()[a]);
  for (unsigned i = first; i < first + count; ++i) {
    const qzBBox& itemBox = itemBBoxes[items[i]];
    for (int a = 0; a < 3; ++a) {
      const std::uint32_t k = offsets[a] + cellOf((centreOn(itemBox, a) - box.getMinPoint()[a]) * scale[a], noBins - 1);
      ++binCounts[k];
      leftBinBBoxes[k].selfUnion(itemBox);
    }
  }
  // Both arrays hold the same per-bin unions before their sweeps.
  std::copy(leftBinBBoxes.begin(), leftBinBBoxes.end(), rightBinBBoxes.begin());
  for (int a = 0; a < 3; ++a) {
    std::uint32_t* counts = &binCounts[offsets[a]];
    qzBBox* left = &leftBinBBoxes[offsets[a]];
    qzBBox* right = &rightBinBBoxes[offsets[a]];
    for (std::uint32_t i = 1; i < noBins; ++i) {
      counts[i] += counts[i - 1];
      left[i].selfUnion(left[i - 1]);
      right[noBins - 1 - i].selfUnion(right[noBins - i]);
    }
  }
}

bool qzGenericBVHBuilder::findSplitPlane(const qzBBox& box, unsigned count, qzBBox::tAxis& axis,
                                         float& position) const {
  float best = std::numeric_limits<float>::infinity();
  std::uint32_t bestIndex = 0;
  for (std::uint32_t offset : {0u, yBinsOffset, zBinsOffset}) {
    for (std::uint32_t j = 0; j + 1 < noBins; ++j) {
      const std::uint32_t k = offset + j;
      const float cost =
          sah->f(leftBinBBoxes[k], binCounts[k]) + sah->f(rightBinBBoxes[k + 1], count - binCounts[k]);
      if (cost < best) {
        best = cost;
        bestIndex = k;
      }
    }
  }
  if (sah->f(box, count) <= best) return false;
  std::uint32_t offset = 0;
  axis = qzBBox::eAxisX;
  if (bestIndex >= zBinsOffset) {
    offset = zBinsOffset;
    axis = qzBBox::eAxisZ;
  } else if (bestIndex >= yBinsOffset) {
    offset = yBinsOffset;
    axis = qzBBox::eAxisY;
  }
  const int a = qzBBox::axisIndex(axis);
  position = box.getMinPoint()[a] + (box.getExtent(axis) * float(bestIndex - offset + 1)) / float(noBins);
  return true;
}

void qzGenericBVHBuilder::findMedianSplit(const qzBBox& box, unsigned first, unsigned count, qzBBox::tAxis axis,
                                          float& position) {
  const int a = qzBBox::axisIndex(axis);
  for (unsigned j = 0; j < count; ++j) {
    sortKeys[j] = centreOn(itemBBoxes[items[first + j]], a) - box.getMinPoint()[a];
    sortedIdx[j] = j;
  }
  qzBVHDetail::radixSortPairs(sortKeys.data(), sortKeysBuffer.data(), sortedIdx.data(), sortBuffer.data(), count);
  position = centreOn(itemBBoxes[items[first + sortedIdx[count / 2]]], a);
}

void qzGenericBVHBuilder::splitNode(unsigned node, qzGenericBVH& bvh, unsigned first, unsigned count,
                                    qzBBox::tAxis axis, float position, unsigned depth) {
  const std::uint32_t left = std::uint32_t(bvh.noNodes);
  const std::uint32_t right = left + 1;
  // Right child indices have 28 bits: beyond them the subtree stays a leaf.
  if (right > qzGNode::sRightMask) {
    bvh.nodes[node].setLeaf(first, count);
    return;
  }
  const int a = qzBBox::axisIndex(axis);
  qzBBox leftBox, rightBox;
  unsigned i = first;
  unsigned j = first + count - 1;
  for (unsigned step = 0; step < count; ++step) {
    const qzBBox& itemBox = itemBBoxes[items[i]];
    // A NaN centre fails the comparison and goes right.
    if (centreOn(itemBox, a) <= position) {
      leftBox.selfUnion(itemBox);
      ++i;
    } else {
      rightBox.selfUnion(itemBox);
      std::swap(items[i], items[j]);
      --j;
    }
  }
  bvh.noNodes += 2;
  bvh.getOrCreateNode(right).setBBox(rightBox);
  bvh.nodes[left].setBBox(leftBox);
  bvh.nodes[node].setNode(axis, left, right, position);
  buildIter(left, bvh, first, i - first, depth + 1);
  buildIter(right, bvh, i, first + count - i, depth + 1);
}
