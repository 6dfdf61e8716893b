#pragma once

// Scenes built in code for the export tests, saves through a driver of the
// test's own, and the two readers that check what was written: the SDK
// stand-in's importer (nodes, meshes, materials, textures, metadata objects,
// units) and assimp, an FBX and COLLADA reader of its own.

#include "QzTestScenes.h"
#include "QzTestSupport.h"

#include <qzFBX/qzFBXMeshDriver.h>

#include <fbxsdk/fbxsdk.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSystem/qzProgressNotifier.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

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

using qztest::makeMesh;
using qztest::makeNode;
using qztest::MeshLayout;
using qztest::triangle;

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
