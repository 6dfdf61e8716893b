#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>

#include <initializer_list>

namespace qz {
class qzSpatial;
}

namespace kv::client {

/// The base of the plug-in's save-only export drivers, which write what an
/// export job attached to its product structure (bill of materials,
/// metadata) rather than geometry. They load nothing: both `loadMeshes`
/// forms return false, and the load extensions stay empty.
/// Registered by the plug-in at start and removed at its shut-down, on the
/// GUI thread; saves may come from any thread, each save on one thread.
class LUMERISPLUGIN_EXPORT ExportSceneDriver : public qz::qzCoreMeshDriver {
public:
  ~ExportSceneDriver() override;

  bool loadMeshes(tObjects& out, qz::qzIoDevice& device, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, qz::qzCatalog<qz::qzImage>& images) const override;
  bool loadMeshes(tObjects& out, const std::string& path, qz::qzProgressNotifierInterface* notifier,
                  const qz::qzVariant::qzVariantMapImpl& options, qz::qzCatalog<qz::qzImage>& images) const override;

protected:
  /// Adds each save extension that is not there yet.
  explicit ExportSceneDriver(std::initializer_list<const char*> saveExtensions);

  /// The one spatial of a save's object list, or null when the list holds
  /// another number of objects or something else.
  static qz::qzSpatial* singleSpatial(const tObjects& objects);
};

} // namespace kv::client
