// The visible set grouped into batches by the shader each group needs.
#include <qzRendering/qzFillLightingGBufferSetBuilder.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qz {

namespace {

constexpr std::size_t kPrefetchDistance = 32;

// Only these two description bits can send a geometry anywhere but the
// opaque list (see qzGeometry::getMeshTransparency); an item without them
// is opaque whatever its type, so its type is not asked.
constexpr std::uint32_t kTransparencyBits = qzGeometry::DESC_OPACITY_MAP | qzGeometry::DESC_MATERIAL_ALPHA;

/// The line(s) the classification reads of a renderable: the end of its
/// description part (feature mask and hash id) and the residency marks
/// right after it. The object's head (its type) is read only for items
/// with a transparency bit, so it is not fetched ahead.
void prefetchItem(const qzRenderableSpatial* item) {
  if (!item) return;
  const char* tail =
      reinterpret_cast<const char*>(static_cast<const qzDescriptionInterface*>(item)) + sizeof(qzDescriptionInterface);
  __builtin_prefetch(tail - 2 * sizeof(std::uint32_t));
  __builtin_prefetch(tail + 8);
}

} // namespace

qzFillLightingGBufferSetBuilder::qzFillLightingGBufferSetBuilder() : mPassShaderId(qzShaderMgr::sUninitializedShaderID) {}

qzFillLightingGBufferSetBuilder::~qzFillLightingGBufferSetBuilder() { cleanBatch(mTransparentBatches); }

void qzFillLightingGBufferSetBuilder::SortByShaderId(std::vector<tWorkItem>& items, std::vector<tWorkItem>& scratch) {
  // Least significant digit first radix sort on the 32-bit key, 11 bits per
  // round; rounds whose digit is the same for every item are skipped, so up
  // to 2048 identifiers cost a single scatter. Stable, and allocation-free
  // once scratch has grown.
  constexpr int kBits = 11, kRounds = 3;
  constexpr std::uint32_t kMask = (1u << kBits) - 1u;
  const std::size_t n = items.size();
  if (n < 2) return;
  std::array<std::array<std::uint32_t, 1u << kBits>, kRounds> counts{};
  for (const tWorkItem& item : items)
    for (int round = 0; round < kRounds; ++round) ++counts[std::size_t(round)][(item.first >> (kBits * round)) & kMask];
  scratch.resize(n);
  tWorkItem* from = items.data();
  tWorkItem* to = scratch.data();
  for (int round = 0; round < kRounds; ++round) {
    std::array<std::uint32_t, 1u << kBits>& count = counts[std::size_t(round)];
    const int shift = kBits * round;
    if (count[(from[0].first >> shift) & kMask] == n) continue;
    std::uint32_t offset = 0;
    for (std::uint32_t& c : count) {
      const std::uint32_t here = c;
      c = offset;
      offset += here;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].first >> shift) & kMask]++] = from[i];
    std::swap(from, to);
  }
  // Both buffers keep their capacity whichever holds the result.
  if (from != items.data()) items.swap(scratch);
}

void qzFillLightingGBufferSetBuilder::cutIntoBatches(std::vector<tWorkItem>& items, qzBatchContexts& batches,
                                                     qzShaderMgr* shaders, bool withShader) {
  for (std::size_t first = 0; first < items.size();) {
    std::size_t last = first;
    while (last < items.size() && items[last].first == items[first].first) ++last;
    qzBatchRenderContext* batch = nextBatch(batches);
    if (withShader && shaders) batch->mShader = shaders->getItemBasedPassShader(mPassShaderId, items[first].second);
    batch->mItems.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) batch->mItems.push_back(items[i].second);
    first = last;
  }
}

qzFillLightingGBufferSetBuilder::ListWork::ListWork() : mGroups(kSpan) {}

void qzFillLightingGBufferSetBuilder::fillBatches(ListWork& work, qzBatchContexts& batches, qzShaderMgr* shaders,
                                                  bool withShader) {
  std::vector<std::vector<qzRenderableSpatial*>>& groups = work.mGroups;
  if (work.mOthers.empty()) {
    // Identifiers are handed out from 0 up, so a frame's usually lie within
    // one span: the groups are then the batches, taken over by a swap. The
    // batch's former storage becomes the group's, grown now to this size
    // so that the same frame again allocates nothing.
    for (std::vector<qzRenderableSpatial*>& group : groups) {
      if (group.empty()) continue;
      qzBatchRenderContext* batch = nextBatch(batches);
      batch->mItems.swap(group);
      group.reserve(batch->mItems.size());
      if (withShader && shaders)
        batch->mShader = shaders->getItemBasedPassShader(mPassShaderId, batch->mItems.front());
    }
  } else {
    // Every identifier of a group is known; after the others, in order, a
    // stable sort gives the order of the classification again.
    std::vector<tWorkItem>& items = work.mOthers;
    for (std::uint32_t g = 0; g < ListWork::kSpan; ++g) {
      for (qzRenderableSpatial* item : groups[g]) items.emplace_back(work.mBase + g, item);
      groups[g].clear();
    }
    SortByShaderId(items, mScratch);
    cutIntoBatches(items, batches, shaders, withShader);
    items.clear();
  }
  // The span must not wrap past the top: the groups are read from the base
  // up, so an identifier just above 0 would come after those near the top.
  if (work.mLowest != ~0u) work.mBase = std::min(work.mLowest, std::uint32_t(0u - ListWork::kSpan));
  work.mLowest = ~0u;
}

bool qzFillLightingGBufferSetBuilder::buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera*,
                                                              qzShaderMgr* shaders, std::uint32_t) {
  // A failed registration (no shader of that name yet) is tried again at
  // the next build, with the name then set.
  if (mPassShaderId == qzShaderMgr::sUninitializedShaderID && !mNoPassShader && shaders)
    mPassShaderId = shaders->registerItemBasedPassShader(mPassShaderName);
  const auto opaque = [this](std::uint32_t key, qzRenderableSpatial* item) { mOpaqueWork.add(key, item); };
  const auto transparent = [this](std::uint32_t key, qzRenderableSpatial* item) { mTransparentWork.add(key, item); };
  const std::size_t count = visibleSet.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The items lie wherever they were allocated: asking for the next ones
    // early hides most of the memory latency of this walk.
    if (i + kPrefetchDistance < count) prefetchItem(visibleSet[i + kPrefetchDistance]);
    qzRenderableSpatial* item = visibleSet[i];
    if (!item) continue;
    if (!mByPassRenderableState && !item->isRenderable(false)) continue;
    const std::uint32_t key = item->getHashId();
    if (!(item->getDescription() & kTransparencyBits) || !item->IsDerived(qzGeometry::TYPE)) {
      opaque(key, item);
      continue;
    }
    const auto* geometry = static_cast<const qzGeometry*>(item);
    switch (geometry->getMeshTransparency()) {
    case qzGeometry::TT_MATERIAL_ALPHA: {
      const qzMaterialState* material = geometry->getMaterialState();
      if (material && material->getAlpha() > 0.0f) transparent(key, item);
      break;
    }
    case qzGeometry::TT_OPACITY_MAP:
      opaque(key, item);
      transparent(key, item);
      break;
    default:
      opaque(key, item);
      break;
    }
  }
  mBatches.mCount = 0;
  mTransparentBatches.mCount = 0;
  fillBatches(mOpaqueWork, mBatches, shaders, !mNoPassShader);
  // Transparent batches always ask: without a registered id the manager
  // answers null.
  fillBatches(mTransparentWork, mTransparentBatches, shaders, true);
  return mBatches.mCount > 0 || mTransparentBatches.mCount > 0;
}

} // namespace qz
