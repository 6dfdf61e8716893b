#pragma once

#include <memory>
#include <string>
#include <string_view>

struct aiScene;

namespace fbxsdk_impl {

/// Carries what AssimpSceneReader builds from out of the child process in
/// which assimp read the file: the node tree (names, matrices, mesh
/// indices), the meshes (name, material, vertices, normals, tangents and
/// bitangents, texture coordinates with their channel names, faces), every
/// material property, the embedded textures, the names of cameras and
/// lights and the scene's metadata of plain types. Animations, bones,
/// vertex colours and morph targets are not carried: nothing is built
/// from them.
///
/// read checks every count and index against the bytes and the scene it
/// builds, so a damaged answer fails with a message; the scene it answers
/// is owned by the caller (delete frees it as assimp's own). Any thread.
class AssimpSceneTransport {
public:
  /// The answer for a scene.
  static std::string write(const aiScene& scene);
  /// The answer for an import that failed with error.
  static std::string writeFailure(const std::string& error);
  /// The scene of an answer; null with error (the import's own, or what is
  /// wrong with the answer).
  static std::unique_ptr<aiScene> read(std::string_view answer, std::string& error);
  /// Frees a scene node by node, without recursion (aiNode frees its
  /// children recursively, which a deep tree would take past the stack):
  /// any thread, any stack.
  static void free(std::unique_ptr<aiScene> scene);
};

} // namespace fbxsdk_impl
