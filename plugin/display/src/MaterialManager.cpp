/*
 * Registers materials with the base class, mirrors them into the renderer's own store and maps
 * instances to them by 16-bit index. The store is a GPU material manager when the engine needs
 * OpenGL and a software table otherwise. Instance indices live in two state tables, one for scene
 * items and one for streamed geometry, and the instance id decides which one is written.
 * Registering and changing a material both end in writeRendererMaterial, which keeps the store in
 * step with the base class.
 */
#include <LumerisPlugin/MaterialManager.h>

#include <LumerisPlugin/SoftMaterialTable.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofMirror.h>

#include <TaskCore/IdVectors.h>

#include <qzRendering/qzGPUMaterialManager.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <iostream>
#include <limits>

namespace kv::client {

namespace {

qz::qzEngineInterface* engineOf(kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngine() : nullptr;
}

/// The tables hold 16-bit material indices: a larger id has no entry.
bool tableIndex(kal::MaterialId material, std::uint16_t& index) {
  // 65535 still fits; 65536 would wrap to 0 in the cast and name another material, so it is
  // refused and index is left as it was.
  if (material.mId > std::numeric_limits<std::uint16_t>::max()) return false;
  index = static_cast<std::uint16_t>(material.mId);
  return true;
}

} // namespace

MaterialManager::MaterialManager(kal::qzDMIApplication* application, QObject* parent)
    : kal::kalMaterialManagerInterface(application, parent) {
  for (NamedMaterial* named : {&mPick, &mBackgroundExport, &mForegroundExport, &mClashA, &mClashB})
    named->state = new qz::qzMaterialState();
  qz::qzEngineInterface* engine = engineOf(application);
  // Exactly one of the two stores is created. Without an engine it is the software table, and both
  // state tables then receive a null GPU manager.
  if (engine && engine->needOpenGL())
    mGpuMaterials = std::make_unique<qz::qzGPUMaterialManager>();
  else
    mSoftTable = std::make_unique<SoftMaterialTable>();
  mSceneItemTable = std::make_unique<qz::qzMaterialStateTable>(engine, "TrivoMaterialState", mGpuMaterials.get());
  if (engine) engine->installController(mSceneItemTable.get());
  mSceneItemTable->initialize(1);
  mSceneItemTable->setMaterialIndexForAll(std::uint16_t(kal::MaterialId::defaultMaterial.mId));
  mStreamedTable = std::make_unique<qz::qzMaterialStateTable>(engine, "OTFMaterialState", mGpuMaterials.get());
  if (engine) engine->installController(mStreamedTable.get());
}

MaterialManager::~MaterialManager() {
  // Both tables were installed as controllers by plain pointer, so the engine has to let go of
  // them before they are destroyed.
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) {
    engine->removeController(mStreamedTable.get());
    engine->removeController(mSceneItemTable.get());
  }
  // The tables use the GPU material manager until they go.
  mStreamedTable.reset();
  mSceneItemTable.reset();
  mGpuMaterials.reset();
  mSoftTable.reset();
}

void MaterialManager::clearMaterialManager() { kal::kalMaterialManagerInterface::clearMaterialManager(); }

void MaterialManager::finalize(kal::qzDMIApplication*) {}

void MaterialManager::setDMInstanceMaterial(kal::qzDMGeometricInstanceId instance, kal::MaterialId material) {
  std::uint16_t index = 0;
  // A material id above 65535 leaves the instance's material unchanged.
  if (tableIndex(material, index)) setInstanceMaterial(instance.mId, index);
}

bool MaterialManager::changeMaterialFromMaterialLibrary(kal::MaterialId id, qz::qzMaterialState* material,
                                                        qz::qzTextureState* texture, int type) {
  // The registered states are replaced first: an unknown id stops here and does not reach the
  // renderer's store.
  if (!replaceMaterialStates(id, material, texture, type)) {
    std::cout << "kalMaterialManager::changeMaterialFromMaterialLibrary error, unknown material" << std::endl;
    return false;
  }
  writeRendererMaterial(id, material);
  return true;
}

kal::MaterialId MaterialManager::instanciateMaterial(qz::qzMaterialState* material, qz::qzTextureState* texture,
                                                     const QString& name, int type, kal::MaterialId id) {
  const kal::MaterialId registered =
      kal::kalMaterialManagerInterface::instanciateMaterial(material, texture, name, type, id);
  // The store is keyed by the id that came back, not the one asked for, and a refused registration
  // writes nothing.
  if (registered != kal::MaterialId::null) writeRendererMaterial(registered, material);
  return registered;
}

void MaterialManager::writeRendererMaterial(kal::MaterialId id, const qz::qzMaterialState* material) {
  if (mGpuMaterials) mGpuMaterials->addMaterial(material, id.mId);
  if (mSoftTable) mSoftTable->setMaterial(id.mId, material);
}

void MaterialManager::setInstanceMaterial(std::uint32_t instanceId, std::uint16_t materialIndex) {
  // Ids from kSceneItemBit up belong to scene items, and the mask reduces them to the table's
  // index; lower ids index the streamed table directly.
  if (instanceId >= kSceneItemBit)
    mSceneItemTable->setMaterialIndex(instanceId & kIdValueMask, materialIndex);
  else
    mStreamedTable->setMaterialIndex(instanceId, materialIndex);
}

void MaterialManager::setMaterialIndex(const kv::tGIIDVector& ids, kal::MaterialId material) {
  std::uint16_t index = 0;
  if (!tableIndex(material, index)) return;
  mStreamedTable->setMaterialIndex(ids.getList(kv::BuildSource), index);
  mSceneItemTable->setMaterialIndex(ids.getList(kv::SecondarySource), index);
}

const qz::qzMaterialState* MaterialManager::findMaterialState(kal::MaterialId id) const {
  qz::qzMaterialState* material = nullptr;
  qz::qzTextureState* texture = nullptr;
  // Null when the lookup fails, whatever it left in the pointers.
  return _getMaterialsFromId(id, material, texture) ? material : nullptr;
}

void MaterialManager::setMaxGeometryInstanceId(std::uint32_t maxId) {
  mStreamedTable->initialize(maxId);
  // Written after initialize, so that instances without a material of their own start with the
  // default one.
  mStreamedTable->setMaterialIndexForAll(std::uint16_t(kal::MaterialId::defaultMaterial.mId));
}

void MaterialManager::loadBuildMaterials(const of::ofGeometricDbCache& cache) {
  // Clearing comes before the validity check, so an invalid cache does not keep the previous
  // build's materials.
  clearMaterialManager();
  if (!cache.isValid()) return;
  const std::uint64_t last = cache.getMaxMaterialBuildId();
  std::vector<std::uint8_t> record;
  // Build ids run from 1 to last inclusive. The 64-bit counter cannot wrap even at the largest
  // 32-bit id.
  for (std::uint64_t i = 1; i <= last; ++i) {
    cache.getMaterialData(std::uint32_t(i), record);
    const qz::qzPointer<qz::qzMaterialState> state = new qz::qzMaterialState();
    of::ofMirror::Db2Material(*state, record);
    // The name carries the character of code i, not its digits.
    const char32_t code = char32_t(i);
    // Code 65 gives "MaterialA", not "Material65".
    instanciateMaterial(state.get(), nullptr, QStringLiteral("Material") + QString::fromUcs4(&code, 1), -1,
                        kal::MaterialId::null);
  }
}

void MaterialManager::registerNamed(NamedMaterial& named, const QString& name, const Wm4::ColorRGB& diffuse,
                                    bool ambientToo) {
  // The colours are set before registration because instanciateMaterial passes the state on to the
  // renderer's store.
  named.state->setDiffuse(diffuse);
  if (ambientToo) named.state->setAmbient(diffuse);
  named.id = instanciateMaterial(named.state.get(), nullptr, name, -1, kal::MaterialId::null);
}

void MaterialManager::createNamedMaterials() {
  const Wm4::ColorRGB white(1.0f, 1.0f, 1.0f);
  registerNamed(mPick, QStringLiteral("PickMaterial"), white, false);
  registerNamed(mForegroundExport, QStringLiteral("ForegroundExport"), Wm4::ColorRGB(0.158f, 0.366f, 0.8f), true);
  registerNamed(mBackgroundExport, QStringLiteral("backgroundExport"), white, false);
  registerNamed(mClashA, QStringLiteral("ClashMaterialA"), Wm4::ColorRGB(0.278f, 0.435f, 0.702f), true);
  registerNamed(mClashB, QStringLiteral("ClashMaterialB"), Wm4::ColorRGB(0.702f, 0.278f, 0.278f), true);
}

} // namespace kv::client
