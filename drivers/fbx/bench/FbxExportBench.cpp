// Exporting a scene of about one million triangles (a 708 x 708 vertex grid
// with normals, 32-bit indices) to a binary FBX file, beside assimp's FBX
// exporter writing the same grid, built as an aiScene of the same vertices,
// normals, triangles and one material, to a file in the same folder. Both
// write every byte to disk within the timing. QZ_BENCH_GRID sets the
// grid's side.
//
// Importing that grid as an FBX file and as a COLLADA file (each written
// once by our export) into a scene through the driver, beside assimp alone
// reading the same file with the same post-processing the SDK layer asks of
// it (identical vertices joined): both read the whole file and build their
// mesh within the timing. The driver's load runs twice: as it ships, assimp
// reading in the child process, and with assimp reading in this process
// (what the child costs is the difference).

#include "FbxReadPlace.h"
#include "QzAssimpGrid.h"
#include "QzTestMeshes.h"

#include <qzFBX/qzFBXMeshDriver.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// The libraries, the grid scene, a private folder and the grid as assimp
/// holds it, made once per process.
struct Data {
  Data() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzFBXBenchXXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    scene = qztest::makeGridScene(qztest::benchGridSide(), true);
    foreign = qztest::gridAsAiScene(*static_cast<const qz::qzGeometry*>(scene->getChild(0)), true);
  }
  ~Data() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  bool save(const std::string& path) const {
    return driver.saveMeshes({qz::qzPointer<qz::qzObject>(scene.get())}, path, nullptr, {}, false);
  }
  qz::qzFBXMeshDriver driver;
  qz::qzPointer<qz::qzNode> scene;
  std::string folder;
  std::unique_ptr<aiScene> foreign;
};

Data& data() {
  static Data sData;
  return sData;
}

void SaveFbxQz(benchmark::State& state) {
  Data& d = data();
  const std::string path = d.folder + "/qz.fbx";
  for (auto _ : state) {
    if (!d.save(path)) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

void SaveFbxAssimp(benchmark::State& state) {
  Data& d = data();
  const std::string path = d.folder + "/assimp.fbx";
  for (auto _ : state) {
    Assimp::Exporter exporter;
    if (exporter.Export(d.foreign.get(), "fbx", path) != aiReturn_SUCCESS) {
      state.SkipWithError(exporter.GetErrorString());
      return;
    }
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

/// The grid's file, FBX (format 0) or COLLADA (1), written on first use.
const std::string& gridFile(int format) {
  const auto write = [](const char* name) {
    const std::string file = data().folder + "/" + name;
    if (!data().save(file)) throw std::runtime_error("the grid could not be written");
    return file;
  };
  if (format == 0) {
    static const std::string fbx = write("grid.fbx");
    return fbx;
  }
  static const std::string dae = write("grid.dae");
  return dae;
}

/// One load of the grid through the driver; its triangles, -1 when it failed.
std::int64_t loadGrid(const std::string& path) {
  qz::qzCoreMeshDriver::tObjects out;
  qz::qzCatalog<qz::qzImage> images("bench");
  if (!data().driver.loadMeshes(out, path, nullptr, {}, images) || out.size() != 1) return -1;
  std::int64_t triangles = 0;
  std::vector<qz::qzSpatial*> pending{static_cast<qz::qzSpatial*>(out[0].get())};
  while (!pending.empty()) {
    qz::qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (spatial->IsDerived(qz::qzGeometry::TYPE))
      triangles += static_cast<qz::qzGeometry*>(spatial)->getIndexBuffer()->GetIndexQuantity() / 3;
    if (spatial->IsDerived(qz::qzNode::TYPE)) {
      auto* node = static_cast<qz::qzNode*>(spatial);
      for (int i = 0; i < node->getNbChildren(); ++i)
        if (node->getChild(i)) pending.push_back(node->getChild(i));
    }
  }
  return triangles;
}

/// The first load of each place runs before the timing, by itself: a new
/// reader worker grows its heap from nothing, where later loads find the
/// pages their predecessor freed (the process's own heap is warm from the
/// grid's making). Its time is the first_load_ms counter. Arguments: the
/// format (0 FBX, 1 COLLADA), then where assimp reads (0 in the child, 1 in
/// this process).
void LoadFbxQz(benchmark::State& state) {
  const std::string& path = gridFile(int(state.range(0)));
  const qztest::FbxReadPlace place(state.range(1) != 0);
  static bool sFirstDone[2][2] = {};
  if (bool& firstDone = sFirstDone[state.range(0) != 0][state.range(1) != 0]; !firstDone) {
    firstDone = true;
    const auto start = std::chrono::steady_clock::now();
    if (loadGrid(path) < 0) {
      state.SkipWithError("load failed");
      return;
    }
    state.counters["first_load_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::int64_t triangles = 0;
  for (auto _ : state) {
    triangles = loadGrid(path);
    if (triangles < 0) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.counters["triangles"] = double(triangles);
}

void LoadFbxAssimp(benchmark::State& state) {
  const std::string& path = gridFile(int(state.range(0)));
  std::int64_t triangles = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    if (!scene) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += scene->mMeshes[m]->mNumFaces;
  }
  state.counters["triangles"] = double(triangles);
}

} // namespace

BENCHMARK(LoadFbxQz)->ArgNames({"dae", "in_process"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFbxAssimp)->ArgName("dae")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveFbxQz)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveFbxAssimp)->Unit(benchmark::kMillisecond);
