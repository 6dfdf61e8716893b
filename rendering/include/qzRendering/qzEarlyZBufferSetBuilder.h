#pragma once

#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzRenderingSetBuilderInterface.h>

#include <cstdint>

namespace qz {

/// The depth-only pre-pass's two batches: batch 0 the plain geometries with
/// "EarlyZPass", batch 1 the skinned ones (description bit 0x20000) with
/// "EarlyZPassSkinning"; geometries with an opacity map (0x4000) are left
/// out. The count is 2 with skinned items, else 1, or 0 when nothing is left.
class QZRENDERING_EXPORT qzEarlyZBufferSetBuilder : public qzRenderingSetBuilderInterface {
public:
  bool buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera* camera, qzShaderMgr* shaders,
                               std::uint32_t value) override;
};

} // namespace qz
