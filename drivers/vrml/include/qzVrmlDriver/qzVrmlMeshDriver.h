#pragma once

#include <qzVrmlDriver/VrmlReader.h>
#include <qzVrmlDriver/qzVrmlDriverExport.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzPointer.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qz {

class qzCamera;
class qzMaterialState;
class qzObject;
class qzSpatial;
struct tItemSuffix;
struct tItemToInsert;
struct tSaveContext;

/// VRML 97 files ("vrml", "wrl", "wrz"), read plain or gzip-compressed
/// (told apart by content) and written from one spatial as plain text or,
/// for "wrz" and when compression is forced, through gzip.
///
/// A load gives one spatial: the file's one top-level spatial, or a new
/// node holding its top-level spatials (an empty node when the file builds
/// nothing), named after the file when it has no name, with the names of
/// every spatial and material below it made unique. The error list then
/// holds what the reader reported (kind, line, text).
///
/// A save writes every distinct material (a material state with its texture
/// state) once as an Appearance and every distinct pair of vertex and index
/// buffers once as an IndexedFaceSet, each inside a Switch that nothing
/// selects, then the scene's hierarchy as Transforms whose shapes only USE
/// those definitions. Textures go beside the file as PNG images through the
/// I/O manager's image manager (an image driver for "png" must be
/// registered). Every DEF name is a valid identifier, unique in its file.
///
/// Failures answer false (a save records no message): zero or several
/// objects, an object that is not a spatial, appending, a file that cannot
/// be written whole, an image that cannot be saved, a cancel through the
/// notifier. A failed save deletes the VRML file it created; image files
/// saved before the failure stay.
///
/// The driver keeps the writer's state between calls: saves and loads
/// through one driver run one after the other (a second thread waits), each
/// on its caller's thread; a notifier must not save through the same driver
/// from inside a save. The options set here stay until changed; set them while
/// no save runs. The static camera conversions keep no state: any thread.
class QZVRMLDRIVER_EXPORT qzVrmlMeshDriver : public qzCoreMeshDriver {
public:
  qzVrmlMeshDriver();
  ~qzVrmlMeshDriver() override;
  qzVrmlMeshDriver(const qzVrmlMeshDriver&) = delete;
  qzVrmlMeshDriver& operator=(const qzVrmlMeshDriver&) = delete;

  /// Always false: VRML is not read from a byte device.
  bool loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options,
                  qzCatalog<qzImage>& images) const override;
  /// The path is UTF-8; appends at most one spatial to out. False when the
  /// file cannot be read, has no VRML header, does not parse, exhausts the
  /// reader's bounds or is cancelled through the notifier. The copies that
  /// show again at the top a spatial a group took have the reader's
  /// USE-copy bound too; past it the load fails with kind 4, line 0,
  /// "memory exhausted". The options and images are not read.
  bool loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                  const qzVariant::qzVariantMapImpl& options,
                  qzCatalog<qzImage>& images) const override;
  /// Always false: VRML is not written to a byte device.
  bool saveMeshes(const tObjects& objects, qzIoDevice& device,
                  qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                  bool append) const override;
  /// objects must hold exactly one spatial and append must be false; the
  /// options are not read. The path is UTF-8. True only when the whole file
  /// was written and closed.
  bool saveMeshes(const tObjects& objects, const std::string& path,
                  qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                  bool append) const override;

  /// The material of meshes without one (a clone is written); no reference
  /// is given. Null means a freshly built material state.
  qzMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
  void setDefaultMaterial(qzMaterialState* material);
  /// Save gzip-compressed whatever the extension (default false).
  bool isForceCompression() const { return mForceCompression; }
  void setForceCompression(bool force) { mForceCompression = force; }
  /// A loaded Shape becomes a node holding its geometry (default false).
  bool shouldLoadShapeAsNode() const { return mLoadShapeAsNode; }
  void setLoadShapeAsNode(bool asNode) { mLoadShapeAsNode = asNode; }
  /// The reader's bounds, for the loads that follow.
  const VrmlReader::tSettings& getReaderSettings() const;
  void setReaderSettings(const VrmlReader::tSettings& settings);
  /// The names of unnamed materials and of unnamed nodes and geometries
  /// ("VrmlMaterial" and "VrmlNode" by default), stored as valid
  /// identifiers; a text that leaves no identifier restores the default.
  void setMaterialNamingScheme(const std::string& prefix);
  void setSpatialNamingScheme(const std::string& prefix);
  /// Meshes with the identity transformation are written without their own
  /// Transform (default false).
  bool shouldRemoveMeshTransformIfPossible() const;
  void setRemoveMeshTransformIfPossible(bool remove);
  /// Texture images are saved beside the file (default true); without, the
  /// texture coordinates are still written.
  bool shouldWriteTextures() const;
  void setWriteTexturesEnabled(bool enabled);

  /// A new material state holding a clone of source (a freshly built one
  /// when source is null), named name.
  static qzPointer<qzMaterialState> createMaterial(const std::string& name,
                                                   const qzPointer<qzMaterialState>& source);

  /// Sets "camera.position", "camera.direction", "camera.up" and
  /// "camera.right" to the camera's location and axes, each as three numbers
  /// of six significant digits joined by ";" ("1;2.5;0"). A null camera
  /// changes nothing.
  static void CameraToDriverOptions(const qzCamera* camera, qzVariant::qzVariantMapImpl& options);
  /// The camera those keys describe (keys and values compared in lower
  /// case, numbers read in the "C" convention whatever the process locale);
  /// axes the keys leave out are direction (0, 0, -1), up (0, 1, 0), right
  /// (1, 0, 0). Null when no key holds exactly three numbers.
  static qzPointer<qzCamera> DriverOptionsToCamera(const qzVariant::qzVariantMapImpl& options);

protected:
  /// A new copy of spatial that shares the geometry's buffers and states
  /// (a node's children are copied the same way); unreferenced, null when
  /// cloning fails.
  qzSpatial* copyNode(qzSpatial* spatial) const;
  /// A new external-reference node for the UTF-8 path, not loaded.
  virtual qzSpatial* addXRefComponent(const std::string& path) const;
  /// copyNode of spatial; null for null.
  virtual qzSpatial* instanciateComponent(qzSpatial* spatial) const;

private:
  friend struct tSaveContext;
  friend struct qzVrmlMeshDriverTestAccess;
  struct tReaderOwner;

  using tNameMap = std::map<std::string, tItemSuffix>;
  using tNameBuffer = std::vector<char>;
  using tItemSet = std::set<tItemToInsert>;

  /// Runs the writer; created tells whether the path is a regular file it
  /// opened (so created or truncated).
  QZVRMLDRIVER_NO_EXPORT bool saveScene(qzSpatial& root, const std::string& path, bool compress,
                                        qzProgressNotifierInterface* notifier, bool& created) const;
  /// Makes the names of the spatials and materials below root unique, in
  /// place, after a load.
  QZVRMLDRIVER_NO_EXPORT void renameSpatialsAndMaterials(qzSpatial* root) const;
  QZVRMLDRIVER_NO_EXPORT void renameItemRecurse(qzSpatial* root, tNameMap& names,
                                                tNameBuffer& buffer, tItemSet& seen) const;

  // Naming: DEF names are valid identifiers, and repeated ones carry the
  // suffix "_|" and a number.
  QZVRMLDRIVER_NO_EXPORT static void BuildCorrectId(std::string& text);
  QZVRMLDRIVER_NO_EXPORT static std::string CreateName(tNameBuffer& buffer, long long number);
  QZVRMLDRIVER_NO_EXPORT static bool GetUniqueName(const std::string& name, tNameMap& names,
                                                   tNameBuffer& buffer, std::string& out);
  QZVRMLDRIVER_NO_EXPORT static std::string GetUniqueNameSet(const std::string& base,
                                                             tNameMap& names, tNameBuffer& buffer);
  QZVRMLDRIVER_NO_EXPORT static void RenameObject(qzObject* object, const std::string& name,
                                                  tNameMap& names, tNameBuffer& buffer,
                                                  tItemSet& seen);
  QZVRMLDRIVER_NO_EXPORT static void RenameObjects(tNameMap& names, tNameBuffer& buffer,
                                                   const tItemSet& seen);

  // The writer's state and the error list serve one save or load at a time.
  mutable std::mutex mSaveInUse;
  tSaveContext* mSaveContext;
  std::unique_ptr<tReaderOwner> mReaderOwner;
  std::unique_ptr<VrmlReader> mReader;
  qzPointer<qzMaterialState> mDefaultMaterial;
  bool mForceCompression = false;
  bool mLoadShapeAsNode = false;
};

} // namespace qz
