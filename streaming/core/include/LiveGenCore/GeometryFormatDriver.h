#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace of {

/// The "ofgeom" mesh list: version 2, then numbered nodes in ascending id,
/// each a list of meshes {material build id, V vertices of position and
/// normal float32, I 32-bit indices}, little-endian and unpadded.
///
/// Saving groups the meshes of the objects by the number their parent node's
/// name spells (0 when it spells none), writes each mesh's material build id
/// (read from its name) and brings its vertices to position and normal
/// float32. Loading builds an unnamed root, one node per record named with
/// its id and one triangle mesh per mesh record named "<material>_".
///
/// Only the device forms work (the path forms return false); "ofgeom" is a
/// save extension, never a load one. A driver keeps no state between calls,
/// but each thread uses its own. Failures return false: saving logs CRITICAL
/// for a moved mesh, an unknown vertex layout or a failed normal
/// conversion; loading logs nothing and releases what it built.
class LIVEGENCORE_EXPORT GeometryFormatDriver : public qz::qzCoreMeshDriver {
public:
  GeometryFormatDriver();
  ~GeometryFormatDriver() override;

  bool loadMeshes(tObjects& out, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, qz::qzCatalog<qz::qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, qz::qzCatalog<qz::qzImage>& images) const override;
  bool saveMeshes(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;
  bool saveMeshes(const tObjects& objects, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;

  /// One stream into a new root stored in out (out unchanged on failure).
  /// Counts are checked against the bytes the device really gives: memory
  /// grows with what was read, never with what a count announces.
  bool load(qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier, qz::qzPointer<qz::qzNode>& out) const;
};

} // namespace of
