#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>

#include <cstdint>

namespace qz {

/// Saves every triangle of the triangle meshes under one root as a binary
/// STL file ("stl"): world coordinates moved so that the smallest
/// coordinate on each axis is zero, a unit facet normal (zero for a
/// degenerate triangle) and the mesh's diffuse colour packed into the
/// attribute word (5 bits each, blue high, red low with bits 1 to 3 always
/// set; 0 without a material). Triangles whose indices name no vertex are
/// left out, and the count says how many were written. Indices are read at
/// the buffer's width. Loading is not offered.
///
/// The tree is walked three times (counts, bounds, records); buffers not in
/// memory are loaded for one mesh at a time and let go right after it.
/// Saves answer false when the list is not one spatial, a buffer cannot be
/// brought into memory, the notifier cancels, or the device fails. Saves
/// change residency and world data of the tree: main thread.
class QZMESHDRIVERS_EXPORT StlMeshDriver : public qzCoreMeshDriver {
public:
  /// The 80 bytes before the count: this text, then blanks.
  static const char* const kHeaderText;

  StlMeshDriver();
  ~StlMeshDriver() override;

  /// The attribute word of a diffuse colour, components 0 to 1 (others are
  /// taken as the nearest of 0 and 1).
  static std::uint16_t colorWord(float red, float green, float blue);

  /// Read nothing and answer false.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;

  /// The options and append are not read.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Creates (truncates) the file; true only when it was closed whole.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
};

} // namespace qz
