#pragma once

#include <qzFBX/qzFBXExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <memory>
#include <string>

namespace qz {

class qzFBXMeshDriver;
class qzMaterialState;
class qzProgressNotifierInterface;
class qzSpatial;

/// One FBX or COLLADA export: saveScene turns a scene tree into an SDK
/// scene (nodes with their local transformations and visibility, meshes
/// shared by every geometry of the same vertex buffer, index buffer and
/// material state, Phong materials with their diffuse textures, metadata
/// objects) and writes it, FBX files in version FBX201400 with the textures
/// embedded. Texture images are saved as PNG files, which exist only during
/// the export: each is created new ("<name>_<counter>.png", the counter
/// moving past names already taken) in the driver's media folder or beside
/// the output, and only those files are removed afterwards.
///
/// Conversion starts with the root's children; children are converted by
/// their exact type (nodes, external references and scenes become nodes,
/// triangle geometries meshes, lines nodes with an empty curve) and any
/// other type is left out with its subtree. A geometry whose vertex data
/// has fewer than three position floats, or whose triangles name a vertex
/// the buffer does not hold, is left out with its node; the export goes on.
///
/// The context reads the driver's media folder, out-of-core folder and
/// out-of-core setting; the driver must outlive it. Progress: one step of
/// 201 units on the notifier (100 for the conversion, 1 for opening the
/// file, 100 for writing it); a cancel through the notifier makes saveScene
/// answer false. One saveScene at a time, on the caller's thread; the
/// context can run several in turn.
class QZFBX_EXPORT qzFbxExportContext {
public:
  explicit qzFbxExportContext(const qzFBXMeshDriver& driver);
  /// Frees what a run left (never deletes a file).
  ~qzFbxExportContext();
  qzFbxExportContext(const qzFbxExportContext&) = delete;
  qzFbxExportContext& operator=(const qzFbxExportContext&) = delete;

  /// Writes root (referenced by the caller, may be null: false) to the
  /// UTF-8 path; defaultMaterial serves geometries without a material state
  /// (null: a freshly built one). False on cancel, when the path cannot be
  /// written, or when writing fails; the partly written output is left for
  /// the caller to remove.
  bool saveScene(qzSpatial* root, const qzPointer<qzMaterialState>& defaultMaterial, const std::string& utf8Path,
                 qzProgressNotifierInterface* notifier);

  /// The writer's progress callback: args is the run state the context
  /// installs with it. Adds the
  /// percentage's growth to the notifier's step; false asks the writer to
  /// stop (the notifier wants to cancel).
  static bool ProgressCallback(void* args, float percentage, const char* status);

  /// The run's state, defined inside the library (the tests reach it).
  struct tData;

private:
  std::unique_ptr<tData> mData;
};

} // namespace qz
