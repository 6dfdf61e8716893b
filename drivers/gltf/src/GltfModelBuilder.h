#pragma once

#include "qzTinyGltf.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qz {

class qzIndexBuffer;
class qzMaterialState;
class qzNode;
class qzProgressNotifierInterface;
class qzSpatial;
class qzTriMesh;
class qzVertexBuffer;

/// Builds the glTF model of one subtree (the root): one scene whose only root
/// node is the root's. Every qzNode becomes a glTF node; every written
/// geometry a primitive: geometries with an identity transformation are
/// merged as primitives into one mesh on their parent's node, the others get
/// a node of their own. Vertices are written as interleaved 32-bit float
/// positions and normals (24 bytes a vertex, zero normals where the buffer
/// has none), indices as unsigned 16- or 32-bit integers, materials as their
/// diffuse colour. A vertex buffer of n vertices is written as a buffer of
/// n x 24 + 12 bytes with two views of n x 24 bytes, at offsets 0 and 12.
/// Nodes, buffers and materials are ordered by the address of
/// their objects, so shared buffers are written once.
///
/// A geometry is written when it has both buffers, at least three position
/// channels, a vertex and a triangle's three indices; any other is left out
/// like the spatial kinds that are not written (lights, cameras, lines, ...).
///
/// The builder holds no references: the scene must stay unchanged while it
/// builds. Buffers whose data the renderer released are loaded for the copy
/// and released again. One build per builder, on the caller's thread.
class GltfModelBuilder {
public:
  static const char* const kGenerator;

  /// The notifier (may be null) is only asked whether to cancel.
  explicit GltfModelBuilder(qzProgressNotifierInterface* notifier);
  ~GltfModelBuilder();

  GltfModelBuilder(const GltfModelBuilder&) = delete;
  GltfModelBuilder& operator=(const GltfModelBuilder&) = delete;

  /// Fills model from the root; false when the root is null, is neither a
  /// node nor a written geometry, a buffer cannot be loaded, or the notifier
  /// cancels.
  bool build(const qzSpatial* root, tinygltf::Model& model);

  /// The geometry the spatial is, when it is written; null otherwise.
  static const qzTriMesh* WrittenMesh(const qzSpatial* spatial);
  /// The spatial's local transformation as a matrix (when it is not a
  /// rotation times a scale) or as scale, rotation and translation, each
  /// left out when neutral.
  static void writeTransform(const qzSpatial& spatial, tinygltf::Node& node);

private:
  /// Depth first from the root, without recursion; false when cancelled.
  bool collect(const qzSpatial* root);
  void collectSpatial(const qzSpatial* spatial);
  void finalizeCollection();
  void writeMaterials(tinygltf::Model& model) const;
  bool writeBuffers(tinygltf::Model& model) const;
  bool writeMeshes(tinygltf::Model& model);
  bool writeNodes(tinygltf::Model& model) const;
  bool writeScene(tinygltf::Model& model, const qzSpatial* root) const;

  int materialIndex(const qzMaterialState* state) const;
  int nodeIndex(const qzSpatial* spatial) const;
  int indexBufferIndex(const qzIndexBuffer* buffer) const;
  int vertexBufferIndex(const qzVertexBuffer* buffer) const;

  qzProgressNotifierInterface* mNotifier;
  const qzSpatial* mRoot = nullptr;
  std::vector<const qzMaterialState*> mMaterialStates;
  std::vector<const qzSpatial*> mNodes;
  std::vector<qzVertexBuffer*> mVertexBuffers;
  std::vector<qzIndexBuffer*> mIndexBuffers;
  std::map<const qzTriMesh*, std::int32_t> mMeshes;
};

} // namespace qz
