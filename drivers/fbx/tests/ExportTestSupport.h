#pragma once

// Scenes built in code for the export tests, saves through a driver of the
// test's own, and the two readers that check what was written: the SDK
// stand-in's importer (nodes, meshes, materials, textures, metadata objects,
// units) and assimp, an FBX and COLLADA reader of its own.

#include "QzTestSupport.h"

#include <qzFBX/qzFBXMeshDriver.h>

#include <fbxsdk/fbxsdk.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fbxexport {

using tObjects = qz::qzCoreMeshDriver::tObjects;

struct MeshLayout {
  bool normals = false;
  bool textureCoordinates = false;
  int positionChannels = 3;
  qz::qzIndexBuffer::IndexBufferType indexType = qz::qzIndexBuffer::IBT_32;
};

/// A geometry of the positions (x, y, z per vertex) and indices as given (an
/// index need not name a vertex); normals (0, 0, 1) and texture coordinates
/// (x, y) when asked.
inline qz::qzPointer<qz::qzGeometry> makeMesh(const std::string& name, const std::vector<float>& xyz,
                                              const std::vector<std::int32_t>& indices, MeshLayout layout = {}) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(layout.positionChannels);
  if (layout.normals) attributes.SetNormalChannels(3);
  if (layout.textureCoordinates) attributes.SetTCoordChannels(0, 2);
  const int count = int(xyz.size() / 3);
  auto* vertices = new qz::qzVertexBuffer(attributes, count);
  for (int i = 0; i < count; ++i) {
    float* position = vertices->PositionTuple(i);
    for (int c = 0; c < std::min(layout.positionChannels, 3); ++c) position[c] = xyz[std::size_t(3 * i + c)];
    if (layout.normals) vertices->Normal3(i) = Wm4::Vector3<float>(0.0f, 0.0f, 1.0f);
    if (layout.textureCoordinates) vertices->TCoord2(0, i) = Wm4::Vector2<float>(xyz[3 * i], xyz[3 * i + 1]);
  }
  auto* indexBuffer = new qz::qzIndexBuffer(int(indices.size()), layout.indexType);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (layout.indexType == qz::qzIndexBuffer::IBT_16)
      indexBuffer->GetShortData()[i] = std::uint16_t(indices[i]);
    else
      (*indexBuffer)[int(i)] = indices[i];
  }
  qz::qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices, indexBuffer);
  mesh->SetName(name);
  return mesh;
}

/// The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
inline qz::qzPointer<qz::qzGeometry> triangle(const std::string& name, MeshLayout layout = {}) {
  return makeMesh(name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, layout);
}

inline qz::qzPointer<qz::qzNode> makeNode(const std::string& name, std::initializer_list<qz::qzSpatial*> children = {}) {
  qz::qzPointer<qz::qzNode> node = new qz::qzNode();
  node->SetName(name);
  for (qz::qzSpatial* child : children) node->attachChild(child);
  return node;
}

inline qz::qzPointer<qz::qzImage> makeImage(const std::string& name) {
  auto* pixels = new unsigned char[12]{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  return new qz::qzImage(qz::qzImage::IT_RGB888, 2, 2, pixels, name.c_str());
}

/// A texture state of one diffuse texture per image.
inline qz::qzPointer<qz::qzTextureState> makeTextures(std::initializer_list<qz::qzImage*> images) {
  qz::qzPointer<qz::qzTextureState> textures = new qz::qzTextureState();
  for (qz::qzImage* image : images)
    textures->addTexture(new qz::qzTexture(nullptr, image, qz::qzTexture::CT_STANDARD, false));
  return textures;
}

inline bool save(const qz::qzFBXMeshDriver& driver, qz::qzSpatial* root, const std::string& path,
                 qz::qzProgressNotifierInterface* notifier = nullptr, bool append = false) {
  const tObjects objects{qz::qzPointer<qz::qzObject>(root)};
  return driver.saveMeshes(objects, path, notifier, {}, append);
}

/// The files of a folder, by name.
inline std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Runs work on a thread whose stack is stackBytes large.
template <class Work> void runOnSmallStack(std::size_t stackBytes, Work work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    (*static_cast<Work*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

struct ManagerDeleter {
  void operator()(FbxManager* manager) const {
    if (manager) manager->Destroy();
  }
};

/// A file read back by the stand-in's importer; scene is null when it
/// could not be read. extractTo, when not empty, receives embedded media.
struct Imported {
  std::unique_ptr<FbxManager, ManagerDeleter> manager;
  FbxScene* scene = nullptr;

  FbxNode* root() const { return scene->GetRootNode(); }
  int count(const FbxClassId& type) const { return scene->GetMemberCount(FbxCriteria::ObjectType(type)); }
  FbxObject* member(const FbxClassId& type, int index) const {
    return scene->GetMember(FbxCriteria::ObjectType(type), index);
  }
};

inline Imported importFile(const std::string& path, const std::string& extractTo = std::string()) {
  Imported imported;
  imported.manager.reset(FbxManager::Create());
  FbxImporter* importer = FbxImporter::Create(imported.manager.get(), "");
  if (!extractTo.empty()) importer->SetEmbeddingExtractionFolder(extractTo.c_str());
  FbxScene* scene = FbxScene::Create(imported.manager.get(), "read");
  if (importer->Initialize(path.c_str(), -1, nullptr) && importer->Import(scene)) imported.scene = scene;
  EXPECT_TRUE(imported.scene) << path << ": " << importer->GetStatus().GetErrorString();
  return imported;
}

/// A notifier that keeps every progress increment and can cancel after a
/// number of them.
class RecordingNotifier : public qz::qzProgressNotifier {
public:
  explicit RecordingNotifier(int cancelAfter = -1) : mCancelAfter(cancelAfter) {
    if (cancelAfter == 0) cancelJob();
  }
  void incrementCurrentStepProgress(double delta) override {
    increments.push_back(delta);
    qz::qzProgressNotifier::incrementCurrentStepProgress(delta);
    if (mCancelAfter >= 0 && int(increments.size()) >= mCancelAfter) cancelJob();
  }
  std::vector<double> increments;

private:
  int mCancelAfter;
};

} // namespace fbxexport
