#pragma once

#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <cstdint>

namespace kv {

/// One part instance of an exported hierarchy. A plain value.
struct HierarchyExportResult {
  tPartInstanceId instanceId;
  tPartInstanceId parentId;
  tPartId partId;
  tGeometryInstanceId geometryInstanceId;
  /// The link from the parent part to this instance.
  tLinkId linkId;
  tInstanceMetadataId instanceMdId;
  /// Relative to the parent; identity when none is stored.
  qz::qzGenericTransformation<float> transformation;
  /// The 16-bit status field, widened with its sign.
  std::int32_t statusBits = 0;
  bool isLeaf = false;
};

} // namespace kv
