// The tile jobs of the triangle rasteriser, one per combination of the
// frame-wide switches: a front-to-back walk of the scene hierarchy and the
// source models' hierarchies for one tile, with node, clip-group and
// occlusion tests, handing the triangles of the leaves reached to the
// kernels.

#include "srLeafTriangles.h"
#include "srRasterizerPrivate.h"

#include "../buffers/srMorton.h"

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srTileHierarchy.h>

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzIndexBuffer.h>

#include <cmath>

namespace sr {

using tContext = srRasterizer::tTriangleTileContext;
using tEntry = srRasterizer::tTraversalEntry;
using tTransform = srRasterizer::tInstanceTransform;
using tData = srRasterizer::tRasterizerData;
using tTransformation = qz::qzGenericTransformation<float>;

namespace impl {

// ------------------------------------------------------------------ heap

void tTraversalHeap::pushEntry(const tEntry& entry) {
  if (count == entries.size()) entries.resize(entries.size() + sGrowth, tEntry{0, 0, 0, 0.0f});
  std::uint32_t i = count++;
  while (i > 0) {
    const std::uint32_t parent = (i - 1) / 2;
    if (!(entry.key > entries[parent].key)) break;
    entries[i] = entries[parent];
    i = parent;
  }
  entries[i] = entry;
}

tEntry tTraversalHeap::popEntry() {
  const tEntry top = entries[0];
  const tEntry last = entries[--count];
  std::uint32_t i = 0;
  for (;;) {
    const std::uint32_t left = 2 * i + 1, right = left + 1;
    if (left >= count) break;
    // The right child on equal keys.
    const std::uint32_t child = (right < count && !(entries[left].key > entries[right].key)) ? right : left;
    if (!(entries[child].key > last.key)) break;
    entries[i] = entries[child];
    i = child;
  }
  if (count > 0) entries[i] = last;
  return top;
}

// ------------------------------------------------------------------ node tests

/// The rows of the transformation's homogeneous matrix, converted once for
/// a run of tests with the same transformation.
const float* homogeneousRows(tContext& context, const tTransformation* transformation) {
  if (context.cachedTransformation != transformation) {
    Wm4::Matrix4<float> m;
    transformation->GetHomogeneous(m);
    for (int i = 0; i < 16; ++i) context.cachedHomogeneous[i] = m(i / 4, i % 4);
    context.cachedTransformation = transformation;
  }
  return context.cachedHomogeneous;
}

/// 1: no group touches the box; 0: some group may remove part of it; -1: a
/// group removes all of it. The planes are brought into the box's object
/// space with the whole linear part of the transformation.
int testClipGroups(const tData& data, tContext& context, const qzBBox& box, const tTransformation* transformation,
                   std::uint32_t mask) {
  if (data.noPlanes == 0 || !data.clipPlanes) return 1;
  const float* h = transformation ? homogeneousRows(context, transformation) : nullptr;
  const Wm4::Vector3<float>& lo = box.getMinPoint();
  const Wm4::Vector3<float>& hi = box.getMaxPoint();
  int result = 1;
  std::uint32_t j = 0;
  for (std::uint32_t g = 0; g < data.noGroups && j < data.noPlanes; ++g) {
    bool applicable = false, kept = false, straddles = false;
    for (std::uint32_t p = 0; p < data.groupSizes[g] && j < data.noPlanes; ++p, ++j) {
      if (kept || (mask & data.planeMasks[j])) continue;
      applicable = true;
      const Wm4::Vector4<float> plane = h ? planeToObjectSpace(data.clipPlanes[j], h) : data.clipPlanes[j];
      float fMin = plane[3], fMax = plane[3];
      for (int i = 0; i < 3; ++i) {
        const float n = plane[i];
        fMin += n * (n < 0.0f ? hi[i] : lo[i]);
        fMax += n * (n < 0.0f ? lo[i] : hi[i]);
      }
      if (fMin >= 0.0f) continue;
      if (fMax <= 0.0f)
        kept = true;
      else
        straddles = true;
    }
    if (!applicable || kept) continue;
    if (!straddles) return -1;
    result = 0;
  }
  return result;
}

namespace {

/// Smallest and largest of eight values held in two vectors; NaN when one
/// of them is NaN.
void range8(__m128 a, __m128 b, float& smallest, float& largest) {
  if (_mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(a, a), _mm_cmpunord_ps(b, b)))) {
    smallest = largest = NAN;
    return;
  }
  __m128 lo = _mm_min_ps(a, b), hi = _mm_max_ps(a, b);
  lo = _mm_min_ps(lo, _mm_movehl_ps(lo, lo));
  hi = _mm_max_ps(hi, _mm_movehl_ps(hi, hi));
  smallest = _mm_cvtss_f32(_mm_min_ss(lo, _mm_shuffle_ps(lo, lo, 1)));
  largest = _mm_cvtss_f32(_mm_max_ss(hi, _mm_shuffle_ps(hi, hi, 1)));
}

bool signBit(float v) { return std::signbit(v); }

} // namespace

/// The node test: screen rectangle, nearness key and clip-group state of a
/// node's box. Corners are numbered x | y << 1 | z << 2 (0: min, 1: max).
template <bool orthographic>
bool testNode(const tData& data, tContext& context, const qzBBox& box, std::uint32_t& node,
              const tTransform& record, std::uint32_t mask, const tTransformation* transformation, float& key,
              std::uint32_t& packedBox) {
  const Wm4::Vector3<float>& lo = box.getMinPoint();
  const Wm4::Vector3<float>& hi = box.getMaxPoint();
  const __m128 cx = _mm_setr_ps(lo[0], hi[0], lo[0], hi[0]), cy = _mm_setr_ps(lo[1], lo[1], hi[1], hi[1]);
  const __m128 cz[2] = {_mm_set1_ps(lo[2]), _mm_set1_ps(hi[2])};
  alignas(16) float d[8], sx[8], sy[8];
  __m128 depth[2], x[2], y[2];
  for (int half = 0; half < 2; ++half) {
    auto apply = [&](const __m128* row) { return madd(cx, row[0], madd(cy, row[1], madd(cz[half], row[2], row[3]))); };
    depth[half] = apply(record.depthRow);
    x[half] = apply(record.xRow);
    y[half] = apply(record.yRow);
    if constexpr (!orthographic) {
      // Refined as the vertices are: the bare estimate is off by up to
      // 0.7 pixel at x = 1900, which culls nodes whose triangles cover a
      // sample.
      const __m128 inverse = reciprocalRefined(depth[half], context.exactArithmetic);
      x[half] = _mm_mul_ps(x[half], inverse);
      y[half] = _mm_mul_ps(y[half], inverse);
    }
    x[half] = _mm_sub_ps(x[half], context.tileOriginX);
    y[half] = _mm_sub_ps(y[half], context.tileOriginY);
  }
  float dMin, dMax;
  range8(depth[0], depth[1], dMin, dMax);
  float xMin, xMax, yMin, yMax;
  if constexpr (orthographic) {
    if (dMax <= -1.0f) return false;
    key = dMin > -1.0f ? 1.0f / (dMin + 1.0f) : INFINITY;
    range8(x[0], x[1], xMin, xMax);
    range8(y[0], y[1], yMin, yMax);
  } else {
    if (dMax <= 0.0f) return false;
    key = dMin > 0.0f ? 1.0f / dMin : INFINITY;
    const int behind = _mm_movemask_ps(depth[0]) | _mm_movemask_ps(depth[1]) << 4;
    if (behind == 0) {
      range8(x[0], x[1], xMin, xMax);
      range8(y[0], y[1], yMin, yMax);
    } else {
      for (int half = 0; half < 2; ++half) {
        _mm_store_ps(d + 4 * half, depth[half]);
        _mm_store_ps(sx + 4 * half, x[half]);
        _mm_store_ps(sy + 4 * half, y[half]);
      }
      xMin = yMin = sUnbounded;
      xMax = yMax = -sUnbounded;
      for (int i = 0; i < 8; ++i) {
        if ((behind >> i) & 1) continue;
        xMin = std::fmin(xMin, sx[i]);
        xMax = std::fmax(xMax, sx[i]);
        yMin = std::fmin(yMin, sy[i]);
        yMax = std::fmax(yMax, sy[i]);
      }
      // An edge crossing the camera plane opens the side away from where
      // its far end projects.
      static constexpr int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                           {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
      for (const auto& edge : edges) {
        const int ea = edge[0], eb = edge[1];
        if (((behind >> ea) & 1) == ((behind >> eb) & 1)) continue;
        if (signBit(sx[eb] - sx[ea]) != signBit(d[eb]))
          xMin = -sUnbounded;
        else
          xMax = sUnbounded;
        if (signBit(sy[eb] - sy[ea]) != signBit(d[eb]))
          yMin = -sUnbounded;
        else
          yMax = sUnbounded;
      }
    }
  }
  // A corner without a position (NaN) may lie anywhere.
  if (std::isnan(xMin)) xMin = -sUnbounded;
  if (std::isnan(yMin)) yMin = -sUnbounded;
  if (std::isnan(xMax)) xMax = sUnbounded;
  if (std::isnan(yMax)) yMax = sUnbounded;
  const auto tileMax = float(context.tileMax);
  if (xMax < 0.0f || xMin > tileMax || yMax < 0.0f || yMin > tileMax) return false;
  // No bound is NaN here: plain comparisons (std::fmin and std::fmax are
  // library calls) clamp them.
  xMin = xMin < -sUnbounded ? -sUnbounded : xMin;
  yMin = yMin < -sUnbounded ? -sUnbounded : yMin;
  xMax = xMax > sUnbounded ? sUnbounded : xMax;
  yMax = yMax > sUnbounded ? sUnbounded : yMax;
  if (std::floor(xMin) >= std::floor(xMax) || std::floor(yMin) >= std::floor(yMax)) return false;
  const std::int32_t tileLast = context.tileMax;
  const std::uint32_t x0 = std::uint32_t(std::max(std::int32_t(xMin), 0));
  const std::uint32_t x1 = std::uint32_t(std::min(std::int32_t(xMax), tileLast));
  const std::uint32_t y0 = std::uint32_t(std::max(std::int32_t(yMin), 0));
  const std::uint32_t y1 = std::uint32_t(std::min(std::int32_t(yMax), tileLast));
  packedBox = x0 | x1 << 8 | y0 << 16 | y1 << 24;
  const int clip = testClipGroups(data, context, box, transformation, mask);
  if (clip < 0) return false;
  if (clip == 0) node |= tEntry::sClipped;
  return true;
}

template bool testNode<false>(const tData&, tContext&, const qzBBox&, std::uint32_t&, const tTransform&, std::uint32_t,
                              const tTransformation*, float&, std::uint32_t&);
template bool testNode<true>(const tData&, tContext&, const qzBBox&, std::uint32_t&, const tTransform&, std::uint32_t,
                             const tTransformation*, float&, std::uint32_t&);

namespace {

/// The side of the blocks that hold [lo, hi] with at most two of them.
std::uint32_t occlusionBlockSide(std::uint32_t lo, std::uint32_t hi) {
  if (lo == hi) return 1;
  const unsigned k = 31u - unsigned(__builtin_clz(lo ^ hi));
  const std::uint32_t split = hi & ~((1u << k) - 1u);
  const std::uint32_t reach = std::max(split - 1 - lo, hi - split);
  std::uint32_t p = 1;
  while (p <= reach) p <<= 1;
  return p;
}

} // namespace

/// False when the tile already holds something nearer than the entry's key
/// everywhere in its rectangle.
bool isNodeVisible(const tContext& context, const tEntry& entry) {
  const std::uint32_t x0 = entry.box & 0xFF, x1 = (entry.box >> 8) & 0xFF;
  const std::uint32_t y0 = (entry.box >> 16) & 0xFF, y1 = entry.box >> 24;
  const std::uint32_t side = std::max(occlusionBlockSide(x0, x1), occlusionBlockSide(y0, y1));
  const unsigned s = unsigned(__builtin_ctz(side));
  const std::uint32_t codes[4] = {mortonEncode(x0 >> s, y0 >> s), mortonEncode(x1 >> s, y0 >> s),
                                  mortonEncode(x0 >> s, y1 >> s), mortonEncode(x1 >> s, y1 >> s)};
  const float* values = s == 0 ? context.depthChannel
                               : context.tileHierarchy->getData() +
                                     srTileHierarchy::GetLevelOffset(context.noLevels - s);
  // Depths are never NaN: plain minima.
  auto lower = [](float a, float b) { return b < a ? b : a; };
  const float farthest = lower(lower(values[codes[0]], values[codes[1]]), lower(values[codes[2]], values[codes[3]]));
  return entry.key > farthest;
}

} // namespace impl

// ------------------------------------------------------------------ tile job

namespace {

using tKernel = void (*)(const tData*, tContext&, std::uint32_t, std::uint32_t, std::uint32_t, const tTransform&,
                         std::uint32_t);

bool drawable(const srSceneHierarchy::tSrcModelData& model) {
  return model.triangleBVH && model.vertexBuffer && model.indexBuffer && model.corners && model.vertexRemap &&
         model.triangleBVH->getNoNodes() > 0 && model.triangleBVH->getNoPrimitives() > 0 &&
         !model.triangleBVH->getNodes().empty();
}

/// Asks for the cache lines of [begin, begin + bytes), bytes > 0. A hint
/// only: nothing is read, and no address faults.
void prefetchLines(const void* begin, std::size_t bytes) {
  const char* p = static_cast<const char*>(begin);
  for (std::size_t offset = 0; offset < bytes; offset += 64) _mm_prefetch(p + offset, _MM_HINT_T0);
  _mm_prefetch(p + bytes - 1, _MM_HINT_T0);
}

/// The leaf of a source model that the heap hands out next, when the next
/// entry is one that the tile job would draw (no model otherwise).
struct tNextLeaf {
  const srSceneHierarchy::tSrcModelData* model = nullptr;
  /// The model's positions in remap order, read in place of the remap by
  /// a leaf without vertex normals; null when the remap is read.
  const float* positions = nullptr;
  std::uint32_t first = 0, count = 0;
};

tNextLeaf nextLeaf(const impl::tTraversalHeap& heap, const srSceneHierarchy& scene, std::uint32_t noInstances) {
  if (heap.empty()) return {};
  const tEntry& next = heap.entries[0];
  // Entries of the scene hierarchy fail this too.
  if (next.instance >= noInstances) return {};
  const srSceneHierarchy::tInstanceData& instance = scene.getInstance(next.instance);
  if (instance.srcModel >= scene.getNoSrcModels()) return {};
  const srSceneHierarchy::tSrcModelData& model = scene.getSrcModel(instance.srcModel);
  if (!drawable(model)) return {};
  const std::uint32_t index = next.node & tEntry::sNodeMask;
  if (index >= model.triangleBVH->getNodes().size()) return {};
  const qzGNode& node = model.triangleBVH->getNode(index);
  if (!node.isLeaf() || node.getNoPrimitives() == 0) return {};
  const auto noTriangles = std::uint64_t(std::max(model.indexBuffer->GetIndexQuantity(), 0)) / 3;
  if (std::uint64_t(node.getPrimStartIdx()) + node.getNoPrimitives() > noTriangles) return {};
  const bool flat = (instance.flags & srSceneHierarchy::tInstanceData::flatNormals) != 0;
  return {&model, flat ? scene.getSrcModelPositions(instance.srcModel) : nullptr, node.getPrimStartIdx(),
          node.getNoPrimitives()};
}

} // namespace

template <bool orthographic, bool cullBackFaces, bool faceNormalChannel>
void tData::drawTile(tRasterizerData* data, std::uint32_t tile, std::uint32_t job, std::uint32_t thread) {
  tContext& context = data->tileContexts[thread];
  srDrawBuffer& buffer = *data->drawBuffer;
  const srSceneHierarchy& scene = *data->scene;
  const std::uint32_t size = buffer.getTilePixelSize();
  const std::size_t offset = std::size_t(size) * size * tile;
  auto channel = [&](auto* base) { return base ? base + offset : nullptr; };
  context.depthChannel = channel(buffer.editDepthChannel());
  context.identifierChannel = channel(buffer.editIdentifierChannel());
  context.surfaceColorChannel = channel(buffer.editSurfaceColorChannel());
  context.normalChannel = channel(buffer.editNormalChannel());
  context.faceNormalChannel = channel(buffer.editFaceNormalChannel());
  context.tileHierarchy = buffer.editTileHierarchies() + tile;
  context.noLevels = context.tileHierarchy->getNoLevels();
  context.tileMax = std::int32_t(size) - 1;
  const std::uint32_t tilesX = buffer.getNoTilesX();
  context.tileOriginX = _mm_set1_ps(float(size * (tile % tilesX)));
  context.tileOriginY = _mm_set1_ps(float(size * (tile / tilesX)));
  context.exactArithmetic = data->exactArithmetic;
  context.cachedTransformation = nullptr;

  static constexpr tKernel kernels[2][2] = {
      {&drawTriangle<orthographic, cullBackFaces, faceNormalChannel, false, false>,
       &drawTriangle<orthographic, cullBackFaces, faceNormalChannel, false, true>},
      {&drawTriangle<orthographic, cullBackFaces, faceNormalChannel, true, false>,
       &drawTriangle<orthographic, cullBackFaces, faceNormalChannel, true, true>}};

  const qzGenericBVH& sceneBVH = *scene.getSceneBVH();
  impl::tTraversalHeap& heap = *context.heap;
  const std::uint32_t noInstances = std::min(scene.getNoInstances(), data->noInstanceTransforms);

  // Tests a node and pushes it when it passes.
  auto enter = [&](std::uint32_t instance, const qzGenericBVH& bvh, std::uint32_t node, const tTransform& record,
                   std::uint32_t mask, const tTransformation* transformation, tEntry& out) {
    if (node >= std::uint32_t(bvh.getNodes().size())) return false;
    float key;
    std::uint32_t box;
    if (!impl::testNode<orthographic>(*data, context, bvh.getNode(node).getBBox(), node, record, mask,
                                      transformation, key, box))
      return false;
    out = tEntry{instance, node, box, key};
    return true;
  };

  tEntry root;
  if (enter(tEntry::sSceneNode, sceneBVH, 0, *data->rootTransform, 0xFFFFFFFFu, nullptr, root)) heap.pushEntry(root);

  // What the tile cost, for the next frame's order of the tile jobs.
  std::uint64_t work = 0;
  while (!heap.empty()) {
    const tEntry entry = heap.popEntry();
    ++work;
    if (!impl::isNodeVisible(context, entry)) continue;
    const bool sceneLevel = entry.instance == tEntry::sSceneNode;
    const srSceneHierarchy::tInstanceData* instance = sceneLevel ? nullptr : &scene.getInstance(entry.instance);
    const srSceneHierarchy::tSrcModelData* model = sceneLevel ? nullptr : &scene.getSrcModel(instance->srcModel);
    const qzGenericBVH& bvh = sceneLevel ? sceneBVH : *model->triangleBVH;
    const tTransform& record = sceneLevel ? *data->rootTransform : data->instanceTransforms[entry.instance];
    const std::uint32_t mask = sceneLevel ? 0xFFFFFFFFu : instance->excludedCutPlaneFlags;
    const tTransformation* transformation = sceneLevel ? nullptr : instance->worldTransformation;
    const qzGNode& node = bvh.getNode(entry.node & tEntry::sNodeMask);

    if (!node.isLeaf()) {
      tEntry left, right;
      const bool leftPasses =
          enter(entry.instance, bvh, node.getLeftChildIdx(), record, mask, transformation, left);
      const bool rightPasses =
          enter(entry.instance, bvh, node.getRightChildIdx(), record, mask, transformation, right);
      if (leftPasses && rightPasses) {
        // The nearer one second; on equal keys the right one first.
        if (left.key < right.key) {
          heap.pushEntry(left);
          heap.pushEntry(right);
        } else {
          heap.pushEntry(right);
          heap.pushEntry(left);
        }
      } else if (leftPasses) {
        heap.pushEntry(left);
      } else if (rightPasses) {
        heap.pushEntry(right);
      }
      continue;
    }

    const std::uint32_t first = node.getPrimStartIdx(), count = node.getNoPrimitives();
    if (sceneLevel) {
      const auto& primitives = bvh.getPrimitives();
      for (std::uint64_t j = first; j < std::uint64_t(first) + count && j < primitives.size(); ++j) {
        // The updater's indices are checked: an inconsistent flat scene
        // must not make the workers read past its arrays.
        const std::uint32_t i = primitives[j];
        if (i >= noInstances) continue;
        const srSceneHierarchy::tInstanceData& placed = scene.getInstance(i);
        if (placed.srcModel >= scene.getNoSrcModels()) continue;
        const srSceneHierarchy::tSrcModelData& source = scene.getSrcModel(placed.srcModel);
        if (!drawable(source)) continue;
        tEntry child;
        if (enter(i, *source.triangleBVH, 0, data->instanceTransforms[i], placed.excludedCutPlaneFlags,
                  placed.worldTransformation, child))
          heap.pushEntry(child);
      }
      continue;
    }

    // A leaf of a source model.
    if (count == 0 || !(instance->flags & srSceneHierarchy::tInstanceData::drawn)) continue;
    const auto noTriangles = std::uint64_t(std::max(model->indexBuffer->GetIndexQuantity(), 0)) / 3;
    if (std::uint64_t(first) + count > noTriangles) continue;
    const bool clipped = (entry.node & tEntry::sClipped) != 0;
    if (clipped)
      impl::transformClipPlanes(context, transformation, data->clipPlanes, data->planeMasks, data->groupSizes,
                                data->noPlanes, data->noGroups, mask);
    const std::uint32_t materialIndex = instance->flags & srSceneHierarchy::tInstanceData::materialMask;
    const std::uint32_t noMaterials = scene.getNoMaterials();
    // Set for every leaf and triangle, none when the index is out of range:
    // the context is the thread's, and what it held came from whichever
    // leaf, tile or frame ran on the thread before.
    context.material = materialIndex < noMaterials ? &scene.getMaterial(materialIndex) : nullptr;
    const bool flat = (instance->flags & srSceneHierarchy::tInstanceData::flatNormals) != 0;
    const std::uint32_t* corners = model->corners;
    const std::uint32_t vertexStart = corners[3 * first], vertexEnd = corners[3 * (first + count)];
    // The leaf's corners, read after its vertices are set up, come while
    // they are.
    prefetchLines(corners + 3 * std::size_t(first), std::size_t(count) * 12);
    // A large model's tables and vertices do not fit any cache, and a leaf
    // reads them one after another (corners, then positions or remap and
    // vertices, then triangle tables): the lines of this leaf's triangle
    // tables, and the next leaf's corners and triangle tables, are asked
    // for while this leaf's positions are awaited.
    if (model->triangleMaterials) prefetchLines(model->triangleMaterials + first, std::size_t(count) * 4);
    if (model->triangleIdentifiers) prefetchLines(model->triangleIdentifiers + first, std::size_t(count) * 4);
    const tNextLeaf next = nextLeaf(heap, scene, noInstances);
    if (next.model) {
      prefetchLines(next.model->corners + 3 * std::size_t(next.first), (3 * std::size_t(next.count) + 1) * 4);
      if (next.model->triangleMaterials)
        prefetchLines(next.model->triangleMaterials + next.first, std::size_t(next.count) * 4);
      if (next.model->triangleIdentifiers)
        prefetchLines(next.model->triangleIdentifiers + next.first, std::size_t(next.count) * 4);
    }
    const bool projected =
        flat ? impl::setupVertices<orthographic, false>(*model, scene.getSrcModelPositions(instance->srcModel), record,
                                                        context, vertexStart, vertexEnd)
             : impl::setupVertices<orthographic, true>(*model, nullptr, record, context, vertexStart, vertexEnd);
    if (next.model) {
      // Its corners have come by now: the lines of its positions, or of
      // its vertex remap.
      const std::uint32_t* nextCorners = next.model->corners;
      const std::uint32_t start = nextCorners[3 * next.first], end = nextCorners[3 * (next.first + next.count)];
      if (start < end && next.positions)
        prefetchLines(next.positions + 3 * std::size_t(start), std::size_t(end - start) * 12);
      else if (start < end)
        prefetchLines(next.model->vertexRemap + start, std::size_t(end - start) * 4);
    }
    if (!projected) continue;
    const std::uint32_t noVertices = vertexEnd - vertexStart;
    const tKernel kernel = kernels[clipped][flat];
    work += count;
    impl::forEachDrawableTriangle<orthographic, cullBackFaces>(
        context, corners, first, count, vertexStart, noVertices,
        [&](std::uint32_t t, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2) {
          if (materialIndex >= noMaterials && model->triangleMaterials) {
            const std::uint32_t m = model->triangleMaterials[t];
            context.material = m < noMaterials ? &scene.getMaterial(m) : nullptr;
          }
          const std::uint32_t id = model->triangleIdentifiers ? model->triangleIdentifiers[t] : instance->identifier;
          kernel(data, context, i0, i1, i2, record, id);
        });
  }
  data->jobWork[job] = work;
}

#define SR_TILE_JOB(o, c, f)                                                                                     \
  template void tData::drawTile<o, c, f>(tData*, std::uint32_t, std::uint32_t, std::uint32_t);
SR_TILE_JOB(false, false, false)
SR_TILE_JOB(true, false, false)
SR_TILE_JOB(false, true, false)
SR_TILE_JOB(true, true, false)
SR_TILE_JOB(false, false, true)
SR_TILE_JOB(true, false, true)
SR_TILE_JOB(false, true, true)
SR_TILE_JOB(true, true, true)
#undef SR_TILE_JOB

} // namespace sr
