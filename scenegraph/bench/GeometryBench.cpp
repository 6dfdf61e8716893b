// Normals and tangent frames of a 1M-vertex mesh (a 1000 x 1000 grid of a
// gently curved sheet with texture coordinates, 2M triangles), beside
// assimp's steps that make the same channels from the same arrays:
// GenSmoothNormals and CalcTangentSpace. Assimp reads the arrays through an
// importer of our own, then only the measured step runs on its scene.
//
// Assimp's two steps also weld by position: they sort the vertices in space
// and share normals and tangents between vertices at the same place, where
// ours share them through the index buffer only. The "WeldedByPosition"
// cases do that work too, finding the vertices of repeated positions first
// (none on this grid, so the mesh stays the same): compare those with
// assimp's. The labels say which sharing each case does.

#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzMeshRepair.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace qztest;

constexpr int kSide = 1000;

struct Grid {
  Grid() {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float u = float(x) / (kSide - 1), v = float(y) / (kSide - 1);
        positions.emplace_back(u * 10.0f, v * 10.0f, std::sin(u * 6.0f) * std::cos(v * 4.0f));
        uvs.emplace_back(u, v);
      }
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        for (int i : {a, b, d, a, d, c}) indices.push_back(i);
      }
  }
  std::vector<tVec> positions;
  std::vector<tUV> uvs;
  std::vector<int> indices;
};

const Grid& grid() {
  static const Grid instance;
  return instance;
}

qz::qzPointer<qz::qzTriMesh> ourMesh() {
  const Grid& g = grid();
  return new qz::qzTriMesh(vertexBuffer(g.positions, {.normals = true, .frame = true, .texture = 0}, g.uvs),
                           indexBuffer(g.indices));
}

constexpr const char* kByIndex = "shared by index";
constexpr const char* kByPosition = "welded by position";

void OurNormals(benchmark::State& state, bool weld) {
  qz::qzPointer<qz::qzTriMesh> mesh = ourMesh();
  for (auto _ : state) {
    if (weld) qz::qzMeshRepair::RemoveDuplicatedVertices(mesh.get(), false);
    mesh->UpdateModelNormals();
  }
  if (mesh->getVertexBuffer()->GetVertexQuantity() != kSide * kSide) state.SkipWithError("the grid lost vertices");
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetLabel(weld ? kByPosition : kByIndex);
}
BENCHMARK_CAPTURE(OurNormals, SharedByIndex, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurNormals, WeldedByPosition, true)->Unit(benchmark::kMillisecond);

void OurTangentsFromTexture(benchmark::State& state, bool weld) {
  qz::qzPointer<qz::qzTriMesh> mesh = ourMesh();
  mesh->UpdateModelNormals();
  for (auto _ : state) {
    if (weld) qz::qzMeshRepair::RemoveDuplicatedVertices(mesh.get(), false);
    mesh->UpdateModelTangentSpace(0);
  }
  if (mesh->getVertexBuffer()->GetVertexQuantity() != kSide * kSide) state.SkipWithError("the grid lost vertices");
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetLabel(weld ? kByPosition : kByIndex);
}
BENCHMARK_CAPTURE(OurTangentsFromTexture, SharedByIndex, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurTangentsFromTexture, WeldedByPosition, true)->Unit(benchmark::kMillisecond);

void OurInvertFrame(benchmark::State& state) {
  qz::qzPointer<qz::qzTriMesh> mesh = ourMesh();
  for (auto _ : state) mesh->UpdateModelInvert(0);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(OurInvertFrame)->Unit(benchmark::kMillisecond);

void OurCurvatureFrame(benchmark::State& state) {
  qz::qzPointer<qz::qzTriMesh> mesh = ourMesh();
  mesh->UpdateModelNormals();
  for (auto _ : state) mesh->UpdateModelTangentSpace(-1);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(OurCurvatureFrame)->Unit(benchmark::kMillisecond);

/// Hands the grid to assimp as a scene of one mesh.
class GridImporter : public Assimp::BaseImporter {
public:
  bool CanRead(const std::string& file, Assimp::IOSystem*, bool) const override {
    return file.size() > 7 && file.compare(file.size() - 7, 7, ".qzgrid") == 0;
  }
  const aiImporterDesc* GetInfo() const override {
    static const aiImporterDesc description{"grid", "", "", "", 0, 0, 0, 0, 0, "qzgrid"};
    return &description;
  }

protected:
  void InternReadFile(const std::string&, aiScene* scene, Assimp::IOSystem*) override {
    const Grid& g = grid();
    auto* mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = unsigned(g.positions.size());
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    mesh->mTextureCoords[0] = new aiVector3D[mesh->mNumVertices];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
      mesh->mVertices[i] = aiVector3D(g.positions[i][0], g.positions[i][1], g.positions[i][2]);
      mesh->mTextureCoords[0][i] = aiVector3D(g.uvs[i][0], g.uvs[i][1], 0.0f);
    }
    mesh->mNumFaces = unsigned(g.indices.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      mesh->mFaces[f].mNumIndices = 3;
      mesh->mFaces[f].mIndices = new unsigned[3]{unsigned(g.indices[3 * f]), unsigned(g.indices[3 * f + 1]),
                                                 unsigned(g.indices[3 * f + 2])};
    }
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    scene->mRootNode = new aiNode();
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};
  }
};

/// An importer holding the grid scene, read without any step.
struct AssimpGrid {
  AssimpGrid() {
    importer.RegisterLoader(new GridImporter());
    static const char kContent[] = "grid";
    importer.ReadFileFromMemory(kContent, sizeof(kContent), 0, "qzgrid");
  }
  aiMesh* mesh() const { return importer.GetScene() ? importer.GetScene()->mMeshes[0] : nullptr; }
  Assimp::Importer importer;
};

template <class T> void drop(T*& array) {
  delete[] array;
  array = nullptr;
}

void AssimpGenSmoothNormals(benchmark::State& state) {
  AssimpGrid assimp;
  if (!assimp.mesh()) {
    state.SkipWithError("the grid did not reach assimp");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    drop(assimp.mesh()->mNormals);
    state.ResumeTiming();
    assimp.importer.ApplyPostProcessing(aiProcess_GenSmoothNormals);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetLabel(kByPosition);
}
BENCHMARK(AssimpGenSmoothNormals)->Unit(benchmark::kMillisecond);

void AssimpCalcTangentSpace(benchmark::State& state) {
  AssimpGrid assimp;
  if (!assimp.mesh()) {
    state.SkipWithError("the grid did not reach assimp");
    return;
  }
  assimp.importer.ApplyPostProcessing(aiProcess_GenSmoothNormals);
  for (auto _ : state) {
    state.PauseTiming();
    drop(assimp.mesh()->mTangents);
    drop(assimp.mesh()->mBitangents);
    state.ResumeTiming();
    assimp.importer.ApplyPostProcessing(aiProcess_CalcTangentSpace);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.SetLabel(kByPosition);
}
BENCHMARK(AssimpCalcTangentSpace)->Unit(benchmark::kMillisecond);

} // namespace
