/*
 * Keeps materials in a map keyed by name and can have itself filled from a file through the
 * material manager.
 */
#include <qzSceneGraph/qzMaterialInfo.h>

#include <qzSceneGraph/qzIoManager.h>

#include <iterator>

namespace qz {

qzMaterialInfo::qzMaterialInfo() = default;
qzMaterialInfo::qzMaterialInfo(const qzMaterialInfo& other) = default;
qzMaterialInfo& qzMaterialInfo::operator=(const qzMaterialInfo& other) = default;
qzMaterialInfo::~qzMaterialInfo() = default;

qzMaterialInfo::Material* qzMaterialInfo::getMaterial(std::int32_t index) {
  if (index < 0 || std::uint64_t(index) >= mMaterials.size()) return nullptr;
  // Steps from the start of the map, so an index can refer to another material after an insertion
  // or removal.
  return &std::next(mMaterials.begin(), index)->second;
}

bool qzMaterialInfo::getMaterial(const std::string& name, Material& material) const {
  const auto found = mMaterials.find(name);
  if (found == mMaterials.end()) return false;
  material = found->second;
  return true;
}

void qzMaterialInfo::putNewMaterial(Material material) {
  std::string name = material.mName;
  // emplace keeps an entry that already has this name, so the new material is then dropped.
  mMaterials.emplace(std::move(name), std::move(material));
}

bool qzMaterialInfo::deleteMaterial(const std::string& name) { return mMaterials.erase(name) > 0; }

void qzMaterialInfo::updateInfo(const std::string& path) {
  mXMLName = path;
  // The path is recorded even when no manager exists or parsing fails.
  if (qzIoManager::exists()) qzIoManager::get().getMaterialManager().parseMaterialInfo(this, path);
}

} // namespace qz
