#pragma once

#include <qzFBX/qzFBXExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <memory>
#include <string>

namespace qz {

template <class T> class qzCatalog;
class qzFBXMeshDriver;
class qzImage;
class qzMaterialState;
class qzProgressNotifierInterface;
class qzSpatial;

/// One FBX, COLLADA or 3DS import: loadScene reads the file through the
/// SDK, brings its axes to Y up or Z up as the file's system asks, and
/// turns its node tree into a scene: grouping nodes become nodes, meshes
/// become indexed triangle geometries (one per material with polygons,
/// corners sharing every index welded into one vertex), Phong materials
/// become shared material states with their diffuse textures, and the
/// "com.3davavi:" metadata objects become semantic and instance metadata.
/// Hidden nodes are left out with their subtree unless hidden objects are
/// loaded (then they are culled always). Nodes of any other kind (cameras,
/// lights, curves...) are left out with their subtree and a message of
/// code 3 naming their kind; a texture file that cannot be read gives code
/// 2 with its path, a mesh whose content cannot be loaded code 1, a polygon
/// of fewer than three corners code 0. Messages go to the driver's list.
///
/// The node walk keeps its own stack, so trees of any depth convert. Index
/// arrays are read inside their bounds only: an index beyond its array is
/// not set (the attribute's default) and a material index beyond the
/// node's slots is material 0.
///
/// The context reads the driver's media folder, out-of-core folder and
/// out-of-core setting and copies shared meshes through the driver; the
/// driver must outlive it. Progress: one step of 201 units on the notifier
/// (1 for opening the file, 100 for reading it, 100 for the meshes); a
/// cancel through the notifier stops the read, or ends the conversion with
/// what was converted. One loadScene at a time on the caller's thread, and
/// one import in the process at a time (the SDK's mesh class is replaced
/// for the run).
class QZFBX_EXPORT qzFbxImportContext {
public:
  qzFbxImportContext(const qzFBXMeshDriver& driver, bool loadHiddenObjects);
  /// Releases what the import made that the scene does not hold.
  ~qzFbxImportContext();
  qzFbxImportContext(const qzFbxImportContext&) = delete;
  qzFbxImportContext& operator=(const qzFbxImportContext&) = delete;

  /// Reads the UTF-8 path into result (a qzScene at the root, with world
  /// units metadata: the length of one unit in metres). images is not
  /// consulted; defaultMaterial shows where a node has no usable material
  /// (null: a freshly built one). False with error empty when the file
  /// cannot be opened, "Fbx import error (<code>) <text>" when reading
  /// fails or is cancelled, "Fail to parse Fbx scene" when nothing of the
  /// root converts.
  bool loadScene(qzPointer<qzSpatial>& result, const std::string& utf8Path, qzCatalog<qzImage>& images,
                 qzProgressNotifierInterface* notifier, const qzPointer<qzMaterialState>& defaultMaterial,
                 std::string& error);

  /// The run's state, defined inside the library (the SDK's mesh factory
  /// and the tests reach it).
  struct tData;

private:
  std::unique_ptr<tData> mData;
};

} // namespace qz
