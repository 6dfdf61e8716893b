#include "SingleMeshSimplifier.h"

#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

namespace SingleMeshSimplification {
using qz::collapse::tAttributeGradient;
using qz::collapse::tVector;
using tVector3f = Wm4::Vector3<float>;

namespace {

/// The room the tables kept by every thread hold together, in bytes.
std::atomic<std::size_t> gKeptTableBytes{0};

/// The room a kept table holds, in bytes.
template <typename T, typename A> std::size_t roomOf(const std::vector<T, A>& table) {
  return table.capacity() * sizeof(T);
}
std::size_t roomOf(const EdgeHeap& heap) { return heap.capacityBytes(); }

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kNone = 0xffffffffu;
constexpr int kNext[3] = {1, 2, 0};
constexpr int kPrevious[3] = {2, 0, 1};

/// A stable least-significant-digit radix sort of (key, value) pairs by
/// their 64-bit keys: eight counting passes of one byte each. A pass whose
/// byte is the same for every key leaves the order as it is and is skipped.
void radixSortByKey64(std::vector<std::pair<std::uint64_t, std::uint32_t>>& items) {
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<std::uint32_t> counts(8 * 256, 0);
  for (const auto& item : items)
    for (int pass = 0; pass < 8; ++pass) ++counts[std::size_t(pass) * 256 + ((item.first >> (8 * pass)) & 0xff)];
  std::vector<std::pair<std::uint64_t, std::uint32_t>> other(n);
  for (int pass = 0; pass < 8; ++pass) {
    std::uint32_t* count = counts.data() + std::size_t(pass) * 256;
    if (std::any_of(count, count + 256, [n](std::uint32_t c) { return c == n; })) continue;
    std::uint32_t offset = 0;
    for (int b = 0; b < 256; ++b) {
      const std::uint32_t c = count[b];
      count[b] = offset;
      offset += c;
    }
    for (const auto& item : items) other[count[(item.first >> (8 * pass)) & 0xff]++] = item;
    items.swap(other);
  }
}

/// The smallest live slot at or after i of a sorted cell (n when none):
/// removed slots point past themselves, halved on every walk.
std::uint32_t nextLive(std::vector<std::uint32_t>& next, std::uint32_t i) {
  while (next[i] != i) {
    next[i] = next[next[i]];
    i = next[i];
  }
  return i;
}

} // namespace

struct SingleMeshSimplifier::tKept {
  tKept() = default;
  tKept(const tKept&) = delete;
  tKept& operator=(const tKept&) = delete;
  ~tKept() { gKeptTableBytes.fetch_sub(bytes); }

  tKeptTables tables;
  /// What these tables count in gKeptTableBytes.
  std::size_t bytes = 0;
};

SingleMeshSimplifier::tKept& SingleMeshSimplifier::kept() {
  static thread_local tKept held;
  return held;
}

SingleMeshSimplifier::SingleMeshSimplifier(const qz::qzTriMesh& mesh, const std::vector<unsigned int>* targets,
                                           tOutput* output, tCostLog* costLog, const qz::qzVertexBuffer* weights,
                                           qz::qzProgressNotifierInterface* progress)
    : mMesh(mesh), mTargets(targets), mOutput(output), mCostLog(costLog), mWeights(weights), mProgress(progress) {
  tKept& held = kept();
  auto keptTables = std::apply([](auto&... table) { return std::tie(table...); }, held.tables);
  tables().swap(keptTables);
  // In use now: no longer counted as kept.
  gKeptTableBytes.fetch_sub(std::exchange(held.bytes, 0));
}

SingleMeshSimplifier::~SingleMeshSimplifier() {
  giveBackSources();
  std::size_t bytes = 0;
  std::apply([&](auto&... table) { ((table.clear(), bytes += roomOf(table)), ...); }, tables());
  tKept& held = kept();
  // What the thread keeps now (another run's, when two ran at once) makes
  // way for these tables when they fit.
  const std::size_t replaced = held.bytes;
  std::size_t total = gKeptTableBytes.load();
  do {
    if (bytes > kKeptTableBytes - std::min(total - replaced, kKeptTableBytes)) return;
  } while (!gKeptTableBytes.compare_exchange_weak(total, total - replaced + bytes));
  auto keptTables = std::apply([](auto&... table) { return std::tie(table...); }, held.tables);
  tables().swap(keptTables);
  held.bytes = bytes;
}

std::size_t SingleMeshSimplifier::keptTableBytes() { return gKeptTableBytes.load(); }

unsigned int SingleMeshSimplifier::run() {
  if (const unsigned int result = prepare()) return result;
  return simplify();
}

bool SingleMeshSimplifier::cancelled() const { return mProgress && mProgress->shouldCancel(); }

void SingleMeshSimplifier::giveBackSources() {
  if (mLoadedVertices) qz::qzRendererInterface::DeleteCPUData(mSourceVertices, false);
  if (mLoadedIndices) qz::qzRendererInterface::DeleteCPUData(mSourceIndices, false);
  mLoadedVertices = mLoadedIndices = false;
  mSourceVertices = nullptr;
  mSourceIndices = nullptr;
}

std::uint32_t SingleMeshSimplifier::index(std::size_t i) const {
  if (mSourceIndices->GetIndexType() == qz::qzIndexBuffer::IBT_32) return std::uint32_t(mSourceIndices->getData()[i]);
  return mSourceIndices->GetShortData()[i];
}

bool SingleMeshSimplifier::indicesAreValid() const {
  if (mVertexCount > 0) {
    if (!mSourceVertices->getDataByte() || mSourceVertices->GetAttributes().GetPositionChannels() < 3) return false;
  }
  if (mInputTriangles == 0) return true;
  if (!mSourceIndices->getData() || mSourceIndices->GetIndexSizeByte() == 0) return false;
  const std::size_t count = 3 * std::size_t(mInputTriangles);
  for (std::size_t i = 0; i < count; ++i)
    if (index(i) >= mVertexCount) return false;
  return true;
}

std::vector<std::uint32_t> SingleMeshSimplifier::cornerList(std::uint32_t position) const {
  std::vector<std::uint32_t> codes;
  for (std::int32_t i = mCornerHeads[position]; i >= 0; i = mCorners[std::size_t(i)].next)
    codes.push_back(mCorners[std::size_t(i)].code);
  return codes;
}

// ---------------------------------------------------------------- preparation

unsigned int SingleMeshSimplifier::prepare() {
  const qz::qzPointer<qz::qzVertexBuffer>& vertices = mMesh.getVertexBuffer();
  const qz::qzPointer<qz::qzIndexBuffer>& indices = mMesh.getIndexBuffer();
  if (!vertices || !indices) return 32;
  mSourceVertices = vertices.get();
  mSourceIndices = indices.get();

  const qz::qzAttributes layout = mSourceVertices->GetAttributes();
  mVertexCount = std::uint32_t(std::max(mSourceVertices->GetVertexQuantity(), 0));
  mWorking = new qz::qzVertexBuffer(layout, int(mVertexCount));
  if (std::uint32_t(mWorking->GetVertexQuantity()) != mVertexCount) throw std::bad_alloc();
  mInputTriangles = std::uint32_t(std::max(mSourceIndices->GetIndexQuantity(), 0) / 3);

  if (!mSourceVertices->isCPUResident()) {
    mLoadedVertices = true;
    if (qz::qzRendererInterface::LoadCPUData(mSourceVertices) != qz::qzDynamicLoadingResourceHandler::RET_OK)
      std::cout << "SimplifyMesh VBuffer, LoaddOOCData failed" << std::endl;
  }
  if (!mSourceIndices->isCPUResident()) {
    mLoadedIndices = true;
    if (qz::qzRendererInterface::LoadCPUData(mSourceIndices) != qz::qzDynamicLoadingResourceHandler::RET_OK)
      std::cout << "SimplifyMesh IBuffer, LoaddOOCData failed" << std::endl;
  }
  // Meshes come from files: whatever the loads left must be readable before
  // any table trusts it.
  if (!indicesAreValid()) {
    giveBackSources();
    return 32;
  }
  for (std::uint32_t i = 0; i < mVertexCount; ++i)
    qz::qzMeshUtils::CopyVertexData(mSourceVertices, mWorking.get(), int(i), int(i));
  mMetric.vertices = mWorking->getDataByte();
  mMetric.stride = std::size_t(mWorking->GetVertexSizeByte());
  mMetric.positionOffset = layout.GetPositionOffsetByte();

  if (mWeights) mTerms = qz::collapse::collectAttributeTerms(*mWorking, mWeights);
  if (cancelled()) return 16;

  const std::size_t K = mTerms.size();
  mGradients.resize(std::size_t(mInputTriangles) * K);
  mGradientSums.resize(std::size_t(mVertexCount) * K);
  mTriangles.reserve(mInputTriangles);
  mPositionMap.resize(mVertexCount);
  weld();
  if (cancelled()) return 16;

  mPositionMatrices.resize(mVertexCount);
  buildTriangleAndEdgeTables();
  giveBackSources();
  if (cancelled()) return 16;
  renumberEdges();
  refreshMetric();
  if (cancelled()) return 16;

  addPlaneAndBoundaryMatrices();
  if (cancelled()) return 16;
  {
    std::vector<std::uint32_t> listLengths;
    buildCornerLists(listLengths);
    addFeatureLines(listLengths);
  }
  if (cancelled()) return 16;
  if (K > 0) {
    qz::collapse::accumulateAttributeGradients(mMetric);
    if (cancelled()) return 16;
    mAttributeFlag = qz::collapse::initAttributeErrorTerms(mMetric);
    if (cancelled()) return 16;
  }
  buildHeap();
  if (cancelled()) return 16;
  return 0;
}

void SingleMeshSimplifier::refreshMetric() {
  mMetric.positionMap = mPositionMap;
  mMetric.positionMatrices = mPositionMatrices.data();
  mMetric.triangles = mTriangles;
  mMetric.terms = mTerms;
  mMetric.gradients = mGradients.data();
  mMetric.gradientSums = mGradientSums.data();
}

void SingleMeshSimplifier::weld() {
  tVector3f lower(kInfinity, kInfinity, kInfinity), upper(-kInfinity, -kInfinity, -kInfinity);
  for (std::uint32_t v = 0; v < mVertexCount; ++v) {
    const tVector3f p = position(v);
    for (int axis = 0; axis < 3; ++axis) {
      if (p[axis] < lower[axis]) lower[axis] = p[axis];
      if (p[axis] > upper[axis]) upper[axis] = p[axis];
    }
  }
  const float extent = std::max({upper[0] - lower[0], upper[1] - lower[1], upper[2] - lower[2]});
  const float scale = 1.0f / extent;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(mVertexCount);
  for (std::uint32_t v = 0; v < mVertexCount; ++v) {
    const tVector3f p = position(v);
    std::uint64_t key = 0;
    for (int axis = 0; axis < 3; ++axis) {
      float t = (p[axis] - lower[axis]) * scale;
      if (!(t > 0.0f)) t = 0.0f;
      if (t > 1.0f) t = 1.0f;
      key |= std::uint64_t(std::uint32_t(t * 2097151.0f)) << (21 * axis);
    }
    keys[v] = {key, v};
  }
  radixSortByKey64(keys);

  std::vector<std::uint32_t> cell;
  for (std::size_t begin = 0; begin < keys.size();) {
    std::size_t end = begin + 1;
    while (end < keys.size() && keys[end].first == keys[begin].first) ++end;
    const std::uint32_t first = keys[begin].second;
    if (mTerms.empty() || end - begin == 1) {
      mPositionMap[first] = first;
      for (std::size_t i = begin + 1; i < end; ++i) mPositionMap[keys[i].second] = first | kTopBit;
    } else {
      cell.clear();
      for (std::size_t i = begin; i < end; ++i) cell.push_back(keys[i].second);
      weldCell(cell);
    }
    begin = end;
  }
}

// Within one cell, rounds in ascending vertex order: the first vertex not
// yet placed becomes a representative (its position id the cell's first
// vertex) and takes as duplicates every unplaced vertex whose terms all lie
// within 0.001 of its own. The candidates of a round are found in the cell
// sorted by the first term, where they form one contiguous window, so a
// cell of many coincident vertices with distinct attributes is not scanned
// once per representative.
void SingleMeshSimplifier::weldCell(std::span<const std::uint32_t> cell) {
  const int firstOffset = mTerms[0].offset;
  const auto value = [&](std::uint32_t v) { return mMetric.component(v, firstOffset); };
  std::vector<std::pair<float, std::uint32_t>> sorted;
  sorted.reserve(cell.size());
  for (const std::uint32_t v : cell) sorted.emplace_back(value(v), v);
  // Non-numbers last: they never match anything.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    const bool aNan = std::isnan(a.first), bNan = std::isnan(b.first);
    if (aNan != bNan) return bNan;
    if (!aNan && a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  std::vector<std::uint32_t> rank(cell.size());
  for (std::uint32_t i = 0; i < sorted.size(); ++i)
    rank[std::size_t(std::lower_bound(cell.begin(), cell.end(), sorted[i].second) - cell.begin())] = i;
  const std::uint32_t n = std::uint32_t(sorted.size());
  std::vector<std::uint32_t> next(n + 1);
  for (std::uint32_t i = 0; i <= n; ++i) next[i] = i;
  std::vector<bool> placed(cell.size(), false);
  const auto place = [&](std::uint32_t slot) { next[slot] = slot + 1; };

  const std::uint32_t positionId = cell[0];
  for (std::size_t c = 0; c < cell.size(); ++c) {
    if (placed[c]) continue;
    const std::uint32_t r = cell[c];
    mPositionMap[r] = positionId;
    place(rank[c]);
    const float r0 = value(r);
    if (std::isnan(r0)) continue;
    const auto first = std::partition_point(sorted.begin(), sorted.end(), [r0](const auto& item) {
      return !std::isnan(item.first) && item.first < r0 && !(std::fabs(item.first - r0) <= 0.001f);
    });
    for (std::uint32_t i = nextLive(next, std::uint32_t(first - sorted.begin())); i < n; i = nextLive(next, i + 1)) {
      if (!(std::fabs(sorted[i].first - r0) <= 0.001f)) {
        if (sorted[i].first > r0 || std::isnan(sorted[i].first)) break;
        continue;
      }
      const std::uint32_t v = sorted[i].second;
      const bool same = std::all_of(mTerms.begin() + 1, mTerms.end(), [&](const qz::collapse::tAttributeTerm& t) {
        return std::fabs(mMetric.component(v, t.offset) - mMetric.component(r, t.offset)) <= 0.001f;
      });
      if (!same) continue;
      mPositionMap[v] = r | kTopBit;
      placed[std::size_t(std::lower_bound(cell.begin(), cell.end(), v) - cell.begin())] = true;
      place(i);
    }
  }
}

void SingleMeshSimplifier::buildTriangleAndEdgeTables() {
  for (std::uint32_t t = 0; t < mInputTriangles; ++t) {
    tTriangle triangle;
    std::uint32_t p[3];
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = index(3 * std::size_t(t) + std::size_t(c));
      const std::uint32_t value = mPositionMap[v];
      triangle.vertex[c] = value & kTopBit ? value & ~kTopBit : v;
      p[c] = mPositionMap[triangle.vertex[c]];
    }
    if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) {
      ++mDropped;
      continue;
    }
    for (int c = 0; c < 3; ++c) triangle.position[c] = p[c];
    mTriangles.push_back(triangle);
  }
  const std::uint32_t count = numberEdges();
  mEdges.resize(count);
  mRemoved = mDropped;
  mLiveTriangles = std::uint32_t(mTriangles.size());
}

// Edge ids by first appearance of each unordered pair of position ids, slot
// 3t + k being the edge from corner k of triangle t to corner k + 1. The
// slots are bucketed by their smaller end (a counting sort, in slot order),
// so that the slots of one pair meet in one short bucket and the first of
// them is found there; a walk over the slots in order then numbers each
// pair at its first slot.
std::uint32_t SingleMeshSimplifier::numberEdges() {
  const std::size_t slots = 3 * mTriangles.size();
  const auto ends = [&](std::size_t slot) {
    const tTriangle& t = mTriangles[slot / 3];
    const int c = int(slot % 3);
    return std::pair(t.position[c], t.position[kNext[c]]);
  };
  tTable<std::uint32_t> start(std::size_t(mVertexCount) + 1, 0);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const auto [a, b] = ends(slot);
    ++start[std::size_t(std::min(a, b)) + 1];
  }
  for (std::size_t v = 0; v < mVertexCount; ++v) start[v + 1] += start[v];
  // (larger end, slot) by smaller end; then, in place, the pair's first slot.
  tTable<std::pair<std::uint32_t, std::uint32_t>> buckets(slots);
  {
    tTable<std::uint32_t> cursor(start.begin(), start.end() - 1);
    for (std::size_t slot = 0; slot < slots; ++slot) {
      const auto [a, b] = ends(slot);
      buckets[cursor[std::min(a, b)]++] = {std::max(a, b), std::uint32_t(slot)};
    }
  }
  tTable<std::uint32_t> first(slots);
  for (std::size_t v = 0; v < mVertexCount; ++v) {
    const auto begin = buckets.begin() + std::ptrdiff_t(start[v]), end = buckets.begin() + std::ptrdiff_t(start[v + 1]);
    if (end - begin <= 16) {
      for (auto i = begin; i != end; ++i) {
        auto j = begin;
        while (j->first != i->first) ++j;
        first[i->second] = j->second;
      }
    } else {
      // A position of high valence: by (larger end, slot).
      std::sort(begin, end);
      for (auto i = begin; i != end;) {
        auto j = i;
        while (j != end && j->first == i->first) first[(j++)->second] = i->second;
        i = j;
      }
    }
  }
  std::uint32_t count = 0;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    const std::uint32_t f = first[slot];
    mTriangles[slot / 3].edge[slot % 3] = f == slot ? count++ : mTriangles[f / 3].edge[f % 3];
  }
  return count;
}

void SingleMeshSimplifier::renumberEdges() {
  std::vector<std::uint32_t> uses(mEdges.size(), 0);
  for (const tTriangle& t : mTriangles)
    for (const std::uint32_t e : t.edge) ++uses[e];
  std::vector<std::uint32_t> renumbered(mEdges.size());
  std::uint32_t boundary = 0;
  for (std::size_t e = 0; e < uses.size(); ++e)
    if (uses[e] == 1) renumbered[e] = boundary++;
  std::uint32_t inner = boundary;
  for (std::size_t e = 0; e < uses.size(); ++e)
    if (uses[e] != 1) renumbered[e] = inner++;
  mBoundaryEdges = boundary;
  // Boundary edges take line matrices now, feature edges next, and the
  // collapse moves them around: room for some more than the boundary.
  mLines.reserve(2 * std::size_t(boundary) + 1024);
  mFreeLines.reserve(1024);
  for (tTriangle& t : mTriangles)
    for (std::uint32_t& e : t.edge) e = renumbered[e] | (renumbered[e] < boundary ? kTopBit : 0u);
  for (const tTriangle& t : mTriangles)
    for (int c = 0; c < 3; ++c) {
      tEdge& edge = mEdges[t.edge[c] & ~kTopBit];
      edge.end[0] = t.position[c];
      edge.end[1] = t.position[kNext[c]];
    }
}

void SingleMeshSimplifier::setEdgeMatrix(std::uint32_t edge, std::uint32_t a, std::uint32_t b) {
  std::uint32_t& line = mEdges[edge].line;
  if (line == kNoLine) {
    if (mFreeLines.empty()) {
      line = std::uint32_t(mLines.size());
      mLines.emplace_back();
    } else {
      line = mFreeLines.back();
      mFreeLines.pop_back();
    }
  }
  const tErrorMatrix& m = mLines[line] = qz::collapse::lineErrorMatrix(widePosition(a), widePosition(b));
  mPositionMatrices[a] += m;
  mPositionMatrices[b] += m;
}

// An edge without a line matrix has the zero matrix, whose subtraction
// changes no bit of a sum: nothing is read for it.
void SingleMeshSimplifier::subtractEdgeMatrix(std::uint32_t edge, std::uint32_t a, std::uint32_t b) {
  std::uint32_t& line = mEdges[edge].line;
  if (line == kNoLine) return;
  mPositionMatrices[a] -= mLines[line];
  mPositionMatrices[b] -= mLines[line];
  mFreeLines.push_back(line);
  line = kNoLine;
}

void SingleMeshSimplifier::addPlaneAndBoundaryMatrices() {
  for (std::size_t t = 0; t < mTriangles.size(); ++t) {
    const tTriangle& triangle = mTriangles[t];
    const std::uint32_t(&p)[3] = triangle.position;
    const tErrorMatrix plane = planeOf(triangle);
    for (const std::uint32_t id : p) mPositionMatrices[id] += plane;
    for (int c = 0; c < 3; ++c)
      if (triangle.edge[c] & kTopBit) setEdgeMatrix(triangle.edge[c] & ~kTopBit, p[c], p[kNext[c]]);
  }
}

void SingleMeshSimplifier::buildCornerLists(std::vector<std::uint32_t>& counts) {
  mCornerHeads.assign(mVertexCount, -1);
  counts.assign(mVertexCount, 0);
  for (const tTriangle& t : mTriangles)
    for (const std::uint32_t p : t.position) ++counts[p];
  std::vector<std::uint32_t> cursor(mVertexCount, 0);
  std::uint32_t offset = 0;
  for (std::uint32_t p = 0; p < mVertexCount; ++p) {
    if (counts[p] == 0) continue;
    mCornerHeads[p] = std::int32_t(offset);
    cursor[p] = offset;
    offset += counts[p];
  }
  mCorners.resize(offset);
  mCornerEntries.resize(offset);
  for (std::uint32_t t = 0; t < mTriangles.size(); ++t)
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t p = mTriangles[t].position[c];
      const std::uint32_t slot = cursor[p]++;
      const bool first = std::int32_t(slot) == mCornerHeads[p];
      mCorners[slot] = {cornerCode(t, c), std::int32_t(slot + 1), first ? -1 : std::int32_t(slot - 1)};
      mCornerEntries[3 * std::size_t(t) + std::size_t(c)] = slot;
    }
  for (std::uint32_t p = 0; p < mVertexCount; ++p)
    if (counts[p] > 0) mCorners[cursor[p] - 1].next = -1;
}

// The triangles of an edge are found from the shorter of its ends' lists
// (the other end among each triangle's corners), in ascending triangle id as
// either list holds them, so that the spokes of a fan do not each walk the
// hub's whole list.
void SingleMeshSimplifier::addFeatureLines(const std::vector<std::uint32_t>& listLengths) {
  for (std::uint32_t e = 0; e < mEdges.size(); ++e) {
    const std::uint32_t a = mEdges[e].end[0], b = mEdges[e].end[1];
    const bool fromA = listLengths[a] <= listLengths[b];
    const std::uint32_t walked = fromA ? a : b, other = fromA ? b : a;
    mUses.clear();
    mThirds.clear();
    for (std::int32_t i = mCornerHeads[walked]; i >= 0; i = mCorners[std::size_t(i)].next) {
      const std::uint32_t code = mCorners[std::size_t(i)].code;
      const tTriangle& t = mTriangles[triangleOf(code)];
      const int w = cornerOf(code);
      const int o = t.position[kNext[w]] == other ? kNext[w] : t.position[kPrevious[w]] == other ? kPrevious[w] : -1;
      if (o < 0) continue;
      const int at = fromA ? w : o, bt = fromA ? o : w;
      if (kNext[at] == bt)
        mUses.emplace_back(t.vertex[at], t.vertex[bt]);
      else
        mUses.emplace_back(t.vertex[bt], t.vertex[at]);
      mThirds.push_back(t.position[3 - at - bt]);
    }
    if (mUses.size() >= 2 && isFeature(position(a), position(b))) setEdgeMatrix(e, a, b);
  }
}

bool SingleMeshSimplifier::isFeature(const tVector3f& p, const tVector3f& q) {
  if (mThirds.size() == 2) {
    // Most edges hold two triangles whose third corners are far from 45°
    // apart around the line: their angle, from the parts of the corners
    // across the line in double, decides without a frame. The margins (about
    // 1.5°) are far above what the float frame below can err by, as long as
    // each corner stands off the line by a thousandth of its distance and
    // all squares stay within the float range; other pairs take the frame.
    const tVector d(double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]);
    const auto across = [&](std::uint32_t third) {
      const tVector3f c = position(third);
      return tVector(double(c[0]) - p[0], double(c[1]) - p[1], double(c[2]) - p[2]);
    };
    const tVector w1 = across(mThirds[0]), w2 = across(mThirds[1]);
    const double dd = d.Dot(d), ww1 = w1.Dot(w1), ww2 = w2.Dot(w2);
    const auto inRange = [](double square) { return square > 1e-30 && square < 1e30; };
    if (inRange(dd) && inRange(ww1) && inRange(ww2)) {
      // The parts across the line, each scaled by dd.
      const double a1 = w1.Dot(d), a2 = w2.Dot(d);
      const double r1 = ww1 * dd - a1 * a1, r2 = ww2 * dd - a2 * a2;
      if (r1 > 1e-6 * ww1 * dd && r2 > 1e-6 * ww2 * dd) {
        const double dot = w1.Dot(w2) * dd - a1 * a2, radii = r1 * r2;
        if (dot > 0.0 && dot * dot > 0.725 * 0.725 * radii) return true;
        if (dot < 0.0 || dot * dot < 0.69 * 0.69 * radii) return unbalanced();
      }
    }
  }
  const tVector3f d = q - p;
  const tVector3f axis = std::fabs(d[1]) > std::fabs(d[0]) ? tVector3f(1.0f, 0.0f, 0.0f) : tVector3f(0.0f, 1.0f, 0.0f);
  tVector3f e1 = axis.Cross(d);
  e1.Normalize();
  tVector3f e2 = d.Cross(e1);
  e2.Normalize();
  if (mThirds.size() == 2) {
    // The largest gap of two angles is 7π/4 or more exactly when the two
    // third corners lie within 45° of each other around the line. Away from
    // that bound (a cosine margin of some 1.5°, against float errors of
    // 1e-6) their angle decides without the arc tangents.
    const tVector3f w1 = position(mThirds[0]) - p, w2 = position(mThirds[1]) - p;
    const float x1 = w1.Dot(e1), y1 = w1.Dot(e2), x2 = w2.Dot(e1), y2 = w2.Dot(e2);
    const float radii = std::sqrt((x1 * x1 + y1 * y1) * (x2 * x2 + y2 * y2));
    if (radii > 1e-30f && radii < 1e30f) {
      const float cosine = (x1 * x2 + y1 * y2) / radii;
      if (cosine > 0.725f) return true;
      if (cosine < 0.69f) return unbalanced();
    }
  }
  mAngles.clear();
  for (const std::uint32_t third : mThirds) {
    const tVector3f w = position(third) - p;
    mAngles.push_back(std::atan2(w.Dot(e2), w.Dot(e1)));
  }
  std::sort(mAngles.begin(), mAngles.end(),
            [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  float gap = mAngles.front() - mAngles.back() + 6.2831855f;
  for (std::size_t i = 1; i < mAngles.size(); ++i)
    if (mAngles[i] - mAngles[i - 1] > gap) gap = mAngles[i] - mAngles[i - 1];
  return gap >= 5.497787f || unbalanced();
}

// Each unordered pair of vertices must be used as often in one direction as
// in the other; ids are below 2^31, so a pair and its direction fit 63 bits.
bool SingleMeshSimplifier::unbalanced() {
  if (mUses.size() == 2) return mUses[0].first != mUses[1].second || mUses[0].second != mUses[1].first;
  mUseKeys.clear();
  for (const auto& [from, to] : mUses) {
    const std::uint64_t pair = (std::uint64_t(std::min(from, to)) << 31) | std::max(from, to);
    mUseKeys.push_back(pair << 1 | (from < to ? 1u : 0u));
  }
  std::sort(mUseKeys.begin(), mUseKeys.end());
  for (std::size_t begin = 0; begin < mUseKeys.size();) {
    std::size_t end = begin;
    std::size_t forward = 0;
    while (end < mUseKeys.size() && mUseKeys[end] >> 1 == mUseKeys[begin] >> 1) forward += mUseKeys[end++] & 1;
    if (2 * forward != end - begin) return true;
    begin = end;
  }
  return false;
}

template <typename EdgeAt> void SingleMeshSimplifier::costEdges(std::size_t count, EdgeAt edgeAt, float* costs) {
  std::size_t i = 0;
  for (; i + 1 < count; i += 2) {
    tEdge& first = mEdges[edgeAt(i)];
    tEdge& second = mEdges[edgeAt(i + 1)];
    float pair[2];
    qz::collapse::edgeCollapseCosts(mMetric, {first.end[0], second.end[0]}, {first.end[1], second.end[1]},
                                    {&first.optimum, &second.optimum}, pair);
    costs[i] = pair[0];
    costs[i + 1] = pair[1];
  }
  if (i < count) {
    tEdge& last = mEdges[edgeAt(i)];
    costs[i] = qz::collapse::edgeCollapseCost(mMetric, last.end[0], last.end[1], last.optimum);
  }
}

void SingleMeshSimplifier::buildHeap() {
  std::vector<float> keys(mEdges.size());
  costEdges(mEdges.size(), [&](std::size_t i) { return std::uint32_t(i); }, keys.data());
  mHeap.build(keys);
}

// ------------------------------------------------------------------ collapse

unsigned int SingleMeshSimplifier::simplify() {
  const bool levels = mTargets && mOutput;
  std::uint64_t goal = 0;
  if (levels) {
    for (const unsigned int target : *mTargets)
      mLevelRemovals.push_back(target < mInputTriangles ? mInputTriangles - target : 0u);
    if (!mLevelRemovals.empty()) goal = *std::max_element(mLevelRemovals.begin(), mLevelRemovals.end());
    mOutput->meshes.resize(mTargets->size());
  } else if (mCostLog) {
    goal = mInputTriangles;
  }
  if (cancelled()) return 16;
  if (mCostLog && mDropped > 0) mCostLog->emplace_back(float(mDropped), mDropped);
  if (mOutput) {
    mOutput->attributes = mWorking->GetAttributes();
    writeReachedLevels();
  }
  if (mProgress) {
    if (cancelled()) return 16;
    mProgress->incrementCurrentStepProgress(double(mRemoved));
  }

  const std::size_t K = mTerms.size();
  mScratchK.reserve(1024);
  mScratchG.reserve(1024);
  for (auto* list : {&mMergePairs, &mGroups}) list->reserve(64);
  mRemovedTriangles.reserve(16);
  mRing.reserve(64);
  mAround.reserve(64);
  while (mRemoved < goal) {
    if (mProgress) {
      mProgress->incrementCurrentStepProgress(double(mLastRemoval));
      if (cancelled()) return 16;
    }
    // Live triangles always hold edges of the heap, so it runs dry only
    // with the last triangle.
    if (mHeap.empty()) break;
    const std::uint32_t e = mHeap.top();
    const float cost = mHeap.key(e);
    const tVector3f x = mEdges[e].optimum;
    if (cost != kInfinity && foldsOver(e, x)) {
      mHeap.rekey(e, kInfinity);
      mLastRemoval = 0;
      continue;
    }
    mHeap.remove(e);
    prefetchNext(0);
    const std::uint32_t k = std::min(mEdges[e].end[0], mEdges[e].end[1]);
    const std::uint32_t g = std::max(mEdges[e].end[0], mEdges[e].end[1]);
    if (mAttributeFlag) {
      collectAround(k, g);
      qz::collapse::addMeanGradientTerms(mMetric, mAround);
    }
    mergeCornerLists(k, g);
    prefetchNext(1);
    mLastRemoval = mRemovedTriangles.size();
    mRemoved += mLastRemoval;
    if (mCostLog) mCostLog->emplace_back(-cost, unsigned(mLastRemoval));
    groupMergedVertices();
    if (cancelled()) return 16;
    if (K > 0) qz::collapse::predictMergedAttributes(mMetric, mGroups, x, mRemovedTriangles, mPrediction);
    if (cancelled()) return 16;
    if (!updateKeptPosition(k, g, x)) return 16;
    prefetchNext(2);
    updateRing(k, x);
    prefetchNext(3);
    writeReachedLevels();
  }
  if (!mProgress) return 0;
  mProgress->incrementCurrentStepProgress(double(mMesh.GetTriangleQuantity()) + double(mLastRemoval) -
                                          double(mRemoved));
  return mProgress->shouldCancel() ? 16 : 0;
}

// The next round's edge is nearly always the heap's top once this round's
// edge has left it: its records are fetched in stages during this collapse,
// each stage reading what the one before brought in, so that the next
// fold-over test finds them in cache. A guess that a re-key overturns costs
// nothing but the fetches.
void SingleMeshSimplifier::prefetchNext(int stage) {
  switch (stage) {
  case 0:
    mNextEdge = mHeap.empty() ? kNone : mHeap.top();
    if (mNextEdge != kNone) __builtin_prefetch(&mEdges[mNextEdge]);
    break;
  case 1:
    if (mNextEdge == kNone) return;
    for (const std::uint32_t p : mEdges[mNextEdge].end) {
      __builtin_prefetch(&mCornerHeads[p]);
      __builtin_prefetch(&mPositionMatrices[p]);
      __builtin_prefetch(mMetric.vertices + std::size_t(p) * mMetric.stride + std::size_t(mMetric.positionOffset));
    }
    break;
  case 2:
    if (mNextEdge == kNone) return;
    for (const std::uint32_t p : mEdges[mNextEdge].end)
      if (const std::int32_t head = mCornerHeads[p]; head >= 0) {
        // A list's entries start in one block: the head's line and the next.
        __builtin_prefetch(&mCorners[std::size_t(head)]);
        __builtin_prefetch(&mCorners[std::min(std::size_t(head) + 5, mCorners.size() - 1)]);
      }
    break;
  default:
    if (mNextEdge == kNone) return;
    for (const std::uint32_t p : mEdges[mNextEdge].end) {
      int count = 0;
      for (std::int32_t i = mCornerHeads[p]; i >= 0 && count < 32; i = mCorners[std::size_t(i)].next, ++count) {
        // A record of 36 bytes spans two lines at half the ids.
        const tTriangle& t = mTriangles[triangleOf(mCorners[std::size_t(i)].code)];
        __builtin_prefetch(&t.vertex[0]);
        __builtin_prefetch(&t.position[2]);
      }
    }
    break;
  }
}

bool SingleMeshSimplifier::foldsOver(std::uint32_t edge, const tVector3f& x) const {
  const tVector target(x[0], x[1], x[2]);
  const std::uint32_t ends[2] = {mEdges[edge].end[0], mEdges[edge].end[1]};
  // The test and, nearly always, the collapse after it read the corners of
  // every triangle around both ends, their edges and their corners' error
  // matrices: all their fetches are started before the first is waited for.
  // Around a position of high valence the fetches would only crowd the
  // cache: a few dozen triangles an end are enough. A matrix of 48 bytes
  // spans two lines at half the ids: both are fetched.
  for (const std::uint32_t p : ends) {
    int count = 0;
    for (std::int32_t i = mCornerHeads[p]; i >= 0 && count < 32; i = mCorners[std::size_t(i)].next, ++count) {
      // Around one end, each neighbour follows it in one of its triangles
      // and each edge at it starts there (a boundary edge may end there
      // only): one corner and one edge a triangle cover the fan, the rest
      // belong to the neighbours' triangles fetched with them.
      const std::uint32_t code = mCorners[std::size_t(i)].code;
      const std::uint32_t t = triangleOf(code);
      const int c = cornerOf(code);
      const std::uint32_t after = mTriangles[t].position[kNext[c]];
      __builtin_prefetch(mMetric.vertices + std::size_t(after) * mMetric.stride + std::size_t(mMetric.positionOffset));
      __builtin_prefetch(&mPositionMatrices[after]);
      __builtin_prefetch(&mPositionMatrices[after].zz);
      for (const int slot : {c, kPrevious[c]}) {
        const std::uint32_t e = mTriangles[t].edge[slot] & ~kTopBit;
        __builtin_prefetch(&mEdges[e]);
        mHeap.prefetch(e);
      }
      __builtin_prefetch(&mCornerEntries[3 * std::size_t(t)]);
    }
  }
  for (int side = 0; side < 2; ++side) {
    const std::uint32_t p = ends[side], other = ends[1 - side];
    const tVector v = widePosition(p);
    for (std::int32_t i = mCornerHeads[p]; i >= 0; i = mCorners[std::size_t(i)].next) {
      const std::uint32_t code = mCorners[std::size_t(i)].code;
      const tTriangle& t = mTriangles[triangleOf(code)];
      const std::uint32_t after = t.position[kNext[cornerOf(code)]];
      const std::uint32_t before = t.position[kPrevious[cornerOf(code)]];
      if (after == other || before == other) continue;
      const tVector c = widePosition(after);
      const tVector u = widePosition(before) - c;
      const double length = u.SquaredLength();
      double along, old;
      qz::collapse::divideTwo((target - c).Dot(u), (v - c).Dot(u), length, length, along, old);
      if ((target - c - along * u).Dot(v - c - old * u) < 0.0) return true;
    }
  }
  return false;
}

void SingleMeshSimplifier::collectAround(std::uint32_t a, std::uint32_t b) {
  mAround.clear();
  for (const std::uint32_t p : {a, b}) {
    if (p == kNone) continue;
    for (std::int32_t i = mCornerHeads[p]; i >= 0; i = mCorners[std::size_t(i)].next)
      for (const std::uint32_t v : mTriangles[triangleOf(mCorners[std::size_t(i)].code)].vertex) mAround.push_back(v);
  }
  std::sort(mAround.begin(), mAround.end());
  mAround.erase(std::unique(mAround.begin(), mAround.end()), mAround.end());
}

void SingleMeshSimplifier::unlinkCorner(std::uint32_t position, std::uint32_t triangle, int corner) {
  const tCorner& entry = mCorners[mCornerEntries[3 * std::size_t(triangle) + std::size_t(corner)]];
  if (entry.previous < 0)
    mCornerHeads[position] = entry.next;
  else
    mCorners[std::size_t(entry.previous)].next = entry.next;
  if (entry.next >= 0) mCorners[std::size_t(entry.next)].previous = entry.previous;
}

// The two sorted lists are merged into their own entries: k's first, then
// g's, reused as slots in that order. A triangle found in both holds the
// collapsed edge and goes, with everything it added to the matrices.
void SingleMeshSimplifier::mergeCornerLists(std::uint32_t k, std::uint32_t g) {
  mScratchK.clear();
  mScratchG.clear();
  mMergePairs.clear();
  mRemovedTriangles.clear();
  std::vector<std::uint32_t>& slots = mSlots;
  slots.clear();
  for (std::int32_t i = mCornerHeads[k]; i >= 0; i = mCorners[std::size_t(i)].next) {
    mScratchK.push_back(mCorners[std::size_t(i)].code);
    slots.push_back(std::uint32_t(i));
  }
  for (std::int32_t i = mCornerHeads[g]; i >= 0; i = mCorners[std::size_t(i)].next) {
    const std::uint32_t code = mCorners[std::size_t(i)].code;
    mScratchG.push_back(code);
    slots.push_back(std::uint32_t(i));
    // A triangle that holds k too goes, and leaves its third corner's list:
    // that entry is fetched now.
    const tTriangle& t = mTriangles[triangleOf(code)];
    const int c = cornerOf(code);
    const int third = t.position[kNext[c]] == k ? kPrevious[c] : t.position[kPrevious[c]] == k ? kNext[c] : -1;
    if (third >= 0)
      __builtin_prefetch(&mCorners[mCornerEntries[3 * std::size_t(triangleOf(code)) + std::size_t(third)]]);
  }
  std::size_t used = 0;
  const auto emit = [&](std::uint32_t code) {
    mCornerEntries[3 * std::size_t(triangleOf(code)) + std::size_t(cornerOf(code))] = slots[used];
    mCorners[slots[used++]].code = code;
  };
  const auto collapseTriangle = [&](std::uint32_t t, int atK, int atG) {
    const tTriangle& triangle = mTriangles[t];
    const int third = 3 - atK - atG;
    const std::uint32_t p3 = triangle.position[third];
    const tErrorMatrix plane = planeOf(triangle);
    mPositionMatrices[k] -= plane;
    mPositionMatrices[g] -= plane;
    mPositionMatrices[p3] -= plane;
    mMergePairs.emplace_back(std::min(triangle.vertex[atK], triangle.vertex[atG]),
                             std::max(triangle.vertex[atK], triangle.vertex[atG]));
    for (int c = 0; c < 3; ++c)
      subtractEdgeMatrix(triangle.edge[c] & ~kTopBit, triangle.position[c],
                         triangle.position[kNext[c]]);
    unlinkCorner(p3, t, third);
    mRemovedTriangles.push_back(t);
    --mLiveTriangles;
  };
  std::size_t i = 0, j = 0;
  while (i < mScratchK.size() && j < mScratchG.size()) {
    const std::uint32_t ti = triangleOf(mScratchK[i]), tj = triangleOf(mScratchG[j]);
    if (ti < tj) {
      emit(mScratchK[i++]);
    } else if (tj < ti) {
      emit(mScratchG[j++]);
    } else {
      collapseTriangle(ti, cornerOf(mScratchK[i++]), cornerOf(mScratchG[j++]));
    }
  }
  while (i < mScratchK.size()) emit(mScratchK[i++]);
  while (j < mScratchG.size()) emit(mScratchG[j++]);
  for (std::size_t s = 0; s < used; ++s) {
    mCorners[slots[s]].next = s + 1 < used ? std::int32_t(slots[s + 1]) : -1;
    mCorners[slots[s]].previous = s > 0 ? std::int32_t(slots[s - 1]) : -1;
  }
  mCornerHeads[k] = used > 0 ? std::int32_t(slots[0]) : -1;
  mCornerHeads[g] = -1;
}

// The merged vertices are numbered, larger members of the pairs first, and
// each connected group keeps its member of lowest number.
void SingleMeshSimplifier::groupMergedVertices() {
  mGroups.clear();
  if (mMergePairs.empty()) return;
  std::sort(mMergePairs.begin(), mMergePairs.end());
  mMergePairs.erase(std::unique(mMergePairs.begin(), mMergePairs.end()), mMergePairs.end());
  std::vector<std::uint32_t>& order = mGroupStack;
  order.clear();
  for (const auto& pair : mMergePairs) order.push_back(pair.second);
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  const std::size_t larger = order.size();
  for (const auto& pair : mMergePairs)
    if (!std::binary_search(order.begin(), order.begin() + std::ptrdiff_t(larger), pair.first))
      order.push_back(pair.first);
  std::sort(order.begin() + std::ptrdiff_t(larger), order.end());
  order.erase(std::unique(order.begin() + std::ptrdiff_t(larger), order.end()), order.end());

  // (vertex, number) by vertex, and a union-find over numbers whose roots
  // are the lowest number of their group.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& numbers = mGroups;
  for (std::uint32_t n = 0; n < order.size(); ++n) numbers.emplace_back(order[n], n);
  std::sort(numbers.begin(), numbers.end());
  const auto numberOf = [&](std::uint32_t v) {
    return std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(v, 0u))->second;
  };
  std::vector<std::uint32_t>& root = mGroupRoots;
  root.resize(order.size());
  for (std::uint32_t n = 0; n < root.size(); ++n) root[n] = n;
  const auto find = [&](std::uint32_t n) {
    while (root[n] != n) n = root[n] = root[root[n]];
    return n;
  };
  for (const auto& [a, b] : mMergePairs) {
    const std::uint32_t ra = find(numberOf(a)), rb = find(numberOf(b));
    if (ra < rb)
      root[rb] = ra;
    else
      root[ra] = rb;
  }
  for (auto& [vertex, number] : numbers) number = order[find(number)];
}

std::uint32_t SingleMeshSimplifier::survivorOf(std::uint32_t vertex) const {
  const auto it = std::lower_bound(mGroups.begin(), mGroups.end(), std::make_pair(vertex, 0u));
  return it != mGroups.end() && it->first == vertex ? it->second : vertex;
}

bool SingleMeshSimplifier::updateKeptPosition(std::uint32_t k, std::uint32_t g, const tVector3f& x) {
  const std::size_t K = mTerms.size();
  const auto positive = [&](std::size_t j) { return mTerms[j].weight > 0.0f; };
  for (const std::uint32_t t : mRemovedTriangles)
    for (std::size_t j = 0; j < K; ++j) {
      if (!positive(j)) continue;
      const tErrorMatrix m = qz::collapse::attributeErrorMatrix(mGradients[std::size_t(t) * K + j]);
      for (const std::uint32_t p : mTriangles[t].position) mPositionMatrices[p] -= m;
    }
  mPositionMatrices[k] += mPositionMatrices[g];
  // A triangle's plane matrix is that of its corners' places: the one it
  // added before the move is made again from k's place before it.
  const tVector before[2] = {widePosition(k), widePosition(g)};
  mMetric.setPosition(k, x);
  const tVector after = widePosition(k);

  mRing.clear();
  std::vector<tAttributeGradient>& fresh = mFreshGradients;
  fresh.resize(K);
  for (std::int32_t i = mCornerHeads[k]; i >= 0; i = mCorners[std::size_t(i)].next) {
    const std::uint32_t code = mCorners[std::size_t(i)].code;
    const std::uint32_t t = triangleOf(code);
    const int j = cornerOf(code), j1 = kNext[j], j2 = kPrevious[j];
    tTriangle& triangle = mTriangles[t];
    tVector corners[3] = {widePosition(triangle.position[0]), widePosition(triangle.position[1]),
                          widePosition(triangle.position[2])};
    corners[j] = before[triangle.position[j] == k ? 0 : 1];
    const tErrorMatrix old = qz::collapse::planeErrorMatrix(corners[0], corners[1], corners[2]);
    corners[j] = after;
    const std::uint32_t survivor = survivorOf(triangle.vertex[j]);
    triangle.vertex[j] = survivor;
    triangle.position[j] = k;
    mPositionMap[survivor] = k;
    const std::uint32_t p1 = triangle.position[j1], p2 = triangle.position[j2];
    mRing.push_back({p1, cornerCode(t, j)});
    mRing.push_back({p2, cornerCode(t, j2)});

    const tErrorMatrix change = qz::collapse::planeErrorMatrix(corners[0], corners[1], corners[2]) - old;
    mPositionMatrices[k] += change;
    mPositionMatrices[p1] += change;
    mPositionMatrices[p2] += change;
    subtractEdgeMatrix(triangle.edge[j] & ~kTopBit, k, p1);
    subtractEdgeMatrix(triangle.edge[j2] & ~kTopBit, k, p2);
    // The ring's edges are re-keyed or removed next.
    mHeap.prefetchSlot(triangle.edge[j] & ~kTopBit);
    mHeap.prefetchSlot(triangle.edge[j2] & ~kTopBit);

    if (K > 0) {
      tAttributeGradient* old = &mGradients[std::size_t(t) * K];
      qz::collapse::triangleAttributeGradients(mMetric, t, fresh.data());
      for (std::size_t term = 0; term < K; ++term) {
        if (positive(term)) {
          const tErrorMatrix m =
              qz::collapse::attributeErrorMatrix(fresh[term]) - qz::collapse::attributeErrorMatrix(old[term]);
          for (const std::uint32_t p : triangle.position) mPositionMatrices[p] += m;
        }
        const tAttributeGradient& n = fresh[term];
        const tAttributeGradient& o = old[term];
        const tAttributeGradient delta{n.w * n.x - o.w * o.x, n.w * n.y - o.w * o.y, n.w * n.z - o.w * o.z, n.w - o.w};
        for (const std::uint32_t v : triangle.vertex) {
          tAttributeGradient& sum = mGradientSums[std::size_t(v) * K + term];
          sum.x += delta.x, sum.y += delta.y, sum.z += delta.z, sum.w += delta.w;
        }
        old[term] = fresh[term];
      }
    }
    if (cancelled()) return false;
  }
  if (mAttributeFlag) {
    collectAround(k, kNone);
    qz::collapse::subtractMeanGradientTerms(mMetric, mAround);
  }
  return true;
}

// The ring is ordered by an exchange sort: for each slot, every later entry
// of smaller id is swapped in. Which of equal ids comes first decides the
// surviving edge and the order in which the others leave the heap, so a
// large ring (a position of high valence) takes the same order from
// ExchangeSortOrder, in O(n log n) rather than the sort's O(n²).
void SingleMeshSimplifier::sortRing() {
  const std::size_t n = mRing.size();
  constexpr std::size_t kSmallRing = 64;
  if (n > kSmallRing) {
    mRingKeys.resize(n);
    for (std::size_t i = 0; i < n; ++i) mRingKeys[i] = mRing[i].neighbour;
    const std::vector<std::uint32_t>& order = mRingOrder.compute(mRingKeys);
    mSortedRing.resize(n);
    for (std::size_t i = 0; i < n; ++i) mSortedRing[i] = mRing[order[i]];
    mRing.swap(mSortedRing);
    return;
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (mRing[j].neighbour < mRing[i].neighbour) std::swap(mRing[i], mRing[j]);
}

void SingleMeshSimplifier::updateRing(std::uint32_t k, const tVector3f& x) {
  sortRing();
  const std::size_t n = mRing.size();

  mKept.clear();
  for (std::size_t begin = 0; begin < n;) {
    const std::uint32_t r = mRing[begin].neighbour;
    std::size_t end = begin;
    while (end < n && mRing[end].neighbour == r) ++end;
    const auto slotOf = [&](std::uint32_t code) -> std::uint32_t& {
      return mTriangles[triangleOf(code)].edge[cornerOf(code)];
    };
    const std::uint32_t s = slotOf(mRing[begin].code) & ~kTopBit;
    mUses.clear();
    mThirds.clear();
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t code = mRing[i].code;
      const tTriangle& t = mTriangles[triangleOf(code)];
      const int c = cornerOf(code);
      mUses.emplace_back(t.vertex[c], t.vertex[kNext[c]]);
      mThirds.push_back(t.position[kPrevious[c]]);
      std::uint32_t& slot = slotOf(code);
      if ((slot & ~kTopBit) != s) {
        mHeap.remove(slot & ~kTopBit);
        slot = s;
      }
    }
    if (end - begin == 1) {
      slotOf(mRing[begin].code) = s | kTopBit;
      setEdgeMatrix(s, k, r);
    } else {
      slotOf(mRing[begin].code) = s;
      if (isFeature(x, position(r))) setEdgeMatrix(s, k, r);
    }
    mKept.emplace_back(r, s);
    begin = end;
  }
  removeOrphanEdges();
  // Every cost first, then the re-keys in the same order: the costs' chains
  // of divisions overlap, where a sift between two of them (branches that
  // mispredict, reads that miss) would hold the next one back.
  for (const auto& [r, s] : mKept) {
    mEdges[s].end[0] = k;
    mEdges[s].end[1] = r;
  }
  mKeptCosts.resize(mKept.size());
  costEdges(mKept.size(), [&](std::size_t i) { return mKept[i].second; }, mKeptCosts.data());
  for (std::size_t i = 0; i < mKept.size(); ++i) mHeap.rekey(mKept[i].second, mKeptCosts[i]);
}

// An edge of a removed triangle that no other triangle holds (the far edge
// of a removed boundary triangle, every edge of a lone triangle) is in no
// ring and would stay in the heap with ends that no longer meet: taking it
// would remove nothing, yet move a live position to a place computed for
// triangles that are gone and add a dead position's stale matrix to it.
// Every edge that a live triangle holds with k or g is in the ring, so the
// removed triangles' edges that the ring did not keep are those orphans.
void SingleMeshSimplifier::removeOrphanEdges() {
  if (mRemovedTriangles.empty()) return;
  mKeptEdges.clear();
  for (const auto& kept : mKept) mKeptEdges.push_back(kept.second);
  std::sort(mKeptEdges.begin(), mKeptEdges.end());
  for (const std::uint32_t t : mRemovedTriangles)
    for (const std::uint32_t slot : mTriangles[t].edge) {
      const std::uint32_t edge = slot & ~kTopBit;
      if (mHeap.contains(edge) && !std::binary_search(mKeptEdges.begin(), mKeptEdges.end(), edge))
        mHeap.remove(edge);
    }
}

// -------------------------------------------------------------------- levels

void SingleMeshSimplifier::writeReachedLevels() {
  if (!mTargets || !mOutput) return;
  while (mNextLevel < mLevelRemovals.size() && mLevelRemovals[mNextLevel] <= mRemoved)
    mOutput->meshes[mNextLevel++] = levelRecord();
}

SingleMeshSimplifier::tOutput::qzMeshData SingleMeshSimplifier::levelRecord() {
  if (mLiveTriangles == 0) return tOutput::DefaultMeshData();
  std::vector<std::uint32_t> renumbered(mVertexCount, kNone);
  for (std::uint32_t p = 0; p < mVertexCount; ++p)
    for (std::int32_t i = mCornerHeads[p]; i >= 0; i = mCorners[std::size_t(i)].next) {
      const std::uint32_t code = mCorners[std::size_t(i)].code;
      renumbered[mTriangles[triangleOf(code)].vertex[cornerOf(code)]] = 0;
    }
  std::uint32_t used = 0;
  for (std::uint32_t& v : renumbered)
    if (v != kNone) v = used++;

  tOutput::qzMeshData record =
      tOutput::CreateMeshData(mWorking->GetAttributes(), used, mLiveTriangles);
  std::byte* out = reinterpret_cast<std::byte*>(record.vertexData);
  const std::size_t stride = mMetric.stride;
  for (std::uint32_t v = 0; v < mVertexCount; ++v) {
    if (renumbered[v] == kNone) continue;
    std::byte* vertex = out + std::size_t(renumbered[v]) * stride;
    std::memcpy(vertex, mMetric.vertices + std::size_t(v) * stride, stride);
    const tVector3f p = position(positionId(v));
    const float xyz[3] = {p[0], p[1], p[2]};
    std::memcpy(vertex + mMetric.positionOffset, xyz, sizeof xyz);
  }
  std::size_t written = 0;
  for (std::uint32_t p = 0; p < mVertexCount; ++p)
    for (std::int32_t i = mCornerHeads[p]; i >= 0; i = mCorners[std::size_t(i)].next) {
      const std::uint32_t code = mCorners[std::size_t(i)].code;
      if (cornerOf(code) != 0) continue;
      for (const std::uint32_t v : mTriangles[triangleOf(code)].vertex) record.indexData[written++] = renumbered[v];
    }
  assert(written == record.noIndices);
  return record;
}

} // namespace SingleMeshSimplification
