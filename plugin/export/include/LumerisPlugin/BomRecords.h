#pragma once

#include <TaskCore/TypedId.h>

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSemanticMetaData.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <string>

namespace kv::client {

/// What the customisation script returned for one part of a bill of
/// materials. Plain value, owned by the caller's part map.
struct BomPartRecord {
  /// The whole map the script returned; null until the part was answered.
  qz::qzPointer<qz::qzSemanticMetaData> semanticMetadata;
  /// The script's "id" (UTF-8); unique among the parts of one retrieval
  /// when not empty.
  std::string name;
  /// The script's "_sourcemodelpath" (UTF-8).
  std::string sourceModelPath;
  /// Written by the export's structure step: the part was last met as a leaf.
  bool hasGeometry = false;
};

/// The metadata of one part instance and of its link to its parent.
struct BomInstanceRecord {
  QMap<QString, QVariant> instanceMetadata;
  QMap<QString, QVariant> linkMetadata;
  kv::tLinkId linkId;
  kv::tInstanceMetadataId instanceMetadataId;
};

} // namespace kv::client
