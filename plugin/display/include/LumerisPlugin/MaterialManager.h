#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalMaterialManagerInterface.h>

#include <cstdint>
#include <memory>

namespace of {
class ofGeometricDbCache;
}
namespace qz {
class qzGPUMaterialManager;
class qzMaterialStateTable;
} // namespace qz
namespace kv {
class tGIIDVector;
}

namespace kv::client {

class SoftMaterialTable;

/// The display's material manager: the kernel's catalogue of materials,
/// their copy for the renderer (the GPU material table of the OpenGL
/// engine, or the packed table of the software engine), the two tables
/// giving every geometry instance its material index ("OTFMaterialState"
/// for the streamed build, "TrivoMaterialState" for the scene items) and
/// five named materials for picking, exports and clash results.
///
/// A geometry-instance id at or above 2^30 is a scene item whose index is
/// the id's low 30 bits; below, an instance of the streamed build.
///
/// Owns both tables (installed as controllers of the application's engine,
/// removed at destruction), the GPU or software table and the named
/// material states; the application is not owned and outlives the manager.
/// GUI thread only, with the GL context current for the OpenGL engine.
class LUMERISPLUGIN_EXPORT MaterialManager : public kal::kalMaterialManagerInterface {
  Q_OBJECT

public:
  static constexpr std::uint32_t kSceneItemBit = 0x40000000u;
  static constexpr std::uint32_t kIdValueMask = 0x3FFFFFFFu;

  MaterialManager(kal::qzDMIApplication* application, QObject* parent = nullptr);
  ~MaterialManager() override;
  MaterialManager(const MaterialManager&) = delete;
  MaterialManager& operator=(const MaterialManager&) = delete;

  void clearMaterialManager() override;
  void finalize(kal::qzDMIApplication* application) override;
  /// What the kernel calls to give an instance a material: `setInstanceMaterial`.
  void setDMInstanceMaterial(kal::qzDMGeometricInstanceId instance, kal::MaterialId material) override;
  /// False, with the line "kalMaterialManager::changeMaterialFromMaterialLibrary
  /// error, unknown material" on standard output, for an unregistered id or
  /// a type neither -1 nor a valid type index; nothing changes then.
  bool changeMaterialFromMaterialLibrary(kal::MaterialId id, qz::qzMaterialState* material,
                                         qz::qzTextureState* texture, int type) override;
  /// Registers the material in the catalogue, then writes it into the GPU
  /// or software table at its id. Null as the catalogue answers.
  kal::MaterialId instanciateMaterial(qz::qzMaterialState* material, qz::qzTextureState* texture,
                                      const QString& name, int type, kal::MaterialId id) override;

  /// Entry (id & 0x3FFFFFFF) of the scene-item table for a scene-item id,
  /// entry id of the streamed table otherwise; ids beyond a table are skipped.
  void setInstanceMaterial(std::uint32_t instanceId, std::uint16_t materialIndex);
  /// The streamed ids of the list (its first source) in the streamed table,
  /// its scene-item ids (second source) in the scene-item table.
  void setMaterialIndex(const kv::tGIIDVector& ids, kal::MaterialId material);
  /// Null when the id is not registered.
  const qz::qzMaterialState* findMaterialState(kal::MaterialId id) const;

  kal::MaterialId getPickMaterialId() const { return mPick.id; }
  kal::MaterialId getForegroundExportMaterialId() const { return mForegroundExport.id; }
  kal::MaterialId getBackgroundExportMaterialId() const { return mBackgroundExport.id; }
  kal::MaterialId getClashMaterialAId() const { return mClashA.id; }
  kal::MaterialId getClashMaterialBId() const { return mClashB.id; }

  /// The streamed table for ids 0 to maxId, every entry the default material.
  void setMaxGeometryInstanceId(std::uint32_t maxId);
  /// Clears the catalogue, then registers build material i (1 to the cache's
  /// highest material id) as "Material" followed by the character of code
  /// i. An invalid cache loads nothing.
  void loadBuildMaterials(const of::ofGeometricDbCache& cache);
  /// Registers "PickMaterial", "ForegroundExport", "backgroundExport",
  /// "ClashMaterialA" and "ClashMaterialB", in this order.
  void createNamedMaterials();

  const qz::qzMaterialStateTable& getStreamedTable() const { return *mStreamedTable; }
  const qz::qzMaterialStateTable& getSceneItemTable() const { return *mSceneItemTable; }
  /// Null with the software engine.
  const qz::qzGPUMaterialManager* getGPUMaterialManager() const { return mGpuMaterials.get(); }
  /// Null with the OpenGL engine.
  SoftMaterialTable* editSoftMaterialTable() { return mSoftTable.get(); }
  const SoftMaterialTable* getSoftMaterialTable() const { return mSoftTable.get(); }

private:
  struct NamedMaterial {
    qz::qzPointer<qz::qzMaterialState> state;
    kal::MaterialId id = kal::MaterialId::defaultMaterial;
  };
  void writeRendererMaterial(kal::MaterialId id, const qz::qzMaterialState* material);
  /// Colours the named state (diffuse, and ambient when asked) and registers it.
  void registerNamed(NamedMaterial& named, const QString& name, const Wm4::ColorRGB& diffuse, bool ambientToo);

  std::unique_ptr<qz::qzMaterialStateTable> mStreamedTable;
  std::unique_ptr<qz::qzMaterialStateTable> mSceneItemTable;
  std::unique_ptr<qz::qzGPUMaterialManager> mGpuMaterials;
  std::unique_ptr<SoftMaterialTable> mSoftTable;
  NamedMaterial mPick;
  NamedMaterial mBackgroundExport;
  NamedMaterial mForegroundExport;
  NamedMaterial mClashA;
  NamedMaterial mClashB;
};

} // namespace kv::client
