#pragma once

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <cstdint>
#include <map>

namespace qz {

class qzDataStreamLoader;
class qzRtti;

/// The mesh driver of object-stream files ("qeb", "qab", "qzs", "fx"). Each
/// load and save runs on a new qzFileStream of the driver's buffer size.
///
/// Options: "filename" names the stream (text); "versionMajor" and
/// "versionMinor" (integers, both needed) give the version to write, by
/// default the system's current one (6.32). Loading hands every registered
/// stream loader to the stream and returns the top-level scene objects;
/// images the stream made are merged into the caller's catalogue by name.
class QZSCENEGRAPH_EXPORT qzFileStreamMeshDriver : public qzCoreMeshDriver {
public:
  static constexpr std::int32_t kDefaultBufferSize = 1048576;

  qzFileStreamMeshDriver();
  ~qzFileStreamMeshDriver() override;

  void getStreamBufferSize(std::int32_t& readSize, std::int32_t& writeSize) const;
  void setStreamBufferSize(std::int32_t readSize, std::int32_t writeSize);

  /// False when the type has a loader already. Loaders are not owned.
  bool registerStreamLoader(const qzRtti* type, qzDataStreamLoader* loader);
  bool unregisterStreamLoader(const qzRtti* type);

  static qzStreamVersion GetVersionFromOptions(const qzVariant::qzVariantMapImpl& options);
  static qzVariant::qzVariantMapImpl SetVersionToOptions(const qzStreamVersion& version);
  static void SetVersionToOptions(const qzStreamVersion& version, qzVariant::qzVariantMapImpl& options);
  /// The option "filename" as text, empty when absent.
  static std::string GetFileNameFromOptions(const qzVariant::qzVariantMapImpl& options);

  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// An empty vector, or one holding a null object, is refused with a line
  /// on standard output before anything is opened or written; an object
  /// given twice is written once.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

private:
  bool load(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier, const std::string& name,
            qzCatalog<qzImage>& images) const;
  bool save(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
            const qzVariant::qzVariantMapImpl& options, const std::string& name, bool append) const;

  std::int32_t mReadBufferSize = kDefaultBufferSize;
  std::int32_t mWriteBufferSize = kDefaultBufferSize;
  std::map<const qzRtti*, qzDataStreamLoader*> mStreamLoaders;
};

} // namespace qz
