#include <LumerisPlugin/ExportSceneDriver.h>

#include <utility>

namespace kv::client {

ExportSceneDriver::ExportSceneDriver(std::string formatName, std::initializer_list<const char*> saveExtensions)
    : mFormatName(std::move(formatName)) {
  for (const char* extension : saveExtensions) mSaveExtensions.insert(extension);
}

ExportSceneDriver::~ExportSceneDriver() = default;

bool ExportSceneDriver::loadMeshes(tObjects&, qz::qzIoDevice&, qz::qzProgressNotifierInterface*,
                                   const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const {
  return false;
}

bool ExportSceneDriver::loadMeshes(tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                                   const qz::qzVariant::qzVariantMapImpl&, qz::qzCatalog<qz::qzImage>&) const {
  return false;
}

bool ExportSceneDriver::saveMeshes(const tObjects&, qz::qzIoDevice&, qz::qzProgressNotifierInterface*,
                                   const qz::qzVariant::qzVariantMapImpl&, bool) const {
  return refuseSave();
}

bool ExportSceneDriver::saveMeshes(const tObjects&, const std::string&, qz::qzProgressNotifierInterface*,
                                   const qz::qzVariant::qzVariantMapImpl&, bool) const {
  return refuseSave();
}

bool ExportSceneDriver::refuseSave() const {
  addErrorMessage(1, -1, "Cannot write the " + mFormatName + ": the export structure it reads is not available");
  return false;
}

} // namespace kv::client
