// The rendering-set builders: the visible set grouped into batches by the
// shader each group needs.
#include <qzRendering/qzRenderingSetBuilderInterface.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>

#include <array>

namespace qz {

namespace {

constexpr std::uint32_t kOpacityMapBit = 0x4000u;
constexpr std::uint32_t kSkinningBit = 0x20000u;
constexpr std::size_t kPrefetchDistance = 16;

/// The lines of a renderable that the classification reads: the object's
/// head (its type) and its description part, with the residency marks
/// that follow it.
void prefetchItem(const qzRenderableSpatial* item) {
  if (!item) return;
  __builtin_prefetch(item);
  const auto* description = reinterpret_cast<const char*>(static_cast<const qzDescriptionInterface*>(item));
  __builtin_prefetch(description);
  __builtin_prefetch(description + 64);
}

} // namespace

qzRenderingSetBuilderInterface::~qzRenderingSetBuilderInterface() { cleanBatch(mBatches); }

void qzRenderingSetBuilderInterface::cleanBatch(qzBatchContexts& batches) {
  for (qzBatchRenderContext* batch : batches.mContexts) delete batch;
  batches.mContexts.clear();
  batches.mCount = 0;
}

qzBatchRenderContext* qzRenderingSetBuilderInterface::nextBatch(qzBatchContexts& batches) {
  qzBatchRenderContext* batch = nullptr;
  if (batches.mCount < batches.mContexts.size()) {
    batch = batches.mContexts[batches.mCount];
    batch->clear();
  } else {
    batch = new qzBatchRenderContext();
    batches.mContexts.push_back(batch);
  }
  ++batches.mCount;
  return batch;
}

bool qzEarlyZBufferSetBuilder::buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera*, qzShaderMgr* shaders,
                                                       std::uint32_t) {
  mBatches.mCount = 2;
  while (mBatches.mContexts.size() < 2) mBatches.mContexts.push_back(new qzBatchRenderContext());
  qzBatchRenderContext& plain = *mBatches.mContexts[0];
  qzBatchRenderContext& skinned = *mBatches.mContexts[1];
  plain.mShader = shaders ? shaders->get("EarlyZPass") : nullptr;
  skinned.mShader = shaders ? shaders->get("EarlyZPassSkinning") : nullptr;
  plain.mItems.clear();
  skinned.mItems.clear();
  plain.mItems.reserve(visibleSet.size());
  for (qzRenderableSpatial* item : visibleSet) {
    if (!item || !item->IsDerived(qzGeometry::TYPE)) continue;
    const std::uint32_t description = item->getDescription();
    if (description & kOpacityMapBit) continue;
    (description & kSkinningBit ? skinned : plain).mItems.push_back(item);
  }
  if (!skinned.mItems.empty()) return true;
  mBatches.mCount = plain.mItems.empty() ? 0 : 1;
  return mBatches.mCount > 0;
}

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

bool qzFillLightingGBufferSetBuilder::buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera*,
                                                              qzShaderMgr* shaders, std::uint32_t) {
  // A failed registration (no shader of that name yet) is tried again at
  // the next build, with the name then set.
  if (mPassShaderId == qzShaderMgr::sUninitializedShaderID && !mNoPassShader && shaders)
    mPassShaderId = shaders->registerItemBasedPassShader(mPassShaderName);
  mOpaqueWork.clear();
  mTransparentWork.clear();
  mOpaqueWork.reserve(visibleSet.size());
  mTransparentWork.reserve(visibleSet.size());
  const std::size_t count = visibleSet.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The items lie wherever they were allocated: asking for the next ones
    // early hides most of the memory latency of this walk.
    if (i + kPrefetchDistance < count) prefetchItem(visibleSet[i + kPrefetchDistance]);
    qzRenderableSpatial* item = visibleSet[i];
    if (!item) continue;
    if (!mByPassRenderableState && !item->isRenderable(false)) continue;
    const std::uint32_t key = item->getHashId();
    if (!item->IsDerived(qzGeometry::TYPE)) {
      mOpaqueWork.emplace_back(key, item);
      continue;
    }
    const auto* geometry = static_cast<const qzGeometry*>(item);
    switch (geometry->getMeshTransparency()) {
    case qzGeometry::TT_MATERIAL_ALPHA: {
      const qzMaterialState* material = geometry->getMaterialState();
      if (material && material->getAlpha() > 0.0f) mTransparentWork.emplace_back(key, item);
      break;
    }
    case qzGeometry::TT_OPACITY_MAP:
      mOpaqueWork.emplace_back(key, item);
      mTransparentWork.emplace_back(key, item);
      break;
    default:
      mOpaqueWork.emplace_back(key, item);
      break;
    }
  }
  mBatches.mCount = 0;
  mTransparentBatches.mCount = 0;
  SortByShaderId(mOpaqueWork, mScratch);
  SortByShaderId(mTransparentWork, mScratch);
  cutIntoBatches(mOpaqueWork, mBatches, shaders, !mNoPassShader);
  // Transparent batches always ask: without a registered id the manager
  // answers null.
  cutIntoBatches(mTransparentWork, mTransparentBatches, shaders, true);
  return mBatches.mCount > 0 || mTransparentBatches.mCount > 0;
}

} // namespace qz
