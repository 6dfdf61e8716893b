#pragma once

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

#include <vector>

namespace kv::client {

/// One source model of an export: its geometry, fetched once, and every
/// leaf of the exported structure that shows it. Owned by the running job's
/// geometry map (the export thread names it ExportThread::GeometryEntry).
struct ExportGeometryEntry {
  /// Null until retrieved.
  qz::qzPointer<qz::qzSpatial> geometry;
  /// In the order the structure met them.
  std::vector<qz::qzPointer<qz::qzNode>> leaves;
};

} // namespace kv::client
