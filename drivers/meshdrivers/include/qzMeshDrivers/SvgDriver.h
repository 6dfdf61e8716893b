#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>

namespace qz {

/// Draws the line objects under one root as an SVG 1.1 document on a page
/// in millimetres ("svg"): each segment projected through the root's
/// qzVectorialMetadata, one group per line with its colour and stroke
/// width, consecutive segments joined into one path. Segments that name no
/// vertex or that do not reach the page (a zero w, a point not finite) are
/// left out. The title and description are XML-escaped. Loading is not
/// offered.
///
/// Saves answer false when the list is not one spatial, the root has no
/// vectorial metadata (nothing written then) or the device fails; a
/// cancellation ends the document early. Main thread (the saves update
/// world data and load buffers).
class QZMESHDRIVERS_EXPORT SvgDriver : public qzCoreMeshDriver {
public:
  SvgDriver();
  ~SvgDriver() override;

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
