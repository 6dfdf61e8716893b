#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>

#include <initializer_list>
#include <string>

namespace kv::client {

/// The base of the plug-in's save-only export drivers, which write what an
/// export job attached to its product structure (bill of materials,
/// metadata) rather than geometry. They load nothing: both `loadMeshes`
/// forms return false, and the load extensions stay empty.
///
/// The export thread that builds that structure is not part of the plug-in
/// yet, so every save fails without writing anything: `saveMeshes` returns
/// false with error message 1 naming the format (`getLastErrorsAndWarnings`).
/// Registered by the plug-in at start and removed at its shut-down, on the
/// GUI thread; saves may come from any thread.
class LUMERISPLUGIN_EXPORT ExportSceneDriver : public qz::qzCoreMeshDriver {
public:
  ~ExportSceneDriver() override;

  bool loadMeshes(tObjects& out, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, qz::qzCatalog<qz::qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, qz::qzCatalog<qz::qzImage>& images) const override;
  bool saveMeshes(const tObjects& objects, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// Opens nothing: no file is created or truncated.
  bool saveMeshes(const tObjects& objects, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, bool append) const override;

protected:
  /// Adds each save extension that is not there yet.
  ExportSceneDriver(std::string formatName, std::initializer_list<const char*> saveExtensions);

private:
  bool refuseSave() const;

  /// What the driver writes, for its messages ("bill of materials").
  std::string mFormatName;
};

} // namespace kv::client
