// The point hierarchy: an in-place least-significant-digit radix sort of the
// caller's records by Morton code, then a tree cut from the sorted codes.
//
// The tree is the binary radix tree of the codes with a leaf threshold: a
// range of sorted points whose codes share their first k bits and differ in
// bit k + 1 splits where that bit turns from 0 to 1, and the split makes two
// child leaves when either part holds at least leafThreshold points;
// otherwise the range stays one leaf for good (its parts only get smaller).
// Points with equal codes are never separated. Child pairs are appended
// level by level (by the bit that splits them), left to right within a
// level, so node numbers follow the refinement order of the code bits.

#include "qzMiniBVHImpl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

using qz::meshlib::tMiniBVHImpl;

namespace {

using Node = qzPointSetProcessing::qzMiniBVHNode;

/// Sorts count records of stride floats (and their codes) by code, stably,
/// with one 8-bit digit per pass; all histograms come from one sweep. A
/// digit that every code shares moves nothing and is skipped; the sorted
/// records end in the caller's array.
template <class Code>
void radixSortRecords(float* points, std::vector<Code>& codes, std::size_t count, std::size_t stride) {
  constexpr int kDigits = int(sizeof(Code));
  std::vector<std::size_t> histograms(std::size_t(kDigits) * 256, 0);
  for (std::size_t i = 0; i < count; ++i)
    for (int d = 0; d < kDigits; ++d) ++histograms[std::size_t(d) * 256 + ((codes[i] >> (8 * d)) & 0xFF)];
  std::vector<float> otherRecords;
  std::vector<Code> otherCodes;
  float* from = points;
  float* to = nullptr;
  Code* fromCodes = codes.data();
  Code* toCodes = nullptr;
  const std::size_t recordBytes = stride * sizeof(float);
  for (int d = 0; d < kDigits; ++d) {
    std::size_t* histogram = histograms.data() + std::size_t(d) * 256;
    if (std::find(histogram, histogram + 256, count) != histogram + 256) continue;
    if (otherRecords.empty()) {
      otherRecords.resize(count * stride);
      otherCodes.resize(count);
    }
    to = from == points ? otherRecords.data() : points;
    toCodes = fromCodes == codes.data() ? otherCodes.data() : codes.data();
    std::size_t offset = 0;
    for (int b = 0; b < 256; ++b) offset += std::exchange(histogram[b], offset);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t slot = histogram[(fromCodes[i] >> (8 * d)) & 0xFF]++;
      std::memcpy(to + slot * stride, from + i * stride, recordBytes);
      toCodes[slot] = fromCodes[i];
    }
    std::swap(from, to);
    std::swap(fromCodes, toCodes);
  }
  if (from != points) {
    std::memcpy(points, from, count * recordBytes);
    std::memcpy(codes.data(), fromCodes, count * sizeof(Code));
  }
}

/// The nodes of the sorted codes; left[i] is the left child of inner node i.
template <class Code>
void buildNodes(const std::vector<Code>& codes, unsigned totalBits, unsigned leafThreshold,
                std::vector<Node>& nodes, std::vector<unsigned>& left) {
  struct Pending {
    unsigned node, first, last;
  };
  std::vector<std::vector<Pending>> levels(std::size_t(totalBits) + 1);
  const auto schedule = [&](unsigned node, unsigned first, unsigned last) {
    const Code differ = codes[first] ^ codes[last];
    if (differ == 0) return;
    const unsigned highest = unsigned(std::bit_width(differ)) - 1;
    levels[totalBits - highest].push_back({node, first, last});
  };
  const unsigned count = unsigned(codes.size());
  nodes.assign(1, Node());
  nodes[0].setLeaf(0, count);
  left.assign(1, 0);
  schedule(0, 0, count - 1);
  for (unsigned level = 1; level <= totalBits; ++level) {
    std::vector<Pending>& runs = levels[level];
    std::sort(runs.begin(), runs.end(), [](const Pending& a, const Pending& b) { return a.first < b.first; });
    const Code bit = Code(1) << (totalBits - level);
    for (const Pending& run : runs) {
      // The codes of the run agree above `bit`: those with it clear come first.
      const auto upper = std::partition_point(codes.begin() + run.first, codes.begin() + run.last + 1,
                                              [bit](Code c) { return (c & bit) == 0; });
      const unsigned split = unsigned(upper - codes.begin()) - 1;
      if (split - run.first + 1 < leafThreshold && run.last - split < leafThreshold) continue;
      const unsigned child = unsigned(nodes.size());
      nodes.emplace_back().setLeaf(run.first, split - run.first + 1);
      nodes.emplace_back().setLeaf(split + 1, run.last - split);
      left.push_back(0);
      left.push_back(0);
      left[run.node] = child;
      schedule(child, run.first, split);
      schedule(child + 1, split + 1, run.last);
    }
    std::vector<Pending>().swap(runs);
  }
}

template <class Code> void buildTree(tMiniBVHImpl& bvh, unsigned leafThreshold) {
  const std::size_t count = bvh.mNoPoints;
  std::vector<Code> codes(count);
  for (std::size_t i = 0; i < count; ++i) codes[i] = qz::meshlib::pointCode<Code>(bvh, i);
  radixSortRecords(bvh.mPoints, codes, count, bvh.mStride);
  std::vector<Node> nodes;
  std::vector<unsigned> left;
  buildNodes(codes, 3 * bvh.mBits, leafThreshold, nodes, left);
  // The final array, exactly as long as the tree; links point into it.
  bvh.mNodes = std::vector<Node>(nodes.begin(), nodes.end());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (left[i] != 0) bvh.mNodes[i].setNode(&bvh.mNodes[left[i]]);
  bvh.mCodes.assign(codes.begin(), codes.end());
}

} // namespace

using tMiniBVH = qzPointSetProcessing::qzMiniBVH;

tMiniBVH::qzMiniBVH() : mImpl(std::make_unique<Impl>()) {}
tMiniBVH::~qzMiniBVH() = default;
tMiniBVH::qzMiniBVH(qzMiniBVH&& other) noexcept : mImpl(std::exchange(other.mImpl, std::make_unique<Impl>())) {}
tMiniBVH& tMiniBVH::operator=(qzMiniBVH&& other) noexcept {
  if (this != &other) mImpl = std::exchange(other.mImpl, std::make_unique<Impl>());
  return *this;
}

void tMiniBVH::build(float* points, unsigned count, unsigned stride, unsigned bitsPerAxis, unsigned leafThreshold) {
  Impl& b = *mImpl;
  b.mPoints = points;
  b.mStride = stride;
  b.mNoPoints = count;
  const float inf = std::numeric_limits<float>::infinity();
  b.mBoundsMin = Wm4::Vector3<float>(inf, inf, inf);
  b.mBoundsMax = Wm4::Vector3<float>(-inf, -inf, -inf);
  for (std::size_t i = 0; i < count; ++i) {
    float* p = points + i * stride;
    qz::meshlib::setMark(p, false);
    for (int a = 0; a < 3; ++a) {
      if (p[a] < b.mBoundsMin[a]) b.mBoundsMin[a] = p[a];
      if (p[a] > b.mBoundsMax[a]) b.mBoundsMax[a] = p[a];
    }
  }
  b.mBits = std::min(bitsPerAxis, 21u);
  const Wm4::Vector3<float> extent = b.mBoundsMax - b.mBoundsMin;
  b.mCubeEdge = std::max(extent[0], std::max(extent[1], extent[2]));
  b.mBoundsCenter = 0.5f * (b.mBoundsMin + b.mBoundsMax);
  const float half = 0.5f * b.mCubeEdge;
  b.mCubeOrigin = b.mBoundsCenter - Wm4::Vector3<float>(half, half, half);
  const float cells = std::ldexp(1.0f, int(b.mBits));
  // A zero extent makes the scale infinite: every offset is then 0 or NaN,
  // both cell 0, and the root stays one leaf.
  b.mGridScale = cells / b.mCubeEdge;
  b.mMaxCell64 = (std::uint64_t(1) << b.mBits) - 1;
  b.mMaxCell32 = std::uint32_t(b.mMaxCell64);

  if (count == 0) {
    b.mNodes.clear();
    b.mCodes.clear();
  } else if (b.mBits <= 10) {
    buildTree<std::uint32_t>(b, leafThreshold);
  } else {
    buildTree<std::uint64_t>(b, leafThreshold);
  }
  b.mNoNodes = unsigned(b.mNodes.size());
  b.mNodeBoxes.resize(b.mNoNodes);
}

bool tMiniBVH::check() const {
  const Impl& b = *mImpl;
  std::vector<bool> pointSeen(b.mNoPoints, false);
  for (unsigned i = 0; i < b.mNoNodes; ++i) {
    const Node& node = b.mNodes[i];
    if (!node.isLeaf()) continue;
    const std::uint64_t first = node.getFirstPrimIdx(), end = first + node.getNoPrimitives();
    if (end > b.mNoPoints) return false;
    for (std::uint64_t k = first; k < end; ++k) {
      if (pointSeen[k]) return false;
      pointSeen[k] = true;
    }
  }
  if (std::find(pointSeen.begin(), pointSeen.end(), false) != pointSeen.end()) return false;
  if (b.mNoNodes == 0) return b.mNoPoints == 0;
  std::vector<bool> nodeSeen(b.mNoNodes, false);
  std::vector<unsigned> pending{0};
  while (!pending.empty()) {
    const unsigned i = pending.back();
    pending.pop_back();
    if (nodeSeen[i]) return false;
    nodeSeen[i] = true;
    const Node& node = b.mNodes[i];
    if (node.isLeaf()) continue;
    const Node* leftNode = node.leftChildNode();
    if (leftNode < b.mNodes.data() || leftNode + 1 >= b.mNodes.data() + b.mNoNodes) return false;
    const unsigned leftIndex = b.leftIndex(node);
    pending.push_back(leftIndex + 1);
    pending.push_back(leftIndex);
  }
  return true;
}

void tMiniBVH::computeBBoxes(const float* radii, unsigned radiusStride) {
  Impl& b = *mImpl;
  // Children always follow their parent in the array.
  for (unsigned i = b.mNoNodes; i-- > 0;) {
    const Node& node = b.mNodes[i];
    qzBBox box;
    if (node.isLeaf()) {
      const std::size_t first = node.getFirstPrimIdx(), end = first + node.getNoPrimitives();
      for (std::size_t k = first; k < end; ++k) {
        const float* p = b.point(k);
        const float r = radii[k * radiusStride];
        box.selfUnion(qzBBox::Make(p[0] - r, p[1] - r, p[2] - r, p[0] + r, p[1] + r, p[2] + r));
      }
    } else {
      const unsigned left = b.leftIndex(node);
      box = b.mNodeBoxes[left].bboxUnion(b.mNodeBoxes[left + 1]);
    }
    b.mNodeBoxes[i] = box;
  }
}

unsigned tMiniBVH::getNoNodes() const { return mImpl->mNoNodes; }
const qzPointSetProcessing::qzMiniBVHNode& tMiniBVH::getNode(unsigned i) const { return mImpl->mNodes[i]; }
qzPointSetProcessing::qzMiniBVHNode& tMiniBVH::getNode(unsigned i) { return mImpl->mNodes[i]; }
const qzBBox& tMiniBVH::getNodeBBox(unsigned i) const { return mImpl->mNodeBoxes[i]; }
