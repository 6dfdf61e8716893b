#pragma once

#include <TaskCore/AnnotationViewInfo.h>
#include <TaskCore/AttachedDocumentInfo.h>
#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Box3.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace kv::client {

/// The identity card of one part instance: the chain of hierarchy levels
/// from the top down to the instance, one entry per level in every
/// per-level field. A plain value.
struct TASKCORE_EXPORT PartInstanceInfo {
  PartInstanceInfo();

  /// "partmd", "linkmd", "instancemd", "hasannotations",
  /// "hasattacheddocuments", each a list with one entry per level.
  QMap<QString, QVariant> metadata;
  std::vector<tPartInstanceId> instanceIds;
  std::vector<tPartInstanceClassId> instanceClassIds;
  std::vector<std::uint32_t> statusBits;
  std::vector<std::vector<tAnnotationViewInfo>> annotationViews;
  tPartInstanceId instanceId;
  std::vector<tPartInstanceId> subLeafMinIds;
  std::vector<tPartInstanceId> subLeafMaxIds;
  std::vector<std::vector<AttachedDocumentInfo>> attachedDocuments;
  /// Each level's placement composed with those above it.
  std::vector<qz::qzGenericTransformation<float>> transformations;
  /// Centre, axes and extents all zero until filled.
  Wm4::Box3<float> box;
  /// -1 until computed.
  float obbDiagonalSquared = -1.0f;
  bool isLeaf = false;
};

} // namespace kv::client
