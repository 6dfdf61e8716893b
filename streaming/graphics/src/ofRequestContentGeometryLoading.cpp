/*
 * Holds the input of a load request and takes the material ids over from the caller instead of
 * copying them.
 */
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <utility>

namespace ofLoader {

using of::ofBuildProperties;

RequestContentGeometryLoading::RequestContentGeometryLoading(
    std::uint64_t memoryEstimate, std::vector<std::uint32_t>& materialIds,
    ofBuildProperties::NormalFormat normalFormat,
    of::ofGeometryManager::GeometryFormat geometryFormat)
    : mGeometryFormat(geometryFormat), mMaterialIds(std::move(materialIds)),
      mMemoryEstimate(memoryEstimate), mNormalFormat(normalFormat) {
  // A moved-from vector has unspecified content; clearing it makes the caller's list empty for
  // certain.
  materialIds.clear();
}

RequestContentGeometryLoading::~RequestContentGeometryLoading() = default;

} // namespace ofLoader
