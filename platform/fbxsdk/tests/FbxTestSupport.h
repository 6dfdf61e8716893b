#pragma once

// Helpers of the stand-in's tests: a private temporary folder, a manager
// that is destroyed with the test, and a small scene that uses every part
// of the object model the writer and the readers carry.

#include <fbxsdk/fbxsdk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fbxtest {

/// A folder made with mkdtemp, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fbxsdkTestXXXXXX";
    if (::mkdtemp(pattern.data())) mPath = pattern;
    EXPECT_FALSE(mPath.empty()) << "mkdtemp failed for " << pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
  std::string mPath;
};

struct ManagerDeleter {
  void operator()(FbxManager* manager) const {
    if (manager) manager->Destroy();
  }
};
using ManagerPtr = std::unique_ptr<FbxManager, ManagerDeleter>;

inline ManagerPtr makeManager() { return ManagerPtr(FbxManager::Create()); }

inline std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

/// A cube of 8 control points and 6 quads: normals by control point
/// (direct), UVs by polygon vertex (index to direct) in two layers, two
/// material slots chosen per polygon (the first three quads use slot 0).
inline FbxMesh* makeCube(FbxScene* scene, const char* name) {
  FbxMesh* mesh = FbxMesh::Create(scene, name);
  mesh->InitControlPoints(8);
  for (int i = 0; i < 8; ++i)
    mesh->GetControlPoints()[i] = FbxVector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1.0);
  static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
  materials->SetMappingMode(FbxLayerElement::eByPolygon);
  materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  for (int q = 0; q < 6; ++q) {
    mesh->BeginPolygon(q < 3 ? 0 : 1);
    for (int k = 0; k < 4; ++k) mesh->AddPolygon(quads[q][k]);
    mesh->EndPolygon();
  }
  FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(mesh, "");
  normals->SetMappingMode(FbxLayerElement::eByControlPoint);
  normals->SetReferenceMode(FbxLayerElement::eDirect);
  for (int i = 0; i < 8; ++i) {
    const FbxVector4 p = mesh->GetControlPointAt(i);
    normals->GetDirectArray().Add(FbxVector4(p[0] * 0.57735, p[1] * 0.57735, p[2] * 0.57735, 0.0));
  }
  mesh->GetLayer(0)->SetNormals(normals);
  for (int set = 0; set < 2; ++set) {
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(mesh, set == 0 ? "map1" : "map2");
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int k = 0; k < 4; ++k) uvs->GetDirectArray().Add(FbxVector2(k & 1, (k >> 1) + set));
    for (int c = 0; c < 24; ++c) uvs->GetIndexArray().Add(c % 4);
    if (mesh->GetLayerCount() <= set) mesh->CreateLayer();
    mesh->GetLayer(set)->SetUVs(uvs, FbxLayerElement::eTextureDiffuse);
  }
  return mesh;
}

} // namespace fbxtest
