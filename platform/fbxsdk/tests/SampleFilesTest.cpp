// assimp-testmodels' FBX, COLLADA and 3DS files import with the node tree,
// polygon counts and materials that assimp itself reads from them.

#include "FbxTestSupport.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <filesystem>

using namespace fbxtest;

namespace {

std::vector<std::string> sampleFiles() {
  std::vector<std::string> files;
  // directory_iterator does not descend into subfolders, so embedded_ascii is listed on its own.
  for (const char* folder : {"FBX", "FBX/embedded_ascii", "Collada", "3DS"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QZ_ASSIMP_MODELS) + "/" + folder)) {
      std::string extension = entry.path().extension().string();
      // Lower case lets .FBX and .fbx match alike.
      std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
      if (entry.is_regular_file() && (extension == ".fbx" || extension == ".dae" || extension == ".3ds"))
        files.push_back(entry.path().string());
    }
  // Directory order is unspecified; sorting keeps the index that ends each test's name the same
  // between runs over the same files.
  std::sort(files.begin(), files.end());
  return files;
}

// The scene returned belongs to importer, so the caller must keep the importer alive as long as it
// uses the result. A file that cannot be read gives null.
const aiScene* readWithAssimp(Assimp::Importer& importer, const std::string& path) {
  // Otherwise assimp adds helper nodes for FBX pivots, and its tree would no longer match the
  // file's nodes one to one.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
  return importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
}

// Sets scene even when the import fails, so the return value is what tells success. Scene and
// importer are both created in the manager and left to it.
bool import(FbxManager* manager, const std::string& path, FbxScene*& scene, std::string& error) {
  scene = FbxScene::Create(manager, "sample");
  FbxImporter* importer = FbxImporter::Create(manager, "");
  if (importer->Initialize(path.c_str()) && importer->Import(scene)) return true;
  // The error string may be null, which a std::string must not be assigned from.
  error = importer->GetStatus().GetErrorString() ? importer->GetStatus().GetErrorString() : "";
  return false;
}

// Walks both trees together and compares what each node holds.
void compare(const aiScene& expected, const aiNode& source, FbxNode& node) {
  // Traces nest with the recursion, so a failure prints the names of the nodes from the root down
  // to this one.
  SCOPED_TRACE(source.mName.C_Str());
  EXPECT_STREQ(node.GetName(), source.mName.C_Str());
  // Must be fatal, because the recursion at the end uses the same index into both child lists.
  ASSERT_EQ(node.GetChildCount(), static_cast<int>(source.mNumChildren));
  unsigned faces = 0;
  std::vector<std::string> materials;
  // assimp splits a mesh by material, so one FbxMesh can stand against several aiMeshes: their
  // faces are added up, and each material name is noted once, in the order of first use.
  for (unsigned i = 0; i < source.mNumMeshes; ++i) {
    const aiMesh* mesh = expected.mMeshes[source.mMeshes[i]];
    faces += mesh->mNumFaces;
    aiString name;
    expected.mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
    if (std::find(materials.begin(), materials.end(), name.C_Str()) == materials.end())
      materials.push_back(name.C_Str());
  }
  FbxMesh* mesh = node.GetMesh();
  // A node without a mesh counts as having no polygons.
  EXPECT_EQ(mesh ? mesh->GetPolygonCount() : 0, static_cast<int>(faces));
  std::vector<std::string> ours;
  for (int i = 0; i < node.GetMaterialCount(); ++i) ours.push_back(node.GetMaterial(i)->GetName());
  // Compares the order too, since polygons refer to materials by index.
  EXPECT_EQ(ours, materials);
  for (unsigned i = 0; i < source.mNumChildren; ++i) compare(expected, *source.mChildren[i], *node.GetChild(int(i)));
}

class SampleFile : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(SampleFile, ImportsWhatAssimpReads) {
  Assimp::Importer importer;
  const aiScene* expected = readWithAssimp(importer, GetParam());
  ManagerPtr manager = makeManager();
  FbxScene* scene = nullptr;
  std::string error;
  const bool imported = import(manager.get(), GetParam(), scene, error);
  // A file that assimp refuses must fail here as well, and with a message.
  if (!expected) {
    EXPECT_FALSE(imported) << "assimp refuses the file: " << importer.GetErrorString();
    EXPECT_FALSE(error.empty());
    return;
  }
  ASSERT_TRUE(imported) << error;
  compare(*expected, *expected->mRootNode, *scene->GetRootNode());
}

INSTANTIATE_TEST_SUITE_P(AssimpTestModels, SampleFile, ::testing::ValuesIn(sampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // gtest accepts letters, digits and underscores in these names, so
                           // other characters become underscores. Two files such as a-b.fbx and
                           // a_b.fbx would then collide, which the index prevents.
                           std::string name = std::filesystem::path(info.param).filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + "_" + std::to_string(info.index);
                         });

TEST(SampleTransforms, LocalTransformsEqualAssimpBakedMatrices) {
  const std::string path = std::string(QZ_ASSIMP_MODELS) + "/FBX/close_to_identity_transforms.fbx";
  Assimp::Importer importer;
  const aiScene* expected = readWithAssimp(importer, path);
  ASSERT_NE(expected, nullptr);
  ManagerPtr manager = makeManager();
  FbxScene* scene = nullptr;
  std::string error;
  ASSERT_TRUE(import(manager.get(), path, scene, error)) << error;
  // An explicit stack of node pairs replaces recursion. The two trees are taken to have the same
  // shape.
  std::vector<std::pair<const aiNode*, FbxNode*>> pending{{expected->mRootNode, scene->GetRootNode()}};
  int compared = 0;
  while (!pending.empty()) {
    // Copies the pair out before pop_back destroys it.
    const auto [source, node] = pending.back();
    pending.pop_back();
    const FbxAMatrix local = node->EvaluateLocalTransform();
    // The indices are swapped because assimp keeps the translation in the last column and
    // FbxAMatrix in the last row: [0][3] there is Get(3, 0) here. The tolerance allows for
    // assimp's single precision.
    for (unsigned r = 0; r < 4; ++r)
      for (unsigned c = 0; c < 4; ++c)
        EXPECT_NEAR(local.Get(int(c), int(r)), source->mTransformation[r][c], 1e-6) << source->mName.C_Str();
    ++compared;
    for (unsigned i = 0; i < source->mNumChildren; ++i) pending.push_back({source->mChildren[i], node->GetChild(int(i))});
  }
  // Makes sure that the walk reached the whole tree and did not end at the root.
  EXPECT_EQ(compared, 5);
}
