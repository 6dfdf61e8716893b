#pragma once

#include <KalKernel/BaseId.h>
#include <KalKernel/KalKernelExport.h>
#include <KalKernel/MaterialLibrary.h>
#include <KalKernel/kalMaterialInfo.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzTextureState.h>

#include <Wm4/ColorRGB.h>

#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz {
class qzObject;
class qzRttiInterface;
} // namespace qz

namespace kal {

class qzDMIApplication;
class qzDMRenderer;

/// The kernel's registry of the materials the display gives to geometric
/// instances: a material state and an optional texture state under a
/// MaterialId, with a plain name, a type index and the instances using it.
/// The plug-in derives the concrete manager; it lives on the GUI thread.
/// Failures answer null, false, -2 or empty, and some print one line on
/// standard output.
class KALKERNEL_EXPORT kalMaterialManagerInterface : public QObject {
  Q_OBJECT
public:
  struct MaterialEntry {
    MaterialId id;
    qz::qzPointer<qz::qzMaterialState> materialState;
    qz::qzPointer<qz::qzTextureState> textureState;
    /// In linking order. Unlinked instances leave it when it is next read:
    /// `unlinked` holds, by the instance's 30-bit value, how many entries from
    /// the start of the list the unlinking covers (a later link stays), so
    /// that moving every instance away one by one stays linear.
    std::vector<qzDMGeometricInstanceId> instances;
    std::unordered_map<std::uint32_t, std::size_t> unlinked;
    unsigned thumbnail = 0;
    QString name;
    int type = -1;
  };

  kalMaterialManagerInterface(qzDMIApplication* application, QObject* parent);
  ~kalMaterialManagerInterface() override;

  /// Removes every material and link; the counter returns to 1, the current
  /// id to null. Emits materialCleared.
  virtual void clearMaterialManager();
  virtual void finalize(qzDMIApplication* application);
  /// Gives the instance the material in the display.
  virtual void setDMInstanceMaterial(qzDMGeometricInstanceId instance, MaterialId material) = 0;
  /// Replaces the states and type of an existing material; false for an
  /// unknown material or a type neither -1 nor a valid index.
  virtual bool changeMaterialFromMaterialLibrary(MaterialId id, qz::qzMaterialState* material,
                                                 qz::qzTextureState* texture, int type) = 0;
  /// Registers the states under `id`, or under the next automatic id when
  /// `id` is null; null when the id is taken or the type is neither -1 nor a
  /// valid index. The states are named after the material's label first.
  virtual MaterialId instanciateMaterial(qz::qzMaterialState* material, qz::qzTextureState* texture, const QString& name,
                                         int type, MaterialId id);

  /// Loads the library from the scene and description files (the third
  /// text is not used); its result.
  bool initializeMaterialManager(const QString& sceneFile, const QString& descriptionFile, const QString& unused);
  /// Uploads the library to the renderer's engine when it is the OpenGL one.
  void initializeOnEngine(qzDMRenderer* renderer);
  /// Change a library material in place; an index outside the library
  /// prints a line and changes nothing.
  void changeLibraryColor(unsigned index, const Wm4::ColorRGB& color);
  void changeLibraryTiling(unsigned index, int tiling);
  const MaterialLibrary& getMaterialLibrary() const { return mLibrary; }

  void setMaterialTypes(const std::vector<QString>& types);
  const std::vector<QString>& getMaterialTypes() const { return mMaterialTypes; }

  void instanciateDefaultMaterial(qz::qzMaterialState* material, qz::qzTextureState* texture, const QString& name);
  bool _restoreMaterial(MaterialId id, const qz::qzPointer<qz::qzMaterialState>& material,
                        const qz::qzPointer<qz::qzTextureState>& texture, const QString& name, int type);
  MaterialId _duplicateMaterial(MaterialId source, MaterialId newId);
  void _setMaterialName(MaterialId id, const QString& name);
  /// Nothing for an unknown id or a type neither -1 nor a valid index.
  void setMaterialType(MaterialId id, int type);
  bool _deleteMaterial(MaterialId id);
  bool _deleteEmptyMaterial(MaterialId id);
  /// Drops every instance link; the materials stay. No signal.
  void clearMaterialInstances();
  MaterialId _getNextMaterialId();
  void setCurrentMaterialId(MaterialId id) { mCurrentMaterialId = id; }
  MaterialId getCurrentActiveMaterialId() const { return mCurrentMaterialId; }

  /// A copy of the state whose plain textures are copies sharing their
  /// originals' images; mix, falloff and cube textures stay shared. False,
  /// nothing made, for a null state or a copy that fails.
  static bool CloneTextureState(const qz::qzTextureState* state, qz::qzRttiInterface*& copy);

  const qz::qzMaterialState* getMaterialState(MaterialId id) const;
  const qz::qzTextureState* getTextureState(MaterialId id) const;
  bool _getMaterialsFromId(MaterialId id, qz::qzMaterialState*& material, qz::qzTextureState*& texture) const;
  QString getMaterialName(MaterialId id) const;
  int getMaterialType(MaterialId id) const;
  unsigned getMaterialThumbnail(MaterialId id) const;
  const Wm4::ColorRGB& getDiffuseColor(MaterialId id) const;
  const std::vector<qzDMGeometricInstanceId>& getDMGeometricInstancesFromMaterial(MaterialId id) const;
  void getMaterialIds(std::vector<MaterialId>& ids) const;
  MaterialId getMaterialIdFromGeometricInstance(const qzDMGeometricInstanceId& instance) const;
  const qz::qzPointer<qz::qzMaterialState>& getDefaultMaterialState() const { return mDefaultMaterialState; }

signals:
  void materialInstanciated(kal::MaterialId id);
  void materialDeleted(kal::MaterialId id);
  void materialCleared();
  void materialNameChanged(QString name, kal::MaterialId id);

protected:
  /// Files the description of the pair under its hash; false when either
  /// state is registered already, or when the description is refused (its
  /// textures unfold to too many records), which files nothing.
  static bool AddMaterial(MaterialId id, const qz::qzPointer<qz::qzMaterialState>& material,
                          const qz::qzPointer<qz::qzTextureState>& texture,
                          std::map<int, std::vector<std::pair<MaterialId, kalMaterialInfo>>>& byHash,
                          std::set<qz::qzObject*>& registered);
  static void renameMaterials(const QString& label, qz::qzMaterialState* material, qz::qzTextureState* texture);
  /// A name that does not clash with the registered names.
  QString incrementName(const QString& name) const;
  /// Links the instance and a registered material; an unregistered one
  /// prints a line and is not linked.
  void addDMInstanceToMaterial(qzDMGeometricInstanceId instance, MaterialId material);
  /// Undoes one link (instances compared by their 30-bit value), so that a
  /// derived manager moving an instance to another material in
  /// setDMInstanceMaterial lets _deleteMaterial remove the old one.
  void removeDMInstanceFromMaterial(qzDMGeometricInstanceId instance, MaterialId material);
  MaterialId getIndexByMaterial(const qz::qzMaterialState* material, const qz::qzTextureState* texture) const;
  /// Gives a registered material new states and type (the new states are
  /// held before the old ones are released; the name, the links and the
  /// id stay). False, nothing changed, for an unknown id or a type neither
  /// -1 nor a valid index.
  bool replaceMaterialStates(MaterialId id, qz::qzMaterialState* material, qz::qzTextureState* texture, int type);
  void debug() {}

  qzDMIApplication* mApplication = nullptr;

private:
  bool validType(int type) const { return type == -1 || (type >= 0 && std::size_t(type) < mMaterialTypes.size()); }
  QString label(const QString& name, int type) const;
  void clearRegistry();
  /// Removes a material without instances and signals it; else prints the line.
  bool removeIfUnused(MaterialId id, const char* linkedLine);
  /// The entry's instance list without the instances unlinked meanwhile.
  static const std::vector<qzDMGeometricInstanceId>& linkedInstances(MaterialEntry& entry);

  // Mutable for the reads that take unlinked instances out of the lists.
  mutable std::map<MaterialId, MaterialEntry> mMaterials;
  std::map<qzDMGeometricInstanceId, std::vector<MaterialId>> mInstanceLinks;
  qz::qzPointer<qz::qzMaterialState> mDefaultMaterialState;
  std::vector<QString> mMaterialTypes;
  std::uint32_t mIdCounter = MaterialId::defaultMaterial.mId;
  MaterialLibrary mLibrary;
  MaterialId mCurrentMaterialId = MaterialId::null;
  QString mUnknownTypeName = QStringLiteral("3DAvaviUnknown");
};

} // namespace kal

Q_DECLARE_METATYPE(kal::MaterialId)
