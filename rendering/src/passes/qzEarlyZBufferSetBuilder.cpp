/*
 * Splits the visible geometries into a plain batch at index 0 and a skinned one at index 1,
 * leaving out items with the opacity-map bit. The two contexts are made once and refilled at each
 * build.
 */
#include <qzRendering/qzEarlyZBufferSetBuilder.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGeometry.h>

namespace qz {

namespace {

constexpr std::uint32_t kOpacityMapBit = 0x4000u;
constexpr std::uint32_t kSkinningBit = 0x20000u;

} // namespace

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
  // The skinned batch sits at index 1, so the count stays 2 even without a plain item; with plain
  // items only it drops to 1.
  if (!skinned.mItems.empty()) return true;
  mBatches.mCount = plain.mItems.empty() ? 0 : 1;
  return mBatches.mCount > 0;
}

} // namespace qz
