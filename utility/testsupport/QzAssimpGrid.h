#pragma once

// The grid scene of qztest::makeGridScene as assimp holds it, for the
// benchmarks that run assimp's exporters beside ours on the same triangles.

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <assimp/material.h>
#include <assimp/scene.h>

#include <memory>

namespace qztest {

/// The grid's geometry as an aiScene: a root node "grid" holding one node
/// "surface" of one triangle mesh and one default material. Normals are
/// copied when `normals` is set (the geometry must then have them).
inline std::unique_ptr<aiScene> gridAsAiScene(const qz::qzGeometry& grid, bool normals) {
  const qz::qzVertexBuffer& vertices = *grid.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *grid.getIndexBuffer();
  auto* mesh = new aiMesh();
  mesh->mName = "surface";
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = unsigned(vertices.GetVertexQuantity());
  mesh->mVertices = new aiVector3D[mesh->mNumVertices];
  if (normals) mesh->mNormals = new aiVector3D[mesh->mNumVertices];
  for (unsigned k = 0; k < mesh->mNumVertices; ++k) {
    const Wm4::Vector3<float> p = vertices.Position3(int(k));
    mesh->mVertices[k] = aiVector3D(p[0], p[1], p[2]);
    if (normals) {
      const Wm4::Vector3<float> n = vertices.Normal3(int(k));
      mesh->mNormals[k] = aiVector3D(n[0], n[1], n[2]);
    }
  }
  mesh->mNumFaces = unsigned(indices.GetIndexQuantity() / 3);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned[3];
    for (unsigned c = 0; c < 3; ++c) mesh->mFaces[f].mIndices[c] = unsigned(indices[int(3 * f + c)]);
  }
  auto scene = std::make_unique<aiScene>();
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
  scene->mRootNode = new aiNode("grid");
  auto* node = new aiNode("surface");
  node->mNumMeshes = 1;
  node->mMeshes = new unsigned[1]{0};
  scene->mRootNode->addChildren(1, &node);
  return scene;
}

} // namespace qztest
