#pragma once

#include "FbxSceneWriter.h"

#include <functional>
#include <string>

class FbxScene;

namespace fbxsdk_impl {

/// Writes a scene as a COLLADA file through assimp's exporter. The scene is
/// handed over as assimp's own structure: the node tree with local
/// matrices, the scene's axes and unit folded into the root's matrix (so the
/// file stands upright in metres), one mesh per material slot of each
/// FbxMesh with its polygons and per-corner positions, normals, tangents,
/// binormals and UV sets resolved from the layer elements, materials with
/// their colours and diffuse textures (embedded images become image files
/// beside the document, named after it). The document and those files are
/// written by us, every write and close checked.
class AssimpColladaWriter {
public:
  using Progress = std::function<bool(float)>;

  AssimpColladaWriter(FbxScene& scene, const FbxWriteOptions& options, Progress progress);

  /// False with `error` set, or with `cancelled`. The export (and the
  /// progress callback) runs on a thread of its own while the caller waits.
  bool write(const std::string& path, std::string& error, bool& cancelled);

private:
  bool writeOnThisThread(const std::string& path, std::string& error, bool& cancelled);

  FbxScene& mScene;
  FbxWriteOptions mOptions;
  Progress mProgress;
};

} // namespace fbxsdk_impl
