#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzCoreMeshDriver.h>

#include <cstdint>

namespace qz {

/// The mesh driver of compressed object-stream files ("qez", exactly): a
/// load appends every top-level scene object of the file, in order, and
/// merges the images it made into the caller's catalogue (names already
/// there keep the caller's image); a save writes the objects as top-level
/// objects of one stream, at the version that the options "versionMajor"
/// and "versionMinor" select (the current one by default).
///
/// Each call runs on its own qzCompressedFileStream of 1 MiB buffers at
/// zlib's default level; the driver keeps no state, so calls may run on
/// several threads at once, each with its own device.
class QZMESHDRIVERS_EXPORT qzCompressedFileStreamMeshDriver : public qzCoreMeshDriver {
public:
  static constexpr std::int32_t kBufferSize = 1048576;
  static constexpr std::int32_t kCompressionLevel = -1;

  qzCompressedFileStreamMeshDriver();
  ~qzCompressedFileStreamMeshDriver() override;

  /// False when the file fails to load or holds no scene object at top level.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// The path's bytes name the file as they are.
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// An empty list (or one holding a null object) is refused with a line on
  /// standard output; an object listed twice is written once.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Creates or truncates the file; true only when it was closed whole.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

private:
  bool save(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
            const qzVariant::qzVariantMapImpl& options, const std::string& name, bool append) const;
};

} // namespace qz
