// Loads as a review build makes them: 1,000 small parts, each a file of its
// own (grids of 3 x 3 to 8 x 8 vertices, the OBJ benchmark's, converted:
// FBX by our export, 3DS by assimp's exporter), read from disk through the
// I/O manager's mesh manager, which picks the FBX driver by the extension,
// beside assimp alone reading the same files with the same post-processing
// the SDK layer asks of it. Our load runs with assimp in its child process
// (as it ships) and in this process.

#include "FbxReadPlace.h"
#include "QzObjGrid.h"

#include <qzFBX/qzFBXInit.h>
#include <qzFBX/qzFBXMeshDriver.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 1000;

/// The files of both formats in a private folder, made once per process.
struct ManyFiles {
  ManyFiles() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::impl::initializeSceneGraphIo();
    qz::initializeFBXLibrary();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzFBXManyXXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    const std::string obj = folder + "/grid.obj";
    qz::qzObjMeshDriver objDriver;
    objDriver.setUseOutOfCore(false);
    qz::qzFBXMeshDriver fbxDriver;
    for (int i = 0; i < kFiles; ++i) {
      {
        std::ofstream out(obj, std::ios::binary);
        qztest::writeObjGrid(out, 3 + i % 6, i + 1);
      }
      const std::string name = folder + "/part" + std::to_string(i);
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFile(obj, 0);
      Assimp::Exporter exporter;
      if (!scene || exporter.Export(scene, "3ds", name + ".3ds") != aiReturn_SUCCESS)
        throw std::runtime_error("the 3DS part could not be written");
      qz::qzCatalog<qz::qzImage> images("bench");
      qz::qzCoreMeshDriver::tObjects loaded;
      if (!objDriver.loadMeshes(loaded, obj, nullptr, {}, images) ||
          !fbxDriver.saveMeshes(loaded, name + ".fbx", nullptr, {}, false))
        throw std::runtime_error("the FBX part could not be written");
      files3ds.push_back(name + ".3ds");
      filesFbx.push_back(name + ".fbx");
    }
    std::filesystem::remove(obj);
  }
  ~ManyFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  const std::vector<std::string>& files(int format) const { return format == 0 ? filesFbx : files3ds; }

  std::string folder;
  std::vector<std::string> filesFbx, files3ds;
};

const ManyFiles& manyFiles() {
  static const ManyFiles sFiles;
  return sFiles;
}

void report(benchmark::State& state, const std::vector<std::string>& paths) {
  const std::int64_t bytes = qztest::reportFiles(state, paths);
  state.counters["mean_file_KB"] = double(bytes) / double(paths.size()) / 1e3;
}

// Arguments: the format (0 FBX, 1 3DS), then where assimp reads (0 in the
// child, 1 in this process).
void ManyFilesQz(benchmark::State& state) {
  const std::vector<std::string>& paths = manyFiles().files(int(state.range(0)));
  const qztest::FbxReadPlace place(state.range(1) != 0);
  const qz::qzMeshManager& manager = qz::qzIoManager::get().getMeshManager();
  for (auto _ : state)
    for (const std::string& path : paths) {
      qz::qzCatalog<qz::qzImage> images("bench");
      qz::qzCoreMeshDriver::tObjects out;
      if (!manager.loadMeshes(out, path, nullptr, {}, &images) || out.size() != 1) {
        state.SkipWithError(("cannot load " + path).c_str());
        return;
      }
      benchmark::DoNotOptimize(out);
    }
  report(state, paths);
}

void ManyFilesAssimp(benchmark::State& state) {
  const std::vector<std::string>& paths = manyFiles().files(int(state.range(0)));
  for (auto _ : state)
    for (const std::string& path : paths) {
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
      if (!scene || scene->mNumMeshes == 0) {
        state.SkipWithError(importer.GetErrorString());
        return;
      }
      benchmark::DoNotOptimize(scene);
    }
  report(state, paths);
}

} // namespace

BENCHMARK(ManyFilesAssimp)->ArgName("3ds")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyFilesQz)->ArgNames({"3ds", "in_process"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
