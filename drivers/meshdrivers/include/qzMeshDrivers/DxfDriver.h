#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>

namespace qz {

/// Draws the line objects under one root as a DXF text file ("dxf"): one
/// ENTITIES section of LINE entities, each segment projected through the
/// root's qzVectorialMetadata onto the drawing plane (z 0.0). Segments that
/// name no vertex or that do not reach the plane (a zero w, a point not
/// finite) are left out. Loading is not offered.
///
/// Saves answer false when the list is not one spatial, the root has no
/// vectorial metadata (nothing written then) or the device fails; a
/// cancellation ends the section early. Main thread (the saves update world
/// data and load buffers).
class QZMESHDRIVERS_EXPORT DxfDriver : public qzCoreMeshDriver {
public:
  DxfDriver();
  ~DxfDriver() override;

  /// Read nothing and answer false.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;

  /// The options and append are not read.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Creates (truncates) the file named by the path's bytes; true only when
  /// it was closed whole.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
};

} // namespace qz
