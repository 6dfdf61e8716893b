#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequestContent.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace ofLoader {

/// The geometry of one source model being loaded: filled by `execute` on a
/// worker, handed to the geometry manager by the finalisation.
class LIVEGENGRAPHICS_EXPORT RequestContentGeometryLoading : public RequestContent {
public:
  /// Takes the material ids over (the caller's vector is left empty).
  RequestContentGeometryLoading(std::uint64_t memoryEstimate,
                                std::vector<std::uint32_t>& materialIds,
                                of::ofBuildProperties::NormalFormat normalFormat,
                                of::ofGeometryManager::GeometryFormat geometryFormat);
  ~RequestContentGeometryLoading() override;

  qz::qzPointer<qz::qzVertexBuffer> mVertices;
  qz::qzPointer<qz::qzIndexBuffer> mIndices;
  of::ofGeometryManager::GeometryFormat mGeometryFormat;
  /// The source model's materials, in the cache's order.
  std::vector<std::uint32_t> mMaterialIds;
  std::uint64_t mMemoryEstimate;
  /// How the build stores normals.
  of::ofBuildProperties::NormalFormat mNormalFormat;
};

} // namespace ofLoader
