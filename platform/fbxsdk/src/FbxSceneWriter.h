#pragma once

#include <functional>
#include <string>

class FbxScene;

namespace fbxsdk_impl {

struct FbxWriteOptions {
  bool materials = true;
  bool textures = true;
  /// File textures carry the bytes of their image file.
  bool embedMedia = false;
};

/// Writes a scene as a binary FBX 7.4 file: the node tree (models with
/// their local transformation, Show and Visibility), meshes with their
/// layers, NURBS curves, null attributes, Lambert and Phong materials, file
/// textures (with embedded media when asked), metadata objects with their
/// properties, and every connection among what is written. What is written
/// is what the root node reaches through the hierarchy and through source
/// connections, in that order, so the same scene always gives the same
/// bytes. Unloaded content is loaded through the scene's peripheral for as
/// long as it is written. A root node with a transformation, an attribute
/// or materials is written as a top-level model of its own (an FBX file's
/// root holds none of those); its metadata stays on the file's root.
class FbxSceneWriter {
public:
  /// Called with the percentage done; false cancels.
  using Progress = std::function<bool(float)>;

  FbxSceneWriter(FbxScene& scene, const FbxWriteOptions& options, Progress progress);

  /// False with `error` set, or with `cancelled` when the progress asked to
  /// stop; the file may then be partly written.
  bool write(const std::string& path, std::string& error, bool& cancelled);

private:
  FbxScene& mScene;
  FbxWriteOptions mOptions;
  Progress mProgress;
};

} // namespace fbxsdk_impl
