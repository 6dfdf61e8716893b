#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequestContent.h>
#include <LiveGenGraphics/ofSchedulingRecords.h>

#include <LiveGenCore/DynamicLowDefClientConnexityData.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzGeometry;
} // namespace qz

namespace ofLoader {

/// The dynamic low-definition boxes of the visible source models. The
/// scheduler's tables are shared (a later setup replaces them without
/// freeing what a worker still reads) and the mapped states are a copy
/// taken when the request was made, so the worker never reads what the
/// scheduler rewrites.
class LIVEGENGRAPHICS_EXPORT RequestContentDynamicGeometryUpdating : public RequestContent {
public:
  RequestContentDynamicGeometryUpdating();
  ~RequestContentDynamicGeometryUpdating() override;

  std::shared_ptr<const std::vector<SourceModelRecord>> mSourceModels;
  std::shared_ptr<const std::vector<InstanceRecord>> mInstances;
  std::shared_ptr<const std::vector<of::DynamicLowDef::ClientConnexityData>> mDynamicLowDef;
  MappedStates mMappedStates;
  of::ofGeometryManager::GeometryFormat mGeometryFormat = 0;
  qz::qzPointer<qz::qzGeometry> mOccluderGeometry;
  qz::qzPointer<qz::qzGeometry> mOtherGeometry;
  std::uint64_t mOccluderTriangles = 0;
  std::uint64_t mOtherTriangles = 0;
  std::uint64_t mTriangleBudget = 0;
  std::uint64_t mEmittedTriangles = 0;
};

/// The dynamic low-definition boxes of the content's entries: per entry,
/// one box per instance of its source model that is not excluded, put
/// where the instance is; occluders and others in two geometries. Stops
/// after the box that brings the budget within 12 triangles; nothing for a
/// budget of 0. Any thread.
LIVEGENGRAPHICS_EXPORT void
BuildDynamicLowDefGeometries(RequestContentDynamicGeometryUpdating& content);

} // namespace ofLoader
