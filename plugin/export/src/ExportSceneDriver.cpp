/*
 * Base for drivers that save a scene and do not load one: it stores the extensions handed to the
 * constructor, answers both load calls with false, and offers singleSpatial to check what is to be
 * saved.
 */
#include <LumerisPlugin/ExportSceneDriver.h>

#include <qzSceneGraph/qzSpatial.h>

namespace kv::client {

ExportSceneDriver::ExportSceneDriver(std::initializer_list<const char*> saveExtensions) {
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

// Null unless the list holds exactly one non-null object of a type derived from qzSpatial.
qz::qzSpatial* ExportSceneDriver::singleSpatial(const tObjects& objects) {
  if (objects.size() != 1 || !objects.front()) return nullptr;
  qz::qzObject* object = objects.front().get();
  return object->IsDerived(qz::qzSpatial::TYPE) ? static_cast<qz::qzSpatial*>(object) : nullptr;
}

} // namespace kv::client
