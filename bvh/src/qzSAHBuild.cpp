// Top-down surface-area build (binned SAH in the form of I. Wald, "On fast
// Construction of SAH-based Bounding Volume Hierarchies", 2007).
//
// The primitives are copied once into 32-byte records (box and index) that
// the build reorders, so that every node reads its primitives in sequence
// instead of through the index array.
//
// Nodes of up to 1024 primitives split at the cheapest boundary between 128
// bins per axis over the node box. Only the bins that received primitives
// are swept: between two such bins every candidate plane has the same two
// sides and the same cost, and ties keep the first candidate, so evaluating
// the first plane of each run picks the same plane as sweeping all 3 x 127.
// Larger nodes use the same bins, counted chunk by chunk, and always split:
// at the cheapest plane, or at the median centre of the longest axis when no
// plane has primitives on both sides; their partition is stable.
//
// A large build splits its top levels level by level, each level's chunks on
// the worker pool, then builds the subtrees below on the workers, each into
// its own node array. Every node's split depends on its primitives alone and
// chunks are merged in their order, and the subtrees' arrays are laid out in
// the order the depth-first build on one thread numbers them: the hierarchy
// does not depend on the number of threads.
#include "qzSAHBuild.h"

#include "qzBVHDetail.h"
#include "qzBVHParallel.h"

#include <qzSceneGraph/qzMortonCode.h>

#include <algorithm>
#include <bit>
#include <emmintrin.h>
#include <limits>
#include <memory>

namespace qzBVHDetail {

namespace {

constexpr std::uint32_t kLeafSize = qzGenericBVHBuilder::sMaxLeafSize;
constexpr std::uint32_t kMaxDepth = qzGenericBVHBuilder::sMaxDepth;
constexpr std::uint32_t kSmallNode = qzGenericBVHBuilder::sLargeNodeAbove;
constexpr std::uint32_t kBins = 128;
// Chunks of large nodes: their bins and partitions are merged in chunk
// order, so the size must not depend on the thread count.
constexpr std::uint32_t kChunk = 16384;
// Below this many primitives the calling thread builds alone.
constexpr std::uint32_t kParallelFrom = 32768;
constexpr std::uint32_t kMinGrain = 8192;
// Up to this many primitives the node count stays below the node format's
// 2^28: larger builds run as one subtree, which applies the format's limit.
constexpr std::uint32_t kParallelBelow = 1u << 26;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct alignas(16) Record {
  float lo[3];
  std::uint32_t id;
  float hi[3];
  float zero;
};
static_assert(sizeof(Record) == 32, "two SSE registers per record");

struct Box4 {
  __m128 lo, hi;
};

inline Box4 emptyBox() { return {_mm_set1_ps(kInf), _mm_set1_ps(-kInf)}; }
// self ∪= b in the operand order of qzBBox::selfUnion (minps returns its
// second operand when either is NaN), so that NaN bounds come out alike.
inline void unite(Box4& self, const Box4& b) {
  self.lo = _mm_min_ps(b.lo, self.lo);
  self.hi = _mm_max_ps(b.hi, self.hi);
}
// Lane 3 of lo holds the index bits: the unions carry it along unread.
inline Box4 boxOf(const Record& r) { return {_mm_load_ps(r.lo), _mm_load_ps(r.hi)}; }
inline Box4 toBox4(const qzBBox& b) {
  const qzBBox::Point &lo = b.getMinPoint(), &hi = b.getMaxPoint();
  return {_mm_setr_ps(lo[0], lo[1], lo[2], 0.0f), _mm_setr_ps(hi[0], hi[1], hi[2], 0.0f)};
}
inline qzBBox toBBox(const Box4& b) {
  alignas(16) float lo[4], hi[4];
  _mm_store_ps(lo, b.lo);
  _mm_store_ps(hi, b.hi);
  return qzBBox::Make(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}
inline float halfArea(const Box4& b) {
  alignas(16) float e[4];
  _mm_store_ps(e, _mm_sub_ps(b.hi, b.lo));
  return e[0] * (e[1] + e[2]) + e[1] * e[2];
}
// (max + min) x 0.5 per axis; the index lane is cleared first, since its
// bits may read as a denormal, which is slow to add.
inline __m128 centreOf(const Record& r) {
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  return _mm_mul_ps(_mm_add_ps(_mm_load_ps(r.hi), _mm_and_ps(_mm_load_ps(r.lo), xyz)), _mm_set1_ps(0.5f));
}
inline float centreOn(const Record& r, int axis) { return (r.hi[axis] + r.lo[axis]) * 0.5f; }

/// qzDefaultSAH's cost.
struct DefaultCost {
  float operator()(const Box4& box, std::uint32_t count) const { return halfArea(box) * float(count + 4); }
};
/// Another cost function, through its virtual call.
struct FunctionCost {
  const qzSAHFunctionoid* function;
  float operator()(const Box4& box, std::uint32_t count) const { return function->f(toBBox(box), count); }
};

/// The bins of a node box: the cell of a centre on every axis.
struct BinFrame {
  __m128 minimum, scale;
  float min[3], scaleOf[3];

  explicit BinFrame(const qzBBox& box) {
    for (int a = 0; a < 3; ++a) {
      min[a] = box.getMinPoint()[a];
      scaleOf[a] = float(kBins) / (box.getMaxPoint()[a] - box.getMinPoint()[a]);
    }
    minimum = _mm_setr_ps(min[0], min[1], min[2], 0.0f);
    scale = _mm_setr_ps(scaleOf[0], scaleOf[1], scaleOf[2], 0.0f);
  }
  /// gridCell((centre - min) x scale, 127) on every axis: NaN and negative
  /// offsets to 0, large ones to 127, the rest truncated.
  void cells(const Record& r, int (&out)[4]) const {
    __m128 s = _mm_mul_ps(_mm_sub_ps(centreOf(r), minimum), scale);
    s = _mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), _mm_set1_ps(float(kBins - 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(s));
  }
  std::uint32_t cellOn(const Record& r, int axis) const {
    return qz::impl::gridCell((centreOn(r, axis) - min[axis]) * scaleOf[axis], kBins - 1);
  }
};

/// Primitive counts and box unions of all 3 x 128 bins of a large node's chunk.
struct DenseBins {
  std::uint32_t counts[3][kBins];
  Box4 boxes[3][kBins];

  void fill(const Record* records, std::size_t begin, std::size_t end, const BinFrame& frame) {
    for (int a = 0; a < 3; ++a)
      for (std::uint32_t k = 0; k < kBins; ++k) {
        counts[a][k] = 0;
        boxes[a][k] = emptyBox();
      }
    int cell[4];
    for (std::size_t i = begin; i < end; ++i) {
      frame.cells(records[i], cell);
      const Box4 box = boxOf(records[i]);
      for (int a = 0; a < 3; ++a) {
        ++counts[a][cell[a]];
        unite(boxes[a][cell[a]], box);
      }
    }
  }
  void merge(const DenseBins& other) {
    for (int a = 0; a < 3; ++a)
      for (std::uint32_t k = 0; k < kBins; ++k) {
        counts[a][k] += other.counts[a][k];
        unite(boxes[a][k], other.boxes[a][k]);
      }
  }
};

/// One worker's scratch: the sparse bins of small nodes (empty between
/// nodes: every sweep empties the bins it reads) and a large node's bins.
struct Scratch {
  std::uint32_t counts[3][kBins];
  Box4 boxes[3][kBins];
  std::uint64_t used[3][2];
  std::uint32_t runBin[kBins];
  std::uint32_t runCount[kBins];
  Box4 runBox[kBins];
  Box4 suffix[kBins + 1];
  DenseBins merged, chunk;
  std::vector<std::uint32_t> keys;

  Scratch() {
    for (int a = 0; a < 3; ++a) {
      for (std::uint32_t k = 0; k < kBins; ++k) {
        counts[a][k] = 0;
        boxes[a][k] = emptyBox();
      }
      used[a][0] = used[a][1] = 0;
    }
  }
};

/// How a large node's primitives go left: by their bin on the axis, or by
/// their centre against a position (NaN centres go right).
struct Rule {
  int axis;
  bool byBin;
  std::uint32_t lastLeftBin;
  float position;
  const BinFrame* frame;

  bool goesLeft(const Record& r) const {
    return byBin ? frame->cellOn(r, axis) <= lastLeftBin : centreOn(r, axis) <= position;
  }
};

/// A chunk's side of a large node's partition: the left records at the
/// chunk's start of the scratch array, the right ones from its end down.
struct ChunkSplit {
  std::uint32_t leftCount = 0;
  Box4 left = emptyBox(), right = emptyBox();
};

ChunkSplit partitionChunk(const Record* records, Record* scratch, std::size_t begin, std::size_t end, const Rule& rule) {
  ChunkSplit split;
  std::size_t l = begin, r = end;
  for (std::size_t i = begin; i < end; ++i) {
    const Record& record = records[i];
    if (rule.goesLeft(record)) {
      unite(split.left, boxOf(record));
      scratch[l++] = record;
    } else {
      unite(split.right, boxOf(record));
      scratch[--r] = record;
    }
  }
  split.leftCount = std::uint32_t(l - begin);
  return split;
}

/// Moves a partitioned chunk back in order: its left records to leftTo, its
/// right ones to rightTo.
void gatherChunk(Record* records, const Record* scratch, std::size_t begin, std::size_t end, std::uint32_t leftCount,
                 std::size_t leftTo, std::size_t rightTo) {
  std::copy(scratch + begin, scratch + begin + leftCount, records + leftTo);
  std::reverse_copy(scratch + begin + leftCount, scratch + end, records + rightTo);
}

/// Order-preserving map of a float's bits to an unsigned key.
inline std::uint32_t orderedKey(float f) {
  const std::uint32_t u = std::bit_cast<std::uint32_t>(f);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}
inline float fromOrderedKey(std::uint32_t k) { return std::bit_cast<float>((k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k); }

class Builder {
public:
  Builder(Record* records, Record* scratch, const qzSAHFunctionoid* cost) : mRecords(records), mScratch(scratch), mCost(cost) {}

  /// The split of a large node: by the cheapest plane of the merged bins,
  /// else by the median centre on the longest axis.
  Rule chooseLargeSplit(const DenseBins& bins, std::uint32_t first, std::uint32_t count, const qzBBox& box,
                        const BinFrame& frame, Scratch& scratch, qzBBox::tAxis& axis) const {
    float best = kInf;
    int bestAxis = -1;
    std::uint32_t bestBin = 0;
    for (int a = 0; a < 3; ++a) {
      Box4* suffix = scratch.suffix;
      suffix[kBins] = emptyBox();
      for (std::uint32_t k = kBins; k-- > 0;) {
        suffix[k] = bins.boxes[a][k];
        unite(suffix[k], suffix[k + 1]);
      }
      Box4 left = emptyBox();
      std::uint32_t leftCount = 0;
      for (std::uint32_t k = 0; k + 1 < kBins; ++k) {
        Box4 grown = bins.boxes[a][k];
        unite(grown, left);
        left = grown;
        leftCount += bins.counts[a][k];
        const float cost = evaluate(left, leftCount) + evaluate(suffix[k + 1], count - leftCount);
        if (cost < best) {
          best = cost;
          bestAxis = a;
          bestBin = k;
        }
      }
    }
    if (bestAxis >= 0) {
      axis = axisCode(bestAxis);
      return Rule{bestAxis, true, bestBin, 0.0f, &frame};
    }
    box.getMaxExtent(axis);
    const int a = qzBBox::axisIndex(axis);
    std::vector<std::uint32_t>& keys = scratch.keys;
    keys.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) keys[i] = orderedKey(centreOn(mRecords[first + i], a));
    std::nth_element(keys.begin(), keys.begin() + count / 2, keys.end());
    return Rule{a, false, 0, fromOrderedKey(keys[count / 2]), &frame};
  }

  /// The left count of a large node partitioned on this thread, with the
  /// boxes of both sides; chunked as the parallel partition is.
  std::uint32_t partitionLarge(std::uint32_t first, std::uint32_t count, const Rule& rule, Box4& leftBox,
                               Box4& rightBox) const {
    const std::size_t end = std::size_t(first) + count;
    std::vector<ChunkSplit> splits;
    for (std::size_t begin = first; begin < end; begin += kChunk)
      splits.push_back(partitionChunk(mRecords, mScratch, begin, std::min(end, begin + kChunk), rule));
    std::uint32_t leftTotal = 0;
    for (const ChunkSplit& split : splits) leftTotal += split.leftCount;
    std::size_t leftTo = first, rightTo = first + leftTotal;
    leftBox = splits[0].left;
    rightBox = splits[0].right;
    for (std::size_t c = 0; c < splits.size(); ++c) {
      const std::size_t begin = first + c * kChunk;
      gatherChunk(mRecords, mScratch, begin, std::min(end, begin + kChunk), splits[c].leftCount, leftTo, rightTo);
      leftTo += splits[c].leftCount;
      rightTo += std::min<std::size_t>(kChunk, end - begin) - splits[c].leftCount;
      if (c > 0) {
        unite(leftBox, splits[c].left);
        unite(rightBox, splits[c].right);
      }
    }
    return leftTotal;
  }

  /// Builds the subtree of nodes[0] (its box set) over records first ..
  /// first + count - 1 into nodes, children appended in pairs depth first.
  /// Splits whose right child index would exceed maxRight leave a leaf.
  void buildSubtree(std::vector<qzGNode>& nodes, std::uint32_t first, std::uint32_t count, std::uint32_t depth,
                    std::uint32_t maxRight, Scratch& scratch) const {
    buildNode(nodes, 0, first, count, depth, maxRight, scratch);
  }

  static qzBBox::tAxis axisCode(int a) { return a == 0 ? qzBBox::eAxisX : (a == 1 ? qzBBox::eAxisY : qzBBox::eAxisZ); }

  Record* records() const { return mRecords; }
  Record* scratchRecords() const { return mScratch; }

private:
  float evaluate(const Box4& box, std::uint32_t count) const {
    return mCost ? FunctionCost{mCost}(box, count) : DefaultCost{}(box, count);
  }

  void buildNode(std::vector<qzGNode>& nodes, std::uint32_t node, std::uint32_t first, std::uint32_t count,
                 std::uint32_t depth, std::uint32_t maxRight, Scratch& scratch) const {
    if (count <= kLeafSize || depth >= kMaxDepth) {
      nodes[node].setLeaf(first, count);
      return;
    }
    const qzBBox box = nodes[node].getBBox();
    qzBBox::tAxis axis = qzBBox::eAxisX;
    float position = 0.0f;
    std::uint32_t leftCount = 0;
    Box4 leftBox, rightBox;
    const std::uint32_t left = std::uint32_t(nodes.size());
    if (count > kSmallNode) {
      const BinFrame frame(box);
      binLarge(first, count, frame, scratch);
      const Rule rule = chooseLargeSplit(scratch.merged, first, count, box, frame, scratch, axis);
      if (left + 1 > maxRight) {
        nodes[node].setLeaf(first, count);
        return;
      }
      leftCount = partitionLarge(first, count, rule, leftBox, rightBox);
    } else {
      const bool split = mCost ? findSmallSplit(FunctionCost{mCost}, first, count, box, scratch, axis, position)
                               : findSmallSplit(DefaultCost{}, first, count, box, scratch, axis, position);
      if (!split || left + 1 > maxRight) {
        nodes[node].setLeaf(first, count);
        return;
      }
      leftCount = partitionSmall(first, count, qzBBox::axisIndex(axis), position, leftBox, rightBox);
    }
    nodes.resize(nodes.size() + 2);
    nodes[left].setBBox(toBBox(leftBox));
    nodes[left + 1].setBBox(toBBox(rightBox));
    nodes[node].setNode(axis, left, left + 1, position);
    buildNode(nodes, left, first, leftCount, depth + 1, maxRight, scratch);
    buildNode(nodes, left + 1, first + leftCount, count - leftCount, depth + 1, maxRight, scratch);
  }

  void binLarge(std::uint32_t first, std::uint32_t count, const BinFrame& frame, Scratch& scratch) const {
    const std::size_t end = std::size_t(first) + count;
    scratch.merged.fill(mRecords, first, std::min(end, std::size_t(first) + kChunk), frame);
    for (std::size_t begin = std::size_t(first) + kChunk; begin < end; begin += kChunk) {
      scratch.chunk.fill(mRecords, begin, std::min(end, begin + kChunk), frame);
      scratch.merged.merge(scratch.chunk);
    }
  }

  /// The cheapest of the 3 x 127 planes between the bins of the node box,
  /// X before Y before Z and lower planes first on ties; false when the
  /// leaf costs no more.
  template <class Cost>
  bool findSmallSplit(const Cost& cost, std::uint32_t first, std::uint32_t count, const qzBBox& box, Scratch& s,
                      qzBBox::tAxis& axis, float& position) const {
    const BinFrame frame(box);
    int cell[4];
    for (std::uint32_t i = first; i < first + count; ++i) {
      const Record& record = mRecords[i];
      frame.cells(record, cell);
      const Box4 b = boxOf(record);
      for (int a = 0; a < 3; ++a) {
        const int k = cell[a];
        ++s.counts[a][k];
        unite(s.boxes[a][k], b);
        s.used[a][k >> 6] |= std::uint64_t(1) << (k & 63);
      }
    }
    float best = kInf;
    std::uint32_t bestAxis = 0, bestBin = 0;
    for (std::uint32_t a = 0; a < 3; ++a) {
      // The occupied bins in order, taken out so that the bins are empty
      // for the next node.
      std::uint32_t m = 0;
      for (int w = 0; w < 2; ++w)
        for (std::uint64_t bits = s.used[a][w]; bits != 0; bits &= bits - 1) {
          const std::uint32_t k = std::uint32_t(w * 64 + std::countr_zero(bits));
          s.runBin[m] = k;
          s.runCount[m] = s.counts[a][k];
          s.runBox[m] = s.boxes[a][k];
          s.counts[a][k] = 0;
          s.boxes[a][k] = emptyBox();
          ++m;
        }
      s.used[a][0] = s.used[a][1] = 0;
      s.suffix[m] = emptyBox();
      for (std::uint32_t i = m; i-- > 0;) {
        s.suffix[i] = s.runBox[i];
        unite(s.suffix[i], s.suffix[i + 1]);
      }
      const auto consider = [&](float c, std::uint32_t bin) {
        if (c < best) {
          best = c;
          bestAxis = a;
          bestBin = bin;
        }
      };
      // Planes below the first occupied bin have nothing on their left.
      if (s.runBin[0] > 0) consider(cost(emptyBox(), 0) + cost(s.suffix[0], count), 0);
      Box4 left = emptyBox();
      std::uint32_t leftCount = 0;
      for (std::uint32_t i = 0; i < m && s.runBin[i] + 1 < kBins; ++i) {
        Box4 grown = s.runBox[i];
        unite(grown, left);
        left = grown;
        leftCount += s.runCount[i];
        consider(cost(left, leftCount) + cost(s.suffix[i + 1], count - leftCount), s.runBin[i]);
      }
    }
    if (cost(toBox4(box), count) <= best) return false;
    axis = axisCode(int(bestAxis));
    position = box.getMinPoint()[int(bestAxis)] + (box.getExtent(axis) * float(bestBin + 1)) / float(kBins);
    return true;
  }

  /// Two cursors from both ends; a primitive whose centre is above the
  /// position (or NaN) is swapped to the end. The left count results.
  std::uint32_t partitionSmall(std::uint32_t first, std::uint32_t count, int a, float position, Box4& leftBox,
                               Box4& rightBox) const {
    leftBox = emptyBox();
    rightBox = emptyBox();
    std::uint32_t i = first, j = first + count - 1;
    for (std::uint32_t step = 0; step < count; ++step) {
      const Record record = mRecords[i];
      if (centreOn(record, a) <= position) {
        unite(leftBox, boxOf(record));
        ++i;
      } else {
        unite(rightBox, boxOf(record));
        std::swap(mRecords[i], mRecords[j]);
        --j;
      }
    }
    return i - first;
  }

  Record* mRecords;
  Record* mScratch;
  const qzSAHFunctionoid* mCost;
};

/// A node of the top levels: split there (children set) or the root of a
/// subtree built on one worker (nodes: its root, then its descendants).
struct Task {
  Task(std::uint32_t firstItem, std::uint32_t itemCount, std::uint32_t nodeDepth, const qzBBox& nodeBox)
      : first(firstItem), count(itemCount), depth(nodeDepth), box(nodeBox) {}

  std::uint32_t first, count, depth;
  qzBBox box;
  qzBBox::tAxis axis = qzBBox::eAxisX;
  std::unique_ptr<Task> left, right;
  std::vector<qzGNode> nodes;
  // Where the subtree's nodes go: its root, and its descendants from start.
  std::uint32_t at = 0, start = 0;
};

/// Nodes below the task's root.
std::uint32_t descendants(const Task& task) {
  if (task.left) return 2 + descendants(*task.left) + descendants(*task.right);
  return std::uint32_t(task.nodes.size()) - 1;
}

/// Numbers the task's nodes as the depth-first build does: its children at
/// start and start + 1, then the left child's descendants, then the
/// right's. Writes the split nodes and lists the subtrees; returns the end.
std::uint32_t place(Task& task, std::uint32_t at, std::uint32_t start, std::vector<qzGNode>& out,
                    std::vector<Task*>& subtrees) {
  task.at = at;
  task.start = start;
  if (!task.left) {
    subtrees.push_back(&task);
    return start + std::uint32_t(task.nodes.size()) - 1;
  }
  out[at].setBBox(task.box);
  out[at].setNode(task.axis, start, start + 1, 0.0f);
  const std::uint32_t end = place(*task.left, start, start + 2, out, subtrees);
  return place(*task.right, start + 1, end, out, subtrees);
}

/// Copies a subtree's nodes to their places, child indices moved along.
void copySubtree(const Task& task, std::vector<qzGNode>& out) {
  const auto moved = [&](std::uint32_t local) { return task.start + local - 1; };
  for (std::size_t i = 0; i < task.nodes.size(); ++i) {
    qzGNode node = task.nodes[i];
    if (!node.isLeaf()) node.setNode(qzBBox::tAxis(node.getAxis()), moved(node.getLeftChildIdx()), moved(node.getRightChildIdx()), 0.0f);
    out[i == 0 ? task.at : moved(std::uint32_t(i))] = node;
  }
}

/// Splits the top levels, level by level, until every node holds at most
/// grain primitives; each level bins, partitions and gathers its chunks on
/// the pool.
void splitTopLevels(Task& root, const Builder& builder, std::uint32_t grain, qz::ConcurrentPool* pool) {
  struct Chunk {
    Task* task;
    std::size_t begin, end;
  };
  struct Node {
    Task* task;
    std::size_t firstChunk, chunks;
    std::unique_ptr<BinFrame> frame;
    Rule rule;
  };
  std::vector<Task*> level{&root};
  while (!level.empty()) {
    std::vector<Node> big;
    std::vector<Chunk> chunks;
    for (Task* task : level) {
      if (task->count <= grain || task->depth >= kMaxDepth) continue;
      Node node{task, chunks.size(), 0, std::make_unique<BinFrame>(task->box), {}};
      const std::size_t end = std::size_t(task->first) + task->count;
      for (std::size_t begin = task->first; begin < end; begin += kChunk)
        chunks.push_back({task, begin, std::min(end, begin + kChunk)});
      node.chunks = chunks.size() - node.firstChunk;
      big.push_back(std::move(node));
    }
    if (big.empty()) return;

    std::vector<DenseBins> bins(chunks.size());
    std::vector<const BinFrame*> frameOf(chunks.size());
    for (const Node& node : big)
      for (std::size_t c = 0; c < node.chunks; ++c) frameOf[node.firstChunk + c] = node.frame.get();
    forEachIndex<NoScratch>(pool, chunks.size(), [&](std::size_t c, NoScratch&) {
      bins[c].fill(builder.records(), chunks[c].begin, chunks[c].end, *frameOf[c]);
    });
    auto scratch = std::make_unique<Scratch>();
    std::vector<const Rule*> ruleOf(chunks.size());
    for (Node& node : big) {
      DenseBins& merged = bins[node.firstChunk];
      for (std::size_t c = 1; c < node.chunks; ++c) merged.merge(bins[node.firstChunk + c]);
      node.rule = builder.chooseLargeSplit(merged, node.task->first, node.task->count, node.task->box, *node.frame,
                                           *scratch, node.task->axis);
      for (std::size_t c = 0; c < node.chunks; ++c) ruleOf[node.firstChunk + c] = &node.rule;
    }

    std::vector<ChunkSplit> splits(chunks.size());
    forEachIndex<NoScratch>(pool, chunks.size(), [&](std::size_t c, NoScratch&) {
      splits[c] = partitionChunk(builder.records(), builder.scratchRecords(), chunks[c].begin, chunks[c].end, *ruleOf[c]);
    });
    std::vector<std::size_t> leftTo(chunks.size()), rightTo(chunks.size());
    std::vector<Task*> next;
    for (Node& node : big) {
      Task& task = *node.task;
      std::uint32_t leftTotal = 0;
      for (std::size_t c = 0; c < node.chunks; ++c) leftTotal += splits[node.firstChunk + c].leftCount;
      std::size_t l = task.first, r = std::size_t(task.first) + leftTotal;
      Box4 leftBox = splits[node.firstChunk].left, rightBox = splits[node.firstChunk].right;
      for (std::size_t c = 0; c < node.chunks; ++c) {
        const std::size_t k = node.firstChunk + c;
        leftTo[k] = l;
        rightTo[k] = r;
        l += splits[k].leftCount;
        r += (chunks[k].end - chunks[k].begin) - splits[k].leftCount;
        if (c > 0) {
          unite(leftBox, splits[k].left);
          unite(rightBox, splits[k].right);
        }
      }
      task.left = std::make_unique<Task>(task.first, leftTotal, task.depth + 1, toBBox(leftBox));
      task.right = std::make_unique<Task>(task.first + leftTotal, task.count - leftTotal, task.depth + 1, toBBox(rightBox));
      next.push_back(task.left.get());
      next.push_back(task.right.get());
    }
    forEachIndex<NoScratch>(pool, chunks.size(), [&](std::size_t c, NoScratch&) {
      gatherChunk(builder.records(), builder.scratchRecords(), chunks[c].begin, chunks[c].end, splits[c].leftCount,
                  leftTo[c], rightTo[c]);
    });
    level.swap(next);
  }
}

void collectSubtrees(Task& task, std::vector<Task*>& out) {
  if (task.left) {
    collectSubtrees(*task.left, out);
    collectSubtrees(*task.right, out);
  } else {
    out.push_back(&task);
  }
}

std::size_t roundUp1024(std::size_t n) { return (n + 1023u) & ~std::size_t(1023u); }

} // namespace

std::uint32_t buildSurfaceAreaHierarchy(const std::vector<qzBBox>& boxes, std::vector<std::uint32_t>& items,
                                        std::uint32_t n, const qzBBox& sceneBox, const qzSAHFunctionoid* cost,
                                        qz::ConcurrentPool* pool, std::vector<qzGNode>& nodes,
                                        std::uint32_t maxNodeIndex) {
  // The subtrees built apart know nothing of the bound: only a build that
  // cannot reach it (at most 2n - 1 nodes) runs on the pool.
  const bool parallel = pool != nullptr && n >= kParallelFrom && n < kParallelBelow &&
                        2 * std::uint64_t(n) - 2 <= maxNodeIndex;
  if (!parallel) pool = nullptr;
  const std::size_t pieces = (std::size_t(n) + kChunk - 1) / kChunk;

  // Every record is written before it is read.
  const auto records = std::make_unique_for_overwrite<Record[]>(n);
  forEachIndex<NoScratch>(pool, pieces, [&](std::size_t c, NoScratch&) {
    const std::size_t end = std::min<std::size_t>(n, (c + 1) * kChunk);
    for (std::size_t i = c * kChunk; i < end; ++i) {
      const qzBBox& box = boxes[items[i]];
      Record& r = records[i];
      for (int a = 0; a < 3; ++a) {
        r.lo[a] = box.getMinPoint()[a];
        r.hi[a] = box.getMaxPoint()[a];
      }
      r.id = items[i];
      r.zero = 0.0f;
    }
  });
  const auto scratchRecords = std::make_unique_for_overwrite<Record[]>(n > kSmallNode ? n : 0);
  const Builder builder(records.get(), scratchRecords.get(), cost);

  Task root(0, n, 0, sceneBox);
  std::uint32_t noNodes = 0;
  if (!parallel) {
    // One subtree: the depth-first array is the hierarchy's own.
    std::vector<qzGNode>& out = root.nodes;
    out.swap(nodes);
    out.clear();
    if (n > out.capacity()) out.reserve(roundUp1024(n));
    out.resize(1);
    out[0].setBBox(sceneBox);
    auto scratch = std::make_unique<Scratch>();
    builder.buildSubtree(out, 0, n, 0, maxNodeIndex, *scratch);
    noNodes = std::uint32_t(out.size());
    out.resize(std::max<std::size_t>(1024, roundUp1024(noNodes)));
    out.swap(nodes);
  } else {
    const std::uint32_t grain = std::max(kMinGrain, std::uint32_t(n / (4 * std::max(1u, pool->getWorkerCount()))));
    splitTopLevels(root, builder, grain, pool);
    std::vector<Task*> subtrees;
    collectSubtrees(root, subtrees);
    // The largest first, so that the last ones to finish are small.
    std::vector<Task*> bySize = subtrees;
    std::stable_sort(bySize.begin(), bySize.end(), [](const Task* a, const Task* b) { return a->count > b->count; });
    forEachIndex<Scratch>(pool, bySize.size(), [&](std::size_t i, Scratch& scratch) {
      Task& task = *bySize[i];
      task.nodes.resize(1);
      task.nodes[0].setBBox(task.box);
      builder.buildSubtree(task.nodes, task.first, task.count, task.depth, 0xFFFFFFFFu, scratch);
    });
    noNodes = 1 + descendants(root);
    nodes.clear();
    nodes.resize(std::max<std::size_t>(1024, roundUp1024(noNodes)));
    subtrees.clear();
    place(root, 0, 1, nodes, subtrees);
    forEachIndex<NoScratch>(pool, subtrees.size(), [&](std::size_t i, NoScratch&) { copySubtree(*subtrees[i], nodes); });
  }

  forEachIndex<NoScratch>(pool, pieces, [&](std::size_t c, NoScratch&) {
    const std::size_t end = std::min<std::size_t>(n, (c + 1) * kChunk);
    for (std::size_t i = c * kChunk; i < end; ++i) items[i] = records[i].id;
  });
  return noNodes;
}

} // namespace qzBVHDetail
