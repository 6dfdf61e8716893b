#pragma once

#include <qzFBX/qzFBXExport.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzPointer.h>

#include <memory>
#include <mutex>
#include <string>

namespace qz {

class qzFbxExportContext;
class qzFbxImportContext;
class qzMaterialState;
class qzSpatial;

/// FBX, COLLADA and 3DS scenes: loads "fbx", "dae" and "3ds" files, saves
/// "fbx" and "dae" files, from and to paths only (the device forms answer
/// false). Extensions are compared exactly, as the mesh manager hands them
/// over in lower case.
///
/// A save takes exactly one spatial and writes it through a
/// qzFbxExportContext made for that call; a save that fails removes the
/// file it was writing, and never a file it did not get to write. A load
/// reads the file through a qzFbxImportContext made for that call and
/// appends one qzScene; a failed load records one message (code -1) with
/// the import's error text, after the import's own messages (codes 0 to 3),
/// unless the user cancelled. The option "loadhiddenobjects" loads hidden
/// nodes, culled always.
///
/// Settings (defaults in brackets): the default material, cloned once per
/// load or save for geometries without a material [a default-constructed
/// material state; null means a freshly built one at use]; the UTF-8 media
/// folder, where embedded media are extracted on load and texture files are
/// written on save [empty: none extracted, textures beside the output]; the
/// UTF-8 out-of-core folder of the mesh content store, which owns and
/// removes that folder, so it must be dedicated to it [empty: a private
/// temporary folder]; whether the store takes mesh content while a scene is
/// converted [false].
///
/// One driver runs one load or save at a time: a second caller waits. Each
/// runs on its caller's thread, as does the notifier it is given; the
/// settings are changed while no operation runs.
class QZFBX_EXPORT qzFBXMeshDriver : public qzCoreMeshDriver {
public:
  qzFBXMeshDriver();
  ~qzFBXMeshDriver() override;
  qzFBXMeshDriver(const qzFBXMeshDriver&) = delete;
  qzFBXMeshDriver& operator=(const qzFBXMeshDriver&) = delete;

  /// Always false: scenes are not read from a byte device.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// The path is in the local code page; images is not consulted. The media
  /// folder is made before and emptied after, whatever the outcome.
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const override;
  /// Always false: scenes are not written to a byte device.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;
  /// objects must hold exactly one spatial and append must be false (append
  /// prints "qzFBXMeshDriver::saveMeshes : appending is not supported" on
  /// the standard output); the options are not read. The path is in the
  /// local code page. True only when the whole file was written.
  bool saveMeshes(const tObjects& objects, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options, bool append) const override;

  /// No reference is given.
  qzMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
  /// Takes a reference on material and releases the former one; null is
  /// kept and means a freshly built material state at use.
  void setDefaultMaterial(qzMaterialState* material);
  const std::string& getUtf8MediaFolder() const { return mUtf8MediaFolder; }
  void setUtf8MediaFolder(const std::string& folder);
  const std::string& getUtf8OutOfCoreFolder() const { return mUtf8OutOfCoreFolder; }
  void setUtf8OutOfCoreFolder(const std::string& folder);
  bool usesOutOfCore() const { return mUseOutOfCore; }
  void setUseOutOfCore(bool use) { mUseOutOfCore = use; }

protected:
  /// A new, unreferenced copy of spatial: a geometry shares the source's
  /// vertex and index buffers and carries no material or texture state; a
  /// node's children are copied the same way, slot by slot. Null when
  /// cloning fails.
  qzSpatial* copyNode(qzSpatial* spatial) const;
  /// copyNode of spatial; null for null.
  virtual qzSpatial* instanciateComponent(qzSpatial* spatial) const;

private:
  // The import records its messages and copies shared meshes through the
  // driver.
  friend class qzFbxImportContext;

  /// The default material as one load or save sees it: a clone, or a fresh
  /// state when there is none or cloning fails.
  qzPointer<qzMaterialState> cloneDefaultMaterial() const;

  // The running context and the error list serve one operation at a time.
  mutable std::mutex mOperationInUse;
  mutable std::unique_ptr<qzFbxExportContext> mExportContext;
  mutable std::unique_ptr<qzFbxImportContext> mImportContext;
  qzPointer<qzMaterialState> mDefaultMaterial;
  std::string mUtf8MediaFolder;
  std::string mUtf8OutOfCoreFolder;
  bool mUseOutOfCore = false;
};

} // namespace qz
